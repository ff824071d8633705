#include "DestinationWrite.h"

#include "FileError.h"
#include "FileName.h"
#include "FileOperations.h"
#include "PathWalk.h"
#include "RegularFile.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int maxAttempts = 100;

QString errorText(int error)
{
    return FileError::posix(error).description;
}

// A temporary name beside `name` that no other writer hands out: the name,
// this process's id, a counter and ".tmp". It keeps the name's prefix, so a
// scan passes it over as one of the run's own files.
QString temporaryNameFor(const QString &name)
{
    static std::atomic<quint64> counter{0};
    const quint64 number = counter.fetch_add(1, std::memory_order_relaxed) + 1;
    return name + QLatin1Char('.') + QString::number(qint64(::getpid())) + QLatin1Char('-') + QString::number(number)
        + QStringLiteral(".tmp");
}

// What stands at `name` in the folder: 0 and its status, or the errno.
int statusAt(int folderFd, const QByteArray &name, struct stat &status)
{
    return ::fstatat(folderFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

// Renames `from` to `to` in `folder` (anchored on its descriptor) without
// replacing anything: renameat2(RENAME_NOREPLACE); where the file system
// refuses that (some network and FUSE volumes), a hard link and the removal
// of the old name; where it has neither, the name is taken first with an
// exclusive create, which every file system honours, and the file renamed
// over that reservation, so two writers never end under one name. 0, EEXIST
// when the name is taken, or the errno of the failure.
int renameNoReplaceIn(const QString &folder, const QString &from, const QString &to)
{
    FileOperations &ops = FileOperations::current();
    const QString source = folder + QLatin1Char('/') + from;
    const QString target = folder + QLatin1Char('/') + to;
    const int renamed = ops.renameNoReplace(source, target);
    if (renamed != EINVAL && renamed != ENOSYS && renamed != ENOTSUP)
        return renamed;
    const int linked = ops.link(source, target);
    if (linked == 0) {
        ops.removeFile(source);
        return 0;
    }
    if (linked == EEXIST)
        return EEXIST;
    int fd = -1;
    const int reserved = ops.createExclusive(target, 0644, fd);
    if (reserved != 0)
        return reserved;
    struct stat reservation {};
    const bool known = ops.fileStatus(fd, reservation) == 0;
    ops.close(fd);
    const int moved = ops.rename(source, target);
    struct stat now {};
    if (moved != 0 && known && ops.status(target, now, false) == 0 && now.st_dev == reservation.st_dev
        && now.st_ino == reservation.st_ino && now.st_size == 0)
        ops.removeFile(target); // the reservation, still empty: given back
    return moved;
}

} // namespace

QString numberedName(const QString &name, int attempt)
{
    if (attempt < 2)
        return name;
    const FileNameParts parts = splitFileName(name);
    const QString numbered = parts.baseName + QLatin1Char('_') + QString::number(attempt);
    return parts.extension.isEmpty() ? numbered : numbered + QLatin1Char('.') + parts.extension;
}

QString nameLeftAloneLine(const QString &wished, const QString &written)
{
    return QStringLiteral("⚠ ") + wished
        + QStringLiteral(" in the destination is not a regular file; left alone, written as ") + written
        + QStringLiteral(" instead");
}

DestinationFile::DestinationFile(const QString &folder, NameFor nameFor, Existing existing)
    : m_nameFor(std::move(nameFor)), m_existing(existing)
{
    int error = 0;
    m_folder = openFolderAsGiven(folder, error);
    if (!m_folder.isOpen()) {
        fail(error);
        return;
    }
    createTemporary();
}

DestinationFile::DestinationFile(WorkFolder folder, NameFor nameFor, Existing existing)
    : m_nameFor(std::move(nameFor)), m_existing(existing), m_folder(std::move(folder))
{
    if (!m_folder.isOpen()) {
        fail(ENOENT);
        return;
    }
    createTemporary();
}

void DestinationFile::createTemporary()
{
    m_folderFd = m_folder.folder->fd();
    for (int attempt = 0; attempt < maxAttempts; ++attempt) {
        const QString name = temporaryNameFor(m_nameFor(1));
        m_fd = ::openat(m_folderFd, QFile::encodeName(name).constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (m_fd >= 0) {
            m_temporaryName = name;
            return;
        }
        if (errno != EEXIST)
            break;
    }
    fail(errno);
}

DestinationFile::~DestinationFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_temporaryName.isEmpty())
        ::unlinkat(m_folderFd, QFile::encodeName(m_temporaryName).constData(), 0);
}

bool DestinationFile::fail(int error)
{
    m_failed = true;
    if (m_failure.isEmpty())
        m_failure = errorText(error);
    return false;
}

bool DestinationFile::write(const QByteArray &bytes)
{
    if (m_failed)
        return false;
    int error = 0;
    return writeFully(m_fd, bytes, error) || fail(error);
}

std::optional<DestinationFile::Placed> DestinationFile::commit()
{
    if (!m_failed && ::fsync(m_fd) != 0)
        fail(errno);
    if (!m_failed) {
        const int closed = ::close(m_fd);
        m_fd = -1;
        if (closed != 0)
            fail(errno);
    }
    if (m_failed)
        return std::nullopt;
    std::optional<Placed> placed = place();
    if (placed) {
        m_temporaryName.clear();
        ::fsync(m_folderFd);
    }
    return placed;
}

std::optional<DestinationFile::Placed> DestinationFile::place()
{
    const QByteArray temporary = QFile::encodeName(m_temporaryName);
    // A folder that no longer stands where it stood (renamed away, or its
    // path or a folder above it taken over by a link) gets no file: the
    // temporary file goes with this object.
    if (!m_folder.stands()) {
        m_failed = true;
        m_failure = QStringLiteral("the folder changed while the file was written");
        return std::nullopt;
    }
    // The file operations below act on names in this very folder, through
    // its descriptor, whatever happens to the folder's path meanwhile.
    const QString &anchorPath = m_folder.path();
    const FolderAnchor anchor(*m_folder.folder);
    Placed placed;
    int looksAgain = 0;
    for (int attempt = 1; attempt <= maxAttempts; ++attempt) {
        const QString name = m_nameFor(attempt);
        if (name.isEmpty())
            break; // no other name may be taken
        const QByteArray target = QFile::encodeName(name);
        struct stat status {};
        const int looked = statusAt(m_folderFd, target, status);
        if (m_replacing
            && (looked != 0 || status.st_dev != m_replacing->first || status.st_ino != m_replacing->second)) {
            m_failed = true;
            m_failure = QStringLiteral("the file changed while it was written");
            return std::nullopt;
        }
        if (looked == 0) {
            const bool regular = S_ISREG(status.st_mode);
            if (attempt == 1 && (!regular || m_existing == Existing::keep))
                placed.wishedNameTaken = true;
            if (!regular || m_existing == Existing::keep)
                continue;
            // A regular file of this name is replaced. rename() replaces the
            // name itself: had a link taken its place meanwhile, the link
            // would go, never the file it points to.
            if (::renameat(m_folderFd, temporary.constData(), m_folderFd, target.constData()) != 0) {
                fail(errno);
                return std::nullopt;
            }
        } else if (looked == ENOENT) {
            const int error = renameNoReplaceIn(anchorPath, m_temporaryName, name);
            if (error == EEXIST) {
                // Something appeared under the name: look at it again.
                if (++looksAgain <= 3)
                    --attempt;
                continue;
            }
            if (error != 0) {
                fail(error);
                return std::nullopt;
            }
        } else {
            fail(looked);
            return std::nullopt;
        }
        placed.name = name;
        return placed;
    }
    fail(EEXIST);
    return std::nullopt;
}

std::optional<DestinationFile::Placed> writeIntoFolder(const QString &folder, const DestinationFile::NameFor &nameFor,
                                                       DestinationFile::Existing existing, const QByteArray &bytes,
                                                       QString *failure)
{
    int error = 0;
    const WorkFolder opened = openFolderAsGiven(folder, error);
    if (!opened.isOpen()) {
        if (failure)
            *failure = errorText(error);
        return std::nullopt;
    }
    return writeIntoFolder(opened, nameFor, existing, bytes, failure);
}

std::optional<DestinationFile::Placed> writeIntoFolder(const WorkFolder &folder,
                                                       const DestinationFile::NameFor &nameFor,
                                                       DestinationFile::Existing existing, const QByteArray &bytes,
                                                       QString *failure)
{
    DestinationFile file(folder, nameFor, existing);
    file.write(bytes);
    std::optional<DestinationFile::Placed> placed = file.commit();
    if (!placed && failure)
        *failure = file.failure();
    return placed;
}
