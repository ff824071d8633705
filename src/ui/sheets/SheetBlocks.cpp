/*
 * Factory functions that create parented widgets and layouts for the sheets; the parent owns what
 * they return. band() is the base for rule() and for the header and footer bands. sheetColumn()
 * installs a zero-margin, zero-spacing column on the sheet. resultHeader() and closeFooter() each
 * append a dark band to that column, so the order of calls sets the order of the bands.
 */
#include "SheetBlocks.h"
#include "Sheet.h"

#include "Color.h"
#include "FlatButton.h"
#include "SymbolImage.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace SheetBlocks {

QWidget *band(QWidget *parent, const QString &hex)
{
    // A plain QWidget paints its palette Window colour only with auto-fill on, so the band shows
    // `hex`.
    auto *widget = new QWidget(parent);
    widget->setAutoFillBackground(true);
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, Color(hex));
    widget->setPalette(p);
    return widget;
}

// The line is 1 px thick in one direction and expands in the other, so it spans whatever the
// layout gives it.
QWidget *rule(QWidget *parent, const QString &hex, Qt::Orientation orientation)
{
    QWidget *line = band(parent, hex);
    if (orientation == Qt::Horizontal) {
        line->setFixedHeight(1);
        line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        line->setFixedWidth(1);
        line->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    return line;
}

QLabel *label(const QString &text, const QFont &font, const QString &hex, QWidget *parent, bool wrap)
{
    auto *result = new QLabel(text, parent);
    // Plain text keeps markup-like characters in names from being interpreted.
    result->setTextFormat(Qt::PlainText);
    result->setFont(font);
    Theme::setTextColor(result, Color(hex));
    if (wrap) {
        result->setWordWrap(true);
        result->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // A wrapping label needs height-for-width and a Minimum vertical policy so layouts give it
        // the height of its wrapped lines and never less.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        policy.setHeightForWidth(true);
        result->setSizePolicy(policy);
    }
    return result;
}

FlatButton *closeCross(QWidget *parent)
{
    auto *button = new FlatButton(QStringLiteral("✕"), parent, FlatButton::Kind::Quiet);
    button->setFont(Theme::mono(13));
    button->setPadding(6, 2);
    // The background colours are transparent, so only the grey cross shows.
    button->setColors(Color(QStringLiteral("707068")), Qt::transparent, Qt::transparent);
    button->setAccessibleName(QStringLiteral("Close"));
    // Unlike SheetParts::closeCross(), this version is also passed to Sheet::markCloseButton().
    Sheet::markCloseButton(button);
    return button;
}

QScrollArea *scrollArea(QWidget *content, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The background colour is set on the area, its viewport and the content, so no part falls
    // back to the default palette. widgetResizable makes the content follow the area's width.
    QPalette p = area->palette();
    p.setColor(QPalette::Window, Theme::background());
    p.setColor(QPalette::Base, Theme::background());
    area->setPalette(p);
    area->viewport()->setAutoFillBackground(true);
    area->viewport()->setPalette(p);
    content->setAutoFillBackground(true);
    content->setPalette(p);
    area->setWidget(content);
    return area;
}

QVBoxLayout *sheetColumn(QWidget *sheet)
{
    // Constructing the layout with `sheet` installs it as the sheet's layout.
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

QHBoxLayout *resultHeader(QVBoxLayout *column, QWidget *sheet, const QString &symbol, const QString &title)
{
    QWidget *header = band(sheet, QStringLiteral("111111"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    row->addWidget(new SymbolImage(symbol, 13, Theme::accent(), header));
    row->addWidget(label(title, Theme::mono(13, Theme::heavy, 1.5), QStringLiteral("E8E8E0"), header));
    // The band is appended at once. Call this before adding the body, so the header sits on top.
    column->addWidget(header);
    return row;
}

FlatButton *closeFooter(QVBoxLayout *column, QWidget *sheet, const QString &hint)
{
    QWidget *footer = band(sheet, QStringLiteral("111111"));
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(12, 12, 12, 12);
    // An empty hint adds no label; the stretch keeps CLOSE at the end either way.
    if (!hint.isEmpty())
        row->addWidget(label(hint, Theme::mono(10), QStringLiteral("707068"), footer));
    row->addStretch(1);
    auto *close = new FlatButton(QStringLiteral("CLOSE"), footer, FlatButton::Kind::Primary);
    close->setFont(Theme::mono(11, Theme::heavy));
    close->setPadding(18, 8);
    row->addWidget(close);
    column->addWidget(footer);
    // The button is returned unconnected; the caller connects its click.
    return close;
}

} // namespace SheetBlocks
