// The shared text codecs: hexadecimal digits and UTF-8 / UTF-16.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/TextCodec.h"

namespace zerda::text {
namespace {

TEST(Hex, DigitsValuesAndByteText) {
    EXPECT_EQ(hexDigit(0), '0');
    EXPECT_EQ(hexDigit(0x1A), 'A');  // only the low four bits count
    for (char32_t c : std::u32string_view(U"0123456789"))
        EXPECT_EQ(hexValue(c), static_cast<int>(c - '0'));
    EXPECT_EQ(hexValue('a'), 10);
    EXPECT_EQ(hexValue('F'), 15);
    // Each character sits just outside a digit or letter range ('/' before '0', ':' after '9', '@'
    // before 'A', '`' before 'a', plus 'g' and 'G'), or is a digit from another script or a
    // fullwidth digit; all must give -1, and int(c) names the one that failed.
    for (char32_t c : std::u32string_view(U"gG-/:@`\u0661\uFF10"))
        EXPECT_EQ(hexValue(c), -1) << int(c);
    const uint8_t bytes[] = {0x00, 0x0A, 0xFF, 0x3c};
    // Each byte becomes two uppercase digits, high nibble first, with no separator: 0x3c gives
    // "3C".
    EXPECT_EQ(hexText(bytes), "000AFF3C");
    std::u16string wide;
    appendHexByte(wide, 0xB7);
    EXPECT_EQ(wide, u"B7");
}

TEST(Utf, RoundTripsEveryPlane) {
    const std::u16string text = u"A\u00E9\u0641\u06CC\u20AC\U0001F512z";
    const std::string utf8 = utf16ToUtf8(text);
    // The input covers one-, two-, three- and four-byte UTF-8 sequences, and the last one starts
    // from a surrogate pair in the UTF-16 text.
    EXPECT_EQ(utf8, "A\xC3\xA9\xD9\x81\xDB\x8C\xE2\x82\xAC\xF0\x9F\x94\x92z");
    EXPECT_EQ(utf8ToUtf16(utf8), text);
}

TEST(Utf, MalformedInputIsReplacedOrKeptByteForByte) {
    struct Case {
        std::string bytes;
        std::u16string replaced;
        std::u16string latin1;
    };
    const Case cases[] = {
        {"a\xFF"
         "b",
         u"a\uFFFDb", u"a\u00FFb"},                            // never a lead byte
        {"\xC3", u"\uFFFD", u"\u00C3"},                        // cut short
        {"\xE2\x28\xA1", u"\uFFFD(\uFFFD", u"\u00E2(\u00A1"},  // bad continuation
    };
    for (const Case& c : cases) {
        // By default each bad byte becomes one U+FFFD, while AsLatin1 maps it to the code point of
        // the same value; valid bytes such as '(' are kept in both modes.
        EXPECT_EQ(utf8ToUtf16(c.bytes), c.replaced);
        EXPECT_EQ(utf8ToUtf16(c.bytes, InvalidUtf8::AsLatin1), c.latin1);
    }
    EXPECT_EQ(utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");  // lone surrogate
    std::u16string out;
    // 0x110000 is one past the last Unicode code point, so it cannot be encoded.
    appendUtf16(out, 0x110000);
    EXPECT_EQ(out, u"\uFFFD");
}

}  // namespace
}  // namespace zerda::text
