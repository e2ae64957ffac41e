/*
 * Implements RSA key pairs over TBigint: generation from two random primes, construction from
 * key-part texts, modular exponentiation of single numbers, and a block text format that packs
 * bytes into numbers below the modulus. Both constructors end with computeBlockSize, and
 * EncryptText depends on the block size it sets. The exponents are optional, and each operation
 * throws EBigint when the exponent it needs is absent.
 */
#include "core/crypto/RSA.h"

namespace zerda {

// Example: 65537 with keyLength 64 gives "10001", padded with 123 zeros to 128 characters.
std::string KeyPartText(const TBigint& value, int keyLength) {
    std::string hex = value.ToBase(16);
    const size_t width = static_cast<size_t>(2 * keyLength);
    if (hex.size() < width) hex.insert(0, width - hex.size(), '0');
    return hex;
}

TRSAKeyPair TRSAKeyPair::CreateFromStrings(std::string_view encryptionExponent, int base,
                                           std::string_view modulus,
                                           std::string_view decryptionExponent) {
    TRSAKeyPair pair;
    if (!encryptionExponent.empty())
        pair.encryptionExponent_ = TBigint::CreateFromString(encryptionExponent, base);
    pair.modulus_ = TBigint::CreateFromString(modulus, base);
    if (!decryptionExponent.empty())
        pair.decryptionExponent_ = TBigint::CreateFromString(decryptionExponent, base);
    pair.computeBlockSize();
    return pair;
}

TRSAKeyPair TRSAKeyPair::CreateGenerated(int bits, const TBigint& publicExponent) {
    const int primeBits = bits / 2;
    // Draws primes of half the key size until p - 1 is coprime to the public exponent, so that the
    // exponent has an inverse mod phi. The second draw also rejects a prime equal to the first.
    auto drawPrime = [&](const TBigint* other) {
        for (;;) {
            TBigint p = TBigint::CreateRandomPrime(primeBits);
            if (other && p.Equals(*other)) continue;
            TBigint pMinusOne = p;
            pMinusOne.SubtractDigit(1);
            if (pMinusOne.Gcd(publicExponent).IsOne()) return p;
        }
    };
    const TBigint p = drawPrime(nullptr);
    const TBigint q = drawPrime(&p);

    TRSAKeyPair pair;
    pair.modulus_ = p;
    pair.modulus_.Multiply(q);
    // phi = (p - 1)(q - 1), the modulus of the inverse below.
    TBigint phi = p;
    phi.SubtractDigit(1);
    TBigint qMinusOne = q;
    qMinusOne.SubtractDigit(1);
    phi.Multiply(qMinusOne);

    pair.encryptionExponent_ = publicExponent;
    TBigint d = publicExponent.ModInverse(phi);
    if (d.IsNegative()) throw EBigint("Negative inverse. This shouldn't happen.");
    // d x e mod phi must come back as 1 before the pair is returned; otherwise generation throws.
    TBigint check = d;
    check.MulMod(publicExponent, phi);
    if (!check.IsOne()) throw EBigint("Incorrect inverse. This shouldn't happen.");
    pair.decryptionExponent_ = std::move(d);
    pair.computeBlockSize();
    return pair;
}

TBigint TRSAKeyPair::EncryptNumber(const TBigint& m) const {
    if (!encryptionExponent_) throw EBigint("Can't encrypt: Encryption exponent not assigned.");
    TBigint c = m;
    c.PowMod(*encryptionExponent_, modulus_);
    return c;
}

TBigint TRSAKeyPair::DecryptNumber(const TBigint& c) const {
    if (!decryptionExponent_) throw EBigint("Can't decrypt: Decryption exponent not assigned.");
    TBigint m = c;
    m.PowMod(*decryptionExponent_, modulus_);
    return m;
}

void TRSAKeyPair::EncryptText(std::string_view text, std::vector<std::string>& lines) const {
    if (!encryptionExponent_) throw EBigint("Can't encrypt: Encryption exponent not assigned.");
    // A modulus of one digit leaves no room for a block; refuse rather than loop forever.
    if (blockSize_ <= 0 && !text.empty()) throw EBigint("Can't encrypt: Modulus too small.");
    // Example: with 16-bit digits, a modulus of 32 digits gives a block of 62 bytes, which is 31
    // digits. Each block number therefore has fewer digits than the modulus and stays below it.
    const size_t block = static_cast<size_t>(blockSize_);
    for (size_t start = 0; start < text.size(); start += block) {
        const std::string_view chunk = text.substr(start, block);
        std::vector<uint16_t> digits((chunk.size() + 1) / 2, 0);
        for (size_t i = 0; i < chunk.size(); ++i) {
            const auto byte = static_cast<uint16_t>(static_cast<uint8_t>(chunk[i]));
            // Even byte indexes fill the low byte of a digit and odd ones the high byte, so the
            // chunk "AB" becomes the digit 0x4241.
            digits[i / 2] = static_cast<uint16_t>(digits[i / 2] | (i % 2 ? byte << 8 : byte));
        }
        lines.push_back(EncryptNumber(TBigint::CreateFromDigits(digits)).ToBase(16));
    }
    // The length line is only appended. DecryptLines does not read it, and RSAEncrypt drops it
    // before joining the lines.
    lines.push_back(std::to_string(text.size()));
}

std::string TRSAKeyPair::DecryptLines(const std::vector<std::string>& lines) const {
    if (!decryptionExponent_) throw EBigint("Can't decrypt: Decryption exponent not assigned.");
    std::string out;
    for (const std::string& line : lines) {
        const TBigint plain = DecryptNumber(TBigint::CreateFromString(line, 16));
        // Each digit yields two bytes, low byte first, so a block of odd length comes back with
        // one extra zero byte at its end.
        for (const uint16_t d : plain.Digits()) {
            out.push_back(static_cast<char>(d & 0xFF));
            out.push_back(static_cast<char>(d >> 8));
        }
    }
    return out;
}

std::string TRSAKeyPair::PartText(int part, int keyLength) const {
    const TBigint* value = nullptr;
    // The part numbers are tested one after another. A number other than 1, 2 or 3, or an absent
    // exponent, leaves value null and gives an empty text.
    if (part == KeyPartPrivateExponent && decryptionExponent_) value = &*decryptionExponent_;
    if (part == KeyPartPublicExponent && encryptionExponent_) value = &*encryptionExponent_;
    if (part == KeyPartModulus) value = &modulus_;
    return value ? KeyPartText(*value, keyLength) : std::string();
}

}  // namespace zerda
