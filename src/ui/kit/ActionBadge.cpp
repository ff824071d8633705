/*
 * Each colour is built once, on its first call, in a function-local static, and returned by
 * reference, so every caller gets the same QColor.
 */
#include "ActionBadge.h"

#include "Color.h"

const QColor &ActionBadge::copyBackground()
{
    static const QColor color = Color(QStringLiteral("0D1A12"));
    return color;
}

const QColor &ActionBadge::copyForeground()
{
    static const QColor color = Color(QStringLiteral("3D8B5E"));
    return color;
}

const QColor &ActionBadge::skipBackground()
{
    static const QColor color = Color(QStringLiteral("1A0D0D"));
    return color;
}

const QColor &ActionBadge::skipForeground()
{
    static const QColor color = Color(QStringLiteral("7A4040"));
    return color;
}
