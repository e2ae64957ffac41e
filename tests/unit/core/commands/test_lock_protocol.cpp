// The lock's protocol: transactions, output length arguments, session keys, scrambling, login and
// flag tests.
#include <gmock/gmock.h>

#include "LockFixture.h"
#include "core/devices/ConvertorUnit.h"

namespace zerda::lockunit::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A channel with scripted call outcomes, for the transaction's attempts and handle handling.
class ScriptedChannel final : public platform::DriverChannel {
  public:
    // Each control call takes the next scripted outcome: Fail reports failure, Empty succeeds with
    // zero bytes, Reply succeeds with two bytes, and Throw raises.
    enum class Call { Fail, Empty, Reply, Throw };
    bool openWorks = true;
    std::vector<Call> calls;
    // These counters let the test check how many attempts were made and whether the handle was
    // opened and closed.
    int opens = 0, closes = 0, controls = 0;
    uint32_t lastCode = 0, lastOutputLength = 0;

    bool open(std::u16string_view) override {
        ++opens;
        open_ = openWorks;
        return openWorks;
    }
    bool isOpen() const override { return open_; }
    platform::DriverControlResult control(uint32_t code, std::span<const uint8_t, 5>,
                                          platform::LegacyReplyArea& reply,
                                          uint32_t length) override {
        lastCode = code;
        lastOutputLength = length;
        // Once the script runs out, every further call fails, so a short script ends in failures.
        const Call c = static_cast<size_t>(controls) < calls.size() ? calls[controls] : Call::Fail;
        ++controls;
        switch (c) {
            case Call::Throw:
                throw std::runtime_error("fault");
            case Call::Fail:
                return {false, 0};
            case Call::Empty:
                return {true, 0};
            // Reply writes 2 and 1 into the first two bytes and reports a length of 2, which is
            // the well-formed reply the transaction accepts.
            case Call::Reply:
                reply[0] = 2;
                reply[1] = 1;
                return {true, 2};
        }
        return {};
    }
    void close() override {
        ++closes;
        open_ = false;
    }

  private:
    bool open_ = false;
};

// LockTransaction makes at most three control calls and stops at the first good reply. It closes
// the handle on every path. A failed open makes no call and zeroes reply[0], while a thrown call
// ends the attempts with a reopen followed by a close.
TEST(LegacyLockTransaction, AttemptsHandleAndResult) {
    using Call = ScriptedChannel::Call;
    struct Case {
        const char* name;
        bool openWorks;
        std::vector<Call> calls;
        bool ok;
        int controls, opens, closes;
    };
    const Case cases[] = {
        {"first call answers", true, {Call::Reply}, true, 1, 1, 1},
        {"two failures then an answer",
         true,
         {Call::Fail, Call::Empty, Call::Reply},
         true,
         3,
         1,
         1},
        {"three failures", true, {Call::Fail, Call::Fail, Call::Fail, Call::Reply}, false, 3, 1, 1},
        {"no device", false, {Call::Reply}, false, 0, 1, 0},
        // A faulting call ends the attempts; the handle is renewed and then closed.
        {"call throws", true, {Call::Throw, Call::Reply}, false, 1, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedChannel ch;
        ch.openWorks = c.openWorks;
        ch.calls = c.calls;
        platform::Services record = testing::currentServices();
        record.driverChannel = testing::borrow(ch);
        testing::ScopedServices scope(std::move(record));
        platform::LegacyReplyArea reply;
        // The 0xEE fill makes it visible when reply[0] is zeroed on the failed-open path.
        reply.fill(0xEE);
        // The first argument is the kind (3). The last of the six request bytes (0x21) also feeds
        // the output length checked below.
        EXPECT_EQ(LockTransaction(3, {1, 2, 3, 4, 5, 0x21}, reply), c.ok);
        EXPECT_EQ(ch.controls, c.controls);
        EXPECT_EQ(ch.opens, c.opens);
        EXPECT_EQ(ch.closes, c.closes);
        EXPECT_FALSE(ch.isOpen());
        if (!c.openWorks) {
            EXPECT_EQ(reply[0], 0);
        }
        if (c.controls > 0) {
            // The output length is kind * 256 + last request byte: 3 * 256 + 0x21 = 801.
            EXPECT_EQ(ch.lastCode, 0x808u);
            EXPECT_EQ(ch.lastOutputLength, 3u * 256 + 0x21);
        }
    }
}

using LegacyProtocolTest = LockTest;

// A presence check is one request of kind 3. Its output length follows the same rule as in the
// transaction test: 3 * 256 + raw[5].
TEST_F(LegacyProtocolTest, PresenceRequestCarriesKindThreeInTheOutputLength) {
    EXPECT_EQ(LockPresence(), err::Ok);
    const auto log = lock.log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, 3);
    EXPECT_EQ(log[0].outputLength, 3u * 256 + log[0].raw[5]);
}

// LockPresence returns the same code it stores in errNo. Any reply length other than 2, here 3,
// counts as an I/O failure.
TEST_F(LegacyProtocolTest, PresenceAnswers) {
    struct Case {
        const char* name;
        bool absent, notReady;
        uint8_t length;
        uint8_t error;
    };
    const Case cases[] = {
        {"ready", false, false, 2, err::Ok},
        {"not ready", false, true, 2, err::Busy},
        {"reply of wrong length", false, false, 3, err::UsbIo},
        {"no driver", true, false, 2, err::DeviceNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lock.faults.absent = c.absent;
        lock.faults.notReady = c.notReady;
        lock.faults.presenceLength = c.length;
        EXPECT_EQ(LockPresence(), c.error);
        EXPECT_EQ(errNo(), c.error);
    }
}

// A chunk write of chunk 2 sends bytes 8 to 11 of the block after the opcode 6 and the chunk byte.
// Its output length is 1 * 256 + 0xAB = 427.
TEST_F(LegacyProtocolTest, ChunkWriteCarriesItsFourthByteInTheOutputLength) {
    LockBlock block{};
    for (size_t i = 0; i < 16; ++i) block[i] = static_cast<uint8_t>(0xA0 + i);
    ASSERT_TRUE(LockChunk(0, 0, 2, block));
    const auto log = lock.log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, 1);
    EXPECT_THAT(log[0].raw, ElementsAre(6, 2, 0xA8, 0xA9, 0xAA, 0xAB));
    EXPECT_EQ(log[0].outputLength, 1u * 256 + 0xAB);
}

TEST_F(LegacyProtocolTest, ChunkReadFillsOnlyItsFourBytes) {
    LockBlock plain{};
    for (size_t i = 0; i < 16; ++i) plain[i] = static_cast<uint8_t>(i * 7);
    // Four writes load all sixteen plain bytes into buffer 0 before anything is read back.
    for (uint8_t c = 0; c < 4; ++c) ASSERT_TRUE(LockChunk(0, 0, c, plain));
    LockBlock got{};
    ASSERT_TRUE(LockChunk(1, 1, 3, got));
    const auto expected = LegacyLockModel::encipher(plain, lock.userKey);
    EXPECT_EQ(lock.log().back().raw[0], 2);
    // Reading chunk 3 from buffer 1 sends 128 + 8 + 3 = 139 as its selector. Only bytes 12 to 15
    // of the result change, and they hold the enciphered block's bytes.
    EXPECT_EQ(lock.log().back().raw[1], 128 + 8 + 3);
    EXPECT_THAT(std::span(got).first(12), ::testing::Each(0));
    EXPECT_THAT(std::span(got).subspan(12), ElementsAreArray(std::span(expected).subspan(12)));
}

// Key length 3 takes two kind-4 messages. The first byte of each is 16 + length plus an 8 on the
// second message (19, then 27). The key bytes go out as A2 A1 A0 A7, then A6 A5 A4 A3.
TEST_F(LegacyProtocolTest, SessionKeyOfLengthThreeSendsKeyBytesInItsOrder) {
    random.script = {0,    0,    0,    0,  // header 1 × 16
                     0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
    ASSERT_TRUE(LockSessionKey(3));
    const auto log = lock.log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].kind, 4);
    EXPECT_THAT(std::span(log[0].raw).first(5), ElementsAre(16 + 3, 0xA2, 0xA1, 0xA0, 0xA7));
    EXPECT_THAT(std::span(log[1].raw).first(5), ElementsAre(16 + 3 + 8, 0xA6, 0xA5, 0xA4, 0xA3));
    EXPECT_EQ(log[1].outputLength, 4u * 256 + log[1].raw[5]);
}

// Lengths outside 1 to 8 are rejected before anything is sent.
TEST_F(LegacyProtocolTest, SessionKeyLengthOutsideOneToEightSendsNothing) {
    EXPECT_FALSE(LockSessionKey(0));
    EXPECT_FALSE(LockSessionKey(9));
    EXPECT_TRUE(lock.log().empty());
}

TEST_F(LegacyProtocolTest, SessionKeyRefusedByTheLock) {
    lock.faults.sessionKeyRefused = true;
    EXPECT_FALSE(LockSessionKey(5));
}

// Scrambling XORs each byte with a key byte. The key position runs on from one sub-command to the
// next instead of restarting.
TEST_F(LegacyProtocolTest, KeyStreamRunsOnAcrossSubCommands) {
    const std::array<uint8_t, 8> key{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    // The first four random bytes pick a key length of 4 (1 + 3). Four header bytes follow, and
    // the last eight form the key.
    random.script = {3, 0, 0, 0,   // key length 1 + 3
                     0, 0, 0, 0};  // header
    random.script.insert(random.script.end(), key.begin(), key.end());
    const std::array<uint8_t, 8> values{10, 11, 12, 13, 14, 15, 16, 17};
    LockCommandReply reply;
    ASSERT_TRUE(LockCommand(6, 0, values, reply));
    ASSERT_TRUE(LockCommand(6, 1, values, reply));

    const auto sent = commands(6);
    ASSERT_EQ(sent.size(), 2u);
    const std::array<uint8_t, 6> plain0{6, 0x60, 10, 11, 12, 13};
    const std::array<uint8_t, 6> plain1{6, 0x61, 14, 15, 16, 17};
    // With a four-byte key, sub-command 0 uses positions 0,1,2,3,0,1. Sub-command 1 continues at 6
    // mod 4 = 2.
    const size_t order0[] = {0, 1, 2, 3, 0, 1};
    const size_t order1[] = {2, 3, 0, 1, 2, 3};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(sent[0].raw[i], plain0[i] ^ key[order0[i]]) << "sub-command 0 byte " << i;
        EXPECT_EQ(sent[1].raw[i], plain1[i] ^ key[order1[i]]) << "sub-command 1 byte " << i;
    }
    // The lock rebuilt the same key from the messages and read the commands back.
    EXPECT_EQ(sent[0].plain, plain0);
    EXPECT_EQ(sent[1].plain, plain1);
}

// Each of the twenty commands makes its own pair of kind-4 key messages, so 40 are logged, and
// each still gets the same decoded reply.
TEST_F(LegacyProtocolTest, EveryCommandStartsAFreshKey) {
    LockCommandReply reply;
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(LockCommand(12, 0, std::array<uint8_t, 4>{3, 0, 0, 0}, reply));
        EXPECT_EQ(reply.s, 1);
        EXPECT_THAT(reply.d, ElementsAre(0x12, 0x34, 0x56, 0x78));
    }
    size_t keyMessages = 0;
    for (const auto& r : lock.log()) keyMessages += r.kind == 4;
    EXPECT_EQ(keyMessages, 40u);
}

// LockCommand fails on any reply longer than six bytes.
TEST_F(LegacyProtocolTest, CommandReplyLongerThanSixFails) {
    lock.faults.longCommandReplies = true;
    LockCommandReply reply;
    EXPECT_FALSE(LockCommand(12, 0, std::array<uint8_t, 4>{3, 0, 0, 0}, reply));
}

// Levels 0 to 3 are returned, while a level-4 entry and an unknown password both give nullopt.
TEST_F(LegacyProtocolTest, LoginLevels) {
    lock.logins = {{{9, 9, 9, 9}, filled(10), 0},
                   {{9, 9, 9, 9}, filled(11), 1},
                   {{9, 9, 9, 9}, filled(12), 2},
                   {{9, 9, 9, 9}, filled(13), 3},
                   {{9, 9, 9, 9}, filled(14), 4}};
    const std::array<uint8_t, 4> vid{9, 9, 9, 9};
    struct Case {
        uint8_t password;
        std::optional<uint8_t> level;
    };
    const Case cases[] = {{10, 0},           {11, 1}, {12, 2}, {13, 3}, {14, std::nullopt},
                          {15, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.password));
        // The log is cleared so that commands(6) counts only this login. Every login takes five
        // code-6 commands, whether it succeeds or not.
        lock.clearLog();
        EXPECT_EQ(LockLogin(vid, filled(c.password)), c.level);
        EXPECT_EQ(commands(6).size(), 5u);
    }
    // Failing the third code-6 command makes an otherwise valid login return nullopt.
    lock.faults.failCommandCode = 6;
    lock.faults.failCommandNth = 3;
    EXPECT_EQ(LockLogin(vid, filled(10)), std::nullopt);
}

TEST_F(LegacyProtocolTest, LogoutLeavesNoAccess) {
    ASSERT_EQ(LockLogin(std::array<uint8_t, 4>{1, 2, 3, 4}, filled(1)), 1);
    EXPECT_EQ(lock.accessLevel(), 1);
    LockLogout();
    EXPECT_EQ(lock.accessLevel(), std::nullopt);
}

// Each name selects one bit of flags1 or flags2. The request's plain bytes 2 to 4 carry 2 and the
// two masks.
TEST_F(LegacyProtocolTest, FlagTestByName) {
    struct Case {
        const char16_t* name;
        uint8_t mask1, mask2;
    };
    const Case cases[] = {
        {u"VID", 0x01, 0},          {u"Serial", 0x02, 0},    {u"NET", 0x04, 0},
        {u"PID", 0x08, 0},          {u"PWD", 0x10, 0},       {u"KEY", 0x20, 0},
        {u"UserPWD", 0x40, 0},      {u"MasterPWD", 0x80, 0}, {u"WebCNF", 0, 0x01},
        {u"Unicode", 0, 0x02},      {u"UserKEY", 0, 0x04},   {u"Disable", 0, 0x08},
        {u"Catastrophic", 0, 0x40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        // All other bits are set, so CodeIsNotSet shows that the test looks at its own bit only.
        lock.flags1 = static_cast<uint8_t>(~c.mask1);
        lock.flags2 = static_cast<uint8_t>(~c.mask2);
        EXPECT_EQ(LockFlagTest(c.name), err::CodeIsNotSet);
        lock.flags1 = c.mask1;
        lock.flags2 = c.mask2;
        EXPECT_EQ(LockFlagTest(c.name), err::CodeIsSet);
        EXPECT_EQ(errNo(), err::CodeIsSet);
        const auto sent = commands(12);
        EXPECT_THAT(std::span(sent.back().plain).subspan(2, 3), ElementsAre(2, c.mask1, c.mask2));
    }
}

// Unknown names are refused before any request, and matching is case-sensitive ("unicode" fails).
// A busy lock stops before the code-12 command, and a failed code-12 command gives UsbIo.
TEST_F(LegacyProtocolTest, FlagTestFailures) {
    EXPECT_EQ(LockFlagTest(u"Bogus"), err::InvalidParameters);
    EXPECT_EQ(LockFlagTest(u"unicode"), err::InvalidParameters);
    EXPECT_TRUE(lock.log().empty());

    lock.faults.notReady = true;
    EXPECT_EQ(LockFlagTest(u"Unicode"), err::Busy);
    EXPECT_TRUE(commands(12).empty());
    lock.faults.notReady = false;

    lock.faults.failCommandCode = 12;
    lock.faults.failCommandNth = 1;
    EXPECT_EQ(LockFlagTest(u"Unicode"), err::UsbIo);
}

// The token lock is taken before the lock is touched, so a timeout sends nothing.
TEST_F(LegacyProtocolTest, FlagTestWaitsForTheTokenLock) {
    tokenLock.available = false;
    EXPECT_EQ(LockFlagTest(u"Unicode"), err::Busy);
    EXPECT_TRUE(lock.log().empty());
}

// decipher undoes encipher. On this block, decipher also gives a different result from encipher,
// so the two directions differ.
TEST(VirtualLegacyLock, CipherIsReversibleAndDirectional) {
    LegacyLockModel::Bytes16 key{}, block{};
    for (size_t i = 0; i < 16; ++i) {
        key[i] = static_cast<uint8_t>(0x30 + 5 * i);
        block[i] = static_cast<uint8_t>(200 + i);
    }
    const auto c = LegacyLockModel::encipher(block, key);
    EXPECT_NE(c, block);
    EXPECT_NE(c, LegacyLockModel::decipher(block, key));
    EXPECT_EQ(LegacyLockModel::decipher(c, key), block);
}

}  // namespace
}  // namespace zerda::lockunit::test
