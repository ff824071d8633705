#pragma once
// Small building blocks that the run dialogs, the duplicate viewer and the
// statistics sheet share: coloured bands, 1-pixel rules, captions, plain
// labels and the "✕" control. Every text is plain text.

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class FlatButton;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace SheetBlocks {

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

// The sheet's own column: no margins, no spacing between its bands.
QVBoxLayout *sheetColumn(QWidget *sheet);
// The dark header band of the result sheets, added to `column`: a symbol and
// a title (13 px heavy monospaced); returns the band's row for further items.
QHBoxLayout *resultHeader(QVBoxLayout *column, QWidget *sheet, const QString &symbol, const QString &title);
// The dark footer band, added to `column`: `hint` (when not empty) at its
// start and the accent "CLOSE" button at its end, which it returns.
FlatButton *closeFooter(QVBoxLayout *column, QWidget *sheet, const QString &hint = {});

} // namespace SheetBlocks
