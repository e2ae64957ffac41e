// Identity, status, block cipher and credential operations against the virtual lock, and the
// frame every operation runs (busy driver handle, token lock, presence).
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>

#include "LockFixture.h"
#include "core/devices/ConvertorUnit.h"

namespace zerda::lockunit::test {
namespace {

using LegacyOperationsTest = LockTest;

// Each getter reads one field of the virtual lock and leaves errNo at Ok. The serial prints as
// four dotted decimal bytes, the version as major.minor, and the memory size as the byte count of
// lock.memory (0x1234 here, which is 4660).
TEST_F(LegacyOperationsTest, IdentityOfTheLock) {
    lock.serial = {0, 17, 200, 255};
    lock.versionMajor = 3;
    lock.versionMinor = 14;
    lock.memory.assign(0x1234, 0);
    EXPECT_EQ(GetSerial(), u"0.17.200.255");
    EXPECT_EQ(errNo(), err::Ok);
    EXPECT_EQ(GetVersion(), u"3.14");
    EXPECT_EQ(errNo(), err::Ok);
    EXPECT_EQ(GetMemorySize(), 0x1234);
    EXPECT_EQ(errNo(), err::Ok);
}

// GetMemorySizeEx reports the byte count in Ansi mode and half of it once the Unicode bit of
// flags2 is set. The halving rounds down, so 512 gives 256 and 511 gives 255.
TEST_F(LegacyOperationsTest, MemorySizeText) {
    lock.memory.assign(512, 0);
    EXPECT_EQ(GetMemorySizeEx(), u"512 (Ansi)");
    lock.flags2 = LegacyLockModel::kFlag2Unicode;
    EXPECT_EQ(GetMemorySizeEx(), u"256 (Unicode)");
    EXPECT_EQ(errNo(), err::Ok);
    lock.memory.assign(511, 0);
    EXPECT_EQ(GetMemorySizeEx(), u"255 (Unicode)");
}

TEST_F(LegacyOperationsTest, MemorySizeTextWhenTheFlagTestFails) {
    // The protocol tests show code 12 carrying the flag test, so failing its first use makes the
    // charset check fail, and the text turns into the error message.
    lock.faults.failCommandCode = 12;
    lock.faults.failCommandNth = 1;
    EXPECT_EQ(GetMemorySizeEx(), u"Error in getting charset");
    EXPECT_EQ(errNo(), err::DeviceNotFound);  // GetMemorySize's: the lock is gone by then
}

TEST_F(LegacyOperationsTest, IdentityFailures) {
    lock.faults.longCommandReplies = true;
    EXPECT_EQ(GetSerial(), u"0.0.0.0");
    EXPECT_EQ(errNo(), err::UsbIo);
    EXPECT_EQ(GetVersion(), std::nullopt);
    EXPECT_EQ(errNo(), err::UsbIo);
    EXPECT_EQ(GetMemorySize(), 0);
    EXPECT_EQ(errNo(), err::UsbIo);

    // The reply fault is cleared so that absence alone decides the error code in the last check.
    lock.faults.longCommandReplies = false;
    lock.faults.absent = true;
    EXPECT_EQ(GetSerial(), u"0.0.0.0");
    EXPECT_EQ(errNo(), err::DeviceNotFound);
}

// Each row sets the presence faults, and only a well-formed reply of length 2 from a ready lock
// yields Ok. A short reply counts as an I/O failure, not as absence.
TEST_F(LegacyOperationsTest, DeviceReady) {
    struct Case {
        const char* name;
        bool absent, notReady;
        uint8_t length, error;
    };
    const Case cases[] = {
        {"ready", false, false, 2, err::Ok},
        {"not ready", false, true, 2, err::Busy},
        {"bad reply", false, false, 1, err::UsbIo},
        {"no lock", true, false, 2, err::DeviceNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lock.faults.absent = c.absent;
        lock.faults.notReady = c.notReady;
        lock.faults.presenceLength = c.length;
        // 77 is a value no row expects, so even the Ok row proves that GetDeviceReady writes errNo
        // rather than leaving it alone.
        setErrNo(77);
        GetDeviceReady();
        EXPECT_EQ(errNo(), c.error);
    }
}

// GetDeviceStatus turns flags2 into an error code. When Catastrophic and Disable are both set,
// Blocked wins over Disabled.
TEST_F(LegacyOperationsTest, DeviceStatusFromFlags) {
    struct Case {
        uint8_t flags2, error;
    };
    const Case cases[] = {
        {0, err::Ok},
        {LegacyLockModel::kFlag2Disable, err::Disabled},
        {LegacyLockModel::kFlag2Catastrophic, err::Blocked},
        {LegacyLockModel::kFlag2Catastrophic | LegacyLockModel::kFlag2Disable, err::Blocked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.flags2));
        lock.flags2 = c.flags2;
        GetDeviceStatus();
        EXPECT_EQ(errNo(), c.error);
    }
    // flags2 is cleared first so that the Busy result can only come from the lock not being ready.
    lock.flags2 = 0;
    lock.faults.notReady = true;
    GetDeviceStatus();
    EXPECT_EQ(errNo(), err::Busy);
}

// Every operation, for the frame tests that do not depend on what it does.
const std::vector<std::pair<const char*, std::function<void()>>>& allOperations() {
    // The static vector is built once, on the first call. Each lambda runs one operation with
    // arguments well-formed enough to reach the lock, so only the surrounding frame decides the
    // outcome.
    static const std::vector<std::pair<const char*, std::function<void()>>> ops = {
        {"GetSerial", [] { GetSerial(); }},
        {"GetVersion", [] { GetVersion(); }},
        {"GetMemorySize", [] { GetMemorySize(); }},
        {"GetMemorySizeEx", [] { GetMemorySizeEx(); }},
        {"GetDeviceReady", [] { GetDeviceReady(); }},
        {"GetDeviceStatus", [] { GetDeviceStatus(); }},
        {"SetDataByte", [] { SetDataByte(kVid, kAdminPwd, 1, 2); }},
        {"GetDataByte", [] { GetDataByte(kVid, kAdminPwd, 1); }},
        {"SetDataChar", [] { SetDataChar(kVid, kAdminPwd, 1, u"A"); }},
        {"GetDataChar", [] { GetDataChar(kVid, kAdminPwd, 1); }},
        {"SetDataBlockStr", [] { SetDataBlockStr(kVid, kAdminPwd, 0, 4, u"ABCD", u""); }},
        {"GetDataBlockStr", [] { GetDataBlockStr(kVid, kAdminPwd, 0, 4); }},
        {"SetDataHexBlock", [] { SetDataHexBlock(kVid, kAdminPwd, 0, 2, u"0A0B"); }},
        {"GetDataHexBlock", [] { GetDataHexBlock(kVid, kAdminPwd, 0, 2); }},
        {"GetEncryption", [] { GetEncryption(kVid, kAdminPwd, u"1.2.3", 1); }},
        {"GetDecryption", [] { GetDecryption(kVid, kAdminPwd, u"1.2.3", 1); }},
        {"SetUserPWD", [] { SetUserPWD(kUserPin, kUserPin); }},
        {"SetUserKEY", [] { SetUserKEY(kUserPin, kAdminPwd); }},
    };
    return ops;
}

// This process already holds the driver handle. Every operation must then report Busy, send
// nothing to the lock, and give up before it takes the token lock.
TEST_F(LegacyOperationsTest, BusyWhileThisProcessHoldsTheDriverHandle) {
    ASSERT_TRUE(channel.open(platform::kLegacyDeviceName));
    for (const auto& [name, op] : allOperations()) {
        SCOPED_TRACE(name);
        // errNo is zeroed before each call, so a Busy value cannot be left over from the operation
        // before it.
        setErrNo(0);
        op();
        EXPECT_EQ(errNo(), err::Busy);
    }
    EXPECT_TRUE(lock.log().empty());
    EXPECT_EQ(tokenLock.acquired, 0);
    // The handle opened at the start is closed here, so it does not outlive the test.
    channel.close();
}

// With the token lock unavailable, every operation reports Busy without sending anything. released
// staying 0 shows that no operation releases a lock it never acquired.
TEST_F(LegacyOperationsTest, BusyWhenTheTokenLockTimesOut) {
    tokenLock.available = false;
    for (const auto& [name, op] : allOperations()) {
        SCOPED_TRACE(name);
        setErrNo(0);
        op();
        EXPECT_EQ(errNo(), err::Busy);
    }
    EXPECT_TRUE(lock.log().empty());
    EXPECT_EQ(tokenLock.released, 0);
}

// Absence gives DeviceNotFound for every operation. Equal acquire and release counts show the
// token lock is released on that failure path too.
TEST_F(LegacyOperationsTest, NoLockLeavesDeviceNotFound) {
    lock.faults.absent = true;
    for (const auto& [name, op] : allOperations()) {
        SCOPED_TRACE(name);
        setErrNo(0);
        op();
        EXPECT_EQ(errNo(), err::DeviceNotFound);
    }
    EXPECT_EQ(tokenLock.acquired, tokenLock.released);
}

TEST_F(LegacyOperationsTest, EncryptionAndDecryptionPassTheBlockThroughTheLock) {
    LockBlock plain{};
    // The plain bytes are 1, 17, 33, …, 241 (i * 16 + 1), so each position holds a distinct value.
    for (size_t i = 0; i < 16; ++i) plain[i] = static_cast<uint8_t>(i * 16 + 1);
    const auto once = LegacyLockModel::encipher(plain, lock.userKey);
    const auto twice = LegacyLockModel::encipher(once, lock.userKey);

    // A repetition count of 1 or 2 applies the user key that many times, whichever accepted
    // password is used. Decrypting with count 2 then undoes both passes.
    EXPECT_EQ(GetEncryption(kVid, kAdminPwd, FormatDotted(plain), 1), FormatDotted(once));
    EXPECT_EQ(errNo(), err::Ok);
    EXPECT_EQ(GetEncryption(kVid, kDeveloperPwd, FormatDotted(plain), 2), FormatDotted(twice));
    EXPECT_EQ(GetDecryption(kVid, kUserPin, FormatDotted(twice), 2), FormatDotted(plain));
    EXPECT_EQ(errNo(), err::Ok);
    // Logged out afterwards.
    EXPECT_EQ(lock.accessLevel(), std::nullopt);

    // Eight chunk requests per pass: four writes to one buffer, four reads from the other.
    std::vector<uint8_t> lastPass;
    // Records of kind 1 are chunk requests, and raw[1] holds the chunk selector byte.
    for (const auto& r : lock.log())
        if (r.kind == 1) lastPass.push_back(r.raw[1]);
    // Only the tail of the log is compared, so the check holds however many passes the earlier
    // calls made.
    ASSERT_GE(lastPass.size(), 8u);
    EXPECT_THAT(std::vector<uint8_t>(lastPass.end() - 8, lastPass.end()),
                ::testing::ElementsAre(8, 9, 10, 11, 128, 129, 130, 131));
}

// A count of 0 sends no chunk request and returns the parsed block. The three given bytes are
// padded with zeros to sixteen.
TEST_F(LegacyOperationsTest, CipherWithoutRepetitionReturnsTheParsedBlock) {
    EXPECT_EQ(GetEncryption(kVid, kAdminPwd, u"1.2.3", 0), u"1.2.3.0.0.0.0.0.0.0.0.0.0.0.0.0");
    EXPECT_EQ(errNo(), err::Ok);
    for (const auto& r : lock.log()) EXPECT_NE(r.kind, 1);
}

TEST_F(LegacyOperationsTest, CipherNeedsALevelAboveZeroWhileDataDoesNot) {
    // This login entry has level 0 and an all-zero password. With it the cipher calls are refused,
    // but the data write at address 7 goes through.
    lock.logins.push_back({{5, 5, 5, 5}, filled(0), 0});
    EXPECT_EQ(GetEncryption(u"5.5.5.5", u"0", u"1.2.3", 1), std::nullopt);
    EXPECT_EQ(errNo(), err::InvalidVidOrPassword);
    EXPECT_EQ(GetDecryption(u"5.5.5.5", u"0", u"1.2.3", 1), std::nullopt);
    EXPECT_EQ(errNo(), err::InvalidVidOrPassword);
    SetDataByte(u"5.5.5.5", u"0", 7, 0x42);
    EXPECT_EQ(errNo(), err::Ok);
    EXPECT_EQ(lock.memory[7], 0x42);
}

TEST_F(LegacyOperationsTest, LoginRefusals) {
    lock.logins.push_back({{6, 6, 6, 6}, filled(6), 4});
    struct Case {
        const char16_t* vid;
        const char16_t* pwd;
    };
    // Each row must be refused by both a data write and a cipher call. The first row pairs the
    // right VID and password with an entry whose level is 4, so a level of 4 is refused just like
    // bad credentials.
    const Case cases[] = {{u"6.6.6.6", u"6.6.6.6.6.6.6.6.6.6.6.6.6.6.6.6"},  // level 4
                          {kVid, u"9.9.9"},                                  // wrong password
                          {u"1.2.3.5", kAdminPwd}};                          // wrong VID
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.pwd));
        SetDataByte(c.vid, c.pwd, 0, 1);
        EXPECT_EQ(errNo(), err::InvalidVidOrPassword);
        EXPECT_EQ(GetEncryption(c.vid, c.pwd, u"1", 1), std::nullopt);
        EXPECT_EQ(errNo(), err::InvalidVidOrPassword);
    }
    // No data step happened, so every refusal came before any memory was touched.
    EXPECT_TRUE(dataSteps().empty());
}

TEST_F(LegacyOperationsTest, CipherChunkFailureLeavesThreeWithoutLogout) {
    // A clean run shows which call reads the first chunk; the next run fails from that call on.
    ASSERT_TRUE(GetEncryption(kVid, kAdminPwd, u"1", 1));
    const auto log = lock.log();
    // A kind-1 record with raw[0] == 2 is a chunk read, as the protocol tests show, so this finds
    // the first read of the clean run.
    const auto firstRead = std::find_if(log.begin(), log.end(),
                                        [](const auto& r) { return r.kind == 1 && r.raw[0] == 2; });
    ASSERT_NE(firstRead, log.end());
    // The second run repeats the first run's requests. The log entry at index k therefore becomes
    // call number callCount() + k + 1 when calls are counted from one.
    lock.faults.failFromCall =
        lock.callCount() + static_cast<uint32_t>(firstRead - log.begin()) + 1;
    EXPECT_EQ(GetEncryption(kVid, kAdminPwd, u"1", 1), std::nullopt);
    EXPECT_EQ(errNo(), err::UsbIo);
    // The chunk failure ends the operation before its logout, so the level-1 session stays open.
    EXPECT_EQ(lock.accessLevel(), 1);  // not logged out
}

// Changing the PIN sends ten code-3 commands whose second plain byte counts up from 0x30 to 0x39.
// The first carries zeros, the second the old PIN's bytes (3s) and the sixth the new PIN's bytes
// (4s).
TEST_F(LegacyOperationsTest, UserPinChange) {
    const std::u16string newPin = u"4.4.4.4.4.4.4.4.4.4.4.4.4.4.4.4";
    SetUserPWD(kUserPin, newPin);
    EXPECT_EQ(errNo(), err::Ok);
    EXPECT_EQ(lock.userPin, filled(4));
    const auto sent = commands(3);
    ASSERT_EQ(sent.size(), 10u);
    for (size_t k = 0; k < sent.size(); ++k) EXPECT_EQ(sent[k].plain[1], 0x30 + k);
    EXPECT_THAT(std::span(sent[0].plain).subspan(2), ::testing::ElementsAre(0, 0, 0, 0));
    EXPECT_THAT(std::span(sent[1].plain).subspan(2), ::testing::Each(3));
    EXPECT_THAT(std::span(sent[5].plain).subspan(2), ::testing::Each(4));

    // Once the PIN has changed, repeating the call with the old PIN is refused with
    // IncorrectParameters, and the stored PIN is left unchanged.
    SetUserPWD(kUserPin, newPin);  // the old PIN no longer holds
    EXPECT_EQ(errNo(), err::IncorrectParameters);
    EXPECT_EQ(lock.userPin, filled(4));
}

// Replacing the user key sends thirteen code-4 commands. Passing a password that is not the user
// PIN is refused and leaves the new key in place.
TEST_F(LegacyOperationsTest, UserKeyReplacement) {
    SetUserKEY(kUserPin, u"7.7.7.7.7.7.7.7.7.7.7.7.7.7.7.7");
    EXPECT_EQ(errNo(), err::Ok);
    EXPECT_EQ(lock.userKey, filled(7));
    EXPECT_EQ(commands(4).size(), 13u);

    SetUserKEY(kAdminPwd, u"8.8.8");  // not the PIN
    EXPECT_EQ(errNo(), err::IncorrectParameters);
    EXPECT_EQ(lock.userKey, filled(7));
}

// With the UserKEY bit of flags2 set, the operation stops with CodeIsSet before any code-4
// command. The fixture's key, filled(0x5A), is left as it was.
TEST_F(LegacyOperationsTest, UserKeyRefusedWhileItsFlagIsSet) {
    lock.flags2 = LegacyLockModel::kFlag2UserKey;
    SetUserKEY(kUserPin, u"7.7.7.7.7.7.7.7.7.7.7.7.7.7.7.7");
    EXPECT_EQ(errNo(), err::CodeIsSet);
    EXPECT_TRUE(commands(4).empty());
    EXPECT_EQ(lock.userKey, filled(0x5A));
}

// The fixture's channel is swapped for the platform's real one, which finds no driver. Operations
// report DeviceNotFound and the virtual lock logs nothing.
TEST_F(LegacyOperationsTest, WithoutTheDriverTheLockIsNotFound) {
    platform::Services record = testing::currentServices();
    record.driverChannel = platform::createDriverChannel();  // this system's: no driver
    testing::ScopedServices scope(std::move(record));
    EXPECT_EQ(GetSerial(), u"0.0.0.0");
    EXPECT_EQ(errNo(), err::DeviceNotFound);
    GetDataByte(u"1.2.3.4", kUserPin, 0);
    EXPECT_EQ(errNo(), err::DeviceNotFound);
    EXPECT_TRUE(lock.log().empty());
}

}  // namespace
}  // namespace zerda::lockunit::test
