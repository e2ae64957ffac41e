// The main window's construction: layout, buttons, keys and popup menu, texts, closing.
#include "builder/gui/MainFA.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QStatusBar>
#include <QVBoxLayout>

#include "builder/gui/DevicePanelView.h"
#include "builder/gui/GuiText.h"
#include "builder/gui/HelpPanel.h"
#include "builder/gui/Reset.h"
#include "builder/gui/StartImage.h"
#include "builder/gui/frDataStr.h"
#include "builder/gui/frEAT.h"
#include "builder/gui/frEATchart.h"
#include "builder/gui/frFilePWD.h"
#include "builder/gui/frHome.h"
#include "builder/gui/frLoad.h"
#include "builder/gui/frPWD.h"
#include "builder/gui/frRSA.h"
#include "builder/gui/frSave.h"
#include "builder/gui/frSaveAs.h"
#include "builder/gui/frUserKEY.h"
#include "builder/gui/frUserPWD.h"
#include "builder/gui/frVID.h"
#include "builder/gui/frWrite.h"
#include "core/devices/ZerdaDevices.h"

namespace zerda::builder::gui {
namespace {

// Popup menu entries: the key, the texts, the shortcut.
struct Entry {
    // The key names the action in actions_ and, prefixed with act_, gives its object name.
    const char* key;
    TextPair text;
    QKeySequence shortcut;
};
// The menu follows this order. Separators after mode4 and reset split it into three groups: start
// with the four procedures, reset, and help with exit.
const Entry kEntries[] = {
    {"home", {u"شروع كار", u"Start"}, QKeySequence(Qt::Key_F2)},
    {"mode1", {u"روال يك", u"Procedure One"}, QKeySequence(Qt::ALT | Qt::Key_1)},
    {"mode2", {u"روال دو", u"Procedure Two"}, QKeySequence(Qt::ALT | Qt::Key_2)},
    {"mode3", {u"روال سه", u"Procedure Three"}, QKeySequence(Qt::ALT | Qt::Key_3)},
    {"mode4", {u"روال چهار", u"Procedure Four"}, QKeySequence(Qt::ALT | Qt::Key_4)},
    {"reset", {u"ريست و فعالسازي", u"Reset and Enable"}, QKeySequence(Qt::Key_F3)},
    {"help", {u"راهنما", u"Help"}, QKeySequence(Qt::Key_F1)},
    {"exit", {u"خروج", u"Exit"}, QKeySequence(Qt::Key_F10)},
};

// A button for the side column, at least 84 pixels wide. Auto-default is off so that focusing it
// does not make it the default button.
QPushButton* sideButton(QWidget* parent, const char* name) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setMinimumWidth(84);
    b->setAutoDefault(false);
    return b;
}

}  // namespace

TfrmMain::TfrmMain(Language language, UserDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs), flow_(dialogs_, detail_) {
    // The language is put in force before any widget is built, so every text, direction and font
    // below is taken in that language.
    applyLanguage(language);
    setObjectName("TfrmMain");
    setLayoutDirection(readingDirection());
    setFont(windowFont());
    devices::init();  // the registry, if the process has none yet
    buildWindow();
    buildActions();
    // reset_ must exist before setTexts, which passes the texts on to it.
    reset_ = new TfrmReset(dialogs_, this);
    // setTexts ends with clearStatus, so the panel and status bar start with no token selected.
    setTexts();
    stack_->setCurrentWidget(start_);

    poll_ = new QTimer(this);
    poll_->setObjectName("pollTimer");
    poll_->setInterval(kPollMs);
    connect(poll_, &QTimer::timeout, this, &TfrmMain::pollDevices);
    // The first poll runs one interval after construction, not at once.
    poll_->start();

    // Only the Persian build opens help at start. The English build disables its help button, but
    // F1 still triggers the help action.
    if (persian()) {
        help_->showPage(page::Start);
        help_->toggle();
    } else {
        helpButton_->setEnabled(false);
    }
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::buildWindow() {
    auto* central = new QWidget(this);
    setCentralWidget(central);

    homeButton_ = sideButton(central, "btnHome");
    backButton_ = sideButton(central, "btnBack");
    nextButton_ = sideButton(central, "btnNext");
    exitButton_ = sideButton(central, "btnExit");
    helpButton_ = sideButton(central, "btnHelp");
    // Checkable, so that toggleHelp can make its checked state mirror whether the panel is
    // opening.
    helpButton_->setCheckable(true);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {homeButton_, backButton_, nextButton_, exitButton_, helpButton_})
        buttons->addWidget(b);
    buttons->addStretch();

    title_ = new QLabel(central);
    title_->setObjectName("lblTitle");
    title_->setAlignment(Qt::AlignCenter);
    // The bold font is derived from the title's current font, so it keeps the family and size set
    // for the window.
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    title_->setFrameShape(QFrame::StyledPanel);
    title_->setMinimumHeight(24);

    stack_ = new QStackedWidget(central);
    stack_->setObjectName("pages");
    start_ = new TStartImage(stack_);
    stack_->addWidget(start_);
    home_ = new TfrFirstPage(stack_);
    auto* password = new TfrPassword(flow_, stack_);
    permissions_ = new TfrDataPerm(flow_, stack_);
    chart_ = new TfrChartShow(stack_);
    write_ = new TfrWriteDevice(stack_);
    // One TfrPassword serves five page numbers, so frameOf gives the same widget for each of them.
    frames_ = {
        {page::Home, home_},
        {page::AdminPwd, password},
        {page::DevPwd, password},
        {page::UserPwd, password},
        {page::Supervisor, password},
        {page::Operator, password},
        {page::UserKeyMode, new TfrUserAES(stack_)},
        {page::OpenFile, new TfrOpenFile(flow_, dialogs_, stack_)},
        {page::Rsa, new TfrRSAkey(flow_, stack_)},
        {page::Permissions, permissions_},
        {page::Chart, chart_},
        {page::Data, new TfrData(flow_, stack_)},
        {page::SaveFile, new TfrSaveFile(flow_, dialogs_, stack_)},
        {page::Write, write_},
        {page::VidPwd, new TfrVIDPWD(stack_)},
        {page::UserPwdMode, new TfrPinCode(stack_)},
        {page::FilePwd, new TfrFilePassword(stack_)},
        {page::SaveMode, new TfrSaveMode(stack_)},
    };
    // frames_ is ordered by page number, so frames enter the stack in that order.
    for (const auto& [number, frame] : frames_) {
        // The shared password frame appears five times in frames_ but is added to the stack only
        // once.
        if (stack_->indexOf(frame) < 0) stack_->addWidget(frame);
        // UniqueConnection keeps one connection per frame, so the password frame's tokenChanged
        // refreshes the status once, not five times.
        connect(frame, &TfrFrame::tokenChanged, this, &TfrmMain::refreshStatus,
                Qt::UniqueConnection);
    }

    level_ = new QLabel(central);
    level_->setObjectName("lblLevel");
    levelBar_ = new QProgressBar(central);
    levelBar_->setObjectName("pbLevel");
    levelBar_->setTextVisible(false);
    levelBar_->setMaximumHeight(12);
    auto* pageArea = new QVBoxLayout;
    pageArea->addWidget(title_);
    pageArea->addWidget(stack_, 1);
    pageArea->addWidget(level_);
    pageArea->addWidget(levelBar_);

    panel_ = new TDevicePanel(central);
    auto* row = new QHBoxLayout;
    row->addWidget(panel_);
    row->addLayout(pageArea, 1);
    row->addLayout(buttons);

    help_ = new THelpPanel(central);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(6, 6, 6, 2);
    column->addLayout(row, 1);
    column->addWidget(help_);

    const char* panelNames[] = {"sbSerial", "sbVersion", "sbState", "sbProcedure"};
    // A width of 0 marks the procedure panel, which gets stretch 1 and takes the space the others
    // leave.
    const int widths[] = {130, 70, 60, 0};
    for (size_t i = 0; i < statusPanels_.size(); ++i) {
        statusPanels_[i] = new QLabel(this);
        statusPanels_[i]->setObjectName(panelNames[i]);
        if (widths[i]) statusPanels_[i]->setMinimumWidth(widths[i]);
        statusBar()->addWidget(statusPanels_[i], widths[i] ? 0 : 1);
    }
    statusBar()->setSizeGripEnabled(false);

    connect(homeButton_, &QPushButton::clicked, this, &TfrmMain::home);
    connect(backButton_, &QPushButton::clicked, this, &TfrmMain::back);
    connect(nextButton_, &QPushButton::clicked, this, &TfrmMain::next);
    // Exit goes through close, so closeEvent's running check and confirmation apply to it just as
    // to the window's close box.
    connect(exitButton_, &QPushButton::clicked, this, &QWidget::close);
    connect(helpButton_, &QPushButton::clicked, this, &TfrmMain::toggleHelp);
    connect(home_, &TfrFirstPage::resetRequested, this, &TfrmMain::resetEnable);
    // The chart and the permission page swap inside the stack without moving the flow; showPage
    // clears chartShown_ when the page changes.
    connect(permissions_, &TfrDataPerm::chartRequested, this, [this] { showChart(true); });
    connect(chart_, &TfrChartShow::backRequested, this, [this] { showChart(false); });
    connect(write_, &TfrWriteDevice::writeRequested, this, &TfrmMain::writeDevice);
    // A token picked from the list is a new selection, even the one selected before.
    connect(panel_->list(), &QComboBox::activated, this, [this] {
        alerts_.forget();
        selectDevice();
    });
    connect(help_, &THelpPanel::resized, this, [this](int delta) {
        // When the help opens by 10 pixels, the window grows 10 pixels taller and the page area
        // keeps its height. A maximized or full-screen window keeps its size, and the pages give
        // way instead.
        if (!isMaximized() && !isFullScreen()) resize(width(), height() + delta);
    });

    setMinimumWidth(820);
    resize(860, 360);
}

void TfrmMain::buildActions() {
    popup_ = new QMenu(this);
    popup_->setObjectName("popupMenu");
    for (const Entry& e : kEntries) {
        auto* action = new QAction(this);
        action->setObjectName(QString("act_") + e.key);
        action->setShortcut(e.shortcut);
        // Each action is added to the window as well as to the menu. With WindowShortcut, its key
        // works anywhere in the window while the menu is closed.
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        popup_->addAction(action);
        if (std::string(e.key) == "mode4" || std::string(e.key) == "reset") popup_->addSeparator();
        // setTexts and setRunning reach the actions by key through actions_.
        actions_[e.key] = action;
    }
    connect(actions_["home"], &QAction::triggered, this, &TfrmMain::home);
    // Alt+1 to Alt+4 choose procedures 1 to 4; for example, action mode2 calls chooseMode(2).
    for (int k = 1; k <= 4; ++k) {
        connect(actions_["mode" + std::to_string(k)], &QAction::triggered, this,
                [this, k] { chooseMode(k); });
    }
    connect(actions_["reset"], &QAction::triggered, this, &TfrmMain::resetEnable);
    connect(actions_["help"], &QAction::triggered, this, &TfrmMain::toggleHelp);
    connect(actions_["exit"], &QAction::triggered, this, &QWidget::close);
}

void TfrmMain::setTexts() {
    setWindowTitle(
        text({u"..:: نرم افزار برنامه ريزي شناسه ::..", u"..:: Token Programming Sofrware ::.."}));
    homeButton_->setText(text({u" شروع كار", u"  Start     "}));
    backButton_->setText(text({u"   قبلي   ", u"  Back    "}));
    nextButton_->setText(text({u"  بعدي   ", u"  Next    "}));
    exitButton_->setText(text({u"   خروج   ", u"   Exit     "}));
    helpButton_->setText(text({u"  راهنما  ", u"  More     "}));
    level_->setText(text({u"مرحله 0 از 0", u"Level 0 of 0"}));
    for (const Entry& e : kEntries) {
        QAction* action = actions_[e.key];
        action->setText(text(e.text));
        // The four procedure entries get four leading spaces, which no other entry has.
        if (std::string(e.key).rfind("mode", 0) == 0) action->setText("    " + action->text());
    }
    // The panel, the frames and the reset dialog take the new texts before clearStatus refills the
    // panel and the status bar.
    panel_->setTexts();
    for (const auto& [number, frame] : frames_) frame->setTexts();
    reset_->setTexts();
    clearStatus();
}

void TfrmMain::contextMenuEvent(QContextMenuEvent* event) {
    // The menu's direction is set each time it opens, from the language flag in force at that
    // moment.
    popup_->setLayoutDirection(readingDirection());
    popup_->exec(event->globalPos());
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // A close during a programming run is always refused without asking; otherwise the user must
    // confirm it.
    if (running_ || !dialogs_.confirm(choose(
                        {u"آيا مي خواهيد از برنامه خارج شويد؟", u"Would you like to exit?"}))) {
        event->ignore();
        return;
    }
    // The poll is stopped before accepting, so no tick reads the devices or opens a box while the
    // window goes.
    poll_->stop();
    event->accept();
}

}  // namespace zerda::builder::gui
