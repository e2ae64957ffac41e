/*
 * Derives the reading direction and the window font from the model's language flag, and puts the
 * flag, direction and font in force for the whole application together.
 */
#include "builder/gui/GuiText.h"

#include <QApplication>
#include <QStringList>

namespace zerda::builder::gui {

bool persian() {
    return language() == Language::Persian;
}

Qt::LayoutDirection readingDirection() {
    return persian() ? Qt::RightToLeft : Qt::LeftToRight;
}

QFont windowFont() {
    QFont font(persian() ? kPersianFamily : kLatinFamily);
    font.setFamilies(persian() ? QStringList{kPersianFamily, kLatinFamily}
                               : QStringList{kLatinFamily, kPersianFamily});
    font.setPointSize(9);
    return font;
}

void applyLanguage(Language lang) {
    // The flag is set first, because readingDirection and windowFont both read it.
    setLanguage(lang);
    QApplication::setLayoutDirection(readingDirection());
    QApplication::setFont(windowFont());
}

}  // namespace zerda::builder::gui
