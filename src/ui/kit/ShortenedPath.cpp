#include "ShortenedPath.h"

#include <QStringList>

QString shortenedPath(const QString &path)
{
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    if (pieces.size() <= 3)
        return path;
    return QStringLiteral("…/") + pieces.at(pieces.size() - 2) + QLatin1Char('/') + pieces.last();
}
