/*
 * Builds the first page: four radio buttons in one choice group, with ids 0 to 3 in the order of
 * kOptions, and the Reset / Enable button. load and store move the selected id to and from
 * PageFields::modeOption. The reset button starts disabled and only re-emits resetRequested.
 */
#include "builder/gui/frHome.h"

#include <QVBoxLayout>

#include "builder/gui/GuiText.h"

namespace zerda::builder::gui {
namespace {

// Captions in button order. setTexts indexes this table with each button's index, so it must keep
// exactly four entries.
constexpr TextPair kOptions[] = {
    {u"توليد فايل تنظيمات شناسه (ZKF)", u"Create Token Config File (ZKF)"},
    {u"تغيير فايل تنظيمات شناسه (ZKF)", u"Modify Token Config File (ZKF)"},
    {u"برنامه ريزي شناسه با ZKF", u"Set Token Config Usin ZKF File"},
    {u"برنامه ريزي دستي (مرحله به مرحله)", u"Set Token Config Manualy"},
};

}  // namespace

TfrFirstPage::TfrFirstPage(QWidget* parent) : TfrFrame(parent), group_(new ChoiceGroup(this)) {
    setObjectName("TfrFirstPage");
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < 4; ++i) {
        options_[static_cast<size_t>(i)] = new QRadioButton(this);
        options_[static_cast<size_t>(i)]->setObjectName(QString("rbMode%1").arg(i + 1));
        // The button id equals its position, so modeOption 0 is the first option.
        group_->addButton(options_[static_cast<size_t>(i)], i);
        layout->addWidget(options_[static_cast<size_t>(i)]);
    }
    reset_ = new QPushButton(this);
    reset_->setObjectName("btnResetEnable");
    reset_->setEnabled(false);
    layout->addSpacing(6);
    layout->addWidget(reset_, 0, Qt::AlignLeading);
    layout->addStretch();
    connect(reset_, &QPushButton::clicked, this, &TfrFirstPage::resetRequested);
}

void TfrFirstPage::setTexts() {
    for (size_t i = 0; i < options_.size(); ++i) options_[i]->setText(text(kOptions[i]));
    reset_->setText(text({u"    ريست / فعالسازي", u"      Reset / Enable "}));
}

void TfrFirstPage::load(const ActionFlow& flow) {
    group_->setChoice(flow.fields().modeOption);
}

void TfrFirstPage::store(PageFields& fields) const {
    fields.modeOption = group_->choice();
}

}  // namespace zerda::builder::gui
