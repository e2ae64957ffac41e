// The main window's device side: the poll of the device list, the selection, the status panel and
// status bar of the selected token, and the reset dialog (from page 1, F3, or by itself for a
// Disabled token, once per selection).
#include <QStatusBar>
#include <exception>

#include "builder/gui/DevicePanelView.h"
#include "builder/gui/GuiText.h"
#include "builder/gui/MainFA.h"
#include "builder/gui/Reset.h"
#include "builder/gui/frHome.h"
#include "core/devices/ZerdaDevices.h"

namespace zerda::builder::gui {

void TfrmMain::pollDevices() {
    // A box or the reset dialog is open, a token is being programmed, or a poll is under way: the
    // next tick tries again, so boxes never stack.
    if (dialogs_.open() || running_ || polling_) return;
    polling_ = true;
    try {
        const DeviceList::PollResult result = devices_.poll();
        if (result.changed) {
            panel_->showList(devices_);
            if (result.error) dialogs_.error(*result.error);
            selectDevice();
        }
    } catch (const std::exception& e) {
        dialogs_.error(u16(QString::fromLocal8Bit(e.what())));
    }
    polling_ = false;
}

void TfrmMain::selectDevice() {
    const int item = panel_->list()->currentIndex();
    if (item < 0) {
        clearStatus();
        return;
    }
    std::u16string message;
    if (!devices_.select(item, &message)) {
        panel_->list()->setCurrentIndex(-1);
        clearStatus();
        dialogs_.error(message);
        return;
    }
    home_->setResetEnabled(true);
    refreshStatus();
}

void TfrmMain::refreshStatus() {
    if (panel_->list()->currentIndex() < 0 || devices::selectedIndex() < 0) {
        clearStatus();
        return;
    }
    const TokenStatus status = readTokenStatus();
    panel_->showStatus(status);
    showStatusBar(status);
    if (running_) return;  // the alerts wait until the run is over
    switch (alerts_.due(status)) {
        case StatusAlerts::Alert::Warning:
            dialogs_.warning(*status.warning);
            break;
        case StatusAlerts::Alert::ResetDialog:
            openResetDialog();
            refreshStatus();
            break;
        case StatusAlerts::Alert::None:
            break;
    }
}

void TfrmMain::clearStatus() {
    alerts_.forget();
    const TokenStatus status = clearedStatus();
    panel_->showStatus(status);
    showStatusBar(status);
    home_->setResetEnabled(false);
}

void TfrmMain::showStatusBar(const TokenStatus& status) {
    statusPanels_[0]->setText(qs(status.serial));
    statusPanels_[1]->setText(qs(status.version));
    statusPanels_[2]->setText(qs(status.stateText));
    statusBar()->setToolTip(qs(status.hint));
    for (size_t i = 0; i < 3; ++i) statusPanels_[i]->setToolTip(qs(status.hint));
}

bool TfrmMain::openResetDialog() {
    const CountingDialogs::Hold hold(dialogs_);
    return reset_->run();
}

void TfrmMain::resetEnable() {
    if (running_ || devices::selectedIndex() < 0) return;
    home_->setTexts();
    if (openResetDialog()) refreshStatus();
}

}  // namespace zerda::builder::gui
