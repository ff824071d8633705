/*
 * Picks a ring colour by the face's brightness and strokes a rounded ring inset inside a control's
 * outline.
 */
#include "FocusRing.h"

#include "Theme.h"

#include <QPainter>

QColor FocusRing::colorOver(const QColor &face)
{
    if (face.alpha() < 128)
        return Theme::textPrimary();
    // Relative luminance of the face, sRGB weights.
    const qreal luminance = 0.2126 * face.redF() + 0.7152 * face.greenF() + 0.0722 * face.blueF();
    return luminance > 0.45 ? Theme::background() : Theme::textPrimary();
}

void FocusRing::paint(QPainter &painter, const QRectF &outline, qreal radius, const QColor &face)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(1.0);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colorOver(face), width));
    // With width 2 the inset is 2: the stroke's centre sits 2 px in, so it covers 1 to 3 px, and
    // the radius shrinks by 1.
    const qreal inset = width / 2 + 1;
    painter.drawRoundedRect(outline.adjusted(inset, inset, -inset, -inset), qMax<qreal>(0, radius - inset / 2),
                            qMax<qreal>(0, radius - inset / 2));
    painter.restore();
}
