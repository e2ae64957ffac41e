/*
 * Tests the token's data memory commands against a scripted 64 KiB memory. The commands cover
 * single-byte reads and writes, text and hex block writes cut into 10-byte packets, and block
 * reads cut into 16-byte packets. Each test checks the request fields, the bytes that reach
 * memory, the errNo() left behind and the token lock counts. Text uses the same code page in both
 * directions, hex writes are parsed pair by pair, and addresses wrap at 16 bits. A failing packet
 * ends a block: earlier writes stay, but a read gives no result.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "core/commands/ZerdaTokenUnitData.h"
#include "core/devices/ErrorTable.h"
#include "test_support.h"

using namespace zerda;
using namespace zerda::testing;
using namespace zerda::tokenunit;
namespace field = zerda::wire::field;

namespace {

// These are the bytes the VID and password fields must carry for kVid and kPwd.
const std::vector<uint8_t> kVidBytes{1, 2, 3, 4};
const std::vector<uint8_t> kPwdBytes{10, 11, 12, 13, 14, 15, 16, 17,
                                     18, 19, 20, 21, 22, 23, 24, 25};

// A 64 KiB data memory behind the scripted token: WriteData stores, ReadData answers 16 bytes
// from the address on (wrapping at 0x10000).
struct Memory {
    // The memory is value-initialised, so unwritten addresses answer 0, which the 17-byte read
    // test relies on.
    std::array<uint8_t, 0x10000> bytes{};
    Responder script() {
        return [this](const wire::Packet& rq) -> std::optional<wire::Packet> {
            wire::Packet r = okReply();
            // Writes and reads both start at field::Address. The uint16_t casts below make an
            // access that runs past 0xFFFF continue at 0.
            const uint16_t at = wire::get16(rq, field::Address);
            if (rq[1] == wire::cmd::WriteData) {
                // Only WriteCount bytes are stored, so a short last packet cannot overwrite bytes
                // beyond it.
                for (int i = 0; i < rq[field::WriteCount]; ++i)
                    bytes[static_cast<uint16_t>(at + i)] = rq[field::WriteData + i];
            } else if (rq[1] == wire::cmd::ReadData) {
                // The script always answers 16 bytes whatever ReadCount asks for, so the command
                // must take only the bytes it wanted.
                for (int i = 0; i < 16; ++i) r[2 + i] = bytes[static_cast<uint16_t>(at + i)];
            }
            return r;
        };
    }
};

class DataCommands : public SelectedTokenTest {
  protected:
    void SetUp() override {
        SelectedTokenTest::SetUp();
        // Every test starts with the memory script; tests that need failures replace it through
        // respond().
        respond(memory.script());
    }
    Memory memory;
};

// --- Requests on the wire ---

TEST_F(DataCommands, WriteBlockIsCutIntoPacketsOfTen) {
    // The 25 letters a to y are sent as 10 + 10 + 5 bytes at addresses 100, 110 and 120.
    std::u16string text;
    for (int i = 0; i < 25; ++i) text.push_back(static_cast<char16_t>(u'a' + i));
    SetDataBlockStr(kVid, kPwd, 100, 25, text, u"");
    EXPECT_EQ(errNo(), 0);

    const auto sent = requests();
    ASSERT_EQ(sent.size(), 3u);
    const uint16_t addresses[] = {100, 110, 120};
    const size_t counts[] = {10, 10, 5};
    for (size_t k = 0; k < 3; ++k) {
        const auto& rq = sent[k].request;
        SCOPED_TRACE(k);
        EXPECT_EQ(rq[0], 4);
        EXPECT_EQ(rq[1], wire::cmd::WriteData);
        EXPECT_EQ(sent[k].requestLength, 39u);
        EXPECT_EQ(sent[k].replyLength, 3u);
        EXPECT_EQ(bytesAt(rq, field::Vid, 4), kVidBytes);
        EXPECT_EQ(bytesAt(rq, field::Password, 16), kPwdBytes);
        EXPECT_EQ(wire::get16(rq, field::Address), addresses[k]);
        EXPECT_EQ(rq[field::WriteCount], counts[k]);
        EXPECT_EQ(bytesAt(rq, field::WriteData, counts[k]),
                  bytesOf(Narrow(text.substr(10 * k, counts[k]))));
    }
    // The three packets share one lock acquisition.
    EXPECT_EQ(lock.acquired, 1);
    EXPECT_EQ(lock.released, 1);
}

TEST_F(DataCommands, ReadBlockIsCutIntoPacketsOfSixteen) {
    // Reading 40 bytes from address 100 takes packets of 16, 16 and 8 bytes at 100, 116 and 132.
    for (int i = 0; i < 200; ++i) memory.bytes[i] = static_cast<uint8_t>('A' + i % 26);
    const auto text = GetDataBlockStr(kVid, kPwd, 100, 40);
    EXPECT_EQ(errNo(), 0);
    ASSERT_TRUE(text);
    std::string expected;
    for (int i = 100; i < 140; ++i) expected.push_back(static_cast<char>(memory.bytes[i]));
    EXPECT_EQ(show(*text), expected);

    const auto sent = requests();
    ASSERT_EQ(sent.size(), 3u);
    const uint16_t addresses[] = {100, 116, 132};
    const uint8_t counts[] = {16, 16, 8};
    for (size_t k = 0; k < 3; ++k) {
        const auto& rq = sent[k].request;
        SCOPED_TRACE(k);
        // Reads use byte 0 value 3 and 27-byte requests, while writes use 4 and 39 bytes.
        EXPECT_EQ(rq[0], 3);
        EXPECT_EQ(rq[1], wire::cmd::ReadData);
        EXPECT_EQ(sent[k].requestLength, 27u);
        EXPECT_EQ(sent[k].replyLength, 18u);
        EXPECT_EQ(bytesAt(rq, field::Vid, 4), kVidBytes);
        EXPECT_EQ(bytesAt(rq, field::Password, 16), kPwdBytes);
        EXPECT_EQ(wire::get16(rq, field::Address), addresses[k]);
        EXPECT_EQ(rq[field::ReadCount], counts[k]);
    }
    EXPECT_EQ(lock.acquired, 1);
    EXPECT_EQ(lock.released, 1);
}

// A block read whose last packet wants one byte still expects an 18-byte reply, unlike
// GetDataByte, which expects 3.
TEST_F(DataCommands, BlockReadsUseTheBlockReplyForALastByte) {
    memory.bytes[16] = 'q';
    // Bytes 0 to 15 are zero in memory and come back as 16 NUL characters ahead of the 'q'.
    EXPECT_EQ(GetDataBlockStr(kVid, kPwd, 0, 17), std::u16string(16, u'\0') + u"q");
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].request[field::ReadCount], 1);
    EXPECT_EQ(sent[1].replyLength, 18u);
}

// SetDataByte is a one-byte WriteData and GetDataByte a one-byte ReadData at the same address.
TEST_F(DataCommands, SingleByteRequests) {
    SetDataByte(kVid, kPwd, 0x1234, 0xA5);
    EXPECT_EQ(errNo(), 0);
    EXPECT_EQ(memory.bytes[0x1234], 0xA5);
    EXPECT_EQ(GetDataByte(kVid, kPwd, 0x1234), 0xA5);
    EXPECT_EQ(errNo(), 0);

    const auto sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    const auto& write = sent[0].request;
    EXPECT_EQ(write[0], 4);
    EXPECT_EQ(write[1], wire::cmd::WriteData);
    EXPECT_EQ(wire::get16(write, field::Address), 0x1234);
    EXPECT_EQ(write[field::WriteData], 0xA5);
    EXPECT_EQ(write[field::WriteCount], 1);
    EXPECT_EQ(sent[0].replyLength, 3u);
    const auto& read = sent[1].request;
    EXPECT_EQ(read[0], 3);
    EXPECT_EQ(read[1], wire::cmd::ReadData);
    EXPECT_EQ(bytesAt(read, field::Vid, 4), kVidBytes);
    EXPECT_EQ(bytesAt(read, field::Password, 16), kPwdBytes);
    EXPECT_EQ(wire::get16(read, field::Address), 0x1234);
    EXPECT_EQ(read[field::ReadCount], 1);
    EXPECT_EQ(sent[1].replyLength, 3u);  // one-byte replies come in report 1
}

// Dotted input is parsed field by field: missing, out-of-range and non-numeric fields become 0. So
// "1.2.300.x" gives 1, 2, 0, 0 followed by twelve more zeros.
TEST_F(DataCommands, MissingDottedValuesAreZero) {
    SetDataByte(u"7", u"1.2.300.x", 0, 1);
    const auto rq = requests().at(0).request;
    EXPECT_EQ(bytesAt(rq, field::Vid, 4), (std::vector<uint8_t>{7, 0, 0, 0}));
    std::vector<uint8_t> pwd(16, 0);
    pwd[0] = 1;
    pwd[1] = 2;
    EXPECT_EQ(bytesAt(rq, field::Password, 16), pwd);
}

// --- Padding, counts and the code page of text writes ---

struct TextWriteCase {
    // The text is written over len bytes, padded with the first character of defChar (or spaces
    // when defChar is empty), and cut at len.
    std::u16string text;
    uint16_t len;
    std::u16string defChar;
    // This is the WriteCount each packet must carry, in the order the packets are sent.
    std::vector<size_t> counts;
    std::string bytes;  // what the packets carry, in order
};

TEST_F(DataCommands, TextWritePaddingAndCounts) {
    const TextWriteCase cases[] = {
        {u"AB", 5, u"*", {5}, "AB***"},
        {u"AB", 5, u"", {5}, "AB   "},
        {u"AB", 5, u"#!", {5}, "AB###"},   // only the first character of defChar
        {u"ABCDEFG", 3, u"", {3}, "ABC"},  // a longer text is not sent past DataLen
        {u"0123456789", 10, u"", {10}, "0123456789"},
        {u"", 20, u"x", {10, 10}, std::string(20, 'x')},
        {u"0123456789A", 11, u"", {10, 1}, "0123456789A"},
        // Characters go through the code page the reads decode with: alef is 0xC7, peh 0x81; a
        // character it lacks is '?'.
        {u"\u0627\u067E\u4E2Da", 4, u"", {4}, "\xC7\x81?a"},
    };
    // Each case joins the data bytes of all its packets in order and compares them with the
    // expected bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(show(c.text) + " len " + std::to_string(c.len));
        device->clearRecords();
        SetDataBlockStr(kVid, kPwd, 0, c.len, c.text, c.defChar);
        EXPECT_EQ(errNo(), 0);
        const auto sent = requests();
        ASSERT_EQ(sent.size(), c.counts.size());
        std::string carried;
        for (size_t k = 0; k < sent.size(); ++k) {
            EXPECT_EQ(sent[k].request[field::WriteCount], c.counts[k]);
            for (size_t j = 0; j < c.counts[k]; ++j)
                carried.push_back(static_cast<char>(sent[k].request[field::WriteData + j]));
        }
        EXPECT_EQ(carried, c.bytes);
    }
}

// Persian letters, a space, Latin letters and digits come back unchanged, so the write encoding
// and the read decoding agree.
TEST_F(DataCommands, PersianTextSurvivesARoundTrip) {
    const std::u16string text =
        u"\u0633\u0644\u0627\u0645 \u067E\u0698\u0648\u0647\u0634 - Zerda 1405";
    // len is the character count; the round trip matches because each of these characters becomes
    // exactly one byte.
    const auto len = static_cast<uint16_t>(text.size());
    SetDataBlockStr(kVid, kPwd, 300, len, text, u"");
    ASSERT_EQ(errNo(), 0);
    const auto back = GetDataBlockStr(kVid, kPwd, 300, len);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, text);
}

// --- Hexadecimal writes and reads ---

struct HexWriteCase {
    // The hex digits fill len bytes from the start; missing bytes are 0 and digits beyond len
    // bytes are ignored.
    std::u16string hex;
    uint16_t len;
    std::vector<uint8_t> bytes;
};

// Pairs are read from the left. An empty string gives all-zero bytes, and with len 1 only "AA" of
// "AABBCC" is sent.
TEST_F(DataCommands, HexWriteValues) {
    const HexWriteCase cases[] = {
        {u"0A1", 2, {0x0A, 0x10}},  // the lone digit is the high digit of its byte
        {u"", 3, {0, 0, 0}},
        {u"ff7e", 2, {0xFF, 0x7E}},
        {u"0102030405060708090A0B", 11, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {u"AABBCC", 1, {0xAA}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(show(c.hex));
        device->clearRecords();
        SetDataHexBlock(kVid, kPwd, 50, c.len, c.hex);
        EXPECT_EQ(errNo(), 0);
        std::vector<uint8_t> carried;
        for (const auto& s : requests())
            for (int j = 0; j < s.request[field::WriteCount]; ++j)
                carried.push_back(s.request[field::WriteData + j]);
        EXPECT_EQ(carried, c.bytes);
    }
}

TEST_F(DataCommands, BadHexPairStopsBeforeItsPacket) {
    // Bytes 0..9 fine, byte 11 is "G1".
    SetDataHexBlock(kVid, kPwd, 0, 12, u"00112233445566778899AAG1");
    EXPECT_EQ(errNo(), err::InvalidParameters);
    // Each 10-byte packet is checked before it goes out. The first packet, bytes 0 to 9, is sent
    // and stored. The bad pair at byte 11 stops the second packet with InvalidParameters, and the
    // lock is still released.
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(memory.bytes[9], 0x99);
    EXPECT_EQ(lock.released, 1);
}

// Each byte reads back as two upper-case digits, and the leading zero of 0x0C is kept.
TEST_F(DataCommands, HexReadIsUpperCase) {
    memory.bytes[7] = 0xAB;
    memory.bytes[8] = 0x0C;
    memory.bytes[9] = 0xF1;
    const auto hex = GetDataHexBlock(kVid, kPwd, 7, 3);
    ASSERT_TRUE(hex);
    EXPECT_EQ(show(*hex), "AB0CF1");
    EXPECT_EQ(errNo(), 0);
}

TEST_F(DataCommands, HexAndBytesRoundTrip) {
    std::u16string hex;
    // Each pair's high digit steps by 7 through the digit list, and its low digit is always E.
    // Pair 1 gets high digit 7, so address 1001 holds 0x7E.
    for (int i = 0; i < 37; ++i) hex += Widen("0123456789ABCDEF").substr((i * 7) % 16, 1) + u"E";
    SetDataHexBlock(kVid, kPwd, 1000, 37, hex);
    ASSERT_EQ(errNo(), 0);
    EXPECT_EQ(GetDataHexBlock(kVid, kPwd, 1000, 37), hex);
    EXPECT_EQ(GetDataByte(kVid, kPwd, 1001), 0x7E);
}

// --- Length 0 ---

TEST_F(DataCommands, ZeroLengthReadMakesOneRequest) {
    // Both block read functions share one signature, so the same checks run for each.
    for (auto read : {GetDataBlockStr, GetDataHexBlock}) {
        device->clearRecords();
        setErrNo(99);
        // A zero-length read still sends one request with ReadCount 0 and returns a present but
        // empty result.
        const auto text = read(kVid, kPwd, 40, 0);
        ASSERT_TRUE(text);
        EXPECT_TRUE(text->empty());
        EXPECT_EQ(errNo(), 0);
        const auto sent = requests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(wire::get16(sent[0].request, field::Address), 40);
        EXPECT_EQ(sent[0].request[field::ReadCount], 0);
    }
}

// A zero-length write sends no packet but still takes and releases the lock once per call. It also
// clears the 99 placed in errNo().
TEST_F(DataCommands, ZeroLengthWriteSendsNothing) {
    SetDataBlockStr(kVid, kPwd, 40, 0, u"ABC", u"");
    EXPECT_EQ(errNo(), 0);
    setErrNo(99);
    SetDataHexBlock(kVid, kPwd, 40, 0, u"ABC");
    EXPECT_EQ(errNo(), 0);
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(lock.acquired, 2);
    EXPECT_EQ(lock.released, 2);
}

// --- Address arithmetic ---

TEST_F(DataCommands, AddressesWrapAt16Bits) {
    // The first packet covers 0xFFF8 to 0x0001, so address 0 holds the ninth letter, 'i'. The
    // second packet starts at 0xFFF8 + 10, which wraps to 0x0002.
    SetDataBlockStr(kVid, kPwd, 0xFFF8, 20, u"abcdefghijklmnopqrst", u"");
    auto sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(wire::get16(sent[0].request, field::Address), 0xFFF8);
    EXPECT_EQ(wire::get16(sent[1].request, field::Address), 0x0002);
    EXPECT_EQ(memory.bytes[0x0000], 'i');

    device->clearRecords();
    const auto text = GetDataBlockStr(kVid, kPwd, 0xFFF8, 20);
    sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(wire::get16(sent[0].request, field::Address), 0xFFF8);
    // Reads step by 16, so the second read packet starts at 0xFFF8 + 16, which wraps to 0x0008.
    EXPECT_EQ(wire::get16(sent[1].request, field::Address), 0x0008);
    ASSERT_TRUE(text);
    EXPECT_EQ(show(*text), "abcdefghijklmnopqrst");
}

// --- Failures in the middle of a block ---

// Answers the first `good` requests from memory, then fails (status, or no reply when 0).
Responder failAfter(Memory& memory, int good, uint8_t status) {
    // The counter is shared, so the count carries across calls of the copied responder.
    auto count = std::make_shared<int>(0);
    return [&memory, good, status, count](const wire::Packet& rq) -> std::optional<wire::Packet> {
        // Requests are counted from 0, so with good set to 1 exactly the first request is
        // answered.
        if ((*count)++ < good) return memory.script()(rq);
        if (status == 0) return std::nullopt;
        wire::Packet r{};
        r[1] = status;
        return r;
    };
}

// With only the first packet answered, a 30-byte write stops when the second packet fails. Bytes 0
// to 9 are written, byte 10 is not, and no third packet is sent.
TEST_F(DataCommands, FailingPacketEndsAWriteAndKeepsEarlierOnes) {
    for (uint8_t status : {uint8_t{11}, uint8_t{0}}) {
        SCOPED_TRACE(static_cast<int>(status));
        memory.bytes.fill(0);
        device->clearRecords();
        respond(failAfter(memory, 1, status));
        // Empty text with defChar "z" makes all 30 bytes 'z'.
        SetDataBlockStr(kVid, kPwd, 0, 30, u"", u"z");
        EXPECT_EQ(errNo(), status == 0 ? err::UsbIo : status);
        EXPECT_EQ(requests().size(), 2u);
        EXPECT_EQ(memory.bytes[9], 'z');
        EXPECT_EQ(memory.bytes[10], 0);

        device->clearRecords();
        respond(failAfter(memory, 1, status));
        SetDataHexBlock(kVid, kPwd, 0, 30, u"");
        EXPECT_EQ(errNo(), status == 0 ? err::UsbIo : status);
        EXPECT_EQ(requests().size(), 2u);
    }
    EXPECT_EQ(lock.acquired, lock.released);
}

// A 48-byte read takes three 16-byte packets. When the third fails there is no result, even though
// the first two arrived.
TEST_F(DataCommands, FailingPacketLeavesNoReadResult) {
    for (uint8_t status : {uint8_t{12}, uint8_t{0}}) {
        SCOPED_TRACE(static_cast<int>(status));
        for (auto read : {GetDataBlockStr, GetDataHexBlock}) {
            device->clearRecords();
            respond(failAfter(memory, 2, status));
            EXPECT_FALSE(read(kVid, kPwd, 0, 48));
            EXPECT_EQ(errNo(), status == 0 ? err::UsbIo : status);
            EXPECT_EQ(requests().size(), 3u);
        }
    }
}

// A failed byte read still returns reply byte 2 while errNo() holds the status. With no reply at
// all it returns 0xFF and errNo() is UsbIo.
TEST_F(DataCommands, ByteReadKeepsTheByteOfAFailedStatus) {
    respond([](const wire::Packet&) -> std::optional<wire::Packet> {
        wire::Packet r{};
        r[1] = err::AccessDenied;
        r[2] = 0x5A;
        return r;
    });
    EXPECT_EQ(GetDataByte(kVid, kPwd, 3), 0x5A);
    EXPECT_EQ(errNo(), err::AccessDenied);

    respond([](const wire::Packet&) { return std::optional<wire::Packet>(); });
    EXPECT_EQ(GetDataByte(kVid, kPwd, 3), 0xFF);
    EXPECT_EQ(errNo(), err::UsbIo);
}

// --- The frame around every command ---

using Command = std::function<void()>;
struct NamedCommand {
    const char* name;
    Command run;
};

// Runs each of the six data commands once. The block reads ask for 40 bytes, so each needs three
// packets, and every test using this list expects those reads to fail.
std::vector<NamedCommand> allDataCommands() {
    return {
        {"SetDataByte", [] { SetDataByte(kVid, kPwd, 0, 1); }},
        {"GetDataByte", [] { GetDataByte(kVid, kPwd, 0); }},
        {"SetDataBlockStr", [] { SetDataBlockStr(kVid, kPwd, 0, 25, u"abc", u""); }},
        {"GetDataBlockStr", [] { EXPECT_FALSE(GetDataBlockStr(kVid, kPwd, 0, 40)); }},
        {"SetDataHexBlock", [] { SetDataHexBlock(kVid, kPwd, 0, 25, u"00"); }},
        {"GetDataHexBlock", [] { EXPECT_FALSE(GetDataHexBlock(kVid, kPwd, 0, 40)); }},
    };
}

// A replaced token is refused before any request is sent, and the lock counts stay balanced.
TEST_F(DataCommands, AnotherTokenInTheSelectedPlaceGetsNothing) {
    replaceSelected();
    for (const auto& c : allDataCommands()) {
        SCOPED_TRACE(c.name);
        c.run();
        EXPECT_EQ(errNo(), err::DeviceNotFound);
    }
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(lock.acquired, lock.released);
}

// After unplugging, each command still takes and releases the lock once, six times in all, and
// ends with Unknown.
TEST_F(DataCommands, UnpluggedTokenEndsWithUnknownError) {
    hid_->unplug("0A1B2C3D");
    for (const auto& c : allDataCommands()) {
        SCOPED_TRACE(c.name);
        c.run();
        EXPECT_EQ(errNo(), err::Unknown);
    }
    EXPECT_EQ(lock.acquired, 6);
    EXPECT_EQ(lock.released, 6);
}

// When the lock is unavailable, each command reports Busy, sends nothing and releases nothing,
// because it never acquired the lock.
TEST_F(DataCommands, BusyLockSendsNothing) {
    lock.available = false;
    for (const auto& c : allDataCommands()) {
        SCOPED_TRACE(c.name);
        c.run();
        EXPECT_EQ(errNo(), err::Busy);
    }
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(lock.released, 0);
}

// 65 bytes take seven 10-byte write packets and five 16-byte read packets. Every packet is sent
// while the lock is held, with one acquisition per call.
TEST_F(DataCommands, BlockHoldsTheLockForEveryPacket) {
    int sentWhileHeld = 0;
    respond([&](const wire::Packet& rq) {
        sentWhileHeld += lock.held ? 1 : 0;
        return memory.script()(rq);
    });
    SetDataHexBlock(kVid, kPwd, 0, 65, u"");
    EXPECT_FALSE(lock.held);
    EXPECT_TRUE(GetDataBlockStr(kVid, kPwd, 0, 65));
    EXPECT_EQ(sentWhileHeld, 7 + 5);
    EXPECT_EQ(lock.acquired, 2);
    EXPECT_EQ(lock.released, 2);
}

}  // namespace
