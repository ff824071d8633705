#include "ShortenedPath.h"

#include <QFontMetricsF>
#include <QRegularExpression>
#include <QStringList>

QString shortenedPath(const QString &path)
{
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    if (pieces.size() <= 3)
        return path;
    return QStringLiteral("…/") + pieces.at(pieces.size() - 2) + QLatin1Char('/') + pieces.last();
}

namespace {

bool startsWithYear(const QString &piece)
{
    static const QRegularExpression year(QStringLiteral("^(1[89]|2[01])\\d\\d(\\D|$)"));
    return year.match(piece).hasMatch();
}

} // namespace

QString datedPathTail(const QString &path)
{
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    const qsizetype name = pieces.size() - 1;
    for (qsizetype i = qMax<qsizetype>(0, name - 5); i < name; ++i) {
        if (startsWithYear(pieces.at(i)))
            return pieces.mid(i).join(QLatin1Char('/'));
    }
    return shortenedPath(path);
}

QString elidedDatedPath(const QString &path, const QFontMetricsF &metrics, qreal width)
{
    const QString tail = datedPathTail(path);
    if (metrics.horizontalAdvance(tail) <= width)
        return tail;
    const QStringList pieces = tail.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    const QString &name = pieces.last();
    const QString cut = QStringLiteral("…");
    if (pieces.size() >= 3 && startsWithYear(pieces.first())) {
        // The year and month folders and the whole name; then the year and
        // the name; then the year and as much of the name's end as fits.
        QStringList heads{pieces.at(0) + QLatin1Char('/')};
        if (pieces.size() > 3)
            heads.prepend(pieces.at(0) + QLatin1Char('/') + pieces.at(1) + QLatin1Char('/'));
        for (const QString &head : std::as_const(heads)) {
            const QString shown = head + cut + QLatin1Char('/') + name;
            if (metrics.horizontalAdvance(shown) <= width)
                return shown;
        }
        const QString year = pieces.at(0) + QLatin1Char('/');
        const qreal room = width - metrics.horizontalAdvance(year);
        if (room >= metrics.horizontalAdvance(cut + name.right(8))) {
            QString end = metrics.elidedText(name, Qt::ElideLeft, room);
            if (!end.startsWith(cut))
                end = cut + end.mid(1); // the folders between are cut too
            const QString shown = year + end;
            if (metrics.horizontalAdvance(shown) <= width)
                return shown;
        }
    }
    // Too narrow for the year as well: the end of the name.
    return metrics.elidedText(tail, Qt::ElideLeft, width);
}
