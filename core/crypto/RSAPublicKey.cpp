/*
 * Converts between RSA public key numbers and the PEM text of a fixed DER layout for 64- and
 * 128-byte keys. Building runs bigEndianBytes, then PublicKeyDer, which joins a fixed header, the
 * modulus, an exponent header and the exponent, then PemArmour. Decoding strips the PEM lines,
 * decodes the Base64 and cuts the modulus and exponent hex at fixed offsets of the same two
 * layouts. The decoder reports its outcome through setErrNo as well as through its return value.
 */
#include "core/crypto/RSAPublicKey.h"

#include <array>
#include <stdexcept>

#include "core/devices/ErrorTable.h"
#include "platform/TextCodec.h"
#include "platform/base64.h"

namespace zerda {

namespace {

constexpr std::array<uint8_t, 28> Header64 = {
    0x30, 0x81, 0x9B, 0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01,
    0x01, 0x01, 0x05, 0x00, 0x03, 0x81, 0x89, 0x00, 0x30, 0x81, 0x85, 0x02, 0x41, 0x00};
constexpr std::array<uint8_t, 2> ExponentHeader64 = {0x02, 0x40};

constexpr std::array<uint8_t, 32> Header128 = {
    0x30, 0x82, 0x01, 0x1F, 0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01,
    0x01, 0x05, 0x00, 0x03, 0x82, 0x01, 0x0C, 0x00, 0x30, 0x82, 0x01, 0x07, 0x02, 0x81, 0x81, 0x00};
constexpr std::array<uint8_t, 3> ExponentHeader128 = {0x02, 0x81, 0x80};

constexpr size_t PemLineLength = 64;

// DER lengths of the two layouts: header, modulus, exponent header, exponent.
constexpr size_t kDerLength64 = Header64.size() + 64 + ExponentHeader64.size() + 64;
// 158 bytes for the 64-byte layout (28 + 64 + 2 + 64) and 291 for the 128-byte layout (32 + 128 +
// 3 + 128).
constexpr size_t kDerLength128 = Header128.size() + 128 + ExponentHeader128.size() + 128;

// Writes value as exactly keyLength big-endian bytes; a negative value or one wider than 8 x
// keyLength bits throws.
std::vector<uint8_t> bigEndianBytes(const TBigint& value, int keyLength) {
    if (value.IsNegative() || value.BitLength() > 8 * keyLength)
        throw std::invalid_argument("key part does not fit the key length");
    std::vector<uint8_t> out(static_cast<size_t>(keyLength), 0);
    for (int i = 0; i < keyLength; ++i) {
        // Byte i, counted from the low end, is the low half of digit i / 2 for even i and the high
        // half for odd i; byte 0 lands in out[keyLength - 1].
        const uint16_t digit = value.Digit(i / 2);
        out[static_cast<size_t>(keyLength - 1 - i)] =
            static_cast<uint8_t>(i % 2 ? digit >> 8 : digit);
    }
    return out;
}

void removeAll(std::string& text, std::string_view what) {
    // Searching again from the erase position also catches an occurrence that the erase has just
    // joined together.
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos))
        text.erase(pos, what.size());
}

}  // namespace

std::vector<uint8_t> PublicKeyDer(std::span<const uint8_t> modulus,
                                  std::span<const uint8_t> exponent) {
    std::span<const uint8_t> header, exponentHeader;
    // Both parts must have the same length, so a 64-byte modulus with a 128-byte exponent throws.
    if (modulus.size() == 64 && exponent.size() == 64) {
        header = Header64;
        exponentHeader = ExponentHeader64;
    } else if (modulus.size() == 128 && exponent.size() == 128) {
        header = Header128;
        exponentHeader = ExponentHeader128;
    } else {
        throw std::invalid_argument("public key parts must be 64 or 128 bytes each");
    }
    std::vector<uint8_t> der;
    der.reserve(header.size() + modulus.size() + exponentHeader.size() + exponent.size());
    for (const auto part : {header, modulus, exponentHeader, exponent})
        for (const uint8_t b : part) der.push_back(b);
    return der;
}

std::string PemArmour(std::span<const uint8_t> der) {
    const std::string body = platform::base64Encode(der);
    std::string pem(PemBeginMarker);
    pem += "\r\n";
    // Example: a 158-byte DER gives 212 Base64 characters, written as lines of 64, 64, 64 and 20.
    // A 291-byte DER gives 388 characters: six lines of 64 and one of 4.
    for (size_t pos = 0; pos < body.size(); pos += PemLineLength) {
        pem += body.substr(pos, PemLineLength);
        pem += "\r\n";
    }
    pem += PemEndMarker;
    return pem;
}

std::string PublicKeyPem(std::span<const uint8_t> modulus, std::span<const uint8_t> exponent) {
    return PemArmour(PublicKeyDer(modulus, exponent));
}

std::string PublicKeyPem(const TBigint& modulus, const TBigint& exponent, int keyLength) {
    return PublicKeyPem(bigEndianBytes(modulus, keyLength), bigEndianBytes(exponent, keyLength));
}

uint8_t DecodePublicKey(std::string_view sKey, std::string& derHex, std::string& N,
                        std::string& D) {
    std::string text(sKey);
    // Markers and line ends are removed wherever they appear, so text with or without the armour
    // decodes the same way.
    removeAll(text, "\n");
    removeAll(text, "\r");
    removeAll(text, PemBeginMarker);
    removeAll(text, PemEndMarker);

    const auto der = platform::base64Decode(text);
    if (!der) {
        setErrNo(err::Unknown);
        return err::Unknown;
    }
    const std::string hex = text::hexText(*der);
    // derHex is set as soon as the Base64 decodes, even when the layout check below fails.
    derHex = hex;

    // A layout is its prefix and its exact length: a DER cut short or padded is neither.
    uint8_t result = err::Ok;
    if (hex.starts_with("3082011F30") && der->size() == kDerLength128) {
        // Offsets are in hex characters. The modulus starts after the 32-byte header (32 x 2 =
        // 64), and the exponent after the header, the modulus and the 3-byte exponent header ((32
        // + 128 + 3) x 2 = 326).
        N = hex.substr(64, 256);
        D = hex.substr(326, 256);
    } else if (hex.starts_with("30819B30") && der->size() == kDerLength64) {
        // The same for the 64-byte layout: 28 x 2 = 56, and (28 + 64 + 2) x 2 = 188.
        N = hex.substr(56, 128);
        D = hex.substr(188, 128);
    } else {
        result = err::InvalidRsaKeyType;
    }
    setErrNo(result);
    return result;
}

uint8_t DecodePublicKey(std::u16string_view sKey, std::string& derHex, std::string& N,
                        std::string& D) {
    std::string narrow;
    narrow.reserve(sKey.size());
    for (const char16_t c : sKey) {
        // Checked before narrowing, so a wide character cannot turn into a different byte; nothing
        // is set on this failure.
        if (c > 0x7F) {
            setErrNo(err::Unknown);
            return err::Unknown;
        }
        narrow.push_back(static_cast<char>(c));
    }
    return DecodePublicKey(std::string_view(narrow), derHex, N, D);
}

}  // namespace zerda
