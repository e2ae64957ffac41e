// The packet transforms and the exchange of one packet over a device.
#include <gtest/gtest.h>

#include <random>

#include "core/devices/CommandFrame.h"
#include "tests/support/CapturedFrames.h"
#include "tests/support/ScriptedHid.h"
#include "wire/PacketProtocol.h"

namespace zerda {
namespace {

using wire::Packet;

// Each serial instantiates every TransformBySerial test, mixing digits and letters with extreme
// digit patterns.
const char* const kSerials[] = {"0A1B2C3D", "00000001", "FFFFFFFF", "12345678", "A5C3E1F0"};

// The bytes come from a Mersenne Twister seeded with seed, so a given seed yields the same packet
// on every run and any failure can be reproduced.
Packet randomPacket(uint32_t seed) {
    std::mt19937 gen(seed);
    Packet p{};
    for (auto& b : p) b = static_cast<uint8_t>(gen());
    return p;
}

class TransformBySerial : public ::testing::TestWithParam<const char*> {};

TEST_P(TransformBySerial, TokenInverseRestoresRequestAndKeepsFirstAndLastByte) {
    const auto key = wire::serialKey(GetParam());
    for (uint32_t seed = 1; seed <= 50; ++seed) {
        const Packet original = randomPacket(seed);
        Packet p = original;
        // Bytes 0 and 39 must pass through unchanged, yet some other byte must change for every
        // seed, so an identity transform fails.
        wire::requestTransform(p, key);
        EXPECT_EQ(p[0], original[0]);
        EXPECT_EQ(p[39], original[39]);
        EXPECT_NE(p, original);
        wire::requestInverse(p, key);
        EXPECT_EQ(p, original);
    }
}

TEST_P(TransformBySerial, ReplyTransformUndoesTokenScrambleOnMeaningfulBytes) {
    const auto key = wire::serialKey(GetParam());
    for (uint32_t seed = 100; seed < 150; ++seed) {
        const Packet reply = randomPacket(seed);
        Packet p = reply;
        // The scramble stands in for the token's reply encoding; only bytes 1 to 17 must come back
        // after replyTransform, and the remaining bytes may differ.
        wire::replyScramble(p, key);
        EXPECT_NE(p, reply);
        wire::replyTransform(p, key);
        for (size_t i = 1; i <= 17; ++i) EXPECT_EQ(p[i], reply[i]) << "byte " << i;
    }
}

TEST_P(TransformBySerial, ExchangeDeliversRequestAndReplyIntact) {
    auto token = std::make_shared<testing::ScriptedDevice>(GetParam());
    Packet reply{};
    for (size_t i = 1; i <= 17; ++i) reply[i] = static_cast<uint8_t>(0xA0 + i);
    token->queueReply(reply);
    const auto handle = testing::openHandle(token);

    // A first byte of 4 is accepted, while Exchange.ReportIdOutsideTheTableIsRefused shows that 5
    // is refused.
    Packet p = randomPacket(7);
    p[0] = 4;
    const Packet sent = p;
    ASSERT_TRUE(devices::exchangePacket(*handle, wire::serialKey(GetParam()), p, 2));

    const Packet seen = token->request(0);
    // Byte 39 is not compared; bytes 0 to 38 must reach the device as they were sent.
    for (size_t i = 0; i < 39; ++i) EXPECT_EQ(seen[i], sent[i]) << "request byte " << i;
    // The packet now holds the reply: its first byte is the final argument 2, and bytes 1 to 17
    // are the scripted reply.
    EXPECT_EQ(p[0], 2);
    for (size_t i = 1; i <= 17; ++i) EXPECT_EQ(p[i], reply[i]) << "reply byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Serials, TransformBySerial, ::testing::ValuesIn(kSerials));

// The wire form is shared with real tokens: the captured frames must never change.
TEST(CapturedFrames, TransformsReproduceTheWire) {
    // The key comes from the serial the frames were captured with, so the transforms must
    // reproduce the captured bytes exactly.
    const auto key = wire::serialKey(testing::frames::kSerial);

    Packet info = testing::frames::kGetDeviceInfoClear;
    wire::requestTransform(info, key);
    EXPECT_EQ(info, testing::frames::kGetDeviceInfoWire);

    Packet read = testing::frames::kReadDataClear;
    wire::requestTransform(read, key);
    EXPECT_EQ(read, testing::frames::kReadDataWire);

    Packet reply = testing::frames::kDeviceInfoReplyWire;
    wire::replyTransform(reply, key);
    // Only bytes 0 to 17 of the reply are compared.
    for (size_t i = 0; i <= 17; ++i)
        EXPECT_EQ(reply[i], testing::frames::kDeviceInfoReplyClear[i]) << "byte " << i;
}

TEST(SerialKey, DigitPairsOfTheSerialText) {
    // Hex digit pairs are read in either letter case.
    EXPECT_EQ(wire::serialKey("0A1B2C3D"), (wire::SerialKey{0x0A, 0x1B, 0x2C, 0x3D}));
    EXPECT_EQ(wire::serialKey("0a1b2c3d"), (wire::SerialKey{0x0A, 0x1B, 0x2C, 0x3D}));
    // A short serial fills only its own pairs, and the remaining key bytes are 0xFF.
    EXPECT_EQ(wire::serialKey("0A1B"), (wire::SerialKey{0x0A, 0x1B, 0xFF, 0xFF}));
}

TEST(Exchange, ReportIdOutsideTheTableIsRefused) {
    auto token = std::make_shared<testing::ScriptedDevice>("0A1B2C3D");
    const auto handle = testing::openHandle(token);
    Packet p{};
    p[0] = 5;
    EXPECT_THROW(devices::exchangePacket(*handle, wire::serialKey("0A1B2C3D"), p, 2),
                 std::invalid_argument);
    // The refusal comes before anything is sent, so the device records no request.
    EXPECT_EQ(token->requestCount(), 0u);
}

}  // namespace
}  // namespace zerda
