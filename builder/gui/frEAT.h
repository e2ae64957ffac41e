// Page 8: sizes and reader/writer levels of partitions 1 and 2 (partition 3 is what remains), the
// boundaries they give, the chart button and, in the manual mode, the partition table written to or
// loaded from the selected token.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <array>

#include "builder/gui/Frame.h"

namespace zerda::builder::gui {

class TfrDataPerm final : public TfrFrame {
    Q_OBJECT
  public:
    TfrDataPerm(ActionFlow& flow, QWidget* parent = nullptr);
    void setTexts() override;
    void load(const ActionFlow& flow) override;
    void store(PageFields& fields) const override;

  signals:
    void chartRequested();

  private:
    void showPositions();

    ActionFlow& flow_;
    // Size, reader and writer of partitions 1 and 2, in the order of PageFields::permissions.
    std::array<QComboBox*, 6> lists_{};
    QLineEdit* size3_;
    QComboBox* reader3_;
    QComboBox* writer3_;
    std::array<QLabel*, 4> positions_{};
    std::array<QLabel*, 3> columnCaptions_{};
    std::array<QLabel*, 3> rowCaptions_{};
    QPushButton* chart_;
    QPushButton* toToken_;
    QPushButton* fromToken_;
};

}  // namespace zerda::builder::gui
