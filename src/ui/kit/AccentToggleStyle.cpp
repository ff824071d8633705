/*
 * Draws the switch: a capsule whose colour blends from the border colour to the accent as position
 * rises, with the knob placed by knobRect(); paint() clamps position to 0..1 first.
 */
#include "AccentToggleStyle.h"

#include "Theme.h"

#include <QPainter>

namespace {

// Linear blend of each channel, alpha included: t = 0 gives `from` and t = 1 gives `to`.
QColor mix(const QColor &from, const QColor &to, qreal t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

} // namespace

QRectF AccentToggleStyle::knobRect(const QRectF &rect, qreal position)
{
    // For the 30 wide track: 30 - 13 - 4 = 13, so the knob's left edge runs from left + 2 to left
    // + 15. Vertically it is centred at (17 - 13) / 2 = 2.
    const qreal travel = rect.width() - knobDiameter - 2 * knobPadding;
    return {rect.left() + knobPadding + travel * position, rect.top() + (rect.height() - knobDiameter) / 2,
            qreal(knobDiameter), qreal(knobDiameter)};
}

void AccentToggleStyle::paint(QPainter &painter, const QRectF &rect, qreal position)
{
    position = qBound<qreal>(0, position, 1);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The two ends use the theme colours exactly, and only positions strictly between them are
    // blended.
    const QColor track = position <= 0 ? Theme::border() : position >= 1 ? Theme::accent() : mix(Theme::border(), Theme::accent(), position);
    painter.setBrush(track);
    const qreal radius = rect.height() / 2;
    painter.drawRoundedRect(rect, radius, radius);
    painter.setBrush(Theme::background());
    painter.drawEllipse(knobRect(rect, position));
    painter.restore();
}
