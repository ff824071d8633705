/*
 * Paints a question-mark dot and toggles its HelpPopover, which it creates on first opening as its
 * child and then keeps for reuse.
 */
#include "HelpDot.h"

#include "FocusRing.h"
#include "HelpPopover.h"
#include "Theme.h"

#include <QPainter>

HelpDot::HelpDot(const QString &tooltip, QWidget *parent)
    : QAbstractButton(parent)
    , m_tooltip(tooltip)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Tab focus only: a mouse click does not move keyboard focus to the dot.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(tr("Help"));
    setAccessibleDescription(tooltip);
    connect(this, &QAbstractButton::clicked, this, [this] { setPopoverShown(!m_showPopover); });
}

void HelpDot::setTooltip(const QString &tooltip)
{
    m_tooltip = tooltip;
    setAccessibleDescription(tooltip);
    if (m_popover)
        m_popover->setText(tooltip);
}

void HelpDot::setPopoverShown(bool shown)
{
    if (shown == m_showPopover)
        return;
    m_showPopover = shown;
    if (shown) {
        if (!m_popover) {
            m_popover = new HelpPopover(m_tooltip, this);
            // The popover hides itself on an outside click; this keeps the flag in step, so the
            // next click opens it again instead of counting as a close.
            connect(m_popover, &HelpPopover::closed, this, [this] { m_showPopover = false; });
        }
        m_popover->showBelow(this);
    } else if (m_popover && m_popover->isVisible()) {
        m_popover->hide();
    }
}

void HelpDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // A 14 px circle centred in the widget; at the 22 by 22 hint that leaves 4 px on each side.
    const QRectF circle(width() / 2.0 - 7, height() / 2.0 - 7, 14, 14);
    QColor outline = Theme::accent();
    outline.setAlphaF(0.4f);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(Theme::accentTint());
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setFont(Theme::mono(8, Theme::bold));
    painter.setPen(Theme::accent());
    painter.drawText(circle, Qt::AlignCenter, QStringLiteral("?"));
    // Grown by 4, the circle fills the 22 px square, and radius 11 keeps the ring round; a
    // transparent face gives the light ring.
    if (hasFocus()) // around the dot
        FocusRing::paint(painter, circle.adjusted(-4, -4, 4, 4), 11, Qt::transparent);
}
