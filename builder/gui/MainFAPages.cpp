// The main window's wizard: Next, Back, Home and the procedures handed to ActionFlow, the page
// shown for its state, the chart over the permission page, the help panel, and the programming run
// of the write page.
#include <QCoreApplication>
#include <QStatusBar>

#include "builder/gui/DevicePanelView.h"
#include "builder/gui/GuiText.h"
#include "builder/gui/HelpPanel.h"
#include "builder/gui/MainFA.h"
#include "builder/gui/StartImage.h"
#include "builder/gui/frEATchart.h"
#include "builder/gui/frWrite.h"
#include "builder/model/ProgrammingSequence.h"
#include "core/devices/ZerdaDevices.h"

namespace zerda::builder::gui {

TfrFrame* TfrmMain::frameOf(int page) const {
    const auto it = frames_.find(page);
    return it == frames_.end() || page == page::Chart ? nullptr : it->second;
}

void TfrmMain::storeFrame() {
    if (TfrFrame* frame = frameOf(flow_.page())) frame->store(flow_.fields());
}

void TfrmMain::next() {
    if (running_) return;
    storeFrame();
    flow_.Next();
    showPage();
}

void TfrmMain::back() {
    if (running_) return;
    storeFrame();
    flow_.Back();
    showPage();
}

void TfrmMain::home() {
    if (running_) return;
    flow_.Home();
    showPage();
}

void TfrmMain::chooseMode(int mode) {
    if (running_) return;
    flow_.ChooseMode(mode);
    showPage();
}

void TfrmMain::showPage() {
    const int page = flow_.page();
    chartShown_ = false;
    levelBar_->setMaximum(std::max(1, flow_.total()));
    levelBar_->setValue(std::clamp(flow_.level(), 0, std::max(1, flow_.total())));
    level_->setText(qs(flow_.levelText()));
    help_->showPage(page);
    if (!flow_.title().empty()) title_->setText(qs(flow_.title()));
    statusPanels_[3]->setText(qs(flow_.procedureText()));
    if (TfrFrame* frame = frameOf(page)) {
        frame->setTexts();
        frame->load(flow_);
        if (page == page::Write) write_->prepare(ProgrammingSequence(detail_.config()).Start());
        stack_->setCurrentWidget(frame);
    } else {
        stack_->setCurrentWidget(start_);
    }
    selectDevice();
}

void TfrmMain::showChart(bool shown) {
    chartShown_ = shown;
    if (shown) {
        chart_->setTexts();
        chart_->fill(flow_.chart());
        stack_->setCurrentWidget(chart_);
        help_->showPage(page::Chart);
    } else {
        stack_->setCurrentWidget(frameOf(page::Permissions));
        help_->showPage(page::Permissions);
    }
}

void TfrmMain::toggleHelp() {
    help_->toggle();
    helpButton_->setChecked(help_->opening());
}

void TfrmMain::setRunning(bool running) {
    running_ = running;
    for (QPushButton* b : {homeButton_, backButton_, nextButton_, exitButton_})
        b->setEnabled(!running);
    for (const char* key : {"home", "mode1", "mode2", "mode3", "mode4", "reset", "exit"})
        actions_[key]->setEnabled(!running);
    panel_->list()->setEnabled(!running);
    write_->setRunning(running);
}

void TfrmMain::writeDevice() {
    if (running_) return;
    setRunning(true);
    const auto r = devices::registry();
    write_->begin(r ? qs(r->Get_SelectedDevSerial()) : QString());
    // Between two steps the window paints and answers; the poll waits and nothing that could
    // start another run, change the selection or leave the page is enabled meanwhile.
    flow_.WriteDevice([this](const ProgressLine& line) {
        write_->step(line);
        refreshStatus();
        QCoreApplication::processEvents();
    });
    setRunning(false);
    refreshStatus();
}

}  // namespace zerda::builder::gui
