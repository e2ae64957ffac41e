/*
 * Loads each page's help file into a text browser, or a notice naming the missing file, and slides
 * the panel's height between 0 and kOpenHeight. toggle only sets the target and starts the timer.
 * Each tick of the timer calls step, which moves the height by kStep and reports the change
 * through resized, so the window can grow or shrink with it.
 */
#include "builder/gui/HelpPanel.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>
#include <QVBoxLayout>

#include "builder/gui/GuiText.h"

namespace zerda::builder::gui {
namespace {

// Help page names by page number.
constexpr const char* kNames[] = {
    "Index",     "Home",      "AdminPWD", "DevPWD",      "UserKeyMode", "UserKey",
    "OpenFile",  "RSA",       "EAT",      "EATChart",    "Data",        "SaveFile",
    "Write",     "VIDPWD",    "UserPWD",  "UserPWDmode", "Supervisor",  "Operator",
    "ZKFcreate", "ZKFmodify", "Manual",   "FilePWD",     "FileModify"};

}  // namespace

THelpPanel::THelpPanel(QWidget* parent) : QWidget(parent) {
    setObjectName("helpPanel");
    folder_ = QCoreApplication::applicationDirPath() + "/help.html";
    browser_ = new QTextBrowser(this);
    browser_->setObjectName("helpBrowser");
    browser_->setOpenLinks(true);
    browser_->setOpenExternalLinks(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    // The panel starts closed, matching height_ of 0.
    setFixedHeight(0);
    timer_ = new QTimer(this);
    timer_->setObjectName("helpSlideTimer");
    timer_->setInterval(kStepMs);
    connect(timer_, &QTimer::timeout, this, &THelpPanel::step);
}

void THelpPanel::setFolder(const QString& folder) {
    folder_ = folder;
    if (page_ >= 0) showPage(page_);
}

QString THelpPanel::pagePath(int page) const {
    // Numbers outside the name table give an empty path, which showPage turns into the notice.
    if (page < 0 || page >= static_cast<int>(std::size(kNames))) return {};
    return folder_ + "/" + kNames[page] + (persian() ? "Fa" : "En") + ".htm";
}

void THelpPanel::showPage(int page) {
    page_ = page;
    const QString path = pagePath(page);
    if (!path.isEmpty() && QFileInfo(path).isReadable()) {
        browser_->setSource(QUrl::fromLocalFile(path));
        return;
    }
    browser_->setSource(QUrl());
    const QString notice =
        text({u"راهنماي اين مرحله در دسترس نيست.", u"No help is available for this step."});
    browser_->setHtml("<p dir=\"" + QString(persian() ? "rtl" : "ltr") + "\">" +
                      notice.toHtmlEscaped() + "<br><small>" + QFileInfo(path).fileName() +
                      "</small></p>");
}

void THelpPanel::toggle() {
    // A reversal mid-slide only changes the target, so a panel closing at 60 pixels turns around
    // and climbs back to 120.
    target_ = opening() ? 0 : kOpenHeight;
    if (!timer_->isActive()) timer_->start();
}

void THelpPanel::step() {
    if (height_ == target_) {
        timer_->stop();
        return;
    }
    // Heights move in steps of 10 from 0, and both targets are multiples of 10, so the height
    // lands exactly on the target; opening takes 12 ticks, or 360 ms.
    const int delta = target_ > height_ ? kStep : -kStep;
    height_ += delta;
    setFixedHeight(height_);
    emit resized(delta);
    if (height_ == target_) timer_->stop();
}

}  // namespace zerda::builder::gui
