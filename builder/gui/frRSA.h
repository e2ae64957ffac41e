// Page 7: the RSA key length, the client-side box and, in the manual mode, Generate and Set.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <array>

#include "builder/gui/Frame.h"

namespace zerda::builder::gui {

class TfrRSAkey final : public TfrFrame {
    Q_OBJECT
  public:
    TfrRSAkey(ActionFlow& flow, QWidget* parent = nullptr);
    void setTexts() override;
    void load(const ActionFlow& flow) override;
    void store(PageFields& fields) const override;

  private:
    ActionFlow& flow_;
    QGroupBox* lengths_;
    std::array<QRadioButton*, 4> options_{};  // None, 512, 1024, 256 (when the recipe holds it)
    ChoiceGroup* group_;
    QCheckBox* byUser_;
    QPushButton* generate_;
};

}  // namespace zerda::builder::gui
