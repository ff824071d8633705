#pragma once
// One switch for every animation of the interface. With animations off,
// every animated change jumps straight to its end value and repeating
// animations (the pulsing dot) stand still; tests and screenshots use it.

#include <QEasingCurve>

namespace Animations {
bool enabled();
void setEnabled(bool enabled);
// `ms` while animations are on, 0 while they are off.
int duration(int ms);
// The usual ease-in-out timing curve (cubic Bezier 0.42, 0, 0.58, 1).
QEasingCurve easeInOut();
} // namespace Animations
