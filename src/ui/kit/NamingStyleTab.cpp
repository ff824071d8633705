/*
 * Paints one naming-style tab and runs its action on a click. The background is filled by state,
 * then the upper-cased label is drawn centred, shrunk by a factor between 0.7 and 1 and cut with
 * an ellipsis past that, then a focus ring while focused. Enter and leave events keep m_isHovered.
 * That flag and m_isActive pick the colours and the font through the static look functions. A
 * click only runs the action; the owner changes m_isActive through setActive(), which repaints and
 * reports the checked state.
 */
#include "NamingStyleTab.h"

#include "FocusRing.h"
#include "KitAccessible.h"
#include "Theme.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>

namespace {
constexpr int labelSize = 11;
constexpr qreal labelKerning = 0.3;
constexpr qreal minimumScale = 0.7;
constexpr int paddingX = 4;
constexpr int paddingY = 7;
} // namespace

NamingStyleTab::NamingStyleTab(NamingStyle style, QWidget *parent, bool isActive, std::function<void()> action)
    : QAbstractButton(parent)
    , m_style(style)
    , m_isActive(isActive)
    , m_action(std::move(action))
{
    KitAccessible::install();
    setText(label(style));
    // Not checkable: a click never flips the active state itself, which lives only in m_isActive.
    setCheckable(false);
    // Tab reaches it and Space picks it, as a click does.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // An empty action is skipped, so a tab built without one does nothing on a click.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

void NamingStyleTab::setActive(bool active)
{
    // Returning early avoids a needless repaint and a checked-state notice that changes nothing.
    if (m_isActive == active)
        return;
    m_isActive = active;
    update();
    KitAccessible::checkedChanged(this, active);
}

QString NamingStyleTab::label(NamingStyle style)
{
    return displayName(style).toUpper();
}

QColor NamingStyleTab::textColor(bool active, bool hovered)
{
    if (active)
        return Theme::accent();
    return hovered ? Theme::textPrimary() : Theme::textSecondary();
}

QColor NamingStyleTab::backgroundColor(bool active, bool hovered)
{
    if (active)
        return Theme::panel();
    return hovered ? Theme::hover() : QColor(Qt::transparent);
}

QFont NamingStyleTab::labelFont(bool active)
{
    return Theme::mono(labelSize, active ? Theme::bold : Theme::regular, labelKerning);
}

qreal NamingStyleTab::availableWidth() const
{
    // Clamped at zero, so a tab narrower than its two paddings never gets a negative width.
    return qMax<qreal>(0, width() - 2 * paddingX);
}

qreal NamingStyleTab::labelScale() const
{
    const qreal natural = QFontMetricsF(labelFont(m_isActive)).horizontalAdvance(text());
    // An empty label (natural 0) keeps scale 1 and is never divided by. Example: natural 100 px
    // with 80 px free gives 0.8; with 50 px free, 0.5 is raised to 0.7.
    if (natural <= 0 || natural <= availableWidth())
        return 1.0;
    return qMax(minimumScale, availableWidth() / natural);
}

QString NamingStyleTab::shownLabel() const
{
    const QFontMetricsF metrics(labelFont(m_isActive));
    const qreal scale = labelScale();
    // Continuing the example: 100 × 0.7 = 70 px exceeds 50, so the text is elided to 50 / 0.7 ≈ 71
    // unscaled pixels, which draw as 50 once scaled.
    if (metrics.horizontalAdvance(text()) * scale <= availableWidth())
        return text();
    return metrics.elidedText(text(), Qt::ElideRight, availableWidth() / scale);
}

QSize NamingStyleTab::sizeHint() const
{
    // Every tab asks for the width of the widest label, so the tabs of a
    // strip share its width equally however wide or narrow it is.
    const QFontMetrics metrics(labelFont(true));
    int widest = 0;
    for (NamingStyle style : allNamingStyles)
        widest = qMax(widest, metrics.horizontalAdvance(label(style)));
    // Measured in the bold font, so a label still fits once its tab turns active and bold.
    return QSize(widest + 2 * paddingX, metrics.height() + 2 * paddingY);
}

QSize NamingStyleTab::minimumSizeHint() const
{
    // The minimum width is only the padding; a squeezed tab relies on the shrinking and eliding
    // above.
    return QSize(2 * paddingX, sizeHint().height());
}

void NamingStyleTab::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor background = backgroundColor(m_isActive, m_isHovered);
    // An idle tab's colour is fully transparent, so nothing is filled.
    if (background.alpha() > 0)
        painter.fillRect(rect(), background);

    const QFont font = labelFont(m_isActive);
    const QFontMetricsF metrics(font);
    const QString shown = shownLabel();
    const qreal scale = labelScale();
    const qreal textWidth = metrics.horizontalAdvance(shown) * scale;
    const qreal textHeight = metrics.height() * scale;

    painter.setRenderHint(QPainter::TextAntialiasing);
    // The scaled text box is centred first, then scaled. Drawing at the ascent puts the top of the
    // text at the translated origin.
    painter.translate((width() - textWidth) / 2, (height() - textHeight) / 2);
    painter.scale(scale, scale);
    painter.setFont(font);
    painter.setPen(textColor(m_isActive, m_isHovered));
    painter.drawText(QPointF(0, metrics.ascent()), shown);

    if (hasFocus()) {
        // The transform is dropped so the ring follows the whole widget, not the scaled text.
        painter.resetTransform();
        FocusRing::paint(painter, QRectF(rect()), 0, background);
    }
}

void NamingStyleTab::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    setHovered(true);
}

void NamingStyleTab::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    setHovered(false);
}

void NamingStyleTab::setHovered(bool hovered)
{
    if (m_isHovered == hovered)
        return;
    m_isHovered = hovered;
    update();
}
