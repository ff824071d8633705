/*
 * Draws a red dot whose size follows an animated scale property. A looping two-step group grows it
 * from 1 to maximumScale and shrinks it back, and each frame writes scale through the Qt property,
 * which repaints. Showing the widget restarts the loop from scale 1 when animations are enabled;
 * hiding stops it and resets the scale.
 */
#include "PulsingDot.h"

#include "Animations.h"
#include "Color.h"

#include <QPainter>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>

#include <cmath>

PulsingDot::PulsingDot(QWidget *parent)
    : QWidget(parent)
    , m_pulse(new QSequentialAnimationGroup(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    // Both animations are owned by the group and write the "scale" Q_PROPERTY, so setScale runs on
    // every frame.
    auto *grow = new QPropertyAnimation(this, "scale", m_pulse);
    grow->setStartValue(1.0);
    grow->setEndValue(maximumScale);
    grow->setDuration(halfPeriodMs);
    grow->setEasingCurve(Animations::easeInOut());
    auto *shrink = new QPropertyAnimation(this, "scale", m_pulse);
    shrink->setStartValue(maximumScale);
    shrink->setEndValue(1.0);
    shrink->setDuration(halfPeriodMs);
    shrink->setEasingCurve(Animations::easeInOut());
    m_pulse->addAnimation(grow);
    m_pulse->addAnimation(shrink);
    // A loop count of -1 repeats until stop() is called.
    m_pulse->setLoopCount(-1);
}

void PulsingDot::setScale(qreal scale)
{
    m_scale = scale;
    update();
}

bool PulsingDot::isPulsing() const
{
    return m_pulse->state() == QAbstractAnimation::Running;
}

QSize PulsingDot::sizeHint() const
{
    // 7 × 1.5 = 10.5, rounded up to 11, so the largest dot fits.
    const int side = int(std::ceil(diameter * maximumScale));
    return {side, side};
}

void PulsingDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Color(QStringLiteral("FF4444")));
    const qreal d = diameter * m_scale;
    // The dot is centred in whatever size the layout gives; at scale 1.5 in an 11-wide widget it
    // spans 0.25 to 10.75.
    painter.drawEllipse(QRectF(width() / 2.0 - d / 2, height() / 2.0 - d / 2, d, d));
}

void PulsingDot::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Stopping and resetting first makes each showing start from the small dot rather than where
    // the last pulse left off; with animations off the dot stays at scale 1.
    m_pulse->stop();
    setScale(1.0);
    if (Animations::enabled())
        m_pulse->start();
}

void PulsingDot::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_pulse->stop();
    setScale(1.0);
}
