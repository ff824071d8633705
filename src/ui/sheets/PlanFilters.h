#pragma once
// The plan window's narrowing rules over a list of plan rows: the year and
// folder parts of a row, the search and facet predicate, the facet value
// lists with their row counts, and the texts that depend on them. Pure
// functions; any thread.

#include "Records.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The text of `resolvedDate` before its first "-" (all of it without one).
QString yearPart(const PlanRow &row);
// The second-to-last piece of `destination` split at "/" (empty pieces
// kept); empty with fewer than two pieces.
QString folderPart(const PlanRow &row);

struct PlanFilterState {
    QString searchText;
    QSet<QString> cameras;
    QSet<QString> years;
    QSet<QString> folders;

    // Ticked values of the three facets together; the search does not count.
    qsizetype activeFilterCount() const { return cameras.size() + years.size() + folders.size(); }
};

// The search (lower-cased, untrimmed, in source, destination, camera and
// date), then each non-empty facet: values within a facet widen, the search
// and the facets narrow together.
bool rowMatches(const PlanRow &row, const PlanFilterState &state);
// The rows that match, in their order. The row of a sidecar that goes with
// its photo (it follows the photo's row and names no camera) is judged by
// its photo's camera.
QList<PlanRow> filteredRows(const QList<PlanRow> &rows, const PlanFilterState &state);

// The rows of a plan as the window counts them: files, and apart from them
// the sidecars that go with their photos.
struct PlanCount {
    qint64 files = 0;
    qint64 sidecars = 0;
};
PlanCount planCount(const QList<PlanRow> &rows);

// The value lists of the three facets (distinct, ascending by code point;
// no "—" camera; no folder name shorter than 15 characters that holds
// " - ") and the number of files behind every value, from one pass over all
// rows. The rows of sidecars that go with their photos count for no value
// (they go with their photo). The counts ignore the search and the other
// facets; a row whose destination has fewer than two pieces counts for no
// folder.
struct PlanFacets {
    QStringList cameras;
    QStringList years;
    QStringList folders;
    QHash<QString, qint64> cameraCounts;
    QHash<QString, qint64> yearCounts;
    QHash<QString, qint64> folderCounts;
};
PlanFacets planFacets(const QList<PlanRow> &rows);

// Splits at every "/" (empty parts kept), keeps the last `count` parts and
// joins them with "/".
QString lastPathComponents(const QString &path, int count);
// "1A0E00" for a duplicate; else "0A0A0A" at even and "0E0E0E" at odd positions.
QString rowBackgroundHex(qint64 index, bool isDuplicate);

// "FILTER", or "FILTER (N)" while N values are ticked.
QString filterButtonText(qsizetype activeFilterCount);

// The footer: the cap notice while rows were left out (naming the CSV only
// when this run wrote it), else the count while nothing narrows the list
// ("20 files + 1 sidecar · click any row to inspect"), else "Showing N of M
// files" (and " + K sidecars" shown with them).
enum class PlanFooterKind { capNotice, allFiles, showing };
PlanFooterKind planFooterKind(bool capped, qsizetype activeFilterCount, const QString &searchText);
QString planFooterText(PlanFooterKind kind, const PlanCount &shown, const PlanCount &total, qint64 scanned,
                       bool csvWritten);
