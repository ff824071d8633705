/*
 * Builds small widgets and a colour for the panels. plainLabel and dividerLine return parentless
 * widgets for the caller's layout to adopt, and padded parents its box only when given a parent.
 */
#include "PanelParts.h"

#include "Theme.h"

#include <QLabel>
#include <QVBoxLayout>

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color)
{
    auto *label = new QLabel(text);
    // Text that looks like markup is shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    Theme::setTextColor(label, color);
    return label;
}

QWidget *dividerLine()
{
    auto *line = new QWidget;
    line->setFixedHeight(1);
    // Without auto-fill, the Window colour set below would not be painted.
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, Theme::border());
    line->setPalette(p);
    return line;
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QWidget *padded(QWidget *inner, int left, int top, int right, int bottom, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(0);
    layout->addWidget(inner);
    return box;
}
