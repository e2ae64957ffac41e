/*
 * A modal tool window for token reset actions. Its three buttons pass the typed VID and password
 * to runResetAction. A failure shows an error and keeps the window open for another try. A success
 * shows the message and accepts. Every way of closing goes through done, which may ask for
 * confirmation first.
 */
#include "builder/gui/Reset.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "builder/gui/GuiText.h"

namespace zerda::builder::gui {

TfrmReset::TfrmReset(UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent, Qt::Tool), dialogs_(dialogs) {
    setObjectName("TfrmReset");
    setWindowTitle("frmReset");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    for (size_t i = 0; i < lines_.size(); ++i) {
        lines_[i] = new QLabel(this);
        lines_[i]->setObjectName(QString("lblLine%1").arg(i + 1));
        layout->addWidget(lines_[i]);
    }
    credentials_ = new TfrVIDPWD(this);
    layout->addWidget(credentials_);
    enable_ = new QPushButton(this);
    enable_->setObjectName("btnEnable");
    reset_ = new QPushButton(this);
    reset_->setObjectName("btnReset");
    pinReset_ = new QPushButton(this);
    pinReset_->setObjectName("btnPinReset");
    cancel_ = new QPushButton(this);
    cancel_->setObjectName("btnCancel");
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {enable_, reset_, pinReset_, cancel_}) {
        // With auto-default off, Enter typed in the credential fields does not press one of the
        // action buttons.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(enable_, &QPushButton::clicked, this, [this] { act(ResetAction::Enable); });
    connect(reset_, &QPushButton::clicked, this, [this] { act(ResetAction::Reset); });
    connect(pinReset_, &QPushButton::clicked, this, [this] { act(ResetAction::ClearPin); });
    // Cancel rejects through done, so it also passes the confirmation below.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmReset::setTexts() {
    setLayoutDirection(readingDirection());
    const ResetDialogTexts t = resetDialogTexts();
    lines_[0]->setText(qs(t.line1));
    lines_[1]->setText(qs(t.line2));
    lines_[2]->setText(qs(t.line3));
    reset_->setText(qs(t.reset));
    enable_->setText(qs(t.enable));
    pinReset_->setText(qs(t.pinReset));
    cancel_->setText(qs(t.cancel));
    // Also refreshes the embedded VID/password frame's texts.
    credentials_->setTexts();
}

bool TfrmReset::run() {
    setTexts();
    // Resizes to fit the texts, which differ in length between the two languages.
    adjustSize();
    // Accepted is only reached through a successful act, so false means the dialog was left
    // without an action.
    return exec() == QDialog::Accepted;
}

// The VID and password are read fresh at each click. An error leaves the fields as typed so they
// can be corrected.
void TfrmReset::act(ResetAction action) {
    const ResetOutcome out =
        runResetAction(action, u16(credentials_->vidField()), u16(credentials_->password()));
    if (!out.ok) {
        dialogs_.error(out.message);
        return;
    }
    dialogs_.information(out.message);
    // accept itself goes through done, so even after a success the question is asked while the
    // token is still Disabled.
    accept();
}

void TfrmReset::done(int result) {
    // However it is left, a token still Disabled asks first; No keeps the dialog open.
    if (closingNeedsConfirmation() && !dialogs_.confirm(leaveQuestion())) return;
    // Reached only when no question was needed or Yes was chosen.
    QDialog::done(result);
}

}  // namespace zerda::builder::gui
