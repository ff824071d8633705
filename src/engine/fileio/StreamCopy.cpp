#include "StreamCopy.h"

#include "FileHash.h"
#include "FileName.h"
#include "FileOperations.h"


#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Closes a descriptor through the file operations when it goes out of scope
// (unless released), ignoring the result: used for paths that already fail.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            FileOperations::current().close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

FileError failure(int errnum, StreamCopyError fallback)
{
    return errnum != 0 ? FileError::posix(errnum) : streamCopyError(fallback);
}

// Writes all of `size` bytes.
std::optional<FileError> writeAll(FileOperations &ops, int fd, const char *data, qint64 size)
{
    while (size > 0) {
        int error = 0;
        const qint64 written = ops.write(fd, data, size, error);
        if (written < 0)
            return failure(error, StreamCopyError::writeError);
        if (written == 0 || written > size) // nothing stored: repeating would never end
            return streamCopyError(StreamCopyError::writeError);
        data += written;
        size -= written;
    }
    return std::nullopt;
}

} // namespace

FileError streamCopyError(StreamCopyError code, const QString &path)
{
    switch (code) {
    case StreamCopyError::cannotOpenSource:
        return FileError::brindell(int(code), QStringLiteral("Cannot open source: ") + path);
    case StreamCopyError::cannotOpenDestination:
        return FileError::brindell(int(code), QStringLiteral("Cannot open destination: ") + path);
    case StreamCopyError::readError:
        return FileError::brindell(int(code), QStringLiteral("Read error"));
    case StreamCopyError::sourceReplaced:
        return FileError::brindell(int(code), QStringLiteral("The source was replaced since the scan"));
    case StreamCopyError::writeError:
        break;
    }
    return FileError::brindell(int(StreamCopyError::writeError), QStringLiteral("Write error"));
}

namespace {

enum class TargetOpening { truncate, exclusive };

// Whether the opened file is the one the scan listed.
bool isScannedFile(const struct stat &status, const ScannedIdentity &scanned)
{
    return !scanned.known
        || (quint64(status.st_dev) == scanned.device && quint64(status.st_ino) == scanned.inode
            && (scanned.size < 0 || qint64(status.st_size) == scanned.size));
}

std::optional<FileError> copyBlocks(const QString &source, const QString &target, TargetOpening opening,
                                    const std::function<bool()> &shouldStop, bool *created = nullptr,
                                    const PlacementClaimHook &claimed = {}, const CopySource &checks = {},
                                    std::optional<QString> *sourceDigest = nullptr, mode_t *sourceMode = nullptr)
{
    FileOperations &ops = FileOperations::current();

    int inFd = -1;
    if (const int error = ops.openForReading(source, inFd)) {
        // A link at the name (never followed) or another kind of file where
        // the scan saw a regular one.
        if (checks.scanned.known && (error == ELOOP || error == EINVAL || error == EISDIR))
            return streamCopyError(StreamCopyError::sourceReplaced);
        return streamCopyError(StreamCopyError::cannotOpenSource, source);
    }
    Descriptor in(inFd);
    struct stat sourceStatus = {};
    if (ops.fileStatus(in.get(), sourceStatus) != 0 || !S_ISREG(sourceStatus.st_mode))
        return streamCopyError(StreamCopyError::cannotOpenSource, source);
    if (!isScannedFile(sourceStatus, checks.scanned))
        return streamCopyError(StreamCopyError::sourceReplaced);
    if (sourceMode)
        *sourceMode = sourceStatus.st_mode & 0777;

    int outFd = -1;
    const int opened = opening == TargetOpening::exclusive
        ? ops.createExclusive(target, S_IRUSR | S_IWUSR, outFd)
        : ops.openForWriting(target, S_IRUSR | S_IWUSR, outFd);
    if (opened != 0) {
        if (opened == EEXIST && opening == TargetOpening::exclusive)
            return FileError::posix(EEXIST);
        return streamCopyError(StreamCopyError::cannotOpenDestination, target);
    }
    if (created)
        *created = true;
    Descriptor out(outFd);
    if (claimed) {
        struct stat targetStatus = {};
        if (const int error = ops.fileStatus(out.get(), targetStatus))
            return FileError::posix(error);
        if (!claimed(target, targetStatus))
            return FileError::posix(ECANCELED);
    }

    // Sized to the file: a small file does not take a buffer of the largest
    // size (a file that grew meanwhile is still read to its end).
    const qint64 bufferSize = readBufferSize(qint64(sourceStatus.st_size), streamCopyBlockSize);
    const std::unique_ptr<char[]> buffer(new char[std::size_t(bufferSize)]);
    for (;;) {
        if (shouldStop && shouldStop())
            return FileError::posix(ECANCELED);
        int error = 0;
        const qint64 got = ops.read(in.get(), buffer.get(), bufferSize, error);
        if (got < 0)
            return failure(error, StreamCopyError::readError);
        if (got == 0)
            break;
        if (got > bufferSize)
            return streamCopyError(StreamCopyError::readError);
        if (auto failed = writeAll(ops, out.get(), buffer.get(), got))
            return failed;
    }

    // Mode and times are kept where the target's file system allows it; a
    // volume that has neither (FAT on a card) still gets a complete copy.
    if (!checks.keepPrivate)
        ops.setFileMode(out.get(), sourceStatus.st_mode & 0777);
    const struct timespec times[2] = {sourceStatus.st_atim, sourceStatus.st_mtim};
    ops.setFileTimes(out.get(), times);

    if (const int error = ops.sync(out.get()))
        return FileError::posix(error);
    if (const int error = ops.close(out.release()))
        return FileError::posix(error);
    // Read again through the very descriptor the copy read: the check of
    // the copy never reads a file put at the name since.
    if (checks.digestAfter && sourceDigest)
        *sourceDigest = sha256OfDescriptor(in.get());
    return std::nullopt;
}

} // namespace

std::optional<FileError> streamCopy(const QString &source, const QString &target,
                                    const std::function<bool()> &shouldStop)
{
    return copyBlocks(source, target, TargetOpening::truncate, shouldStop);
}

bool isSourceReplaced(const FileError &error)
{
    return error.domain == brindellErrorDomain && error.code == int(StreamCopyError::sourceReplaced);
}

TemporaryCopy copyToNewTemporary(const QString &source, const QString &finalPath,
                                 const std::function<void(const QString &)> &announce,
                                 const std::function<bool()> &shouldStop, const CopySource &checks)
{
    constexpr int attempts = 100;
    TemporaryCopy result;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const QString path = temporaryPathFor(finalPath);
        if (announce)
            announce(path);
        bool created = false;
        std::optional<FileError> failed = copyBlocks(source, path, TargetOpening::exclusive, shouldStop, &created,
                                                     {}, checks, &result.sourceDigest, &result.sourceMode);
        if (!failed) {
            result.path = path;
            return result;
        }
        if (created)
            (void)removeFileIfPresent(path);
        if (!created && failed->domain == posixErrorDomain && failed->code == EEXIST)
            continue; // someone else's file has this name: the next one
        result.error = std::move(failed);
        return result;
    }
    result.error = FileError::posix(EEXIST);
    return result;
}

std::optional<FileError> copyFile(const QString &source, const QString &target, bool network,
                                  const std::function<bool()> &shouldStop)
{
    Q_UNUSED(network)
    return streamCopy(source, target, shouldStop);
}

namespace {

// A rename that refuses to replace, refused as such by the file system.
bool noReplaceRefused(int error)
{
    return error == EINVAL || error == ENOSYS || error == ENOTSUP;
}

// A hard link refused by the file system (not: the name is taken).
bool linkRefused(int error)
{
    return error == EPERM || error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EMLINK;
}

int errnoOf(const FileError &error)
{
    return error.domain == posixErrorDomain && error.code != 0 ? int(error.code) : EIO;
}

} // namespace

int placeWithoutReplacing(const QString &from, const QString &to, const PlacementClaimHook &claimed,
                          const PlacementIntentHook &claiming)
{
    FileOperations &ops = FileOperations::current();
    const int renamed = ops.renameNoReplace(from, to);
    if (!noReplaceRefused(renamed))
        return renamed;
    // A second name is as atomic as the rename and never replaces either;
    // the first name goes afterwards.
    const int linked = ops.link(from, to);
    if (linked == 0) {
        (void)ops.removeFile(from);
        return 0;
    }
    if (!linkRefused(linked))
        return linked;
    // Neither: the final name is claimed by creating it exclusively, and the
    // bytes are copied into it. Never a test followed by a replacing rename.
    struct stat status = {};
    if (ops.status(from, status, false) != 0 || !S_ISREG(status.st_mode))
        return renamed;
    if (claiming && !claiming(to))
        return ECANCELED;
    bool created = false;
    if (const std::optional<FileError> failed =
            copyBlocks(from, to, TargetOpening::exclusive, {}, &created, claimed)) {
        if (created)
            (void)removeFileIfPresent(to);
        return errnoOf(*failed);
    }
    (void)ops.removeFile(from);
    return 0;
}

std::optional<FileError> moveFile(const QString &from, const QString &to)
{
    FileOperations &ops = FileOperations::current();
    const int error = placeWithoutReplacing(from, to);
    if (error == 0)
        return std::nullopt;
    if (error != EXDEV)
        return FileError::posix(error);

    struct stat status = {};
    if (ops.status(from, status, false) != 0 || !S_ISREG(status.st_mode))
        return FileError::posix(EXDEV);
    if (pathExists(to))
        return FileError::posix(EEXIST);

    const TemporaryCopy temporary = copyToNewTemporary(from, to);
    if (temporary.error)
        return temporary.error;
    const QString &partial = temporary.path;
    const std::optional<QString> original = sha256OfFile(from);
    const std::optional<QString> copy = sha256OfFile(partial);
    if (!original || !copy || *original != *copy) {
        removeFileIfPresent(partial);
        return FileError::posix(EIO);
    }
    if (const int placed = placeWithoutReplacing(partial, to)) {
        removeFileIfPresent(partial);
        return FileError::posix(placed);
    }
    if (auto failed = syncFolder(parentPath(to)))
        return failed; // the copy stands at `to`; the original stays as well
    if (const int removed = ops.removeFile(from))
        return FileError::posix(removed);
    return std::nullopt;
}
