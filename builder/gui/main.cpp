// ZerdaBuilder: the wizard with which administrators program tokens. One source, two programs:
// the Persian build (ZERDA_BUILDER_PERSIAN 1) and the English build (0).
#include <QApplication>

#include "backends/Backends.h"
#include "builder/gui/MainFA.h"
#include "builder/gui/QtDialogs.h"

#ifndef ZERDA_BUILDER_PERSIAN
#error "ZERDA_BUILDER_PERSIAN chooses the build's language"
#endif

int main(int argc, char** argv) {
    using namespace zerda::builder;
    QApplication app(argc, argv);
    QApplication::setApplicationName("Zerda Token Builder");
    // Hardware, or the virtual tokens of $ZERDA_VIRTUAL_TOKENS.
    zerda::backends::installProcessServices();
    gui::QtDialogs dialogs;
    gui::TfrmMain window(
        ZERDA_BUILDER_PERSIAN ? zerda::Language::Persian : zerda::Language::English, dialogs);
    dialogs.setParent(&window);
    window.show();
    return app.exec();
}
