// Page 15: how the end user's PIN is set (keep, reset, set).
#pragma once

#include <QRadioButton>
#include <array>

#include "builder/gui/Frame.h"

namespace zerda::builder::gui {

class TfrPinCode final : public TfrFrame {
    Q_OBJECT
  public:
    explicit TfrPinCode(QWidget* parent = nullptr);
    void setTexts() override;
    void load(const ActionFlow& flow) override;
    void store(PageFields& fields) const override;

  private:
    std::array<QRadioButton*, 3> options_{};
    ChoiceGroup* group_;
};

}  // namespace zerda::builder::gui
