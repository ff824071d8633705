/*
 * Builds BadgeLook values from an action text or for the DUP badge, sizes them with badgeFont()
 * and draws them with paintBadge(); list rows call these functions directly. BadgeView wraps one
 * look in a fixed-size widget whose size hint is badgeSize(), and setLook() refreshes its
 * accessible name, geometry and painting. ActionBadgeView keeps its text and rebuilds the look
 * only when that text changes.
 */
#include "ActionBadgeView.h"

#include "ActionBadge.h"
#include "Color.h"
#include "KitAccessible.h"
#include "Theme.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int badgePaddingY = 2;
constexpr qreal badgeRadius = 2;
} // namespace

BadgeLook actionBadgeLook(const QString &actionText)
{
    BadgeLook look;
    // "MOVE->2024/a.jpg" gives "MOVE". Text without "->" is kept whole.
    look.label = actionText.section(QStringLiteral("->"), 0, 0);
    // The tests run in this order and the first matching prefix wins; "SKIPPED" matches "SKIP" and
    // gets the dull red.
    if (actionText.startsWith(QStringLiteral("FAILED"))) {
        // A file that failed after it was planned: the red of the window's
        // error marks, brighter than a planned skip.
        look.textColor = Color(QStringLiteral("FF4444"));
        look.fill = Color(QStringLiteral("1A0808"));
        look.border = Theme::error();
    } else if (actionText.startsWith(QStringLiteral("UNDONE"))) {
        // No longer where the run put it: the quiet grey of what is not there.
        look.textColor = Color(QStringLiteral("909088"));
        look.fill = Color(QStringLiteral("161616"));
        look.border = Theme::borderStrong();
    } else if (actionText.startsWith(QStringLiteral("SKIP"))) {
        look.textColor = ActionBadge::skipForeground();
        look.fill = ActionBadge::skipBackground();
        look.border = Color(QStringLiteral("2A1515"));
    } else if (actionText.startsWith(QStringLiteral("COPY"))) {
        look.textColor = ActionBadge::copyForeground();
        look.fill = ActionBadge::copyBackground();
        look.border = Color(QStringLiteral("1A2E20"));
    } else {
        look.textColor = Theme::accent();
        look.fill = Theme::accentTint();
        look.border = Color(QStringLiteral("2A2600"));
    }
    look.paddingX = 6;
    return look;
}

BadgeLook dupBadgeLook()
{
    BadgeLook look;
    look.label = QCoreApplication::translate("FilePlanRow", "DUP");
    look.textColor = Color(QStringLiteral("FF8C42"));
    look.fill = Color(QStringLiteral("2A1500"));
    look.border = Color(QStringLiteral("FF8C42"));
    // The orange outline is drawn at 40% opacity over the fill.
    look.border.setAlphaF(0.4f);
    look.paddingX = 5;
    return look;
}

QFont badgeFont()
{
    return Theme::mono(10, Theme::regular, 0.5);
}

QSize badgeSize(const BadgeLook &look)
{
    const QFontMetrics metrics(badgeFont());
    // A label 24 px wide with paddingX 6 gives a width of 36; the height is the font height plus 2
    // above and 2 below.
    return QSize(metrics.horizontalAdvance(look.label) + 2 * look.paddingX, metrics.height() + 2 * badgePaddingY);
}

void paintBadge(QPainter &painter, const QRectF &rect, const BadgeLook &look)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, badgeRadius, badgeRadius);
    // Clipping to the rounded shape keeps the fill and text inside the corners.
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.fillPath(shape, look.fill);

    const QFont font = badgeFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(look.textColor);
    const qreal textWidth = metrics.horizontalAdvance(look.label);
    // Centred horizontally; the baseline is the top, plus half the vertical slack, plus the
    // ascent.
    const QPointF origin(rect.left() + (rect.width() - textWidth) / 2,
                         rect.top() + (rect.height() - metrics.height()) / 2 + metrics.ascent());
    painter.drawText(origin, look.label);

    // The outline sits just inside the shape, so the clip leaves it whole.
    QPen pen(look.border, 1);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the 1 px stroke on whole pixels inside the rect, and the radius
    // shrinks by the same amount.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), badgeRadius - 0.5, badgeRadius - 0.5);
    painter.restore();
}

BadgeView::BadgeView(const BadgeLook &look, QWidget *parent)
    : QWidget(parent)
    , m_look(look)
{
    KitAccessible::install();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void BadgeView::setLook(const BadgeLook &look)
{
    m_look = look;
    // The accessible name follows the label, so the change is announced.
    KitAccessible::nameChanged(this);
    updateGeometry();
    update();
}

void BadgeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The badge is painted at its own size from the origin, so in a larger widget it stays in the
    // top-left corner.
    paintBadge(painter, QRectF(QPointF(0, 0), QSizeF(badgeSize(m_look))), m_look);
}

ActionBadgeView::ActionBadgeView(const QString &text, QWidget *parent)
    : BadgeView(actionBadgeLook(text), parent)
    , m_text(text)
{
}

void ActionBadgeView::setText(const QString &text)
{
    // Identical text keeps the current look and layout.
    if (m_text == text)
        return;
    m_text = text;
    setLook(actionBadgeLook(text));
}
