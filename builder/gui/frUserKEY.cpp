/*
 * Builds the AES key page: two radio buttons grouped with ids kKeyKeep and kKeyRandom, whose
 * choice load reads from and store writes to PageFields::keyMode. The page has no buttons of its
 * own and never calls the flow.
 */
#include "builder/gui/frUserKEY.h"

#include <QVBoxLayout>

#include "builder/gui/GuiText.h"

namespace zerda::builder::gui {

TfrUserAES::TfrUserAES(QWidget* parent) : TfrFrame(parent), group_(new ChoiceGroup(this)) {
    setObjectName("TfrUserAES");
    keep_ = new QRadioButton(this);
    keep_->setObjectName("rbKeyKeep");
    random_ = new QRadioButton(this);
    random_->setObjectName("rbKeyRandom");
    // The ids come from named constants rather than from button order.
    group_->addButton(keep_, kKeyKeep);
    group_->addButton(random_, kKeyRandom);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(keep_);
    layout->addWidget(random_);
    layout->addStretch();
}

void TfrUserAES::setTexts() {
    keep_->setText(text({u"مقدار پيشين (بدون تغيير)", u"Default (Do no change)"}));
    random_->setText(text({u"ايجاد كليد تصادفي", u"Create Random Key"}));
}

void TfrUserAES::load(const ActionFlow& flow) {
    group_->setChoice(flow.fields().keyMode);
}

void TfrUserAES::store(PageFields& fields) const {
    fields.keyMode = group_->choice();
}

}  // namespace zerda::builder::gui
