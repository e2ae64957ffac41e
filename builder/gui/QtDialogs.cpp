/*
 * Shows the model's messages, questions, text prompts and file choices as Qt dialogs. All of them
 * use the build's texts and reading direction and are parented to parent_. showBox builds every
 * message box with translated buttons, and ask builds both input boxes. qtFileFilter turns a
 * "Name|patterns|…" filter into the ";;"-separated form QFileDialog expects. A cancelled dialog
 * comes back as std::nullopt, or as false for confirm.
 */
#include "builder/gui/QtDialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include "builder/gui/GuiText.h"

namespace zerda::builder::gui {
namespace {

// The caption is the window title of every message box; the other pairs are the button texts,
// chosen by text() for the build's language.
constexpr TextPair kCaption{u"نرم افزار برنامه ريزي شناسه", u"Zerda Token Builder"};
constexpr TextPair kOk{u"تاييد", u"OK"};
constexpr TextPair kCancel{u"انصراف", u"Cancel"};
constexpr TextPair kYes{u"بله", u"Yes"};
constexpr TextPair kNo{u"خير", u"No"};

// Message boxes take the build's texts for their buttons as well.
int showBox(QWidget* parent, QMessageBox::Icon icon, const std::u16string& body, bool question) {
    // NoButton leaves the box empty, so only the buttons added below appear, with the build's
    // texts instead of Qt's own.
    QMessageBox box(icon, text(kCaption), qs(body), QMessageBox::NoButton, parent);
    box.setObjectName(question ? "confirmBox" : "messageBox");
    box.setLayoutDirection(readingDirection());
    if (question) {
        box.addButton(text(kYes), QMessageBox::YesRole)->setObjectName("btnYes");
        QPushButton* no = box.addButton(text(kNo), QMessageBox::NoRole);
        no->setObjectName("btnNo");
        // No is both the default and the escape button, so Enter, Escape or closing the window
        // answers No.
        box.setDefaultButton(no);
        box.setEscapeButton(no);
    } else {
        box.addButton(text(kOk), QMessageBox::AcceptRole)->setObjectName("btnOk");
    }
    box.exec();
    // Gives 1 only when a Yes-role button was clicked; OK, No, or no clicked button at all gives
    // 0.
    return box.buttonRole(box.clickedButton()) == QMessageBox::YesRole ? 1 : 0;
}

}  // namespace

void QtDialogs::error(const std::u16string& body) {
    showBox(parent_, QMessageBox::Critical, body, false);
}

void QtDialogs::warning(const std::u16string& body) {
    showBox(parent_, QMessageBox::Warning, body, false);
}

void QtDialogs::information(const std::u16string& body) {
    showBox(parent_, QMessageBox::Information, body, false);
}

bool QtDialogs::confirm(const std::u16string& body) {
    return showBox(parent_, QMessageBox::Question, body, true) == 1;
}

// Shared body of input and secretInput; secret only switches the echo to password dots and the
// object name.
std::optional<std::u16string> QtDialogs::ask(const std::u16string& title,
                                             const std::u16string& prompt, bool secret) {
    QInputDialog box(parent_);
    box.setObjectName(secret ? "secretInputBox" : "inputBox");
    box.setLayoutDirection(readingDirection());
    box.setInputMode(QInputDialog::TextInput);
    box.setTextEchoMode(secret ? QLineEdit::Password : QLineEdit::Normal);
    box.setWindowTitle(qs(title));
    box.setLabelText(qs(prompt));
    box.setOkButtonText(text(kOk));
    box.setCancelButtonText(text(kCancel));
    // An accepted box returns its text even when empty, so an empty answer is told apart from a
    // cancel.
    if (box.exec() != QDialog::Accepted) return std::nullopt;
    return u16(box.textValue());
}

std::optional<std::u16string> QtDialogs::input(const std::u16string& title,
                                               const std::u16string& prompt) {
    return ask(title, prompt, false);
}

std::optional<std::u16string> QtDialogs::secretInput(const std::u16string& title,
                                                     const std::u16string& prompt) {
    return ask(title, prompt, true);
}

// Example: "Data (*.dat)|*.dat;*.bin|All Files|*.*" gives "Data (*.dat *.DAT *.bin *.BIN);;All
// Files (*)".
QString qtFileFilter(std::u16string_view filter) {
    const QStringList parts = qs(filter).split(u'|');
    QStringList out;
    // Walks name/pattern pairs; a trailing name without patterns is dropped, and an empty filter
    // yields an empty string.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        // Drops the "(…)" part of the name because the patterns are appended again below; a
        // parenthesis at position 0 is kept.
        if (const qsizetype paren = name.indexOf(u'('); paren > 0) name = name.left(paren);
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
            // "*.*" becomes "*" so that files without an extension are listed too.
            if (p == "*.*") {
                patterns << "*";
            } else {
                patterns << p.toLower();
                // Adds the upper-case form only when it differs, so a pattern like "*" is not
                // doubled; a mixed-case pattern keeps only its lower and upper forms.
                if (p.toUpper() != p.toLower()) patterns << p.toUpper();
            }
        }
        out << name.trimmed() + " (" + patterns.join(u' ') + ")";
    }
    return out.join(";;");
}

std::optional<std::string> QtDialogs::openFile(const std::u16string& title,
                                               const std::u16string& filter) {
    // QFileDialog returns an empty path when the user cancels, which is mapped to nullopt.
    const QString path = QFileDialog::getOpenFileName(parent_, qs(title), {}, qtFileFilter(filter));
    if (path.isEmpty()) return std::nullopt;
    // The path is handed on as UTF-8.
    return path.toStdString();
}

std::optional<std::string> QtDialogs::saveFile(const std::u16string& title,
                                               const std::u16string& filter,
                                               const std::string& proposed) {
    const QString path =
        QFileDialog::getSaveFileName(parent_, qs(title), qs(proposed), qtFileFilter(filter));
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

}  // namespace zerda::builder::gui
