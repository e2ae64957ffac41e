/*
 * Drives the code-page conversion helpers from ConvertorUnit through case tables: text to dotted
 * decimal and to hexadecimal, each back again, and the lower-level DottedToBytes, SplitDotted,
 * FormatDotted and HexPairValue. Each row gives an input, a length and separators with the exact
 * expected result, and the loops compare through show so a failing row prints readable text. A
 * length of zero means as many items as the input has. When producing dotted or hex items, a
 * larger length pads with zeros; the conversions back to text never pad. Conversions that can
 * reject input return an optional, and a nullopt row expects that rejection.
 */
#include <gtest/gtest.h>

#include <array>

#include "core/devices/ConvertorUnit.h"

using namespace zerda;

namespace {

// Comparing narrowed copies lets gtest print both sides of a failed comparison as plain text.
std::string show(const std::u16string& s) {
    return Narrow(s);
}

// One row of an outward conversion: input text, item count (0 means one item per character), the
// separator written between items, and the exact expected output; the hex table reuses it.
struct ToDottedCase {
    std::u16string text;
    uint16_t len;
    std::u16string sep;
    std::u16string expected;
};

TEST(ConvStringToDelimiteredString, Table) {
    const ToDottedCase cases[] = {
        {u"", 4, u".", u"0.0.0.0"},
        {u"abcdef", 4, u".", u"97.98.99.100"},
        {u"AB", 4, u".", u"65.66.0.0"},
        {u"AB", 0, u".", u"65.66"},
        {u"AB", 3, u"--", u"65--66--0"},
        {u"AB", 3, u"", u"65660"},
        {u"", 0, u".", u""},
        // Characters above 0x7F go through the code page: U+0627 (alef) is 0xC7, U+067E is 0x81.
        {u"\u0627\u067E", 0, u".", u"199.129"},
        // Farsi yeh is written as the Arabic yeh of the code page; keheh is in it (0x98).
        {u"\u06CC\u06A9", 0, u".", u"237.152"},
        // A character the code page lacks is written as "?".
        {u"\u4E2D", 0, u".", u"63"},
        // Persian and Arabic-Indic digits are the ASCII digits they stand for.
        {u"\u06F1\u06F0\u0669", 0, u".", u"49.48.57"},
    };
    for (const auto& c : cases) {
        // The streamed suffix names the input and length so the failing row can be found in the
        // table.
        EXPECT_EQ(show(ConvStringToDelimiteredString(c.text, c.len, c.sep)), show(c.expected))
            << show(c.text) << " len " << c.len;
    }
}

// expected is nullopt when the conversion must reject the input.
struct FromDottedCase {
    std::u16string dotted;
    uint16_t len;
    std::u16string sep;
    std::optional<std::u16string> expected;
};

// The rows show that len caps how many items are read but never pads, a blank ends an item as the
// separator does, a text of only blanks gives empty text rather than failure, and an empty
// separator fails.
TEST(ConvDelimiteredStringToString, Table) {
    const FromDottedCase cases[] = {
        {u"72.105", 0, u".", u"Hi"},
        {u"72.105", 1, u".", u"H"},
        {u"72.105", 5, u".", u"Hi"},   // no padding
        {u"72;105", 0, u";,", u"Hi"},  // only the first separator character counts
        {u"72 105", 0, u".", u"Hi"},   // a blank ends an item
        {u"", 0, u".", u""},
        {u"   ", 0, u".", u""},
        {u"199.129", 0, u".", u"\u0627\u067E"},
        {u"72.x", 0, u".", std::nullopt},
        {u"72..105", 0, u".", std::nullopt},  // the empty item is not a number
        {u"72.", 0, u".", std::nullopt},      // nor is the one after a trailing separator
        {u"72.x", 1, u".", u"H"},             // items past ALen are not read
        {u"72.105", 0, u"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = ConvDelimiteredStringToString(c.dotted, c.len, c.sep);
        // ASSERT leaves the test at the first disagreement, so *got and *c.expected below are only
        // read when both hold values.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << show(c.dotted);
        if (got) {
            EXPECT_EQ(*got, *c.expected) << show(c.dotted);
        }
    }
}

// Each character becomes two uppercase hex digits of its code-page byte; len truncates ("ABC" with
// 2 gives "41 42") or pads with 00 items even from empty input (2 with "::" gives "00::00").
TEST(ConvStringToHEXString, Table) {
    const ToDottedCase cases[] = {
        {u"AB", 0, u"", u"4142"},    {u"AB", 4, u"-", u"41-42-00-00"},
        {u"ABC", 2, u" ", u"41 42"}, {u"", 2, u"::", u"00::00"},
        {u"\u0627", 0, u"", u"C7"},  {u"\x7F\x01", 0, u",", u"7F,01"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(show(ConvStringToHEXString(c.text, c.len, c.sep)), show(c.expected))
            << show(c.text);
    }
}

// Input is read as digit pairs with the -, blank, comma and dot between them skipped, as the
// "41-42 43,44.45" row shows; len caps the characters produced but does not pad ("4142" with 9
// gives "AB").
TEST(ConvHEXStringToString, Table) {
    const struct {
        std::u16string hex;
        uint16_t len;
        std::u16string expected;
    } cases[] = {
        {u"414", 0, u"A"},  // the odd last digit is ignored
        {u"41-42 43,44.45", 0, u"ABCDE"},
        {u"4142", 1, u"A"},
        {u"4142", 9, u"AB"},
        {u"6a6B", 0, u"jk"},
        {u"G1", 0,
         u"\u00FF"},  // not hexadecimal: the character of code 255 (U+06D2 in the code page)
        {u"", 0, u""},
        {u"C7", 0, u"\u0627"},
    };
    for (const auto& c : cases) {
        auto expected = c.expected;
        if (c.hex == u"G1") expected = std::u16string(1, u'\u06D2');
        EXPECT_EQ(ConvHEXStringToString(c.hex, c.len), expected) << show(c.hex);
    }
}

// Each dotted item is parsed as an integer and written in uppercase hex with at least two digits;
// a larger len adds 00 items, empty input stays empty even with len 4, and -1 shows as its 32-bit
// two's-complement FFFFFFFF.
TEST(ConvDelimiteredStringToHexString, Table) {
    const struct {
        std::u16string dotted;
        uint16_t len;
        std::u16string dsep, hsep;
        std::optional<std::u16string> expected;
    } cases[] = {
        {u"10.27.44.61", 4, u".", u"", u"0A1B2C3D"},
        {u"10.27.44.61", 0, u".", u"", u"0A1B2C3D"},
        {u"10.27.44.61", 2, u".", u"", u"0A1B"},
        {u"1.2", 4, u".", u"", u"01020000"},
        {u"1.2", 4, u".", u"-", u"01-02-00-00"},
        {u"300", 0, u".", u"", u"12C"},  // values above 255 take more digits
        {u"-1", 0, u".", u"", u"FFFFFFFF"},
        {u"", 4, u".", u"", u""},
        {u"1.z", 0, u".", u"", std::nullopt},
        {u"1.2", 0, u"", u"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = ConvDelimiteredStringToHexString(c.dotted, c.len, c.dsep, c.hsep);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << show(c.dotted);
        if (got) {
            EXPECT_EQ(show(*got), show(*c.expected)) << show(c.dotted);
        }
    }
}

// Hex pairs are read with separators skipped and written as decimal items joined by sep; when len
// asks for more pairs than the input holds (5 on four pairs, 2 on "0A1") the whole result is
// empty, while len 0 drops an unpaired last digit.
TEST(ConvHexStringToDelimiteredString, Table) {
    const struct {
        std::u16string hex;
        uint16_t len;
        std::u16string sep;
        std::u16string expected;
    } cases[] = {
        {u"0A1B2C3D", 4, u".", u"10.27.44.61"},
        {u"0A-1B-2C-3D", 0, u".", u"10.27.44.61"},
        {u"0A-1B-2C-3D", 5, u".", u""},
        {u"0a1b", 2, u", ", u"10, 27"},
        {u"0AZZ", 0, u".", u"10.-1"},  // a pair that is not hexadecimal reads -1
        {u"0A1", 0, u".", u"10"},
        {u"0A1", 2, u".", u""},
        {u"", 0, u".", u""},
        {u"00000001", 4, u".", u"0.0.0.1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(show(ConvHexStringToDelimiteredString(c.hex, c.len, c.sep)), show(c.expected))
            << show(c.hex);
    }
}

// dest starts filled with 0xEE so a row can tell written bytes from untouched ones: an item
// outside 0..255, empty or not a number writes 0, items past the four-byte capacity are dropped,
// bytes after the last item keep 0xEE, and quotes and blanks around items are stripped.
TEST(DottedToBytes, FillsUpToCapacityAndZeroesBadItems) {
    const struct {
        std::u16string text;
        std::array<uint8_t, 4> expected;
    } cases[] = {
        {u"1.2.300.x", {1, 2, 0, 0}},      {u"1.2.3.4.5.6", {1, 2, 3, 4}},
        {u"1 2", {1, 2, 0xEE, 0xEE}},      {u"9", {9, 0xEE, 0xEE, 0xEE}},
        {u"-1.256.255.0", {0, 0, 255, 0}}, {u"1..3", {1, 0, 3, 0xEE}},
        {u"\"7\".8", {7, 8, 0xEE, 0xEE}},  {u" 1 . 2 ", {1, 2, 0xEE, 0xEE}},
        {u"", {0xEE, 0xEE, 0xEE, 0xEE}},
    };
    for (const auto& c : cases) {
        std::array<uint8_t, 4> dest;
        dest.fill(0xEE);
        // The call reports success for every row, malformed items included.
        EXPECT_TRUE(DottedToBytes(c.text, dest));
        EXPECT_EQ(dest, c.expected) << show(c.text);
    }
}

// Empty items survive at either end and between separators, a quoted item may hold the separator
// and uses a doubled quote for one quote, a tab breaks items, and blanks and tabs alone give no
// items.
TEST(SplitDotted, ItemsBlanksAndQuotes) {
    using V = std::vector<std::u16string>;
    EXPECT_EQ(SplitDotted(u"a.b", u'.'), (V{u"a", u"b"}));
    EXPECT_EQ(SplitDotted(u".a", u'.'), (V{u"", u"a"}));
    EXPECT_EQ(SplitDotted(u"a.", u'.'), (V{u"a", u""}));
    EXPECT_EQ(SplitDotted(u"a..b", u'.'), (V{u"a", u"", u"b"}));
    EXPECT_EQ(SplitDotted(u"\"x.y\".z", u'.'), (V{u"x.y", u"z"}));
    EXPECT_EQ(SplitDotted(u"\"say \"\"hi\"\"\"", u'.'), (V{u"say \"hi\""}));
    EXPECT_EQ(SplitDotted(u"a\tb", u'.'), (V{u"a", u"b"}));
    EXPECT_EQ(SplitDotted(u" \t ", u'.'), V{});
}

// HexPairValue takes a high and a low digit in either case and returns -1 if either is not
// hexadecimal, matching the -1 that ConvHexStringToDelimiteredString prints for a bad pair.
TEST(FormatDottedAndHexPair, Values) {
    const uint8_t bytes[] = {0, 10, 255};
    EXPECT_EQ(FormatDotted(bytes), u"0.10.255");
    // An empty byte span formats as empty text, with no separator.
    EXPECT_EQ(FormatDotted({}), u"");
    EXPECT_EQ(HexPairValue(u'0', u'A'), 10);
    EXPECT_EQ(HexPairValue(u'f', u'F'), 255);
    EXPECT_EQ(HexPairValue(u'G', u'1'), -1);
    EXPECT_EQ(HexPairValue(u'1', u' '), -1);
}

}  // namespace
