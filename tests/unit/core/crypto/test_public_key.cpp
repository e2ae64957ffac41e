// The fixed public key DER, its PEM armour, DecodePublicKey and the Base64 seam.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/crypto/RSA.h"
#include "core/crypto/RSAPublicKey.h"
#include "core/devices/ErrorTable.h"
#include "platform/base64.h"

using namespace zerda;

namespace {

// Splits on CRLF only. The piece after the last separator is always kept, so "A\r\nB" gives {"A",
// "B"}, a text ending in CRLF gives a trailing empty line, and an empty text gives {""}.
std::vector<std::string> splitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t pos; (pos = text.find("\r\n", start)) != std::string::npos; start = pos + 2)
        lines.push_back(text.substr(start, pos - start));
    lines.push_back(text.substr(start));
    return lines;
}

// Takes two hex digits per byte from the front, so "0A1" gives {0x0A} and a lone last digit is
// dropped. A pair that starts with a non-hex character makes std::stoi throw.
std::vector<uint8_t> bytesOfHex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// A modulus/exponent pair of key parts with recognisable contents.
struct Parts {
    // Both hold upper-case hex text, two digits per byte.
    std::string n, e;
};
// Both texts come out 2 * keyLength digits long, which is keyLength bytes. n starts with 'C', so
// its top bit is set and the modulus has its full length; the digits after it follow (i * 7) % 16,
// giving "C7E5...". e is zeros ending in 010001, the value 65537; for keyLength 64 that is 122
// zeros plus "010001".
Parts partsOf(int keyLength) {
    std::string n = "C", e(static_cast<size_t>(2 * keyLength - 6), '0');
    for (int i = 1; i < 2 * keyLength; ++i) n.push_back("0123456789ABCDEF"[(i * 7) % 16]);
    e += "010001";
    return {n, e};
}

}  // namespace

// The parameter is the key length in bytes.
class PemKeyLengths : public ::testing::TestWithParam<int> {};

TEST_P(PemKeyLengths, EncoderAndDecoderRoundTrip) {
    const int keyLength = GetParam();
    const Parts p = partsOf(keyLength);
    const std::string pem = PublicKeyPem(bytesOfHex(p.n), bytesOfHex(p.e));

    // N and D start as "unchanged" so that the checks below show the decoder overwrote them.
    std::string der, n = "unchanged", d = "unchanged";
    // A stale error number is planted so that the next check shows a successful decode resets it
    // to Ok.
    setErrNo(99);
    EXPECT_EQ(DecodePublicKey(pem, der, n, d), err::Ok);
    EXPECT_EQ(errNo(), err::Ok);
    EXPECT_EQ(n, p.n);
    EXPECT_EQ(d, p.e);
    // The DER comes back as hex text, two characters per byte. 316 characters are the 158-byte
    // layout of a 64-byte key, and 582 the 291-byte layout of a 128-byte key. The prefixes carry
    // those sizes: 0x9B = 155 content bytes plus a 3-byte header is 158, and 0x011F = 287 plus a
    // 4-byte header is 291.
    EXPECT_EQ(der.size(), keyLength == 64 ? 316u : 582u);
    EXPECT_TRUE(der.starts_with(keyLength == 64 ? "30819B30" : "3082011F30"));

    // The same through the wide form, and from numbers rather than bytes.
    std::string der2, n2, d2;
    // The number overload, given the same values and the key length, must armour exactly the same
    // text as the byte overload.
    const std::string pemFromNumbers = PublicKeyPem(TBigint::CreateFromString(p.n, 16),
                                                    TBigint::CreateFromString(p.e, 16), keyLength);
    EXPECT_EQ(pemFromNumbers, pem);
    // Each char is widened on its own, which keeps the text intact because the armour is ASCII.
    const std::u16string wide(pem.begin(), pem.end());
    EXPECT_EQ(DecodePublicKey(wide, der2, n2, d2), err::Ok);
    EXPECT_EQ(n2, p.n);
}

INSTANTIATE_TEST_SUITE_P(Lengths, PemKeyLengths, ::testing::Values(64, 128));

TEST(PemLayout, LinesOfTheArmour) {
    struct Case {
        int keyLength;
        size_t base64Chars;
        std::vector<size_t> lineLengths;
    };
    // These are the Base64 sizes of the two layouts. 291 bytes are 97 groups of three, so 388
    // characters: six 64-character lines and one of 4. 158 bytes round up to 53 groups, so 212
    // characters: three full lines and one of 20.
    const Case cases[] = {{128, 388, {64, 64, 64, 64, 64, 64, 4}}, {64, 212, {64, 64, 64, 20}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyLength);
        const Parts p = partsOf(c.keyLength);
        const std::string pem = PublicKeyPem(bytesOfHex(p.n), bytesOfHex(p.e));
        // The END marker closes the text with no line end after it.
        EXPECT_FALSE(pem.ends_with("\n"));
        const auto lines = splitCrLf(pem);
        // The armour has two lines more than the Base64 body: the BEGIN and END markers.
        ASSERT_EQ(lines.size(), c.lineLengths.size() + 2);
        EXPECT_EQ(lines.front(), "-----BEGIN PUBLIC KEY-----");
        EXPECT_EQ(lines.back(), "-----END PUBLIC KEY-----");
        size_t total = 0;
        for (size_t i = 0; i < c.lineLengths.size(); ++i) {
            EXPECT_EQ(lines[i + 1].size(), c.lineLengths[i]);
            total += lines[i + 1].size();
        }
        EXPECT_EQ(total, c.base64Chars);
    }
}

TEST(PemLayout, FixedBytePositions) {
    const Parts p = partsOf(128);
    const auto der = PublicKeyDer(bytesOfHex(p.n), bytesOfHex(p.e));
    // In the 291-byte layout the modulus bytes sit at 32..159, behind the leading zero at 31. The
    // exponent INTEGER tag is at 160, and the exponent's last byte, at 290, is the 01 of 010001.
    ASSERT_EQ(der.size(), 291u);
    EXPECT_EQ(der[31], 0x00);  // the modulus always carries a leading zero byte
    // Only the high nibble is tested; it comes from the 'C' that partsOf puts first.
    EXPECT_EQ(der[32], 0xC0 | (der[32] & 0x0F));
    EXPECT_EQ(der[160], 0x02);
    EXPECT_EQ(der[290], 0x01);
    const Parts q = partsOf(64);
    const auto der64 = PublicKeyDer(bytesOfHex(q.n), bytesOfHex(q.e));
    // In the 64-byte layout the exponent INTEGER at 92 has length 0x40, so its 64 bytes fill
    // 94..157, the end of the 158 bytes. The exponent is kept as wide as the modulus, not trimmed
    // to its significant bytes.
    ASSERT_EQ(der64.size(), 158u);
    EXPECT_EQ(der64[92], 0x02);
    EXPECT_EQ(der64[93], 0x40);
    // A 64-byte modulus with a 128-byte exponent throws; the number overload also throws when a
    // 128-byte modulus is paired with key length 64.
    EXPECT_THROW(PublicKeyDer(bytesOfHex(q.n), bytesOfHex(p.e)), std::invalid_argument);
    EXPECT_THROW(PublicKeyPem(TBigint::CreateFromString(p.n, 16), BigOne(), 64),
                 std::invalid_argument);
}

TEST(DecodePublicKeyErrors, UnknownLayoutsAndBadBase64) {
    // The usual minimal-length DER of a 1024-bit key starts 30819F30: not one of the two layouts.
    std::string minimalDerHex = "30819F300D06092A864886F70D010101050003818D0030818902818100";
    const Parts p = partsOf(128);
    // "0203010001" is a three-byte INTEGER holding 65537, so this DER has the minimal exponent
    // rather than the padded one.
    minimalDerHex += p.n + "0203010001";
    const std::string pem = PemArmour(bytesOfHex(minimalDerHex));
    std::string der, n = "keep", d = "keep";
    // The Base64 decodes, so the hex of the bytes still reaches der, but no layout matches: N and
    // D are left alone and the code is InvalidRsaKeyType.
    EXPECT_EQ(DecodePublicKey(pem, der, n, d), err::InvalidRsaKeyType);
    EXPECT_EQ(errNo(), err::InvalidRsaKeyType);
    EXPECT_EQ(der, minimalDerHex);
    EXPECT_EQ(n, "keep");
    EXPECT_EQ(d, "keep");

    // The same DER handed over as hexadecimal text instead of PEM.
    der.clear();
    // Hex digits are all Base64 letters, so this text decodes to other bytes and then fails the
    // layout check.
    EXPECT_EQ(DecodePublicKey(minimalDerHex, der, n, d), err::InvalidRsaKeyType);
    EXPECT_FALSE(der.starts_with("30819F30"));

    // Text that is not Base64 at all.
    std::string untouched = "none";
    // A Base64 failure gives err::Unknown and leaves the DER output untouched, unlike a layout
    // failure.
    EXPECT_EQ(DecodePublicKey(std::string_view(
                                  "-----BEGIN PUBLIC KEY-----\r\n@@@@\r\n-----END PUBLIC KEY-----"),
                              untouched, n, d),
              err::Unknown);
    EXPECT_EQ(errNo(), err::Unknown);
    EXPECT_EQ(untouched, "none");
    // Wide characters outside ASCII fail in the same way.
    EXPECT_EQ(DecodePublicKey(std::u16string(u"\u0641\u0641\u0641\u0641"), untouched, n, d),
              err::Unknown);

    // Markers and line ends are stripped wherever they appear.
    der.clear();
    const Parts q = partsOf(64);
    const std::string bare = platform::base64Encode(PublicKeyDer(bytesOfHex(q.n), bytesOfHex(q.e)));
    // An END marker ahead of the body and a trailing CRLF are removed before decoding, so the bare
    // Base64 still yields the 64-byte key.
    EXPECT_EQ(DecodePublicKey("\n-----END PUBLIC KEY-----" + bare + "\r\n", der, n, d), err::Ok);
    EXPECT_EQ(n, q.n);
}

// A layout is its prefix and its exact length: a DER cut short or padded decodes as no key, and N
// and D keep what they held.
TEST(DecodePublicKeyErrors, DerOfAnotherLengthThanItsLayout) {
    // For each layout there are three wrong lengths: the first five bytes, all but the last byte,
    // and one zero byte appended.
    for (const int keyLength : {64, 128}) {
        const Parts p = partsOf(keyLength);
        const auto der = PublicKeyDer(bytesOfHex(p.n), bytesOfHex(p.e));
        const std::vector<uint8_t> derBytes(der.begin(), der.end());
        auto padded = derBytes;
        padded.push_back(0x00);
        const std::vector<std::vector<uint8_t>> wrong = {
            std::vector<uint8_t>(derBytes.begin(), derBytes.begin() + 5),
            std::vector<uint8_t>(derBytes.begin(), derBytes.end() - 1),
            padded,
        };
        for (const auto& bytes : wrong) {
            SCOPED_TRACE(testing::Message() << keyLength << " bytes " << bytes.size());
            std::string hex, n = "keep n", d = "keep d";
            EXPECT_EQ(DecodePublicKey(PemArmour(bytes), hex, n, d), err::InvalidRsaKeyType);
            EXPECT_EQ(n, "keep n");
            EXPECT_EQ(d, "keep d");
        }
    }
    std::string hex, n = "keep n", d = "keep d";
    // These eight characters decode to the four-byte prefix of the 64-byte layout alone, as the
    // hex check below shows; a right prefix is not enough.
    EXPECT_EQ(DecodePublicKey(std::string_view("MIGbMA=="), hex, n, d), err::InvalidRsaKeyType);
    EXPECT_EQ(hex, "30819B30");
    EXPECT_EQ(n, "keep n");
}

// The vectors cover padding for one and two leftover bytes, no padding for whole groups of three,
// and the empty text in both directions.
TEST(Base64Seam, KnownVectorsAndRejects) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, encoded] : vectors) {
        const std::vector<uint8_t> bytes(plain.begin(), plain.end());
        EXPECT_EQ(platform::base64Encode(bytes), encoded);
        const auto back = platform::base64Decode(encoded);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, bytes);
    }
    // '!' is outside the alphabet, and "Zm9vY" leaves a single character after a whole group; both
    // make the decode return nothing.
    EXPECT_FALSE(platform::base64Decode("Zm9v!"));
    EXPECT_FALSE(platform::base64Decode("Zm9vY"));
}
