#pragma once
// Colours of the action badge of a plan row (COPY in green, SKIP in red).

#include <QColor>

class ActionBadge
{
public:
    static const QColor &copyBackground(); // 0D1A12
    static const QColor &copyForeground(); // 3D8B5E, its own constant (same value as the success green)
    static const QColor &skipBackground(); // 1A0D0D
    static const QColor &skipForeground(); // 7A4040
};
