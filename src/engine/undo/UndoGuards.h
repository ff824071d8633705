#pragma once
// What keeps an undo honest beyond its entries: the lock it holds on the
// file its manifest came from (two undos of one run never run at once, and
// the file must still hold what was listed), the small journal in which it
// announces its own temporary copies (made when a file goes back across
// volumes), so that an undo killed half-way leaves nothing the next one
// cannot find, and the mark that a run has been undone. Any thread; each
// object is used by one thread at a time.

#include "Records.h"
#include "RunFolders.h"
#include "RunJournal.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

// The lock on a manifest's (or journal's) file for the time of an undo.
class UndoRecordLock
{
public:
    UndoRecordLock() = default;
    UndoRecordLock(UndoRecordLock &&other) noexcept;
    UndoRecordLock &operator=(UndoRecordLock &&other) noexcept;
    ~UndoRecordLock();
    UndoRecordLock(const UndoRecordLock &) = delete;
    UndoRecordLock &operator=(const UndoRecordLock &) = delete;

    // Locks the file `manifest` was read from (exclusively, without
    // waiting), then reads it again through the locked descriptor. Refused
    // ("⚠ Undo not started: ..." line) when another undo (or, for a journal,
    // the run itself) holds it, when it is gone or no longer holds the run
    // that was listed, and when that run was undone already. An imported
    // manifest whose file is gone, and a manifest made in memory, get an
    // empty lock.
    static std::variant<UndoRecordLock, QString> take(const UndoManifest &manifest);

    // For a journal: what it holds now (its temporary copies among it).
    const std::optional<JournalContents> &journal() const { return m_journal; }
    // The locked file's descriptor; -1 for an empty lock.
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
    std::optional<JournalContents> m_journal;
};

// The refusal of a run that was undone already.
QString alreadyUndoneLine(const UndoManifest &manifest);

// The journal of one undo's temporary copies, in the undo's destination
// folder: "_brindell_undo_journal_" + stamp + "_" + pid + ".jsonl". It is
// created on the first announce() and removed by finish() (or the next
// undo's sweep, when this one was killed).
class UndoTemporaries
{
public:
    UndoTemporaries(QString root, QStringList sourceRoots);
    ~UndoTemporaries();
    UndoTemporaries(const UndoTemporaries &) = delete;
    UndoTemporaries &operator=(const UndoTemporaries &) = delete;

    // Records (durably) that a temporary copy is about to be made at `path`.
    // False when it could not be recorded, also when the journal could not
    // be noted as this account's own (RecordProvenance.h).
    bool announce(const QString &path);
    // Removes the journal: every temporary it named is gone or placed.
    void finish();

private:
    QString m_root;
    QStringList m_sourceRoots;
    QString m_path;
    QByteArray m_header; // the first line, as this account's record notes it
    int m_fd = -1;
};

// Finishes the undo journals that this account's undos, killed in `root`,
// left behind: each temporary copy it names is removed when it is still a
// regular file under a temporary copy's name, really below one of that
// undo's source folders (no link on the way), then the journal itself.
// Journals held by a live undo are passed over; journals no undo of this
// account wrote (RecordProvenance.h), too large or of another folder are
// left as they are and remove nothing. `log` gets one line per temporary
// copy removed and per journal left.
void sweepUndoTemporaries(const QString &root, const std::function<void(const QString &)> &log);

// Removes the journals in `root` that runs killed before their first
// placed file left (a header, perhaps intents that came to nothing), after
// settling them as a run's start does (settleLeftCopies()). Journals held by
// a live run, of another folder, with entries, and the one `undone` came
// from are left alone. `log` (when given) gets one line per unfinished or
// temporary copy removed.
void removeJournalsWithoutEntries(const QString &root, const UndoManifest &undone,
                                  const std::function<void(const QString &)> &log = {});

// What runs and undos killed in `root` left half-done, settled without an
// undo of a run: the temporary copies of killed undos and their
// journals (sweepUndoTemporaries()), then the journals of runs killed before
// their first placed file with the copies they cut short and their
// temporary copies (removeJournalsWithoutEntries()). `log` gets one line per
// file removed and per journal left. The headless driver calls it when it
// finds no run to undo in a destination, the window each time its undo
// sheet has read one; it does file work, never on the GUI thread.
void settleKilledLeftovers(const QString &root, const std::function<void(const QString &)> &log);

// Whether `name` is the name of an undo journal.
bool isUndoJournalName(const QString &name);

// Writes the mark that `manifest`'s run has been undone where it came from:
// a manifest in `destination` (the undo's folder, open since the undo
// began) is written again with its "undone" time; a journal becomes a
// manifest with that mark and is removed. Everything is written and removed
// through the folder's descriptor, and only while the file's name in it
// still names the file `lock` holds (by device and inode, looked at again
// right before the new manifest takes the name): a destination swapped for
// a link meanwhile never leads the mark elsewhere. An imported file outside
// `destination` is never written. `lock` must be held.
void markUndone(const UndoManifest &manifest, const WorkFolder &destination, const UndoRecordLock &lock);

// After an undo of a run's left journal that went to its end without
// reversing every entry (one skipped or failed; an undo killed before and
// run again finds the entries it reversed gone): the journal's record,
// `settled` (as the undo settled it), goes into the run's manifest (kept,
// brought up to date or written, saveJournalManifest()), and the journal
// goes, as the next run would settle it. Nothing is left for a later look
// at the disk to take for a move cut short. Only this account's own
// journal, held by `lock`, in `destination`; `log` gets the manifest's line.
void settleUndoneJournal(const JournalContents &settled, const WorkFolder &destination, const UndoRecordLock &lock,
                         const std::function<void(const QString &)> &log);
