// Identity and status commands of the HID token on the scripted backend.
#include <gtest/gtest.h>

#include "core/commands/ZerdaTokenUnit.h"
#include "tests/support/TokenFixture.h"

namespace zerda {
namespace {

namespace unit = tokenunit;
using testing::deviceInfoReply;
using wire::Packet;

// A fixture for identity commands built on TokenFixture. It adds one helper that scripts a token
// to report a fixed state word.
class IdentityCommands : public testing::TokenFixture {
  protected:
    // Selects a token that answers every GetDeviceInfo with this status word and size.
    std::shared_ptr<testing::ScriptedDevice> selectAnswering(uint16_t word, uint16_t size = 32) {
        auto token = selectToken("0A1B2C3D");
        // Only GetDeviceInfo is answered, always with status byte 0x80. Any other command gets no
        // reply and so fails as a read error.
        token->setResponder([=](const Packet& request) -> std::optional<Packet> {
            if (request[1] != wire::cmd::GetDeviceInfo) return std::nullopt;
            return deviceInfoReply(0x80, word, size);
        });
        return token;
    }
};

// The serial "00000001" is shown as four dotted decimal bytes, giving 0.0.0.1. Version 0x0A05 is
// shown as high.low, giving 10.5. Both come from the registry entry, not from an exchange.
TEST_F(IdentityCommands, SerialAndVersionComeFromTheSelectedEntry) {
    selectToken(testing::ScriptedDeviceSpec{"00000001", 0x0A05});
    EXPECT_EQ(unit::GetSerial(), u"0.0.0.1");
    EXPECT_EQ(errNo(), err::Ok);
    EXPECT_EQ(unit::GetVersion(), u"10.5");
    EXPECT_EQ(errNo(), err::Ok);
}

// Once the selected entry is unplugged, the serial and version fall back to zeros with
// DeviceNotFound, and the token is never asked.
TEST_F(IdentityCommands, SerialAndVersionOfAnEntryThatLeftTheList) {
    auto token = selectToken("0A1B2C3D");
    hid_->unplug("0A1B2C3D");
    EXPECT_EQ(unit::GetSerial(), u"0.0.0.0");
    EXPECT_EQ(errNo(), err::DeviceNotFound);
    EXPECT_EQ(unit::GetVersion(), u"0.0");
    EXPECT_EQ(errNo(), err::DeviceNotFound);
    EXPECT_EQ(token->requestCount(), 0u);
}

// One exchange is made: a 3-byte set report, then an 18-byte get report. The memory size is taken
// from the reply's size field.
TEST_F(IdentityCommands, MemorySizeFromOneDeviceInfoExchange) {
    auto token = selectToken("0A1B2C3D");
    token->queueReply(deviceInfoReply(0x80, 0x002A, 512));
    EXPECT_EQ(unit::GetMemorySize(), 512);
    EXPECT_EQ(errNo(), err::Ok);
    ASSERT_EQ(token->requestCount(), 1u);
    EXPECT_EQ(token->request(0)[1], wire::cmd::GetDeviceInfo);
    EXPECT_EQ(token->setLengths(), std::vector<size_t>{3});
    EXPECT_EQ(token->getLengths(), std::vector<size_t>{18});
}

// The size is returned even when the status byte is not 0x80. The status byte itself, 0x81 = 129,
// becomes the error number.
TEST_F(IdentityCommands, MemorySizeIsReturnedWithAFailingStatus) {
    auto token = selectToken("0A1B2C3D");
    token->queueReply(deviceInfoReply(0x81, 0, 1024));
    EXPECT_EQ(unit::GetMemorySize(), 1024);
    EXPECT_EQ(errNo(), 129);
}

TEST_F(IdentityCommands, MemorySizeFailures) {
    auto token = selectToken("0A1B2C3D");
    token->queueFailure();
    EXPECT_EQ(unit::GetMemorySize(), 0);
    EXPECT_EQ(errNo(), err::UsbIo);

    // The replacement sits at the same index but has another serial. GetMemorySize checks
    // identity, so it refuses with DeviceNotFound and sends nothing to the replacement.
    auto replacement = hid_->replace(0, {"11223344"});
    replacement->queueReply(deviceInfoReply(0x80, 0, 512));
    EXPECT_EQ(unit::GetMemorySize(), 0);
    EXPECT_EQ(errNo(), err::DeviceNotFound);
    EXPECT_EQ(replacement->requestCount(), 0u);
}

// The text form is "<size> Bytes (Ansi only)". A non-OK status still yields the text but sets the
// error. Only a failed exchange yields nullopt.
TEST_F(IdentityCommands, MemorySizeText) {
    auto token = selectToken("0A1B2C3D");
    token->queueReply(deviceInfoReply(0x80, 0, 512));
    EXPECT_EQ(unit::GetMemorySizeEx(), std::optional<std::u16string>(u"512 Bytes (Ansi only)"));
    EXPECT_EQ(errNo(), err::Ok);

    token->queueReply(deviceInfoReply(12, 0, 32));
    EXPECT_EQ(unit::GetMemorySizeEx(), std::optional<std::u16string>(u"32 Bytes (Ansi only)"));
    EXPECT_EQ(errNo(), err::InvalidVidOrPassword);

    token->queueFailure();
    EXPECT_EQ(unit::GetMemorySizeEx(), std::nullopt);
    EXPECT_EQ(errNo(), err::UsbIo);
}

struct ReadyCase {
    // Holds the byte the scripted token returns in its reply, or nullopt when the reply read fails
    // instead.
    std::optional<uint8_t> echo;  // nullopt: no reply
    uint8_t error;
};

class DeviceReady : public IdentityCommands, public ::testing::WithParamInterface<ReadyCase> {};

// Ready means the reply's status byte echoes the DeviceReady command code. Any other byte,
// including 0x80 and 0, reads as Busy, and a failed read is UsbIo. The exchange uses 3-byte
// reports in both directions.
TEST_P(DeviceReady, EchoOfTheCommandCodeMeansReady) {
    auto token = selectToken("0A1B2C3D");
    if (GetParam().echo) {
        token->queueReply(testing::replyWithStatus(*GetParam().echo));
    } else {
        token->queueFailure();
    }
    unit::GetDeviceReady();
    EXPECT_EQ(errNo(), GetParam().error);
    EXPECT_EQ(token->request(0)[1], wire::cmd::DeviceReady);
    EXPECT_EQ(token->setLengths(), std::vector<size_t>{3});
    EXPECT_EQ(token->getLengths(), std::vector<size_t>{3});
}

INSTANTIATE_TEST_SUITE_P(Replies, DeviceReady,
                         ::testing::Values(ReadyCase{0x3F, err::Ok}, ReadyCase{0x80, err::Busy},
                                           ReadyCase{0x00, err::Busy},
                                           ReadyCase{std::nullopt, err::UsbIo}));

struct StatusCase {
    uint16_t word;
    uint8_t error;
    size_t exchanges;
};

class DeviceStatus : public IdentityCommands, public ::testing::WithParamInterface<StatusCase> {};

// State bits are tested in order 0x8000, 0x0400, 0x0100, each with its own GetDeviceInfo exchange.
// The first bit found ends the command. For example, 0x0500 misses 0x8000 on exchange 1 and hits
// 0x0400 on exchange 2, giving Blocked after 2.
TEST_P(DeviceStatus, FirstStateBitFoundDecides) {
    auto token = selectAnswering(GetParam().word);
    unit::GetDeviceStatus();
    EXPECT_EQ(errNo(), GetParam().error);
    EXPECT_EQ(token->requestCount(), GetParam().exchanges);
}

INSTANTIATE_TEST_SUITE_P(Words, DeviceStatus,
                         ::testing::Values(StatusCase{0x8000 | 0x0100, err::Crashed, 1},
                                           StatusCase{0x8000 | 0x0400 | 0x0100, err::Crashed, 1},
                                           StatusCase{0x0400 | 0x0100, err::Blocked, 2},
                                           StatusCase{0x0100, err::Disabled, 3},
                                           StatusCase{0x7AFF & ~0x0500, err::Ok,
                                                      3},  // every other bit
                                           StatusCase{0x0000, err::Ok, 3}));

// Even when the first exchange fails, the command must release its lock.
TEST_F(IdentityCommands, DeviceStatusOfATokenThatDoesNotAnswerIsUsbIoError) {
    auto token = selectToken("0A1B2C3D");  // no replies scripted: every read fails
    unit::GetDeviceStatus();
    EXPECT_EQ(errNo(), err::UsbIo);
    EXPECT_TRUE(lockIsFree());
}

// The first reply has no state bits, so a second exchange follows. Its failure turns the whole
// command into UsbIo.
TEST_F(IdentityCommands, DeviceStatusFailingOnTheSecondReadIsUsbIoError) {
    auto token = selectToken("0A1B2C3D");
    token->queueReply(deviceInfoReply(0x80, 0, 32));
    token->queueFailure();
    unit::GetDeviceStatus();
    EXPECT_EQ(errNo(), err::UsbIo);
}

// Status byte 13 is not reported. Only the 0x0100 state bit decides, giving Disabled.
TEST_F(IdentityCommands, DeviceStatusIgnoresTheReplyStatusByte) {
    auto token = selectToken("0A1B2C3D");
    token->setResponder([](const Packet&) { return deviceInfoReply(13, 0x0100, 32); });
    unit::GetDeviceStatus();
    EXPECT_EQ(errNo(), err::Disabled);
}

// Unlike GetMemorySize, the status query sends to whatever device now sits at the selected index,
// even one with a different serial.
TEST_F(IdentityCommands, DeviceStatusIsAStateQueryWithoutIdentityCheck) {
    selectToken("0A1B2C3D");
    auto replacement = hid_->replace(0, {"11223344"});
    replacement->setResponder([](const Packet&) { return deviceInfoReply(0x80, 0x0400, 32); });
    unit::GetDeviceStatus();
    EXPECT_NE(errNo(), err::DeviceNotFound);
    EXPECT_GT(replacement->requestCount(), 0u);
}

// Each probe is one exchange: three calls make three requests. The error number is preset to 42 so
// the test can show probes leave it untouched.
TEST_F(IdentityCommands, TestStatusFlag) {
    auto token = selectAnswering(wire::status::Rsa1024 | wire::status::PinSet);
    setErrNo(42);
    EXPECT_TRUE(unit::TestStatusFlag(wire::status::Rsa1024));
    EXPECT_TRUE(unit::TestStatusFlag(wire::status::AnyRsa));
    EXPECT_FALSE(unit::TestStatusFlag(wire::status::Rsa512));
    EXPECT_EQ(errNo(), 42);  // a probe leaves the error number alone
    EXPECT_EQ(token->requestCount(), 3u);
    EXPECT_TRUE(lockIsFree());  // and takes no lock (it runs inside other commands' frames)
}

// A failed read, an unplugged entry and a finished registry all make the probe answer false rather
// than raise an error.
TEST_F(IdentityCommands, TestStatusFlagWithoutReplyOrSelectionIsFalse) {
    auto token = selectToken("0A1B2C3D");
    token->queueFailure();
    EXPECT_FALSE(unit::TestStatusFlag(0xFFFF));
    hid_->unplug("0A1B2C3D");
    EXPECT_FALSE(unit::TestStatusFlag(0xFFFF));
    devices::finish();
    EXPECT_FALSE(unit::TestStatusFlag(0xFFFF));
}

}  // namespace
}  // namespace zerda
