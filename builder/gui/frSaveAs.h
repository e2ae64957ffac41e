// Page 22: where a modified recipe is saved (over the opened file or as a new one) and whether it
// keeps the file passwords it was opened with.
#pragma once

#include <QCheckBox>
#include <QRadioButton>

#include "builder/gui/Frame.h"

namespace zerda::builder::gui {

class TfrSaveMode final : public TfrFrame {
    Q_OBJECT
  public:
    explicit TfrSaveMode(QWidget* parent = nullptr);
    void setTexts() override;
    void load(const ActionFlow& flow) override;
    void store(PageFields& fields) const override;

  private:
    QRadioButton* overwrite_;
    QRadioButton* saveAs_;
    QCheckBox* keep_;
    ChoiceGroup* group_;
};

}  // namespace zerda::builder::gui
