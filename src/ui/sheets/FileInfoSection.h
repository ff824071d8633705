#pragma once
// The building blocks the inspector's three tabs share: a plain-text label,
// the titled section block and the empty-state message.

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// A label for plain text (never rich text) in `font` and `color`; control and
// bidirectional characters in `text` are shown escaped (printableText()).
QLabel *inspectorLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr);

// Fills `widget`'s background with `color`; returns `widget`.
QWidget *filledWith(QWidget *widget, const QColor &color);

// A column of the caption `title` (9 px heavy mono, letter spacing 1.5,
// padded 16 left and right, 14 above, 6 below) over `content`, which it takes.
QWidget *inspectorSection(const QString &title, QWidget *content);

// A centred symbol (32 px, dim) over `message` (11 px mono, centred lines),
// padded 40 on every side, for a tab with nothing to list.
QWidget *inspectorEmptyState(const QString &symbolName, const QString &message);
