// Pages 6 (open) and 11 (save): the recipe file's name, chosen only with Browse. Typing into or
// clicking the name shows how to choose it instead. TfrOpenFile and TfrSaveFile share this frame.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "builder/gui/Frame.h"

namespace zerda::builder::gui {

class TfrFileName : public TfrFrame {
    Q_OBJECT
  public:
    TfrFileName(ActionFlow& flow, UserDialogs& dialogs, bool openPage, QWidget* parent);
    void setTexts() override;
    void load(const ActionFlow& flow) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    ActionFlow& flow_;
    UserDialogs& dialogs_;
    const bool openPage_;
    QLabel* caption_;
    QLineEdit* name_;
    QPushButton* browse_;
};

class TfrOpenFile final : public TfrFileName {
    Q_OBJECT
  public:
    TfrOpenFile(ActionFlow& flow, UserDialogs& dialogs, QWidget* parent = nullptr)
        : TfrFileName(flow, dialogs, true, parent) {}
};

}  // namespace zerda::builder::gui
