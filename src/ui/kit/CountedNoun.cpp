/*
 * Writes the count, a space and the noun; any count but 1, including 0 and negatives, takes the
 * plural.
 */
#include "CountedNoun.h"

QString countedNoun(qint64 count, const QString &singular, const QString &plural)
{
    QString noun = singular;
    if (count != 1)
        noun = plural.isEmpty() ? singular + QLatin1Char('s') : plural;
    return QString::number(count) + QLatin1Char(' ') + noun;
}
