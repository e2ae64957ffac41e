// The pages' own widgets: the data editor's four views with fill, clear, load and save; the
// permission page's boundaries and its pie; the VID field's correction; the read-only file names;
// the help panel following the pages, a missing help file and the panel's slide; the keys and the
// popup menu; the input boxes of the Qt dialogs (a PIN is masked, Cancel aborts).
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QtCharts/QPieSeries>

#include "builder/gui/HelpPanel.h"
#include "builder/gui/QtDialogs.h"
#include "builder/gui/frEATchart.h"
#include "tests/gui/GuiFixture.h"

using namespace zerda;
using namespace zerda::builder;
using namespace zerda::testing;

namespace {

// Mode 1 up to a page, with valid answers on the way.
void modeOneTo(gui::TfrmMain& w, int target) {
    // Starts mode 1 and, on each page it stops at, answers and presses Next until target is shown.
    // The guard of 20 steps ends a walk that never reaches target, and the final compare then
    // fails.
    w.chooseMode(1);
    for (int guard = 0; guard < 20 && w.flow().page() != target; ++guard) {
        // Only pages that refuse empty input get answers; the other pages keep their defaults.
        if (w.flow().page() == page::VidPwd) type(&w, "edVid", "1  .2  .3  .4  ");
        if (w.flow().page() == page::AdminPwd) {
            // The administrator and developer get different passwords, since the wizard refuses
            // equal ones.
            type(&w, "edPassword", "a");
            type(&w, "edConfirm", "a");
        }
        if (w.flow().page() == page::DevPwd) {
            type(&w, "edPassword", "d");
            type(&w, "edConfirm", "d");
        }
        w.next();
    }
    QCOMPARE(w.flow().page(), target);
}

// Edits a grid cell as a user does: starts typing on it, then Enter.
void typeCell(QTableWidget* grid, int row, int column, const QString& text) {
    // Deletes editors left from the previous edit first. Otherwise a hidden old editor named
    // cellEditor could be picked up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    grid->setCurrentCell(row, column);
    grid->editItem(grid->item(row, column));
    QLineEdit* editor = nullptr;
    // The last visible cellEditor is taken as the one editItem just opened.
    for (QLineEdit* e : grid->findChildren<QLineEdit*>("cellEditor"))
        if (e->isVisible()) editor = e;
    QVERIFY(editor != nullptr);
    // Clearing first makes the typed text replace the cell's text instead of adding to it.
    editor->clear();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // Flushes the deferred deletion of the closed editor, so the next call starts clean.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

class PagesTest : public QObject {
    Q_OBJECT

  private slots:
    void theDataEditorsFourViews() {
        GuiTokens tokens;
        ScriptedDialogs dialogs;
        gui::TfrmMain w(Language::English, dialogs);
        w.show();
        // The four tabs show the same bytes as hex, decimal, characters and a string. Columns
        // 00-07 and rows 00-03 make 32 bytes, each starting at 20.
        modeOneTo(w, page::Data);
        auto* tabs = child<QTabWidget>(&w, "tabViews");
        auto* hex = child<QTableWidget>(&w, "gridHex");
        auto* dec = child<QTableWidget>(&w, "gridDec");
        auto* chr = child<QTableWidget>(&w, "gridChar");
        QCOMPARE(tabs->tabText(0), QString("Hexadecimal View"));
        QCOMPARE(hex->horizontalHeaderItem(7)->text(), QString("07"));
        QCOMPARE(hex->verticalHeaderItem(3)->text(), QString("03"));
        QCOMPARE(hex->item(0, 0)->text(), QString("20"));

        // "1ff" does not fit in one byte, so the cell ends as 00 rather than a truncated value.
        typeCell(hex, 0, 1, "1ff");
        QCOMPARE(hex->item(0, 1)->text(), QString("00"));
        QCOMPARE(hex->currentColumn(), 2);  // Enter went on to the next cell
        typeCell(hex, 0, 2, "4a");
        // Hex input is shown in upper case: 4a becomes 4A.
        QCOMPARE(hex->item(0, 2)->text(), QString("4A"));
        tabs->setCurrentIndex(1);
        // The decimal view shows the same bytes: 00 as 0 and 4A as 74.
        QCOMPARE(dec->item(0, 1)->text(), QString("0"));
        QCOMPARE(dec->item(0, 2)->text(), QString("74"));
        // 300 is over 255 and also becomes 0. The next edit, 66, is 0x42.
        typeCell(dec, 1, 0, "300");
        QCOMPARE(dec->item(1, 0)->text(), QString("0"));
        typeCell(dec, 1, 1, "66");
        tabs->setCurrentIndex(2);
        // The character view shows 0x4A as J and 66 as B.
        QCOMPARE(chr->item(0, 2)->text(), QString("J"));
        QCOMPARE(chr->item(1, 1)->text(), QString("B"));
        tabs->setCurrentIndex(3);
        auto* text = child<QPlainTextEdit>(&w, "edString");
        text->selectAll();
        // Replacing the whole string with "Hello" writes only its five bytes. The sixth byte keeps
        // 20.
        QTest::keyClicks(text, "Hello");
        QCOMPARE(qs(w.flow().editor().Hex()).left(12), QString("48656C6C6F20"));
        // Bytes 8 to 10 are 00 from 300, 42 from 66 and the untouched 20, so a shorter string does
        // not clear later bytes.
        QCOMPARE(qs(w.flow().editor().Hex()).mid(16, 6), QString("004220"));  // bytes 8-10 kept
        tabs->setCurrentIndex(0);
        QCOMPARE(hex->item(0, 4)->text(), QString("6F"));

        // Fill, clear, save and load a data file.
        dialogs.inputs.push_back(u"#65");
        click(&w, "btnDataFill");
        QCOMPARE(hex->item(3, 7)->text(), QString("41"));
        const std::string file = tokens.dir().file("data.txt");
        dialogs.files.push_back(file);
        click(&w, "btnDataSave");
        // The saved file holds the 32 raw bytes, here 32 'A', not their hex text.
        QCOMPARE(QByteArray::fromStdString(TempDir::read(file)), QByteArray(32, 'A'));
        click(&w, "btnDataClear");
        QCOMPARE(hex->item(3, 7)->text(), QString("20"));
        dialogs.files.push_back(file);
        click(&w, "btnDataOpen");
        QCOMPARE(hex->item(3, 7)->text(), QString("41"));
        // A 10-byte file is refused with an error, and the grid keeps its 41 bytes.
        TempDir::write(tokens.dir().file("short.txt"), "0123456789");
        dialogs.files.push_back(tokens.dir().file("short.txt"));
        click(&w, "btnDataOpen");
        QCOMPARE(dialogs.last("error"), std::u16string(u"Cannot open or read data file"));
        QCOMPARE(hex->item(3, 7)->text(), QString("41"));
        QVERIFY(
            !child<QWidget>(&w, "btnDataWrite")->isVisibleTo(&w));  // token buttons: mode 4 only

        w.next();
        // Next stores the editor's 32 bytes into the detail as 64 hex digits.
        QCOMPARE(qs(w.detail().DATA()), QString("41").repeated(32));
    }

    // In these rows, size index 0 gives a boundary at 8, 1 at 16 and 2 at 32 (END). positions are
    // the four boundary labels, with "--" for an unused one. labels and values are the pie's
    // slices in order.
    void permissionBoundariesAndChart_data() {
        QTest::addColumn<int>("size1");
        QTest::addColumn<int>("size2");
        QTest::addColumn<QStringList>("positions");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QList<qreal>>("values");
        QTest::newRow("16 and 16")
            << 1 << 1 << QStringList{"0", "16", "32", "--"}
            << QStringList{"1(R:2,W:2)", "2(R:0,W:3)"} << QList<qreal>{16, 16};
        // 8 and 16 leave 8 of the 32 bytes, and a third area covers them with the rights shown for
        // area 1, R:2,W:2.
        QTest::newRow("8 and 16") << 0 << 1 << QStringList{"0", "8", "24", "32"}
                                  << QStringList{"1(R:2,W:2)", "2(R:0,W:3)", "3(R:2,W:2)"}
                                  << QList<qreal>{8, 16, 8};
        // END in area 1 takes all 32 bytes, so area 2 gets no slice even though its rights were
        // set.
        QTest::newRow("32 (END)") << 2 << 1 << QStringList{"0", "32", "--", "--"}
                                  << QStringList{"1(R:2,W:2)"} << QList<qreal>{32};
        // END in area 2 gives the same result as 16 here, because 16 bytes remain.
        QTest::newRow("16 and END")
            << 1 << 2 << QStringList{"0", "16", "32", "--"}
            << QStringList{"1(R:2,W:2)", "2(R:0,W:3)"} << QList<qreal>{16, 16};
    }
    void permissionBoundariesAndChart() {
        QFETCH(int, size1);
        QFETCH(int, size2);
        QFETCH(QStringList, positions);
        QFETCH(QStringList, labels);
        QFETCH(QList<qreal>, values);
        GuiTokens tokens;
        ScriptedDialogs dialogs;
        gui::TfrmMain w(Language::English, dialogs);
        w.show();
        modeOneTo(w, page::Permissions);
        child<QComboBox>(&w, "cbSize1")->setCurrentIndex(size1);
        child<QComboBox>(&w, "cbSize2")->setCurrentIndex(size2);
        // Reader index 0 and writer index 3 produce area 2's label R:0,W:3.
        child<QComboBox>(&w, "cbReader2")->setCurrentIndex(0);
        child<QComboBox>(&w, "cbWriter2")->setCurrentIndex(3);
        QStringList shown;
        for (int k = 0; k < 4; ++k)
            shown << child<QLabel>(&w, qPrintable(QString("lblPos%1").arg(k)))->text();
        QCOMPARE(shown, positions);

        // The chart opens inside the help panel, which switches to page Chart; btnChartBack
        // returns it to page Permissions.
        click(&w, "btnShowChart");
        QCOMPARE(w.helpPanel()->page(), page::Chart);
        QPieSeries* pie = w.chart()->series();
        QStringList gotLabels;
        QList<qreal> gotValues;
        for (QPieSlice* s : pie->slices()) {
            gotLabels << s->label();
            gotValues << s->value();
            QVERIFY(s->isLabelVisible());
        }
        QCOMPARE(gotLabels, labels);
        QCOMPARE(gotValues, values);
        click(&w, "btnChartBack");
        QCOMPARE(w.helpPanel()->page(), page::Permissions);

        w.next();  // stored, and shown again at once when the page comes back
        w.back();
        shown.clear();
        for (int k = 0; k < 4; ++k)
            shown << child<QLabel>(&w, qPrintable(QString("lblPos%1").arg(k)))->text();
        QCOMPARE(shown, positions);
    }

    void theVidFieldCorrectsTheFirstGroupOutOfRange() {
        GuiTokens tokens;
        ScriptedDialogs dialogs;
        gui::TfrmMain w(Language::English, dialogs);
        w.show();
        w.chooseMode(1);
        auto* vid = child<QLineEdit>(&w, "edVid");
        // An empty VID shows four groups, each a 0 padded with two spaces.
        QCOMPARE(vid->displayText(), QString("0  .0  .0  .0  "));
        vid->setText("1  .300.3  .999");
        // Only the group holding 300 is reset to 0. The 999 in the last group stays, and the
        // cursor moves to position 4, the start of the corrected group.
        QCOMPARE(vid->displayText(), QString("1  .0  .3  .999"));
        QCOMPARE(vid->cursorPosition(), 4);
        // lblVid is made visible so the click reaches it. The click fills the field with
        // kTrialVidField.
        child<QLabel>(&w, "lblVid")->setVisible(true);
        QTest::mouseClick(child<QLabel>(&w, "lblVid"), Qt::LeftButton);
        QCOMPARE(vid->displayText(), qs(kTrialVidField));
    }

    void fileNamesAreChosenWithBrowseOnly() {
        GuiTokens tokens;
        ScriptedDialogs dialogs;
        gui::TfrmMain w(Language::Persian, dialogs);
        w.show();
        w.chooseMode(2);
        auto* name = child<QLineEdit>(child(&w, "TfrOpenFile"), "edFileName");
        // Typing into the name field is refused: the text stays empty, and an information box asks
        // for the browse button.
        QTest::keyClicks(name, "x");
        QCOMPARE(name->text(), QString());
        QCOMPARE(dialogs.last("information"),
                 std::u16string(u"لطفا فايل مورد نظر خود را از طريق كليد يافتن فايل تعيين نماييد"));
        dialogs.files.push_back("/some/where/recipe.zkf");
        // Browse takes the path queued in dialogs.files and puts it in the field.
        click(child(&w, "TfrOpenFile"), "btnBrowse");
        QCOMPARE(name->text(), QString("/some/where/recipe.zkf"));
    }

    void theHelpPanelFollowsThePages() {
        GuiTokens tokens;
        // Help files are named after the page plus a language suffix, En here. AdminPWDEn.htm is
        // not written, so that page has no help.
        TempDir::write(tokens.dir().file("HomeEn.htm"), "<p>home page help</p>");
        TempDir::write(tokens.dir().file("VIDPWDEn.htm"), "<p>vid page help</p>");
        ScriptedDialogs dialogs;
        gui::TfrmMain w(Language::English, dialogs);
        // Points the panel at the temporary folder so it reads the files written above.
        w.helpPanel()->setFolder(QString::fromStdString(tokens.dir().path()));
        auto* browser = child<QTextBrowser>(&w, "helpBrowser");
        QVERIFY(!child<QWidget>(&w, "btnHelp")->isEnabled());  // English build: F1 only
        w.home();
        QCOMPARE(w.helpPanel()->page(), page::Home);
        QVERIFY(browser->toPlainText().contains("home page help"));
        w.chooseMode(1);
        QVERIFY(browser->toPlainText().contains("vid page help"));
        QCOMPARE(w.helpPanel()->pagePath(page::VidPwd),
                 QString::fromStdString(tokens.dir().file("VIDPWDEn.htm")));
        type(&w, "edVid", "1  .2  .3  .4  ");
        w.next();  // AdminPWDEn.htm is missing
        QCOMPARE(w.flow().page(), page::AdminPwd);
        // A missing help file is reported as text in the browser, not as a box.
        QVERIFY(browser->toPlainText().contains("No help is available for this step."));
        QCOMPARE(dialogs.shown.size(), size_t{0});

        // Shares dialogs with w. This window opens on page Start, and its default folder is
        // help.html, as the path check shows.
        gui::TfrmMain fa(Language::Persian, dialogs);
        QCOMPARE(fa.helpPanel()->page(), page::Start);  // the Persian build opens with page 0
        QVERIFY(fa.helpPanel()->opening());
        QVERIFY(fa.helpPanel()->pagePath(page::Write).endsWith("help.html/WriteFa.htm"));
        // Another folder: the page shown is read again from it.
        TempDir::write(tokens.dir().file("IndexFa.htm"), "<p>start page help</p>");
        // setFolder reads the shown page again from the new folder. IndexFa.htm is the Start
        // page's Persian file.
        fa.helpPanel()->setFolder(QString::fromStdString(tokens.dir().path()));
        QVERIFY(fa.helpPanel()->browser()->toPlainText().contains("start page help"));
    }

    void theHelpPanelSlidesIn12Steps() {
        GuiTokens tokens;
        ScriptedDialogs dialogs;
        gui::TfrmMain w(Language::English, dialogs);
        w.show();
        gui::THelpPanel* help = w.helpPanel();
        // The timer would fire every 30 ms. The test calls step() itself for as long as the timer
        // stays active.
        QCOMPARE(help->slideTimer()->interval(), 30);
        child<QAction>(&w, "act_help")->trigger();  // F1
        QVERIFY(help->slideTimer()->isActive());
        const int windowHeight = w.height();
        QList<int> heights;
        while (help->slideTimer()->isActive()) {
            // Each step adds 10 pixels: 12 steps run from 10 to 120. The window grows by the same
            // 120, so the pages keep their height.
            help->step();
            heights << help->panelHeight();
        }
        QCOMPARE(heights.size(), 12);
        QCOMPARE(heights.first(), 10);
        QCOMPARE(heights.last(), 120);
        QCOMPARE(w.height(), windowHeight + 120);
        // A second trigger slides the panel back in the same 12 steps, down to height 0.
        child<QAction>(&w, "act_help")->trigger();
        int steps = 0;
        for (; help->slideTimer()->isActive(); ++steps) help->step();
        QCOMPARE(steps, 12);
        QCOMPARE(help->panelHeight(), 0);
    }

    void keysAndPopupMenu() {
        GuiTokens tokens;
        ScriptedDialogs dialogs;
        // Both builds share one ScriptedDialogs, and each window is destroyed at the end of its
        // pass.
        for (Language lang : {Language::English, Language::Persian}) {
            gui::TfrmMain w(lang, dialogs);
            // Each entry holds an action's object name, its shortcut and its English and Persian
            // texts. The mode entry is indented with four spaces in both languages.
            const struct {
                const char* action;
                QKeySequence key;
                QString en, fa;
            } entries[] = {
                {"act_home", Qt::Key_F2, "Start", qs(u"شروع كار")},
                {"act_mode3", QKeySequence(Qt::ALT | Qt::Key_3), "    Procedure Three",
                 "    " + qs(u"روال سه")},
                {"act_reset", Qt::Key_F3, "Reset and Enable", qs(u"ريست و فعالسازي")},
                {"act_help", Qt::Key_F1, "Help", qs(u"راهنما")},
                {"act_exit", Qt::Key_F10, "Exit", qs(u"خروج")},
            };
            for (const auto& e : entries) {
                auto* action = child<QAction>(&w, e.action);
                QCOMPARE(action->shortcut(), e.key);
                QCOMPARE(action->text(), lang == Language::English ? e.en : e.fa);
            }
            // The mode 3 action starts procedure 3 at OpenFile, with the level line at 1 of 3.
            child<QAction>(&w, "act_mode3")->trigger();
            QCOMPARE(w.flow().page(), page::OpenFile);
            QCOMPARE(child<QLabel>(&w, "lblLevel")->text(),
                     lang == Language::English ? QString("Level 1 of 3") : qs(u"مرحله 1 از 3"));
            child<QAction>(&w, "act_home")->trigger();
            QCOMPARE(w.flow().page(), page::Home);
            // Answering No to the exit question keeps the window open for the rest of the pass.
            dialogs.confirms.push_back(false);
            child<QAction>(&w, "act_exit")->trigger();
            QCOMPARE(dialogs.last("confirm"),
                     lang == Language::English
                         ? std::u16string(u"Would you like to exit?")
                         : std::u16string(u"آيا مي خواهيد از برنامه خارج شويد؟"));
        }
    }

    // Uses the real Qt dialogs, so each answer must come from a timer that fires inside the input
    // box's modal loop.
    void inputBoxesOfTheQtDialogs() {
        gui::QtDialogs dialogs;
        QLineEdit::EchoMode echo = QLineEdit::Normal;
        auto answer = [&](bool accept, const QString& typed) {
            // echo is captured by reference to report the box's echo mode. accept and typed are
            // copied, since the timer fires after answer has returned.
            QTimer::singleShot(0, [&echo, accept, typed] {
                auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
                QVERIFY(box != nullptr);
                echo = box->textEchoMode();
                box->setTextValue(typed);
                if (accept)
                    box->accept();
                else
                    box->reject();
            });
        };
        answer(true, "1234");
        // secretInput opens a box with Password echo and returns the text on OK.
        QCOMPARE(dialogs.secretInput(u"User PIN Code", u"Enter Current User PIN Code"),
                 std::optional<std::u16string>(u"1234"));
        QCOMPARE(echo, QLineEdit::Password);
        answer(false, "1234");
        // Cancel returns an empty optional, not an empty string.
        QCOMPARE(dialogs.secretInput(u"User PIN Code", u"Enter Current User PIN Code"),
                 std::optional<std::u16string>());
        answer(true, "#65");
        QCOMPARE(dialogs.input(u"Fill Character", u"Please Enter Fill Character"),
                 std::optional<std::u16string>(u"#65"));
        QCOMPARE(echo, QLineEdit::Normal);
        // Converts "description|pattern" pairs into Qt's "description (patterns);;..." form. *.ZKF
        // and *.zkf join in one list, and *.* becomes *.
        QCOMPARE(gui::qtFileFilter(u"Zerda Token Config (*.ZKF)|*.zkf|All Files|*.*"),
                 QString("Zerda Token Config (*.zkf *.ZKF);;All Files (*)"));
    }
};

QTEST_MAIN(PagesTest)
#include "test_gui_pages.moc"
