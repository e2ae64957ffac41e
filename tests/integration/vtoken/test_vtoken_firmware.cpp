// The virtual token's firmware driven over the wire: transforms, feature reports, every command.
#include <gmock/gmock.h>

#include <chrono>
#include <cstdio>
#include <tuple>
#include <vector>

#include "VtokenHarness.h"

namespace vt_test {
namespace {

namespace cmd = proto::cmd;
namespace st = proto::status;
constexpr int kOk = 0x80;

// Fixture helpers that build a Request for one command and send it through the fixture's host. The
// first number passed to host is the request report and the second is the reply report. Each
// helper returns either the status byte, which is 0x80 on success, or the whole reply packet.
class Firmware : public HostFixture {
  protected:
    // The five permission bytes go into consecutive fields starting at proto::field::Second. They
    // travel in request report 3 and are answered in status report 1.
    int setPermissions(const Cred& c, std::array<uint8_t, 5> perms) {
        Request rq(cmd::SetDataPermissions);
        rq.cred(c);
        for (size_t k = 0; k < perms.size(); ++k) rq.byte(proto::field::Second + k, perms[k]);
        return host->status(3, 1, rq);
    }
    int credCommand(uint8_t code, const Cred& c) {
        return host->status(3, 1, Request(code).cred(c));
    }
    // The 16-byte value rides in the second field, so it is sent through request report 4. Report
    // 3 drops bytes from 27 on, as the BytesPastTheRequestReport test shows.
    int setSecret(uint8_t code, const Cred& c, const Bytes16& value) {
        return host->status(4, 1, Request(code).cred(c).second(value));
    }
    // Returns the whole report-2 reply. Callers read the status at index 1 and the 16 cipher bytes
    // at indexes 2 to 17.
    std::optional<proto::Packet> cipher(uint8_t code, const Cred& c, const Bytes16& block) {
        return host->exchange(4, 2, Request(code).cred(c).second(block));
    }
    // Reads 4 bytes at address 24 and keeps only the status. Tests use it to count wrong tries
    // (12) and successes at developer level.
    int readOutside(const Cred& c) { return host->read(c, 24, 4).first; }  // needs level 2
    // Writes the fault straight into the token's state file through a TokenFile transaction, so
    // the firmware shows it on the next exchange. The ASSERT ends only this helper, not the
    // calling test.
    void setFault(const std::string& fault) {
        zerda::vtoken::TokenFile file(dir.file("t1.token"));
        ASSERT_TRUE(
            file.transact([&](TokenState& s) { return zerda::vtoken::parseFault(fault, s); }));
    }
    // Writes one RSA part chunk by chunk; the first status that is not success, else success.
    int writeRsaPart(const Cred& c, int part, const std::vector<uint8_t>& bytes) {
        // Sends one 16-byte chunk per request. Part lengths of 32, 64 and 128 give 2, 4 and 8
        // chunks.
        for (size_t chunk = 0; chunk * 16 < bytes.size(); ++chunk) {
            Bytes16 b{};
            std::copy_n(bytes.begin() + 16 * chunk, 16, b.begin());
            const int s = host->status(4, 1,
                                       Request(cmd::SetRSAKey)
                                           .cred(c)
                                           .second(b)
                                           .byte(proto::field::KeySlot, chunk + 8 * (part - 1)));
            if (s != kOk) return s;
        }
        return kOk;
    }
    // All three parts get the same length. Byte i of a part is seed + part * 31 + i, truncated to
    // 8 bits; for seed 9, part 2, byte 0 that is 71. The read-back test recomputes this pattern.
    int writeKeyPair(const Cred& c, size_t len, uint8_t seed) {
        for (int part = 1; part <= 3; ++part) {
            std::vector<uint8_t> bytes(len);
            for (size_t i = 0; i < len; ++i) bytes[i] = static_cast<uint8_t>(seed + part * 31 + i);
            if (const int s = writeRsaPart(c, part, bytes); s != kOk) return s;
        }
        return kOk;
    }
    std::optional<proto::Packet> readRsaWithPin(uint8_t part, uint8_t chunk, const Bytes16& pin) {
        Request rq(cmd::ReadRSAKey);
        // The PIN is copied raw into bytes 2-17, the place where cred() would put a credential,
        // and no VID is added.
        std::memcpy(&rq.p[2], pin.data(), 16);
        rq.byte(proto::field::KeyPart, part).byte(proto::field::KeyChunk, chunk);
        return host->exchange(3, 2, rq);
    }
};

// --- Reports and identity ---

TEST_F(Firmware, DeviceInfoAndReadyAnswerInTheirReports) {
    // GetDeviceInfo is requested in report 1 and answered in report 2.
    const auto info = host->exchange(1, 2, Request(cmd::GetDeviceInfo));
    ASSERT_TRUE(info);
    EXPECT_EQ((*info)[1], kOk);
    // The fixture's fresh token has the administrator password, the developer password and the PIN
    // set, but no user key.
    EXPECT_EQ(proto::get16(*info, 2), st::AdminPwdSet | st::DeveloperPwdSet | st::PinSet);
    // This equals the 32 bytes of data memory that the range tests below bound.
    EXPECT_EQ(proto::get16(*info, 5), 32);

    const auto ready = host->exchange(1, 1, Request(cmd::DeviceReady));
    ASSERT_TRUE(ready);
    // DeviceReady echoes the command code in byte 1 instead of a status.
    EXPECT_EQ((*ready)[1], cmd::DeviceReady);
}

TEST_F(Firmware, OnlyTheReportOfTheReplyCanBeRead) {
    // GetDeviceInfo answers in report 2: asking for report 1 fails.
    EXPECT_FALSE(host->exchange(1, 1, Request(cmd::GetDeviceInfo)));
    // Status-only replies are report 1.
    EXPECT_FALSE(host->exchange(3, 2, Request(cmd::EnableDevice).cred(kAdmin)));
    // A get-feature of fewer bytes than the report receives only those bytes.
    proto::Packet p{};
    // This builds a raw request the way the host would: report id, command, then the request
    // transform keyed from the serial.
    p[0] = 1;
    p[1] = cmd::GetDeviceInfo;
    proto::requestTransform(p, proto::serialKey("0A1B2C3D"));
    // Report 1 is accepted at 3 bytes, while the next test shows it refused at 4.
    ASSERT_TRUE(host->device().setFeature(std::span<const uint8_t>(p.data(), 3)));
    std::array<uint8_t, 40> r{};
    // The 0xEE filler shows whether the device wrote past the 5 bytes asked for.
    r.fill(0xEE);
    r[0] = 2;
    ASSERT_TRUE(host->device().getFeature(std::span<uint8_t>(r.data(), 5)));
    EXPECT_EQ(r[5], 0xEE);
}

TEST_F(Firmware, SetFeatureTakesOnlyRequestReportsOfTheirLength) {
    proto::Packet p{};
    p[1] = cmd::GetDeviceInfo;
    // Each pair is a report id with a length that report does not take. Report 2 is a reply
    // report, so even 18 bytes, the size read back for report 2 in this file, is refused on a set.
    for (auto [id, len] : {std::pair{2, 18}, {1, 4}, {3, 40}, {4, 27}}) {
        p[0] = static_cast<uint8_t>(id);
        EXPECT_FALSE(host->device().setFeature(std::span<const uint8_t>(p.data(), len))) << id;
        // Byte 0 selects report 2 for the get. A refused set must leave no reply pending.
        std::array<uint8_t, 18> r{2};
        EXPECT_FALSE(host->device().getFeature(r)) << "no reply after a refused request";
    }
}

TEST_F(Firmware, BytesPastTheRequestReportAreNotReceived) {
    // A 27-byte report cannot carry P34 (the write count): the token reads no valid count there
    // and writes nothing.
    Request rq(cmd::WriteData);
    // Byte 24 carries the data byte 'X' and the write count sits at P34.
    rq.cred(kAdmin).address(0).byte(24, 'X').byte(proto::field::WriteCount, 1);
    EXPECT_EQ(host->status(3, 1, rq), 4);
    // 0x20 is the byte a fresh token's memory holds.
    EXPECT_EQ(host->read(kAdmin, 0, 1).second, std::vector<uint8_t>{0x20});
    // The same request sent through report 4 carries the count and writes.
    EXPECT_EQ(host->status(4, 1, rq), kOk);
    EXPECT_EQ(host->read(kAdmin, 0, 1).second, std::vector<uint8_t>{'X'});
}

// --- Data memory and partitions ---

struct AccessCase {
    const char* name;
    bool write;
    uint16_t addr;
    uint8_t count;
    Cred cred;
    int expected;
};

TEST_F(Firmware, PartitionsGrantReadAndWriteByLevel) {
    // Partition 1: bytes 0-7, reader Everyone, writer Just Administrator (0x43).
    // Partition 2: bytes 8-23, reader Developer or Admin, writer Just End-User (0xE4).
    // Bytes 24-31 lie outside every partition: Developer or Admin.
    ASSERT_EQ(setPermissions(kAdmin, {0x43, 0xE4, 0, 0x55, 0x55}), kOk);
    // Rows checking bytes 4-11 span both partitions. A developer may read both of them, so the
    // read passes. An administrator may write partition 1 but not partition 2, so the write fails
    // with 11.
    const AccessCase cases[] = {
        {"everyone reads p1, credentials unchecked", false, 0, 8, kWrong, kOk},
        {"admin writes p1", true, 0, 8, kAdmin, kOk},
        {"developer may not write p1", true, 0, 8, kDeveloper, 11},
        {"end user may not write p1", true, 0, 8, kEndUser, 11},
        {"developer reads p2", false, 8, 16, kDeveloper, kOk},
        {"admin reads p2", false, 8, 16, kAdmin, kOk},
        {"end user may not read p2", false, 8, 16, kEndUser, 11},
        {"end user writes p2", true, 8, 10, kEndUser, kOk},
        {"admin may not write an end-user partition", true, 8, 10, kAdmin, 11},
        {"developer reads outside", false, 24, 8, kDeveloper, kOk},
        {"end user may not read outside", false, 24, 8, kEndUser, 11},
        {"admin writes outside", true, 24, 8, kAdmin, kOk},
        {"a block over p1 and p2 needs both readers", false, 4, 8, kDeveloper, kOk},
        {"a block over p1 and p2 needs both writers", true, 4, 8, kAdmin, 11},
        {"wrong credentials", false, 8, 16, kWrong, 12},
    };
    for (const auto& c : cases) {
        // The 0x5A payload is only used by write rows. Statuses do not depend on what earlier rows
        // wrote.
        std::vector<uint8_t> data(c.count, 0x5A);
        const int status =
            c.write ? host->write(c.cred, c.addr, data) : host->read(c.cred, c.addr, c.count).first;
        EXPECT_EQ(status, c.expected) << c.name;
    }
}

TEST_F(Firmware, WrittenBytesReadBack) {
    const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(host->write(kAdmin, 10, data), kOk);
    // The developer read of bytes 8-23 shows the ten written bytes between fresh 0x20 bytes.
    auto [status, got] = host->read(kDeveloper, 8, 16);
    ASSERT_EQ(status, kOk);
    EXPECT_THAT(got, ::testing::ElementsAre(0x20, 0x20, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x20, 0x20,
                                            0x20, 0x20));
    std::tie(status, got) = host->read(kDeveloper, 12, 1);  // report 1
    EXPECT_EQ(status, kOk);
    EXPECT_EQ(got, std::vector<uint8_t>{3});
    // Beyond the count the reply carries zero.
    const auto r =
        host->exchange(3, 2, Request(cmd::ReadData).cred(kAdmin).address(10).byte(24, 2));
    ASSERT_TRUE(r);
    EXPECT_THAT(std::vector<uint8_t>(r->begin() + 2, r->begin() + 6),
                ::testing::ElementsAre(1, 2, 0, 0));
}

TEST_F(Firmware, ToTheEndPartitionCoversTheRestOfMemory) {
    // Partition 1: 8 bytes for everyone; partition 2: size code 5, end user only.
    ASSERT_EQ(setPermissions(kAdmin, {0x03, 0xF5, 0, 0, 0}), kOk);
    EXPECT_EQ(host->read(kEndUser, 8, 16).first, kOk);
    EXPECT_EQ(host->read(kEndUser, 24, 8).first, kOk);
    // Partition 2 now runs to byte 31 and admits only the end user, so the administrator gets 11.
    EXPECT_EQ(host->read(kAdmin, 31, 1).first, 11);
    EXPECT_EQ(host->write(kEndUser, 30, std::vector<uint8_t>{1, 2}), kOk);
    EXPECT_EQ(host->read(kWrong, 0, 8).first, kOk);
}

TEST_F(Firmware, SizeCodeOtherThan3To5EndsThePartitionTable) {
    // Partition 1 everyone; partition 2 of size code 6 ends the table, as 0 would: bytes from 8
    // on lie outside every partition.
    ASSERT_EQ(setPermissions(kAdmin, {0x03, 0x06, 0x05, 0, 0}), kOk);
    // The 0x06 comes back as stored; only its meaning as a size ends the table. The 0x05 after it
    // is never used.
    EXPECT_EQ(host->exchange(1, 2, Request(cmd::GetDataPermissions)).value()[3], 0x06);
    EXPECT_EQ(host->read(kWrong, 0, 8).first, kOk);
    // Bytes from 8 on follow the outside rule, Developer or Admin, so the end user is refused and
    // the developer is let in.
    EXPECT_EQ(host->read(kEndUser, 8, 1).first, 11);
    EXPECT_EQ(host->read(kDeveloper, 8, 16).first, kOk);
}

TEST_F(Firmware, OutOfRangeParametersAndUnknownCommands) {
    std::vector<uint8_t> one{1}, eleven(11, 1);
    // A read at 30 with count 3 would cover bytes 30-32, and memory ends at 31.
    EXPECT_EQ(host->read(kAdmin, 30, 3).first, 4) << "past the memory";
    // An address of 0xFFFF is refused rather than wrapped around.
    EXPECT_EQ(host->read(kAdmin, 0xFFFF, 1).first, 4);
    EXPECT_EQ(host->read(kAdmin, 0, 17).first, 4) << "more than 16";
    EXPECT_EQ(host->write(kAdmin, 32, one), 4);
    EXPECT_EQ(host->write(kAdmin, 0, eleven), 4) << "more than 10";
    // Byte 38 holds the key slot, as in the key-removal test. Slot 24 would be part 4 under chunk
    // + 8 * (part - 1).
    EXPECT_EQ(host->status(4, 1, Request(cmd::SetRSAKey).cred(kAdmin).byte(38, 24)), 4)
        << "there is no part 4";
    // An unknown command answers 17 whether it is sent with credentials in report 3 or bare in
    // report 1.
    EXPECT_EQ(host->status(3, 1, Request(0x55).cred(kAdmin)), 17);
    EXPECT_EQ(host->status(1, 1, Request(0x00)), 17);
    // A count of 0 reads and writes nothing and succeeds.
    EXPECT_EQ(host->read(kAdmin, 32, 0).first, kOk);
    EXPECT_EQ(host->write(kAdmin, 0, {}), kOk);
}

// --- Wrong tries, Disabled and Blocked ---

TEST_F(Firmware, FourthWrongTryDisablesAndASuccessResetsTheCount) {
    // Three wrong tries, then a success, then three more. The count restarts after the success, so
    // Disabled stays clear.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(readOutside(kWrong), 12);
    EXPECT_EQ(readOutside(kDeveloper), kOk);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(readOutside(kWrong), 12);
    EXPECT_EQ(host->statusWord() & st::Disabled, 0);
    // Right credentials of a too low level are not wrong tries.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(credCommand(cmd::EnableDevice, kDeveloper), 11);
    EXPECT_EQ(host->statusWord() & st::Disabled, 0);
    // This is the fourth wrong try in a row, so Disabled is set.
    EXPECT_EQ(readOutside(kWrong), 12);
    EXPECT_NE(host->statusWord() & st::Disabled, 0);
}

TEST_F(Firmware, DisabledTokenAnswers13ExceptToItsRescueCommands) {
    // Four wrong tries disable the token.
    for (int i = 0; i < 4; ++i) readOutside(kWrong);
    ASSERT_NE(host->statusWord() & st::Disabled, 0);
    EXPECT_EQ(readOutside(kAdmin), 13);
    EXPECT_EQ(host->read(kAdmin, 0, 1).first, 13);
    EXPECT_EQ(cipher(cmd::Encrypt, kAdmin, kZero16).value()[1], 13);
    EXPECT_EQ(setSecret(cmd::SetAdminPWD, kAdmin, kAdminPwd), 13);
    // Even an unknown command answers 13, so the Disabled check comes before the command is
    // decoded.
    EXPECT_EQ(host->status(3, 1, Request(0x55)), 13);
    EXPECT_EQ(host->exchange(1, 2, Request(cmd::GetDataPermissions)).value()[1], kOk);
    EXPECT_EQ(host->exchange(1, 1, Request(cmd::DeviceReady)).value()[1], cmd::DeviceReady);
    // EnableDevice with the right administrator credential clears Disabled, and normal commands
    // work again.
    EXPECT_EQ(credCommand(cmd::EnableDevice, kAdmin), kOk);
    EXPECT_EQ(host->statusWord() & st::Disabled, 0);
    EXPECT_EQ(readOutside(kAdmin), kOk);
}

TEST_F(Firmware, FourWrongRescuesBlockTheToken) {
    for (int i = 0; i < 4; ++i) readOutside(kWrong);
    // While disabled, four wrong rescue tries set Blocked. After that even right credentials get
    // 14, and GetDataPermissions, which still answered when only disabled, gets 14 too.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(credCommand(cmd::EnableDevice, kWrong), 12);
    EXPECT_NE(host->statusWord() & st::Blocked, 0);
    EXPECT_EQ(credCommand(cmd::EnableDevice, kAdmin), 14);
    EXPECT_EQ(credCommand(cmd::ResetDevice, kAdmin), 14);
    EXPECT_EQ(host->exchange(1, 2, Request(cmd::GetDataPermissions)).value()[1], 14);
    EXPECT_EQ(host->exchange(1, 1, Request(cmd::DeviceReady)).value()[1], cmd::DeviceReady);
    // Only DeviceReady and GetDeviceInfo keep answering a blocked token.
    EXPECT_EQ(host->exchange(1, 2, Request(cmd::GetDeviceInfo)).value()[1], kOk);
}

TEST_F(Firmware, ResetRescuesADisabledToken) {
    for (int i = 0; i < 4; ++i) readOutside(kWrong);
    // ResetDevice is also accepted while disabled. A success clears every status bit, including
    // the password-set flags.
    EXPECT_EQ(credCommand(cmd::ResetDevice, kWrong), 12);
    EXPECT_EQ(credCommand(cmd::ResetDevice, kAdmin), kOk);
    EXPECT_EQ(host->statusWord(), 0);
}

// --- Credentials ---

TEST_F(Firmware, AdministratorSetsAdministratorAndDeveloperPasswords) {
    const Bytes16 next = run16(0xC0);
    EXPECT_EQ(setSecret(cmd::SetAdminPWD, kDeveloper, next), 11);
    // A right password without the VID counts as wrong credentials (12), not as too low a level
    // (11).
    EXPECT_EQ(setSecret(cmd::SetAdminPWD, {kNoVid, kAdminPwd}, next), 12) << "VID is required";
    ASSERT_EQ(setSecret(cmd::SetAdminPWD, kAdmin, next), kOk);
    // The old password now fails. Each failing try in this test is followed by a success before
    // four can add up.
    EXPECT_EQ(credCommand(cmd::EnableDevice, kAdmin), 12);
    EXPECT_EQ(credCommand(cmd::EnableDevice, {kVid, next}), kOk);
    // Setting the zero value clears AdminPwdSet, yet the zero password still authenticates with
    // the VID.
    ASSERT_EQ(setSecret(cmd::SetAdminPWD, {kVid, next}, kZero16), kOk);
    EXPECT_EQ(host->statusWord() & st::AdminPwdSet, 0);
    EXPECT_EQ(credCommand(cmd::EnableDevice, {kVid, kZero16}), kOk);

    ASSERT_EQ(setSecret(cmd::SetDeveloperPWD, {kVid, kZero16}, next), kOk);
    // The old developer password fails after the change, and the new one acts as developer.
    EXPECT_EQ(readOutside(kDeveloper), 12);
    EXPECT_EQ(readOutside({kVid, next}), kOk);
    ASSERT_EQ(setSecret(cmd::SetDeveloperPWD, {kVid, kZero16}, kZero16), kOk);
    EXPECT_EQ(host->statusWord() & st::DeveloperPwdSet, 0);
}

TEST_F(Firmware, EndUserChangesThePinAndTheAdministratorClearsIt) {
    const Bytes16 next = run16(0xD0);
    EXPECT_EQ(setSecret(cmd::SetUserPWD, kDeveloper, next), 11);
    // End-user credentials carry no VID. Here the old PIN fails because the new one has not been
    // set yet.
    EXPECT_EQ(setSecret(cmd::SetUserPWD, {kNoVid, next}, next), 12);
    ASSERT_EQ(setSecret(cmd::SetUserPWD, kEndUser, next), kOk);
    // After the change the old PIN gives 12 and the new one works.
    EXPECT_EQ(cipher(cmd::Encrypt, kEndUser, kZero16).value()[1], 12);
    EXPECT_EQ(cipher(cmd::Encrypt, {kNoVid, next}, kZero16).value()[1], kOk);

    // The tool's PIN reset: VID and administrator password, no new PIN.
    ASSERT_EQ(setSecret(cmd::SetUserPWD, kAdmin, kZero16), kOk);
    EXPECT_EQ(host->statusWord() & st::PinSet, 0);
    // With PinSet clear, the zero PIN is accepted as the end-user credential for setting a new
    // PIN.
    ASSERT_EQ(setSecret(cmd::SetUserPWD, {kNoVid, kZero16}, kPin), kOk);
    EXPECT_NE(host->statusWord() & st::PinSet, 0);
}

TEST_F(Firmware, OnlyTheEndUserSetsTheUserKey) {
    EXPECT_EQ(setSecret(cmd::SetUserKEY, kAdmin, run16(1)), 11);
    // A wrong PIN gives 12 and leaves UserKeySet clear.
    EXPECT_EQ(setSecret(cmd::SetUserKEY, {kNoVid, kWrong.pwd}, run16(1)), 12);
    EXPECT_EQ(host->statusWord() & st::UserKeySet, 0);
    EXPECT_EQ(setSecret(cmd::SetUserKEY, kEndUser, run16(1)), kOk);
    EXPECT_NE(host->statusWord() & st::UserKeySet, 0);
}

// --- AES ---

Bytes16 hex16(const char* hex) {
    Bytes16 b{};
    for (size_t i = 0; i < 16; ++i) std::sscanf(hex + 2 * i, "%2hhx", &b[i]);
    return b;
}

TEST_F(Firmware, CipherIsAes128WithTheUserKey) {
    // Zero key until one is set: AES-128 of the zero block under the zero key.
    auto r = cipher(cmd::Encrypt, kAdmin, kZero16);
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[1], kOk);
    Bytes16 out{};
    std::copy_n(r->begin() + 2, 16, out.begin());
    // This is the well-known AES-128 result for the zero block under the zero key.
    EXPECT_EQ(out, hex16("66e94bd4ef8a2c3b884cfa59ca342b2e"));

    // FIPS-197 appendix C.1.
    ASSERT_EQ(setSecret(cmd::SetUserKEY, kEndUser, hex16("009e604a6e419cd6a010ed980eea3d8a")), kOk);
    const Bytes16 plain = hex16("00112233445566778899aabbccddeeff");
    const Bytes16 expected = hex16("69c4e0d86a7b0430d8cdb78070b4c55a");
    // Every level encrypts with the same user key, whoever set it.
    for (const Cred& c : {kAdmin, kDeveloper, kEndUser}) {
        r = cipher(cmd::Encrypt, c, plain);
        ASSERT_TRUE(r);
        std::copy_n(r->begin() + 2, 16, out.begin());
        EXPECT_EQ(out, expected);
    }
    r = cipher(cmd::Decrypt, kDeveloper, expected);
    std::copy_n(r->begin() + 2, 16, out.begin());
    EXPECT_EQ(out, plain);
    EXPECT_EQ(cipher(cmd::Decrypt, kWrong, expected).value()[1], 12);
}

// --- Permissions and reset ---

TEST_F(Firmware, PermissionsAreStoredAndTheFirstTwoReadBack) {
    // Setting permissions needs the administrator, so the developer gets 11.
    EXPECT_EQ(setPermissions(kDeveloper, {0x64, 0, 0, 0, 0}), 11);
    ASSERT_EQ(setPermissions(kAdmin, {0x64, 0xD3, 0x05, 0, 0}), kOk);
    const auto r = host->exchange(1, 2, Request(cmd::GetDataPermissions));
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[1], kOk);
    // Of the five stored bytes, only the first two come back, at indexes 2 and 3.
    EXPECT_EQ((*r)[2], 0x64);
    EXPECT_EQ((*r)[3], 0xD3);
}

TEST_F(Firmware, ResetReturnsToTheFreshStateKeepingIdentity) {
    ASSERT_EQ(setPermissions(kAdmin, {0x43, 0, 0, 0, 0}), kOk);
    ASSERT_EQ(host->write(kAdmin, 0, std::vector<uint8_t>{9, 9, 9}), kOk);
    ASSERT_EQ(setSecret(cmd::SetUserKEY, kEndUser, run16(1)), kOk);
    ASSERT_EQ(writeKeyPair(kAdmin, 64, 1), kOk);
    // The developer may not reset (11). The administrator reset below then clears the permissions,
    // memory, user key and key pair set up above.
    EXPECT_EQ(credCommand(cmd::ResetDevice, kDeveloper), 11);
    ASSERT_EQ(credCommand(cmd::ResetDevice, kAdmin), kOk);

    EXPECT_EQ(host->statusWord(), 0);
    const auto info = host->exchange(1, 2, Request(cmd::GetDeviceInfo));
    // The identity survives the reset: GetDeviceInfo still reports 32.
    EXPECT_EQ(proto::get16(*info, 5), 32);
    // After a reset the administrator password is zero, still used together with the VID.
    const Cred freshAdmin{kVid, kZero16};
    const auto [status, bytes] = host->read(freshAdmin, 0, 16);
    EXPECT_EQ(status, kOk);
    EXPECT_EQ(bytes, std::vector<uint8_t>(16, 0x20));
    EXPECT_EQ(host->exchange(1, 2, Request(cmd::GetDataPermissions)).value()[2], 0);
    // Status 60 is what a token with no key pair answers.
    EXPECT_EQ(readRsaWithPin(2, 0, kZero16).value()[1], 60);
}

// --- RSA key parts ---

TEST_F(Firmware, KeyPartsSetThePresenceBitOfTheirLength) {
    EXPECT_EQ(readRsaWithPin(2, 0, kZero16).value()[1], 60) << "no key pair";
    struct {
        size_t len;
        uint16_t bit;
    } lengths[] = {{32, st::Rsa256}, {64, st::Rsa512}, {128, st::Rsa1024}, {32, st::Rsa256}};
    for (const auto& l : lengths) {
        ASSERT_EQ(writeKeyPair(kAdmin, l.len, 5), kOk);
        EXPECT_EQ(host->statusWord() & st::AnyRsa, l.bit) << l.len;
    }
    // Parts of different lengths, or a zero modulus, are no key pair.
    ASSERT_EQ(writeRsaPart(kAdmin, 1, std::vector<uint8_t>(64, 7)), kOk);
    EXPECT_EQ(host->statusWord() & st::AnyRsa, 0);
    ASSERT_EQ(writeKeyPair(kAdmin, 64, 5), kOk);
    // Per the comment above, part 3 is the modulus, here all zero.
    ASSERT_EQ(writeRsaPart(kAdmin, 3, std::vector<uint8_t>(64, 0)), kOk);
    EXPECT_EQ(host->statusWord() & st::AnyRsa, 0);
}

TEST_F(Firmware, KeyPartsReadBackThePrivateExponentOnlyWithThePin) {
    ASSERT_EQ(writeKeyPair(kAdmin, 64, 9), kOk);
    for (uint8_t part = 1; part <= 3; ++part) {
        for (uint8_t chunk = 0; chunk < 4; ++chunk) {
            // Part 1 needs the PIN; parts 2 and 3 read with a zero PIN.
            const auto r = readRsaWithPin(part, chunk, part == 1 ? kPin : kZero16);
            ASSERT_TRUE(r);
            ASSERT_EQ((*r)[1], kOk) << int(part) << "/" << int(chunk);
            for (size_t i = 0; i < 16; ++i) {
                // The offset 16 * chunk continues writeKeyPair's byte index across chunks. For
                // part 1, chunk 2, byte 0 that is 9 + 31 + 32 = 72.
                EXPECT_EQ((*r)[2 + i], static_cast<uint8_t>(9 + part * 31 + 16 * chunk + i));
            }
        }
    }
    // The administrator password in the PIN place is refused with 12.
    EXPECT_EQ(readRsaWithPin(1, 0, kAdminPwd).value()[1], 12);
    EXPECT_EQ(readRsaWithPin(2, 4, kZero16).value()[1], 4) << "a 512-bit part has 4 chunks";
    EXPECT_EQ(readRsaWithPin(0, 0, kZero16).value()[1], 4);
}

TEST_F(Firmware, EndUserCannotReplaceTheAdministratorsKeysUntilTheyAreRemoved) {
    ASSERT_EQ(writeKeyPair(kAdmin, 64, 1), kOk);
    // Against keys the administrator wrote, the end user gets 131, the developer 11 and wrong
    // credentials 12. writeRsaPart stops at the first chunk that fails.
    EXPECT_EQ(writeRsaPart(kEndUser, 1, std::vector<uint8_t>(64, 3)), 131);
    EXPECT_EQ(writeRsaPart(kDeveloper, 1, std::vector<uint8_t>(64, 3)), 11);
    EXPECT_EQ(writeRsaPart(kWrong, 1, std::vector<uint8_t>(64, 3)), 12);

    // The tool's key removal: 16 zero chunks into slots 0-15 (parts 1 and 2).
    for (uint8_t slot = 0; slot < 16; ++slot) {
        // No second field is set, so each request writes a zero chunk into its slot.
        ASSERT_EQ(host->status(4, 1, Request(cmd::SetRSAKey).cred(kAdmin).byte(38, slot)), kOk);
    }
    EXPECT_EQ(host->statusWord() & st::AnyRsa, 0);
    // Part 3 was not zeroed, yet no key pair is reported.
    EXPECT_EQ(readRsaWithPin(3, 0, kZero16).value()[1], 60);

    // Once the keys are removed, the end user may write a pair and later replace it.
    ASSERT_EQ(writeKeyPair(kEndUser, 128, 2), kOk);
    EXPECT_EQ(host->statusWord() & st::AnyRsa, st::Rsa1024);
    ASSERT_EQ(writeKeyPair(kEndUser, 64, 3), kOk) << "the end user replaces their own keys";
    ASSERT_EQ(writeKeyPair(kAdmin, 64, 4), kOk) << "the administrator replaces anyone's";
}

// --- Faults and removal ---

TEST_F(Firmware, CrashedTokenAnswers19ButReportsItsState) {
    setFault("crashed");
    // A crashed token answers 19 to commands but still reports Crashed in its status word and
    // still echoes DeviceReady.
    EXPECT_EQ(host->read(kAdmin, 0, 4).first, 19);
    EXPECT_EQ(credCommand(cmd::EnableDevice, kAdmin), 19);
    EXPECT_EQ(host->statusWord() & st::Crashed, st::Crashed);
    EXPECT_EQ(host->exchange(1, 1, Request(cmd::DeviceReady)).value()[1], cmd::DeviceReady);
    setFault("none");
    EXPECT_EQ(host->read(kAdmin, 0, 4).first, kOk);
}

TEST_F(Firmware, NotReadyTokenDoesNotEchoAndIsBusy) {
    setFault("not-ready");
    EXPECT_NE(host->exchange(1, 1, Request(cmd::DeviceReady)).value()[1], cmd::DeviceReady);
    // The not-ready token answers 8 to a read, while GetDeviceInfo still succeeds.
    EXPECT_EQ(host->read(kAdmin, 0, 4).first, 8);
    EXPECT_EQ(host->exchange(1, 2, Request(cmd::GetDeviceInfo)).value()[1], kOk);
}

TEST_F(Firmware, NoReplyFaultLosesRequests) {
    setFault("no-reply");
    EXPECT_FALSE(host->exchange(1, 2, Request(cmd::GetDeviceInfo)));
    EXPECT_FALSE(
        host->exchange(4, 1, Request(cmd::WriteData).cred(kAdmin).byte(34, 1).byte(24, 1)));
    setFault("none");
    // The lost write left the fresh 0x20 in place.
    EXPECT_EQ(host->read(kAdmin, 0, 1).second, std::vector<uint8_t>{0x20}) << "nothing was written";
}

TEST_F(Firmware, DelayFaultSlowsReplies) {
    setFault("delay=60");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(host->exchange(1, 2, Request(cmd::GetDeviceInfo)).value()[1], kOk);
    // Only the lower bound of the delay is checked.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
}

TEST_F(Firmware, UnpluggedTokenGivesNoReplyUntilPluggedBack) {
    const std::string plugged = dir.file("t1.token"), unplugged = dir.file("t1.unplugged");
    // Renaming the file to .unplugged makes the already open host lose the token; renaming it back
    // restores it.
    ASSERT_EQ(std::rename(plugged.c_str(), unplugged.c_str()), 0);
    EXPECT_FALSE(host->exchange(1, 2, Request(cmd::GetDeviceInfo)));
    ASSERT_EQ(std::rename(unplugged.c_str(), plugged.c_str()), 0);
    EXPECT_TRUE(host->exchange(1, 2, Request(cmd::GetDeviceInfo)));
    // Unplugged between the request and the reply read.
    proto::Packet p{};
    p[0] = 1;
    p[1] = cmd::GetDeviceInfo;
    proto::requestTransform(p, proto::serialKey("0A1B2C3D"));
    ASSERT_TRUE(host->device().setFeature(std::span<const uint8_t>(p.data(), 3)));
    // The request was accepted, but the token is unplugged before its reply is read, so the get
    // fails.
    ASSERT_EQ(std::rename(plugged.c_str(), unplugged.c_str()), 0);
    std::array<uint8_t, 18> r{2};
    EXPECT_FALSE(host->device().getFeature(r));
}

TEST_F(Firmware, TokenUsesItsOwnSerialForTheTransforms) {
    // A host that keys the transforms with another serial cannot be understood.
    Host other(dir.path(), "0A1B2C3D", "0A1B2C3E");
    ASSERT_TRUE(other.opened());
    const auto r = other.exchange(1, 2, Request(cmd::GetDeviceInfo));
    // Either no reply or a status other than success counts as not understood.
    EXPECT_TRUE(!r || (*r)[1] != kOk);
}

}  // namespace
}  // namespace vt_test
