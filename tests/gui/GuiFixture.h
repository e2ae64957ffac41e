// What the wizard's tests stand on: virtual tokens in a temporary folder behind the HID seam (the
// list rebuilt by the test, not by a monitor thread), a token lock of the test's own, the scripted
// dialogs that answer the window's questions, helpers that find widgets by object name, and the
// steps many tests take (picking a token, saving a recipe, opening it for writing).
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "builder/gui/GuiText.h"
#include "builder/gui/MainFA.h"
#include "builder/model/ConfigFile.h"
#include "tests/support/PrivateTokenLock.h"
#include "tests/support/ScopedServices.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualTokens.h"
#include "vtoken/TokenState.h"

namespace zerda::testing {

class GuiTokens {
  public:
    GuiTokens();
    ~GuiTokens();
    GuiTokens(const GuiTokens&) = delete;
    GuiTokens& operator=(const GuiTokens&) = delete;

    // Plugs a token (its state file appears) or unplugs it, and rebuilds the registry's list as
    // an arrival or removal would.
    void plug(const vtoken::TokenState& state);
    void unplug(const std::string& serial);
    // The stored state of a plugged token.
    vtoken::TokenState state(const std::string& serial) const;
    const TempDir& dir() const { return dir_; }

  private:
    std::string path(const std::string& serial) const { return dir_.file(serial + ".token"); }

    TempDir dir_;
    PrivateTokenLock lock_;
    std::optional<ScopedServices> services_;
};

// The child of root with this object name, or a test failure.
template <class T = QWidget>
T* child(const QObject* root, const char* name) {
    T* found = root->findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) qFatal("no widget named %s", name);
    return found;
}

// Clicks a button found by name.
inline void click(const QObject* root, const char* name) {
    child<QAbstractButton>(root, name)->click();
}

// Replaces a line edit's text as typing would (a masked field takes the text as pasted).
inline void type(const QObject* root, const char* name, const QString& text) {
    auto* edit = child<QLineEdit>(root, name);
    if (!edit->inputMask().isEmpty()) {
        edit->setText(text);
        return;
    }
    edit->selectAll();
    edit->del();
    QTest::keyClicks(edit, text);
}

using builder::gui::qs;

// Selects item i of the device list as a user picks it.
inline void pick(builder::gui::TfrmMain& w, int i) {
    auto* list = child<QComboBox>(&w, "cbDevices");
    list->setCurrentIndex(i);
    emit list->activated(i);
}

// Saves the recipe c to path with the Supervisor password "sup" and the Operator password "op".
inline void saveRecipe(const std::string& path, const builder::TokenConfig& c) {
    builder::TokenDetail d;
    d.Load(c, false);
    QCOMPARE(builder::SaveConfigFile(path, u"sup", u"op", d), 0);
}

// Mode 3 up to the write page: the recipe chosen with Browse and opened with the Operator password.
inline void openForWriting(builder::gui::TfrmMain& w, ScriptedDialogs& dialogs,
                           const std::string& recipe) {
    w.chooseMode(3);
    dialogs.files.push_back(recipe);
    click(child(&w, "TfrOpenFile"), "btnBrowse");
    click(&w, "btnNext");
    type(&w, "edFilePassword", "op");
    click(&w, "btnNext");
}

}  // namespace zerda::testing
