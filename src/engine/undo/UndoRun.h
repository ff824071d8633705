#pragma once
// Reversing one run from its undo manifest: copies are removed again and
// moved files go back to where they came from, newest entry first, each only
// after checking that the file is still the one the run produced. Then the
// folders that the reversal emptied, and that the run had made, are removed.
//
// A manifest may come from anywhere (a shared destination, an imported
// file), so its paths are claims (see UndoScope.h for the folders an undo
// may work in):
// - an entry is acted on only when its destination is a regular file below
//   the undo's root with no link on the way, and is not one of the run's
//   own files (a manifest, a journal, a report);
// - its source must lie below one of the run's source folders; a moved file
//   goes back only there, onto a free name (folders are made only below the
//   source folder, never through a link), never while that source folder
//   is missing or is no longer the one it was when the undo began, and only
//   when this account owns it (the owner read through the descriptor it was
//   checked by): a file of another account with the right bytes is still
//   that account's file, so it stays in the library, said and counted as
//   skipped;
// - a copy is removed only while its source still exists as a separate
//   regular file holding the bytes that were copied: the source's recorded
//   hash (or, none recorded, the copy's own bytes), and the copy holds the
//   hash (or the size and modification time) the run recorded for it.
//
// Someone who can write in the destination or a source may swap a checked
// folder for a link while a large file is hashed. So the walk holds the
// destination and source folders open from its start, reaches each entry's
// folder from them one folder at a time without following links (making
// missing source folders in the folder walked), reads the file through a
// descriptor opened there, and removes or renames it in that same open folder
// once its device and inode are still the ones it checked.
//
// OrganizerEngine::undoRun() starts the walk as a job on the engine's worker
// thread; the functions below are that job's parts.

#include "Records.h"
#include "RunFolders.h"
#include "UndoPlan.h"
#include "UndoScope.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class JobContext;

// Counters of one undo.
struct UndoCounts {
    qint64 reversed = 0; // copies removed and files moved back
    qint64 skipped = 0;  // hash mismatch, already gone, not a file inside the destination folder, or a copy kept
    qint64 failed = 0;   // the removal or the move failed
    bool stopped = false; // the walk ended early: a source folder went away, or the application quits
    // Some entry was skipped only because its source (folder) was not there
    // now: a card not mounted. Undoing again later may still reverse it.
    bool worthRetrying = false;
};

// What the walk reports while it goes.
struct UndoHooks {
    std::function<void(const QString &)> log;
    // i / number of entries, after each entry that was reversed or failed.
    std::function<void(double)> progress;
    // Asked before each entry; true ends the walk early (the application quits).
    std::function<bool()> stop;
    // After each entry that was reversed (never while planning).
    std::function<void(const UndoEntry &)> reversed;
};

// "Undoing 12 operations...", "Undoing 1 operation..."
QString undoStartText(qsizetype entryCount);
// "Undo complete — reversed: 3  skipped: 0  failed: 0" only when every entry
// was reversed; "Nothing undone — ..." when entries were skipped and none
// reversed, "Undo incomplete — ..." when some were skipped, "Undo finished
// with failures — ..." when something failed, "Undo stopped — ..." when the
// walk ended early.
QString undoSummaryText(const UndoCounts &counts);

// How an undo ended, read back from its summary (the status text).
enum class UndoEnd { complete, incomplete, failed };
std::optional<UndoEnd> undoEndOf(const QString &statusText);
// The counts an undo's summary states (undoSummaryText()); nothing for any
// other text. `stopped` and `worthRetrying` are not read back.
std::optional<UndoCounts> undoCountsOf(const QString &statusText);

// Walks the manifest's entries from the last to the first and reverses each
// as far as it safely can within `scope`, one log line per entry. After
// each reversed entry the folders that held it are pruned (see
// pruneEmptyFolders), under the destination's lock. With `plan`, only the
// steps it holds are done, each only while the walk still finds what the
// plan found (the same file, target and folder); everything else is skipped.
// With `root` (the scope's root, opened by the caller), every entry is
// reached from that open folder; else the walk opens the root itself.
UndoCounts undoEntries(const UndoManifest &manifest, const UndoScope &scope, const UndoHooks &hooks,
                       const UndoPlan *plan = nullptr, const WorkFolder *root = nullptr);
// The same with the scope worked out from the manifest; a refused manifest
// logs its line and reverses nothing.
UndoCounts undoEntries(const UndoManifest &manifest, const UndoHooks &hooks);

// What undoing `manifest` would do, by the undo's own walk with nothing
// acted on (no file moved or removed, no folder made): the refusal line of
// an undo that would not start, or one step per entry. Someone else's
// manifest is planned as its confirmed undo would run. `hooks.progress`
// gets the share planned; `hooks.stop` returning true ends the planning
// early (the plan is then marked cancelled). Reads every file it checks
// (hashing them), so never on the GUI thread.
UndoPlan planUndo(const UndoManifest &manifest, const UndoHooks &hooks = {});
// The line that would refuse undoing `manifest` before any entry is looked
// at (undone already, or its folders refused as UndoScope.h says; someone
// else's run as if confirmed); empty when an undo could start. Looks at
// the disk (stat), so never on the GUI thread.
QString undoRefusalOf(const UndoManifest &manifest);

// Removes the now-empty folders that held the given files: each file's
// parent, then that folder's parent and so on, up to but not including
// `root`; all of them deepest first. A folder goes only when it is empty
// (hidden entries count), its own name does not start with a dot, and, when
// `madeSince` is given and the file system tells when folders were made,
// it was made no earlier than that (a folder the undone run did not make
// stays). The folders are reached from `root` without following links; a
// folder that cannot be removed is left alone. Folders outside these
// chains, such as the user's own empty folders, are never touched, and
// neither is `root` itself. Paths that do not lie below `root` are ignored.
void pruneEmptyFolders(const QString &root, const QStringList &removedFiles,
                       const std::optional<QDateTime> &madeSince = std::nullopt);

// The whole undo job: the checks (scope, the lock on the manifest's file,
// a run undone already), the sweep of what killed undos left, start status
// and progress 0, the walk, the temporary copies of an unfinished run, the
// mark that the run is undone, a flush of the log, then the summary as
// status and progress 1.0. Returns the summary, or the line that refused
// the undo (then also the status). Runs on the job's (worker) thread;
// publishes only through `job`. Someone else's manifest is undone only with
// the plan the user confirmed (`confirmed`, worked out by planUndo() for this
// very manifest), and only as far as that plan goes.
QString runUndo(const JobContext &job, const UndoManifest &manifest, const UndoPlan *confirmed = nullptr);
