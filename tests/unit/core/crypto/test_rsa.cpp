// TRSAKeyPair: generation, number and block-text round trips, key part texts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/crypto/RSA.h"
#include "tests/support/ScopedServices.h"
#include "tests/support/SeededRandom.h"
#include "tests/unit/core/crypto/BigintMessage.h"

using namespace zerda;

namespace {

// One generated pair per key size, shared by the tests of the file (generation is the slow part).
const TRSAKeyPair& keyOf(int bits) {
    // These are static locals, so the first call runs all three generations, whatever bits it asks
    // for, and later calls reuse them. Any size other than 256 or 512 gets the 1024-bit pair.
    static const TRSAKeyPair k256 = TRSAKeyPair::CreateGenerated(256);
    static const TRSAKeyPair k512 = TRSAKeyPair::CreateGenerated(512);
    static const TRSAKeyPair k1024 = TRSAKeyPair::CreateGenerated(1024);
    return bits == 256 ? k256 : bits == 512 ? k512 : k1024;
}

}  // namespace

class RsaKeySizes : public ::testing::TestWithParam<int> {};

TEST_P(RsaKeySizes, GeneratedPairIsConsistent) {
    const int bits = GetParam();
    const int keyLength = bits / 8;
    const TRSAKeyPair& k = keyOf(bits);
    EXPECT_EQ(k.Modulus().BitLength(), bits);
    // The block size is two bytes under the modulus length; for 1024 bits that is 128 − 2 = 126.
    EXPECT_EQ(k.BlockSize(), bits / 8 - 2);
    ASSERT_TRUE(k.EncryptionExponent());
    ASSERT_TRUE(k.DecryptionExponent());
    EXPECT_EQ(k.EncryptionExponent()->ToDecimal(), "65537");
    EXPECT_FALSE(k.DecryptionExponent()->IsNegative());
    EXPECT_LT(k.DecryptionExponent()->Compare(k.Modulus()), 0);

    // Each part is printed as upper-case hex padded to exactly keyLength bytes, even the
    // three-byte public exponent.
    for (int part : {KeyPartPrivateExponent, KeyPartPublicExponent, KeyPartModulus}) {
        SCOPED_TRACE(part);
        const std::string text = k.PartText(part, keyLength);
        EXPECT_EQ(text.size(), static_cast<size_t>(2 * keyLength));
        EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    }
    EXPECT_TRUE(k.PartText(KeyPartPublicExponent, keyLength).ends_with("010001"));

    // A pair rebuilt from its part texts decrypts what the original encrypted, both ways round.
    const TRSAKeyPair rebuilt = TRSAKeyPair::CreateFromStrings(
        k.PartText(KeyPartPublicExponent, keyLength), 16, k.PartText(KeyPartModulus, keyLength),
        k.PartText(KeyPartPrivateExponent, keyLength));
    // m has 25 hex digits, about 100 bits, which is below every modulus used here, so the round
    // trip is exact.
    const TBigint m = TBigint::CreateFromString("123456789ABCDEF0123456789", 16);
    EXPECT_TRUE(rebuilt.DecryptNumber(k.EncryptNumber(m)).Equals(m));
    // With the exponents exchanged, d encrypts and e decrypts; the round trip still holds because
    // m^(e·d) mod n gives back m in either order.
    const TRSAKeyPair swapped = TRSAKeyPair::CreateFromStrings(
        k.PartText(KeyPartPrivateExponent, keyLength), 16, k.PartText(KeyPartModulus, keyLength),
        k.PartText(KeyPartPublicExponent, keyLength));
    EXPECT_TRUE(swapped.DecryptNumber(swapped.EncryptNumber(m)).Equals(m));
}

TEST_P(RsaKeySizes, BlockTextRoundTrip) {
    const TRSAKeyPair& k = keyOf(GetParam());
    std::string text;
    // Three full blocks and five characters more make four blocks. Every character is in 1..255,
    // so no block ends in zero bytes that would be lost.
    for (int i = 0; i < 3 * k.BlockSize() + 5; ++i)
        text.push_back(static_cast<char>(1 + (i * 37) % 255));
    std::vector<std::string> lines;
    k.EncryptText(text, lines);
    ASSERT_EQ(lines.size(), 5u);  // four blocks and the length line
    // The last line is the decimal length of the plain text; it is removed before decrypting.
    EXPECT_EQ(lines.back(), std::to_string(text.size()));
    lines.pop_back();
    const std::string plain = k.DecryptLines(lines);
    // The odd last block yields one extra zero character.
    EXPECT_EQ(plain, text + std::string(1, '\0'));
}

INSTANTIATE_TEST_SUITE_P(Bits, RsaKeySizes, ::testing::Values(256, 512, 1024));

TEST(RsaBlocks, ShapesOfTheBlockFormat) {
    const TRSAKeyPair& k = keyOf(1024);
    EXPECT_EQ(k.BlockSize(), 126);

    std::vector<std::string> lines;
    // An empty text yields only the length line.
    k.EncryptText("", lines);
    EXPECT_EQ(lines, std::vector<std::string>{"0"});

    // 127 characters are one full 126-character block and a one-character block, so there are two
    // cipher lines plus the length line.
    const std::string text(127, 'x');
    lines.clear();
    k.EncryptText(text, lines);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "127");
    lines.pop_back();
    EXPECT_EQ(k.DecryptLines(lines), text + std::string(1, '\0'));

    // Trailing zero bytes of a block are lost.
    lines.clear();
    k.EncryptText(std::string("ab\0\0", 4), lines);
    lines.pop_back();
    EXPECT_EQ(k.DecryptLines(lines), "ab");
}

TEST(RsaBlocks, EncryptionIsTheTextbookPower) {
    // n = 61 * 53, e = 17, d = 2753.
    const TRSAKeyPair k = TRSAKeyPair::CreateFromStrings("11", 16, "CA1", "AC1");
    // The modulus 3233 has only 12 bits, too short for any block, so the block size is 0. The
    // number operations still work while text encryption refuses.
    EXPECT_EQ(k.BlockSize(), 0);
    // 65^17 mod 3233 = 2790, and 2790^2753 mod 3233 = 65.
    EXPECT_EQ(k.EncryptNumber(TBigint::CreateFromInt64(65)).ToDecimal(), "2790");
    EXPECT_EQ(k.DecryptNumber(TBigint::CreateFromInt64(2790)).ToDecimal(), "65");
    std::vector<std::string> lines;
    EXPECT_EQ(zerda::testing::messageOf([&] { k.EncryptText("x", lines); }),
              "Can't encrypt: Modulus too small.");
}

TEST(RsaKeyParts, FromStringsAndMissingExponents) {
    // Of these 256 hex digits the first eight are zero, so the value is 124 bytes and the block
    // size is 124 − 2 = 122.
    const std::string modulus = "00000000" + std::string(248, 'F');
    // Empty exponent texts leave both exponents unassigned, while the modulus is still parsed.
    const TRSAKeyPair k = TRSAKeyPair::CreateFromStrings("", 16, modulus, "");
    EXPECT_LT(k.BlockSize(), 126);
    EXPECT_EQ(k.BlockSize(), 122);
    EXPECT_FALSE(k.EncryptionExponent());
    EXPECT_FALSE(k.DecryptionExponent());
    // PartText pads the modulus back to 128 bytes, restoring its leading zeros; an unassigned part
    // gives empty text.
    EXPECT_EQ(k.PartText(KeyPartModulus, 128), modulus);
    EXPECT_EQ(k.PartText(KeyPartPrivateExponent, 128), "");

    std::vector<std::string> lines;
    EXPECT_EQ(zerda::testing::messageOf([&] { k.EncryptText("abc", lines); }),
              "Can't encrypt: Encryption exponent not assigned.");
    EXPECT_EQ(zerda::testing::messageOf([&] { k.DecryptLines({"1"}); }),
              "Can't decrypt: Decryption exponent not assigned.");
    EXPECT_EQ(zerda::testing::messageOf([&] { k.EncryptNumber(BigOne()); }),
              "Can't encrypt: Encryption exponent not assigned.");
    // An empty modulus and a non-hex character both fail during parsing, with a message naming the
    // problem.
    EXPECT_EQ(zerda::testing::messageOf([] { TRSAKeyPair::CreateFromStrings("3", 16, "", ""); }),
              "Zero-length string");
    EXPECT_EQ(zerda::testing::messageOf([] { TRSAKeyPair::CreateFromStrings("3", 16, "AB!", ""); }),
              "Invalid Char: !");

    const TRSAKeyPair withD = TRSAKeyPair::CreateFromStrings("", 16, "CA1", "AC1");
    // Cipher lines are parsed as numbers, so an empty line fails as an empty string.
    EXPECT_EQ(zerda::testing::messageOf([&] { withD.DecryptLines({""}); }), "Zero-length string");

    // KeyPartText pads with leading zeros to 2 × 64 characters but never cuts, so a 130-digit
    // value stays 130 characters.
    EXPECT_EQ(KeyPartText(TBigint::CreateFromInt64(65537), 64), std::string(122, '0') + "010001");
    EXPECT_EQ(KeyPartText(TBigint::CreateFromString(std::string(130, 'F'), 16), 64).size(), 130u);
}

TEST(RsaGeneration, SeededGenerationRepeats) {
    // Each run installs its own seeded source for its scope, so equal seeds give equal modulus and
    // d texts, and different seeds give different ones.
    auto generate = [](uint64_t seed) {
        zerda::testing::SeededRandomSource s(seed);
        zerda::testing::ScopedServices scope({.random = zerda::testing::borrow(s)});
        const TRSAKeyPair k = TRSAKeyPair::CreateGenerated(512);
        return k.PartText(KeyPartModulus, 64) + k.PartText(KeyPartPrivateExponent, 64);
    };
    EXPECT_EQ(generate(11), generate(11));
    EXPECT_NE(generate(11), generate(12));
}

TEST(RsaGeneration, ManyKeysHaveFullLengthAndReducedPrivateExponent) {
    zerda::testing::SeededRandomSource s(99);
    zerda::testing::ScopedServices scope({.random = zerda::testing::borrow(s)});
    for (int i = 0; i < 20; ++i) {
        const TRSAKeyPair k = TRSAKeyPair::CreateGenerated(512);
        EXPECT_EQ(k.Modulus().BitLength(), 512);
        // KeyPartText never truncates, so a 128-character text shows that d fits in 64 bytes.
        EXPECT_EQ(k.PartText(KeyPartPrivateExponent, 64).size(), 128u);
        const TBigint m = TBigint::CreateFromInt64(0x1234567 + i);
        EXPECT_TRUE(k.DecryptNumber(k.EncryptNumber(m)).Equals(m));
    }
}
