#pragma once
// The record of a date shift in progress, kept in the application's data
// folder as "date-shift.jsonl": a header line with the targets, the amount,
// the number of photos and the start time, then for each photo a "begin"
// line (its path, what the file was: device, inode, size and times, and the
// name of the new file the shift writes beside it) written and synced before
// ExifTool is started on it, and a "done" line (its path and outcome) after.
// The shift renames its new file over the photo, so a photo begun and not
// done was shifted exactly when the file at its path is no longer the one
// recorded. A shift that handled every photo removes its record; a record
// left behind is an unfinished shift. Settling a begun photo reaches its
// folder from the record's target one folder at a time, never through a
// link, and acts only in that folder.
//
// "date-shift.lock" beside it is held (flock) for the whole of a shift, in
// whichever process runs it; the system releases it when that process dies.
//
// Worker threads only: everything here touches the file system.

#include "ExifDateShift.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace ExifDateShift {

// What a regular file is on disk (its link itself is never followed).
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool operator==(const FileIdentity &) const = default;
};
// Nothing when `path` is not there or is no regular file.
std::optional<FileIdentity> identityOf(const QString &path);
// ExifTool's own temporary of a photo, "<path>_exiftool_tmp": what a shift
// of an earlier version left beside a photo it had begun.
QString exifToolTemporaryOf(const QString &path);

struct Record {
    QStringList targets;
    int totalHours = 0;
    int photoCount = 0;          // photos collected when the shift began
    QDateTime started;           // UTC
    QHash<QString, Outcome> done; // by path: the last outcome recorded
    QString begun;               // a photo begun and not done; empty for none
    FileIdentity begunIdentity;  // what it was when begun
    // The name, in the begun photo's folder, of the new file the shift
    // writes (ExifTool's "<name>_exiftool_tmp" in a record of an earlier
    // version), and whether something stood at that name before the photo
    // was begun (then it is not the shift's and is never removed).
    QString begunTemporary;
    bool begunTemporaryWasThere = false;
    // Photos recorded as updated or unchanged: they are not shifted again.
    bool isDone(const QString &path) const;
    int doneCount() const;
};

// "date-shift.jsonl" in the application's data folder.
QString recordPath();

// Reads a record (a regular file, read without following a link, at most
// 64 MiB). A line cut short by a kill is passed over. Nothing when there is
// no record or its header cannot be read.
std::optional<Record> readRecord(const QString &path);

// The lock held while a shift runs. Not copyable; released on destruction.
class RecordLock
{
public:
    RecordLock() = default;
    ~RecordLock();
    RecordLock(const RecordLock &) = delete;
    RecordLock &operator=(const RecordLock &) = delete;

    enum class Result { locked, busy, failed, absent };
    // Takes the lock without waiting: busy when a shift holds it. With
    // `create` false nothing is made: absent when no shift ever ran here.
    Result tryLock(bool create = true);
    QString error() const { return m_error; }

private:
    int m_fd = -1;
    QString m_error;
};

// Appends to the record; every line is synced before the call returns.
class RecordWriter
{
public:
    RecordWriter() = default;
    ~RecordWriter();
    RecordWriter(const RecordWriter &) = delete;
    RecordWriter &operator=(const RecordWriter &) = delete;

    // Writes a new record holding only `header` (written at a temporary name,
    // synced, then renamed over any earlier record) and opens it.
    bool create(const Record &header);
    // Opens the existing record to go on with it.
    bool openExisting();
    // `temporary`: the name of the new file written beside the photo, which
    // the shift is about to create (nothing stands there).
    bool begin(const QString &path, const FileIdentity &identity, const QString &temporary);
    bool done(const QString &path, Outcome outcome);
    // Removes the record: the shift is over.
    bool remove();
    QString error() const { return m_error; }

private:
    bool append(const QByteArray &line);
    bool fail(const QString &what, int error);

    int m_fd = -1;
    QString m_error;
};

// What a look at the record found.
struct RecordCheck {
    enum class State { none, unfinished, busy };
    State state = State::none;
    Record record; // when unfinished
};
// Looks at the record: busy while a shift holds its lock (here or in another
// process), unfinished when a record was left behind.
RecordCheck inspectRecord();

// Settles the photo an unfinished record began and did not finish. Its
// folder is reached from the record's target that holds it, one folder at
// a time without following a link. True when the shift did finish it (the
// file at its name is another regular file now): that file is given the
// photo's recorded modification time again. False otherwise, and the new
// file the killed shift left beside it is removed, if it is a regular file
// that was not there before the shift began the photo; nothing else is
// ever removed.
bool settleBegunPhoto(const Record &record);

// Gives up an unfinished shift: settles its begun photo and removes the
// record. False, with the reason, while a shift holds the lock or when the
// record cannot be removed.
bool forgetRecord(QString *error);

} // namespace ExifDateShift
