#include <gtest/gtest.h>

#include "core/crypto/ZerdaTokenUnitHash.h"
#include "core/devices/ErrorTable.h"

namespace zerda::tokenunit {
namespace {

struct HashCase {
    int32_t type;
    std::u16string text;
    std::u16string digest;
};

// RFC 1319 (MD2), RFC 1320 (MD4), RFC 1321 (MD5), FIPS 180 (SHA-1).
const HashCase kVectors[] = {
    {kHashMD2, u"", u"8350E5A3E24C153DF2275C9F80692773"},
    {kHashMD2, u"abc", u"DA853B0D3F88D99B30283A69E6DED6BB"},
    {kHashMD4, u"", u"31D6CFE0D16AE931B73C59D7E0C089C0"},
    {kHashMD4, u"abc", u"A448017AAF21D8525FC10AE87AA6729D"},
    {kHashMD5, u"", u"D41D8CD98F00B204E9800998ECF8427E"},
    {kHashMD5, u"abc", u"900150983CD24FB0D6963F7D28E17F72"},
    {kHashMD5, u"message digest", u"F96B697D7CB7938D525A2F31AAF161D0"},
    {kHashSHA1, u"", u"DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
    {kHashSHA1, u"abc", u"A9993E364706816ABA3E25717850C26C9CD0D89D"},
    // Persian text goes through the code page, one byte a character (D3 E1 C7 E3).
    {kHashMD5, u"\u0633\u0644\u0627\u0645", u"3C50F6458899B3C0988BE358290F5F24"},
    {kHashSHA1, u"\u0633\u0644\u0627\u0645", u"1804C5F0CFA5331321E4BA7978915D7F82252551"},
};

TEST(GetHashStr, KnownVectors) {
    for (const auto& c : kVectors) {
        setErrNo(err::Unknown);
        EXPECT_EQ(GetHashStr(c.type, c.text), c.digest) << "type " << c.type;
        EXPECT_EQ(errNo(), err::Ok);
    }
}

// Two texts share a digest only when they are the same text in the code page: digits of the
// Persian and Arabic scripts are the ASCII digits, and a character without a mapping is refused
// rather than hashed as "?".
TEST(GetHashStr, DigitsOfEveryScriptAndCharactersOutsideTheCodePage) {
    const std::u16string persian123 = u"\u06F1\u06F2\u06F3", persian987 = u"\u06F9\u06F8\u06F7";
    const std::u16string arabic123 = u"\u0661\u0662\u0663";
    EXPECT_EQ(GetHashStr(kHashSHA1, persian123), GetHashStr(kHashSHA1, u"123"));
    EXPECT_EQ(GetHashStr(kHashSHA1, arabic123), GetHashStr(kHashSHA1, u"123"));
    EXPECT_NE(GetHashStr(kHashSHA1, persian123), GetHashStr(kHashSHA1, persian987));
    EXPECT_EQ(errNo(), err::Ok);
    EXPECT_EQ(GetHashStr(kHashMD5, u"?"), u"D1457B72C3FB323A2671125AEF3EAB5D");

    for (const std::u16string& text :
         {std::u16string(u"\u4E2D"), std::u16string(u"a\U0001F600"),
          std::u16string(1, char16_t{0xD800}), std::u16string(u"\u06F1\u06F0\u06F0 \u20BD")}) {
        setErrNo(err::Ok);
        EXPECT_EQ(GetHashStr(kHashSHA1, text), u"");
        EXPECT_EQ(errNo(), err::InvalidParameters);
    }
}

TEST(GetHashStr, TypeOutsideOneToFourIsInvalidHashType) {
    for (int32_t type : {0, 5, -1, 0x8003}) {
        setErrNo(err::Ok);
        EXPECT_EQ(GetHashStr(type, u"abc"), u"") << type;
        EXPECT_EQ(errNo(), err::InvalidHashType) << type;
    }
}

}  // namespace
}  // namespace zerda::tokenunit
