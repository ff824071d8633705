/*
 * A process-wide atomic flag switches animations on or off. duration() returns 0 while they are
 * off, which slideTo() treats as a jump to the end value. Relaxed ordering suffices because only
 * the flag itself is shared.
 */
#include "Animations.h"

#include <QPointF>

#include <atomic>

namespace {
std::atomic<bool> s_enabled{true};
}

bool Animations::enabled()
{
    return s_enabled.load(std::memory_order_relaxed);
}

void Animations::setEnabled(bool enabled)
{
    s_enabled.store(enabled, std::memory_order_relaxed);
}

int Animations::duration(int ms)
{
    return enabled() ? ms : 0;
}

QEasingCurve Animations::easeInOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}
