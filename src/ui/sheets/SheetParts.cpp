/*
 * The same band, rule, label, closeCross and scrollArea builders as SheetBlocks, under the
 * SheetParts namespace. There are no column, header or footer helpers here. closeCross() here does
 * not pass its button to Sheet::markCloseButton(). Every widget is created with the given parent,
 * which owns it.
 */
#include "SheetParts.h"

#include "Color.h"
#include "FlatButton.h"
#include "Theme.h"

#include <QLabel>
#include <QScrollArea>

namespace SheetParts {

QWidget *band(QWidget *parent, const QString &hex)
{
    auto *widget = new QWidget(parent);
    // Auto-fill is what makes the palette's Window colour paint the widget.
    widget->setAutoFillBackground(true);
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, Color(hex));
    widget->setPalette(p);
    return widget;
}

QWidget *rule(QWidget *parent, const QString &hex, Qt::Orientation orientation)
{
    // The rule is built on band(): 1 px fixed across and expanding along its orientation.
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
    result->setTextFormat(Qt::PlainText);
    result->setFont(font);
    Theme::setTextColor(result, Color(hex));
    // A wrapped label asks for height-for-width with a Minimum vertical policy, so its layout
    // grants the height of all its wrapped lines.
    if (wrap) {
        result->setWordWrap(true);
        result->setAlignment(Qt::AlignLeft | Qt::AlignTop);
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
    button->setColors(Color(QStringLiteral("707068")), Qt::transparent, Qt::transparent);
    button->setAccessibleName(QStringLiteral("Close"));
    // The button is named for assistive technology but is not marked as the sheet's close button.
    return button;
}

QScrollArea *scrollArea(QWidget *content, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The shared palette goes on the area, the viewport and the content alike. With
    // widgetResizable on and the horizontal bar off, the content takes the area's width.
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

} // namespace SheetParts
