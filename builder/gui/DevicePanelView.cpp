/*
 * Builds and fills the device panel: a combo box of tokens, a heading, and five rows that each
 * pair a mark label with a text label, with an RSA length label under the last row. setTexts
 * labels the rows and then shows the cleared status, so it must run before the panel is first
 * shown. After that, showList and showStatus only refill what the model's DeviceList and
 * TokenStatus carry.
 */
#include "builder/gui/DevicePanelView.h"

#include <QGridLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "builder/gui/GuiText.h"

namespace zerda::builder::gui {
namespace {

// The label of the RSA row; the credential rows are labelled as the model's status names them.
constexpr TextPair kRsaRow{u"رمزنگاري نامتقارن RSA", u"RSA Cryptography"};
// Tooltips by row, in the order of marks_ and rows_. There must be as many as rows_, since
// setTexts indexes this table for every row.
constexpr TextPair kRowHints[] = {
    {u"آيا رمز عبور مديريت در شناسه ثبت شده است",
     u"Whether the token holds an administrator password"},
    {u"آيا رمز عبور برنامه نويس در شناسه ثبت شده است",
     u"Whether the token holds a developer password"},
    {u"آيا رمز عبور كاربر نهايي (پين كد) در شناسه ثبت شده است",
     u"Whether the token holds an end-user PIN"},
    {u"آيا كليد AES كاربر در شناسه ثبت شده است", u"Whether the token holds the end user's AES key"},
    {u"آيا جفت كليد RSA در شناسه ثبت شده است و طول آن",
     u"Whether the token holds an RSA key pair, and its length"},
};

// A check in green when set, a cross in red when not or unknown.
void setMark(QLabel* mark, bool set) {
    mark->setText(set ? QString(QChar(0x2714)) : QString(QChar(0x2718)));
    mark->setStyleSheet(set ? "color: #1a8f1a;" : "color: #c62828;");
    // The property keeps the state readable from the label without comparing its text.
    mark->setProperty("set", set);
}

}  // namespace

TDevicePanel::TDevicePanel(QWidget* parent) : QWidget(parent) {
    setObjectName("devicePanel");
    caption_ = new QLabel(this);
    list_ = new QComboBox(this);
    list_->setObjectName("cbDevices");
    list_->setMinimumWidth(150);
    list_->setLayoutDirection(Qt::LeftToRight);  // serials and versions read left to right
    heading_ = new QLabel(this);
    heading_->setObjectName("lblStatusHeading");
    auto* rows = new QGridLayout;
    rows->setVerticalSpacing(1);
    // Row i sits in grid row i, with the mark in column 0 and the text in column 1. Object names
    // count from 1, so marks_[0] is lblMark1.
    for (size_t i = 0; i < rows_.size(); ++i) {
        marks_[i] = new QLabel(this);
        marks_[i]->setObjectName(QString("lblMark%1").arg(i + 1));
        marks_[i]->setFixedWidth(16);
        rows_[i] = new QLabel(this);
        rows_[i]->setObjectName(QString("lblRow%1").arg(i + 1));
        rows->addWidget(marks_[i], static_cast<int>(i), 0);
        rows->addWidget(rows_[i], static_cast<int>(i), 1);
    }
    rsaLength_ = new QLabel(this);
    rsaLength_->setObjectName("lblRsaLength");
    // The length goes one grid row below the last row, in the text column, under the RSA row.
    rows->addWidget(rsaLength_, static_cast<int>(rows_.size()), 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(caption_);
    layout->addWidget(list_);
    layout->addSpacing(6);
    layout->addWidget(heading_);
    layout->addLayout(rows);
    layout->addStretch();
}

void TDevicePanel::setTexts() {
    caption_->setText(text({u"ليست شناسه هاي موجود:", u"Detected Devices:"}));
    heading_->setText(text({u"وضعيت شناسه انتخاب شده", u"Status of Selected Device"}));
    list_->setPlaceholderText(text({u"در حال جستجو", u"Searching Device"}));
    const TokenStatus cleared = clearedStatus();
    for (size_t i = 0; i < rows_.size(); ++i) {
        // Rows beyond the cleared status's rows take the RSA label; with four credential rows,
        // rows_[4] is the one labelled RSA.
        rows_[i]->setText(text(i < cleared.rows.size() ? cleared.rows[i].label : kRsaRow));
        rows_[i]->setToolTip(text(kRowHints[i]));
        marks_[i]->setToolTip(text(kRowHints[i]));
    }
    // After a language change, the marks and enabled states are reset to match an empty selection.
    showStatus(cleared);
}

void TDevicePanel::showList(const DeviceList& devices) {
    // The combo box's signals are blocked while it is cleared and refilled, so neither the clear
    // nor the new current index is reported as a change of selection.
    const QSignalBlocker block(list_);
    list_->clear();
    list_->setPlaceholderText(qs(devices.text()));
    // Each item shows the model's item text and carries the token's serial as its data.
    for (const ListedToken& t : devices.tokens()) list_->addItem(qs(t.item), qs(t.serial));
    // The model picks the item to select again; an index of -1 leaves nothing selected, and the
    // placeholder shows.
    list_->setCurrentIndex(devices.selectedItem());
}

void TDevicePanel::showStatus(const TokenStatus& status) {
    // A serial of "--" means no token is selected; the heading and rows are then greyed, while the
    // marks stay as set.
    const bool selected = status.serial != u"--";
    // The first four rows come from status.rows, which must hold at least four; an unknown value
    // shows as a cross, like an unset one.
    for (size_t i = 0; i < 4; ++i) setMark(marks_[i], status.rows[i].set.value_or(false));
    // The RSA mark follows the key length alone: 0 bits gives a cross, and 1024 bits gives a
    // check.
    setMark(marks_[4], status.rsaBits != 0);
    rsaLength_->setText(qs(status.rsaText));
    heading_->setEnabled(selected);
    for (QLabel* row : rows_) row->setEnabled(selected);
    rsaLength_->setEnabled(selected);
}

}  // namespace zerda::builder::gui
