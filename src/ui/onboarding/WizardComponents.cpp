/*
 * Factory functions that build the wizard's pieces as new, parentless widgets. The caller places
 * each one in a layout, and the layout's widget then owns it. label() is the base for nearly every
 * text and fixes its plain-text format, font and colour. cardFrame() returns the frame's inner
 * column through an out-parameter, so card() and the pages fill frames with the same padding and
 * spacing. textButton() is the base of both cross buttons, while accentButton() builds the filled
 * variant.
 */
#include "WizardComponents.h"

#include "Color.h"
#include "ElidedLabel.h"
#include "FlatButton.h"
#include "IconRegistry.h"
#include "PrintableText.h"
#include "RoundedBox.h"
#include "Sheet.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Wizard {

QLabel *label(const QString &text, const QFont &font, const QColor &color, bool wrap)
{
    auto *result = new QLabel(text);
    // Plain text means markup characters in `text`, such as '<', show as typed and are never read
    // as formatting.
    result->setTextFormat(Qt::PlainText);
    result->setFont(font);
    result->setWordWrap(wrap);
    Theme::setTextColor(result, color);
    return result;
}

QLabel *symbol(const QString &name, int size, const QColor &color)
{
    auto *result = new QLabel;
    // The pixmap and the fixed size are both two pixels larger than `size`: a size of 12 gives a
    // 14 by 14 pixmap in a 14 by 14 label, so the layout never stretches the symbol.
    result->setPixmap(IconRegistry::pixmap(name, size + 2, color, result->devicePixelRatioF()));
    result->setFixedSize(size + 2, size + 2);
    return result;
}

QWidget *pageHeader(const QString &title, const QString &subtitle)
{
    auto *header = new QWidget;
    auto *layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(Wizard::label(title, Theme::system(20, Theme::heavy), Color(QStringLiteral("E8E8E0")), true));
    layout->addWidget(Wizard::label(subtitle, Theme::mono(12), Color(QStringLiteral("909088")), true));
    return header;
}

RoundedBox *cardFrame(QVBoxLayout **layout)
{
    auto *frame = new RoundedBox(Color(QStringLiteral("0D0D0D")), nullptr, 4, Color(QStringLiteral("1E1E1E")));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    *layout = column;
    return frame;
}

QWidget *cardTitle(const QString &icon, const QString &title)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(symbol(icon, 12, Color(QStringLiteral("F5C518"))));
    QLabel *text = label(title, Theme::mono(12, Theme::semibold), Color(QStringLiteral("E8E8E0")), true);
    text->setObjectName(QStringLiteral("cardTitle"));
    layout->addWidget(text, 1);
    return row;
}

QWidget *card(const QString &icon, const QString &title, QWidget *content)
{
    QVBoxLayout *layout = nullptr;
    RoundedBox *frame = cardFrame(&layout);
    layout->addWidget(cardTitle(icon, title));
    // Adding `content` to the frame's layout reparents it into the frame, so the card owns it from
    // here on.
    layout->addWidget(content);
    return frame;
}

QWidget *bulletList(const QStringList &lines)
{
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    for (const QString &line : lines) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        QLabel *dot = label(QStringLiteral("·"), Theme::system(14, Theme::heavy), Color(QStringLiteral("F5C518")));
        // Top alignment keeps the dot level with the first line when a long line wraps onto
        // several.
        dot->setAlignment(Qt::AlignTop);
        row->addWidget(dot, 0, Qt::AlignTop);
        QLabel *text = label(line, Theme::mono(11), Color(QStringLiteral("B0B0A8")), true);
        text->setObjectName(QStringLiteral("bulletLine"));
        // The line can be selected with the mouse, except inside a WizardChoiceCard, which makes
        // all its children ignore the mouse.
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(text, 1, Qt::AlignTop);
        column->addLayout(row);
    }
    return list;
}

QLabel *bodyText(const QString &text)
{
    QLabel *body = label(text, Theme::mono(11), Color(QStringLiteral("B0B0A8")), true);
    body->setObjectName(QStringLiteral("bodyText"));
    return body;
}

FlatButton *textButton(const QString &text, const QFont &font, const QString &hex, int paddingX, int paddingY)
{
    auto *button = new FlatButton(text, nullptr, FlatButton::Kind::Quiet);
    button->setFont(font);
    button->setPadding(paddingX, paddingY);
    // Only the first colour comes from `hex`; the other two are transparent, which leaves the
    // button chromeless.
    button->setColors(Color(hex), Qt::transparent, Qt::transparent);
    return button;
}

FlatButton *closeCross(const QString &accessibleName)
{
    FlatButton *button = textButton(QStringLiteral("✕"), Theme::mono(13), QStringLiteral("707068"), 4, 2);
    button->setAccessibleName(accessibleName);
    Sheet::markCloseButton(button);
    return button;
}

FlatButton *xmarkButton(int size, const QString &accessibleName)
{
    // The cross is bold and two sizes larger than `size`: a folder row's xmarkButton(9, ...) uses
    // mono size 11.
    FlatButton *button = textButton(QStringLiteral("✕"), Theme::mono(size + 2, Theme::bold), QStringLiteral("555550"), 4, 2);
    // The name passes through printableText and the tooltip through plainToolTip, because the text
    // can carry a folder path, as the remove buttons of the sources page do.
    button->setAccessibleName(printableText(accessibleName));
    button->setToolTip(plainToolTip(accessibleName)); // may hold a folder's path
    return button;
}

FlatButton *accentButton(const QString &text, int fontSize, int paddingX, int paddingY, qreal kerning)
{
    auto *button = new FlatButton(text, nullptr, FlatButton::Kind::Primary);
    button->setFont(Theme::mono(fontSize, Theme::heavy, kerning));
    button->setPadding(paddingX, paddingY);
    button->setColors(Color(QStringLiteral("0A0A0A")), Color(QStringLiteral("F5C518")), Color(QStringLiteral("F5C518")));
    return button;
}

} // namespace Wizard
