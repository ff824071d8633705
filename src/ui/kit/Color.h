#pragma once
// The one constructor that turns a hexadecimal colour text into a colour.

#include <QColor>
#include <QString>

// Reads a colour text such as "F5C518", "#0A0A0A" or "80FF0000" and returns
// the sRGB colour it names. Never fails:
//  1. Characters that are not letters, marks or digits (of any script) are
//     trimmed from both ends; inner characters stay.
//  2. A text of exactly six user-perceived characters gets "FF" in front, so
//     six digits read as opaque RRGGBB.
//  3. The text is read as one unsigned 64-bit hex number: an optional 0x/0X,
//     then the longest run of hex digits; the rest is ignored. No digit gives
//     0; more than 64 bits give all bits set.
//  4. The low 32 bits are AARRGGBB.
// So eight digits are AARRGGBB (opacity first) and any text without leading
// hex digits gives transparent black.
QColor Color(const QString &hex);
