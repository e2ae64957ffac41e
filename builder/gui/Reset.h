// The reset dialog: with the VID and administrator password typed into it, a disabled token is
// enabled, a token reset to the empty state or its end user's PIN cleared. Leaving it while the
// selected token is still Disabled asks first.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <array>

#include "builder/gui/frVID.h"
#include "builder/model/ResetActions.h"
#include "builder/model/UserDialogs.h"

namespace zerda::builder::gui {

class TfrmReset final : public QDialog {
    Q_OBJECT
  public:
    TfrmReset(UserDialogs& dialogs, QWidget* parent = nullptr);
    // The texts in the build's language; the VID field and the password are emptied.
    void setTexts();
    // Shows the dialog modally with its texts and empty fields: true when an action succeeded,
    // false when it was left without one.
    bool run();

    TfrVIDPWD* credentials() const { return credentials_; }

  public slots:
    void done(int result) override;

  private:
    void act(ResetAction action);

    UserDialogs& dialogs_;
    std::array<QLabel*, 3> lines_{};
    TfrVIDPWD* credentials_;
    QPushButton* enable_;
    QPushButton* reset_;
    QPushButton* pinReset_;
    QPushButton* cancel_;
};

}  // namespace zerda::builder::gui
