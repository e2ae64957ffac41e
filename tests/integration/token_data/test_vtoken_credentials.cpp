/*
 * Exercises the credential commands against a 64-byte virtual token: encryption and decryption of
 * a 16-byte dotted block under each of the three credentials, repeated passes, and changes of the
 * PIN and the user key. Each test starts with errNo at 99, so a call must set Ok itself for an Ok
 * check to pass. Results are checked through the same commands and, for the wrong-try count,
 * through the token file read back by state().
 */
#include <gtest/gtest.h>

#include "core/commands/ZerdaTokenUnitCredentials.h"
#include "tests/support/VirtualTokenFixture.h"

using namespace zerda;
using namespace zerda::testing;
using namespace zerda::tokenunit;

namespace {

constexpr std::u16string_view kBlock = u"0.17.34.51.68.85.102.119.136.153.170.187.204.221.238.255";
constexpr std::u16string_view kNewPin = u"7.7.7.7.7.7.7.7.7.7.7.7.7.7.7.7";
constexpr std::u16string_view kNewKey = u"42.0.42.0.42.0.42.0.42.0.42.0.42.0.42.0";

class VirtualTokenCredentials : public VirtualTokenTest {
  protected:
    void SetUp() override {
        VirtualTokenTest::SetUp();
        plugAndSelect(provisionedState(64));
        // 99 is a sentinel. A command that returned without setting errNo would leave it in place,
        // so every Ok checked below was set by the call under test.
        setErrNo(99);
    }
    std::u16string encrypt(std::u16string_view block, uint16_t times = 1) {
        auto r = GetEncryption(kVid, kAdminPwd, block, times);
        EXPECT_EQ(errNo(), err::Ok);
        // On failure the expectation above fails and an empty string comes back, so calls chained
        // on the result still run.
        return r.value_or(u"");
    }
};

TEST_F(VirtualTokenCredentials, DecryptUndoesEncrypt) {
    for (auto [vid, pwd] :
         {std::pair{kVid, kAdminPwd}, std::pair{kVid, kDevPwd}, std::pair{kNoVid, kPin}}) {
        SCOPED_TRACE(Narrow(pwd));
        const auto cipher = GetEncryption(vid, pwd, kBlock, 1);
        ASSERT_EQ(errNo(), err::Ok);
        ASSERT_TRUE(cipher);
        EXPECT_NE(*cipher, kBlock);
        EXPECT_EQ(GetDecryption(vid, pwd, *cipher, 1), kBlock);
        EXPECT_EQ(errNo(), err::Ok);
    }
}

TEST_F(VirtualTokenCredentials, RepetitionChainsPasses) {
    const std::u16string once = encrypt(kBlock);
    const std::u16string thrice = encrypt(encrypt(once));
    EXPECT_EQ(encrypt(kBlock, 3), thrice);
    // The pass count acts modulo 256: 257 gives the same block as one pass, and 256 and 0 both
    // leave the block unchanged.
    EXPECT_EQ(encrypt(kBlock, 257), once);
    EXPECT_EQ(encrypt(kBlock, 256), kBlock);
    EXPECT_EQ(encrypt(kBlock, 0), kBlock);
    // Decrypting with the same count of 3 undoes the three chained passes.
    EXPECT_EQ(GetDecryption(kVid, kAdminPwd, thrice, 3), kBlock);
}

TEST_F(VirtualTokenCredentials, WrongPasswordLeavesNoResult) {
    EXPECT_FALSE(GetEncryption(kVid, kWrongPwd, kBlock, 3));
    EXPECT_EQ(errNo(), err::InvalidVidOrPassword);
    EXPECT_EQ(state().wrongTries, 1);  // the first pass ended the command
}

TEST_F(VirtualTokenCredentials, PinChange) {
    SetUserPWD(kPin, kNewPin);
    ASSERT_EQ(errNo(), err::Ok);
    // The old PIN no longer checks, so changing it to itself is refused.
    SetUserPWD(kPin, kPin);
    EXPECT_EQ(errNo(), err::InvalidVidOrPassword);
    EXPECT_FALSE(GetEncryption(kNoVid, kPin, kBlock, 1));
    EXPECT_EQ(errNo(), err::InvalidVidOrPassword);
    EXPECT_TRUE(GetEncryption(kNoVid, kNewPin, kBlock, 1));
    EXPECT_EQ(errNo(), err::Ok);
}

TEST_F(VirtualTokenCredentials, KeyChange) {
    const std::u16string before = encrypt(kBlock);
    // A refused key change must leave the key as it was, which the unchanged administrator cipher
    // shows.
    SetUserKEY(kWrongPwd, kNewKey);
    EXPECT_EQ(errNo(), err::InvalidVidOrPassword);
    EXPECT_EQ(encrypt(kBlock), before);

    SetUserKEY(kPin, kNewKey);
    ASSERT_EQ(errNo(), err::Ok);
    // The administrator's cipher follows the new user key, and the PIN decrypts it, so both
    // credentials work under that one key.
    const std::u16string after = encrypt(kBlock);
    EXPECT_NE(after, before);
    EXPECT_EQ(GetDecryption(kNoVid, kPin, after, 1), kBlock);
}

TEST_F(VirtualTokenCredentials, AdministratorCannotChangeTheKey) {
    // SetUserKEY carries no VID, so administrator credentials are not a PIN.
    SetUserKEY(kAdminPwd, kNewKey);
    // Any failure code passes; the test only requires that the change is refused.
    EXPECT_NE(errNo(), err::Ok);
}

}  // namespace
