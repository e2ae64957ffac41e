/*
 * Builds the save-mode page: two radio buttons in one choice group with ids kSaveOverwrite and
 * kSaveAs, and a check box for keeping the file passwords. load and store copy the group's choice
 * to and from saveMode and the box to and from keepFilePasswords, so the two settings are held
 * separately.
 */
#include "builder/gui/frSaveAs.h"

#include <QVBoxLayout>

#include "builder/gui/GuiText.h"

namespace zerda::builder::gui {

TfrSaveMode::TfrSaveMode(QWidget* parent) : TfrFrame(parent), group_(new ChoiceGroup(this)) {
    setObjectName("TfrSaveMode");
    overwrite_ = new QRadioButton(this);
    overwrite_->setObjectName("rbOverwrite");
    saveAs_ = new QRadioButton(this);
    saveAs_->setObjectName("rbSaveAs");
    // The check box sits outside the group, so it can be ticked with either save mode.
    keep_ = new QCheckBox(this);
    keep_->setObjectName("chkKeepPasswords");
    group_->addButton(overwrite_, kSaveOverwrite);
    group_->addButton(saveAs_, kSaveAs);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(overwrite_);
    layout->addWidget(saveAs_);
    layout->addSpacing(8);
    layout->addWidget(keep_);
    layout->addStretch();
}

void TfrSaveMode::setTexts() {
    overwrite_->setText(text({u"ذخيره روي فايل اصلي (فايل بازشده تنظيمات)",
                              u"Overwrite (save) on old file (Current Loaded File)"}));
    saveAs_->setText(text({u"ذخيره تنظيمات روي فايل جديد", u"Save as to new file"}));
    keep_->setText(text({u"ذخيره فايل با رمزهاي عبور قديمي فايل (بدون گرفتن رمز جديد)",
                         u"Save with current file passwords (don't request new password)"}));
}

void TfrSaveMode::load(const ActionFlow& flow) {
    group_->setChoice(flow.fields().saveMode);
    keep_->setChecked(flow.fields().keepFilePasswords);
}

void TfrSaveMode::store(PageFields& fields) const {
    fields.saveMode = group_->choice();
    fields.keepFilePasswords = keep_->isChecked();
}

}  // namespace zerda::builder::gui
