/*
 * Shows one masked password field for the recipe file and two fixed lines naming the access levels
 * it accepts. load copies the stored password from the flow into the field and shows the Operator
 * line only in mode 3. store writes the field back, so the text survives moving between pages.
 */
#include "builder/gui/frFilePWD.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "builder/gui/GuiText.h"

namespace zerda::builder::gui {

TfrFilePassword::TfrFilePassword(QWidget* parent) : TfrFrame(parent) {
    setObjectName("TfrFilePassword");
    caption_ = new QLabel(this);
    password_ = new QLineEdit(this);
    password_->setObjectName("edFilePassword");
    password_->setEchoMode(QLineEdit::Password);
    password_->setMaximumWidth(200);
    supervisor_ = new QLabel(this);
    supervisor_->setObjectName("lblSupervisorLevel");
    operator_ = new QLabel(this);
    operator_->setObjectName("lblOperatorLevel");
    auto* row = new QHBoxLayout;
    row->addWidget(caption_);
    row->addWidget(password_);
    row->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addSpacing(6);
    layout->addWidget(supervisor_);
    layout->addWidget(operator_);
    layout->addStretch();
}

void TfrFilePassword::setTexts() {
    caption_->setText(text({u"رمز عبور:", u"Password:"}));
    supervisor_->setText(text(
        {u"سطح دسترسي سرپرست فايل قابل قبول است", u"File Supervisor Access Level will accept"}));
    operator_->setText(text({u"سطح دسترسي اپراتور برنامه ريزي قابل قبول است ",
                             u"Programming Operator Access Level will accept"}));
}

void TfrFilePassword::load(const ActionFlow& flow) {
    // Mode 3 is compared as a bare number; in every other mode only the Supervisor line is shown.
    operator_->setVisible(flow.mode() == 3);
    password_->setText(qs(flow.fields().filePassword));
}

void TfrFilePassword::store(PageFields& fields) const {
    fields.filePassword = u16(password_->text());
}

}  // namespace zerda::builder::gui
