#pragma once
// The running record of a real run, kept beside its destination while the run
// works: every file put in place, every temporary copy about to be made, and
// every later change to a placed file (a duplicate moved to "_Duplicates",
// removed, or put back at its source). Each record is one JSON line, written
// to the file as it is made, so a run that is killed or crashes leaves behind
// what it did. The undo manifest is made from it when the run ends; the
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

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class RunJournal
{
public:
    ~RunJournal();
    RunJournal(const RunJournal &) = delete;
    RunJournal &operator=(const RunJournal &) = delete;

    // Creates a new journal in `destRoot` (never over an existing file) and
    // writes the run's header (runID, sourceRoot, destRoot of `header`).
    // Nothing when the file cannot be made.
    static std::unique_ptr<RunJournal> create(const QString &destRoot, const UndoManifest &header);

    QString path() const { return m_path; }

    // Each call appends one line. Any thread.
    void addEntry(const UndoEntry &entry);
    // A temporary copy that is about to be created at `path`.
    void noteTemporary(const QString &path);
    // The placed file at `from` now stands at `to`.
    void noteRelocated(const QString &from, const QString &to);
    // The placed file at `destination` is no longer the run's: removed, or
    // put back where it came from.
    void noteDropped(const QString &destination);
    // The manifest made from this journal was written under `name`.
    void noteManifestSaved(const QString &name);

    // Makes the lines written so far durable. The journal flushes itself at
    // most once per second while lines are added; close() flushes the rest.
    void flush();
    // Flushes, unlocks and removes the journal (its manifest is written).
    void discard();

private:
    RunJournal(QString path, int fd);
    void append(const QJsonObject &record);

    QMutex m_mutex;
    QString m_path;
    int m_fd = -1;
    qint64 m_lastSyncMs = 0;
    bool m_dirty = false;
};

// What a journal holds.
struct JournalContents {
    UndoManifest manifest;          // entries after every relocation and drop
    QStringList temporaries;        // temporary copies the run announced
    std::optional<QString> manifestName; // the manifest written from it, if any
};

// The index of the newest entry whose destination is `destination`, or -1:
// the entry that a later relocation or drop of that file changes.
qsizetype newestEntryAt(const QList<UndoEntry> &entries, const QString &destination);

// Why readJournal() gave nothing.
enum class JournalReadOutcome { read, notAJournal, tooLarge };

// Reads a journal: only a regular file (never a link or a pipe), at most
// recordFileCap bytes (RegularFile.h); a last line cut short by a kill is
// passed over. Nothing when the file is no journal (unreadable, too large,
// or no valid header: "runID", "sourceRoot" and an absolute "destRoot"
// without control characters). The manifest's origin is the journal.
std::optional<JournalContents> readJournal(const QString &path, JournalReadOutcome *outcome = nullptr);
// The same for bytes already read from the journal at `path`.
std::optional<JournalContents> readJournalBytes(const QByteArray &bytes, const QString &path,
                                                JournalReadOutcome *outcome = nullptr);

// The journal file names in `folder` (unordered): regular files only, looked
// at without following links.
QStringList journalNames(const QString &folder);
// Whether a live run holds the journal at `path`. Opens only a regular file,
// without waiting (a pipe is never opened).
bool journalInUse(const QString &path);

// The stamp of a run's files (journal and manifest names): the UTC date and
// time "yyyy-MM-dd_HHmmss" followed by "Z".
QString runFileStamp(const QDateTime &when);
// The time a stamp names, in UTC: "...Z" is UTC, a stamp without it (names
// written by older versions) local time. Invalid when it is no stamp.
QDateTime runFileStampTime(const QString &stamp);
// The start stamp of a journal name ("yyyy-MM-dd_HHmmss", with its "Z" when
// it has one), empty when the name is not a journal's.
QString journalStamp(const QString &name);
