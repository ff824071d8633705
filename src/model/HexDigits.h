#pragma once
// The value of one hexadecimal digit, shared by the readers of hex texts
// (digests, colours).

#include <QChar>

// 0 to 15 for '0' to '9', 'a' to 'f' and 'A' to 'F'; -1 for anything else.
inline int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}
