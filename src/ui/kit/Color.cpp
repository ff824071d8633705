/*
 * Turns a colour text into a QColor in four steps. First it trims characters that are not letters,
 * marks or numbers from both ends, one code point at a time. Then it counts the user-perceived
 * characters that are left. It puts "FF" in front when there are exactly six, and reads the result
 * as one hex number. The low 32 bits of that number are split into alpha, red, green and blue.
 */
#include "Color.h"

#include "HexDigits.h"

#include <QTextBoundaryFinder>

#include <limits>

namespace {

bool isAlphanumeric(char32_t codePoint)
{
    // Letters, marks and numbers count; punctuation, symbols, separators and the rest do not, so a
    // leading "#" or spaces are trimmed.
    switch (QChar::category(codePoint)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

// Trims whole code points (a surrogate pair is one character here).
QString trimNonAlphanumerics(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end) {
        const QChar c = text.at(begin);
        // A high surrogate joins its neighbour only when a low surrogate follows it inside the
        // range; a lone surrogate is tested as its own code unit and stepped over by one.
        const bool pair = c.isHighSurrogate() && begin + 1 < end && text.at(begin + 1).isLowSurrogate();
        const char32_t cp = pair ? QChar::surrogateToUcs4(c, text.at(begin + 1)) : c.unicode();
        if (isAlphanumeric(cp))
            break;
        begin += pair ? 2 : 1;
    }
    while (end > begin) {
        const QChar c = text.at(end - 1);
        // The check end - 2 >= begin keeps a pair from reaching into what the front loop already
        // trimmed.
        const bool pair = c.isLowSurrogate() && end - 2 >= begin && text.at(end - 2).isHighSurrogate();
        const char32_t cp = pair ? QChar::surrogateToUcs4(text.at(end - 2), c) : c.unicode();
        if (isAlphanumeric(cp))
            break;
        end -= pair ? 2 : 1;
    }
    return text.mid(begin, end - begin);
}

qsizetype graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // Each boundary after the start closes one grapheme, so the loop counts graphemes rather than
    // code units.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

quint64 scanHex(const QString &text)
{
    qsizetype i = 0;
    // The 0x prefix is skipped only when a hex digit follows it, so "0xZ" reads the "0", stops at
    // "x" and gives 0.
    if (text.size() >= 3 && text.at(0) == u'0' && (text.at(1) == u'x' || text.at(1) == u'X') && hexDigitValue(text.at(2)) >= 0)
        i = 2;
    quint64 value = 0;
    bool overflow = false;
    for (; i < text.size(); ++i) {
        const int d = hexDigitValue(text.at(i));
        if (d < 0)
            break;
        // When any of the top four bits are set, the shift drops them, so the result saturates;
        // the loop still runs to the end of the digit run.
        if (value > (std::numeric_limits<quint64>::max() >> 4))
            overflow = true;
        value = (value << 4) | quint64(d);
    }
    return overflow ? std::numeric_limits<quint64>::max() : value;
}

quint64 hexValue(const QString &hex)
{
    QString text = trimNonAlphanumerics(hex);
    if (graphemeCount(text) == 6)
        text.prepend(QStringLiteral("FF"));
    return scanHex(text);
}

} // namespace

QColor Color(const QString &hex)
{
    // For example, "#80FF0000" trims to "80FF0000", which has eight graphemes and gets no prefix,
    // so it reads 0x80FF0000: alpha 128, red 255, green 0, blue 0.
    const quint32 argb = quint32(hexValue(hex) & 0xFFFFFFFFu);
    return QColor::fromRgb(int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF), int(argb >> 24));
}
