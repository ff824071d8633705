/*
 * Draws a passive scroll track and thumb. values() turns container height, content height and
 * offset into thumb size and position. setValues() stores them and, when the offset changes,
 * glides the drawn offset toward the new one. paintEvent always draws the track, and draws the
 * thumb at the drawn offset only while part of the content is hidden.
 */
#include "ScrollIndicator.h"

#include "Animations.h"
#include "Color.h"
#include "Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

ScrollIndicator::Values ScrollIndicator::values(qreal c, qreal h, qreal o)
{
    Values v;
    // Example: C = 200 and H = 800 give v = 0.25 and t = max(50, 24) = 50; at O = 300 the offset
    // is 300 / 600 × 150 = 75.
    v.visibleFraction = h < 1 ? std::min(c, qreal(1)) : std::min(c / h, qreal(1));
    v.thumbHeight = std::max(v.visibleFraction * c, minimumThumb);
    // When the content fits (H ≤ C) the offset is 0, which also avoids dividing by zero.
    v.thumbOffset = h - c > 0 ? o / (h - c) * (c - v.thumbHeight) : 0;
    return v;
}

ScrollIndicator::ScrollIndicator(QWidget *parent)
    : QWidget(parent)
    , m_glide(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedWidth(trackWidth);
    setAccessibleName(tr("Scroll position"));
    m_glide->setEasingCurve(QEasingCurve::OutQuad);
    connect(m_glide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_drawnOffset = value.toReal();
        update();
    });
}

void ScrollIndicator::setValues(const Values &values)
{
    // Only an offset change starts a glide; a change of thumb height alone is drawn at once.
    const bool moved = values.thumbOffset != m_values.thumbOffset;
    m_values = values;
    if (moved) {
        m_glide->stop();
        const int ms = Animations::duration(80);
        if (ms > 0) {
            m_glide->setDuration(ms);
            // Starting from the offset drawn now, not the previous target, keeps an interrupted
            // glide continuous.
            m_glide->setStartValue(m_drawnOffset);
            m_glide->setEndValue(values.thumbOffset);
            m_glide->start();
        } else {
            // With animations off the duration is 0 and the thumb jumps straight to its place.
            m_drawnOffset = values.thumbOffset;
        }
    }
    update();
}

void ScrollIndicator::setGeometryValues(qreal containerHeight, qreal contentHeight, qreal scrollOffset)
{
    setValues(values(containerHeight, contentHeight, scrollOffset));
}

void ScrollIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Color(QStringLiteral("333333")));
    p.drawRoundedRect(QRectF(0, 0, trackWidth, height()), 2, 2);
    if (!thumbShown())
        return;
    QColor thumb = Theme::accent();
    thumb.setAlphaF(0.75f);
    p.setBrush(thumb);
    p.drawRoundedRect(QRectF(0, m_drawnOffset, trackWidth, m_values.thumbHeight), 2, 2);
}
