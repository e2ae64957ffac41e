// TfrmMain: the wizard's main window. A thin view over the model: the pages are frames in one
// stack that fill themselves from ActionFlow and hand Next, Back and their buttons to it; the
// device panel shows what DeviceList and TokenStatus say; every message box, input box and file
// dialog goes through the model's UserDialogs. The poll of the device list runs on a 1200 ms timer
// and waits while a dialog is open or a token is being programmed.
#pragma once

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <map>

#include "builder/gui/QtDialogs.h"
#include "builder/model/ActionFlow.h"
#include "builder/model/DevicePanel.h"
#include "builder/model/TokenDetail.h"

namespace zerda::builder::gui {

class TfrFrame;
class TfrFirstPage;
class TfrDataPerm;
class TfrChartShow;
class TfrWriteDevice;
class TStartImage;
class THelpPanel;
class TDevicePanel;
class TfrmReset;

class TfrmMain final : public QMainWindow {
    Q_OBJECT
  public:
    static constexpr int kPollMs = 1200;

    // Sets the language flag of the process (Persian: 1, English: 0) before anything is shown.
    TfrmMain(Language language, UserDialogs& dialogs, QWidget* parent = nullptr);
    ~TfrmMain() override;

    ActionFlow& flow() { return flow_; }
    TokenDetail& detail() { return detail_; }
    THelpPanel* helpPanel() const { return help_; }
    TfrmReset* resetDialog() const { return reset_; }
    QTimer* pollTimer() const { return poll_; }
    TfrChartShow* chart() const { return chart_; }
    // The frame shown for a page number (nullptr for the pages of the start image).
    TfrFrame* frameOf(int page) const;
    bool running() const { return running_; }
    bool dialogOpen() const { return dialogs_.open(); }

  public slots:
    void next();
    void back();
    void home();
    void chooseMode(int mode);
    void toggleHelp();
    void resetEnable();
    // The poll timer's tick: the device list again, and the selection when it changed.
    void pollDevices();
    // The token of the list's current item is selected and its status shown.
    void selectDevice();
    // The status panel of the selected token (one status read).
    void refreshStatus();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void buildWindow();
    void buildActions();
    void setTexts();
    void showPage();
    void storeFrame();
    void showChart(bool shown);
    void clearStatus();
    void showStatusBar(const TokenStatus& status);
    bool openResetDialog();
    void writeDevice();
    void setRunning(bool running);

    CountingDialogs dialogs_;
    TokenDetail detail_;
    ActionFlow flow_;
    DeviceList devices_;
    StatusAlerts alerts_;
    bool running_ = false;
    bool polling_ = false;
    bool chartShown_ = false;

    QStackedWidget* stack_ = nullptr;
    TStartImage* start_ = nullptr;
    std::map<int, TfrFrame*> frames_;
    TfrFirstPage* home_ = nullptr;
    TfrDataPerm* permissions_ = nullptr;
    TfrChartShow* chart_ = nullptr;
    TfrWriteDevice* write_ = nullptr;
    TDevicePanel* panel_ = nullptr;
    THelpPanel* help_ = nullptr;
    TfrmReset* reset_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* level_ = nullptr;
    QProgressBar* levelBar_ = nullptr;
    QPushButton* homeButton_ = nullptr;
    QPushButton* backButton_ = nullptr;
    QPushButton* nextButton_ = nullptr;
    QPushButton* exitButton_ = nullptr;
    QPushButton* helpButton_ = nullptr;
    std::array<QLabel*, 4> statusPanels_{};
    QMenu* popup_ = nullptr;
    std::map<std::string, QAction*> actions_;
    QTimer* poll_ = nullptr;
};

}  // namespace zerda::builder::gui
