/*
 * Writes control, line-separator and bidirectional characters out as hex escapes, one UTF-16 unit
 * at a time. A new string is built only after a scan finds such a character, and surrogate halves
 * pass through untouched.
 */
#include "PrintableText.h"

namespace {

bool isBidiControl(char16_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isEscaped(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || isBidiControl(c);
}

QString escapeOf(char16_t c)
{
    if (c < 0x100)
        return QStringLiteral("\\x") + QString::number(c, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    return QStringLiteral("\\u") + QString::number(c, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

} // namespace

bool needsEscaping(const QString &text)
{
    for (const QChar c : text) {
        if (isEscaped(c.unicode()))
            return true;
    }
    return false;
}

QString printableText(const QString &text)
{
    if (!needsEscaping(text))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (isEscaped(c.unicode()))
            out += escapeOf(c.unicode());
        else
            out += c;
    }
    return out;
}
