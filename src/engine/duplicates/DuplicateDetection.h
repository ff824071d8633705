#pragma once
// Exact duplicates and near-duplicates among the files of one run, found at
// the end of the run from the hashes the per-file loop collected.
//
// Exact duplicates: the destination paths that share a source SHA-256 form a
// group; the keeper order picks the copy to keep (the canonical path) and the
// others are its duplicates. The groups are logged and published; a dry run
// writes "_duplicates_report.csv", a real run applies the duplicate action.
// The action only ever touches a file that this run placed and that still
// holds the group's bytes, and only while the copy to keep is in place too,
// so an older file that happens to sit on a planned path is never moved or
// deleted.
//
// Near-duplicates: images whose perceptual hashes differ in at most the
// threshold's number of bits (or that share one hash) are paired, logged and,
// in a dry run, written to "_near_duplicates_report.csv".
//
// Both steps run on the calling thread (the run's) and call their hooks
// there; the keeper order may be used from any thread.

#include "Records.h"
#include "RunLoopState.h"
#include "SourceDigests.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class RunRoots;

// Where the duplicate steps send their results.
struct DuplicateHooks {
    // One activity-log line.
    std::function<void(const QString &)> log;
    // The duplicate paths and the groups, to be published in that order.
    // May be empty.
    std::function<void(const QSet<QString> &, const QList<DuplicateGroup> &)> publish;
    // About to move the placed duplicate at `from` to `to` (the intent, said
    // before the move): false leaves the duplicate where it is. Optional.
    std::function<bool(const QString &from, const QString &to)> relocating;
    // About to remove the placed duplicate at `path`, or to put it back at
    // its source: false leaves it where it is. Optional.
    std::function<bool(const QString &path)> dropping;
    // A placed duplicate now stands at `to` (moved to "_Duplicates").
    // Optional.
    std::function<void(const QString &from, const QString &to)> relocated;
    // A placed duplicate is no longer where the run put it: removed, or put
    // back at its source. Optional.
    std::function<void(const QString &path)> dropped;
    // The source a placed file was moved from, when the run moved it (not
    // copied). A duplicate that the action "skip" would remove goes back
    // there instead, so the run never removes the only file of its source.
    // Optional.
    std::function<std::optional<QString>(const QString &path)> origin;
    // The run's open destination and source folders, which every move and
    // removal of a duplicate walks from (nothing: opened when needed).
    std::shared_ptr<const RunRoots> roots;
    // False when a dry run's reports must not be written: its destination is
    // gone or not there (the run said why at its start), and whatever folder
    // stands at its path, an empty mount point perhaps, gets no report.
    bool writesReports = true;
};

// What reportDuplicates() found.
struct DuplicateFindings {
    QList<DuplicateGroup> groups;    // in ascending order of the digest text
    QSet<QString> duplicatePaths;    // every duplicate path; canonical paths are not in it
};

// Keeper order: the earlier date from `dates` first (a path without a date
// counts as the earliest possible), equal dates by the smaller path text.
bool keeperBefore(const QString &a, const QString &b, const QHash<QString, QDateTime> &dates);
// `paths` sorted stably in keeper order.
QStringList sortedInKeeperOrder(QStringList paths, const QHash<QString, QDateTime> &dates);

// The exact-duplicate step. `digests` holds each decided file's source
// digest with its destination path (loop order); `dates` gives each destination's
// chosen date; `placedFiles` holds each file this run put in place with its
// SHA-256. Logs, publishes through the hooks,
// then writes the report (dry run) or applies `options.duplicateAction`
// below `destRoot` (real run). Never fails towards the caller.
DuplicateFindings reportDuplicates(const SourceDigests &digests,
                                   const QHash<QString, QDateTime> &dates,
                                   const PlacedFiles &placedFiles, const Options &options,
                                   const QString &destRoot, const DuplicateHooks &hooks);

// One near-duplicate pair: two source paths.
struct NearDuplicatePair {
    QString first;
    QString second;
    int distance = 0;
};

// The near-duplicate step over `perceptualHashPaths` (hash -> decided images
// with it, loop order). Pairs across hashes within `threshold` bits come
// first, by ascending hash; then pairs under one shared hash. Each two
// source paths pair at most once, and a file never pairs with itself. Logs
// each pair and the count (or "No near-duplicates detected."); a dry run
// writes the report into `destRoot`. Touches no other file.
QList<NearDuplicatePair> reportNearDuplicates(const QMap<std::uint64_t, QList<PlannedImage>> &perceptualHashPaths,
                                              std::int64_t threshold, const QString &destRoot, bool dryRun,
                                              const DuplicateHooks &hooks);
