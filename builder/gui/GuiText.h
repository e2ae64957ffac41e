// Texts and looks shared by the wizard's widgets: the model's UTF-16 texts as QStrings, the text of
// a Persian/English pair in the build's language, the reading direction and the window font.
#pragma once

#include <QFont>
#include <QString>
#include <string>
#include <string_view>

#include "builder/model/BuilderText.h"

namespace zerda::builder::gui {

inline QString qs(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}
inline QString qs(const std::string& utf8) {
    return QString::fromStdString(utf8);
}
inline std::u16string u16(const QString& text) {
    return text.toStdU16String();
}
// The text of a pair in the build's language.
inline QString text(const TextPair& pair) {
    return qs(choose(pair));
}

bool persian();
// Right to left in the Persian build.
Qt::LayoutDirection readingDirection();

// The window font: the families to draw with, the Persian one first in the Persian build, so that
// Persian glyphs never fall to a font without them; Latin text falls back to the second family.
QFont windowFont();
inline constexpr const char* kPersianFamily = "Noto Sans Arabic";
inline constexpr const char* kLatinFamily = "DejaVu Sans";

// Puts the build's language in force for the whole application: the model's language flag, the
// reading direction and the font.
void applyLanguage(Language lang);

}  // namespace zerda::builder::gui
