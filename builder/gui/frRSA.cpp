/*
 * Builds the RSA page: four radio buttons in a group box, with ids 0 to 3 in the order None, 512,
 * 1024, 256, a client-side check box and the Generate and Set button. load shows the 256-bit
 * option only when the fields offer it, restores the choice and the box, and shows Generate only
 * in the manual mode. store writes the choice and the box back.
 */
#include "builder/gui/frRSA.h"

#include <QVBoxLayout>

#include "builder/gui/GuiText.h"

namespace zerda::builder::gui {

TfrRSAkey::TfrRSAkey(ActionFlow& flow, QWidget* parent)
    : TfrFrame(parent), flow_(flow), group_(new ChoiceGroup(this)) {
    setObjectName("TfrRSAkey");
    lengths_ = new QGroupBox(this);
    lengths_->setObjectName("gbRsaLength");
    auto* inner = new QVBoxLayout(lengths_);
    const char* names[] = {"rbRsaNone", "rbRsa512", "rbRsa1024", "rbRsa256"};
    for (int i = 0; i < 4; ++i) {
        auto* option = new QRadioButton(lengths_);
        option->setObjectName(names[i]);
        // Ids follow the names array, so rsaChoice 3 means 256 bits, not the next length after
        // 1024.
        group_->addButton(option, i);
        inner->addWidget(option);
        options_[static_cast<size_t>(i)] = option;
    }
    byUser_ = new QCheckBox(this);
    byUser_->setObjectName("chkRsaByUser");
    generate_ = new QPushButton(this);
    generate_->setObjectName("btnGenerateRsa");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lengths_);
    layout->addWidget(byUser_);
    layout->addWidget(generate_, 0, Qt::AlignLeading);
    layout->addStretch();
    connect(generate_, &QPushButton::clicked, this, [this] {
        // The current choice and box are stored before GenerateAndSetRsa so the flow works from
        // what is on screen. tokenChanged is then emitted; unlike the password page, nothing is
        // reloaded afterwards.
        store(flow_.fields());
        flow_.GenerateAndSetRsa();
        emit tokenChanged();
    });
}

void TfrRSAkey::setTexts() {
    lengths_->setTitle(text({u" طول كليد رمزنگاري RSA ", u" RSA Key Length "}));
    options_[0]->setText(text({u"بدون كليد", u"None"}));
    options_[1]->setText(text({u"512 بيتي", u"512 bits"}));
    options_[2]->setText(text({u"1024 بيتي", u"1024 bits"}));
    options_[3]->setText(text({u"256 بيتي", u"256 bits"}));
    byUser_->setText(text({u"قابل تغيير سمت كاربر (ثبت كليدها با سطح دسترسي كاربر)",
                           u"Changable in client side (Set RSA with User access level)"}));
    generate_->setText(text({u"توليد و ثبت", u"Generate and Set"}));
}

void TfrRSAkey::load(const ActionFlow& flow) {
    options_[kRsa256]->setVisible(flow.fields().rsaOffers256);
    group_->setChoice(flow.fields().rsaChoice);
    byUser_->setChecked(flow.fields().rsaByUser);
    generate_->setVisible(flow.manual());
}

void TfrRSAkey::store(PageFields& fields) const {
    fields.rsaChoice = group_->choice();
    fields.rsaByUser = byUser_->isChecked();
}

}  // namespace zerda::builder::gui
