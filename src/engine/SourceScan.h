#pragma once
// The scan of a run's source folders: every file the run will handle, with
// the exclusions (junk names and extensions, hidden items, the stricter rules
// of network storage), the resume set and the kind filters.

#include "Records.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Lower-case names and extensions that are never part of a library.
const QSet<QString> &junkFileNames();  // 12 names: "thumbs.db", ".ds_store", ...
const QSet<QString> &junkExtensions(); // "db", "ini", "lnk", "url", "tmp"

// Whether a lower-cased name or extension marks a junk item: a junk name, a
// junk extension or a name beginning with ".".
bool isJunkItem(const QString &lowerName, const QString &lowerExtension);

struct ScanResult {
    QList<TaggedFile> files;       // in scan order: sources in the given order
    QHash<QString, qint64> sizes;  // every file that passed the name filters and could be sized
    MediaBreakdown counts;         // of `files` by kind
};

struct ScanHooks {
    // Log lines ("Failed to enumerate source: ...", skipped names). Optional.
    std::function<void(const QString &)> log;
    // Called each time the file list reaches a multiple of 500. Optional.
    std::function<void(qsizetype)> progress;
    // Asked between items; true ends the scan with what it has. Optional.
    std::function<bool()> stop;
    // Asked for each file that passed the name filters; true leaves it out.
    // Optional.
    std::function<bool(const QString &)> passOver;
};

// Scans `sources` (folder paths) by the options' storage mode and kind
// switches; files whose path is in `resumeSet` are left out. Never fails: a
// source that cannot be read is logged and passed over.
ScanResult scanSources(const QStringList &sources, const Options &options, const QSet<QString> &resumeSet,
                       const ScanHooks &hooks = {});

// The source paths listed by the newest readable undo manifest in `dest`, or
// nothing when `dest` holds none.
std::optional<QSet<QString>> resumeSetFromNewestManifest(const QString &dest);
