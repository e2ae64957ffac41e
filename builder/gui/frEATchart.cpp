/*
 * Builds the pie chart page: the constructor puts a chart view holding one pie series beside a
 * back button. setTexts sets the chart title and fonts from the frame's own font. fill replaces
 * the slices with the given labelled values. The back button only re-emits backRequested, so the
 * owner decides where to return. fill can be called again at any time because it clears the series
 * first.
 */
#include "builder/gui/frEATchart.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QPieSlice>

#include "builder/gui/GuiText.h"

namespace zerda::builder::gui {

TfrChartShow::TfrChartShow(QWidget* parent) : TfrFrame(parent) {
    setObjectName("TfrChartShow");
    series_ = new QPieSeries(this);
    series_->setObjectName("pieSeries");
    auto* chart = new QChart;
    chart->addSeries(series_);
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(2, 2, 2, 2));
    view_ = new QChartView(chart, this);
    view_->setObjectName("chartView");
    view_->setRenderHint(QPainter::Antialiasing);
    back_ = new QPushButton(this);
    back_->setObjectName("btnChartBack");
    back_->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_, 1);
    auto* side = new QVBoxLayout;
    side->addWidget(back_);
    side->addStretch();
    layout->addLayout(side);
    connect(back_, &QPushButton::clicked, this, &TfrChartShow::backRequested);
}

void TfrChartShow::setTexts() {
    back_->setToolTip(text({u"بازگشت به فرم قبل", u"Return to prev. form"}));
    view_->chart()->setTitle(text({u"چارت سطوح دسترسي داده ", u"Data access level chart"}));
    view_->chart()->setFont(font());
    view_->chart()->setTitleFont(font());
}

void TfrChartShow::fill(const std::vector<ChartSlice>& slices) {
    // Clearing first means repeated calls show only the latest slices; an empty vector leaves an
    // empty pie.
    series_->clear();
    for (const ChartSlice& s : slices) {
        // Each value becomes its share of the pie, and labels stay visible so each partition's
        // text shows beside its slice.
        QPieSlice* slice = series_->append(qs(s.label), static_cast<qreal>(s.value));
        slice->setLabelVisible(true);
    }
}

}  // namespace zerda::builder::gui
