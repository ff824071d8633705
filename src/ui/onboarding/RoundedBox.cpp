/*
 * Paints the box's fill behind its children, inset half a pixel so a 1-pixel outline lands on
 * whole pixels; the outline is drawn only when its colour is not fully transparent.
 */
#include "RoundedBox.h"

#include <QPainter>

RoundedBox::RoundedBox(const QColor &fill, QWidget *parent, qreal radius, const QColor &outline)
    : QWidget(parent)
    , m_fill(fill)
    , m_outline(outline)
    , m_radius(radius)
{
}

void RoundedBox::setFill(const QColor &fill)
{
    m_fill = fill;
    update();
}

void RoundedBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Antialiasing only with rounded corners, so a square box keeps crisp edges.
    painter.setRenderHint(QPainter::Antialiasing, m_radius > 0);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(m_outline.alpha() > 0 ? QPen(m_outline, 1) : QPen(Qt::NoPen));
    painter.setBrush(m_fill);
    painter.drawRoundedRect(box, m_radius, m_radius);
}
