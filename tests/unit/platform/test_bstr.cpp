/*
 * Checks the BSTR emulation against the Windows layout: a 4-byte byte count sits just before the
 * returned pointer, followed by UTF-16 characters and a terminating NUL. Null reads as an empty
 * string for the length and view helpers, lengths come from the prefix so embedded NULs survive,
 * and storeBstr replaces a slot's string, freeing the old one.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/bstr.h"

using namespace zerda::platform;

TEST(Bstr, WindowsLayout) {
    BSTR b = allocBstr(u"AB\u0627");
    ASSERT_NE(b, nullptr);
    uint32_t prefix = 0;
    // memcpy reads the prefix without assuming the address before the string is aligned for
    // uint32_t.
    std::memcpy(&prefix, reinterpret_cast<char*>(b) - 4, 4);
    EXPECT_EQ(prefix, 6u);  // bytes, not characters
    EXPECT_EQ(SysStringByteLen(b), 6u);
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(b[2], 0x0627);
    EXPECT_EQ(b[3], 0);  // terminating NUL
    SysFreeString(b);
}

TEST(Bstr, NullReadsAsEmpty) {
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    EXPECT_TRUE(bstrView(nullptr).empty());
    // Freeing null is allowed and does nothing.
    SysFreeString(nullptr);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
}

TEST(Bstr, EmbeddedNulAndAllocString) {
    const OLECHAR withNul[] = {u'a', 0, u'b'};
    BSTR b = SysAllocStringLen(withNul, 3);
    // The view takes its length from the prefix, so the embedded NUL and the b after it are kept.
    EXPECT_EQ(bstrView(b), std::u16string_view(u"a\0b", 3));
    const OLECHAR z[] = {u'x', u'y', 0};
    // SysAllocString stops at the first NUL, giving length 2 here.
    BSTR c = SysAllocString(z);
    EXPECT_EQ(SysStringLen(c), 2u);
    SysFreeString(b);
    SysFreeString(c);
}

TEST(Bstr, StoreFreesThePreviousString) {
    BSTR slot = nullptr;
    storeBstr(&slot, u"first");
    storeBstr(&slot, u"second");  // leak checkers catch a missing free here
    EXPECT_EQ(bstrView(slot), u"second");
    SysFreeString(slot);
}
