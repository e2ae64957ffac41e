// The command frame: lock, parameters, identity check, status, release on every path.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/devices/CommandFrame.h"
#include "tests/support/CountingTokenLock.h"
#include "tests/support/TokenFixture.h"

namespace zerda {
namespace {

using devices::FrameOptions;
using devices::TokenChannel;
using wire::Packet;

// Empty on purpose; TokenFixture supplies the scripted backend hid_, selectToken, runInfo and
// lockIsFree used below.
class CommandFrame : public testing::TokenFixture {};

// A reply status byte and the error number the frame should leave: 0x80 maps to Ok, the other rows
// pass the status through as the number.
struct StatusCase {
    uint8_t status;
    uint8_t error;
};

class FrameStatus : public CommandFrame, public ::testing::WithParamInterface<StatusCase> {};

// runInfo returns true for every status here, so a nonzero status shows only through errNo, and
// the lock is free afterwards either way.
TEST_P(FrameStatus, ReplyStatusBecomesTheErrorNumber) {
    auto token = selectToken("0A1B2C3D");
    token->queueStatus(GetParam().status);
    EXPECT_TRUE(runInfo());
    EXPECT_EQ(errNo(), GetParam().error);
    EXPECT_TRUE(lockIsFree());
}

INSTANTIATE_TEST_SUITE_P(Statuses, FrameStatus,
                         ::testing::Values(StatusCase{0x80, err::Ok},
                                           StatusCase{12, err::InvalidVidOrPassword},
                                           StatusCase{0x81, 0x81}, StatusCase{0, 0}));

// The body builds a report-3 ReadData request and transacts it expecting reply report 2; the test
// reads the first recorded request back, and seen[5] holding the byte written at Vid + 3 shows Vid
// is offset 2.
TEST_F(CommandFrame, RequestCarriesReportIdCommandAndFieldsKeyedBySelectedSerial) {
    auto token = selectToken("0A1B2C3D");
    token->queueStatus(0x80);
    devices::runTokenCommand({}, [](TokenChannel& token) {
        auto p = TokenChannel::request(3, wire::cmd::ReadData);
        p[wire::field::Vid + 3] = 1;
        wire::put16(p, wire::field::Address, 100);
        p[wire::field::ReadCount] = 16;
        token.transact(p, 2);
    });
    const Packet seen = token->request(0);
    EXPECT_EQ(seen[0], 3);
    EXPECT_EQ(seen[1], wire::cmd::ReadData);
    EXPECT_EQ(seen[5], 1);
    EXPECT_EQ(wire::get16(seen, wire::field::Address), 100);
    EXPECT_EQ(seen[wire::field::ReadCount], 16);
}

// A failed reply read is not retried: exactly one request goes out and the error is UsbIo.
TEST_F(CommandFrame, FailedReplyReadGivesUsbIoError) {
    auto token = selectToken("0A1B2C3D");
    token->queueFailure();
    runInfo();
    EXPECT_EQ(errNo(), err::UsbIo);
    EXPECT_EQ(token->requestCount(), 1u);
    EXPECT_TRUE(lockIsFree());
}

// The set-feature result is not looked at: the queued reply is still read and its 0x80 gives Ok.
TEST_F(CommandFrame, FailedSetFeatureIsNotExamined) {
    auto token = selectToken("0A1B2C3D");
    token->failSetFeature(true);
    token->queueStatus(0x80);
    runInfo();
    EXPECT_EQ(errNo(), err::Ok);
}

// The serial at the selected index no longer matches the selected one, so the frame stops before
// sending: neither token sees a request and runInfo returns false.
TEST_F(CommandFrame, ReplacedTokenGivesDeviceNotFoundBeforeAnythingIsSent) {
    auto old = selectToken("0A1B2C3D");
    auto replacement = hid_->replace(0, {"11223344"});
    replacement->queueStatus(0x80);
    EXPECT_FALSE(runInfo());
    EXPECT_EQ(errNo(), err::DeviceNotFound);
    EXPECT_EQ(old->requestCount(), 0u);
    EXPECT_EQ(replacement->requestCount(), 0u);
    EXPECT_TRUE(lockIsFree());
}

// With checkIdentity off the frame sends to the replacement now at the selected index, which
// answers through its responder.
TEST_F(CommandFrame, SkippedIdentityCheckSendsToWhateverHoldsTheSelectedIndex) {
    selectToken("0A1B2C3D");
    auto replacement = hid_->replace(0, {"11223344"});
    replacement->setResponder([](const Packet&) { return testing::replyWithStatus(0x80); });
    FrameOptions options;
    options.checkIdentity = false;
    EXPECT_TRUE(runInfo(options));
    EXPECT_EQ(replacement->requestCount(), 1u);
}

// Unplugging the first token leaves a one-entry list while the selection still says index 1; the
// out-of-range index gives Unknown, not DeviceNotFound.
TEST_F(CommandFrame, ListShrunkBelowSelectedIndexGivesUnknownErrorAndFreesTheLock) {
    hid_->plugQuietly({"11111111"});
    selectToken("22222222");  // index 1
    ASSERT_EQ(devices::selectedIndex(), 1);
    hid_->unplug("11111111");
    EXPECT_FALSE(runInfo());
    EXPECT_EQ(errNo(), err::Unknown);
    EXPECT_TRUE(lockIsFree());
}

// The three-argument runTokenCommand runs the parse step first; when it returns false the body is
// skipped, nothing is sent and the error is InvalidParameters.
TEST_F(CommandFrame, UnparsableParametersGiveInvalidParametersAndSendNothing) {
    auto token = selectToken("0A1B2C3D");
    bool bodyRan = false;
    EXPECT_FALSE(devices::runTokenCommand(
        {}, [] { return false; }, [&](TokenChannel&) { bodyRan = true; }));
    EXPECT_EQ(errNo(), err::InvalidParameters);
    EXPECT_FALSE(bodyRan);
    EXPECT_EQ(token->requestCount(), 0u);
    EXPECT_TRUE(lockIsFree());
}

// An error number set by the parse step before returning false is kept instead of being
// overwritten with InvalidParameters.
TEST_F(CommandFrame, ParseStepMayLeaveAMorePreciseError) {
    selectToken("0A1B2C3D");
    devices::runTokenCommand(
        {},
        [] {
            setErrNo(err::InvalidRsaKeyLength);
            return false;
        },
        [](TokenChannel&) {});
    EXPECT_EQ(errNo(), err::InvalidRsaKeyLength);
}

TEST_F(CommandFrame, ThrownFailureGivesUnknownErrorAndFreesTheLock) {
    selectToken("0A1B2C3D");
    EXPECT_FALSE(
        devices::runTokenCommand({}, [](TokenChannel&) { throw std::runtime_error("broken"); }));
    EXPECT_EQ(errNo(), err::Unknown);
    EXPECT_TRUE(lockIsFree());
}

// Opening is tried again on each command, so a token that failed to open once is not remembered as
// broken.
TEST_F(CommandFrame, TokenThatCannotBeOpenedGivesUsbIoErrorUntilItOpens) {
    testing::ScriptedDeviceSpec details{"0A1B2C3D"};
    details.opens = false;
    auto token = selectToken(details);
    runInfo();
    EXPECT_EQ(errNo(), err::UsbIo);

    hid_->setOpens("0A1B2C3D", true);  // access granted late: the next command opens it
    token->queueStatus(0x80);
    runInfo();
    EXPECT_EQ(errNo(), err::Ok);
}

// requireSelection fails before the lock is asked for: nothing is selected after init, and the
// counting lock records no acquisition.
TEST_F(CommandFrame, RequiredSelectionGivesNoDeviceSelectedWithoutWaiting) {
    testing::CountingTokenLock lock;
    useTokenLock(lock);
    hid_->plugQuietly({"0A1B2C3D"});
    devices::init(hid_->backend());
    FrameOptions options;
    options.requireSelection = true;
    EXPECT_FALSE(runInfo(options));
    EXPECT_EQ(errNo(), err::NoDeviceSelected);
    EXPECT_EQ(lock.acquired, 0);
}

// Success, failed reply, rejected parameters and a thrown value each take the lock once and give
// it back once; a leak or double release on any path shows in the counts.
TEST_F(CommandFrame, EveryPathThatTookTheLockGivesItBackOnce) {
    testing::CountingTokenLock lock;
    useTokenLock(lock);
    auto token = selectToken("0A1B2C3D");
    token->queueStatus(0x80);
    runInfo();  // success
    token->queueFailure();
    runInfo();  // no reply
    devices::runTokenCommand(
        {}, [] { return false; }, [](TokenChannel&) {});           // parameters
    devices::runTokenCommand({}, [](TokenChannel&) { throw 1; });  // thrown
    EXPECT_EQ(lock.acquired, 4);
    EXPECT_EQ(lock.released, 4);
}

// When the lock cannot be had the frame returns false with Busy, sends nothing, and does not
// release a lock it never got.
TEST_F(CommandFrame, TimedOutWaitLeavesBusyAndReleasesNothing) {
    testing::CountingTokenLock lock;
    lock.available = false;
    useTokenLock(lock);
    auto token = selectToken("0A1B2C3D");
    EXPECT_FALSE(runInfo());
    EXPECT_EQ(errNo(), err::Busy);
    EXPECT_EQ(lock.released, 0);
    EXPECT_EQ(token->requestCount(), 0u);
}

// Several transacts share one lock hold; the second reply's status 11 makes transact return false,
// the body stops, and the third queued reply is never used.
TEST_F(CommandFrame, SeveralPacketsUnderOneLockHoldStopAtTheFirstFailure) {
    testing::CountingTokenLock lock;
    useTokenLock(lock);
    auto token = selectToken("0A1B2C3D");
    token->queueStatus(0x80);
    token->queueStatus(11);
    token->queueStatus(0x80);
    int sent = 0;
    devices::runTokenCommand({}, [&](TokenChannel& channel) {
        for (int k = 0; k < 3; ++k) {
            auto p = TokenChannel::request(4, wire::cmd::WriteData);
            ++sent;
            if (!channel.transact(p, 1)) return;
        }
    });
    EXPECT_EQ(errNo(), err::AccessDenied);
    EXPECT_EQ(sent, 2);
    EXPECT_EQ(token->requestCount(), 2u);
    EXPECT_EQ(lock.acquired, 1);
}

// Report ids of request and reply, and the byte counts the scripted token records for the
// set-feature and get-feature calls.
struct LengthCase {
    uint8_t requestId;
    uint8_t replyId;
    size_t sent;
    size_t read;
};

class ReportLengths : public CommandFrame, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(ReportLengths, ReportsMoveExactlyTheirLength) {
    auto token = selectToken("0A1B2C3D");
    token->queueStatus(0x80);
    devices::runTokenCommand({}, [&](TokenChannel& channel) {
        auto p = TokenChannel::request(GetParam().requestId, 0x40);
        channel.transact(p, GetParam().replyId);
    });
    EXPECT_EQ(token->setLengths(), std::vector<size_t>{GetParam().sent});
    EXPECT_EQ(token->getLengths(), std::vector<size_t>{GetParam().read});
}

// Each report id has a fixed length: report 1 moves 3 bytes, report 2 is read as 18, report 3 is
// sent as 27 and report 4 as 39.
INSTANTIATE_TEST_SUITE_P(Reports, ReportLengths,
                         ::testing::Values(LengthCase{1, 1, 3, 3}, LengthCase{1, 2, 3, 18},
                                           LengthCase{3, 2, 27, 18}, LengthCase{4, 1, 39, 3}));

}  // namespace
}  // namespace zerda
