/*
 * Paints a picture with QPainter instead of loading an image: a rounded gradient panel, a USB
 * token drawn from rectangles and ellipses, and a bold caption under it. All token sizes follow
 * from one height h, so the drawing scales with the widget.
 */
#include "builder/gui/StartImage.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace zerda::builder::gui {

TStartImage::TStartImage(QWidget* parent) : QWidget(parent) {
    setObjectName("imgStart");
}

void TStartImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // An 8-pixel margin on each side. At the size hint of 360×160 the area is 344×144.
    const QRectF area = rect().adjusted(8, 8, -8, -8);
    QLinearGradient sky(area.topLeft(), area.bottomLeft());
    sky.setColorAt(0, QColor(0xE8, 0xF0, 0xF8));
    sky.setColorAt(1, QColor(0xC8, 0xD8, 0xEA));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRoundedRect(area, 10, 10);

    // A USB token lying across the picture: body, ring and plug.
    const qreal h = std::min(area.height() * 0.34, 60.0);
    // At 344×144, h = min(48.96, 60) = 48.96 and the body is about 156.7 wide.
    const qreal w = h * 3.2;
    // The centre is raised by a quarter of h to leave room for the caption below the body.
    const QPointF c = area.center() - QPointF(0, h * 0.25);
    const QRectF body(c.x() - w / 2, c.y() - h / 2, w, h);
    QLinearGradient metal(body.topLeft(), body.bottomLeft());
    metal.setColorAt(0, QColor(0x3A, 0x5F, 0x8F));
    metal.setColorAt(1, QColor(0x1E, 0x34, 0x55));
    p.setBrush(metal);
    p.drawRoundedRect(body, h / 2.6, h / 2.6);
    p.setBrush(QColor(0xB8, 0xC4, 0xD0));
    // The plug begins 2 pixels inside the body's right edge, so no gap shows at the joint.
    const QRectF plug(body.right() - 2, c.y() - h * 0.3, h * 0.7, h * 0.6);
    p.drawRect(plug);
    p.setBrush(QColor(0x60, 0x70, 0x80));
    // The two small squares are the plug's contacts, placed 0.2h and 0.4h from its left edge.
    p.drawRect(QRectF(plug.left() + h * 0.2, plug.top() + h * 0.12, h * 0.12, h * 0.12));
    p.drawRect(QRectF(plug.left() + h * 0.4, plug.top() + h * 0.12, h * 0.12, h * 0.12));
    p.setBrush(QColor(0xF2, 0xB1, 0x34));
    p.drawEllipse(QPointF(body.left() + h * 0.55, c.y()), h * 0.18, h * 0.18);
    p.setBrush(QColor(0x7C, 0xE0, 0x7C));
    p.drawEllipse(QPointF(body.right() - h * 0.5, c.y() - h * 0.2), h * 0.07, h * 0.07);

    QFont title = font();
    title.setPointSizeF(title.pointSizeF() * 1.6);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(0x1E, 0x34, 0x55));
    // The caption fills the space from 6 pixels below the body down to the bottom of the area.
    const QRectF caption(area.left(), body.bottom() + 6, area.width(),
                         area.bottom() - body.bottom() - 6);
    p.drawText(caption, Qt::AlignHCenter | Qt::AlignTop, "Zerda Token Builder");
}

}  // namespace zerda::builder::gui
