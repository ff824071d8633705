/*
 * Builds the stock widgets that sheets are assembled from, each created under the given parent and
 * styled with Theme fonts and colours. header() combines label() and closeButton(). closeButton()
 * is a removeButton() with a larger glyph that is also marked through Sheet::markCloseButton, so
 * the sheet skips it when placing initial focus. header() and footer() hand back inner pieces
 * through optional out-pointers so callers can wire or fill them.
 */
#include "SheetParts.h"
#include "Sheet.h"

#include "Color.h"
#include "FlatButton.h"
#include "Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace SheetParts {

QLabel *label(const QString &text, const QFont &font, const QString &hex, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    // Plain text keeps names typed by the user from being read as rich-text markup.
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    Theme::setTextColor(l, Color(hex));
    return l;
}

FlatButton *removeButton(const QString &accessibleName, QWidget *parent)
{
    auto *button = new FlatButton(QStringLiteral("✕"), parent, FlatButton::Kind::Quiet);
    button->setLabelFont(11, Theme::regular);
    button->setPadding(4, 2);
    button->setColors(Color(QStringLiteral("707068")), Qt::transparent, Qt::transparent);
    button->setAccessibleName(accessibleName);
    return button;
}

FlatButton *closeButton(QWidget *parent)
{
    FlatButton *close = removeButton(QObject::tr("Close"), parent);
    // This replaces the 11-px font set by removeButton and keeps its colours, padding and name.
    close->setLabelFont(13, Theme::regular);
    Sheet::markCloseButton(close);
    return close;
}

FlatButton *accentButton(const QString &text, int pixelSize, int padX, int padY, QWidget *parent)
{
    auto *button = new FlatButton(text, parent, FlatButton::Kind::Primary);
    button->setLabelFont(pixelSize, Theme::heavy);
    button->setPadding(padX, padY);
    return button;
}

QWidget *header(const QString &title, const QString &subtitle, QWidget *parent, FlatButton **closeButton)
{
    auto *band = new QWidget(parent);
    auto *row = new QHBoxLayout(band);
    row->setContentsMargins(20, 20, 20, 20);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(label(title, Theme::system(16, Theme::heavy), QStringLiteral("F5C518"), band));
    auto *line = label(subtitle, Theme::mono(10), QStringLiteral("909088"), band);
    line->setWordWrap(true);
    texts->addWidget(line);
    // Stretch factor 1 gives the text column all spare width, so the close button sits at the
    // right edge; AlignTop keeps it level with the title when the subtitle wraps.
    row->addLayout(texts, 1);
    FlatButton *close = SheetParts::closeButton(band);
    row->addWidget(close, 0, Qt::AlignTop);
    // The out-pointer may be null when the caller needs no handle on the button.
    if (closeButton)
        *closeButton = close;
    return band;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    // The line is drawn by filling the frame's background with the palette's Window colour across
    // its fixed 1-px height.
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, Theme::border());
    line->setPalette(p);
    return line;
}

QWidget *footer(QWidget *parent, QHBoxLayout **row, int padding)
{
    auto *band = new QWidget(parent);
    band->setAutoFillBackground(true);
    QPalette p = band->palette();
    p.setColor(QPalette::Window, Theme::panel());
    band->setPalette(p);
    auto *layout = new QHBoxLayout(band);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(10);
    // The stretch goes in before any buttons, so buttons the caller adds to the returned row are
    // pushed to the right.
    layout->addStretch();
    if (row)
        *row = layout;
    return band;
}

QLineEdit *textField(const QString &placeholder, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    field->setFont(Theme::mono(12));
    // The style sheet sets the colours and border directly, so the field does not follow the
    // palette used elsewhere.
    field->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: #111111; border: 1px solid #2A2A2A;"
                                        " border-radius: 3px; padding: 7px 10px; }"));
    return field;
}

} // namespace SheetParts
