#pragma once
// The running record of a real run, kept beside its destination while the run
// works: every file put in place, every temporary copy about to be made, and
// every later change to a placed file (a duplicate moved to "_Duplicates",
// removed, or put back at its source). Each record is one JSON line, written
// to the file as it is made, so a run that is killed or crashes leaves behind
// what it did.
//
// A step that puts a file in place, moves or removes a placed file first
// writes its intent (what it is about to do, with the file's device and
// inode), then acts, then writes the result. A run killed between acting and
// the result leaves the intent alone; whoever reads the journal settles it by
// looking at both paths: the file stands where the intent meant to put it (or
// no longer where it was), or it does not.
//
// Every write is checked. After a write that failed, the journal takes no
// further line (the file may end in a line cut short, which readers pass
// over) and every later call fails too. The undo manifest is made from it when the run ends; the
// manifest of a run that never reached its end is made from its journal by
// the next run into the same destination, and until then undo and resume
// read the journal itself.
//
// While a run holds its journal the file is locked; a journal nobody holds
// belongs to a run that ended without finishing it.
//
// File: "_brindell_journal_" + "yyyy-MM-dd_HHmmss" + "Z" (the run's start, in
// UTC) + "_" + process id [+ "-" counter] + ".jsonl", directly in the
// destination root.

#include "Records.h"
#include "RunFolders.h"

#include <QDateTime>
#include <sys/types.h>

#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// Which file stands at a path: device, inode and size, as lstat() gives them.
struct DiskIdentity {
    qint64 device = 0;
    qint64 inode = 0;
    qint64 size = 0;
};
// The identity of what is at `path` (a link is not followed); nothing when
// nothing is there. Asked through FileOperations::current().
std::optional<DiskIdentity> diskIdentityOf(const QString &path);

class RunJournal
{
public:
    ~RunJournal();
    RunJournal(const RunJournal &) = delete;
    RunJournal &operator=(const RunJournal &) = delete;

    // Creates a new journal in `destRoot` (never over an existing file),
    // writes the run's header (runID, sourceRoot, destRoot of `header`) and
    // makes it durable, folder entry included. Nothing when that fails (no
    // file is left then); `error` gets the errno.
    static std::unique_ptr<RunJournal> create(const QString &destRoot, const UndoManifest &header,
                                              int *error = nullptr);
    // The same in the open destination folder `destination` (a run's, see
    // RunFolders.h): the file is created in that very folder (O_CREAT |
    // O_EXCL | O_NOFOLLOW on its descriptor), whatever stands at its path
    // meanwhile, and removed from it again by discard(). EBADF when the
    // folder is not open.
    static std::unique_ptr<RunJournal> create(const WorkFolder &destination, const UndoManifest &header,
                                              int *error = nullptr);

    QString path() const { return m_path; }
    // Whether this account's record of the journal (RecordProvenance.h)
    // could be written; without it the journal counts as someone else's.
    bool isNoted() const { return m_noted; }

    // Each call appends one line and says whether it was written in full.
    // Any thread.
    bool addEntry(const UndoEntry &entry);
    // A temporary copy that is about to be created at `path`.
    bool noteTemporary(const QString &path);
    // Intent: the temporary copy `temporary` (with `identity`) is about to be
    // put in place under entry.destination, which `entry` then records.
    bool notePlacing(const UndoEntry &entry, const QString &temporary, const DiskIdentity &identity);
    // Intent: where a file system takes neither a rename that refuses to
    // replace nor a hard link, the file just created at `destination` (with
    // `identity`) is about to receive the bytes of the temporary copy that
    // notePlacing() announced for it, or of the rewritten file that
    // noteRewriting() announced. Readers take it for that file once its
    // temporary is gone (removed only after the copy was flushed), and for
    // an unfinished copy before.
    bool noteClaimed(const QString &destination, const DiskIdentity &identity);
    // Intent, before noteClaimed(): the file at `destination` is about to be
    // created for the bytes of the temporary `temporary`. A run killed in
    // between leaves an empty file there, which readers treat as an
    // unfinished copy.
    bool noteClaiming(const QString &destination, const QString &temporary);
    // Intent: the placed file at `from` (with `identity`) is about to move to
    // `to`.
    bool noteRelocating(const QString &from, const QString &to, const DiskIdentity &identity);
    // The placed file at `from` now stands at `to`; with `sha256`, its bytes
    // changed too (a converted or stripped copy) and that is their digest;
    // with `rewritten`, the size and modification time the file has now
    // (what an undo compares where no digest was taken).
    bool noteRelocated(const QString &from, const QString &to, const std::optional<QString> &sha256 = std::nullopt,
                       const UndoEntry *rewritten = nullptr);
    // Intent: the metadata strip of the placed copy at `destination` (with
    // `identity`, before the strip) is about to begin; the noteRelocated()
    // of that copy after its steps finishes it. A run killed in between
    // leaves a copy that readers treat as unfinished.
    bool noteStripDue(const QString &destination, const DiskIdentity &identity);
    // Intent: the file complete under the announced temporary `temporary`
    // (with `identity`) is about to take the name `name` in place of the
    // placed file at `replaced` (with `replacedIdentity`): a copy's stripped
    // form under the copy's own name, or the JPEG made from a HEIC copy under
    // its own. `rewritten` gives the new file's size and modification time,
    // `sha256` its digest when one was taken. Readers settle it by the new
    // file's identity: found under `name`, it takes the copy's place in the
    // record (with its strip done, for a strip); not found, the copy is as it
    // was. A file that takes its name by a copy into it (noteClaimed())
    // counts as found once that copy is whole. The JPEG's strip is due from
    // here on when the HEIC copy's was.
    bool noteRewriting(const QString &replaced, const DiskIdentity &replacedIdentity, const QString &name,
                       const QString &temporary, const DiskIdentity &identity, const std::optional<QString> &sha256,
                       const UndoEntry &rewritten);
    // Intent: the placed file at `destination` (with `identity`) is about to
    // be removed or put back where it came from.
    bool noteDropping(const QString &destination, const DiskIdentity &identity);
    // The placed file at `destination` is no longer the run's: removed, or
    // put back where it came from.
    bool noteDropped(const QString &destination);
    // The manifest made from this journal is about to take a name: the name
    // for its time (or that name with "_2", "_3" ...), holding bytes with
    // the SHA-256 `sha256`. Made durable before the call returns.
    bool noteManifestDue(const QString &stampedName, const QString &sha256);
    // The manifest made from this journal was written under `name`.
    bool noteManifestSaved(const QString &name);

    // Makes the lines written so far durable (fdatasync). The journal
    // flushes itself at most once per second while lines are added; the
    // destructor flushes the rest. False when a line or the flush failed.
    bool flush();
    // Whether every line so far was written in full.
    bool intact() const;
    // Flushes, unlocks and removes the journal (its manifest is written),
    // and drops this account's record of it.
    void discard();

private:
    RunJournal(QString path, int fd);
    bool append(const QJsonObject &record);

    mutable QMutex m_mutex;
    WorkFolder m_folder; // the folder the journal was created in, open
    QString m_path;
    QByteArray m_header; // the first line, as this account's record notes it
    int m_fd = -1;
    bool m_noted = false;
    qint64 m_lastSyncMs = 0;
    bool m_dirty = false;
    bool m_failed = false;
};

// A fallback copy into its final name that a run did not finish (see
// RunJournal::noteClaimed()): to be removed while it is still that file.
struct UnfinishedCopy {
    QString path;
    DiskIdentity identity;
};

// A manifest announced with RunJournal::noteManifestDue().
struct DueManifest {
    QString stampedName;
    QString sha256;
};

// A move that a run put in place and had not finished when it stopped: its
// source is still there. Its entry reads as a copy when the run had not yet
// recorded it (only its placing), as a move otherwise; whoever settles the
// journal finishes it (finishInterruptedMoves(), UndoManifestFiles.h).
struct UnfinishedMove {
    QString source;
    QString destination;
};

// What a journal holds.
struct JournalContents {
    // Entries after every relocation and drop, intents settled; an entry
    // whose strip was due and never finished has stripDue set (and while
    // the copy still is the file the run placed, it is an unfinished copy).
    UndoManifest manifest;
    QStringList temporaries;        // temporary copies the run announced
    QList<UnfinishedCopy> unfinishedCopies;
    QList<UnfinishedMove> unfinishedMoves;
    std::optional<QString> manifestName; // the manifest written from it, if any
    // A manifest about to be written from it, whose name it never noted.
    std::optional<DueManifest> manifestDue;
    // Its run's place in the order of this account's runs: the number of
    // this account's record of the journal (RecordProvenance.h); 0 when it
    // has none.
    qint64 sequence = 0;
};

// The index of the newest entry whose destination is `destination`, or -1:
// the entry that a later relocation or drop of that file changes.
qsizetype newestEntryAt(const QList<UndoEntry> &entries, const QString &destination);

// Why readJournal() gave nothing.
enum class JournalReadOutcome { read, notAJournal, tooLarge };

// Reads a journal: only a regular file (never a link or a pipe), at most
// recordFileCap bytes (RegularFile.h) unless it is this account's own; a last line cut short by a kill is
// passed over. Intents without their result are settled by looking at the
// disk (nothing is changed there): a placing whose file stands at its
// destination adds its entry (a move whose source is still there as a copy),
// a relocation whose file left its old place and stands at the new one moves
// its entry, a drop whose file is gone removes its entry. Nothing when the
// file is no journal (unreadable, too large, or no valid header: "runID",
// "sourceRoot" and an absolute "destRoot" without NUL). The
// manifest's origin is the journal.
std::optional<JournalContents> readJournal(const QString &path, JournalReadOutcome *outcome = nullptr);
// The same for the journal open at `fd` (read from its start, line by line,
// never whole): also how it decides whether the journal is this account's
// own (RecordProvenance.h). Only someone else's journal is held to
// recordFileCap; the origin says which it is.
std::optional<JournalContents> readJournal(int fd, const QString &path, JournalReadOutcome *outcome = nullptr);
// The same for bytes already read from the journal at `path`; bytes alone
// never prove who wrote them, so the journal counts as foreign.
std::optional<JournalContents> readJournalBytes(const QByteArray &bytes, const QString &path,
                                                JournalReadOutcome *outcome = nullptr);

// When a run began, in UTC: by the clock as the run noted it in its
// manifest's origin (runStarted) when it did, since its runID may lie ahead
// of the clock; else by its runID (local time, as the run itself wrote it
// in memory); invalid when that is no time stamp either. Only for the run's
// own records as they are written (and for a journal's, whose origin this
// account's record gave), never for a record someone else wrote.
QDateTime ownRunStart(const UndoManifest &manifest);

// The journal file names in `folder` (unordered): regular files only, looked
// at without following links.
QStringList journalNames(const QString &folder);
// Removes the journal at `path` once whoever settled it is done with it
// (its manifest is written, or it recorded nothing), and drops this
// account's record of it when the file it named is gone. False when it
// could not be removed.
bool removeJournal(const QString &path);
// Whether a live run holds the journal at `path`. Opens only a regular file,
// without waiting (a pipe is never opened).
bool journalInUse(const QString &path);
// Whether the journal at `path` is an empty regular file that no live run
// holds: left by a run killed after creating its journal and before writing
// its header. It records nothing and is no one's record.
bool isEmptyLeftJournal(const QString &path);

// The stamp of a run's files (journal and manifest names): the UTC date and
// time "yyyy-MM-dd_HHmmss" followed by "Z".
QString runFileStamp(const QDateTime &when);
// The time a stamp names, in UTC: "...Z" is UTC, a stamp without it (names
// written by older versions) local time. Invalid when it is no stamp.
QDateTime runFileStampTime(const QString &stamp);
// The start stamp of a journal name ("yyyy-MM-dd_HHmmss", with its "Z" when
// it has one), empty when the name is not a journal's.
QString journalStamp(const QString &name);
// The process id in a journal name (its writer's), 0 when the name is not a
// journal's.
qint64 journalWriterPid(const QString &name);
