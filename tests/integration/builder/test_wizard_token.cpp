// The wizard's pages that act on the selected token, the reset dialog at both levels of a recipe,
// and the status panel, on a token run by the virtual token's firmware.
#include <gtest/gtest.h>

#include "builder/model/ActionFlow.h"
#include "builder/model/ConfigFile.h"
#include "builder/model/DevicePanel.h"
#include "builder/model/ResetActions.h"
#include "tests/integration/builder/BuilderFixture.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempDir.h"

namespace zerda::builder {
namespace {

namespace cmd = wire::cmd;
namespace st = wire::status;

// Drives the wizard's ActionFlow, the reset actions, the status reader, DeviceList and
// StatusAlerts against a token emulated by firmware, checking both the dialogs shown and what the
// token ends up storing. WizardTokenTest binds scripted dialogs and a TokenDetail to one
// ActionFlow, so each test queues dialog answers before calling Next, PasswordSet, WriteDevice and
// similar, then inspects dialogs_, detail_, the firmware's state_ and the device's recorded
// requests. textBytes builds the zero-padded 16-byte field that the token's password and PIN slots
// are compared with, and manualTo walks manual mode page by page to a chosen page.
vtoken::Bytes16 textBytes(const std::string& text) {
    vtoken::Bytes16 b{};
    std::copy(text.begin(), text.end(), b.begin());
    return b;
}

class WizardTokenTest : public testing::FirmwareTokenTest {
  protected:
    void SetUp() override {
        FirmwareTokenTest::SetUp();
        // The expectations compare English message texts, so the language is fixed before any test
        // runs.
        setLanguage(Language::English);
    }
    // Mode 4 up to the page, with the token's VID and an empty current password.
    void manualTo(int target, int pinMode = kPinKeep) {
        flow_.ChooseMode(4);
        flow_.fields().vidField = u"1  .2  .3  .4  ";
        // The guard stops the walk after 20 steps, so a page that refuses to advance ends the loop
        // instead of spinning; the caller's page checks then fail.
        for (int guard = 0; flow_.page() != target && guard < 20; ++guard) {
            PageFields& f = flow_.fields();
            // Keep choices on the PIN and key pages let the walk pass them without changing the
            // token.
            if (flow_.page() == page::UserPwdMode) f.pinMode = pinMode;
            if (flow_.page() == page::UserKeyMode) f.keyMode = kKeyKeep;
            // One yes is queued per step, to answer any confirmation that page may raise.
            dialogs_.confirms.push_back(true);
            flow_.Next();
        }
        // Unused answers are dropped so they cannot answer questions the test asks later.
        dialogs_.confirms.clear();
    }

    testing::ScriptedDialogs dialogs_;
    TokenDetail detail_;
    // flow_ is built from references to dialogs_ and detail_, which must therefore be declared
    // above it so they are constructed first.
    ActionFlow flow_{dialogs_, detail_};
};

TEST_F(WizardTokenTest, ManualVidPageChecksTheAdminFlag) {
    plugFirmware(testing::freshToken());
    flow_.ChooseMode(4);
    flow_.fields().vidField = u"1  .2  .3  .4  ";
    // A fresh token has no administrator password, so a non-empty current password is refused.
    flow_.fields().adminField = u"something";
    flow_.Next();
    EXPECT_EQ(dialogs_.last("error"),
              u"Admin PWD hasn't configured. Please use empty current password.");
    EXPECT_EQ(detail_.config().VID, u"0.0.0.0") << "nothing stored before the checks pass";
    // With the field emptied, the same page passes and only then stores the VID in detail_.
    flow_.fields().adminField.clear();
    flow_.Next();
    EXPECT_EQ(flow_.page(), page::AdminPwd);
    EXPECT_EQ(detail_.config().VID, u"1.2.3.4");

    // A responder returning nullopt leaves every request unanswered, so the next status read
    // fails.
    device_->setResponder([](const wire::Packet&) { return std::nullopt; });
    // Back then Next reruns the VID page's checks, this time with the silent device.
    flow_.Back();
    flow_.Next();
    EXPECT_EQ(flow_.page(), page::VidPwd) << "a failed status read stops the page";
    EXPECT_EQ(dialogs_.last("error"), u"Error in USB IO");
}

TEST_F(WizardTokenTest, ManualPasswordsGoToTheToken) {
    plugFirmware(testing::freshToken());
    manualTo(page::AdminPwd);
    PageFields& f = flow_.fields();
    f.password = u"new";
    f.confirmation = u"other";
    flow_.PasswordSet();
    EXPECT_EQ(dialogs_.last("error"), u"Password and Confirm is not equal");
    // A mismatched confirmation is caught before any password command; at most the device-info
    // query has been sent.
    EXPECT_TRUE(commands().empty() || commands().back() == cmd::GetDeviceInfo);

    f.confirmation = u"new";
    flow_.PasswordSet();
    EXPECT_EQ(dialogs_.last("information"), u"Admin password has been configured successfuly");
    EXPECT_EQ(state_.adminPwd, textBytes("new"));
    flow_.Next();  // flag set now: no question
    EXPECT_EQ(flow_.page(), page::DevPwd);
    // The assignment chain sets both fields to the same text, so the check passes.
    f.password = f.confirmation = u"dev";
    flow_.PasswordSet();
    EXPECT_EQ(state_.devPwd, textBytes("dev")) << "authenticated with the new admin password";

    dialogs_.confirms.push_back(false);
    flow_.fields().pinMode = kPinKeep;
    flow_.Next();  // page 3: flag set
    EXPECT_EQ(flow_.page(), page::UserPwdMode);
}

TEST_F(WizardTokenTest, ManualRandomKeyAsksTheCurrentPinMasked) {
    vtoken::TokenState s = testing::freshToken();
    s.pin = textBytes("1234");
    s.flags = st::PinSet;
    plugFirmware(s);
    manualTo(page::UserKeyMode);
    flow_.fields().keyMode = kKeyRandom;
    // A nullopt answer plays the Cancel button of the PIN prompt.
    dialogs_.inputs.push_back(std::nullopt);
    flow_.Next();
    EXPECT_EQ(dialogs_.last("secret"), u"User PIN Code");
    EXPECT_EQ(dialogs_.count("input"), 0u) << "the PIN never goes through a plain input box";
    EXPECT_EQ(flow_.page(), page::UserKeyMode) << "Cancel stops the page";
    // The key is captured so the test can show that the random key step wrote a new one.
    const auto keyBefore = state_.userKey;
    dialogs_.inputs.push_back(u"1234");
    flow_.Next();
    EXPECT_EQ(flow_.page(), page::Permissions);
    EXPECT_NE(state_.userKey, keyBefore) << "the key was set with the PIN typed";
}

TEST_F(WizardTokenTest, ManualRsaButtonAndQuestions) {
    plugFirmware(testing::freshToken());
    manualTo(page::Rsa);
    // Records are cleared so the request count covers only what the RSA page sends.
    device_->clearRecords();
    flow_.fields().rsaChoice = kNoChoice;
    flow_.GenerateAndSetRsa();
    EXPECT_EQ(dialogs_.last("error"), u"Select Key length at first");
    EXPECT_EQ(device_->requestCount(), 0u);

    flow_.fields().rsaChoice = kRsa512;
    // Declining the warning keeps the wizard on the RSA page.
    dialogs_.confirms.push_back(false);
    flow_.Next();
    EXPECT_EQ(flow_.page(), page::Rsa);
    EXPECT_EQ(dialogs_.last("confirm"),
              u"You have to apply setting by pressing Generate and Set button. Do want to continue "
              u"without setting this item?");
    flow_.GenerateAndSetRsa();
    EXPECT_EQ(dialogs_.last("information"), u"RSA Key pair has been generate and save in Token");
    EXPECT_EQ(state_.rsaKeyBit(), st::Rsa512);
    // Clearing shown dialogs lets the confirm count below cover only this last Next.
    dialogs_.shown.clear();
    flow_.Next();
    EXPECT_EQ(dialogs_.count("confirm"), 0u);
    EXPECT_EQ(flow_.page(), page::ManualDone);
}

TEST_F(WizardTokenTest, ManualDataWriteUsesEachPartitionsCredentials) {
    vtoken::TokenState s = testing::freshToken();
    s.pin = textBytes("1234");
    s.flags = st::PinSet;
    s.permissions = {0x43, 0xF4, 0, 0, 0};  // 8 bytes writer admin; 16 bytes end user
    plugFirmware(s);
    // kPinSet makes the walk stop on the page where the end user's PIN is typed.
    manualTo(page::UserPwd, kPinSet);
    // The PIN typed on page 14 (Set) is the one the end user's partition takes.
    flow_.fields().password = flow_.fields().confirmation = u"1234";
    flow_.PasswordSet();
    // Same walk as manualTo, from the PIN page on to the data page, keeping the current key.
    for (int guard = 0; flow_.page() != page::Data && guard < 20; ++guard) {
        if (flow_.page() == page::UserKeyMode) flow_.fields().keyMode = kKeyKeep;
        dialogs_.confirms.push_back(true);
        flow_.Next();
    }
    // Every one of the 32 data bytes becomes 'Z', so both the written memory and the read-back are
    // easy to compare.
    flow_.editor().FillWithAnswer(u"Z");
    device_->clearRecords();
    flow_.DataToToken();
    ASSERT_EQ(dialogs_.count("error"), 0u) << toUtf8(dialogs_.last("error"));
    std::vector<std::pair<uint16_t, uint8_t>> writes;  // address, first VID byte
    for (size_t i = 0; i < device_->requestCount(); ++i) {
        const wire::Packet p = device_->request(i);
        // Each WriteData packet is reduced to the 16-bit address at offset 22 and the byte at
        // offset 2, the first VID byte the flow sent with it.
        if (p[1] == cmd::WriteData) writes.push_back({wire::get16(p, 22), p[2]});
    }
    // Four writes at addresses 0, 8, 18 and 24, sent with first VID bytes of 1 or 0 depending on
    // the partition.
    EXPECT_EQ(writes,
              (std::vector<std::pair<uint16_t, uint8_t>>{{0, 1}, {8, 0}, {18, 0}, {24, 1}}));
    EXPECT_EQ(state_.memory, std::vector<uint8_t>(32, 'Z'));

    // The editor is cleared first so the bytes checked below can only come from the token.
    flow_.editor().Clear();
    flow_.DataFromToken();
    std::array<uint8_t, 32> zs;
    zs.fill('Z');
    EXPECT_EQ(flow_.editor().bytes(), zs) << "read back partition by partition";
}

TEST_F(WizardTokenTest, WritePageProgramsTheSelectedTokenFromTheFileAsStored) {
    testing::TempDir dir;
    TokenConfig c;
    c.VID = u"1.2.3.4";
    c.APWD = u"5.5.5.5";
    c.DPWD = u"6.6.6.6";
    TokenDetail recipe;
    recipe.Load(c, false);
    // Two passwords protect the file; opening it with the second one, "op", gives the Operator
    // level checked below.
    ASSERT_EQ(SaveConfigFile(dir.file("r.zkf"), u"sup", u"op", recipe), 0);
    plugFirmware(testing::freshToken());

    flow_.ChooseMode(3);
    flow_.fields().openFileName = dir.file("r.zkf");
    flow_.Next();
    flow_.fields().filePassword = u"op";
    flow_.Next();
    ASSERT_EQ(flow_.page(), page::Write);
    EXPECT_EQ(flow_.levelText(), u"Level 3 of 3");
    EXPECT_EQ(detail_.VID(), u"0.0.0.0") << "an Operator sees neutral values";
    std::vector<std::u16string> lines;
    const ProgramResult r =
        flow_.WriteDevice([&](const ProgressLine& l) { lines.push_back(l.text); });
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(dialogs_.last("information"), u"Writing device finished.");
    EXPECT_EQ(lines.size(), 6u);
    EXPECT_EQ(state_.adminPwd[0], 5);

    const ProgramResult again = flow_.WriteDevice();
    EXPECT_FALSE(again.ok) << "the same token again: its administrator password changed";
    EXPECT_EQ(dialogs_.last("error"),
              u"Error in setting Administrator Password: \rInvalid VID or Password");
    // After the write page, Next returns to the start page.
    flow_.Next();
    EXPECT_EQ(flow_.page(), page::Home);
}

TEST_F(WizardTokenTest, ResetDialogSendsTheTypedCredentialsAtEitherLevel) {
    testing::TempDir dir;
    TokenConfig c;
    c.VID = u"7.7.7.7";
    c.CPWD = u"8.8.8.8";
    TokenDetail recipe;
    recipe.Load(c, false);
    ASSERT_EQ(SaveConfigFile(dir.file("r.zkf"), u"sup", u"op", recipe), 0);

    // The same steps run once per file password, so both recipe levels open the dialog alike.
    for (std::u16string_view password : {u"sup", u"op"}) {
        vtoken::TokenState s = testing::freshToken();
        s.adminPwd = textBytes("admin");
        // The token starts disabled, with the administrator password "admin" that the dialog must
        // be given.
        s.flags = st::AdminPwdSet | st::Disabled;
        plugFirmware(s);
        TokenDetail d;
        ASSERT_NE(OpenConfigFile(dir.file("r.zkf"), password, d), OpenOutcome::Failure);
        const TokenConfig before = d.config();

        // While the token is disabled, closing asks for confirmation; once it is enabled, it no
        // longer does.
        EXPECT_TRUE(closingNeedsConfirmation());
        ResetOutcome out = runResetAction(ResetAction::Enable, u"1  .2  .3  .4  ", u"wrong");
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.message, u"Error in enabling:Invalid VID or Password");
        out = runResetAction(ResetAction::Enable, u"1  .2  .3  .4  ", u"admin");
        EXPECT_TRUE(out.ok) << toUtf8(out.message);
        EXPECT_EQ(out.message, u"Device has been enabled successfuly");
        // Byte 2 of the last request is the first VID byte sent: 1 from the typed VID, where the
        // recipe would have given 7.
        EXPECT_EQ(device_->request(device_->requestCount() - 1)[2], 1)
            << "the typed VID, not 7.7.7.7";
        EXPECT_FALSE(closingNeedsConfirmation());
        EXPECT_EQ(readTokenStatus().stateText, u"Active");
        EXPECT_EQ(d.config(), before) << "the recipe is neither read nor changed";

        out = runResetAction(ResetAction::ClearPin, u"1.2.3.4", u"admin");
        EXPECT_EQ(out.message, u"User PIN Code has been reset");
        out = runResetAction(ResetAction::Reset, u"1.2.3.4", u"admin");
        EXPECT_EQ(out.message, u"Device has been reset successfuly");
        EXPECT_EQ(state_.statusWord(), 0);
        // The device layer is shut down so the next iteration plugs a fresh token.
        devices::finish();
    }
}

TEST_F(WizardTokenTest, StatusPanel) {
    struct Case {
        const char* name;
        uint16_t flags;
        vtoken::Fault fault;
        std::u16string state, rsa;
        bool warning, resetDialog;
    };
    // Each row gives token flags and a fault, then the expected state text, RSA text, whether a
    // warning exists and whether the reset dialog opens.
    const Case cases[] = {
        {"active", st::AdminPwdSet | st::PinSet, vtoken::Fault::None, u"Active",
         u"RSA Key Length: --", false, false},
        {"disabled", st::Disabled, vtoken::Fault::None, u"Disabled", u"RSA Key Length: --", false,
         true},
        {"blocked", st::Blocked | st::Disabled, vtoken::Fault::None, u"Blocked",
         u"RSA Key Length: --", true, false},
        {"crashed", 0, vtoken::Fault::Crashed, u"Crashed", u"RSA Key Length: --", true, false},
        {"no reply", 0, vtoken::Fault::NoReply, u"Unknown", u"RSA Key Length: --", false, false},
    };
    for (const Case& c : cases) {
        vtoken::TokenState s = testing::freshToken();
        s.flags = c.flags;
        s.fault = c.fault;
        plugFirmware(s);
        // NoReply is played by a responder that never answers, so the status read fails.
        if (c.fault == vtoken::Fault::NoReply) {
            device_->setResponder([](const wire::Packet&) { return std::nullopt; });
        }
        const TokenStatus t = readTokenStatus();
        EXPECT_EQ(t.stateText, c.state) << c.name;
        EXPECT_EQ(t.rsaText, c.rsa) << c.name;
        EXPECT_EQ(t.warning.has_value(), c.warning) << c.name;
        EXPECT_EQ(t.opensResetDialog, c.resetDialog) << c.name;
        // The serial comes from freshToken's default, so it is shown in every case, even when the
        // token does not reply.
        EXPECT_EQ(t.serial, u"10.27.44.61") << c.name;
        if (c.fault == vtoken::Fault::NoReply) {
            EXPECT_EQ(t.error, err::UsbIo);
            // An empty optional marks a value that could not be read, unlike false, which means
            // not set.
            EXPECT_FALSE(t.rows[0].set.has_value()) << "unknown, not \"not set\"";
        } else {
            EXPECT_EQ(t.rows[0].set, (c.flags & st::AdminPwdSet) != 0) << c.name;
        }
        // Each case ends the device layer, so after the loop no device is selected.
        devices::finish();
    }
    EXPECT_EQ(readTokenStatus().stateText, u"--");
    EXPECT_EQ(readTokenStatus().hint, u"There is no selected device");
}

TEST_F(WizardTokenTest, DeviceListKeepsTheSelection) {
    plugFirmware(testing::freshToken("0A1B2C3D"));
    DeviceList list;
    EXPECT_TRUE(list.poll().changed);
    EXPECT_EQ(list.text(), u"1 Device found");
    EXPECT_EQ(list.selectedItem(), 0);
    EXPECT_FALSE(list.poll().changed);
    // A second token joins; the count text changes but the selection stays on the first.
    hid_->plug(testing::ScriptedDeviceSpec{"0F0F0F0F"});
    EXPECT_TRUE(list.poll().changed);
    EXPECT_EQ(list.text(), u"2 Devices Found");
    EXPECT_EQ(list.selectedItem(), 0);
    // Serial 0F0F0F0F is shown byte by byte in decimal, 0F giving 15, followed by the version in
    // brackets.
    EXPECT_EQ(list.tokens()[1].item, u"15.15.15.15 (V.8.2)");
    hid_->unplug("0A1B2C3D");
    hid_->unplug("0F0F0F0F");
    // With both tokens unplugged, the list is empty and the selection is -1.
    list.poll();
    EXPECT_EQ(list.text(), u"Device not found");
    EXPECT_EQ(list.selectedItem(), -1);
}

TEST_F(WizardTokenTest, DeviceListSeesATokenSwappedForAnother) {
    plugFirmware(testing::freshToken("0A1B2C3D"));
    DeviceList list;
    list.poll();
    ASSERT_EQ(list.selectedItem(), 0);
    hid_->unplug("0A1B2C3D");
    hid_->plug(testing::ScriptedDeviceSpec{"0F0F0F0F"});
    // The count is still one, but the serial differs, so the poll reports a change.
    const DeviceList::PollResult r = list.poll();
    EXPECT_TRUE(r.changed) << "same count, another serial";
    EXPECT_EQ(list.text(), u"1 Device found");
    ASSERT_EQ(list.tokens().size(), 1u);
    EXPECT_EQ(list.tokens()[0].item, u"15.15.15.15 (V.8.2)");
    EXPECT_EQ(list.selectedItem(), -1) << "the selected token is gone";
    EXPECT_FALSE(list.poll().changed);
}

TEST(StatusAlerts, EachAlertComesOncePerSelection) {
    TokenStatus disabled, blocked, active;
    disabled.serial = blocked.serial = active.serial = u"1.2.3.4";
    disabled.opensResetDialog = true;
    blocked.warning = u"blocked";
    using A = StatusAlerts::Alert;
    StatusAlerts alerts;
    // due gives an alert the first time it sees a status for a selection and None on later
    // refreshes, until forget is called.
    EXPECT_EQ(alerts.due(disabled), A::ResetDialog);
    EXPECT_EQ(alerts.due(disabled), A::None) << "the next refresh of the same selection";
    alerts.forget();
    EXPECT_EQ(alerts.due(disabled), A::ResetDialog) << "selected again";
    // An active status resets what was shown, so disabling the token again brings the dialog back.
    EXPECT_EQ(alerts.due(active), A::None);
    EXPECT_EQ(alerts.due(disabled), A::ResetDialog) << "disabled again after it was enabled";
    alerts.forget();
    EXPECT_EQ(alerts.due(blocked), A::Warning);
    EXPECT_EQ(alerts.due(blocked), A::None);
    TokenStatus other = disabled;
    other.serial = u"5.6.7.8";
    // A different serial counts as a new selection, so its alert is due at once.
    EXPECT_EQ(alerts.due(other), A::ResetDialog) << "another token";
}

}  // namespace
}  // namespace zerda::builder
