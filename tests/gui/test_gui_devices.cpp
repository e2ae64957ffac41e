// The device panel driven from the test (the poll timer's tick is called, never waited for):
// tokens plugged and unplugged, a token swapped for another, the marks and state texts, a Disabled
// token opening the reset dialog once, the poll waiting while a box is open, and a programming run
// that leaves nothing enabled that could start another run or change the selection.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "builder/gui/Reset.h"
#include "builder/gui/frVID.h"
#include "tests/gui/GuiFixture.h"
#include "wire/PacketProtocol.h"

using namespace zerda;
using namespace zerda::builder;
using namespace zerda::testing;

namespace {

// Returns what the device list shows. With no row selected (index -1) the combo box shows its
// placeholder, which carries the search or count text. Otherwise it shows the selected row's text.
QString listText(gui::TfrmMain& w) {
    auto* list = child<QComboBox>(&w, "cbDevices");
    return list->currentIndex() < 0 ? list->placeholderText() : list->currentText();
}

// Returns the text of a status label of the main window found by object name, such as sbSerial or
// sbState.
QString statusPanel(gui::TfrmMain& w, const char* name) {
    return child<QLabel>(&w, name)->text();
}

}  // namespace

class DevicesTest : public QObject {
    Q_OBJECT

  private slots:
    // Only the timer's setup is checked here. The tests below call pollDevices() themselves
    // instead of waiting 1200 ms, so none of them depends on timing. Before the first tick the
    // list reads "Searching Device".
    void thePollTimerTicksEvery1200Ms() {
        GuiTokens tokens;
        ScriptedDialogs dialogs;
        gui::TfrmMain w(Language::English, dialogs);
        QVERIFY(w.pollTimer()->isActive());
        QCOMPARE(w.pollTimer()->interval(), 1200);
        QCOMPARE(listText(w), QString("Searching Device"));
    }

    void tokensPluggedAndUnplugged() {
        GuiTokens tokens;
        ScriptedDialogs dialogs;
        gui::TfrmMain w(Language::English, dialogs);
        // A tick with nothing plugged turns the search text into "Device not found" and leaves the
        // serial panel at "--".
        w.pollDevices();
        QCOMPARE(listText(w), QString("Device not found"));
        QCOMPARE(statusPanel(w, "sbSerial"), QString("--"));

        tokens.plug(freshToken("0A1B2C3D"));
        w.pollDevices();
        QCOMPARE(listText(w), QString("1 Device found"));
        // Plugging a token selects nothing. Only after pick() chooses row 0 are the status labels
        // filled and the reset button enabled.
        pick(w, 0);
        // The serial "0A1B2C3D" is shown as one decimal group per hex byte: 0A→10, 1B→27, 2C→44,
        // 3D→61.
        QCOMPARE(statusPanel(w, "sbSerial"), QString("10.27.44.61"));
        QCOMPARE(statusPanel(w, "sbVersion"), QString("Ver.8.2"));
        QCOMPARE(statusPanel(w, "sbState"), QString("Active"));
        QVERIFY(child<QPushButton>(&w, "btnResetEnable")->isEnabled());

        tokens.plug(freshToken("0F0F0F0F"));
        w.pollDevices();
        auto* list = child<QComboBox>(&w, "cbDevices");
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->placeholderText(), QString("2 Devices Found"));
        // The list is rebuilt on each tick, yet the selected token's row stays current when
        // another token joins.
        QCOMPARE(list->currentText(), QString("10.27.44.61 (V.8.2)"));  // the selection stays

        tokens.unplug("0A1B2C3D");
        w.pollDevices();
        QCOMPARE(list->count(), 1);
        // Unplugging the selected token drops its row and the selection, resets the status texts
        // to "--" and disables the reset button. No box is shown for any of this.
        QCOMPARE(list->currentIndex(), -1);
        QCOMPARE(statusPanel(w, "sbSerial"), QString("--"));
        QCOMPARE(statusPanel(w, "lblRsaLength"), QString("RSA Key Length: --"));
        QVERIFY(!child<QPushButton>(&w, "btnResetEnable")->isEnabled());
        QCOMPARE(dialogs.shown.size(), size_t{0});
    }

    // The count of tokens is the same before and after the swap, only the serial differs, so the
    // tick must compare the tokens themselves and not just their number. The Persian build shows
    // the placeholder in Persian.
    void aTokenSwappedForAnotherIsSeen() {
        GuiTokens tokens;
        ScriptedDialogs dialogs;
        gui::TfrmMain w(Language::Persian, dialogs);
        tokens.plug(freshToken("0A1B2C3D"));
        w.pollDevices();
        pick(w, 0);
        tokens.unplug("0A1B2C3D");
        tokens.plug(freshToken("0F0F0F0F"));
        w.pollDevices();
        auto* list = child<QComboBox>(&w, "cbDevices");
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->itemText(0), QString("15.15.15.15 (V.8.2)"));
        QCOMPARE(list->placeholderText(), qs(u"1 دستگاه پيدا شد"));
        QCOMPARE(statusPanel(w, "sbSerial"), QString("--"));  // the selected token left
    }

    // Each row gives the status flags to plug and the state text, key length text and warning
    // expected after selection. The credentials row expects no warning box.
    void marksAndStates_data() {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("rsa");
        QTest::addColumn<QString>("warning");
        QTest::newRow("credentials")
            << int(wire::status::AdminPwdSet | wire::status::PinSet) << "Active"
            << "RSA Key Length: --"
            << "";
        // With Blocked and Disabled together the state reads "Blocked", so Blocked takes
        // precedence, and a warning about repair is shown.
        QTest::newRow("blocked") << int(wire::status::Blocked | wire::status::Disabled) << "Blocked"
                                 << "RSA Key Length: --"
                                 << "Token has been blocked and manufacturer company or vendor "
                                    "can repair token to exit this status.";
    }
    void marksAndStates() {
        QFETCH(int, flags);
        QFETCH(QString, state);
        QFETCH(QString, rsa);
        QFETCH(QString, warning);
        GuiTokens tokens;
        // The flags are set before plugging, so the first tick already reads them.
        vtoken::TokenState s = freshToken("0A1B2C3D");
        s.flags = static_cast<uint16_t>(flags);
        tokens.plug(s);
        ScriptedDialogs dialogs;
        gui::TfrmMain w(Language::English, dialogs);
        w.pollDevices();
        pick(w, 0);
        QCOMPARE(statusPanel(w, "sbState"), state);
        QCOMPARE(statusPanel(w, "lblRsaLength"), rsa);
        // lblMark1 follows AdminPwdSet and lblMark3 follows PinSet, read through their "set"
        // property. lblMark2 stays unset in both rows.
        const bool admin = flags & wire::status::AdminPwdSet;
        QCOMPARE(child<QLabel>(&w, "lblMark1")->property("set").toBool(), admin);
        QCOMPARE(child<QLabel>(&w, "lblMark3")->property("set").toBool(),
                 bool(flags & wire::status::PinSet));
        QCOMPARE(child<QLabel>(&w, "lblMark2")->property("set").toBool(), false);
        QCOMPARE(qs(dialogs.last("warning")), warning);
        // home() and chooseMode(1) change pages within the same selection. The warning count must
        // stay at what the selection itself produced.
        w.home();
        w.chooseMode(1);
        QCOMPARE(dialogs.count("warning"),
                 size_t(warning.isEmpty() ? 0 : 1));  // page changes do not bring the warning back
    }

    void aKeyPairShowsItsLength() {
        GuiTokens tokens;
        vtoken::TokenState s = freshToken("0A1B2C3D");
        // All three key slots get length 64 and a nonzero first byte, so the token reports a key
        // pair. The label shows eight times the length, 64 → 512b, and lblMark5 is set.
        for (size_t i = 0; i < 3; ++i) s.rsa[i].length = 64;
        s.rsa[0].bytes[0] = s.rsa[1].bytes[0] = s.rsa[2].bytes[0] = 1;
        tokens.plug(s);
        ScriptedDialogs dialogs;
        gui::TfrmMain w(Language::English, dialogs);
        w.pollDevices();
        pick(w, 0);
        QCOMPARE(statusPanel(w, "lblRsaLength"), QString("RSA Key Length: 512b"));
        QVERIFY(child<QLabel>(&w, "lblMark5")->property("set").toBool());
    }

    void aDisabledTokenOpensTheResetDialogOncePerSelection() {
        GuiTokens tokens;
        vtoken::TokenState s = freshToken("0A1B2C3D");
        s.adminPwd = {'a', 'd', 'm', 'i', 'n'};
        s.flags = wire::status::AdminPwdSet | wire::status::Disabled;
        tokens.plug(s);
        ScriptedDialogs dialogs;
        gui::TfrmMain w(Language::English, dialogs);
        // Counts only the checks that found the reset dialog visible, that is, real openings.
        int opened = 0;
        std::function<void()> onOpen;  // what the user does in the dialog
        // watch() arms a zero-delay timer that fires inside the event loop running while the
        // dialog is modal. The check therefore sees the dialog open, and onOpen plays the user. It
        // must be armed again before each action that may open the dialog, because a single shot
        // fires only once.
        auto watch = [&] {
            // Everything is captured by reference, so onOpen is looked up when the timer fires.
            // Reassigning onOpen before the next watch() changes what the user does.
            QTimer::singleShot(0, [&] {
                auto* reset = w.resetDialog();
                if (!reset->isVisible()) return;
                ++opened;
                QVERIFY(w.dialogOpen());  // the poll waits while the dialog is open
                onOpen();
            });
        };
        // First time: leave it without enabling; the question is answered Yes.
        onOpen = [&] {
            // Queued before Cancel because leaving asks a confirm question; this Yes lets the
            // dialog close.
            dialogs.confirms.push_back(true);
            click(w.resetDialog(), "btnCancel");
        };
        watch();
        w.pollDevices();
        pick(w, 0);
        // The Disabled token opened the dialog once, on its selection.
        QCOMPARE(opened, 1);
        QCOMPARE(dialogs.last("confirm"),
                 std::u16string(u"Do you want to leave this for befor Enabling Token?"));
        QCOMPARE(statusPanel(w, "sbState"), QString("Disabled"));

        watch();
        w.chooseMode(1);
        w.next();
        // Lets the armed check run. The dialog is hidden, so the check returns without counting.
        QApplication::processEvents();
        QCOMPARE(opened, 1);  // page changes of the same selection do not open it again

        // Selected again: it opens again; a wrong password keeps it open, the right one enables.
        onOpen = [&] {
            auto* dialog = w.resetDialog();
            // The VID field holds four groups, each padded to three characters, so the text is
            // typed in that form.
            type(dialog, "edVid", "1  .2  .3  .4  ");
            type(dialog, "edAdminPwd", "wrong");
            click(dialog, "btnEnable");
            QVERIFY(dialog->isVisible());
            QCOMPARE(dialogs.last("error"),
                     std::u16string(u"Error in enabling:Invalid VID or Password"));
            type(dialog, "edAdminPwd", "admin");
            click(dialog, "btnEnable");
        };
        watch();
        // Picking the same row again counts as a new selection and reopens the dialog.
        pick(w, 0);
        QCOMPARE(opened, 2);
        QCOMPARE(dialogs.last("information"),
                 std::u16string(u"Device has been enabled successfuly"));
        QVERIFY(!w.resetDialog()->isVisible());
        QCOMPARE(statusPanel(w, "sbState"), QString("Active"));
        // The earlier chooseMode(1) left the wizard on page VidPwd, and enabling from the dialog
        // does not move it.
        QCOMPARE(w.flow().page(), page::VidPwd);  // the wizard's place is kept
    }

    void thePollWaitsWhileABoxIsOpen() {
        GuiTokens tokens;
        ScriptedDialogs dialogs;
        gui::TfrmMain w(Language::English, dialogs);
        w.pollDevices();
        // -1 shows that the hook never ran. Once it runs, it holds the row count seen while the
        // box was open.
        int polledInside = -1;
        // whileOpen runs while a scripted box is shown. It clears itself, so only the first box
        // polls.
        dialogs.whileOpen = [&] {
            tokens.plug(freshToken("0A1B2C3D"));
            w.pollDevices();  // a tick while the box is open
            polledInside = child<QComboBox>(&w, "cbDevices")->count();
            dialogs.whileOpen = nullptr;
        };
        w.home();
        w.next();  // no procedure chosen: an error box
        // The tick during the box left the list empty although a token was plugged. The next tick,
        // after the box closed, finds the token.
        QCOMPARE(polledInside, 0);
        w.pollDevices();
        QCOMPARE(child<QComboBox>(&w, "cbDevices")->count(), 1);
    }

    void aProgrammingRunPinsTheSelection() {
        GuiTokens tokens;
        tokens.plug(freshToken("0A1B2C3D"));
        // The recipe is written into the fixture's temporary folder, and openForWriting takes it
        // to the Write page.
        const std::string recipe = tokens.dir().file("r.zkf");
        saveRecipe(recipe, {.VID = u"1.2.3.4", .APWD = u"5.5.5.5"});
        ScriptedDialogs dialogs;
        gui::TfrmMain w(Language::English, dialogs);
        w.show();
        w.pollDevices();
        pick(w, 0);
        openForWriting(w, dialogs, recipe);
        QCOMPARE(w.flow().page(), page::Write);

        // While the run paints between two steps, a second token arrives and a tick comes.
        QStringList enabled;
        bool checked = false;
        // A zero-delay timer fires at the first event processing inside the run, between two
        // steps, while running() is true.
        QTimer::singleShot(0, [&] {
            checked = true;
            QVERIFY(w.running());
            // Every listed button, the device list and the listed menu actions must be disabled
            // during the run. Any enabled name is collected, and the list must end up empty.
            for (const char* name :
                 {"btnHome", "btnBack", "btnNext", "btnExit", "btnWriteDevice", "cbDevices"}) {
                if (child<QWidget>(&w, name)->isEnabled()) enabled << name;
            }
            for (const char* name : {"act_home", "act_mode1", "act_reset", "act_exit"}) {
                if (child<QAction>(&w, name)->isEnabled()) enabled << name;
            }
            // A second token and a tick during the run leave the list at one row, so the selection
            // cannot change under the run.
            tokens.plug(freshToken("0F0F0F0F"));
            w.pollDevices();
            QCOMPARE(child<QComboBox>(&w, "cbDevices")->count(), 1);
        });
        click(&w, "btnWriteDevice");
        // Proves the check actually ran during the run, not after it.
        QVERIFY(checked);
        QCOMPARE(enabled, QStringList{});
        QCOMPARE(tokens.state("0A1B2C3D").adminPwd[0], 5);  // the selected token was written
        QCOMPARE(dialogs.last("information"), std::u16string(u"Writing device finished."));
        // After the run, Next is enabled again, and the next tick adds the second token to the
        // list.
        QVERIFY(child<QWidget>(&w, "btnNext")->isEnabled());
        w.pollDevices();
        QCOMPARE(child<QComboBox>(&w, "cbDevices")->count(), 2);
    }
};

QTEST_MAIN(DevicesTest)
#include "test_gui_devices.moc"
