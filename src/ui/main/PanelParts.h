#pragma once
// Small pieces the main window's panels share: a plain-text label in a font
// and colour, a one-pixel divider in the border colour, a colour at an
// opacity, and a widget inside a box with margins.

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color);
QWidget *dividerLine();
// `color` at opacity `alpha` (0 to 1).
QColor withAlpha(QColor color, qreal alpha);
// `inner` inside a box with the given margins.
QWidget *padded(QWidget *inner, int left, int top, int right, int bottom, QWidget *parent = nullptr);
