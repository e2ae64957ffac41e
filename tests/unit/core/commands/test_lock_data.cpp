// Data memory operations against the virtual lock: byte, character, text and hexadecimal blocks,
// their probe and continuation-flag orders on one- and two-byte-character locks, access denial
// and failures part way through a block.
#include <gmock/gmock.h>

#include "LockFixture.h"

namespace zerda::lockunit::test {
namespace {

using ::testing::ElementsAre;

// These are the command codes of write and read steps as recorded in DataStep, whose fields are
// code, continuation flag, address and value.
constexpr uint8_t W = 7, R = 8;

// A LockTest fixture with helpers to switch the virtual lock to two-byte characters and to fence
// off administrator-only partitions.
class LegacyDataTest : public LockTest {
  protected:
    // With this flag set, each character occupies two bytes, high byte first, at address start + 2
    // × index.
    void twoByteChars() { lock.flags2 |= LegacyLockModel::kFlag2Unicode; }
    // Addresses [start, start + size) writable and readable only by the administrator.
    void adminOnly(uint16_t start, uint16_t size) {
        lock.partitions.push_back({start, size, 1, 1});
    }
};

// An administrator write and a user-PIN read each make one data step with flag 0. Reads record the
// value 0.
TEST_F(LegacyDataTest, ByteRoundTrip) {
    SetDataByte(kVid, kAdminPwd, 300, 0xC4);
    EXPECT_EQ(errNo(), err::Ok);
    EXPECT_EQ(lock.memory[300], 0xC4);
    EXPECT_EQ(GetDataByte(kVid, kUserPin, 300), 0xC4);
    EXPECT_EQ(errNo(), err::Ok);
    EXPECT_THAT(dataSteps(), ElementsAre(DataStep{W, 0, 300, 0xC4}, DataStep{R, 0, 300, 0}));
    // The unit does not log out after data commands.
    EXPECT_EQ(lock.accessLevel(), 3);
}

// Addresses 16–31 are fenced off. A user write is refused, and a user read returns 0, both with
// AccessDenied. The administrator still reads 0x99. Addresses 512 and 600 lie past the 512-byte
// memory.
TEST_F(LegacyDataTest, ByteAccessDeniedAndOutOfRange) {
    adminOnly(16, 16);
    lock.memory[20] = 0x99;
    SetDataByte(kVid, kUserPin, 20, 1);
    EXPECT_EQ(errNo(), err::AccessDenied);
    EXPECT_EQ(GetDataByte(kVid, kUserPin, 20), 0);
    EXPECT_EQ(errNo(), err::AccessDenied);
    EXPECT_EQ(GetDataByte(kVid, kAdminPwd, 20), 0x99);
    EXPECT_EQ(errNo(), err::Ok);

    SetDataByte(kVid, kAdminPwd, 512, 1);  // past the memory: the lock answers status 0
    EXPECT_EQ(errNo(), err::IncorrectParameters);
    EXPECT_EQ(GetDataByte(kVid, kAdminPwd, 600), 0);
    EXPECT_EQ(errNo(), err::IncorrectParameters);
}

TEST_F(LegacyDataTest, ByteCommandFailureLeavesThree) {
    // The first write command fails, so the single-byte write reports UsbIo.
    lock.faults.failCommandCode = W;
    lock.faults.failCommandNth = 1;
    SetDataByte(kVid, kAdminPwd, 1, 1);
    EXPECT_EQ(errNo(), err::UsbIo);
}

// For 3 bytes at 10, the order is: a probe write of the last byte (12) with flag 1, then 10 and 11
// with flag 1, then a closing write of 12 with flag 0.
TEST_F(LegacyDataTest, OneByteBlockWriteProbesTheLastByteFirst) {
    SetDataBlockStr(kVid, kAdminPwd, 10, 3, u"ABC", u"");
    EXPECT_EQ(errNo(), err::Ok);
    EXPECT_THAT(dataSteps(), ElementsAre(DataStep{W, 1, 12, 'C'}, DataStep{W, 1, 10, 'A'},
                                         DataStep{W, 1, 11, 'B'}, DataStep{W, 0, 12, 'C'}));
    EXPECT_THAT(std::span(lock.memory).subspan(10, 3), ElementsAre('A', 'B', 'C'));
}

// Short text is padded with defChar, or with spaces when defChar is empty. Long text is cut to the
// block size. On a one-byte lock a character keeps only its low byte, so U+0627 is stored as 0x27.
TEST_F(LegacyDataTest, BlockWritePadding) {
    struct Case {
        const char16_t* text;
        const char16_t* defChar;
        const char* expected;
    };
    const Case cases[] = {{u"AB", u"*", "AB***"},
                          {u"AB", u"", "AB   "},
                          {u"ABCDEFG", u"*", "ABCDE"},
                          {u"\u0627B", u"",
                           "\x27"
                           "B   "}};  // one byte: the low byte
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        SetDataBlockStr(kVid, kAdminPwd, 40, 5, c.text, c.defChar);
        EXPECT_EQ(errNo(), err::Ok);
        EXPECT_EQ(std::string(lock.memory.begin() + 40, lock.memory.begin() + 45), c.expected);
    }
}

// Two characters at 10 occupy 10–13. The probe writes the last character's low byte to start +
// size (12). The pairs follow high-then-low, overwriting 12 with 0x00. The closing flag-0 write
// goes to the final byte, 13.
TEST_F(LegacyDataTest, TwoByteBlockWriteSendsHighThenLow) {
    twoByteChars();
    SetDataBlockStr(kVid, kAdminPwd, 10, 2, u"\u0627B", u"");
    EXPECT_EQ(errNo(), err::Ok);
    EXPECT_THAT(dataSteps(), ElementsAre(DataStep{W, 1, 12, 'B'}, DataStep{W, 1, 10, 0x06},
                                         DataStep{W, 1, 11, 0x27}, DataStep{W, 1, 12, 0x00},
                                         DataStep{W, 0, 13, 'B'}));
}

// Reads follow the same order as writes: a flag-1 probe of the last byte, then the bytes in order,
// then a flag-0 read of the last byte.
TEST_F(LegacyDataTest, OneByteBlockReadProbesThenReadsInOrder) {
    const std::string text = "xyz";
    std::copy(text.begin(), text.end(), lock.memory.begin() + 10);
    EXPECT_EQ(GetDataBlockStr(kVid, kAdminPwd, 10, 3), u"xyz");
    EXPECT_EQ(errNo(), err::Ok);
    EXPECT_THAT(dataSteps(), ElementsAre(DataStep{R, 1, 12, 0}, DataStep{R, 1, 10, 0},
                                         DataStep{R, 1, 11, 0}, DataStep{R, 0, 12, 0}));
}

// Each high/low pair is joined as high × 256 + low, so 0x06, 0x27 gives U+0627. The probe and
// closing steps match the two-byte write: 12 first, 13 last.
TEST_F(LegacyDataTest, TwoByteBlockReadJoinsHighAndLow) {
    twoByteChars();
    const uint8_t bytes[] = {0x06, 0x27, 0x00, 'B'};
    std::copy(std::begin(bytes), std::end(bytes), lock.memory.begin() + 10);
    EXPECT_EQ(GetDataBlockStr(kVid, kAdminPwd, 10, 2), u"\u0627B");
    EXPECT_EQ(errNo(), err::Ok);
    EXPECT_THAT(dataSteps(),
                ElementsAre(DataStep{R, 1, 12, 0}, DataStep{R, 1, 10, 0}, DataStep{R, 1, 11, 0},
                            DataStep{R, 1, 12, 0}, DataStep{R, 0, 13, 0}));
}

TEST_F(LegacyDataTest, TwoByteBlockRoundTrip) {
    twoByteChars();
    const std::u16string text = u"\u0633\u0644\u0627\u0645 ok";
    // The size is a count of characters, here 7. The lock therefore uses 14 bytes from 100.
    SetDataBlockStr(kVid, kAdminPwd, 100, static_cast<uint16_t>(text.size()), text, u"");
    EXPECT_EQ(errNo(), err::Ok);
    EXPECT_EQ(GetDataBlockStr(kVid, kAdminPwd, 100, static_cast<uint16_t>(text.size())), text);
}

// A refused byte does not stop the block. The remaining bytes are still written and read, and
// AccessDenied is reported at the end. The refused byte reads back as a space, 0x20 in hex.
TEST_F(LegacyDataTest, DeniedBytesDoNotStopABlock) {
    adminOnly(12, 1);
    SetDataBlockStr(kVid, kUserPin, 10, 4, u"ABCD", u"");
    EXPECT_EQ(errNo(), err::AccessDenied);
    EXPECT_THAT(std::span(lock.memory).subspan(10, 4), ElementsAre('A', 'B', 0, 'D'));
    EXPECT_EQ(GetDataBlockStr(kVid, kUserPin, 10, 4), u"AB D");
    EXPECT_EQ(errNo(), err::AccessDenied);
    EXPECT_EQ(GetDataHexBlock(kVid, kUserPin, 10, 4),
              u"414220"
              u"44");
    EXPECT_EQ(errNo(), err::AccessDenied);
}

// The high byte at 10 and the low byte at 13 are refused. The first character becomes 0 × 256 +
// 0x27. The second becomes 0x06 × 256 + 0x20, which is U+0620.
TEST_F(LegacyDataTest, TwoByteDeniedHighReadsZeroAndDeniedLowReadsSpace) {
    twoByteChars();
    const uint8_t bytes[] = {0x06, 0x27, 0x06, 0x28};
    std::copy(std::begin(bytes), std::end(bytes), lock.memory.begin() + 10);
    lock.partitions = {{10, 1, 1, 1}, {13, 1, 1, 1}};
    EXPECT_EQ(GetDataBlockStr(kVid, kUserPin, 10, 2), std::u16string({u'\x27', u'\x0620'}));
    EXPECT_EQ(errNo(), err::AccessDenied);
}

TEST_F(LegacyDataTest, BlockReadFailingAtTheThirdByteKeepsTheFirstTwo) {
    const std::string text = "abcde";
    std::copy(text.begin(), text.end(), lock.memory.begin());
    lock.faults.failCommandCode = R;
    // With a 4-byte memory read failing on the fourth read step, "c" is never read.
    lock.faults.failCommandNth = 4;  // the probe, two bytes, then the third byte
    EXPECT_EQ(GetDataBlockStr(kVid, kAdminPwd, 0, 5), u"ab");
    EXPECT_EQ(errNo(), err::UsbIo);
}

// The memory is 512 bytes, so these five bytes sit at 507–511.
TEST_F(LegacyDataTest, BlockReadStoppedByStatusZeroKeepsWhatWasRead) {
    twoByteChars();
    const uint8_t bytes[] = {0, 'a', 0, 'b', 0};
    std::copy(std::begin(bytes), std::end(bytes), lock.memory.end() - 5);
    // Three characters from 507: the probe at 511 exists, the last byte (512) is past the memory.
    EXPECT_EQ(GetDataBlockStr(kVid, kAdminPwd, 507, 3), u"ab");
    EXPECT_EQ(errNo(), err::IncorrectParameters);
}

// On a one-byte lock only the first character's low byte is stored, and the rest of the text is
// ignored. Reading maps the byte straight to the code point with the same value.
TEST_F(LegacyDataTest, CharactersOnAOneByteLock) {
    SetDataChar(kVid, kAdminPwd, 5, u"\u0627xyz");
    EXPECT_EQ(errNo(), err::Ok);
    EXPECT_EQ(lock.memory[5], 0x27);
    lock.memory[6] = 0xE4;
    EXPECT_EQ(GetDataChar(kVid, kAdminPwd, 6), u"\u00E4");  // the byte's value, no code page
    EXPECT_EQ(errNo(), err::Ok);
    EXPECT_THAT(dataSteps(), ElementsAre(DataStep{W, 0, 5, 0x27}, DataStep{R, 0, 6, 0}));
}

// Character index 5 maps to bytes 10 and 11. The write uses two flag-0 steps. The read uses flag 1
// for the high byte, then flag 0 for the low byte.
TEST_F(LegacyDataTest, CharactersOnATwoByteLock) {
    twoByteChars();
    SetDataChar(kVid, kAdminPwd, 5, u"\u0627");
    EXPECT_EQ(errNo(), err::Ok);
    EXPECT_EQ(GetDataChar(kVid, kAdminPwd, 5), u"\u0627");
    EXPECT_EQ(errNo(), err::Ok);
    EXPECT_THAT(dataSteps(), ElementsAre(DataStep{W, 0, 10, 0x06}, DataStep{W, 0, 11, 0x27},
                                         DataStep{R, 1, 10, 0}, DataStep{R, 0, 11, 0}));
}

// Only the low byte, 11, is refused. The read still returns "." with AccessDenied, and the write
// is refused too.
TEST_F(LegacyDataTest, CharacterDenied) {
    twoByteChars();
    adminOnly(11, 1);
    lock.memory[10] = 0x06;
    EXPECT_EQ(GetDataChar(kVid, kUserPin, 5), u".");
    EXPECT_EQ(errNo(), err::AccessDenied);
    SetDataChar(kVid, kUserPin, 5, u"A");
    EXPECT_EQ(errNo(), err::AccessDenied);
}

// An empty character fails before any data step is sent.
TEST_F(LegacyDataTest, EmptyCharacterIsAnUnknownError) {
    SetDataChar(kVid, kAdminPwd, 5, u"");
    EXPECT_EQ(errNo(), err::Unknown);
    EXPECT_TRUE(dataSteps().empty());
}

// The character-set flag test runs first and fails with Busy. Both commands stop before the login,
// so the list of code-6 commands stays empty. A text read yields "" and a character read yields
// ".".
TEST_F(LegacyDataTest, CharsetFlagTestFailureStopsCharacterCommands) {
    lock.faults.notReady = true;
    EXPECT_EQ(GetDataBlockStr(kVid, kAdminPwd, 0, 2), u"");
    EXPECT_EQ(errNo(), err::Busy);
    EXPECT_EQ(GetDataChar(kVid, kAdminPwd, 0), u".");
    EXPECT_EQ(errNo(), err::Busy);
    EXPECT_TRUE(commands(6).empty());  // no login either
}

TEST_F(LegacyDataTest, HexBlockWrite) {
    // The odd trailing digit is completed with a 0, so "0A1" becomes the pairs 0A and 10. They are
    // written in probe, first, close order.
    SetDataHexBlock(kVid, kAdminPwd, 20, 2, u"0A1");  // completed to 0A10
    EXPECT_EQ(errNo(), err::Ok);
    EXPECT_THAT(dataSteps(), ElementsAre(DataStep{W, 1, 21, 0x10}, DataStep{W, 1, 20, 0x0A},
                                         DataStep{W, 0, 21, 0x10}));
    // Hex digits are accepted in either case. Missing pairs leave 0x00 in the block.
    SetDataHexBlock(kVid, kAdminPwd, 30, 3, u"ffE0");
    EXPECT_EQ(errNo(), err::Ok);
    EXPECT_THAT(std::span(lock.memory).subspan(30, 3), ElementsAre(0xFF, 0xE0, 0x00));
}

TEST_F(LegacyDataTest, HexPairThatIsNotANumberIsAnUnknownError) {
    // The pairs are 41, G2, 43. The probe takes the last pair (0x43 at 22) and the first byte 0x41
    // goes to 20. The bad pair G2 then stops the block.
    SetDataHexBlock(kVid, kAdminPwd, 20, 3, u"41G243");
    EXPECT_EQ(errNo(), err::Unknown);
    // The probe and the first byte went out before the bad pair.
    EXPECT_THAT(dataSteps(), ElementsAre(DataStep{W, 1, 22, 0x43}, DataStep{W, 1, 20, 0x41}));
}

TEST_F(LegacyDataTest, HexBlockRead) {
    const uint8_t bytes[] = {0x00, 0x7F, 0xAB};
    std::copy(std::begin(bytes), std::end(bytes), lock.memory.begin() + 50);
    // Each byte becomes two upper-case hex digits, keeping leading zeros, so 0x00 gives "00".
    EXPECT_EQ(GetDataHexBlock(kVid, kAdminPwd, 50, 3), u"007FAB");
    EXPECT_EQ(errNo(), err::Ok);
}

// A size of 0 sends no data step. The login still runs for each of the four calls, giving 4 × 5
// recorded code-6 commands.
TEST_F(LegacyDataTest, EmptyBlocksSendNothingAfterTheLogin) {
    SetDataBlockStr(kVid, kAdminPwd, 10, 0, u"", u"");
    EXPECT_EQ(errNo(), err::Ok);
    EXPECT_EQ(GetDataBlockStr(kVid, kAdminPwd, 10, 0), u"");
    EXPECT_EQ(errNo(), err::Ok);
    SetDataHexBlock(kVid, kAdminPwd, 10, 0, u"");
    EXPECT_EQ(errNo(), err::Ok);
    EXPECT_EQ(GetDataHexBlock(kVid, kAdminPwd, 10, 0), u"");
    EXPECT_EQ(errNo(), err::Ok);
    EXPECT_TRUE(dataSteps().empty());
    EXPECT_EQ(commands(6).size(), 4u * 5);
}

TEST_F(LegacyDataTest, BlockAddressesWrapAtSixteenBits) {
    // The memory is enlarged to the full 16-bit range. The second byte of a block at 0xFFFF then
    // wraps to address 0 instead of running past the end.
    lock.memory.assign(0x10000, 0);
    SetDataBlockStr(kVid, kAdminPwd, 0xFFFF, 2, u"QR", u"");
    EXPECT_EQ(errNo(), err::Ok);
    EXPECT_EQ(lock.memory[0xFFFF], 'Q');
    EXPECT_EQ(lock.memory[0], 'R');
}

}  // namespace
}  // namespace zerda::lockunit::test
