#pragma once
// The file-system calls that copying and moving make, behind one small
// interface, so that a test can make a chosen open, read, write, sync or
// rename fail, or hand back damaged bytes, and watch what the engine does.
// The default implementation calls the operating system directly. Every
// engine step that creates, renames or removes a photo goes through
// FileOperations::current(); reading a file for its digest does not.
// The default implementation acts through a folder's descriptor on paths in
// a folder anchored by the calling thread (FolderAnchor, PathWalk.h).
//
// Below the interface: the composed operations that the copy, the move and
// the undo share (folder creation, existence and same-file tests, folder
// sync, and moveFile with its fallback for another volume).

#include "FileError.h"

#include <QString>
#include <QStringList>

#include <optional>

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

// What can be told about the writers of a file.
enum class WriterState {
    none,    // nobody holds it open for writing
    writing, // some process (this one included) holds it open for writing
    unknown, // it cannot be told (see probeReadLease() and ownWriters())
};

class FileOperations
{
public:
    FileOperations() = default;
    virtual ~FileOperations();
    FileOperations(const FileOperations &) = delete;
    FileOperations &operator=(const FileOperations &) = delete;

    // Unless a call says otherwise it returns 0 on success or the errno of
    // its failure. Interrupted calls are repeated, never reported.

    // Opens an existing regular file for reading; sets `fd`. Anything else
    // (a link at `path`: ELOOP, it is never followed; a folder: EISDIR; a
    // pipe, socket or device: EINVAL) is refused at once, without waiting for
    // a writer on a pipe.
    virtual int openForReading(const QString &path, int &fd);
    // Creates (with `mode`, less the umask) or truncates a file for writing;
    // sets `fd`. Refuses a symbolic link at `path` (ELOOP), so a link can
    // never redirect the write onto another file.
    virtual int openForWriting(const QString &path, mode_t mode, int &fd);
    // Creates a new file for writing (with `mode`, less the umask); sets `fd`.
    // Anything already at `path`, a dangling link included, gives EEXIST: an
    // existing file is never opened, truncated or replaced.
    virtual int createExclusive(const QString &path, mode_t mode, int &fd);
    // Opens a folder so that it can be synced or listed; sets `fd`. A folder
    // directly in an anchored folder (PathWalk.h) is opened there, never
    // through a link at its name (ELOOP).
    virtual int openFolder(const QString &path, int &fd);
    // Reads up to `size` bytes. Returns the count (0 at the end of the file),
    // or -1 with `error` set to the errno (0 when the cause is unknown).
    virtual qint64 read(int fd, char *buffer, qint64 size, int &error);
    // Writes up to `size` bytes. Returns the count written, possibly fewer
    // than asked, or -1 with `error` set as for read().
    virtual qint64 write(int fd, const char *data, qint64 size, int &error);
    // Flushes the file's (or folder's) data and metadata to the disk.
    virtual int sync(int fd);
    virtual int close(int fd);
    virtual int fileStatus(int fd, struct stat &status);
    // Access and modification time of an open file.
    virtual int setFileTimes(int fd, const struct timespec times[2]);
    virtual int setFileMode(int fd, mode_t mode);
    // Gives an open file of this account's the group `group` (its owner
    // stays); EPERM for a group the account is not in.
    virtual int setFileGroup(int fd, gid_t group);

    // stat() when `followLinks`, else lstat().
    virtual int status(const QString &path, struct stat &status, bool followLinks);
    // Access and modification time of the file at `path` (a link is followed).
    virtual int setTimes(const QString &path, const struct timespec times[2]);
    // Renames only when nothing exists at `to` (EEXIST otherwise), in one
    // atomic step. A file system that cannot refuse atomically (some network
    // and FUSE volumes) refuses the call itself: EINVAL, ENOSYS or ENOTSUP;
    // placeWithoutReplacing() (StreamCopy.h) then takes another way.
    virtual int renameNoReplace(const QString &from, const QString &to);
    // Gives the file at `from` a second name `to` (a hard link); EEXIST when
    // anything is at `to`. A link at `from` is not followed.
    virtual int link(const QString &from, const QString &to);
    // Renames, atomically replacing a file at `to`; a folder at `to` is never
    // replaced by a file (EISDIR).
    virtual int rename(const QString &from, const QString &to);
    // Removes a file or link; never a folder (EISDIR).
    virtual int removeFile(const QString &path);
    // Creates one folder.
    virtual int makeFolder(const QString &path, mode_t mode);
    // Removes one empty folder (ENOTEMPTY when something is in it).
    virtual int removeFolder(const QString &path);
    // Flushes a file's data (and the metadata needed to read it back) to the
    // disk: fdatasync().
    virtual int syncData(int fd);
    // Asks the kernel whether a writer has the open file `fd`: takes a read
    // lease and drops it again at once. 0 when it could be taken (no
    // writer), EAGAIN while some process holds the file open for writing,
    // another errno when leases cannot tell (a file of another owner:
    // EACCES; a file system without leases: EINVAL, ENOTSUP ...).
    virtual int probeReadLease(int fd);
    // Where leases cannot tell: whether one of this account's own processes
    // holds the file open at `fd` open for writing, by their open
    // descriptors (writersAmongOwnProcesses(), OwnWriters.h). `unknown`
    // when one of them cannot be looked at, or the file's identity cannot
    // be had.
    virtual WriterState ownWriters(int fd);
    // Waits `milliseconds` (the settling of a file whose writers cannot be
    // told). Tests make it return at once, or change the file meanwhile.
    virtual void pause(int milliseconds);

    // The implementation in use: the default one unless a test installed
    // another. Any thread.
    static FileOperations &current();
    // Installs `operations` (nullptr: the default again). For tests; never
    // while a job that uses the file operations is running. Returns the one
    // installed before.
    static FileOperations *install(FileOperations *operations);
};

// Installs an implementation for its own lifetime (tests).
class ScopedFileOperations
{
public:
    explicit ScopedFileOperations(FileOperations &operations) : m_previous(FileOperations::install(&operations)) {}
    ~ScopedFileOperations() { FileOperations::install(m_previous); }
    ScopedFileOperations(const ScopedFileOperations &) = delete;
    ScopedFileOperations &operator=(const ScopedFileOperations &) = delete;

private:
    FileOperations *m_previous;
};

// ---- Composed operations (all through FileOperations::current()) ----------

// Whether anything (file, folder, link, even a dangling one) is at `path`.
bool pathExists(const QString &path);
// Whether a regular file or a folder is at `path` after following links.
bool fileExists(const QString &path);
// Whether `a` and `b` name one file: the same cleaned path, or the same
// device and inode (a hard link, a link, another spelling of the path on a
// case-blind volume). False when either cannot be looked up.
bool isSameFile(const QString &a, const QString &b);

// Creates `folder` with every missing folder above it. An existing folder is
// success; a file in the way is ENOTDIR or EEXIST. A folder removed by
// someone else while the chain is made is made again. `created`, when given,
// gets every folder this call created, the topmost first, also when it then
// fails.
std::optional<FileError> makeFolderPath(const QString &folder, QStringList *created = nullptr);
// makeFolderPath() for a folder below `root` that never creates `root` itself
// or anything above it: a root that is gone gives ENOENT, so a folder never
// takes the place of a destination that was removed, renamed or unmounted.
std::optional<FileError> makeFolderBelow(const QString &root, const QString &folder, QStringList *created = nullptr);
// Removes the folders of `created` (as makeFolderPath() lists them, from one
// or several calls) that are still empty, the deepest first; folders that are
// not empty stay. With `root` (a folder they all lie below), each is removed
// from its parent walked from `root` without following a link, never from a
// folder its path leads to through one.
class FolderHandle;
void removeEmptyFolders(const QStringList &created, const FolderHandle *root = nullptr);
// Flushes a folder's entries (a rename or a new file in it) to the disk. A
// file system without such a flush (EINVAL, ENOTSUP) counts as success.
std::optional<FileError> syncFolder(const QString &folder);
// Removes the file at `path`; nothing there is success. Never a folder.
std::optional<FileError> removeFileIfPresent(const QString &path);
// The SHA-256 of the regular file at `path` as sha256OfFile() gives it, read
// through openForReading(): in an anchored folder through the folder's
// descriptor, never through a link at the name. Nothing when it cannot be
// opened or read to its end.
std::optional<QString> digestOfFile(const QString &path);
// Whether some process holds the file at `path` open for writing, a photo
// still being saved or downloaded, asked through probeReadLease(). Where
// leases cannot tell (a file system without them: network volumes), this
// account's own file is looked for among this account's own processes'
// descriptors (ownWriters()); unknown when even that cannot tell, for a
// file of another owner and for a file that cannot be opened. Files whose
// lease answers are never looked for among the processes.
WriterState writerStateOf(const QString &path);
// Whether writerStateOf() is `writing`.
bool isOpenForWriting(const QString &path);
// What the writers of the file at `path` allow a move to do with it once
// its copy stands:
//   none     it may go: nobody holds it open for writing (the kernel's
//            lease says so, or, on a volume without leases, none of this
//            account's own processes holds this account's own file open
//            for writing);
//   writing  some process holds it open for writing: it stays;
//   unseen   it is another account's file and its writers cannot be told
//            (the kernel grants a lease on a file only to its owner): that
//            account may hold it open and go on writing after a pause of
//            any length, and whatever it writes after a removal is lost
//            with the removed file. It stays, whatever its age: no wait
//            and no look at its size or time can tell a paused writer
//            from a finished one;
//   untold   it is this account's own file on a volume without leases and
//            not every one of this account's processes could be looked at:
//            one of them may be its paused writer. It stays, as unseen.
enum class RemovalWriters { none, writing, unseen, untold };
RemovalWriters writersBeforeRemoval(const QString &path);

// What tells a file's contents apart without reading them: a different
// size, modification or status-change time or inode means it was written to
// or replaced since.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified = {};
    struct timespec changed = {};

    bool operator==(const FileStamp &other) const;
};
// The stamp of the file at `path` (links followed); nothing when it cannot be
// looked up.
std::optional<FileStamp> stampOf(const QString &path);

// A file whose writers cannot be told (another owner's file, a volume
// without leases) and that changed within the last recentChangeMs may still
// be written: a writer that stalls (an upload, a sync client) can pause far
// longer than any watch of a few seconds, so another account's such file is
// left in place (the next run takes it, nothing is lost by waiting). A file
// of this account's own on a volume without leases is taken: its copy is
// compared with it across the copy and the check of the copy, and a move
// looks at it once more right before it removes it.
inline constexpr qint64 recentChangeMs = 60000;
// Whether the file at `path` is safe to copy as it stands:
//   writing      a writer holds it open;
//   unsettled    the writers cannot be told, it is another account's file
//                and it changed within the last recentChangeMs;
//   finished     otherwise.
// "Now" is Clock::now(), so tests pin it. `stamp`, when given, gets the stamp
// the answer rests on; the caller compares it again after the copy and
// before it removes the file.
enum class WriteCheck { finished, writing, unsettled };
WriteCheck checkWriteFinished(const QString &path, std::optional<FileStamp> *stamp = nullptr);

// The suffix of a copy in progress, beside its final name.
inline const QString partialSuffix = QStringLiteral(".__partial");

// The longest file name, in bytes, that Linux file systems take.
inline constexpr qsizetype longestFileNameBytes = 255;

// A fresh name for a temporary copy beside `finalPath`: the final name, ".",
// 16 hexadecimal digits drawn from the system's random source, and
// ".__partial" ("IMG_1.jpg.5f0c1e9a2b7d4c38.__partial"). The final name is
// cut at its end as far as needed to keep the whole within
// longestFileNameBytes. Nobody can tell the name before it is handed out,
// so nobody can take it first; create it with createExclusive(), and take
// another name when that one is taken all the same.
QString temporaryPathFor(const QString &finalPath);
