#pragma once
// Reversing one run from its undo manifest: copies are removed again and
// moved files go back to where they came from, newest entry first, each only
// after checking (when the run recorded a hash) that the file is still the one
// the run produced. Then the folders that the reversal emptied are removed.
//
// A manifest may come from anywhere (the user can import one), so its paths
// are not trusted: an entry is only acted on when its destination is a regular
// file inside the manifest's destination folder (after resolving links), and
// a moved file only ever goes back onto a free name (one whose source was
// never removed, and still holds its bytes, is removed as a copy would be,
// instead of coming back as a numbered twin). A copy is removed only
// while its source still exists as a separate regular file and (when the run
// recorded no hash) still holds the copy's bytes; otherwise the copy may be
// the last one of the photo and is kept.
//
// OrganizerEngine::undoRun() starts the walk as a job on the engine's worker
// thread; the functions below are that job's parts.

#include "Records.h"

#include <QString>
#include <QStringList>

#include <functional>

class JobContext;

// Counters of one undo.
struct UndoCounts {
    qint64 reversed = 0; // copies removed and files moved back
    qint64 skipped = 0;  // hash mismatch, already gone, not a file inside the destination folder, or a copy kept
    qint64 failed = 0;   // the removal or the move failed
};

// What the walk reports while it goes.
struct UndoHooks {
    std::function<void(const QString &)> log;
    // i / number of entries, after each entry that was reversed or failed.
    std::function<void(double)> progress;
    // Asked before each entry; true ends the walk early (the application quits).
    std::function<bool()> stop;
};

// "Undoing 12 operations..."
QString undoStartText(qsizetype entryCount);
// "Undo complete — reversed: 3  skipped: 1  failed: 0"
QString undoSummaryText(const UndoCounts &counts);

// Walks the manifest's entries from the last to the first and reverses each
// as far as it safely can, one log line per entry. After each reversed entry
// the folders that held it are pruned (see pruneEmptyFolders).
UndoCounts undoEntries(const UndoManifest &manifest, const UndoHooks &hooks);

// Removes the now-empty folders that held the given files: each file's
// parent, then that folder's parent and so on, up to but not including
// `root`; all of them deepest first. A folder goes only when it is empty
// (hidden entries count) and its own name does not start with a dot; a
// folder that cannot be removed is left alone. Folders outside these chains,
// such as the user's own empty folders, are never touched, and neither is
// `root` itself. Paths that do not lie below `root` are ignored.
void pruneEmptyFolders(const QString &root, const QStringList &removedFiles);

// The whole undo job: start status and progress 0, the walk, a flush of the
// log, then the summary as status and progress 1.0. Returns the summary.
// Runs on the job's (worker) thread; publishes only through `job`.
QString runUndo(const JobContext &job, const UndoManifest &manifest);
