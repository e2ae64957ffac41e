// Page 9, opened from page 8: the division of the data section as a pie, one labelled slice per
// partition ("1(R:r,W:w)"), and the button back to the permission page.
#pragma once

#include <QPushButton>
#include <QtCharts/QChartView>
#include <QtCharts/QPieSeries>
#include <vector>

#include "builder/gui/Frame.h"

namespace zerda::builder::gui {

class TfrChartShow final : public TfrFrame {
    Q_OBJECT
  public:
    explicit TfrChartShow(QWidget* parent = nullptr);
    void setTexts() override;
    void fill(const std::vector<ChartSlice>& slices);
    QPieSeries* series() const { return series_; }

  signals:
    void backRequested();

  private:
    QChartView* view_;
    QPieSeries* series_;
    QPushButton* back_;
};

}  // namespace zerda::builder::gui
