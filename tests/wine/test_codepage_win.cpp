// The ANSI code page on Windows follows the locale Wine starts in: the Persian locale gives 1256,
// where Persian text round-trips byte for byte; elsewhere (1252) Persian letters become '?'.
// ctest runs the CodePagePersian cases in fa_IR.UTF-8 and the CodePageLatin cases in C.
#include <gtest/gtest.h>
#include <windows.h>

#include "core/devices/ConvertorUnit.h"
#include "platform/codepage.h"

namespace zerda {
namespace {

const std::u16string kPersian = u"سلام، کلید زردا ۱۲۳";

TEST(CodePagePersian, TheAnsiCodePageIsArabic) {
    EXPECT_EQ(GetACP(), 1256u);
}

TEST(CodePagePersian, PersianTextRoundTrips) {
    // Windows-1256: SEEN D3, LAM E1, ALEF C7, MEEM E3.
    EXPECT_EQ(platform::toCodePage(u"سلام"), "\xD3\xE1\xC7\xE3");
    EXPECT_EQ(platform::fromCodePage("\xD3\xE1\xC7\xE3"), u"سلام");
    EXPECT_EQ(platform::codePageChar(0x98), u'\u06A9');  // KEHEH
    const std::u16string text = u"سلام، کد زردا گچ پژ";
    const std::string bytes = platform::toCodePage(text);
    EXPECT_EQ(bytes.size(), text.size());
    EXPECT_EQ(bytes.find('?'), std::string::npos);
    EXPECT_EQ(platform::fromCodePage(bytes), text);
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(platform::toCodePage(platform::fromCodePage(one)), one) << b;
    }
}

TEST(CodePagePersian, WhatTheCodePageLacksBecomesAQuestionMarkPerUnit) {
    // FARSI YEH is written as the Arabic YEH (ED), as on Linux; Persian digits, CJK and each half
    // of a surrogate pair are not in the code page.
    EXPECT_EQ(platform::toCodePage(u"\u06CC"), "\xED");
    EXPECT_EQ(platform::toCodePage(u"۱中"), "??");
    EXPECT_EQ(platform::toCodePage(u"a\U0001F600b"), "a??b");
    EXPECT_EQ(platform::toCodePage(kPersian).size(), kPersian.size());
}

TEST(CodePagePersian, ConversionsOfTheLibraryUseIt) {
    EXPECT_EQ(ConvStringToHEXString(u"سلام", 0, u""), u"D3E1C7E3");
    EXPECT_EQ(ConvHEXStringToString(u"D3E1C7E3", 0), u"سلام");
}

TEST(CodePageLatin, TheAnsiCodePageIsWesternAndPersianBecomesQuestionMarks) {
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_EQ(platform::toCodePage(u"سلام é"), "???? \xE9");
    EXPECT_EQ(platform::fromCodePage("\xE9"), u"é");
}

}  // namespace
}  // namespace zerda
