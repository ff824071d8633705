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

namespace {

// Where the dated tree starts among the pieces of a path: the earliest of
// the last five folders whose name starts with a year; -1 for none.
qsizetype yearPiece(const QStringList &pieces)
{
    const qsizetype name = pieces.size() - 1;
    for (qsizetype i = qMax<qsizetype>(0, name - 5); i < name; ++i) {
        if (startsWithYear(pieces.at(i)))
            return i;
    }
    return -1;
}

} // namespace

QString datedPathTail(const QString &path)
{
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    const qsizetype year = yearPiece(pieces);
    return year < 0 ? shortenedPath(path) : pieces.mid(year).join(QLatin1Char('/'));
}

QString datedFolders(const QString &path)
{
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    const qsizetype year = yearPiece(pieces);
    return year < 0 ? QString() : pieces.mid(year, pieces.size() - 1 - year).join(QLatin1Char('/')) + QLatin1Char('/');
}

namespace {

// `name` cut in its middle to `room`: as many of its characters as fit,
// half from either end, at least its first and its last five (the end of a
// number and the extension); nothing when even those do not fit.
QString middleOfName(const QString &name, const QFontMetricsF &metrics, qreal room)
{
    if (metrics.horizontalAdvance(name) <= room)
        return name;
    const QString cut = QStringLiteral("…");
    constexpr qsizetype leastFront = 1;
    constexpr qsizetype leastBack = 5;
    const auto kept = [&](qsizetype count) {
        const qsizetype back = qMax(leastBack, count - count / 2);
        return name.left(count - back) + cut + name.right(back);
    };
    if (name.size() <= leastFront + leastBack)
        return metrics.horizontalAdvance(name) <= room ? name : QString();
    qsizetype low = leastFront + leastBack;
    if (metrics.horizontalAdvance(kept(low)) > room)
        return {};
    // The widest that fits: the width grows with the characters kept.
    qsizetype high = name.size() - 1;
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(kept(middle)) <= room)
            low = middle;
        else
            high = middle - 1;
    }
    return kept(low);
}

} // namespace

QString elidedDatedPath(const QString &path, const QFontMetricsF &metrics, qreal width)
{
    const QString tail = datedPathTail(path);
    if (metrics.horizontalAdvance(tail) <= width)
        return tail;
    const QStringList pieces = tail.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    const QString &name = pieces.last();
    const QString cut = QStringLiteral("…");
    const QChar slash = QLatin1Char('/');
    const auto room = [&](const QString &beside) { return width - metrics.horizontalAdvance(beside); };
    if (pieces.size() >= 2 && startsWithYear(pieces.first())) {
        // The folders say where the file goes: the name is cut, then given
        // up, before any of them.
        const QStringList folders = pieces.mid(0, pieces.size() - 1);
        const QString all = folders.join(slash) + slash;
        if (const QString shownName = middleOfName(name, metrics, room(all)); !shownName.isEmpty())
            return all + shownName;
        if (room(all + cut) >= 0)
            return all + cut;
        QStringList heads;
        if (folders.size() > 2) {
            // The year and the month whole, the folders after them cut in
            // their middle; then those folders give way to the name.
            const QString yearMonth = folders.at(0) + slash + folders.at(1) + slash;
            const QString after = middleOfName(folders.mid(2).join(slash), metrics, room(yearMonth + slash + cut));
            if (!after.isEmpty())
                return yearMonth + after + slash + cut;
            heads.append(yearMonth + cut + slash);
        }
        if (folders.size() > 1)
            heads.append(folders.at(0) + slash + cut + slash);
        for (const QString &head : std::as_const(heads)) {
            if (const QString shownName = middleOfName(name, metrics, room(head)); !shownName.isEmpty())
                return head + shownName;
        }
    }
    // Too narrow for the year and a little of the name: the end of the name.
    return metrics.elidedText(tail, Qt::ElideLeft, width);
}
