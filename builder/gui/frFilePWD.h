// Page 21: the password that opens the recipe file, masked, and which access levels it accepts
// (the Operator line only when programming tokens with the file).
#pragma once

#include <QLabel>
#include <QLineEdit>

#include "builder/gui/Frame.h"

namespace zerda::builder::gui {

class TfrFilePassword final : public TfrFrame {
    Q_OBJECT
  public:
    explicit TfrFilePassword(QWidget* parent = nullptr);
    void setTexts() override;
    void load(const ActionFlow& flow) override;
    void store(PageFields& fields) const override;

  private:
    QLabel* caption_;
    QLineEdit* password_;
    QLabel* supervisor_;
    QLabel* operator_;
};

}  // namespace zerda::builder::gui
