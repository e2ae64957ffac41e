// The wizard's state machine without a token: modes and choices to page paths with their level
// counters, the checks of each page with their messages, and the files it opens and saves.
#include <gtest/gtest.h>

#include "builder/model/ActionFlow.h"
#include "builder/model/ConfigFile.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempDir.h"

namespace zerda::builder {
namespace {

using testing::ScriptedDialogs;
using testing::TempDir;

// Answers for the pages whose choice changes the path; the defaults keep the PIN, save to a new
// file and ask for new file passwords.
struct Choices {
    int pinMode = kPinKeep;
    int saveMode = kSaveAs;
    bool keepPasswords = false;
};

// One point of a walk: the page shown, its level n and the total N of the "Level n of N" text; the
// defaulted == lets whole walks be compared with EXPECT_EQ.
struct Step {
    int page, level, total;
    bool operator==(const Step&) const = default;
};

// Lets GoogleTest print the Steps of a failing comparison.
std::ostream& operator<<(std::ostream& os, const Step& s) {
    return os << "{" << s.page << "," << s.level << "," << s.total << "}";
}

class ActionFlowTest : public ::testing::Test {
  protected:
    // The expected messages below are the English texts, so each test starts in English.
    void SetUp() override { setLanguage(Language::English); }

    // Fills the current page with valid answers.
    void answer(const Choices& c) {
        PageFields& f = flow_.fields();
        // Pages not listed here need no answer; Next is pressed on them unchanged.
        switch (flow_.page()) {
            case page::VidPwd:
                f.vidField = u"1  .2  .3  .4";
                f.adminField = u"";
                break;
            case page::AdminPwd:
                f.password = f.confirmation = u"admin";
                break;
            case page::DevPwd:
                f.password = f.confirmation = u"dev";
                break;
            case page::UserPwdMode:
                f.pinMode = c.pinMode;
                break;
            case page::UserPwd:
                f.password = f.confirmation = u"1234";
                break;
            case page::UserKeyMode:
                f.keyMode = kKeyRandom;
                break;
            case page::Rsa:
                f.rsaChoice = kRsa512;
                break;
            case page::Supervisor:
                f.password = f.confirmation = u"sup";
                break;
            case page::Operator:
                f.password = f.confirmation = u"op";
                break;
            case page::SaveFile:
                // Paths inside the temporary directory; in.zkf is the file writeInputFile creates.
                f.saveFileName = dir_.file("out.zkf");
                break;
            case page::OpenFile:
                f.openFileName = dir_.file("in.zkf");
                break;
            case page::FilePwd:
                // The supervisor password that writeInputFile gave in.zkf.
                f.filePassword = u"old-sup";
                break;
            case page::SaveMode:
                f.saveMode = c.saveMode;
                f.keepFilePasswords = c.keepPasswords;
                // Queues a yes for the overwrite confirmation; the save-as walks never ask, so
                // their queued answer is simply left over.
                dialogs_.confirms.push_back(true);
                break;
            default:
                break;
        }
    }

    // Chooses the mode and walks with Next until page 1, recording page, n and N.
    std::vector<Step> walk(int mode, const Choices& c) {
        std::vector<Step> steps;
        flow_.Home();
        // Modes are numbered from 1 in the tests and from 0 in the option field.
        flow_.fields().modeOption = mode - 1;
        flow_.Next();
        // The walk ends when the flow returns to Home. The cap of 30 steps stops a page that keeps
        // refusing its answers from looping forever.
        while (flow_.page() != page::Home && steps.size() < 30) {
            steps.push_back({flow_.page(), flow_.level(), flow_.total()});
            answer(c);
            flow_.Next();
        }
        return steps;
    }

    void writeInputFile() {
        TokenDetail d;
        TokenConfig c;
        c.VID = u"9.9.9.9";
        c.RSAKeyLen = 1;
        d.Load(c, false);
        ASSERT_EQ(SaveConfigFile(dir_.file("in.zkf"), u"old-sup", u"old-op", d), 0);
    }

    TempDir dir_;
    ScriptedDialogs dialogs_;
    TokenDetail detail_;
    // Declared after dialogs_ and detail_, so both exist before the flow is built with references
    // to them.
    ActionFlow flow_{dialogs_, detail_};
};

// Each case lists the {page, level, total} steps of one walk. Choices that add pages raise the
// total partway through: with a PIN set, page 14 appears and the total becomes 14 from there on.
// When modifying with new passwords and overwrite, pages 16 and 17 are added and page 11 is
// skipped, so the walk ends at level 15 of 16.
TEST_F(ActionFlowTest, ModesAndChoicesToPagePaths) {
    struct Case {
        const char* name;
        int mode;
        Choices choices;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"create",
         1,
         {},
         {{13, 1, 13},
          {2, 2, 13},
          {3, 3, 13},
          {15, 4, 13},
          {4, 5, 13},
          {8, 6, 13},
          {10, 7, 13},
          {7, 8, 13},
          {16, 9, 13},
          {17, 10, 13},
          {11, 11, 13},
          {18, 12, 13}}},
        {"create with a PIN",
         1,
         {kPinSet},
         {{13, 1, 13},
          {2, 2, 13},
          {3, 3, 13},
          {15, 4, 13},
          {14, 5, 14},
          {4, 6, 14},
          {8, 7, 14},
          {10, 8, 14},
          {7, 9, 14},
          {16, 10, 14},
          {17, 11, 14},
          {11, 12, 14},
          {18, 13, 14}}},
        {"modify, keep passwords, save as",
         2,
         {kPinKeep, kSaveAs, true},
         {{6, 1, 13},
          {21, 2, 13},
          {13, 3, 13},
          {2, 4, 13},
          {3, 5, 13},
          {15, 6, 13},
          {4, 7, 13},
          {8, 8, 13},
          {10, 9, 13},
          {7, 10, 13},
          {22, 11, 13},
          {11, 12, 14},
          {19, 13, 14}}},
        {"modify, new passwords, overwrite",
         2,
         {kPinSet, kSaveOverwrite, false},
         {{6, 1, 13},
          {21, 2, 13},
          {13, 3, 13},
          {2, 4, 13},
          {3, 5, 13},
          {15, 6, 13},
          {14, 7, 14},
          {4, 8, 14},
          {8, 9, 14},
          {10, 10, 14},
          {7, 11, 14},
          {22, 12, 14},
          {16, 13, 16},
          {17, 14, 16},
          {19, 15, 16}}},
        {"program with a file", 3, {}, {{6, 1, 3}, {21, 2, 3}, {12, 3, 3}}},
    };
    for (const Case& c : cases) {
        // Rewritten before every case because the modify walk can overwrite in.zkf.
        writeInputFile();
        EXPECT_EQ(walk(c.mode, c.choices), c.steps) << c.name;
        // Returning to Home clears the mode and resets the level text to 1 of 1.
        EXPECT_EQ(flow_.mode(), 0) << c.name;
        EXPECT_EQ(flow_.levelText(), u"Level 1 of 1") << c.name;
        // The last error text is printed only to explain a failure.
        EXPECT_EQ(dialogs_.count("error"), 0u) << c.name << " " << toUtf8(dialogs_.last("error"));
    }
}

TEST_F(ActionFlowTest, FirstPageNeedsAMode) {
    flow_.Home();
    // With no mode chosen, Next shows an error and stays on Home.
    flow_.Next();
    EXPECT_EQ(flow_.page(), page::Home);
    EXPECT_EQ(dialogs_.last("error"), u"Please select wizard working mode!");
    // Back from Home goes to the start page.
    flow_.Back();
    EXPECT_EQ(flow_.page(), page::Start);

    // Mode 3 skips Home and opens the file page directly, with a total of 3 levels.
    flow_.ChooseMode(3);
    EXPECT_EQ(flow_.page(), page::OpenFile);
    EXPECT_EQ(flow_.levelText(), u"Level 1 of 3");
    EXPECT_EQ(flow_.procedureText(), u"Programming with ZKF ...");
    // levelText is built in the language that is current when it is called, so switching language
    // changes the same level at once.
    setLanguage(Language::Persian);
    EXPECT_EQ(flow_.levelText(), u"مرحله 1 از 3");
}

TEST_F(ActionFlowTest, BackFollowsThePinChoice) {
    // Each pass restarts the flow with ChooseMode. Back from the user-key page must return to the
    // PIN entry page only when a PIN was chosen, and the level drops by one either way.
    for (int pinMode : {kPinKeep, kPinSet}) {
        flow_.ChooseMode(1);
        while (flow_.page() != page::UserKeyMode) {
            answer({pinMode});
            flow_.Next();
        }
        const int level = flow_.level();
        flow_.Back();
        EXPECT_EQ(flow_.page(), pinMode == kPinSet ? page::UserPwd : page::UserPwdMode);
        EXPECT_EQ(flow_.level(), level - 1);
    }
    flow_.ChooseMode(1);
    // Back on a mode's first page leaves the mode and returns to Home.
    flow_.Back();
    EXPECT_EQ(flow_.page(), page::Home) << "Back from a mode's first page";
}

// Every case walks to its page with valid answers, then spoils the fields. Next must stay on that
// page, show the given message with the given dialog kind, and store nothing in detail_.
TEST_F(ActionFlowTest, PageChecksAndTheirMessages) {
    struct Case {
        const char* name;
        int page;
        std::function<void(PageFields&)> fill;
        std::string kind;
        std::u16string message;
    };
    const Case cases[] = {
        {"zero VID", page::VidPwd, [](PageFields& f) { f.vidField = u"000.0  .0  .0  "; }, "error",
         u"Empty VID couldnot be used. Please enter\ryour own VID that allocated by manufacturer"},
        {"dots only", page::VidPwd, [](PageFields& f) { f.vidField = u"   .   .   .   "; }, "error",
         u"Empty VID couldnot be used. Please enter\ryour own VID that allocated by manufacturer"},
        {"admin mismatch", page::AdminPwd,
         [](PageFields& f) {
             f.password = u"a";
             f.confirmation = u"b";
         },
         "error", u"Password and Confirm is not equal"},
        {"admin empty", page::AdminPwd, [](PageFields& f) { f.password = f.confirmation = u""; },
         "error", u"Empty password could not be used"},
        {"developer as admin", page::DevPwd,
         [](PageFields& f) { f.password = f.confirmation = u"admin"; }, "error",
         u"Administrator and Developer passwords can not be equal."},
        {"no PIN mode", page::UserPwdMode, [](PageFields& f) { f.pinMode = kNoChoice; }, "warning",
         u"Please select your choice"},
        {"no key length", page::Rsa, [](PageFields& f) { f.rsaChoice = kNoChoice; }, "warning",
         u"Please select RSA key length"},
        {"256 bits not offered", page::Rsa,
         [](PageFields& f) {
             f.rsaChoice = kRsa256;
             f.rsaOffers256 = false;
         },
         "warning", u"Please select RSA key length"},
        {"empty supervisor", page::Supervisor,
         [](PageFields& f) { f.password = f.confirmation = u""; }, "error",
         u"Empty password could not be used"},
        {"operator as supervisor", page::Operator,
         [](PageFields& f) { f.password = f.confirmation = u"sup"; }, "error",
         u"Supervisor and Operator passwords can not be equal."},
        {"no target file", page::SaveFile, [](PageFields& f) { f.saveFileName.clear(); }, "error",
         u"Please select target file name"},
    };
    for (const Case& c : cases) {
        // ChooseMode restarts the walk from the mode's first page, so the cases do not affect each
        // other.
        flow_.ChooseMode(1);
        while (flow_.page() != c.page) {
            answer({});
            flow_.Next();
        }
        // A snapshot of the configuration, compared after the refused Next.
        const TokenConfig before = detail_.config();
        // Cleared so that last() sees only the message from this Next.
        dialogs_.shown.clear();
        c.fill(flow_.fields());
        flow_.Next();
        EXPECT_EQ(flow_.page(), c.page) << c.name;
        EXPECT_EQ(dialogs_.last(c.kind), c.message) << c.name;
        EXPECT_EQ(detail_.config(), before) << c.name << ": nothing stored";
    }
}

TEST_F(ActionFlowTest, CreatingAFileStoresWhatWasTyped) {
    // Creates a file with a PIN. Opening it with the operator password "op" must give operator
    // access.
    walk(1, {kPinSet});
    EXPECT_EQ(dialogs_.last("information"), u"File has been saved");
    TokenDetail d;
    ASSERT_EQ(OpenConfigFile(dir_.file("out.zkf"), u"op", d), OpenOutcome::Operator);
    const TokenConfig& c = d.config();
    EXPECT_EQ(c.VID, u"1.2.3.4");
    EXPECT_EQ(c.CPWD, u"0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0");
    EXPECT_EQ(c.APWD, u"97.100.109.105.110.0.0.0.0.0.0.0.0.0.0.0");
    EXPECT_EQ(c.UPWD, u"49.50.51.52.0.0.0.0.0.0.0.0.0.0.0.0");
    EXPECT_EQ(c.UPWDmode, kPinSet);
    EXPECT_EQ(c.UKEYmode, kKeyRandom);
    // The 512-bit choice is stored as length code 2.
    EXPECT_EQ(c.RSAKeyLen, 2);
    // The walk never changes the permissions, so the first partition and the data are the values
    // the create mode starts from.
    EXPECT_EQ(c.Partition[0], (PartitionRecord{4, 2, 2}));
    EXPECT_EQ(c.DATA, kSpaceData);
}

// Modifying with the old passwords kept and overwriting skips the password and file-name pages,
// asks for exactly one confirmation and rewrites in.zkf. The file still opens with the old
// supervisor password and keeps the old operator password.
TEST_F(ActionFlowTest, ModifyKeepAndOverwriteSavesToTheOpenedFile) {
    writeInputFile();
    const std::string before = TempDir::read(dir_.file("in.zkf"));
    const std::vector<Step> steps = walk(2, {kPinKeep, kSaveOverwrite, true});
    EXPECT_EQ(steps.back().page, page::ModifyDone);
    for (const Step& s : steps) {
        EXPECT_NE(s.page, page::Supervisor);
        EXPECT_NE(s.page, page::Operator);
        EXPECT_NE(s.page, page::SaveFile);
    }
    EXPECT_EQ(dialogs_.count("confirm"), 1u);
    EXPECT_NE(TempDir::read(dir_.file("in.zkf")), before);
    TokenDetail d;
    ASSERT_EQ(OpenConfigFile(dir_.file("in.zkf"), u"old-sup", d), OpenOutcome::Supervisor);
    EXPECT_EQ(d.config().VID, u"1.2.3.4") << "the values typed on page 13";
    EXPECT_EQ(d.OperatorPassword(), u"old-op");
}

TEST_F(ActionFlowTest, OverwriteAnsweredNoStays) {
    writeInputFile();
    flow_.ChooseMode(2);
    // The loop stops on the save-mode page before answer() runs, so no yes is queued and the only
    // answer given is the no below.
    while (flow_.page() != page::SaveMode) {
        answer({});
        flow_.Next();
    }
    flow_.fields().saveMode = kSaveOverwrite;
    dialogs_.confirms.push_back(false);
    flow_.Next();
    EXPECT_EQ(flow_.page(), page::SaveMode);
    EXPECT_EQ(dialogs_.last("confirm"),
              u"Configuration will overwrite on old file. Are you sure to continue?");
}

// The walk saves code 2. The file is then set back to code 1 by hand, and reopening it in modify
// mode must preselect 256 bits on the RSA page, still offer that choice, and store code 1 again
// after Next.
TEST_F(ActionFlowTest, A256BitKeySurvivesViewingAndSaving) {
    writeInputFile();
    walk(2, {kPinKeep, kSaveOverwrite, true});
    TokenDetail d;
    ASSERT_EQ(OpenConfigFile(dir_.file("in.zkf"), u"old-sup", d), OpenOutcome::Supervisor);
    EXPECT_EQ(d.config().RSAKeyLen, 2) << "the walk chose 512 bits on page 7";

    d.SetRSAKeyLen(1);
    ASSERT_EQ(SaveConfigFile(dir_.file("in.zkf"), u"old-sup", u"old-op", d), 0);
    flow_.ChooseMode(2);
    while (flow_.page() != page::Rsa) {
        answer({});
        flow_.Next();
    }
    EXPECT_TRUE(flow_.fields().rsaOffers256);
    EXPECT_EQ(flow_.fields().rsaChoice, kRsa256);
    flow_.Next();
    EXPECT_EQ(detail_.config().RSAKeyLen, 1);
}

TEST_F(ActionFlowTest, OpeningFiles) {
    writeInputFile();
    flow_.ChooseMode(2);
    // Next with no file chosen shows an error and stays on the page.
    flow_.Next();
    EXPECT_EQ(dialogs_.last("error"), u"Please choose your file to open");
    flow_.fields().openFileName = dir_.file("in.zkf");
    flow_.Next();
    flow_.fields().filePassword = u"old-op";
    // The operator password opens the file but cannot modify it, so the flow stays on the password
    // page.
    flow_.Next();
    EXPECT_EQ(flow_.page(), page::FilePwd);
    EXPECT_EQ(dialogs_.last("error"),
              u"File has been openned by Operator access level and could not be modify");
    flow_.fields().filePassword = u"nope";
    flow_.Next();
    EXPECT_EQ(dialogs_.last("error"),
              u"Error in opening file. The password may be incorrect or file type is incomptible");
    // The supervisor password moves on to the VID page, with the file's VID in padded form and the
    // file name in the procedure text.
    flow_.fields().filePassword = u"old-sup";
    flow_.Next();
    EXPECT_EQ(flow_.page(), page::VidPwd);
    EXPECT_EQ(dialogs_.last("information"), u"File has been opened by supervisor access level");
    EXPECT_EQ(flow_.procedureText(), u"Modifying in.zkf");
    EXPECT_EQ(flow_.fields().vidField, u"9  .9  .9  .9  ");
}

// Only the first out-of-range group is corrected: 300 becomes 0 while 999 is left as it is, and
// the caret is put at 4, where the second group starts. A field with every group in range, such as
// 255, gives no correction.
TEST(VidField, TheFirstGroupOutOfRangeIsReplaced) {
    const auto fixed = correctVidField(u"12 .300.999.4  ");
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->text, u"12 .0  .999.4  ");
    EXPECT_EQ(fixed->caret, 4u);
    EXPECT_FALSE(correctVidField(u"255.0  .1  .2  "));
    EXPECT_EQ(browseOnlyMessage(true), u"Please select your ZKF file using Browse button");
}

TEST_F(ActionFlowTest, PermissionPageShowsPositionsAtOnce) {
    // The text set here is not shown: ChooseMode resets the record, and the page starts from the
    // defaults checked below.
    detail_.SetPermissionText(u"3.0.1.4.3.3");
    flow_.ChooseMode(1);
    while (flow_.page() != page::Permissions) {
        answer({});
        flow_.Next();
    }
    // Choosing the mode reset the record: the page shows the defaults.
    EXPECT_EQ(flow_.fields().permissions, (std::array<int, 6>{1, 2, 2, 1, 2, 2}));
    // Positions are computed from the page's current choices without pressing Next.
    flow_.fields().permissions = {0, 0, 1, 1, 3, 3};
    const PartitionLayout l = flow_.layout();
    EXPECT_EQ(l.positions[1], 8u);
    EXPECT_EQ(l.positions[2], 24u);
    EXPECT_EQ(l.positions[3], 32u);
    flow_.Next();
    // After Next the permission text equals the text set before the mode was chosen.
    EXPECT_EQ(detail_.PermissionText(), u"3.0.1.4.3.3");
}

}  // namespace
}  // namespace zerda::builder
