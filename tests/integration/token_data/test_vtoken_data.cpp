/*
 * Checks the data commands against a 512-byte virtual token: text, hex and single-byte writes and
 * reads, padding, conversion to the token's code page, and how a block split into packets behaves
 * when one packet fails. Memory is read straight from the token file with memoryAt(state(), …), so
 * each test sees what reached the token and not only what a read returns. Writes travel in packets
 * of ten bytes and block reads in packets of up to sixteen, and the lengths and addresses below
 * are chosen around those sizes. A second fixture sets three partitions to test access levels and
 * the wrong-try lockout.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/commands/ZerdaTokenUnitData.h"
#include "tests/support/VirtualTokenFixture.h"

using namespace zerda;
using namespace zerda::testing;
using namespace zerda::tokenunit;

namespace {

// Narrows the text so a gtest failure message shows it readably.
std::string show(const std::u16string& s) {
    return Narrow(s);
}

// Copies n bytes starting at offset at into a string; the caller keeps at + n within the memory.
std::string memoryAt(const vtoken::TokenState& s, size_t at, size_t n) {
    return {s.memory.begin() + static_cast<std::ptrdiff_t>(at),
            s.memory.begin() + static_cast<std::ptrdiff_t>(at + n)};
}

class VirtualTokenData : public VirtualTokenTest {
  protected:
    void SetUp() override {
        VirtualTokenTest::SetUp();
        plugAndSelect(provisionedState(512));
        setErrNo(99);
    }
};

TEST_F(VirtualTokenData, WorkedExamples) {
    SetDataBlockStr(kVid, kAdminPwd, 100, 25, u"abcdefghijklmnopqrstuvwxy", u"");
    ASSERT_EQ(errNo(), err::Ok);
    // Bytes 99 and 126 on either side keep the fresh-memory space, so exactly 25 bytes were
    // written.
    EXPECT_EQ(memoryAt(state(), 99, 27), " abcdefghijklmnopqrstuvwxy ");

    const auto text = GetDataBlockStr(kVid, kAdminPwd, 100, 40);
    EXPECT_EQ(errNo(), err::Ok);
    ASSERT_TRUE(text);
    // Reading 40 bytes returns the 25 written ones followed by 15 unwritten bytes, which read as
    // spaces.
    EXPECT_EQ(show(*text), "abcdefghijklmnopqrstuvwxy" + std::string(15, ' '));
}

TEST_F(VirtualTokenData, RoundTrips) {
    // Lengths around the packet sizes (a last read packet of one byte included), and Persian
    // letters that the code page holds (the Arabic yeh U+064A; the Persian U+06CC is written as
    // it).
    const std::u16string persian =
        u"\u0633\u0644\u0627\u0645 \u062F\u0646\u064A\u0627\u060C \u067E\u0698\u0648\u0647\u0634 "
        u"\u06AF\u0686\u06A9";
    for (uint16_t len : {1, 2, 10, 11, 16, 17, 20, 33, 34, 100}) {
        SCOPED_TRACE(len);
        std::u16string text;
        // Cycles through the phrase so every length uses letters that need the code page.
        for (uint16_t i = 0; i < len; ++i) text.push_back(persian[i % persian.size()]);
        SetDataBlockStr(kVid, kDevPwd, 200, len, text, u"");
        ASSERT_EQ(errNo(), err::Ok);
        EXPECT_EQ(GetDataBlockStr(kVid, kDevPwd, 200, len), text);
        EXPECT_EQ(errNo(), err::Ok);

        std::u16string hex;
        for (uint16_t i = 0; i < len; ++i)
            hex += Widen("0123456789ABCDEF").substr(i % 16, 1) + u"7";
        SetDataHexBlock(kVid, kDevPwd, 300, len, hex);
        ASSERT_EQ(errNo(), err::Ok);
        EXPECT_EQ(GetDataHexBlock(kVid, kDevPwd, 300, len), hex);
        EXPECT_EQ(errNo(), err::Ok);
    }
    SetDataByte(kVid, kAdminPwd, 511, 0xC3);
    EXPECT_EQ(errNo(), err::Ok);
    EXPECT_EQ(GetDataByte(kVid, kAdminPwd, 511), 0xC3);
    EXPECT_EQ(errNo(), err::Ok);
    // Bytes 302 and 303 are the third and fourth bytes of the last hex block, so they hold 0x27
    // and 0x37.
    EXPECT_EQ(GetDataHexBlock(kVid, kAdminPwd, 302, 2), u"2737");
}

TEST_F(VirtualTokenData,
       DigitsOfEveryScriptAreWrittenAsAsciiDigitsOtherLackingCharactersAsQuestionMarks) {
    SetDataBlockStr(kVid, kAdminPwd, 0, 8, u"\u06F1\u06F2 \u0663\u0664 \u4E2D!", u"");
    ASSERT_EQ(errNo(), err::Ok);
    // The Persian digits ۱۲ and the Arabic-Indic digits ٣٤ become ASCII 1 2 3 4, while the CJK
    // character has no code-page form and becomes ?.
    EXPECT_EQ(memoryAt(state(), 0, 8), "12 34 ?!");
}

TEST_F(VirtualTokenData, PaddingAndLowercaseHex) {
    SetDataBlockStr(kVid, kAdminPwd, 0, 5, u"AB", u"*");
    SetDataBlockStr(kVid, kAdminPwd, 5, 5, u"AB", u"");
    // Lowercase hex digits are accepted, and the odd trailing digit 1 fills the high nibble,
    // giving 0x10.
    SetDataHexBlock(kVid, kAdminPwd, 10, 2, u"0a1");
    ASSERT_EQ(errNo(), err::Ok);
    // An empty pad string pads with spaces, as bytes 7-9 show.
    EXPECT_EQ(memoryAt(state(), 0, 12), "AB***AB   \x0A\x10");
}

TEST_F(VirtualTokenData, ZeroLength) {
    EXPECT_EQ(GetDataBlockStr(kVid, kAdminPwd, 0, 0), u"");
    EXPECT_EQ(errNo(), err::Ok);
    setErrNo(99);
    EXPECT_EQ(GetDataHexBlock(kVid, kAdminPwd, 0, 0), u"");
    EXPECT_EQ(errNo(), err::Ok);
    const auto before = state().memory;
    // A zero length writes nothing, even when text is given.
    SetDataBlockStr(kVid, kAdminPwd, 0, 0, u"xyz", u"");
    EXPECT_EQ(errNo(), err::Ok);
    EXPECT_EQ(state().memory, before);
}

TEST_F(VirtualTokenData, BlockRunningPastTheMemoryKeepsItsFirstPackets) {
    // 512 bytes: the packet at 502 fits, the one at 512 does not.
    SetDataHexBlock(kVid, kAdminPwd, 502, 15, u"");
    // The token refuses the second packet with its BadParameter status, but the first packet's ten
    // bytes are already written, as zeros for the empty hex string.
    EXPECT_EQ(errNo(), vtoken::fwstatus::BadParameter);
    EXPECT_EQ(memoryAt(state(), 502, 10), std::string(10, '\0'));

    setErrNo(99);
    // The span 490 + 40 runs past 512, so the read fails as a whole and returns no text.
    EXPECT_FALSE(GetDataBlockStr(kVid, kAdminPwd, 490, 40));
    EXPECT_EQ(errNo(), vtoken::fwstatus::BadParameter);
}

TEST_F(VirtualTokenData, BadHexPairAfterAWrittenPacket) {
    // The first ten pairs form one packet and are written. The pair G1 in the second packet is
    // refused, which leaves bytes 10 and 11 as fresh spaces.
    SetDataHexBlock(kVid, kAdminPwd, 0, 12, u"30313233343536373839G141");
    EXPECT_EQ(errNo(), err::InvalidParameters);
    EXPECT_EQ(memoryAt(state(), 0, 12), "0123456789  ");
}

TEST_F(VirtualTokenData, AnotherTokenInTheSelectedPlaceIsNotWritten) {
    std::filesystem::remove(tokenPath());
    // A token with another serial takes over the selected token's file. The registry is rebuilt by
    // hand because UnwatchedBackend ignores arrivals.
    ASSERT_TRUE(vtoken::createTokenFile(tokenPath(), provisionedState(512, "0A1B2C3E")));
    devices::registry()->rebuild();

    SetDataBlockStr(kVid, kAdminPwd, 0, 25, u"must not arrive", u"");
    // The selection still names the old serial, so nothing is sent, and state() now reads the new
    // token, whose memory stays fresh.
    EXPECT_EQ(errNo(), err::DeviceNotFound);
    EXPECT_EQ(memoryAt(state(), 0, 25), std::string(25, ' '));
    EXPECT_FALSE(GetDataHexBlock(kVid, kAdminPwd, 0, 40));
    EXPECT_EQ(errNo(), err::DeviceNotFound);
}

// --- Access levels ---

class VirtualTokenAccess : public VirtualTokenTest {
  protected:
    void SetUp() override {
        VirtualTokenTest::SetUp();
        auto s = provisionedState(64);
        // 0-7: everyone reads, the administrator writes; 8-23: the end user only;
        // 24-63: developer or administrator.
        s.permissions = {partition(3, 0, 1), partition(4, 3, 3), partition(5, 2, 2), 0, 0};
        // For example, partition(3, 0, 1) is 3 | 0<<4 | 1<<6 = 0x43, the byte the show command
        // decodes as size code 3, reader Everyone, writer Just Administrator.
        plugAndSelect(s);
    }
};

// One access check: a read when write is false, and expected is the error code it must leave in
// errNo.
struct AccessCase {
    const char* what;
    std::u16string_view vid, pwd;
    bool write;
    uint16_t start, len;
    uint8_t expected;
};

TEST_F(VirtualTokenAccess, PartitionsDecideByLevel) {
    // The Everyone partition can be read even with a wrong password. A read spanning partitions 1
    // and 2 succeeds when the level may read both.
    const AccessCase cases[] = {
        {"anyone reads partition 1", kNoVid, kWrongPwd, false, 0, 8, err::Ok},
        {"end user may not write partition 1", kNoVid, kPin, true, 0, 8, err::AccessDenied},
        {"developer may not write partition 1", kVid, kDevPwd, true, 0, 8, err::AccessDenied},
        {"administrator writes partition 1", kVid, kAdminPwd, true, 0, 8, err::Ok},
        {"end user reads partition 2", kNoVid, kPin, false, 8, 16, err::Ok},
        {"administrator may not read partition 2", kVid, kAdminPwd, false, 8, 16,
         err::AccessDenied},
        {"end user writes partition 2", kNoVid, kPin, true, 8, 16, err::Ok},
        {"developer reads partition 3", kVid, kDevPwd, false, 24, 40, err::Ok},
        {"end user may not read partition 3", kNoVid, kPin, false, 24, 40, err::AccessDenied},
        {"wrong password", kVid, kWrongPwd, false, 24, 16, err::InvalidVidOrPassword},
        {"end user reads across 1 and 2", kNoVid, kPin, false, 0, 24, err::Ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset for each case, so every expectation sees only its own call's result.
        setErrNo(99);
        if (c.write) {
            // An empty hex string still writes the whole length, so only the access decision
            // varies between cases.
            SetDataHexBlock(c.vid, c.pwd, c.start, c.len, u"");
            EXPECT_EQ(errNo(), c.expected);
        } else {
            const auto hex = GetDataHexBlock(c.vid, c.pwd, c.start, c.len);
            EXPECT_EQ(errNo(), c.expected);
            // Text comes back only when the command succeeded.
            EXPECT_EQ(hex.has_value(), c.expected == err::Ok);
        }
    }
}

TEST_F(VirtualTokenAccess, RefusedPacketEndsTheBlockAfterEarlierOnes) {
    // The end user writes 8-17 in partition 2; the packet at 18-27 reaches partition 3, which only
    // the developer or the administrator writes.
    SetDataBlockStr(kNoVid, kPin, 8, 20, u"", u"u");
    EXPECT_EQ(errNo(), err::AccessDenied);
    // Bytes 18-23 lie in partition 2 but share the refused packet, so they stay spaces: a packet
    // is allowed or refused as a whole.
    EXPECT_EQ(memoryAt(state(), 8, 16), "uuuuuuuuuu      ");
}

TEST_F(VirtualTokenAccess, FourthWrongTryDisablesTheToken) {
    // Four wrong tries each get InvalidVidOrPassword. After them, even the administrator's correct
    // password gets Disabled, and the flag is stored in the token file.
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(GetDataByte(kVid, kWrongPwd, 30), 0);  // the refusal's data byte
        EXPECT_EQ(errNo(), err::InvalidVidOrPassword);
    }
    EXPECT_FALSE(GetDataBlockStr(kVid, kAdminPwd, 24, 8));
    EXPECT_EQ(errNo(), err::Disabled);
    EXPECT_TRUE(state().flags & st::Disabled);
}

}  // namespace
