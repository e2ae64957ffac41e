// Reading the token's RSA key parts: the token path shared by the RSA, signature and public key
// commands. Internal to core/crypto.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zerda::tokenunit::detail {

// Key part numbers as the token numbers them.
inline constexpr uint8_t kPartPrivate = 1;
inline constexpr uint8_t kPartPublic = 2;
inline constexpr uint8_t kPartModulus = 3;

struct TokenKeyParts {
    int keyLength = 0;                        // L: 64 or 128 bytes
    std::vector<std::vector<uint8_t>> parts;  // L bytes each, in the order asked for
};

// One token command frame (error 8 and the lock, the identity check) that finds the key length from
// the status word (0x0800: 128 bytes, else 0x1000: 64 bytes, else error 60) and reads the parts in
// the given order with ReadRSAKey, L / 16 chunks each. pinText (dotted, 16 values) is parsed before
// anything is sent and goes with the private part only. When refuse is not 0 the command ends with
// that error right after the key presence test (an invalid KeyType). nullopt with the error number
// of the failure; otherwise the parts with error 0.
std::optional<TokenKeyParts> readTokenKey(std::initializer_list<uint8_t> partNumbers,
                                          std::u16string_view pinText, uint8_t refuse = 0);

}  // namespace zerda::tokenunit::detail
