// Page 4: how the end user's AES key is set (keep, random).
#pragma once

#include <QRadioButton>

#include "builder/gui/Frame.h"

namespace zerda::builder::gui {

class TfrUserAES final : public TfrFrame {
    Q_OBJECT
  public:
    explicit TfrUserAES(QWidget* parent = nullptr);
    void setTexts() override;
    void load(const ActionFlow& flow) override;
    void store(PageFields& fields) const override;

  private:
    QRadioButton* keep_;
    QRadioButton* random_;
    ChoiceGroup* group_;
};

}  // namespace zerda::builder::gui
