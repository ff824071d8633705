/*
 * Formats a file date in local time using fixed C-locale digits.
 */
#include "SharedTables.h"

#include <QLocale>

QString modifiedDateText(const QDateTime &date)
{
    return QLocale::c().toString(date.toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
