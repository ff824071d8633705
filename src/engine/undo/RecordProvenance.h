#pragma once
// Which undo manifests and run journals this account's own runs wrote.
//
// A manifest or journal lies in a destination that others may write to, or
// comes from anywhere as an import; what it says about itself proves
// nothing. So each run notes every record it writes in this account's own
// state, a folder only this account can write:
//   $XDG_STATE_HOME/brindell/records (~/.local/state/brindell/records when
//   XDG_STATE_HOME is unset or not absolute), made 0700.
// One small file per record, written atomically (a new file under a
// temporary name, flushed, then renamed), read back with the checked readers:
// - a manifest by the SHA-256 of its bytes ("m-<digest>.json") and the
//   destination folder it was written into: the same bytes are the run's
//   where they act in that folder (an own manifest imported from elsewhere
//   while its destination stands), someone else's anywhere else;
// - a journal by the SHA-256 of its first line, the run's header
//   ("j-<digest>.json"), together with the journal file's device and inode,
//   since its later lines keep growing (a journal planted with a copied
//   header is another file).
// A record also keeps when the run began by this machine's clock: emptied
// folders an undo removes must be no older than that.
//
// And a record keeps where its file stands in the order of this account's
// runs, by no clock: a number taken from a counter in the records folder
// (under a lock on it, so two writers never take the same one), higher for a
// later run. A clock set back, or one that jumped ahead and back, never puts
// an earlier run of this account after a later one. A record rewritten for
// the same file (pending, then placed; a manifest written again) keeps its
// number. Records written before the counter existed have none (0).
//
// A record that cannot be found, or a state folder that is not this
// account's own (another owner, writable by others, a link), vouches for
// nothing: the file is foreign.
//
// Records do not pile up: the code that removes or rewrites one of its own
// journals or manifests drops that record, and listing a destination drops
// the records of that destination whose file is proven gone (see
// pruneRecordsOf()). A record is never dropped on a guess: a record lost
// makes an honest manifest foreign. Any thread, never the GUI thread (the
// records lie on a disk).

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace RecordProvenance {

// What a record says.
struct Record {
    QString name;        // the file's name when it was written
    QString folder;      // the destination it was written into
    qint64 folderDevice = 0;
    qint64 folderInode = 0;
    qint64 fileDevice = 0; // journals: the journal file itself
    qint64 fileInode = 0;
    QDateTime recorded;   // when it was recorded (UTC)
    QDateTime runStarted; // when its run began (UTC); invalid when not known
    // Noted before the file took its name (under the name it was to get),
    // and not yet confirmed: the writer may still be placing it, or was
    // killed in between (the file then stands, perhaps under a later name).
    bool pending = false;
    // Where the file stands in the order of this account's runs (see
    // takeSequence()); 0 when the record has no number.
    qint64 sequence = 0;
    // What the record is filed under: the SHA-256 of the manifest's bytes,
    // or of the journal's first line.
    QString digest;
    bool journal = false; // a journal's record, not a manifest's
};

// The state folder of the records ("…/brindell/records"); it may not exist.
QString recordsFolder();

// The SHA-256 of `bytes` as lower-case hexadecimal text.
QString digestOf(const QByteArray &bytes);

// The next number of the counter in the records folder (1 the first time;
// after the counter file was lost, one above every number the records
// hold). 0 when the counter cannot be taken (records folder not usable):
// the record then has no number and orders by its file's name, as records
// written before the counter existed.
qint64 takeSequence();

// The time a run that begins `now` goes by (its run ID is that time to the
// second): `now`, unless this account's last run took that second or a
// later one; then the second after the last run's. So a run ID is never at
// or before the one of this account's run before it, whatever the clock
// does (a killed run and the run right after it, many runs in one second,
// a clock set back). The run ID then lies ahead of the clock: by one second
// for each run beyond the first made within one second, and after the
// clock was set back, by as far as it was set back, until the clock has
// passed the last run's second again. What a run looks at by the clock
// (the folders it made, for its undo) goes by when it really began (see
// ownRunStart(), RunJournal.h), never by its run ID. `now` itself when the
// records folder is not usable.
QDateTime takeRunTime(const QDateTime &now);

// Notes that this account wrote the manifest at `path` holding `bytes`.
// False when the note could not be written (the manifest then counts as
// foreign when it is read again). With `pending`, the manifest is about to
// take that name: noted first, so that a writer killed right after the
// manifest appears still left its own record; noted again once placed.
// `sequence` is the number the record keeps (see takeSequence()); 0 for
// none.
bool noteManifest(const QString &path, const QByteArray &bytes, const QDateTime &runStarted,
                  bool pending = false, qint64 sequence = 0);
// The same for a manifest whose bytes (written a piece at a time, never
// held whole) have the SHA-256 `sha256`.
bool noteManifestDigest(const QString &path, const QString &sha256, const QDateTime &runStarted,
                        bool pending = false, qint64 sequence = 0);
// Whether records can be written now: the records folder is (or can be
// made) this account's private folder, and a file can be created in it.
bool canWriteRecords();
// The note of a manifest whose bytes have the digest `sha256`.
std::optional<Record> manifestRecord(const QString &sha256);
// Drops the note of a manifest that was written again with other bytes.
void forgetManifest(const QString &sha256);

// Notes that this account started the journal at `path`, whose first line
// (without its line feed) is `headerLine`. With `pending`, the journal file
// stands (created, still empty) and its first line is about to be written:
// noted first, so that a writer killed right after the line is written
// still left its own record; noted again once the line is there.
// With `journalFd`, the journal's device and inode are those of the file
// open there (the very file created), not of whatever its path names now.
// `sequence` as for manifests.
bool noteJournal(const QString &path, const QByteArray &headerLine, const QDateTime &runStarted,
                 bool pending = false, int journalFd = -1, qint64 sequence = 0);
// The note of a journal with that first line, when the journal open at `fd`
// is the very file that was noted.
std::optional<Record> journalRecord(const QByteArray &headerLine, int fd);
// Drops the note of the journal with that first line, when the note is the
// one of the file with that device and inode (the journal was removed).
void forgetJournal(const QByteArray &headerLine, qint64 device, qint64 inode);

// Drops the notes of manifests and journals written into `folder` whose file
// is proven gone: the folder a note names stands where the note says, with
// the note's device and inode, and it holds no regular file of the note's
// name with the note's digest (nothing there, something else, or other
// bytes). Notes of other folders, of folders that are not there (a drive
// that is not plugged in, a folder renamed since) and of files that cannot
// be looked at are kept, and so are pending notes younger than an hour.
// Returns how many were dropped.
int pruneRecordsOf(const QString &folder);

// The records of this account that name `folder` (its path, as a run was
// given it) as the destination they were written into: none when this
// account's runs never sorted into it. Looks at the records only, never at
// the folder, which may be on a drive that is not plugged in.
QList<Record> recordsNaming(const QString &folder);

// The records of this account written into the folder `folder` is now (by
// its device and inode): each names its file, which may since be gone or
// replaced (reading the file tells). None when the folder is not there.
QList<Record> recordsIn(const QString &folder);

} // namespace RecordProvenance
