// The programming sequence on a token run by the virtual token's firmware: recipes to step and
// command traces, a failure injected at every exchange, and the token's state afterwards.
#include <gtest/gtest.h>

#include "builder/model/ProgrammingSequence.h"
#include "builder/model/clsBuilderAPI.h"
#include "tests/integration/builder/BuilderFixture.h"

namespace zerda::builder {
namespace {

namespace cmd = wire::cmd;
namespace st = wire::status;

// Dotted 16-byte values, as in the recipes: new admin password, developer password and the PIN.
constexpr std::u16string_view kAdmin = u"65.100.109.105.110.0.0.0.0.0.0.0.0.0.0.0";
constexpr std::u16string_view kDev = u"68.101.118.0.0.0.0.0.0.0.0.0.0.0.0.0";
constexpr std::u16string_view kPin = u"49.50.51.52.0.0.0.0.0.0.0.0.0.0.0.0";
// 64 hex digits, which helloBytes turns into the 32 bytes expected in the token's memory.
constexpr std::u16string_view kHello =
    u"48656C6C6F2C20746F6B656E2120202020202020202020202020202020202021";

// Builds a recipe with fixed passwords, data and partitions; only the PIN mode, the user key mode
// and the RSA length code vary.
TokenConfig recipe(uint8_t pinMode, uint8_t keyMode, uint8_t rsa) {
    TokenConfig c;
    c.VID = u"1.2.3.4";
    c.APWD = kAdmin;
    c.DPWD = kDev;
    // Other PIN modes leave UPWD empty.
    if (pinMode == kPinSet) c.UPWD = kPin;  // keep: the fresh token's empty PIN
    c.UPWDmode = pinMode;
    c.UKEYmode = keyMode;
    c.RSAKeyLen = rsa;
    c.DATA = kHello;
    c.Partition[0] = {kSizeCode8, kLevelEveryone, kLevelAdmin};
    c.Partition[1] = {kSizeCode16, kLevelEndUser, kLevelEndUser};
    return c;
}

vtoken::Bytes16 bytesOf(std::u16string_view dotted) {
    // Starts from all zero bytes, the same form as the fields of a fresh token state.
    vtoken::Bytes16 b{};
    DottedToBytes(dotted, b);
    return b;
}

std::vector<uint8_t> helloBytes() {
    std::vector<uint8_t> m;
    // Each pair of hex digits gives one byte, so the 64 digits of kHello give 32 bytes.
    for (size_t i = 0; i < kHello.size(); i += 2) {
        m.push_back(static_cast<uint8_t>(HexPairValue(kHello[i], kHello[i + 1])));
    }
    return m;
}

class SequenceTest : public testing::FirmwareTokenTest {
  protected:
    void SetUp() override {
        FirmwareTokenTest::SetUp();
        // Messages are compared as English text.
        setLanguage(Language::English);
    }
};

TEST_F(SequenceTest, RecipesToStepsAndTokenState) {
    struct Case {
        const char* name;
        TokenConfig c;
        std::vector<int> steps;
        int total;
        uint16_t flags;
        vtoken::Bytes16 pin;
    };
    // The third case also stores the RSA key at the end user's level.
    TokenConfig byUser = recipe(kPinReset, kKeyRandom, 1);
    byUser.RSAbyUser = true;
    // Step traces differ only in their optional steps: setting the PIN adds 12 and 4, resetting it
    // adds 5 and 4, and an RSA length adds 6 and 9, so the totals are 6, 9 and 9.
    const Case cases[] = {
        {"keep, keep, no RSA",
         recipe(kPinKeep, kKeyKeep, 0),
         {1, 2, 3, 10, 11, 13},
         6,
         st::AdminPwdSet | st::DeveloperPwdSet,
         {}},
        {"set PIN, random key, 512 bits",
         recipe(kPinSet, kKeyRandom, 2),
         {1, 2, 3, 12, 4, 10, 11, 6, 9},
         9,
         st::AdminPwdSet | st::DeveloperPwdSet | st::PinSet | st::UserKeySet | st::Rsa512,
         bytesOf(kPin)},
        {"reset PIN, random key, 256 bits by the user",
         byUser,
         {1, 2, 3, 5, 4, 10, 11, 6, 9},
         9,
         st::AdminPwdSet | st::DeveloperPwdSet | st::UserKeySet | st::Rsa256,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plugFirmware(testing::freshToken());
        std::vector<ProgressLine> lines;
        const ProgramResult r =
            programToken(c.c, [&](const ProgressLine& l) { lines.push_back(l); });
        EXPECT_TRUE(r.ok) << toUtf8(r.message);
        EXPECT_EQ(r.trace, c.steps);
        EXPECT_EQ(r.message, u"Writing device finished.");
        // There is one progress line per step, and the last line reaches the total.
        ASSERT_EQ(lines.size(), c.steps.size());
        EXPECT_EQ(lines.back().level, c.total);
        EXPECT_EQ(lines.back().total, c.total);
        EXPECT_EQ(lines.front().text, u"Setting admin password ...");

        EXPECT_EQ(state_.statusWord(), c.flags);
        EXPECT_EQ(state_.adminPwd, bytesOf(kAdmin));
        EXPECT_EQ(state_.devPwd, bytesOf(kDev));
        EXPECT_EQ(state_.pin, c.pin);
        // All recipes share the same partitions, so the permission bytes are the same in every
        // case.
        EXPECT_EQ(state_.permissions, (std::array<uint8_t, 5>{0x43, 0xF4, 0, 0, 0}));
        EXPECT_EQ(state_.memory, helloBytes());
        // Each case ends its session and clears the recorded requests, so the next case starts on
        // a new fresh token with an empty trace.
        devices::finish();
        device_->clearRecords();
    }
}

TEST_F(SequenceTest, PartsOfTheKeyPairGoOutBackToBackAndTheAdminHoldsThem) {
    plugFirmware(testing::freshToken());
    ASSERT_TRUE(programToken(recipe(kPinKeep, kKeyKeep, 2)).ok);
    const std::vector<uint8_t> sent = commands();
    // With RSA length code 2 the key pair goes out as the last 12 requests, all of them SetRSAKey
    // with no other command between them.
    const std::vector<uint8_t> tail(sent.end() - 12, sent.end());
    EXPECT_EQ(tail, std::vector<uint8_t>(12, cmd::SetRSAKey));
    EXPECT_TRUE(state_.rsaByAdmin);
    for (size_t i = sent.size() - 12; i < sent.size(); ++i) {
        // Byte 2 of each of those requests must be 1.
        EXPECT_EQ(device_->request(i)[2], 1) << "the recipe's VID with the new admin password";
    }
}

TEST_F(SequenceTest, AFailureAtAnyExchangeStopsTheSequenceThere) {
    const TokenConfig c = recipe(kPinSet, kKeyRandom, 1);
    plugFirmware(testing::freshToken());
    // A first successful run counts the exchanges; each later round then fails exactly one of
    // them.
    ASSERT_TRUE(programToken(c).ok);
    const size_t exchanges = device_->requestCount();
    ASSERT_GT(exchanges, 10u);

    for (size_t k = 0; k < exchanges; ++k) {
        SCOPED_TRACE(k);
        devices::finish();
        plugFirmware(testing::freshToken());
        device_->clearRecords();
        failExchange(k);
        const ProgramResult r = programToken(c);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, err::UsbIo);
        EXPECT_EQ(toUtf8(r.message).rfind("Error", 0), 0u) << toUtf8(r.message);
        EXPECT_NE(r.message.find(u"Error in USB IO"), std::u16string::npos) << toUtf8(r.message);
        // Exactly k+1 requests mean the k-th failed one was the last sent.
        EXPECT_EQ(device_->requestCount(), k + 1) << "nothing is sent after the failure";
        // The token lock must be free again after every failure.
        EXPECT_TRUE(lockIsFree());
        if (k == 0) {
            EXPECT_EQ(state_.statusWord(), 0) << "a failed first step leaves the token fresh";
        }
    }
}

TEST_F(SequenceTest, WrongAdministratorPasswordFailsAtStepTwo) {
    vtoken::TokenState s = testing::freshToken();
    // The token already holds an admin password that differs from the recipe's, so step 2 must
    // fail.
    s.adminPwd = bytesOf(u"7.7.7");
    s.flags = st::AdminPwdSet;
    plugFirmware(s);
    const ProgramResult r = programToken(recipe(kPinSet, kKeyRandom, 2));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.trace, (std::vector<int>{1, 2}));
    // The two parts of the message are joined by a carriage return.
    EXPECT_EQ(r.message, u"Error in setting Administrator Password: \rInvalid VID or Password");
    // Only the SetAdminPWD request was sent, and it was refused.
    EXPECT_EQ(commands(), std::vector<uint8_t>{cmd::SetAdminPWD});
    EXPECT_EQ(state_.adminPwd, bytesOf(u"7.7.7"));
}

TEST_F(SequenceTest, RecipeValuesOutOfRangeAreRefusedBeforeAnythingIsSent) {
    struct Case {
        const char* name;
        TokenConfig c;
        std::u16string message;
    };
    TokenConfig size0 = recipe(kPinKeep, kKeyKeep, 0);
    size0.Partition[0].size = 0;
    TokenConfig size9 = size0;
    size9.Partition[0].size = kSizeCode8;
    size9.Partition[1].size = 9;
    TokenConfig rsa4 = recipe(kPinKeep, kKeyKeep, 4);
    TokenConfig pin3 = recipe(3, kKeyKeep, 0);
    const std::u16string incompatible = u"Error in writing data section: Incompatible config";
    const Case cases[] = {
        {"partition 1 size code 0", size0, incompatible},
        {"partition 2 size code 9", size9, incompatible},
        {"PIN mode 3", pin3, incompatible},
        {"RSA key length code 4", rsa4,
         u"Error in generating RSA key pair: Invalid RSA Key Length"},
    };
    // One token serves all cases, because none of them may send anything.
    plugFirmware(testing::freshToken());
    for (const Case& c : cases) {
        const ProgramResult r = programToken(c.c);
        EXPECT_FALSE(r.ok) << c.name;
        // Each bad value is caught at step 1, and the message names the step that the value
        // belongs to.
        EXPECT_EQ(r.trace, std::vector<int>{1}) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
    }
    EXPECT_EQ(device_->requestCount(), 0u);
    TokenConfig whole = recipe(kPinKeep, kKeyKeep, 0);
    whole.Partition[0].size = kSizeCodeEnd;
    whole.Partition[1].size = 0;
    // With partition 1 at kSizeCodeEnd, a size code of 0 for partition 2 is accepted.
    EXPECT_TRUE(programToken(whole).ok) << "partition 2 is not reached after a 32-byte partition 1";
}

TEST_F(SequenceTest, UserLevelStepsUseThePinTheTokenHoldsNow) {
    // The token holds an old PIN; the recipe resets it and keeps a different UPWD.
    vtoken::TokenState s = testing::freshToken();
    s.pin = bytesOf(u"9.9.9.9");
    s.flags = st::PinSet;
    plugFirmware(s);
    TokenConfig c = recipe(kPinReset, kKeyRandom, 1);
    c.UPWD = kPin;
    c.RSAbyUser = true;
    const ProgramResult r = programToken(c);
    ASSERT_TRUE(r.ok) << toUtf8(r.message);
    // The reset leaves the PIN empty rather than the recipe's UPWD.
    EXPECT_EQ(state_.pin, vtoken::Bytes16{});
    EXPECT_FALSE(state_.rsaByAdmin) << "stored at the end user's level";
    // No wrong tries means each user-level step gave the PIN the token held at that moment.
    EXPECT_EQ(state_.wrongTries, 0);
}

TEST_F(SequenceTest, PersianMessages) {
    setLanguage(Language::Persian);
    plugFirmware(testing::freshToken());
    const ProgramResult r = programToken(recipe(kPinKeep, kKeyKeep, 0));
    // English is restored right after the call, before any expectation is checked.
    setLanguage(Language::English);
    EXPECT_EQ(r.message, u"برنامه ريزي به پايان رسيد");
}

}  // namespace
}  // namespace zerda::builder
