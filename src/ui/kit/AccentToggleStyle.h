#pragma once
// The drawing of the accent switch: a 30 by 17 capsule, accent-filled when on
// and border-grey when off, with a 13 by 13 dark knob 2 from its edge, at the
// trailing end when on and the leading end when off. It draws the control
// only, never a label. AccentSwitch is the widget that uses it.

#include <QRectF>
#include <QSize>

class QPainter;

class AccentToggleStyle
{
public:
    static constexpr QSize size{30, 17};
    static constexpr int knobDiameter = 13;
    static constexpr int knobPadding = 2;
    static constexpr int animationMs = 180;

    // `position` runs from 0 (off: knob leading, grey track) to 1 (on: knob
    // trailing, accent track); values between draw the slide.
    static void paint(QPainter &painter, const QRectF &rect, qreal position);
    // Where the knob stands for `position`, inside `rect`.
    static QRectF knobRect(const QRectF &rect, qreal position);
};

// The rules sheet knows the same switch by this name.
using YellowToggleStyle = AccentToggleStyle;
