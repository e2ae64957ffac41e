// The picture of the pages without a frame (the start, and the end of modes 1, 2 and 4): a token
// drawn with the painter, so the tool carries no image files.
#pragma once

#include <QWidget>

namespace zerda::builder::gui {

class TStartImage final : public QWidget {
  public:
    explicit TStartImage(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {360, 160}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace zerda::builder::gui
