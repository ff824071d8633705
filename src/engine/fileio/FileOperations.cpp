#include "FileOperations.h"

#include "Clock.h"
#include "FileHash.h"
#include "FileName.h"
#include "Naming.h"
#include "OwnWriters.h"
#include "PathWalk.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// The result of a call that returns -1 with errno on failure.
int result(int returned)
{
    return returned == 0 ? 0 : errno;
}

template<typename Call>
int retrying(Call call)
{
    int returned;
    do {
        returned = call();
    } while (returned == -1 && errno == EINTR);
    return returned;
}

FileOperations &defaultOperations()
{
    static FileOperations operations;
    return operations;
}

std::atomic<FileOperations *> installed{nullptr};

} // namespace

FileOperations::~FileOperations() = default;

int FileOperations::openForReading(const QString &path, int &fd)
{
    // Opened without waiting: a named pipe would otherwise wait for a writer
    // for ever. Only a regular file is read, never through a link at the
    // name (ELOOP); anything else is refused before the descriptor is handed
    // out. In an anchored folder the name is opened in that folder.
    const PathAt at = resolvePathAt(path);
    fd = retrying(
        [&] { return ::openat(at.folderFd, at.name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
    if (fd < 0)
        return errno;
    struct stat status = {};
    int error = 0;
    if (::fstat(fd, &status) != 0)
        error = errno;
    else if (!S_ISREG(status.st_mode))
        error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    // Reads then wait as usual. Of the flags F_SETFL changes, the file was
    // opened with O_NONBLOCK alone, so none is left set.
    else if (::fcntl(fd, F_SETFL, 0) == -1)
        error = errno;
    if (error != 0) {
        ::close(fd);
        fd = -1;
    }
    return error;
}

int FileOperations::openForWriting(const QString &path, mode_t mode, int &fd)
{
    const PathAt at = resolvePathAt(path);
    fd = retrying([&] {
        return ::openat(at.folderFd, at.name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    });
    return fd >= 0 ? 0 : errno;
}

int FileOperations::createExclusive(const QString &path, mode_t mode, int &fd)
{
    const PathAt at = resolvePathAt(path);
    fd = retrying([&] {
        return ::openat(at.folderFd, at.name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    });
    return fd >= 0 ? 0 : errno;
}

int FileOperations::openFolder(const QString &path, int &fd)
{
    if (const int anchored = anchoredFolderFd(path); anchored >= 0) {
        fd = retrying([&] { return ::openat(anchored, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
        return fd >= 0 ? 0 : errno;
    }
    // A folder directly in an anchored folder is opened in it, never through
    // a link put at its name (ELOOP).
    if (const PathAt at = resolvePathAt(path); at.folderFd != AT_FDCWD) {
        fd = retrying([&] {
            return ::openat(at.folderFd, at.name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        });
        return fd >= 0 ? 0 : errno;
    }
    const QByteArray name = native(path);
    fd = retrying([&] { return ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    return fd >= 0 ? 0 : errno;
}

qint64 FileOperations::read(int fd, char *buffer, qint64 size, int &error)
{
    ssize_t got;
    do {
        got = ::read(fd, buffer, size_t(size));
    } while (got < 0 && errno == EINTR);
    error = got < 0 ? errno : 0;
    return got;
}

qint64 FileOperations::write(int fd, const char *data, qint64 size, int &error)
{
    ssize_t written;
    do {
        written = ::write(fd, data, size_t(size));
    } while (written < 0 && errno == EINTR);
    error = written < 0 ? errno : 0;
    return written;
}

int FileOperations::sync(int fd)
{
    return result(retrying([&] { return ::fsync(fd); }));
}

int FileOperations::close(int fd)
{
    // Linux releases the descriptor even when close() reports EINTR, so it is
    // never repeated.
    return result(::close(fd));
}

int FileOperations::fileStatus(int fd, struct stat &status)
{
    return result(::fstat(fd, &status));
}

int FileOperations::setFileTimes(int fd, const struct timespec times[2])
{
    return result(::futimens(fd, times));
}

int FileOperations::setFileMode(int fd, mode_t mode)
{
    return result(::fchmod(fd, mode));
}

int FileOperations::setFileGroup(int fd, gid_t group)
{
    return result(::fchown(fd, uid_t(-1), group));
}

int FileOperations::status(const QString &path, struct stat &status, bool followLinks)
{
    const PathAt at = resolvePathAt(path);
    return result(::fstatat(at.folderFd, at.name.constData(), &status, followLinks ? 0 : AT_SYMLINK_NOFOLLOW));
}

int FileOperations::setTimes(const QString &path, const struct timespec times[2])
{
    const PathAt at = resolvePathAt(path);
    return result(::utimensat(at.folderFd, at.name.constData(), times, 0));
}

int FileOperations::renameNoReplace(const QString &from, const QString &to)
{
    const PathAt source = resolvePathAt(from);
    const PathAt target = resolvePathAt(to);
    return result(::renameat2(source.folderFd, source.name.constData(), target.folderFd, target.name.constData(),
                              RENAME_NOREPLACE));
}

int FileOperations::link(const QString &from, const QString &to)
{
    const PathAt source = resolvePathAt(from);
    const PathAt target = resolvePathAt(to);
    return result(::linkat(source.folderFd, source.name.constData(), target.folderFd, target.name.constData(), 0));
}

int FileOperations::rename(const QString &from, const QString &to)
{
    const PathAt source = resolvePathAt(from);
    const PathAt target = resolvePathAt(to);
    struct stat existing = {};
    // rename() would replace an empty folder with a folder; a file is never
    // put in place of a folder.
    if (::fstatat(target.folderFd, target.name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISDIR(existing.st_mode))
        return EISDIR;
    return result(::renameat(source.folderFd, source.name.constData(), target.folderFd, target.name.constData()));
}

int FileOperations::removeFile(const QString &path)
{
    const PathAt at = resolvePathAt(path);
    return result(::unlinkat(at.folderFd, at.name.constData(), 0));
}

int FileOperations::makeFolder(const QString &path, mode_t mode)
{
    const PathAt at = resolvePathAt(path);
    return result(::mkdirat(at.folderFd, at.name.constData(), mode));
}

int FileOperations::removeFolder(const QString &path)
{
    const PathAt at = resolvePathAt(path);
    return result(::unlinkat(at.folderFd, at.name.constData(), AT_REMOVEDIR));
}

int FileOperations::syncData(int fd)
{
    return result(retrying([&] { return ::fdatasync(fd); }));
}

int FileOperations::probeReadLease(int fd)
{
    // A writer that opens the file in the moment the lease is held is held up
    // until it is dropped, and the kernel signals the lease holder: SIGURG,
    // whose default is to be ignored, instead of SIGIO, whose default ends
    // the process.
    (void)::fcntl(fd, F_SETSIG, SIGURG);
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) != 0)
        return errno;
    (void)::fcntl(fd, F_SETLEASE, F_UNLCK);
    return 0;
}

WriterState FileOperations::ownWriters(int fd)
{
    struct stat status = {};
    if (::fstat(fd, &status) != 0)
        return WriterState::unknown;
    return writersAmongOwnProcesses(status.st_dev, status.st_ino);
}

void FileOperations::pause(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    struct timespec left = {time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

FileOperations &FileOperations::current()
{
    FileOperations *operations = installed.load(std::memory_order_acquire);
    return operations ? *operations : defaultOperations();
}

FileOperations *FileOperations::install(FileOperations *operations)
{
    return installed.exchange(operations, std::memory_order_acq_rel);
}

// ---- Composed operations ----------------------------------------------------

bool pathExists(const QString &path)
{
    struct stat status = {};
    return FileOperations::current().status(path, status, false) == 0;
}

bool fileExists(const QString &path)
{
    struct stat status = {};
    return FileOperations::current().status(path, status, true) == 0;
}

bool isSameFile(const QString &a, const QString &b)
{
    if (QDir::cleanPath(a) == QDir::cleanPath(b))
        return true;
    FileOperations &ops = FileOperations::current();
    struct stat first = {};
    struct stat second = {};
    if (ops.status(a, first, true) != 0 || ops.status(b, second, true) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

namespace {

bool isFolderAt(FileOperations &ops, const QString &path)
{
    struct stat status = {};
    return ops.status(path, status, true) == 0 && S_ISDIR(status.st_mode);
}

// Creates `folder` and the missing folders above it, but none at or above
// `stop` (empty: no limit), which must then exist. Appends what it created to
// `created`, the topmost first.
std::optional<FileError> makeFolderChain(const QString &folder, const QString &stop, QStringList &created)
{
    FileOperations &ops = FileOperations::current();
    const QString cleaned = QDir::cleanPath(folder);
    struct stat status = {};
    if (ops.status(cleaned, status, true) == 0)
        return S_ISDIR(status.st_mode) ? std::nullopt : std::optional(FileError::posix(ENOTDIR));
    if (!stop.isEmpty() && (cleaned == stop || !isPathBelow(cleaned, stop)))
        return FileError::posix(ENOENT);
    const QString parent = parentPath(cleaned);
    // A folder above that another writer removes meanwhile (an empty folder
    // pruned by another run) is made again, a few times at most.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (parent != cleaned && !parent.isEmpty()) {
            if (auto failed = makeFolderChain(parent, stop, created))
                return failed;
        }
        const int error = ops.makeFolder(cleaned, 0777);
        if (error == 0) {
            created.append(cleaned);
            return std::nullopt;
        }
        // Another writer may have made it in the meantime.
        if (error == EEXIST && isFolderAt(ops, cleaned))
            return std::nullopt;
        if (error != ENOENT)
            return FileError::posix(error);
    }
    return FileError::posix(ENOENT);
}

} // namespace

std::optional<FileError> makeFolderPath(const QString &folder, QStringList *created)
{
    QStringList made;
    std::optional<FileError> failed = makeFolderChain(folder, QString(), made);
    if (created)
        created->append(made);
    return failed;
}

std::optional<FileError> makeFolderBelow(const QString &root, const QString &folder, QStringList *created)
{
    const QString stop = QDir::cleanPath(root);
    if (!isFolderAt(FileOperations::current(), stop))
        return FileError::posix(ENOENT);
    QStringList made;
    std::optional<FileError> failed = makeFolderChain(folder, stop, made);
    if (created)
        created->append(made);
    return failed;
}

void removeEmptyFolders(const QStringList &created, const FolderHandle *root)
{
    // The deepest first, whatever order several files made them in, so that
    // a folder whose subfolders go is empty when its turn comes.
    QStringList folders = created;
    std::stable_sort(folders.begin(), folders.end(), [](const QString &a, const QString &b) {
        return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/'));
    });
    FileOperations &ops = FileOperations::current();
    for (const QString &folder : std::as_const(folders)) {
        if (!root) {
            (void)ops.removeFolder(folder);
            continue;
        }
        int error = 0;
        const FolderHandle parent = root->walkTo(parentPath(QDir::cleanPath(folder)), false, error);
        if (!parent.isOpen())
            continue;
        const FolderAnchor anchor(parent);
        (void)ops.removeFolder(folder);
    }
}

std::optional<FileError> syncFolder(const QString &folder)
{
    FileOperations &ops = FileOperations::current();
    int fd = -1;
    if (const int error = ops.openFolder(folder, fd))
        return FileError::posix(error);
    const int error = ops.sync(fd);
    ops.close(fd);
    // A file system that keeps no folder entries to flush (some network and
    // FUSE volumes) refuses the call; there is nothing more to do there.
    if (error == 0 || error == EINVAL || error == ENOTSUP)
        return std::nullopt;
    return FileError::posix(error);
}

std::optional<FileError> removeFileIfPresent(const QString &path)
{
    const int error = FileOperations::current().removeFile(path);
    return error == 0 || error == ENOENT ? std::nullopt : std::optional(FileError::posix(error));
}

std::optional<QString> digestOfFile(const QString &path)
{
    FileOperations &ops = FileOperations::current();
    int fd = -1;
    if (ops.openForReading(path, fd) != 0)
        return std::nullopt;
    std::optional<QString> digest = sha256OfDescriptor(fd);
    ops.close(fd);
    return digest;
}

WriterState writerStateOf(const QString &path)
{
    FileOperations &ops = FileOperations::current();
    int fd = -1;
    if (ops.openForReading(path, fd) != 0)
        return WriterState::unknown;
    const int lease = ops.probeReadLease(fd);
    WriterState state = lease == 0 ? WriterState::none
        : lease == EAGAIN          ? WriterState::writing
                                   : WriterState::unknown;
    // Leases cannot tell (a volume without them): a writer of this
    // account's own that paused (a stalled transfer) still holds the file
    // open, and this account's processes can be looked into. Another
    // account's cannot.
    struct stat status = {};
    if (state == WriterState::unknown && ops.status(path, status, true) == 0 && status.st_uid == ::geteuid())
        state = ops.ownWriters(fd);
    ops.close(fd);
    return state;
}

bool isOpenForWriting(const QString &path)
{
    return writerStateOf(path) == WriterState::writing;
}

RemovalWriters writersBeforeRemoval(const QString &path)
{
    switch (writerStateOf(path)) {
    case WriterState::none:
        return RemovalWriters::none;
    case WriterState::writing:
        return RemovalWriters::writing;
    case WriterState::unknown:
        break;
    }
    // Another account's file; or this account's own, whose writers could
    // not all be looked at (or that cannot be looked up at all).
    struct stat status = {};
    if (FileOperations::current().status(path, status, true) == 0 && status.st_uid != ::geteuid())
        return RemovalWriters::unseen;
    return RemovalWriters::untold;
}

namespace {

bool sameTime(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

qint64 msecsOf(const struct timespec &time)
{
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

// Whether the stamp's file changed within the last recentChangeMs of
// Clock::now() (or claims a time after now).
bool changedRecently(const FileStamp &stamp)
{
    const qint64 now = Clock::now().toMSecsSinceEpoch();
    const qint64 newest = std::max(msecsOf(stamp.modified), msecsOf(stamp.changed));
    return now - newest < recentChangeMs;
}

bool canBeOpened(const QString &path)
{
    FileOperations &ops = FileOperations::current();
    int fd = -1;
    if (ops.openForReading(path, fd) != 0)
        return false;
    ops.close(fd);
    return true;
}

} // namespace

bool FileStamp::operator==(const FileStamp &other) const
{
    return device == other.device && inode == other.inode && size == other.size
        && sameTime(modified, other.modified) && sameTime(changed, other.changed);
}

std::optional<FileStamp> stampOf(const QString &path)
{
    struct stat status = {};
    if (FileOperations::current().status(path, status, true) != 0)
        return std::nullopt;
    return FileStamp{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

WriteCheck checkWriteFinished(const QString &path, std::optional<FileStamp> *stamp)
{
    std::optional<FileStamp> first = stampOf(path);
    if (stamp)
        *stamp = first;
    switch (writerStateOf(path)) {
    case WriterState::writing:
        return WriteCheck::writing;
    case WriterState::none:
        return WriteCheck::finished;
    case WriterState::unknown:
        break;
    }
    // Another owner's file, or a volume without leases: a file that changed
    // lately may belong to a writer that only paused. (A file that cannot be
    // opened at all is nobody's write in progress: its copy fails and says
    // why.)
    if (!first || !changedRecently(*first) || !canBeOpened(path))
        return WriteCheck::finished;
    // This account's own file on a volume without leases: taken while it
    // holds still across its copy (the caller compares the stamp).
    struct stat status = {};
    if (FileOperations::current().status(path, status, true) == 0 && status.st_uid == ::geteuid())
        return WriteCheck::finished;
    return WriteCheck::unsettled;
}

QString temporaryPathFor(const QString &finalPath)
{
    // 64 bits from the system's random source: a name nobody can tell in
    // advance, so another account that can write in the folder cannot make
    // it first and have every temporary of a run refused.
    const quint64 token = QRandomGenerator::system()->generate64();
    const QString suffix = QLatin1Char('.') + QStringLiteral("%1").arg(token, 16, 16, QLatin1Char('0')) + partialSuffix;
    // A long final name (a source's own name when an undo moves a file back
    // across volumes, a sidecar's) leaves no room for the suffix: the name is
    // cut, at a character boundary, so the temporary name is one the file
    // system takes.
    const qsizetype slash = finalPath.lastIndexOf(QLatin1Char('/'));
    const QString name = cutToBytes(finalPath.mid(slash + 1), longestFileNameBytes - QFile::encodeName(suffix).size());
    return finalPath.left(slash + 1) + name + suffix;
}
