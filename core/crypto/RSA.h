// RSA: TRSAKeyPair — key generation, key pairs from hexadecimal key parts, raw modular encryption
// and decryption of numbers, and the block text format of the core.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/crypto/BigMath.h"

namespace zerda {

// The public exponent of every generated key.
inline constexpr int64_t RsaPublicExponent = 65537;

// Key part numbers as the token numbers them.
inline constexpr int KeyPartPrivateExponent = 1;
inline constexpr int KeyPartPublicExponent = 2;
inline constexpr int KeyPartModulus = 3;

// A key part as upper-case hexadecimal, left-padded with "0" to 2 x keyLength characters (a value
// that needs more characters is returned whole, so length checks downstream refuse it).
std::string KeyPartText(const TBigint& value, int keyLength);

class TRSAKeyPair {
  public:
    // Parses each present text in the given base (16 everywhere in the system); an empty exponent
    // text leaves that slot absent. Raises the EBigint parse errors ("Zero-length string" for an
    // empty modulus text, "Invalid Char: %s").
    static TRSAKeyPair CreateFromStrings(std::string_view encryptionExponent, int base,
                                         std::string_view modulus,
                                         std::string_view decryptionExponent);

    // A fresh key pair of `bits` (256, 512 or 1024) with the given public exponent in the
    // encryption slot and the private exponent, in 0..phi-1, in the decryption slot. The modulus
    // has exactly `bits` bits. Random draws come from the cryptographic source.
    static TRSAKeyPair CreateGenerated(int bits, const TBigint& publicExponent);
    static TRSAKeyPair CreateGenerated(int bits) {
        return CreateGenerated(bits, TBigint::CreateFromInt64(RsaPublicExponent));
    }

    // m^EncryptionExponent mod Modulus. Raises "Can't encrypt: Encryption exponent not assigned."
    TBigint EncryptNumber(const TBigint& m) const;
    // c^DecryptionExponent mod Modulus. Raises "Can't decrypt: Decryption exponent not assigned."
    TBigint DecryptNumber(const TBigint& c) const;

    // Appends one hexadecimal cipher line per BlockSize bytes of text (each block read as a
    // little-endian number), then a line with the length of text in decimal. An empty text gives
    // the single line "0".
    void EncryptText(std::string_view text, std::vector<std::string>& lines) const;
    // Decrypts each hexadecimal line and joins the plain bytes (low byte, then high byte of each
    // 16-bit digit). Raises the parse errors for a bad line.
    std::string DecryptLines(const std::vector<std::string>& lines) const;

    const std::optional<TBigint>& EncryptionExponent() const { return encryptionExponent_; }
    const std::optional<TBigint>& DecryptionExponent() const { return decryptionExponent_; }
    const TBigint& Modulus() const { return modulus_; }
    // Bytes of plain text per block: 2 x (digit count of Modulus) - 2.
    int32_t BlockSize() const { return blockSize_; }

    // Key part 1 (private = decryption exponent), 2 (public = encryption exponent) or 3 (modulus)
    // as KeyPartText; an absent part gives an empty text.
    std::string PartText(int part, int keyLength) const;

  private:
    void computeBlockSize() { blockSize_ = 2 * modulus_.DigitCount() - 2; }

    std::optional<TBigint> encryptionExponent_;
    std::optional<TBigint> decryptionExponent_;
    TBigint modulus_;
    int32_t blockSize_ = 0;
};

}  // namespace zerda
