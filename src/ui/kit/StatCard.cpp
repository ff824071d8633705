#include "StatCard.h"

#include "KitAccessible.h"
#include "Theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr int paddingX = 14;
constexpr int paddingY = 10;
constexpr int gap = 3;
constexpr qreal minimumScale = 0.7;

QFont valueFont()
{
    return Theme::mono(20, Theme::heavy);
}

QFont captionFont()
{
    return Theme::mono(9, Theme::bold, 1.5);
}

} // namespace

StatCard::StatCard(const QString &value, const QString &label, QWidget *parent, Figure figure)
    : QWidget(parent)
    , m_value(value)
    , m_label(label)
    , m_accent(figure == Figure::accent)
{
    KitAccessible::install();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StatCard::setValue(const QString &value)
{
    if (m_value == value)
        return;
    m_value = value;
    KitAccessible::valueChanged(this, value);
    updateGeometry();
    update();
}

void StatCard::setLabel(const QString &label)
{
    if (m_label == label)
        return;
    m_label = label;
    KitAccessible::nameChanged(this);
    updateGeometry();
    update();
}

void StatCard::setAccent(bool accent)
{
    if (m_accent == accent)
        return;
    m_accent = accent;
    update();
}

void StatCard::setStale(bool stale)
{
    if (m_stale == stale)
        return;
    m_stale = stale;
    KitAccessible::valueChanged(this, m_value);
    update();
}

QColor StatCard::valueColor(const QString &value, bool accent)
{
    if (accent)
        return Theme::accent();
    return value == QStringLiteral("—") ? Theme::textDim() : Theme::textSecondary();
}

qreal StatCard::valueScale() const
{
    const qreal natural = QFontMetricsF(valueFont()).horizontalAdvance(m_value);
    const qreal available = width() - 2 * paddingX;
    if (natural <= available || natural <= 0)
        return 1.0;
    return qMax(minimumScale, available / natural);
}

QSize StatCard::sizeHint() const
{
    const QFontMetricsF valueMetrics(valueFont());
    const QFontMetricsF captionMetrics(captionFont());
    const qreal textWidth = qMax(valueMetrics.horizontalAdvance(m_value),
                                 captionMetrics.horizontalAdvance(m_label.toUpper()));
    const qreal height = 2 * paddingY + valueMetrics.height() + gap + captionMetrics.height();
    return {int(std::ceil(textWidth)) + 2 * paddingX, int(std::ceil(height))};
}

QSize StatCard::minimumSizeHint() const
{
    return {2 * paddingX + 12, sizeHint().height()};
}

void StatCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Theme::border(), 1));
    painter.setBrush(Theme::panel());
    painter.drawRoundedRect(bounds, 4, 4);

    const qreal available = qMax<qreal>(0, width() - 2 * paddingX);
    const QFont vFont = valueFont();
    const QFontMetricsF vMetrics(vFont);
    const qreal scale = valueScale();
    QString figure = m_value;
    if (vMetrics.horizontalAdvance(figure) * scale > available)
        figure = vMetrics.elidedText(figure, Qt::ElideRight, available / scale);

    // The figure keeps its full line height; a shrunk figure is centred in it.
    const qreal lineHeight = vMetrics.height();
    painter.save();
    painter.translate(paddingX, paddingY + (lineHeight - lineHeight * scale) / 2);
    painter.scale(scale, scale);
    painter.setFont(vFont);
    painter.setPen(m_stale ? Theme::textDim() : valueColor(m_value, m_accent));
    painter.drawText(QPointF(0, vMetrics.ascent()), figure);
    painter.restore();

    const QFont cFont = captionFont();
    const QFontMetricsF cMetrics(cFont);
    const QString caption = cMetrics.elidedText(m_label.toUpper(), Qt::ElideRight, available);
    painter.setFont(cFont);
    painter.setPen(Theme::textDim());
    painter.drawText(QPointF(paddingX, paddingY + lineHeight + gap + cMetrics.ascent()), caption);
}
