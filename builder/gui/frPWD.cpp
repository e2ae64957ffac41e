/*
 * One frame serves five password pages. load picks the two captions whose page matches the flow's
 * current page and fills both masked fields from the shared PageFields password and confirmation,
 * and store writes them back. In the manual mode, on the administrator, developer and user pages,
 * Set stores the fields, asks the flow to write the password, reloads and emits tokenChanged.
 * Clear asks the flow to clear and then reloads.
 */
#include "builder/gui/frPWD.h"

#include <QFormLayout>
#include <QHBoxLayout>

#include "builder/gui/GuiText.h"

namespace zerda::builder::gui {
namespace {

struct Captions {
    int page;
    TextPair password, confirmation;
};
constexpr Captions kCaptions[] = {
    {page::AdminPwd,
     {u"رمز عبور مديريت", u"Administrator Password"},
     {u"تكرار رمز مديريت", u"Confirm Admin Password"}},
    {page::DevPwd,
     {u"رمز عبور برنامه نويس", u"Developer Password"},
     {u"تكرار رمز برنامه نويس", u"Confirm Dev. Password"}},
    {page::UserPwd,
     {u"رمز عبور كاربر (پين كد)", u"User Password (PIN Code)"},
     {u"تكرار رمز عبور كاربر", u"Confirm User Password"}},
    {page::Supervisor,
     {u"رمز عبور سرپرست فايل", u"Config File Supervisor Password"},
     {u"تكرار رمز سرپرست فايل", u"Confirm Config Supervisor Password"}},
    {page::Operator,
     {u"رمز عبور اپراتور برنامه ريزي", u"Programming Operator Password"},
     {u"تكرار رمز عبور اپراتور", u"Confirm Operator Password"}},
};

// Builds a masked field that accepts at most 16 characters; the password and its confirmation
// share these limits.
QLineEdit* secretField(QWidget* parent, const char* name) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setEchoMode(QLineEdit::Password);
    field->setMaxLength(16);
    field->setMaximumWidth(200);
    return field;
}

}  // namespace

TfrPassword::TfrPassword(ActionFlow& flow, QWidget* parent) : TfrFrame(parent), flow_(flow) {
    setObjectName("TfrPassword");
    passwordCaption_ = new QLabel(this);
    passwordCaption_->setObjectName("lblPassword");
    confirmCaption_ = new QLabel(this);
    confirmCaption_->setObjectName("lblConfirm");
    password_ = secretField(this, "edPassword");
    confirmation_ = secretField(this, "edConfirm");
    set_ = new QPushButton(this);
    set_->setObjectName("btnSet");
    clear_ = new QPushButton(this);
    clear_->setObjectName("btnClear");
    auto* form = new QFormLayout(this);
    form->addRow(passwordCaption_, password_);
    form->addRow(confirmCaption_, confirmation_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(set_);
    buttons->addWidget(clear_);
    buttons->addStretch();
    // An empty label places the button row under the fields, in the form's second column.
    form->addRow(QString(), buttons);

    connect(set_, &QPushButton::clicked, this, [this] {
        // Storing first hands the typed text to the flow before PasswordSet runs, and reloading
        // afterwards shows whatever the flow left in the fields.
        store(flow_.fields());
        flow_.PasswordSet();
        load(flow_);
        emit tokenChanged();
    });
    connect(clear_, &QPushButton::clicked, this, [this] {
        flow_.PasswordClear();
        load(flow_);
    });
}

void TfrPassword::setTexts() {
    set_->setText(text({u"ثبت", u"Set"}));
    clear_->setText(text({u"از نو", u"Clear"}));
}

void TfrPassword::load(const ActionFlow& flow) {
    for (const Captions& c : kCaptions) {
        // If no entry matches the current page, the captions keep their previous text.
        if (c.page != flow.page()) continue;
        passwordCaption_->setText(text(c.password));
        confirmCaption_->setText(text(c.confirmation));
    }
    // Set and Clear show only for the three token passwords and only in the manual mode; the
    // Supervisor and Operator pages never show them.
    const bool tokenPage = flow.page() == page::AdminPwd || flow.page() == page::DevPwd ||
                           flow.page() == page::UserPwd;
    set_->setVisible(flow.manual() && tokenPage);
    clear_->setVisible(flow.manual() && tokenPage);
    password_->setText(qs(flow.fields().password));
    confirmation_->setText(qs(flow.fields().confirmation));
}

void TfrPassword::store(PageFields& fields) const {
    fields.password = u16(password_->text());
    fields.confirmation = u16(confirmation_->text());
}

}  // namespace zerda::builder::gui
