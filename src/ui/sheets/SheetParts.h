#pragma once
// Small building blocks that the run dialogs, the duplicate viewer and the
// statistics sheet share: coloured bands, 1-pixel rules, captions, plain
// labels and the "✕" control. Every text is plain text.

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class FlatButton;
class QLabel;
class QScrollArea;

namespace SheetParts {

// A 1-pixel line in `hex` ("1E1E1E" unless said); horizontal or vertical.
QWidget *rule(QWidget *parent, const QString &hex = QStringLiteral("1E1E1E"), Qt::Orientation orientation = Qt::Horizontal);
// A widget that fills itself with `hex`.
QWidget *band(QWidget *parent, const QString &hex);
// A plain-text label in `font` and colour `hex`; wrapping when asked.
QLabel *label(const QString &text, const QFont &font, const QString &hex, QWidget *parent, bool wrap = false);
// The plain "✕" close control (13 px monospaced, "707068"), named "Close"
// for assistive technology.
FlatButton *closeCross(QWidget *parent);
// A borderless vertical scroll area on the sheet background holding
// `content`, which follows the area's width.
QScrollArea *scrollArea(QWidget *content, QWidget *parent);

} // namespace SheetParts
