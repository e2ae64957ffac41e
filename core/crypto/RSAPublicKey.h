// The one binary form of a public key the core knows (a SubjectPublicKeyInfo with rsaEncryption for
// 64- and 128-byte keys, the modulus always with a leading zero byte and the exponent always the
// full key length), its PEM armour and DecodePublicKey.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/crypto/BigMath.h"

namespace zerda {

inline constexpr std::string_view PemBeginMarker = "-----BEGIN PUBLIC KEY-----";
inline constexpr std::string_view PemEndMarker = "-----END PUBLIC KEY-----";

// The DER (158 bytes for 64-byte keys, 291 for 128-byte keys) from the big-endian modulus and
// exponent, each exactly keyLength (64 or 128) bytes. Raises std::invalid_argument otherwise.
std::vector<uint8_t> PublicKeyDer(std::span<const uint8_t> modulus,
                                  std::span<const uint8_t> exponent);

// PEM armour of a DER: the begin line, Base64 in lines of 64 characters, each line ended by CR LF,
// and the end line with no line end after it.
std::string PemArmour(std::span<const uint8_t> der);

// PublicKeyDer + PemArmour.
std::string PublicKeyPem(std::span<const uint8_t> modulus, std::span<const uint8_t> exponent);
// The same from numbers; keyLength 64 or 128, each value must fit in keyLength bytes.
std::string PublicKeyPem(const TBigint& modulus, const TBigint& exponent, int keyLength);

// Decodes a PEM public key: derHex = upper-case hexadecimal of the whole DER, N = modulus hex and
// D = public exponent hex (2 x key length characters each). Leaves and returns the error number:
// 0 on success; err::InvalidRsaKeyType (64) for a DER of neither layout, which is its prefix and
// its exact length (158 or 291 bytes): derHex is still set, N and D keep their values;
// err::Unknown (16) when the Base64 does not decode (nothing is set).
uint8_t DecodePublicKey(std::string_view sKey, std::string& derHex, std::string& N, std::string& D);
// Wide form for the interface layers; characters outside ASCII give error 16.
uint8_t DecodePublicKey(std::u16string_view sKey, std::string& derHex, std::string& N,
                        std::string& D);

}  // namespace zerda
