#pragma once
// Where undo manifests are written and how a folder's manifests are found:
// "_brindell_undo_" + a "yyyy-MM-dd_HHmmss" stamp + ".json", directly in the
// destination root. The stamp is local wall-clock time, which repeats when
// daylight saving ends and jumps with the time zone, so manifests are put in
// order by the UTC times recorded inside them; the names only break ties.
// The journals of runs that did not finish (RunJournal.h) count as manifests
// too. Everything here may be called from any thread.

#include "Records.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// "_brindell_undo_yyyy-MM-dd_HHmmss.json" for the given local time.
QString undoManifestFileName(const QDateTime &when);

// Writes `manifest` atomically into `destRoot` under the name for the current
// time ("_2", "_3" ... added when that name is taken, so no manifest replaces
// another); returns the file name, or nothing when it could not be written
// (nothing is left behind then).
std::optional<QString> writeUndoManifest(const UndoManifest &manifest, const QString &destRoot);

// Writes `manifest` atomically to `destRoot`/`name`, replacing a file of that
// name. False on failure; the old file, if any, is then left as it was.
bool writeUndoManifestFile(const UndoManifest &manifest, const QString &destRoot, const QString &name);

// The manifests directly in `folder`, newest first: by the UTC time of their
// last entry, the names (local wall-clock stamps) only breaking ties;
// manifests without entries come last. A journal left by a run that did not
// finish stands in for its manifest (or for the manifest written from it,
// since it may hold later changes). Unreadable files are left out, an
// unreadable folder gives an empty list.
QList<UndoManifest> loadUndoManifests(const QString &folder);
// The first manifest loadUndoManifests() would return.
std::optional<UndoManifest> loadNewestUndoManifest(const QString &folder);

// Finishes the journals that runs into `destRoot` left behind: the temporary
// copies they announced are removed (regular files under a temporary copy's
// name in a folder of `destRoot`; nothing else a journal names), the manifest
// is written from each journal with entries (or rewritten, when one was
// written already under a manifest's plain file name), and the journal is
// removed. Journals held by a live run are left
// alone, and so is a journal whose manifest could not be written. `log` gets
// one line per manifest written.
void recoverJournals(const QString &destRoot, const std::function<void(const QString &)> &log);
