// The wizard's windows driven as a user would, by object name: each procedure from page 1 to its
// last page with its level line and status text, the checks of the pages with their messages in
// both languages, a recipe file made in mode 1 and a fresh token programmed from it in mode 3.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QTest>

#include "builder/model/ConfigFile.h"
#include "builder/model/ProgrammingSequence.h"
#include "builder/model/ResetActions.h"
#include "builder/model/clsBuilderAPI.h"
#include "core/commands/ZerdaTokenUnitData.h"
#include "core/devices/ErrorTable.h"
#include "tests/gui/GuiFixture.h"

using namespace zerda;
using namespace zerda::builder;
using namespace zerda::testing;

namespace {

// Records one walk: the page ids in the order shown, the level line on each page and the status
// text last seen.
struct Walk {
    std::vector<int> pages;
    QStringList levels;
    QString procedure;  // the status bar's text on the last page
};

// Answers the page shown with valid values, as a user types them.
void answer(gui::TfrmMain& w, bool setPin, int saveMode, bool keep) {
    // Only fills in the page shown; pressing Next is left to the caller. Pages without a case keep
    // their defaults.
    switch (w.flow().page()) {
        case page::VidPwd:
            type(&w, "edVid", "1  .2  .3  .4  ");
            break;
        case page::AdminPwd:
            // Each password page gets its own value, because equal administrator and developer
            // passwords, or equal supervisor and operator passwords, are refused.
            type(&w, "edPassword", "admin");
            type(&w, "edConfirm", "admin");
            break;
        case page::DevPwd:
            type(&w, "edPassword", "developer");
            type(&w, "edConfirm", "developer");
            break;
        case page::UserPwdMode:
            // setPin decides whether the walk passes through the UserPwd page.
            child<QRadioButton>(&w, setPin ? "rbPinSet" : "rbPinKeep")->setChecked(true);
            break;
        case page::UserPwd:
            type(&w, "edPassword", "1234");
            type(&w, "edConfirm", "1234");
            break;
        case page::UserKeyMode:
            child<QRadioButton>(&w, "rbKeyKeep")->setChecked(true);
            break;
        case page::Rsa:
            child<QRadioButton>(&w, "rbRsaNone")->setChecked(true);
            break;
        case page::Supervisor:
            type(&w, "edPassword", "sup");
            type(&w, "edConfirm", "sup");
            break;
        case page::Operator:
            type(&w, "edPassword", "op");
            type(&w, "edConfirm", "op");
            break;
        case page::FilePwd:
            // The file password equals the supervisor password, so the saved file opens with it as
            // Supervisor.
            type(&w, "edFilePassword", "sup");
            break;
        case page::SaveMode:
            // saveMode and keep decide which save pages follow in mode 2.
            child<QRadioButton>(&w, saveMode == kSaveAs ? "rbSaveAs" : "rbOverwrite")
                ->setChecked(true);
            child<QCheckBox>(&w, "chkKeepPasswords")->setChecked(keep);
            break;
        default:
            break;
    }
}

}  // namespace

class WizardTest : public QObject {
    Q_OBJECT

  private:
    // Page 1, the option of the mode, then Next until page 1 comes back.
    Walk walk(gui::TfrmMain& w, int mode, bool setPin = false, int saveMode = kSaveAs,
              bool keep = false) {
        Walk out;
        // Going through btnHome first starts every walk from page Home.
        click(&w, "btnHome");
        child<QRadioButton>(&w, qPrintable(QString("rbMode%1").arg(mode)))->setChecked(true);
        click(&w, "btnNext");
        // The walk ends when Home comes back after the last page. The 20 steps bound a walk that
        // never ends.
        for (int guard = 0; guard < 20 && w.flow().page() != page::Home; ++guard) {
            out.pages.push_back(w.flow().page());
            out.levels << child<QLabel>(&w, "lblLevel")->text();
            out.procedure = child<QLabel>(&w, "sbProcedure")->text();
            answer(w, setPin, saveMode, keep);
            // A file and a Yes are queued before every Next, so any open or save dialog and any
            // question the page asks get an answer. Entries that go unused stay queued.
            dialogs_.files.push_back(recipe_);
            dialogs_.confirms.push_back(true);
            // The file pages take their name only through Browse.
            if (w.flow().page() == page::OpenFile) click(child(&w, "TfrOpenFile"), "btnBrowse");
            if (w.flow().page() == page::SaveFile) click(child(&w, "TfrSaveFile"), "btnBrowse");
            click(&w, "btnNext");
        }
        return out;
    }

    void makeRecipe() {
        // Writes the recipe that modes 2 and 3 open, so recipe_ must be set first.
        saveRecipe(recipe_, {.VID = u"1.2.3.4", .APWD = u"5.5.5.5", .DPWD = u"6.6.6.6"});
    }

    ScriptedDialogs dialogs_;
    std::string recipe_;

  private slots:
    // QtTest runs this before each test function, so queued answers and shown boxes do not carry
    // over between tests.
    void init() {
        dialogs_ = ScriptedDialogs{};
        recipe_.clear();
    }

    // pages lists the page ids in the order walked. lastLevel is the level line read on the last
    // page, and procedure is the status text there.
    void proceduresWalkTheirPages_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("setPin");
        QTest::addColumn<int>("saveMode");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<QString>("lastLevel");
        QTest::addColumn<QString>("procedure");
        QTest::newRow("create") << 1 << false << kSaveAs << false
                                << QList<int>{13, 2, 3, 15, 4, 8, 10, 7, 16, 17, 11, 18}
                                << "Level 12 of 13"
                                << "Creatig Config File ...";
        // Setting a PIN adds page 14 after page 15, and the level total grows by one.
        QTest::newRow("create with PIN")
            << 1 << true << kSaveAs << false
            << QList<int>{13, 2, 3, 15, 14, 4, 8, 10, 7, 16, 17, 11, 18} << "Level 13 of 14"
            << "Creatig Config File ...";
        // Mode 2 first opens a file (pages 6 and 21). Keeping passwords skips pages 16 and 17, and
        // Save As adds page 11 before 19.
        QTest::newRow("modify, keep, save as")
            << 2 << false << kSaveAs << true
            << QList<int>{6, 21, 13, 2, 3, 15, 4, 8, 10, 7, 22, 11, 19} << "Level 13 of 14"
            << "Modifying recipe.zkf";
        // Overwrite drops page 11.
        QTest::newRow("modify, keep, overwrite")
            << 2 << false << kSaveOverwrite << true
            << QList<int>{6, 21, 13, 2, 3, 15, 4, 8, 10, 7, 22, 19} << "Level 12 of 13"
            << "Modifying recipe.zkf";
        // New passwords bring pages 16 and 17 back after page 22.
        QTest::newRow("modify, new passwords, overwrite")
            << 2 << false << kSaveOverwrite << false
            << QList<int>{6, 21, 13, 2, 3, 15, 4, 8, 10, 7, 22, 16, 17, 19} << "Level 14 of 15"
            << "Modifying recipe.zkf";
        // Mode 3 opens the file and goes straight to page 12, the last of 3.
        QTest::newRow("program with a file")
            << 3 << false << kSaveAs << false << QList<int>{6, 21, 12} << "Level 3 of 3"
            << "Programming with recipe.zkf";
        QTest::newRow("manual") << 4 << false << kSaveAs << false
                                << QList<int>{13, 2, 3, 15, 4, 8, 10, 7, 20} << "Level 9 of 10"
                                << "Manual (step by step) programing ...";
    }
    void proceduresWalkTheirPages() {
        QFETCH(int, mode);
        QFETCH(bool, setPin);
        QFETCH(int, saveMode);
        QFETCH(bool, keep);
        QFETCH(QList<int>, pages);
        QFETCH(QString, lastLevel);
        QFETCH(QString, procedure);
        GuiTokens tokens;
        // A token is plugged and selected so that the programming pages have a target.
        tokens.plug(freshToken("0A1B2C3D"));
        recipe_ = tokens.dir().file("recipe.zkf");
        makeRecipe();
        gui::TfrmMain w(Language::English, dialogs_);
        w.show();
        w.pollDevices();
        pick(w, 0);
        dialogs_.confirms.push_back(true);  // manual mode: go on without setting each item

        const Walk got = walk(w, mode, setPin, saveMode, keep);
        // Walk keeps a std::vector, which is turned into a QList to compare with the row.
        QCOMPARE(QList<int>(got.pages.begin(), got.pages.end()), pages);
        QCOMPARE(got.levels.last(), lastLevel);
        QCOMPARE(got.procedure, procedure);
        // After the walk the wizard is back at Home, whose level line reads 1 of 1.
        QCOMPARE(w.flow().page(), page::Home);
        QCOMPARE(child<QLabel>(&w, "lblLevel")->text(), QString("Level 1 of 1"));
        // No error box appears on the way; on failure, the message shows the last error text.
        QVERIFY2(dialogs_.count("error") == 0, qPrintable(qs(dialogs_.last("error"))));
    }

    void theProcedureTextFollowsTheMode() {
        GuiTokens tokens;
        recipe_ = tokens.dir().file("recipe.zkf");
        makeRecipe();
        // Both windows share dialogs_, so last("information") reads the box of the window just
        // used.
        for (Language lang : {Language::English, Language::Persian}) {
            gui::TfrmMain w(lang, dialogs_);
            auto* procedure = child<QLabel>(&w, "sbProcedure");
            w.chooseMode(1);
            QCOMPARE(procedure->text(), qs(lang == Language::English ? u"Creatig Config File ..."
                                                                     : u"ايجاد فايل تنظيمات..."));
            QCOMPARE(child<QLabel>(&w, "lblLevel")->text(),
                     qs(lang == Language::English ? u"Level 1 of 13" : u"مرحله 1 از 13"));
            // In mode 3 with the recipe, the status text names the file without its folder.
            openForWriting(w, dialogs_, recipe_);
            QCOMPARE(w.flow().page(), page::Write);
            QCOMPARE(procedure->text(),
                     qs(lang == Language::English ? u"Programming with recipe.zkf"
                                                  : u"برنامه ريزي با recipe.zkf"));
            QCOMPARE(dialogs_.last("information"),
                     std::u16string(lang == Language::English ? kOpenedOperatorText.en
                                                              : kOpenedOperatorText.fa));
        }
    }

    // mode and page choose where the check is made. first and second are typed into the VID field,
    // or into password and confirm. kind is the type of box expected.
    void checksShowTheirMessagesInBothLanguages_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("persian");
        // Page 1 is Home: Next with no mode chosen.
        QTest::newRow("no mode") << 1 << 1 << ""
                                 << ""
                                 << "error"
                                 << "Please select wizard working mode!"
                                 << qs(u"نوع روال انتخاب نشده است");
        QTest::newRow("empty VID") << 1 << 13 << "0  .0  .0  .0  "
                                   << ""
                                   << "error"
                                   << "Empty VID couldnot be used. Please enter\ryour own VID that "
                                      "allocated by manufacturer"
                                   << qs(u"كد ويژه مشتري نمي تواند خالي باشد. كدي را \rكه از توليد "
                                         u"كننده دريافت كرده ايد وارد كنيد.");
        QTest::newRow("mismatch") << 1 << 2 << "one"
                                  << "two"
                                  << "error"
                                  << "Password and Confirm is not equal"
                                  << qs(u"رمز عبور و تكرار آن برابر نيست");
        QTest::newRow("empty password")
            << 1 << 2 << ""
            << ""
            << "error"
            << "Empty password could not be used" << qs(u"نميتوانيد رمز عبور خالي استفاده كنيد");
        // The developer page refuses the password answer() used on the administrator page, admin.
        QTest::newRow("developer as administrator")
            << 1 << 3 << "admin"
            << "admin"
            << "error"
            << "Administrator and Developer passwords can not be equal."
            << qs(u"رمزعبور مديريت و برنامه نويس نمي تواند يكي باشد");
        // Likewise the operator page refuses sup, the supervisor password.
        QTest::newRow("operator as supervisor")
            << 1 << 17 << "sup"
            << "sup"
            << "error"
            << "Supervisor and Operator passwords can not be equal."
            << qs(u"رمزعبور سرپرست و اپراتور نمي تواند يكي باشد");
        QTest::newRow("no file to open")
            << 2 << 6 << ""
            << ""
            << "error"
            << "Please choose your file to open" << qs(u"فايل مورد نظر خود را مشخص نماييد");
        // This check answers with a warning rather than an error.
        QTest::newRow("no save option")
            << 2 << 22 << ""
            << ""
            << "warning"
            << "Please select your choice" << qs(u"لطفا يك مورد انتخاب كنيد");
        QTest::newRow("no file to save")
            << 1 << 11 << ""
            << ""
            << "error"
            << "Please select target file name" << qs(u"نام فايل مورد نظر را انتخاب كنيد");
    }
    void checksShowTheirMessagesInBothLanguages() {
        QFETCH(int, mode);
        QFETCH(int, page);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, kind);
        QFETCH(QString, english);
        QFETCH(QString, persian);
        GuiTokens tokens;
        recipe_ = tokens.dir().file("recipe.zkf");
        makeRecipe();
        for (Language lang : {Language::English, Language::Persian}) {
            // Fresh dialogs for each language, so the checks see only this window's boxes.
            dialogs_ = ScriptedDialogs{};
            gui::TfrmMain w(lang, dialogs_);
            w.show();
            click(&w, "btnHome");
            // For page Home no mode is chosen and no page is walked.
            if (page != page::Home) {
                child<QRadioButton>(&w, qPrintable(QString("rbMode%1").arg(mode)))
                    ->setChecked(true);
                click(&w, "btnNext");
                for (int guard = 0; guard < 20 && w.flow().page() != page; ++guard) {
                    // Answers every page on the way. The target page is left for the row's input,
                    // since the loop stops on reaching it.
                    answer(w, false, kSaveAs, false);
                    if (w.flow().page() == page::OpenFile) {
                        dialogs_.files.push_back(recipe_);
                        click(child(&w, "TfrOpenFile"), "btnBrowse");
                    }
                    click(&w, "btnNext");
                }
            }
            // On SaveMode the Save As option is unchecked, so the page is left without a choice.
            if (page == page::SaveMode) child<QRadioButton>(&w, "rbSaveAs")->setChecked(false);
            QCOMPARE(w.flow().page(), page);
            // A refused Next must keep both the page and the level.
            const int level = w.flow().level();
            if (page == page::VidPwd) type(&w, "edVid", first);
            if (page == page::AdminPwd || page == page::DevPwd || page == page::Operator) {
                type(&w, "edPassword", first);
                type(&w, "edConfirm", second);
            }
            // Only boxes from this Next are counted: exactly one, of the given kind and text.
            dialogs_.shown.clear();
            click(&w, "btnNext");
            QCOMPARE(w.flow().page(), page);
            QCOMPARE(w.flow().level(), level);
            QCOMPARE(dialogs_.shown.size(), size_t{1});
            QCOMPARE(QString::fromStdString(dialogs_.shown[0].kind), kind);
            QCOMPARE(qs(dialogs_.shown[0].text), lang == Language::English ? english : persian);
        }
    }

    void aRecipeMadeInMode1ProgramsAFreshTokenInMode3() {
        GuiTokens tokens;
        recipe_ = tokens.dir().file("made.zkf");
        gui::TfrmMain w(Language::English, dialogs_);
        w.show();
        // Mode 1 with a PIN, a 512-bit key pair and data of "A".
        click(&w, "btnHome");
        child<QRadioButton>(&w, "rbMode1")->setChecked(true);
        click(&w, "btnNext");
        // Walks mode 1 with a PIN. On the way it picks a 512-bit key pair and fills the data with
        // A.
        for (int guard = 0; guard < 20 && w.flow().page() != page::Home; ++guard) {
            answer(w, true, kSaveAs, false);
            if (w.flow().page() == page::Rsa) child<QRadioButton>(&w, "rbRsa512")->setChecked(true);
            if (w.flow().page() == page::Data) {
                dialogs_.inputs.push_back(u"#65");
                click(&w, "btnDataFill");
            }
            if (w.flow().page() == page::SaveFile) {
                dialogs_.files.push_back(recipe_);
                click(child(&w, "TfrSaveFile"), "btnBrowse");
            }
            click(&w, "btnNext");
        }
        // The last Next saved the file.
        QCOMPARE(dialogs_.last("information"), std::u16string(u"File has been saved"));
        TokenDetail saved;
        // The file opens with the file password sup as Supervisor.
        QCOMPARE(OpenConfigFile(recipe_, u"sup", saved), OpenOutcome::Supervisor);
        QCOMPARE(saved.config().VID, std::u16string(u"1.2.3.4"));
        // The administrator password is stored in dotted form, as dottedPassword produces it.
        QCOMPARE(saved.config().APWD, dottedPassword(u"admin"));
        // The 512-bit choice is stored as key length 2.
        QCOMPARE(saved.config().RSAKeyLen, uint8_t{2});
        QCOMPARE(qs(saved.config().DATA), QString("41").repeated(32));

        // Mode 3: a fresh token plugged in, selected, programmed from the file.
        tokens.plug(freshToken("0A1B2C3D"));
        w.pollDevices();
        pick(w, 0);
        openForWriting(w, dialogs_, recipe_);
        QCOMPARE(w.flow().page(), page::Write);
        click(&w, "btnWriteDevice");
        QCOMPARE(dialogs_.last("information"), std::u16string(u"Writing device finished."));
        // The write page shows the serial of the written token.
        QCOMPARE(child<QLabel>(&w, "lblWriteSerial")->text(), QString("10.27.44.61"));
        // The level line ends at the total step count ProgrammingSequence computes for the saved
        // config, so the page and the sequence count the same steps.
        const int total = ProgrammingSequence(saved.config()).Start();
        QCOMPARE(child<QLabel>(&w, "lblWriteLevel")->text(), QString("Level %1 of %1").arg(total));
        QCOMPARE(child<QLabel>(&w, "lblRsaLength")->text(), QString("RSA Key Length: 512b"));

        // The token through the core: the new administrator password reads the data section, the
        // old one is refused; the PIN, the passwords and the key pair are there.
        const std::u16string admin = dottedPassword(u"admin");
        const auto data = tokenunit::GetDataHexBlock(u"1.2.3.4", admin, 0, 32);
        QVERIFY(data.has_value());
        QCOMPARE(qs(*data), QString("41").repeated(32));
        // kEmptyPin no longer opens the data section.
        QVERIFY(!tokenunit::GetDataHexBlock(u"1.2.3.4", kEmptyPin, 0, 32).has_value());
        // Each flag queried sets the error number to CodeIsSet, so all four are reported set.
        for (uint16_t f : {flag::AdminPwdSet, flag::DeveloperPwdSet, flag::PinSet, flag::Rsa512}) {
            QueryStatusFlag(f);
            QCOMPARE(errNo(), err::CodeIsSet);
        }
    }
};

QTEST_MAIN(WizardTest)
#include "test_gui_wizard.moc"
