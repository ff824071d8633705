/*
 * Draws one clickable, keyboard-focusable topic row: icon, elided title, a dark fill while
 * selected and a focus ring while focused.
 */
#include "HelpTopicRow.h"

#include "Color.h"
#include "FocusRing.h"
#include "IconRegistry.h"
#include "Theme.h"

#include <QFontMetrics>
#include <QPainter>

HelpTopicRow::HelpTopicRow(const QString &icon, const QString &title, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_title(title)
{
    // A button's "&" marks a mnemonic ("& " in "GPS & Location" made
    // Alt+Space a shortcut and vanished from the name); "&&" is an "&".
    setText(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
    // The tooltip carries the whole title, which paintEvent() may cut short with an ellipsis.
    setToolTip(title);
    setFont(Theme::mono(12));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HelpTopicRow::setSelected(bool selected)
{
    // Repaints only on a real change; refreshList() sets every row on each keystroke.
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QSize HelpTopicRow::sizeHint() const
{
    // Height is one font line plus 18 pixels of padding.
    return {210, QFontMetrics(font()).height() + 18};
}

void HelpTopicRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_selected)
        painter.fillRect(rect(), Color(QStringLiteral("111100")));
    const QRectF iconRect(14, 0, 16, height());
    IconRegistry::draw(painter, iconRect, m_icon,
                       Color(m_selected ? QStringLiteral("F5C518") : QStringLiteral("707068")), 11);
    // Text starts 40 pixels in (14 margin, 16 icon, 10 gap) and ends 14 from the right: a row 209
    // pixels wide leaves 155 for the title. It draws m_title, not text(), so the doubled "&&"
    // never shows.
    const QRect textRect = rect().adjusted(14 + 16 + 10, 0, -14, 0);
    painter.setFont(font());
    painter.setPen(Color(m_selected ? QStringLiteral("E8E8E0") : QStringLiteral("909088")));
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font()).elidedText(m_title, Qt::ElideRight, textRect.width()));
    if (hasFocus())
        FocusRing::paint(painter, QRectF(rect()), 0, Qt::transparent);
}
