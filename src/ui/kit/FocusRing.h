#pragma once
// Where keyboard focus stands on a painted control: a solid ring two pixels
// wide just inside the control's outline, dark over a light face (the accent
// yellow of a primary button) and light over a dark one, so that it shows on
// every control of the dark window.

#include <QColor>
#include <QRectF>

class QPainter;

namespace FocusRing {

inline constexpr qreal width = 2;

// The ring's colour over a face of colour `face`; a clear face counts as the
// window's dark background.
QColor colorOver(const QColor &face);
// Paints the ring inside `outline` (the control's shape in its own
// coordinates), its corners rounded by `radius`.
void paint(QPainter &painter, const QRectF &outline, qreal radius, const QColor &face);

} // namespace FocusRing
