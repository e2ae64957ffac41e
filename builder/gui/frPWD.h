// Pages 2, 3, 14, 16 and 17: a password and its confirmation, masked; on pages 2, 3 and 14 of the
// manual mode the Set and Clear buttons act on the selected token.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "builder/gui/Frame.h"

namespace zerda::builder::gui {

class TfrPassword final : public TfrFrame {
    Q_OBJECT
  public:
    TfrPassword(ActionFlow& flow, QWidget* parent = nullptr);
    void setTexts() override;
    void load(const ActionFlow& flow) override;
    void store(PageFields& fields) const override;

  private:
    ActionFlow& flow_;
    QLabel* passwordCaption_;
    QLabel* confirmCaption_;
    QLineEdit* password_;
    QLineEdit* confirmation_;
    QPushButton* set_;
    QPushButton* clear_;
};

}  // namespace zerda::builder::gui
