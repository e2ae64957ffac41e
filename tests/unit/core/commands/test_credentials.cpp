/*
 * Tests the token credential commands against a scripted token: the user PIN and key change
 * requests, and the cipher calls that send a 16-byte block through Encrypt or Decrypt a chosen
 * number of times. The shift responder answers each cipher pass by adding or subtracting 1 from
 * every byte, so the number of passes and how they chain can be read off the result. Each test
 * checks the request layout, the errNo() left behind, how many requests went out, and that the
 * token lock is taken and given back in pairs.
 */
#include <gtest/gtest.h>

#include "core/commands/ZerdaTokenUnitCredentials.h"
#include "core/devices/ErrorTable.h"
#include "test_support.h"

using namespace zerda;
using namespace zerda::testing;
using namespace zerda::tokenunit;
namespace field = zerda::wire::field;

namespace {

// Sixteen distinct dotted values keep the shift results easy to check: one Encrypt pass turns them
// into 1 to 16.
constexpr std::u16string_view kBlock = u"0.1.2.3.4.5.6.7.8.9.10.11.12.13.14.15";

// Parses dotted text into a zero-filled 16-byte buffer, the form the request fields are compared
// against.
std::vector<uint8_t> dotted16(std::u16string_view text) {
    std::vector<uint8_t> out(16, 0);
    DottedToBytes(text, out);
    return out;
}

// Answers Encrypt with every byte + 1 and Decrypt with every byte - 1, so passes can be counted
// from the result.
std::optional<wire::Packet> shiftCipher(const wire::Packet& rq) {
    wire::Packet r = okReply();
    // The block is read from field::Second of the request and written back from reply byte 2
    // onward.
    const int delta = rq[1] == wire::cmd::Encrypt ? 1 : -1;
    for (int i = 0; i < 16; ++i) r[2 + i] = static_cast<uint8_t>(rq[field::Second + i] + delta);
    return r;
}

class CredentialCommands : public SelectedTokenTest {
  protected:
    void SetUp() override {
        SelectedTokenTest::SetUp();
        respond(shiftCipher);
    }
};

TEST_F(CredentialCommands, PinAndKeyRequests) {
    struct Case {
        const char* name;
        void (*run)(std::u16string_view, std::u16string_view);
        uint8_t command;
    };
    const Case cases[] = {{"SetUserPWD", SetUserPWD, wire::cmd::SetUserPWD},
                          {"SetUserKEY", SetUserKEY, wire::cmd::SetUserKEY}};
    // The new value has only three fields, so the request must carry it zero-padded to 16 bytes.
    const std::u16string_view current = u"9.9.9.9.9.9.9.9.9.9.9.9.9.9.9.1";
    const std::u16string_view next = u"200.201.202";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device->clearRecords();
        // errNo() is set to a non-zero value first, so the check after the call proves that a
        // successful command cleared it.
        setErrNo(99);
        c.run(current, next);
        EXPECT_EQ(errNo(), 0);
        const auto sent = requests();
        ASSERT_EQ(sent.size(), 1u);
        const auto& rq = sent[0].request;
        EXPECT_EQ(rq[0], 4);
        EXPECT_EQ(rq[1], c.command);
        EXPECT_EQ(sent[0].requestLength, 39u);
        EXPECT_EQ(sent[0].replyLength, 3u);
        // PIN and key changes send an all-zero VID field, unlike the cipher requests below, which
        // carry 1, 2, 3, 4.
        EXPECT_EQ(bytesAt(rq, field::Vid, 4), std::vector<uint8_t>(4, 0));
        EXPECT_EQ(bytesAt(rq, field::Password, 16), dotted16(current));
        EXPECT_EQ(bytesAt(rq, field::Second, 16), dotted16(next));
    }
}

// The token's status byte becomes errNo() unchanged, and a missing reply becomes UsbIo.
TEST_F(CredentialCommands, PinChangeTakesTheTokensStatus) {
    respond([](const wire::Packet&) -> std::optional<wire::Packet> {
        wire::Packet r{};
        r[1] = err::InvalidVidOrPassword;
        return r;
    });
    SetUserPWD(u"1", u"2");
    EXPECT_EQ(errNo(), err::InvalidVidOrPassword);
    respond([](const wire::Packet&) { return std::optional<wire::Packet>(); });
    SetUserKEY(u"1", u"2");
    EXPECT_EQ(errNo(), err::UsbIo);
}

TEST_F(CredentialCommands, CipherRequestCarriesVidPasswordAndBlock) {
    const auto result = GetEncryption(kVid, kPwd, kBlock, 1);
    ASSERT_TRUE(result);
    // One Encrypt pass of the shift responder adds 1 to each of the 16 bytes.
    EXPECT_EQ(show(*result), "1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16");
    EXPECT_EQ(errNo(), 0);
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    const auto& rq = sent[0].request;
    EXPECT_EQ(rq[0], 4);
    EXPECT_EQ(rq[1], wire::cmd::Encrypt);
    EXPECT_EQ(sent[0].requestLength, 39u);
    EXPECT_EQ(sent[0].replyLength, 18u);
    EXPECT_EQ(bytesAt(rq, field::Vid, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(bytesAt(rq, field::Password, 16), dotted16(kPwd));
    EXPECT_EQ(bytesAt(rq, field::Second, 16), dotted16(kBlock));

    device->clearRecords();
    // Decrypt subtracts 1, so one Decrypt pass over the encrypted block gives back the original
    // dotted text.
    EXPECT_EQ(GetDecryption(kVid, kPwd, *result, 1), std::u16string(kBlock));
    EXPECT_EQ(requests().at(0).request[1], wire::cmd::Decrypt);
}

// Only the low byte of the repetition count is used, so 256 means no pass and 0x1FF means 255
// passes. Each pass feeds its output to the next.
TEST_F(CredentialCommands, RepetitionUsesItsLowByte) {
    struct Case {
        uint16_t repetition;
        size_t passes;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {3, 3}, {256, 0}, {257, 1}, {0x1FF, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.repetition);
        device->clearRecords();
        setErrNo(99);
        const auto result = GetEncryption(kVid, kPwd, u"250", c.repetition);
        ASSERT_TRUE(result);
        EXPECT_EQ(errNo(), 0);
        const auto sent = requests();
        ASSERT_EQ(sent.size(), c.passes);
        // Each pass enciphers the previous pass's output.
        for (size_t k = 0; k < sent.size(); ++k)
            EXPECT_EQ(sent[k].request[field::Second], static_cast<uint8_t>(250 + k));
        // After n passes the first byte, which started at 250, is 250 + n modulo 256, and the
        // other bytes, which started at 0, are n. For example, 3 passes give 253.3.3 and so on.
        std::vector<uint8_t> expected(16, 0);
        for (auto& b : expected) b = static_cast<uint8_t>(c.passes);
        expected[0] = static_cast<uint8_t>(250 + c.passes);
        EXPECT_EQ(show(*result), Narrow(FormatDotted(expected)));
    }
    // There are six calls, each with one lock take and one release, including the calls that make
    // no pass.
    EXPECT_EQ(lock.acquired, 6);
    EXPECT_EQ(lock.released, 6);
}

// With zero passes no request is sent and the parsed input comes back. An out-of-range or
// non-numeric field reads as 0, and missing fields are 0.
TEST_F(CredentialCommands, NoPassReturnsTheParsedInput) {
    const auto result = GetDecryption(kVid, kPwd, u"1.300.x.4", 0);
    ASSERT_TRUE(result);
    EXPECT_EQ(show(*result), "1.0.0.4.0.0.0.0.0.0.0.0.0.0.0.0");
    EXPECT_EQ(errNo(), 0);
    EXPECT_TRUE(requests().empty());
}

// When the second of three passes fails, no result is returned at all, not even the first pass's
// output. errNo() takes the status, or UsbIo when there is no reply.
TEST_F(CredentialCommands, FailureInTheSecondPassLeavesNoResult) {
    for (uint8_t status : {uint8_t{11}, uint8_t{0}}) {
        SCOPED_TRACE(static_cast<int>(status));
        device->clearRecords();
        auto count = std::make_shared<int>(0);
        respond([count, status](const wire::Packet& rq) -> std::optional<wire::Packet> {
            // Only the second request fails, and the count of two requests shows that no third is
            // sent.
            if (++*count != 2) return shiftCipher(rq);
            if (status == 0) return std::nullopt;
            wire::Packet r{};
            r[1] = status;
            return r;
        });
        EXPECT_FALSE(GetEncryption(kVid, kPwd, kBlock, 3));
        EXPECT_EQ(errNo(), status == 0 ? err::UsbIo : status);
        EXPECT_EQ(requests().size(), 2u);
    }
    EXPECT_EQ(lock.acquired, lock.released);
}

// When another token sits where the selected one was, every command stops with DeviceNotFound
// before sending anything.
TEST_F(CredentialCommands, AnotherTokenInTheSelectedPlaceGetsNothing) {
    replaceSelected();
    SetUserPWD(u"1", u"2");
    EXPECT_EQ(errNo(), err::DeviceNotFound);
    SetUserKEY(u"1", u"2");
    EXPECT_EQ(errNo(), err::DeviceNotFound);
    EXPECT_FALSE(GetEncryption(kVid, kPwd, kBlock, 0));  // checked even when nothing is to be sent
    EXPECT_EQ(errNo(), err::DeviceNotFound);
    EXPECT_FALSE(GetDecryption(kVid, kPwd, kBlock, 2));
    EXPECT_EQ(errNo(), err::DeviceNotFound);
    EXPECT_TRUE(requests().empty());
}

// All passes of one call run under a single lock acquisition.
TEST_F(CredentialCommands, CipherPassesHoldOneLock) {
    int sentWhileHeld = 0;
    respond([&](const wire::Packet& rq) {
        sentWhileHeld += lock.held ? 1 : 0;
        return shiftCipher(rq);
    });
    ASSERT_TRUE(GetEncryption(kVid, kPwd, kBlock, 5));
    EXPECT_EQ(sentWhileHeld, 5);
    EXPECT_EQ(lock.acquired, 1);
}

}  // namespace
