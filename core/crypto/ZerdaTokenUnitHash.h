// Message digests of text: GetHashStr of the token command family (needs no device, takes no lock).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zerda::tokenunit {

// Hash types of GetHashStr, GetSignature and VerifySignature.
inline constexpr int32_t kHashMD2 = 1;
inline constexpr int32_t kHashMD4 = 2;
inline constexpr int32_t kHashMD5 = 3;
inline constexpr int32_t kHashSHA1 = 4;

// The digest of sPData, one code-page byte per character (Persian and Arabic-Indic digits as
// ASCII digits), as upper-case hexadecimal: 32 characters for MD2, MD4 and MD5, 40 for SHA-1.
// Errors: 0; 61 for a HashType outside 1..4; 2 when sPData has a character the code page lacks
// (it would hash as "?", like any other such character); 16 when the hash service could not make
// the digest. The result is empty on every failure.
std::u16string GetHashStr(int32_t HashType, std::u16string_view sPData);

}  // namespace zerda::tokenunit
