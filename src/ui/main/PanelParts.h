#pragma once
// Small pieces the main window's panels share: a plain-text label in a font
// and colour, and a one-pixel divider in the border colour.

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color);
QWidget *dividerLine();
