/*
 * Draws a tile with a large figure over an upper-case caption and fits the figure to the tile's
 * width. figureForms() lists the forms of the value, longest first. shownFigure() picks the first
 * form that fits at 70 %, valueScale() shrinks that form by up to 30 %, and paintEvent() elides
 * whatever still overflows. The setters keep the tooltip, the size hints and the accessibility
 * notices in step with the stored value, label and flags.
 */
#include "StatCard.h"

#include "KitAccessible.h"
#include "Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>

#include <cmath>

namespace {

constexpr int paddingX = 14;
constexpr int paddingY = 10;
constexpr int gap = 3;
// The smallest drawing scale. shownFigure(), valueScale() and minimumSizeHint() all measure
// against it, so they agree on which form fits.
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
    // An unchanged value returns here, so no accessibility event or relayout happens. Otherwise
    // the tooltip is worked out again, since a new value can change which form is shown.
    if (m_value == value)
        return;
    m_value = value;
    KitAccessible::valueChanged(this, value);
    updateToolTip();
    updateGeometry();
    update();
}

void StatCard::setLabel(const QString &label)
{
    if (m_label == label)
        return;
    m_label = label;
    // The tooltip depends only on the value and the width, so a new caption needs only a renaming
    // notice and a new size hint.
    KitAccessible::nameChanged(this);
    updateGeometry();
    update();
}

void StatCard::setAccent(bool accent)
{
    if (m_accent == accent)
        return;
    // The accent changes only the colour, so a repaint is enough and the size stays.
    m_accent = accent;
    update();
}

void StatCard::setStale(bool stale)
{
    if (m_stale == stale)
        return;
    m_stale = stale;
    // Reported as a value change carrying the unchanged value, so assistive technology hears about
    // the change of state.
    KitAccessible::valueChanged(this, m_value);
    update();
}

QColor StatCard::valueColor(const QString &value, bool accent)
{
    if (accent)
        return Theme::accent();
    return value == QStringLiteral("—") ? Theme::textDim() : Theme::textSecondary();
}

namespace {

// 1900 -> "1.9k", 12500 -> "13k", 2500000 -> "2.5M"; below 1000 unchanged.
// One decimal below ten units, halves rounded up.
QString inThousands(qint64 count)
{
    if (count < 1000)
        return QString::number(count);
    // The millions switch comes at 999500 rather than 1e6. 999499 gives 999.499 units, rounded to
    // "999k". 999500 gives 0.9995 millions, whose tenths round to 1.0, so it shows as "1.0M" and
    // never as "1000k".
    const bool millions = count >= 999500;
    const double units = double(count) / (millions ? 1e6 : 1e3);
    const QString suffix = millions ? QStringLiteral("M") : QStringLiteral("k");
    const double tenths = std::floor(units * 10 + 0.5) / 10;
    if (tenths < 10)
        return QString::number(tenths, 'f', 1) + suffix;
    return QString::number(qint64(std::floor(units + 0.5))) + suffix;
}

} // namespace

QStringList StatCard::figureForms(const QString &value)
{
    // At most 15 digits each, so toLongLong() stays within qint64. A total must be set off by
    // exactly " / ".
    static const QRegularExpression count(QStringLiteral("^(\\d{1,15})(?: / (\\d{1,15}))?$"));
    const QRegularExpressionMatch match = count.match(value);
    if (!match.hasMatch())
        return {value};
    QStringList forms{value};
    const QString done = match.captured(1);
    const QString total = match.captured(2);
    if (!total.isEmpty())
        forms.append(done + QLatin1Char('/') + total);
    QString compact = inThousands(done.toLongLong());
    if (!total.isEmpty())
        compact += QLatin1Char('/') + inThousands(total.toLongLong());
    // For a count below 1000 the compact form equals the last form, so "950" keeps a single form.
    // "1900 / 3440" gives "1900 / 3440", then "1900/3440", then "1.9k/3.4k".
    if (compact != forms.last())
        forms.append(compact);
    return forms;
}

QString StatCard::shownFigure() const
{
    const QFontMetricsF metrics(valueFont());
    const qreal available = width() - 2 * paddingX;
    const QStringList forms = figureForms(m_value);
    for (const QString &form : forms) {
        if (metrics.horizontalAdvance(form) * minimumScale <= available)
            return form;
    }
    // When no form fits, the shortest is returned anyway; paintEvent() then elides it.
    return forms.last();
}

qreal StatCard::valueScale() const
{
    const qreal natural = QFontMetricsF(valueFont()).horizontalAdvance(shownFigure());
    const qreal available = width() - 2 * paddingX;
    // A zero width, as for an empty value, returns 1 so nothing is divided by zero. A width below
    // the padding gives a negative ratio, which qMax turns into 0.7.
    if (natural <= available || natural <= 0)
        return 1.0;
    return qMax(minimumScale, available / natural);
}

void StatCard::updateToolTip()
{
    const QString shown = shownFigure();
    // The tooltip is empty whenever the whole value is shown.
    setToolTip(shown == m_value ? QString() : m_value);
}

void StatCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width can pick another form, so the tooltip follows every resize.
    updateToolTip();
}

QSize StatCard::sizeHint() const
{
    const QFontMetricsF valueMetrics(valueFont());
    const QFontMetricsF captionMetrics(captionFont());
    // The preferred size fits the whole value at full scale.
    const qreal textWidth = qMax(valueMetrics.horizontalAdvance(m_value),
                                 captionMetrics.horizontalAdvance(m_label.toUpper()));
    const qreal height = 2 * paddingY + valueMetrics.height() + gap + captionMetrics.height();
    return {int(std::ceil(textWidth)) + 2 * paddingX, int(std::ceil(height))};
}

QSize StatCard::minimumSizeHint() const
{
    // The whole caption, and the shortest form of the figure at 70 %.
    const qreal caption = QFontMetricsF(captionFont()).horizontalAdvance(m_label.toUpper());
    const qreal figure = QFontMetricsF(valueFont()).horizontalAdvance(figureForms(m_value).last()) * minimumScale;
    return {int(std::ceil(qMax(caption, figure))) + 2 * paddingX, sizeHint().height()};
}

void StatCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // The half-pixel inset puts the 1-pixel border on pixel centres, so it is drawn sharp.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Theme::border(), 1));
    painter.setBrush(Theme::panel());
    painter.drawRoundedRect(bounds, 4, 4);

    const qreal available = qMax<qreal>(0, width() - 2 * paddingX);
    const QFont vFont = valueFont();
    const QFontMetricsF vMetrics(vFont);
    const qreal scale = valueScale();
    QString figure = shownFigure();
    // Measured in unscaled units: the painter is scaled below, so the room is available / scale.
    if (vMetrics.horizontalAdvance(figure) * scale > available)
        figure = vMetrics.elidedText(figure, Qt::ElideRight, available / scale);

    // The figure keeps its full line height; a shrunk figure is centred in it.
    const qreal lineHeight = vMetrics.height();
    painter.save();
    // Centres the shrunk line in the full line. With a line height of 25 and a scale of 0.8, the
    // figure moves down (25 − 20) / 2 = 2.5 pixels.
    painter.translate(paddingX, paddingY + (lineHeight - lineHeight * scale) / 2);
    painter.scale(scale, scale);
    painter.setFont(vFont);
    // A stale figure is dim even when it has the accent.
    painter.setPen(m_stale ? Theme::textDim() : valueColor(m_value, m_accent));
    painter.drawText(QPointF(0, vMetrics.ascent()), figure);
    painter.restore();

    const QFont cFont = captionFont();
    const QFontMetricsF cMetrics(cFont);
    // The caption is never scaled, so it is only elided to the unscaled width.
    const QString caption = cMetrics.elidedText(m_label.toUpper(), Qt::ElideRight, available);
    painter.setFont(cFont);
    painter.setPen(Theme::textDim());
    painter.drawText(QPointF(paddingX, paddingY + lineHeight + gap + cMetrics.ascent()), caption);
}
