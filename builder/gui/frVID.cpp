/*
 * Builds the VID page: a masked VID field, a masked administrator password and a caption that
 * fills in the trial VID when clicked. Each change of the VID runs checkVid, which asks
 * correctVidField for a corrected text and caret and, if one comes back, writes it without
 * triggering itself again. load and store move both fields to and from PageFields, and setTexts
 * also empties them.
 */
#include "builder/gui/frVID.h"

#include <QFormLayout>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <functional>

#include "builder/gui/GuiText.h"

namespace zerda::builder::gui {
namespace {

// The VID caption: a click fills in the tool's trial VID.
class ClickableLabel final : public QLabel {
  public:
    ClickableLabel(QWidget* parent, std::function<void()> onClick)
        : QLabel(parent), onClick_(std::move(onClick)) {
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    void mousePressEvent(QMouseEvent* e) override {
        // Only a left click fills in the VID, but every press still goes on to QLabel.
        if (e->button() == Qt::LeftButton) onClick_();
        QLabel::mousePressEvent(e);
    }

  private:
    std::function<void()> onClick_;
};

// Text that setTexts writes into the field to show an empty VID.
constexpr char16_t kEmptyVidField[] = u"0  .0  .0  .0";

}  // namespace

TfrVIDPWD::TfrVIDPWD(QWidget* parent) : TfrFrame(parent) {
    setObjectName("TfrVIDPWD");
    vidCaption_ = new ClickableLabel(this, [this] { setVidField(qs(kTrialVidField)); });
    vidCaption_->setObjectName("lblVid");
    passwordCaption_ = new QLabel(this);
    vid_ = new QLineEdit(this);
    vid_->setObjectName("edVid");
    // Four groups of up to three digits; blanks stand for digits not typed.
    vid_->setInputMask("000.000.000.000; ");
    vid_->setLayoutDirection(Qt::LeftToRight);
    vid_->setMaximumWidth(180);
    password_ = new QLineEdit(this);
    password_->setObjectName("edAdminPwd");
    password_->setEchoMode(QLineEdit::Password);
    password_->setMaxLength(16);
    password_->setMaximumWidth(180);
    auto* form = new QFormLayout(this);
    form->addRow(vidCaption_, vid_);
    form->addRow(passwordCaption_, password_);
    connect(vid_, &QLineEdit::textChanged, this, &TfrVIDPWD::checkVid);
}

void TfrVIDPWD::setTexts() {
    vidCaption_->setText(text({u"كد ويژه مشتري (VID):", u"Vendor ID (VID):"}));
    vidCaption_->setToolTip(
        text({u"براي VID آزمايشي اينجا را كليك كنيد", u"Click here to trial VID"}));
    passwordCaption_->setText(text({u"رمز عبور فعلي مديريت:", u"Current Admin PWD:"}));
    setVidField(qs(kEmptyVidField));
    password_->clear();
}

void TfrVIDPWD::setVidField(const QString& field) {
    vid_->setText(field);
}

void TfrVIDPWD::checkVid() {
    // correctVidField gets the text as shown; an empty result means nothing needs changing, and
    // the field is left alone.
    const auto fixed = correctVidField(u16(vid_->displayText()));
    if (!fixed) return;
    // Focus is taken only when the field accepts focus and is shown, so a hidden or unfocusable
    // field is never focused.
    if (vid_->focusPolicy() != Qt::NoFocus && vid_->isVisible()) vid_->setFocus();
    {
        // Blocking signals keeps the corrected text from running checkVid again through
        // textChanged.
        const QSignalBlocker block(vid_);
        vid_->setText(qs(fixed->text));
    }
    // The caret is placed after the text is set, because setText moves the cursor to the end.
    vid_->setCursorPosition(static_cast<int>(fixed->caret));
}

void TfrVIDPWD::load(const ActionFlow& flow) {
    setVidField(qs(flow.fields().vidField));
    password_->setText(qs(flow.fields().adminField));
}

void TfrVIDPWD::store(PageFields& fields) const {
    fields.vidField = u16(vidField());
    fields.adminField = u16(password());
}

}  // namespace zerda::builder::gui
