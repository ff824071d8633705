#pragma once
// The file-system calls that copying and moving make, behind one small
// interface, so that a test can make a chosen open, read, write, sync or
// rename fail, or hand back damaged bytes, and watch what the engine does.
// The default implementation calls the operating system directly. Every
// engine step that creates, renames or removes a photo goes through
// FileOperations::current(); reading a file for its digest does not.
//
// Below the interface: the composed operations that the copy, the move and
// the undo share (folder creation, existence and same-file tests, folder
// sync, and moveFile with its fallback for another volume).

#include "FileError.h"

#include <QString>

#include <optional>

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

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
    // (a folder: EISDIR; a pipe, socket or device: EINVAL) is refused at once,
    // without waiting for a writer on a pipe.
    virtual int openForReading(const QString &path, int &fd);
    // Creates (with `mode`, less the umask) or truncates a file for writing;
    // sets `fd`. Refuses a symbolic link at `path` (ELOOP), so a link can
    // never redirect the write onto another file.
    virtual int openForWriting(const QString &path, mode_t mode, int &fd);
    // Creates a new file for writing (with `mode`, less the umask); sets `fd`.
    // Anything already at `path`, a dangling link included, gives EEXIST: an
    // existing file is never opened, truncated or replaced.
    virtual int createExclusive(const QString &path, mode_t mode, int &fd);
    // Opens a folder so that it can be synced; sets `fd`.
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

    // stat() when `followLinks`, else lstat().
    virtual int status(const QString &path, struct stat &status, bool followLinks);
    // Access and modification time of the file at `path` (a link is followed).
    virtual int setTimes(const QString &path, const struct timespec times[2]);
    // Renames only when nothing exists at `to` (EEXIST otherwise). Where the
    // file system cannot refuse atomically, the test for `to` and the rename
    // are two steps.
    virtual int renameNoReplace(const QString &from, const QString &to);
    // Renames, atomically replacing a file at `to`; a folder at `to` is never
    // replaced by a file (EISDIR).
    virtual int rename(const QString &from, const QString &to);
    // Removes a file or link; never a folder (EISDIR).
    virtual int removeFile(const QString &path);
    // Creates one folder.
    virtual int makeFolder(const QString &path, mode_t mode);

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
// success; a file in the way is ENOTDIR or EEXIST.
std::optional<FileError> makeFolderPath(const QString &folder);
// Flushes a folder's entries (a rename or a new file in it) to the disk. A
// file system without such a flush (EINVAL, ENOTSUP) counts as success.
std::optional<FileError> syncFolder(const QString &folder);
// Removes the file at `path`; nothing there is success. Never a folder.
std::optional<FileError> removeFileIfPresent(const QString &path);
// Whether some process (this one included) holds the file at `path` open for
// writing, a photo still being saved or downloaded. Asked by taking and at
// once dropping a read lease, which the kernel refuses while a writer has the
// file open. False when that cannot be told: a file of another owner, a file
// system without leases (network volumes), a file that cannot be opened.
bool isOpenForWriting(const QString &path);

// The suffix of a copy in progress, beside its final name.
inline const QString partialSuffix = QStringLiteral(".__partial");

// The longest file name, in bytes, that Linux file systems take.
inline constexpr qsizetype longestFileNameBytes = 255;

// A fresh name for a temporary copy beside `finalPath`: the final name, ".",
// this process's id, "-", a number never handed out before in this process,
// and ".__partial" ("IMG_1.jpg.4242-17.__partial"). The final name is cut at
// its end as far as needed to keep the whole within longestFileNameBytes.
// Two files, two runs or two processes never get the same name; create it
// with createExclusive().
QString temporaryPathFor(const QString &finalPath);
