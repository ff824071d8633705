#pragma once
// The small building blocks of the first-run wizard's pages: page header,
// cards, bullet lists, body paragraphs, the grey "✕" of remove and close
// buttons and the accent-filled button. Every text is plain text; wrapping
// texts wrap and are never cut.

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

class FlatButton;
class QLabel;
class QVBoxLayout;
class QWidget;
class RoundedBox;

namespace Wizard {

// A plain-text label in `font` and `color`; `wrap` lets it take several lines.
QLabel *label(const QString &text, const QFont &font, const QColor &color, bool wrap = false);
// A symbol of the icon registry as a fixed-size label (read by assistive
// technology as nothing: it only decorates the text beside it).
QLabel *symbol(const QString &name, int size, const QColor &color);

// The page title over the subtitle, 8 apart. (The footer's "2 of 5" is the
// wizard's one step counter.)
QWidget *pageHeader(const QString &title, const QString &subtitle);
// The card look: padded 14, "0D0D0D" with a "1E1E1E" outline, radius 4;
// its layout stacks rows 10 apart.
RoundedBox *cardFrame(QVBoxLayout **layout);
// The symbol in the accent colour and the card's title, 8 apart.
QWidget *cardTitle(const QString &icon, const QString &title);
// A card of a title row and `content`.
QWidget *card(const QString &icon, const QString &title, QWidget *content);
// One row per line: an accent "·" and the line, 6 apart.
QWidget *bulletList(const QStringList &lines);
// An 11-pixel body paragraph.
QLabel *bodyText(const QString &text);
// A chromeless text button: `text` in `font` and the colour `hex`.
FlatButton *textButton(const QString &text, const QFont &font, const QString &hex, int paddingX, int paddingY);
// The plain "✕" close button of a sheet's header, named for assistive
// technology by what it does; the sheet never opens with focus on it.
FlatButton *closeCross(const QString &accessibleName);
// The bold grey "✕" of a remove or close button, named for assistive
// technology by what it does.
FlatButton *xmarkButton(int size, const QString &accessibleName);
// An accent-filled button: heavy dark text on the accent colour, radius 3.
FlatButton *accentButton(const QString &text, int fontSize, int paddingX, int paddingY, qreal kerning = 0);

} // namespace Wizard
