#pragma once
// The pieces most sheets are built from: the header with its title, one
// explaining line and the "✕" button, the 1-px divider, the footer band, the
// inset text field and the plain text label. Colours are the sheets' usual
// ones unless given.

#include <QString>

class FlatButton;
class QFont;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QWidget;

namespace SheetParts {

// A header band padded 20: title (16 px heavy, accent) over `subtitle`
// (monospaced 10, "909088") on the left, the close button (monospaced "✕",
// named "Close" for assistive technology) on the right. `closeButton`
// receives the button.
QWidget *header(const QString &title, const QString &subtitle, QWidget *parent, FlatButton **closeButton);
// A full-width line 1 px high in "1E1E1E".
QFrame *divider(QWidget *parent);
// A band on the panel colour padded `padding`, its row right-aligned after a
// stretch; add buttons to the returned row.
QWidget *footer(QWidget *parent, QHBoxLayout **row, int padding = 16);
// A monospaced 12 px text field, inset on "111111" with a "2A2A2A" outline;
// its placeholder is also its accessible name.
QLineEdit *textField(const QString &placeholder, QWidget *parent);
// A plain-text label in `font` and colour `hex`.
QLabel *label(const QString &text, const QFont &font, const QString &hex, QWidget *parent);
// The small "✕" of list rows (monospaced 11, "707068"), named `accessibleName`.
FlatButton *removeButton(const QString &accessibleName, QWidget *parent);
// The "✕" of a sheet's header (monospaced 13, "707068"), named "Close": it
// only closes the sheet, so the sheet never opens with focus on it.
FlatButton *closeButton(QWidget *parent);
// A filled accent button with a heavy monospaced label of `pixelSize`.
FlatButton *accentButton(const QString &text, int pixelSize, int padX, int padY, QWidget *parent);

} // namespace SheetParts
