// Administrator commands to the packets they send, on the scripted device.
#include <gtest/gtest.h>

#include <functional>

#include "builder/model/clsBuilderAPI.h"
#include "tests/support/TokenFixture.h"

namespace zerda::builder {
namespace {

using testing::deviceInfoReply;
using testing::replyWithStatus;

// The packets carry the VID as the bytes 1, 2, 3, 4, the administrator password as sixteen bytes
// of 11 and the new password as sixteen bytes of 22.
constexpr const char* kSerial = "0A1B2C3D";
constexpr std::u16string_view kVid = u"1.2.3.4";
constexpr std::u16string_view kAdmin = u"11.11.11.11.11.11.11.11.11.11.11.11.11.11.11.11";
constexpr std::u16string_view kNew = u"22.22.22.22.22.22.22.22.22.22.22.22.22.22.22.22";

class BuilderApiTest : public testing::TokenFixture {
  protected:
    void SetUp() override {
        TokenFixture::SetUp();
        device_ = selectToken(kSerial);
    }
    // Copies count bytes, starting at index from, out of the recorded request with the given
    // number.
    std::vector<uint8_t> bytes(size_t request, size_t from, size_t count) const {
        const wire::Packet p = device_->request(request);
        return {p.begin() + static_cast<long>(from), p.begin() + static_cast<long>(from + count)};
    }
    std::shared_ptr<testing::ScriptedDevice> device_;
};

// Each command must send exactly one packet. Byte 1 is the command code, bytes 2-5 hold the VID
// and bytes 6-21 the administrator password; only the 39-byte packets carry bytes 22-37, which are
// zero for the PIN reset.
TEST_F(BuilderApiTest, CredentialCommandsToPackets) {
    struct Case {
        const char* name;
        std::function<void()> run;
        size_t length;
        uint8_t code;
        uint8_t second;  // value of P22-37
    };
    const Case cases[] = {
        {"admin password", [] { SetLevelPassword(kVid, kAdmin, kNew, 1); }, 39, 0x11, 22},
        {"developer password", [] { SetLevelPassword(kVid, kAdmin, kNew, 2); }, 39, 0x12, 22},
        {"reset", [] { ResetToken(kVid, kAdmin); }, 27, 0x17, 0},
        {"enable", [] { EnableToken(kVid, kAdmin); }, 27, 0x1A, 0},
        {"PIN reset", [] { ResetUserPIN(kVid, kAdmin); }, 39, 0x21, 0},
    };
    for (const Case& c : cases) {
        // Every case starts with no recorded requests and one OK reply queued.
        device_->clearRecords();
        device_->queueStatus(wire::kStatusOk);
        c.run();
        EXPECT_EQ(errNo(), err::Ok) << c.name;
        ASSERT_EQ(device_->requestCount(), 1u) << c.name;
        EXPECT_EQ(device_->setLengths()[0], c.length) << c.name;
        EXPECT_EQ(device_->request(0)[1], c.code) << c.name;
        EXPECT_EQ(bytes(0, 2, 4), (std::vector<uint8_t>{1, 2, 3, 4})) << c.name;
        EXPECT_EQ(bytes(0, 6, 16), std::vector<uint8_t>(16, 11)) << c.name;
        if (c.length == 39) {
            EXPECT_EQ(bytes(0, 22, 16), std::vector<uint8_t>(16, c.second)) << c.name;
        }
    }
}

// Every bad argument must set its error number without sending anything and must leave the token
// lock free.
TEST_F(BuilderApiTest, RefusalsBeforeAnythingIsSent) {
    struct Case {
        const char* name;
        std::function<void()> run;
        uint8_t error;
    };
    std::array<PartitionRecord, 5> badLevel{};
    badLevel[0] = {4, 4, 0};
    std::array<PartitionRecord, 5> badSize{};
    badSize[1] = {6, 0, 0};
    TokenConfig rsa9;
    rsa9.RSAKeyLen = 4;
    const Case cases[] = {
        {"password level 3", [] { SetLevelPassword(kVid, kAdmin, kNew, 3); }, 2},
        {"reader level 4", [&] { WritePartitionTable(kVid, kAdmin, badLevel); }, 2},
        {"size code 6", [&] { WritePartitionTable(kVid, kAdmin, badSize); }, 2},
        {"130 digits", [] { WriteRSAPart(kVid, kAdmin, 1, std::string(130, 'A')); }, 63},
        {"part 4", [] { WriteRSAPart(kVid, kAdmin, 4, std::string(64, 'A')); }, 2},
        {"uneven pair",
         [] {
             // Parts of 64, 128 and 64 digits are refused, because the parts of a pair must have
             // the same length.
             WriteRSAKeyPair(kVid, kAdmin,
                             {std::string(64, 'A'), std::string(128, 'A'), std::string(64, 'A')});
         },
         63},
        {"key length code 4", [&] { GenerateRSAKeys(rsa9); }, 63},
    };
    for (const Case& c : cases) {
        c.run();
        EXPECT_EQ(errNo(), c.error) << c.name;
        EXPECT_EQ(device_->requestCount(), 0u) << c.name;
        EXPECT_TRUE(lockIsFree()) << c.name;
    }
}

// The five partition slots go into bytes 22-26, one permission byte each: size code | reader << 4
// | writer << 6. {4, 2, 1} gives 4 + 32 + 64 = 0x64 and {3, 3, 0} gives 0x33; unused slots are 0.
TEST_F(BuilderApiTest, PartitionTableWireLayout) {
    device_->queueStatus(wire::kStatusOk);
    TokenConfig c;
    c.VID = kVid;
    c.CPWD = kAdmin;
    c.Partition[0] = {kSizeCode16, 2, 1};
    c.Partition[1] = {kSizeCode8, 3, 0};
    WritePartitionTable(c);
    ASSERT_EQ(errNo(), err::Ok);
    EXPECT_EQ(device_->setLengths()[0], 27u);
    EXPECT_EQ(device_->request(0)[1], 0x16);
    EXPECT_EQ(bytes(0, 22, 5), (std::vector<uint8_t>{0x64, 0x33, 0, 0, 0}));

    wire::Packet reply = replyWithStatus(wire::kStatusOk);
    reply[2] = 0x64;
    // Read back by the same packing: 0xF5 = 0b11110101 gives size code 5, reader 3 and writer 3.
    reply[3] = 0xF5;
    device_->queueReply(reply);
    const auto table = ReadPartitionTable();
    ASSERT_TRUE(table);
    EXPECT_EQ((*table)[0], (PartitionRecord{4, 2, 1}));
    EXPECT_EQ((*table)[1], (PartitionRecord{5, 3, 3}));
    EXPECT_EQ(device_->request(1)[1], 0x3B);

    // When no reply comes, the read returns nothing and reports a USB I/O error.
    device_->queueFailure();
    EXPECT_FALSE(ReadPartitionTable());
    EXPECT_EQ(errNo(), err::UsbIo);
}

TEST_F(BuilderApiTest, KeyPairChunksAndSlots) {
    struct Case {
        uint8_t rsaKeyLen;
        size_t chunks;  // per part
    };
    for (const Case& c : {Case{1, 2}, Case{2, 4}}) {
        device_->clearRecords();
        // Answers every packet with status 0x80, so each chunk is sent.
        device_->setResponder([](const wire::Packet&) { return replyWithStatus(0x80); });
        TokenConfig config;
        config.VID = kVid;
        config.CPWD = kAdmin;
        config.RSAKeyLen = c.rsaKeyLen;
        GenerateRSAKeys(config);
        ASSERT_EQ(errNo(), err::Ok);
        ASSERT_EQ(device_->requestCount(), 3 * c.chunks);
        for (size_t i = 0; i < 3 * c.chunks; ++i) {
            // Each part is split into 2 chunks for code 1 and 4 for code 2, and byte 38 holds
            // chunk + 8 × part: with code 2, chunk 3 of part 1 gives 11.
            const size_t part = i / c.chunks, chunk = i % c.chunks;
            EXPECT_EQ(device_->request(i)[1], 0x39);
            EXPECT_EQ(device_->request(i)[38], chunk + 8 * part);
            EXPECT_EQ(bytes(i, 6, 16), std::vector<uint8_t>(16, 11)) << "administrator's password";
        }
        // Part 2, the public exponent 65537, ends in 01 00 01.
        EXPECT_EQ(bytes(2 * c.chunks - 1, 35, 3), (std::vector<uint8_t>{1, 0, 1}));
    }
}

// The fourth chunk is refused, so exactly four packets are sent, with the chunk numbers 0-3 in
// byte 38 and zeros in bytes 22-37. The refusal becomes the error number, and the lock is
// released.
TEST_F(BuilderApiTest, RemovalStopsAtTheFirstRefusedChunk) {
    for (int i = 0; i < 3; ++i) device_->queueStatus(wire::kStatusOk);
    device_->queueStatus(err::InvalidVidOrPassword);
    RemoveRSAKeys(kVid, kAdmin);
    EXPECT_EQ(errNo(), err::InvalidVidOrPassword);
    ASSERT_EQ(device_->requestCount(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(device_->request(i)[38], i);
        EXPECT_EQ(bytes(i, 22, 16), std::vector<uint8_t>(16, 0));
    }
    EXPECT_TRUE(lockIsFree());
}

// The mask is tested against the status word: 0x0006 & 0x0002 is set, 0x0004 & 0x0002 is clear,
// and 0x1000 matches one of the bits in 0x3800. A missing reply or a refusing status is reported
// as that error, not as a flag result.
TEST_F(BuilderApiTest, StatusFlagsReportFailuresAsFailures) {
    struct Case {
        const char* name;
        std::optional<wire::Packet> reply;
        uint16_t mask;
        uint8_t error;
    };
    const Case cases[] = {
        {"set", deviceInfoReply(0x80, 0x0006, 32), 0x0002, err::CodeIsSet},
        {"clear", deviceInfoReply(0x80, 0x0004, 32), 0x0002, err::CodeIsNotSet},
        {"any RSA", deviceInfoReply(0x80, 0x1000, 32), 0x3800, err::CodeIsSet},
        {"no reply", std::nullopt, 0x0002, err::UsbIo},
        {"refused", deviceInfoReply(err::Crashed, 0, 32), 0x0002, err::Crashed},
    };
    for (const Case& c : cases) {
        if (c.reply)
            device_->queueReply(*c.reply);
        else
            device_->queueFailure();
        QueryStatusFlag(c.mask);
        EXPECT_EQ(errNo(), c.error) << c.name;
    }
    device_->queueReply(deviceInfoReply(0x80, 0x0100, 32));
    // A nonzero error number set beforehand shows that CheckStatusBit does not overwrite it.
    setErrNo(7);
    EXPECT_TRUE(CheckStatusBit(0x0100));
    EXPECT_EQ(errNo(), 7) << "CheckStatusBit leaves the error number";
}

TEST_F(BuilderApiTest, EveryCommandChecksTheSelectedToken) {
    // Token 0 now carries another serial, so the selected serial is absent. Each command must fail
    // with DeviceNotFound before anything reaches device_.
    hid_->replace(0, testing::ScriptedDeviceSpec{"0F0F0F0F"});
    const std::function<void()> commands[] = {
        [] { ResetToken(kVid, kAdmin); },
        [] { WriteRSAPart(kVid, kAdmin, 1, std::string(64, 'A')); },
        [] { RemoveRSAKeys(kVid, kAdmin); },
        [] { QueryStatusFlag(0x0002); },
        [] { ReadPartitionTable(); },
    };
    for (const auto& run : commands) {
        run();
        EXPECT_EQ(errNo(), err::DeviceNotFound);
    }
    EXPECT_EQ(device_->requestCount(), 0u);
}

// Not a fixture test: after devices::finish no token is selected, and every command must report
// that.
TEST(BuilderApiNoSelection, NothingSelectedGives132) {
    devices::finish();
    ResetToken(kVid, kAdmin);
    EXPECT_EQ(errNo(), err::NoDeviceSelected);
    QueryStatusFlag(0x0002);
    EXPECT_EQ(errNo(), err::NoDeviceSelected);
}

}  // namespace
}  // namespace zerda::builder
