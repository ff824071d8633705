#pragma once
// The pre-run integrity check: a read-only source in move mode, a destination
// that cannot be written or has too little free space, and empty or
// unreadable files among the first ones of the list. It only warns; the run
// goes on in every case. Everything here may be called from any thread and
// only reads.

#include "Options.h"
#include "Records.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class RunRoots;

// Checks a run's file list: read-only first source volume (move mode only),
// whether `dest` can be written and its free space against the sum of
// `sizes` (both at the nearest folder that exists when `dest` does not exist
// yet), and among the first 20 files zero-byte (by name) and unreadable (by
// path) files. Returns what it has gathered when `isCancelled` turns true.
// With `roots` (the run's open folders, RunFolders.h) every look goes
// through them: the files are opened in their folders walked from the open
// source folders without following a link (a file whose folder changed is
// not sampled: the run says so when it comes to it), and the destination's
// room and permissions are those of the open destination folder.
IntegrityReport checkIntegrity(const QStringList &files, const QHash<QString, qint64> &sizes, const QString &dest,
                               const Options &options, const std::function<bool()> &isCancelled = {},
                               const std::shared_ptr<const RunRoots> &roots = {});

// The log lines of a report ("⚠ Integrity issues found:" and its items, or
// "✓ Integrity check passed — the first 20 of 101 files were read": the
// line says how many files were looked at, never more).
QStringList integrityLogLines(const IntegrityReport &report);

// Bytes available to an unprivileged user on the volume holding `path` (for
// a path that does not exist yet, the volume of its nearest existing folder),
// or nothing when that cannot be had or is not positive.
std::optional<qint64> freeBytes(const QString &path);

// Whether the volume holding `path` is mounted read-only; false when unknown.
bool volumeIsReadOnly(const QString &path);

// Why files cannot be created at `dest` (or, when it does not exist yet, in
// its nearest existing folder, where its folders would be made): a read-only
// file system, no permission, not a folder. Empty when they can.
QString destinationWriteProblem(const QString &dest);
