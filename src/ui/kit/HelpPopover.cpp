/*
 * Measures, positions, shapes and paints the help card. sizeHint sizes it from the widest
 * paragraph and the wrapped text height. showBelow places it under an anchor and aims the arrow,
 * and updateMask cuts the widget to the card plus the arrow. paintEvent wraps the text again at
 * the actual width. Every hide, whatever its cause, emits closed.
 */
#include "HelpPopover.h"

#include "Color.h"
#include "Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QScreen>
#include <QTextLayout>

#include <cmath>

namespace {

constexpr int paddingX = 14;
constexpr int paddingY = 10;
constexpr qreal lineSpacing = 3;
constexpr int arrowHalfWidth = 7;

QFont popoverFont()
{
    return Theme::mono(11);
}

// The text as a text layout takes it: a line feed is no line break there,
// a line separator is.
QString withLineBreaks(const QString &text)
{
    QString lines = text;
    lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return lines;
}

// Lays `text` out in lines no wider than `width`; returns the height used.
qreal layoutText(QTextLayout &layout, qreal width)
{
    QTextOption option;
    // A word longer than the width is broken anywhere rather than overflowing.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    bool first = true;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Spacing goes only between lines, so a single line is exactly its own height.
        if (!first)
            y += lineSpacing;
        first = false;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

} // namespace

HelpPopover::HelpPopover(const QString &text, QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
    , m_text(text)
{
    // A click outside that closes the popup is not replayed on the widget beneath, so a click on
    // the dot that closes it does not also reopen it.
    setAttribute(Qt::WA_NoMouseReplay);
    // Closing must keep the object, because the dot holds the pointer and reuses the popover.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFont(popoverFont());
}

void HelpPopover::setText(const QString &text)
{
    m_text = text;
    updateGeometry();
    if (isVisible())
        resize(sizeHint());
    update();
}

qreal HelpPopover::textWidth() const
{
    // Natural width of the widest paragraph, capped at 240 - 28 = 212. For example, paragraphs 150
    // and 300 wide give 212, and the longer one then wraps.
    const qreal limit = maximumWidth - 2 * paddingX;
    qreal widest = 0;
    const QFontMetricsF metrics(popoverFont());
    for (const QString &paragraph : m_text.split(QLatin1Char('\n')))
        widest = qMax(widest, metrics.horizontalAdvance(paragraph));
    return qMin(limit, std::ceil(widest));
}

qreal HelpPopover::textHeight(qreal width) const
{
    QTextLayout layout(withLineBreaks(m_text), popoverFont());
    return layoutText(layout, width);
}

QSize HelpPopover::sizeHint() const
{
    const qreal w = textWidth();
    return {int(std::ceil(w)) + 2 * paddingX, arrowHeight + int(std::ceil(textHeight(w))) + 2 * paddingY};
}

void HelpPopover::showBelow(QWidget *anchor)
{
    const QSize size = sizeHint();
    const QPoint anchorBottom = anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height()));
    QPoint topLeft(anchorBottom.x() - size.width() / 2, anchorBottom.y());
    if (const QScreen *screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        topLeft.setX(qBound(area.left(), topLeft.x(), qMax(area.left(), area.right() - size.width() + 1)));
    }
    // The arrow is kept at least 11 px from either edge so it clears the card's ends; when the
    // screen clamp has pushed the card sideways, the arrow still points at the anchor.
    m_arrowX = qBound(arrowHalfWidth + 4, anchorBottom.x() - topLeft.x(), size.width() - arrowHalfWidth - 4);
    resize(size);
    move(topLeft);
    // The mask is set here too: a resize to the same size delivers no resize event, yet m_arrowX
    // may have changed.
    updateMask();
    show();
}

void HelpPopover::updateMask()
{
    QPolygon shape;
    shape << QPoint(0, arrowHeight) << QPoint(m_arrowX - arrowHalfWidth, arrowHeight) << QPoint(m_arrowX, 0)
          << QPoint(m_arrowX + arrowHalfWidth, arrowHeight) << QPoint(width(), arrowHeight)
          << QPoint(width(), height()) << QPoint(0, height());
    setMask(QRegion(shape));
}

void HelpPopover::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateMask();
}

void HelpPopover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor background = Color(QStringLiteral("1A1A1A"));
    painter.fillRect(QRect(0, arrowHeight, width(), height() - arrowHeight), background);
    QPolygonF arrow;
    // The arrow reaches half a pixel into the card, so antialiasing leaves no seam.
    arrow << QPointF(m_arrowX - arrowHalfWidth, arrowHeight + 0.5) << QPointF(m_arrowX, 0)
          << QPointF(m_arrowX + arrowHalfWidth, arrowHeight + 0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawPolygon(arrow);

    QTextLayout layout(withLineBreaks(m_text), popoverFont());
    // The text is wrapped at the real width less padding, which matches the width sizeHint chose.
    layoutText(layout, width() - 2 * paddingX);
    painter.setPen(Color(QStringLiteral("E0E0DA")));
    layout.draw(&painter, QPointF(paddingX, arrowHeight + paddingY));
}

void HelpPopover::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    emit closed();
}
