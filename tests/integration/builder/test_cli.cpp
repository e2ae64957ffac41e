// zerda-builder end to end on virtual token files: a supervisor's recipe, tokens programmed one by
// one, in a batch with a failing token, and as they are plugged in while the tool runs.
#include <gtest/gtest.h>

#include <csignal>

#include "builder/model/BuilderText.h"
#include "core/commands/ZerdaTokenUnitCredentials.h"
#include "core/commands/ZerdaTokenUnitData.h"
#include "tests/integration/builder/BuilderFixture.h"
#include "tests/integration/builder/CliRunner.h"

namespace zerda::testing {
namespace {

// Supervisor password of the recipe file; the supervisor may show it with secrets revealed and
// convert it.
constexpr const char* kSupervisor = "boss-password";
// Operator password of the recipe, the one that programming runs read on standard input.
constexpr const char* kOperator = "line-7";
constexpr std::u16string_view kNewAdmin = u"21.22.23.24.25.26.27.28.29.30.31.32.33.34.35.36";
constexpr std::u16string_view kNewPin = u"49.50.51.52.0.0.0.0.0.0.0.0.0.0.0.0";  // "1234"

// Each test starts from a fresh token directory and one recipe made by the CLI itself with "new".
class CliTest : public VirtualTokenTest {
  protected:
    void SetUp() override {
        VirtualTokenTest::SetUp();
        tokens_ = dir_.path() + "/tokens";
        std::filesystem::create_directory(tokens_);
        recipe_ = dir_.path() + "/recipe.zkf";
        // Standard input answers the prompts of "new" in order: supervisor password, operator
        // password, an empty line, the new admin password, "Dev-Pass" and then "1234", the PIN
        // that kNewPin holds.
        CliProcess make(
            dir_.path(), tokens_,
            {"new", recipe_, "--vid", "1.2.3.4", "--pin-mode", "set", "--user-key", "random",
             "--partition1", "16,everyone,admin", "--partition2", "16,user,user", "--data-text",
             "made by the CLI test", "--rsa", "256", "--rsa-by-user", "yes"},
            std::string(kSupervisor) + "\n" + kOperator + "\n\n" + builder::toUtf8(kNewAdmin) +
                "\nDev-Pass\n1234\n");
        // A failed assert here ends the test before its body runs, with the tool's error output as
        // the message.
        ASSERT_EQ(make.wait(), 0) << make.err();
    }

    // Plugging a token means creating its file in the watched directory.
    void plug(const std::string& name, const vtoken::TokenState& s) {
        ASSERT_TRUE(vtoken::createTokenFile(tokens_ + "/" + name + ".token", s));
    }
    vtoken::TokenState token(const std::string& name) {
        vtoken::TokenFile f(tokens_ + "/" + name + ".token");
        // A missing or unreadable file gives a default state, so later checks fail instead of
        // crashing.
        return f.read().value_or(vtoken::TokenState{});
    }
    int run(const std::vector<std::string>& args, const std::string& input,
            std::string* out = nullptr, std::string* err = nullptr) {
        // File descriptor 3 gets empty input, and the default 30 s limit applies, so a hang
        // returns -1.
        CliProcess p(dir_.path(), tokens_, args, input);
        const int status = p.wait();
        if (out) *out = p.out();
        if (err) *err = p.err();
        return status;
    }

    std::string tokens_, recipe_;
};

TEST_F(CliTest, ProgramTurnsAFreshTokenIntoOneTheLibraryUses) {
    plug("t1", freshToken("0A1B2C3D"));
    std::string out, err;
    ASSERT_EQ(run({"program", recipe_, "--serial", "0A1B2C3D"}, std::string(kOperator) + "\n", &out,
                  &err),
              0)
        << out << err;
    EXPECT_EQ(out, "0A1B2C3D programmed\n");

    // Opens the same token files in the test process through the library, to check the result as a
    // user of the token would.
    openVirtualTokens(tokens_);
    devices::registry()->SelectDevice(u"0A1B2C3D");
    ASSERT_EQ(errNo(), err::Ok);
    // The 20-character data text is split over the partitions: partition 1 holds 16 bytes and is
    // read with the recipe's VID and new admin password, giving "made by the CLI ".
    const auto text = tokenunit::GetDataBlockStr(u"1.2.3.4", kNewAdmin, 0, 16);
    ASSERT_TRUE(text) << int(errNo());
    EXPECT_EQ(*text, u"made by the CLI ");
    // The remaining 4 characters sit at offset 16 in partition 2, which is read at the end user's
    // level with the PIN from the recipe.
    const auto userPart = tokenunit::GetDataBlockStr(u"0.0.0.0", kNewPin, 16, 4);
    ASSERT_TRUE(userPart) << "the end user's partition opens with the recipe's PIN";
    EXPECT_EQ(*userPart, u"test");
    EXPECT_TRUE(tokenunit::GetEncryption(u"0.0.0.0", kNewPin, u"1.2.3", 1));
    // "--rsa 256" on the recipe leaves the Rsa256 bit in the token's status word.
    EXPECT_EQ(token("t1").statusWord() & st::Rsa256, st::Rsa256);
}

TEST_F(CliTest, SecretsFromAFileDescriptor) {
    plug("t1", freshToken("0A1B2C3D"));
    // Standard input carries a wrong text on purpose: success shows that the operator password was
    // read from descriptor 3 alone.
    CliProcess p(dir_.path(), tokens_, {"program", recipe_, "--all", "--password-fd", "3"},
                 "not this\n", std::string(kOperator) + "\n");
    EXPECT_EQ(p.wait(), 0) << p.err();
    EXPECT_EQ(p.out(), "0A1B2C3D programmed\n");
}

TEST_F(CliTest, ABatchGoesOnPastAFailingToken) {
    plug("a", freshToken("00000001"));
    // Token 00000002 already has an admin password the recipe doesn't know, so setting the admin
    // password must fail on it.
    vtoken::TokenState taken = freshToken("00000002");
    taken.adminPwd = run16(9);
    taken.flags = st::AdminPwdSet;
    plug("b", taken);
    plug("c", freshToken("00000003"));
    const std::string log = dir_.path() + "/program.log";
    std::string out, err;
    // One failed token makes the exit status 1, yet the tokens before and after it are still
    // programmed.
    EXPECT_EQ(
        run({"program", recipe_, "--all", "--log", log}, std::string(kOperator) + "\n", &out, &err),
        1)
        << err;
    EXPECT_NE(out.find("00000001 programmed\n"), std::string::npos) << out;
    EXPECT_NE(out.find("00000002 failed: Error in setting Administrator Password:  Invalid VID or "
                       "Password\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("00000003 programmed\n"), std::string::npos) << out;
    // The failing token keeps its old admin password.
    EXPECT_EQ(token("b").adminPwd, run16(9));

    const std::string logText = TempDir::read(log);
    // The log has one line per token, and none of the secrets typed into "new" (the start of the
    // new admin password, the developer password, the PIN) or the operator password appear in it.
    EXPECT_EQ(std::count(logText.begin(), logText.end(), '\n'), 3);
    for (const char* secret : {kOperator, "21.22.23", "Dev-Pass", "1234"}) {
        EXPECT_EQ(logText.find(secret), std::string::npos) << secret;
    }
}

// Token w2 is plugged only after w1 is reported, so both arrive while the tool is already waiting;
// "--count 2" then ends the run with status 0.
TEST_F(CliTest, WatchProgramsTokensPluggedInWhileItRuns) {
    CliProcess watch(dir_.path(), tokens_, {"program", recipe_, "--watch", "--count", "2"},
                     std::string(kOperator) + "\n");
    ASSERT_TRUE(watch.waitForOutput("Waiting for tokens", std::chrono::seconds(10))) << watch.err();
    plug("w1", freshToken("0000AAAA"));
    ASSERT_TRUE(watch.waitForOutput("0000AAAA programmed", std::chrono::seconds(10)))
        << watch.out();
    plug("w2", freshToken("0000BBBB"));
    EXPECT_EQ(watch.wait(std::chrono::seconds(20)), 0) << watch.out() << watch.err();
    EXPECT_NE(watch.out().find("0000BBBB programmed"), std::string::npos) << watch.out();
    EXPECT_EQ(token("w2").statusWord() & st::AdminPwdSet, st::AdminPwdSet);
}

TEST_F(CliTest, WatchEndsOnSigterm) {
    CliProcess watch(dir_.path(), tokens_, {"program", recipe_, "--watch"},
                     std::string(kOperator) + "\n");
    ASSERT_TRUE(watch.waitForOutput("Waiting for tokens", std::chrono::seconds(10)));
    watch.signal(SIGTERM);
    // SIGTERM ends watching with exit status 0 within 5 s.
    EXPECT_EQ(watch.wait(std::chrono::seconds(5)), 0);
}

TEST_F(CliTest, ShowMasksSecretsAndTheOperatorSeesNothing) {
    std::string out, err;
    ASSERT_EQ(run({"show", recipe_}, std::string(kSupervisor) + "\n", &out), 0);
    // Without --reveal the supervisor sees that the admin password is set, but not its value.
    EXPECT_NE(out.find("New admin password      set (hidden"), std::string::npos) << out;
    EXPECT_EQ(out.find("21.22.23"), std::string::npos);
    ASSERT_EQ(run({"show", recipe_, "--reveal"}, std::string(kSupervisor) + "\n", &out), 0);
    EXPECT_NE(out.find(builder::toUtf8(kNewAdmin)), std::string::npos) << out;
    // An operator asking for --reveal gets status 1 and no secret on standard output.
    EXPECT_EQ(run({"show", recipe_, "--reveal"}, std::string(kOperator) + "\n", &out, &err), 1);
    EXPECT_EQ(out.find("21.22.23"), std::string::npos) << out;
    // A wrong password can't open the file at all.
    EXPECT_EQ(run({"show", recipe_}, "wrong\n", &out, &err), 1);
    EXPECT_NE(err.find("Error in opening file."), std::string::npos) << err;
}

TEST_F(CliTest, ConvertRoundTripsThroughXml) {
    const std::string xml = dir_.path() + "/recipe.xml", again = dir_.path() + "/again.zkf";
    ASSERT_EQ(run({"convert", recipe_, xml}, std::string(kSupervisor) + "\n"), 0);
    // Converting back from XML asks for new supervisor and operator passwords, "s2" and "o2", for
    // the new file.
    ASSERT_EQ(run({"convert", xml, again}, "s2\no2\n"), 0);
    std::string a, b;
    run({"show", recipe_, "--reveal"}, std::string(kSupervisor) + "\n", &a);
    run({"show", again, "--reveal"}, "s2\n", &b);
    // Revealed listings are compared from their first newline on, so everything after the first
    // line must match.
    EXPECT_EQ(a.substr(a.find('\n')), b.substr(b.find('\n')));
    EXPECT_EQ(run({"convert", recipe_, xml}, std::string(kOperator) + "\n"), 1)
        << "an Operator may not turn the recipe into plain text";
}

TEST_F(CliTest, UsageErrors) {
    struct Case {
        std::vector<std::string> args;
    };
    // Each argument list must be refused as a usage error with exit status 2, before any token or
    // recipe file is touched.
    const Case cases[] = {
        {{"program", "r.zkf"}},
        {{"program", "r.zkf", "--all", "--watch"}},
        {{"program", "r.zkf", "--all", "--count", "2"}},
        {{"new", "x.zkf", "--vid", "000.0.0.0"}},
        {{"new", "x.zkf", "--vid", "1.2.3.4", "--rsa", "2048"}},
        {{"reset", "--serial", "0A1B2C3D"}},
        {{"frobnicate"}},
    };
    for (const Case& c : cases) {
        std::string out, err;
        EXPECT_EQ(run(c.args, "", &out, &err), 2) << c.args[0] << " " << err;
    }
    std::string out;
    // Help exits with 0 and lists the --password-fd option.
    EXPECT_EQ(run({"program", "--help"}, "", &out), 0);
    EXPECT_NE(out.find("--password-fd"), std::string::npos);
}

TEST_F(CliTest, EnableResetAndClearPin) {
    vtoken::TokenState s = freshToken("0A1B2C3D");
    s.adminPwd = kAdminBytes;
    s.pin = kPinBytes;
    // The token starts disabled, with a known admin password and PIN, so the enable, clear-pin and
    // reset verbs each have something to change.
    s.flags = st::AdminPwdSet | st::PinSet | st::Disabled;
    plug("d", s);
    const std::vector<std::string> id = {"--serial", "0A1B2C3D", "--vid", "1.2.3.4"};
    auto with = [&](const char* verb) {
        std::vector<std::string> a{verb};
        a.insert(a.end(), id.begin(), id.end());
        return a;
    };
    const std::string admin = Narrow(kAdminPwd) + "\n";
    std::string out;
    // A wrong admin password fails with status 1 and leaves the token disabled for the next call.
    EXPECT_EQ(run(with("enable"), "wrong\n", &out), 1);
    EXPECT_EQ(out, "0A1B2C3D Error in enabling:Invalid VID or Password\n");
    EXPECT_EQ(run(with("enable"), admin, &out), 0);
    EXPECT_EQ(out, "0A1B2C3D Device has been enabled successfuly\n");
    EXPECT_EQ(token("d").flags & st::Disabled, 0);
    // Each later verb reuses the same token and the correct admin password, and its effect is
    // checked on the token file.
    EXPECT_EQ(run(with("clear-pin"), admin, &out), 0);
    EXPECT_EQ(token("d").pin, vtoken::Bytes16{});
    EXPECT_EQ(run(with("reset"), admin, &out), 0);
    EXPECT_EQ(token("d").adminPwd, vtoken::Bytes16{});
}

}  // namespace
}  // namespace zerda::testing
