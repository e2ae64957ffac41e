/*
 * Builds the PIN page: three radio buttons grouped with ids 0, 1 and 2 for keep, reset and set.
 * load reads their choice from PageFields::pinMode and store writes it back.
 */
#include "builder/gui/frUserPWD.h"

#include <QVBoxLayout>

#include "builder/gui/GuiText.h"

namespace zerda::builder::gui {

TfrPinCode::TfrPinCode(QWidget* parent) : TfrFrame(parent), group_(new ChoiceGroup(this)) {
    setObjectName("TfrPinCode");
    auto* layout = new QVBoxLayout(this);
    const char* names[] = {"rbPinKeep", "rbPinReset", "rbPinSet"};
    for (int i = 0; i < 3; ++i) {
        auto* option = new QRadioButton(this);
        option->setObjectName(names[i]);
        // The id equals the position in names, and setTexts labels options_ in the same order, so
        // pinMode 1 means reset.
        group_->addButton(option, i);
        layout->addWidget(option);
        options_[static_cast<size_t>(i)] = option;
    }
    layout->addStretch();
}

void TfrPinCode::setTexts() {
    options_[0]->setText(text({u"مقدار پيشين (بدون تغيير)", u"Default (Do no change)"}));
    options_[1]->setText(text({u"خالي (ريست رمز)", u"Null (Reset)"}));
    options_[2]->setText(text({u"ايجاد پيشفرض (ثابت)", u"Create Default (Const)"}));
}

void TfrPinCode::load(const ActionFlow& flow) {
    group_->setChoice(flow.fields().pinMode);
}

void TfrPinCode::store(PageFields& fields) const {
    fields.pinMode = group_->choice();
}

}  // namespace zerda::builder::gui
