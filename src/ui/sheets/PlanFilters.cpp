/*
 * Pure helpers that narrow and describe a list of plan rows for the plan window. filteredRows
 * walks the rows in order, carrying the camera of the last non-sidecar row so a sidecar row is
 * judged by matches with its photo's camera; rowMatches uses the same predicate with the row's own
 * camera. planFacets builds the sorted value lists and per-value counts for the filter panel from
 * non-sidecar rows only. planCount, planFooterKind and planFooterText turn the counts into the
 * footer the window shows.
 */
#include "PlanFilters.h"

#include "CountedNoun.h"
#include "EngineUpdates.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// Counts grapheme clusters, the characters a reader sees, not UTF-16 units. toNextBoundary returns
// -1 once the text is used up, so "ab" counts 2 and an empty text counts 0.
qsizetype graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// The folder part when the destination has at least three pieces and the
// name is not a short "xx - yy" month folder; nothing otherwise.
bool listedFolder(const QString &destination, QString &name)
{
    // For "2021/03 - Mar/IMG.jpg" the name "03 - Mar" holds " - " and has 8 graphemes, so it is
    // not listed. "2021/Wedding/IMG.jpg" lists "Wedding", and "a/IMG.jpg" lists nothing.
    const QStringList pieces = destination.split(QLatin1Char('/'));
    if (pieces.size() < 3)
        return false;
    name = pieces.at(pieces.size() - 2);
    return !(name.contains(QLatin1StringView(" - ")) && graphemeCount(name) < 15);
}

// Ascending by code point (QString's own order compares UTF-16 units, which
// puts characters beyond the first plane before some of the plane).
QStringList sortedValues(const QSet<QString> &listed)
{
    // Compares the UCS-4 form of both strings, so the order is by code point.
    QStringList keys(listed.cbegin(), listed.cend());
    std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) {
        const QList<uint> left = a.toUcs4();
        const QList<uint> right = b.toUcs4();
        return std::lexicographical_compare(left.cbegin(), left.cend(), right.cbegin(), right.cend());
    });
    return keys;
}

} // namespace

QString yearPart(const PlanRow &row)
{
    // "2021-03-04 10:00" gives "2021"; an empty date gives an empty year.
    const qsizetype dash = row.resolvedDate.indexOf(QLatin1Char('-'));
    return dash < 0 ? row.resolvedDate : row.resolvedDate.left(dash);
}

QString folderPart(const PlanRow &row)
{
    // "a/b/c.jpg" gives "b", "/c.jpg" gives the empty first piece, and "c.jpg" gives an empty
    // string.
    const QStringList pieces = row.destination.split(QLatin1Char('/'));
    return pieces.size() >= 2 ? pieces.at(pieces.size() - 2) : QString();
}

namespace {

// The predicate with the camera the row is judged by: a sidecar's row names
// none, so it takes its photo's.
bool matches(const PlanRow &row, const QString &camera, const PlanFilterState &state)
{
    if (!state.searchText.isEmpty()) {
        // The search is a case-insensitive substring test; a row passes if any one of the four
        // fields contains it.
        const QString q = state.searchText.toLower();
        if (!row.source.toLower().contains(q) && !row.destination.toLower().contains(q)
            && !row.cameraModel.toLower().contains(q) && !row.resolvedDate.toLower().contains(q))
            return false;
    }
    // An empty facet set does not narrow. Values inside one facet are alternatives, and the search
    // and the facets must all pass.
    if (!state.cameras.isEmpty() && !state.cameras.contains(camera))
        return false;
    if (!state.years.isEmpty() && !state.years.contains(yearPart(row)))
        return false;
    if (!state.folders.isEmpty() && !state.folders.contains(folderPart(row)))
        return false;
    return true;
}

} // namespace

bool rowMatches(const PlanRow &row, const PlanFilterState &state)
{
    return matches(row, row.cameraModel, state);
}

QList<PlanRow> filteredRows(const QList<PlanRow> &rows, const PlanFilterState &state)
{
    // When nothing narrows, the input list is returned as it is, without the walk.
    if (state.searchText.isEmpty() && state.activeFilterCount() == 0)
        return rows;
    QList<PlanRow> out;
    QString photoCamera; // the camera of the photo the sidecar rows that follow go with
    for (const PlanRow &row : rows) {
        // photoCamera changes only on non-sidecar rows. A sidecar row before any photo row is
        // judged with an empty camera.
        const bool sidecar = isSidecarDecision(row.decision);
        if (!sidecar)
            photoCamera = row.cameraModel;
        if (matches(row, sidecar ? photoCamera : row.cameraModel, state))
            out.append(row);
    }
    return out;
}

PlanCount planCount(const QList<PlanRow> &rows)
{
    PlanCount count;
    // Each row counts exactly once, as a sidecar or as a file.
    for (const PlanRow &row : rows)
        ++(isSidecarDecision(row.decision) ? count.sidecars : count.files);
    return count;
}

PlanFacets planFacets(const QList<PlanRow> &rows)
{
    PlanFacets facets;
    QSet<QString> cameras;
    QSet<QString> years;
    QSet<QString> folders;
    for (const PlanRow &row : rows) {
        // A sidecar goes with its photo: counted and listed with it, not as
        // a file of its own (its camera is its photo's).
        if (isSidecarDecision(row.decision))
            continue;
        // Counts are kept for the "—" camera and for an empty year even though "—" is never
        // listed. Counted keys can therefore outnumber listed values.
        ++facets.cameraCounts[row.cameraModel];
        const QString year = yearPart(row);
        ++facets.yearCounts[year];
        years.insert(year);
        if (row.cameraModel != QStringLiteral("—"))
            cameras.insert(row.cameraModel);
        // A row is counted for a folder when its destination has at least two pieces, but the
        // folder is listed only with three pieces and not as a short month folder. Counted folders
        // can therefore be absent from the list.
        if (row.destination.count(QLatin1Char('/')) >= 1)
            ++facets.folderCounts[folderPart(row)];
        QString listed;
        if (listedFolder(row.destination, listed))
            folders.insert(listed);
    }
    facets.cameras = sortedValues(cameras);
    facets.years = sortedValues(years);
    facets.folders = sortedValues(folders);
    return facets;
}

QString lastPathComponents(const QString &path, int count)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    // "a/b/c.jpg" with count 2 gives "b/c.jpg"; a path with count or fewer parts comes back
    // unchanged.
    if (parts.size() <= count)
        return path;
    return parts.mid(parts.size() - count).join(QLatin1Char('/'));
}

QString rowBackgroundHex(qint64 index, bool isDuplicate)
{
    if (isDuplicate)
        return QStringLiteral("1A0E00");
    // Stripes alternate by the row's position in the list.
    return index % 2 == 0 ? QStringLiteral("0A0A0A") : QStringLiteral("0E0E0E");
}

QString filterButtonText(qsizetype activeFilterCount)
{
    if (activeFilterCount < 1)
        return QStringLiteral("FILTER");
    // Three ticked values give "FILTER (3)".
    return QStringLiteral("FILTER (") + QString::number(activeFilterCount) + QLatin1Char(')');
}

PlanFooterKind planFooterKind(bool capped, qsizetype activeFilterCount, const QString &searchText)
{
    // The cap notice wins even while filters or a search are active.
    if (capped)
        return PlanFooterKind::capNotice;
    if (activeFilterCount == 0 && searchText.isEmpty())
        return PlanFooterKind::allFiles;
    return PlanFooterKind::showing;
}

QString planFooterText(PlanFooterKind kind, const PlanCount &shown, const PlanCount &total, qint64 scanned,
                       bool csvWritten)
{
    const auto sidecars = [](qint64 count) {
        // The suffix appears only for a positive count, for example " + " followed by
        // countedNoun's text for 1 sidecar.
        return count > 0 ? QStringLiteral(" + ") + countedNoun(count, QStringLiteral("sidecar")) : QString();
    };
    switch (kind) {
    case PlanFooterKind::capNotice:
        return QStringLiteral("Preview limited to 5,000 of ") + countedNoun(scanned, QStringLiteral("file"))
               + (csvWritten ? QStringLiteral(" — full plan saved to CSV") : QString());
    case PlanFooterKind::allFiles:
        return countedNoun(total.files, QStringLiteral("file")) + sidecars(total.sidecars)
               + QStringLiteral(" · click any row to inspect");
    case PlanFooterKind::showing:
        break;
    }
    // "Showing" compares shown files with all files, and appends only the shown sidecars.
    return QStringLiteral("Showing ") + QString::number(shown.files) + QStringLiteral(" of ")
           + countedNoun(total.files, QStringLiteral("file")) + sidecars(shown.sidecars);
}
