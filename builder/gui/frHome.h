// Page 1: the choice of procedure and the Reset / Enable button.
#pragma once

#include <QPushButton>
#include <QRadioButton>
#include <array>

#include "builder/gui/Frame.h"

namespace zerda::builder::gui {

class TfrFirstPage final : public TfrFrame {
    Q_OBJECT
  public:
    explicit TfrFirstPage(QWidget* parent = nullptr);
    void setTexts() override;
    void load(const ActionFlow& flow) override;
    void store(PageFields& fields) const override;
    // Enabled only while a token is selected.
    void setResetEnabled(bool enabled) { reset_->setEnabled(enabled); }

  signals:
    void resetRequested();

  private:
    std::array<QRadioButton*, 4> options_{};
    ChoiceGroup* group_;
    QPushButton* reset_;
};

}  // namespace zerda::builder::gui
