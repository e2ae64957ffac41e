/*
 * Builds the write page: the selected device's serial beside the Write Device button, a status
 * line, a level line, a progress bar and a disabled autorun box. prepare resets the page for a
 * given number of levels, begin shows a device's serial and empties the bar, and step moves the
 * bar and both lines to a ProgressLine. Write Device itself only re-emits writeRequested.
 */
#include "builder/gui/frWrite.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include "builder/gui/GuiText.h"

namespace zerda::builder::gui {
namespace {

// Builds the level line in the current language; for example, level 2 with a total of 5 gives
// "Level 2 of 5".
QString levelLine(int level, int total) {
    return text({u"مرحله ", u"Level "}) + QString::number(level) + text({u" از ", u" of "}) +
           QString::number(total);
}

}  // namespace

TfrWriteDevice::TfrWriteDevice(QWidget* parent) : TfrFrame(parent) {
    setObjectName("TfrWriteDevice");
    serialTitle_ = new QLabel(this);
    serial_ = new QLabel(this);
    serial_->setObjectName("lblWriteSerial");
    serial_->setLayoutDirection(Qt::LeftToRight);
    status_ = new QLabel(this);
    status_->setObjectName("lblWriteStatus");
    level_ = new QLabel(this);
    level_->setObjectName("lblWriteLevel");
    bar_ = new QProgressBar(this);
    bar_->setObjectName("pbWrite");
    bar_->setTextVisible(false);
    bar_->setMaximumHeight(14);
    write_ = new QPushButton(this);
    write_->setObjectName("btnWriteDevice");
    autorun_ = new QCheckBox(this);
    autorun_->setObjectName("chkAutorun");
    // The autorun box is created disabled, and nothing here enables it.
    autorun_->setEnabled(false);
    auto* grid = new QGridLayout;
    grid->addWidget(serialTitle_, 0, 0);
    grid->addWidget(serial_, 0, 1);
    grid->addWidget(write_, 0, 2);
    grid->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(status_);
    layout->addWidget(level_);
    layout->addWidget(bar_);
    layout->addWidget(autorun_);
    layout->addStretch();
    connect(write_, &QPushButton::clicked, this, &TfrWriteDevice::writeRequested);
}

void TfrWriteDevice::setTexts() {
    status_->setText(text(
        {u"وضعيت: در حال انتظار براي انتخاب دستگاه", u"Status: Waiting for selecting a device"}));
    serialTitle_->setText(text({u"سريال دستگاه انتخاب شده", u"Selected Device Serial No."}));
    serial_->setText("--");
    write_->setText(text({u"نوشتن در دستگاه", u"Write Device"}));
    autorun_->setText(
        text({u"اجراي خودكار( كشف دستگاههاي جديد و افزودن آن به صف برنامه ريزي)",
              u"Autorun (Auto detect inserted device and add to programming queue)"}));
}

void TfrWriteDevice::prepare(int total) {
    // setTexts puts the status and serial back to their waiting texts before the bar restarts at
    // zero.
    setTexts();
    bar_->setMaximum(total);
    bar_->setValue(0);
    level_->setText(text({u"مرحله 0 از ", u"Level 0 of "}) + QString::number(total));
}

void TfrWriteDevice::begin(const QString& serial) {
    // An empty serial shows "--", the same placeholder that setTexts uses.
    serial_->setText(serial.isEmpty() ? QString("--") : serial);
    bar_->setValue(0);
}

void TfrWriteDevice::step(const ProgressLine& line) {
    // The maximum is also taken from each line, so a line with a different total rescales the bar;
    // with total 4 and level 1, the bar is a quarter full.
    bar_->setMaximum(line.total);
    bar_->setValue(line.level);
    status_->setText(qs(line.text));
    level_->setText(levelLine(line.level, line.total));
}

}  // namespace zerda::builder::gui
