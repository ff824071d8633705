#include "PathWalk.h"

#include "FileName.h"
#include "FileOperations.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <cerrno>
#include <climits>
#include <utility>

#include <atomic>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct Anchor {
    QString path;
    int fd;
};

// The anchors of this thread, newest last (a handful at most).
thread_local QList<Anchor> anchors;

int openChild(int parentFd, const QByteArray &name)
{
    int fd;
    do {
        fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The folder `relative` below `parentFd` in one call where the kernel has
// openat2(): never through a link, never out of the parent. The descriptor,
// or -1 with errno set; -1 with errno ENOSYS when the walk has to be made
// one folder at a time (no openat2, or a rename meanwhile made the kernel
// give up: EAGAIN).
int openBeneath(int parentFd, const QByteArray &relative)
{
    static std::atomic<bool> unavailable{false};
    if (unavailable.load(std::memory_order_relaxed)) {
        errno = ENOSYS;
        return -1;
    }
    struct open_how how {};
    how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd;
    do {
        fd = ::syscall(SYS_openat2, parentFd, relative.constData(), &how, sizeof how);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0)
        return int(fd);
    // Kernels before 5.6, and sandboxes that refuse the call.
    if (errno == ENOSYS || errno == E2BIG || errno == EPERM || errno == EINVAL) {
        unavailable.store(true, std::memory_order_relaxed);
        errno = ENOSYS;
    } else if (errno == EAGAIN || errno == EXDEV) {
        errno = ENOSYS;
    }
    return -1;
}

} // namespace

FolderHandle::FolderHandle(int fd, QString path) : m_fd(fd), m_path(std::move(path))
{
    struct stat status {};
    if (::fstat(m_fd, &status) == 0) {
        m_device = status.st_dev;
        m_inode = status.st_ino;
    }
}

FolderHandle::FolderHandle(FolderHandle &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)), m_device(other.m_device),
      m_inode(other.m_inode)
{
}

FolderHandle &FolderHandle::operator=(FolderHandle &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
        m_device = other.m_device;
        m_inode = other.m_inode;
    }
    return *this;
}

FolderHandle::~FolderHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FolderHandle FolderHandle::openRoot(const QString &path, int &error)
{
    const QString cleaned = QDir::cleanPath(path);
    int fd;
    do {
        fd = ::open(QFile::encodeName(cleaned).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = errno;
        return {};
    }
    error = 0;
    return FolderHandle(fd, cleaned);
}

FolderHandle FolderHandle::walk(const QStringList &components, bool create, int &error, QStringList *created) const
{
    error = 0;
    if (m_fd < 0) {
        error = EBADF;
        return {};
    }
    // Nothing is reached or made whose path the system could not take: the
    // folder must stay reachable by its path (for an undo, for the user).
    if (QFile::encodeName(m_path + QLatin1Char('/') + components.join(QLatin1Char('/'))).size() >= PATH_MAX) {
        error = ENAMETOOLONG;
        return {};
    }
    for (const QString &component : components) {
        if (component.isEmpty() || component == QLatin1String(".") || component == QLatin1String("..")
            || component.contains(QLatin1Char('/'))) {
            error = EINVAL;
            return {};
        }
    }
    if (!components.isEmpty()) {
        // The whole way in one call where the kernel can; a missing folder to
        // be made, and kernels without it, go one folder at a time below.
        const QString relative = components.join(QLatin1Char('/'));
        const int fd = openBeneath(m_fd, QFile::encodeName(relative));
        if (fd >= 0)
            return FolderHandle(fd, m_path + QLatin1Char('/') + relative);
        if (errno == ELOOP || errno == ENOTDIR) {
            error = ENOTDIR;
            return {};
        }
        if (errno != ENOSYS && !(errno == ENOENT && create)) {
            error = errno;
            return {};
        }
    }
    int current = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (current < 0) {
        error = errno;
        return {};
    }
    QString path = m_path;
    for (const QString &component : components) {
        if (component.isEmpty() || component == QLatin1String(".") || component == QLatin1String("..")
            || component.contains(QLatin1Char('/'))) {
            ::close(current);
            error = EINVAL;
            return {};
        }
        const QByteArray name = QFile::encodeName(component);
        path += QLatin1Char('/') + component;
        int next = openChild(current, name);
        if (next < 0 && errno == ENOENT && create) {
            // Made through the file operations, in the folder just walked.
            int made;
            {
                const FolderAnchor parent(parentPath(path), current);
                made = FileOperations::current().makeFolder(path, 0777);
            }
            if (made == 0) {
                if (created)
                    created->append(path);
            } else if (made != EEXIST) {
                error = made;
                ::close(current);
                return {};
            }
            next = openChild(current, name); // a link made in between is still refused
        }
        if (next < 0) {
            error = (errno == ELOOP || errno == ENOTDIR) ? ENOTDIR : errno;
            ::close(current);
            return {};
        }
        ::close(current);
        current = next;
    }
    return FolderHandle(current, path);
}

FolderHandle FolderHandle::walkTo(const QString &path, bool create, int &error, QStringList *created) const
{
    const QString cleaned = QDir::cleanPath(path);
    if (cleaned == m_path)
        return walk({}, create, error, created);
    if (!isPathBelow(cleaned, m_path)) {
        error = EINVAL;
        return {};
    }
    const qsizetype skip = m_path.endsWith(QLatin1Char('/')) ? m_path.size() : m_path.size() + 1;
    return walk(cleaned.mid(skip).split(QLatin1Char('/')), create, error, created);
}

bool FolderHandle::isReachedFrom(const FolderHandle &root) const
{
    if (m_fd < 0 || !root.isOpen())
        return false;
    int error = 0;
    const FolderHandle again = root.walkTo(m_path, false, error);
    return again.isOpen() && again.device() == m_device && again.inode() == m_inode;
}

FolderAnchor::FolderAnchor(const FolderHandle &folder) : FolderAnchor(folder.path(), folder.fd())
{
}

FolderAnchor::FolderAnchor(const QString &path, int fd) : m_path(QDir::cleanPath(path)), m_fd(fd)
{
    anchors.append(Anchor{m_path, m_fd});
}

FolderAnchor::~FolderAnchor()
{
    for (qsizetype i = anchors.size() - 1; i >= 0; --i) {
        if (anchors.at(i).fd == m_fd && anchors.at(i).path == m_path) {
            anchors.removeAt(i);
            break;
        }
    }
}

int anchoredFolderFd(const QString &path)
{
    if (anchors.isEmpty())
        return -1;
    const QString cleaned = QDir::cleanPath(path);
    for (qsizetype i = anchors.size() - 1; i >= 0; --i) {
        if (anchors.at(i).path == cleaned)
            return anchors.at(i).fd;
    }
    return -1;
}

PathAt resolvePathAt(const QString &path)
{
    if (!anchors.isEmpty() && QDir::isAbsolutePath(path)) {
        const QString cleaned = QDir::cleanPath(path);
        const QString name = lastPathComponent(cleaned);
        if (!name.isEmpty() && name != QLatin1String("..") && name != QLatin1String(".")) {
            const int fd = anchoredFolderFd(parentPath(cleaned));
            if (fd >= 0)
                return PathAt{fd, QFile::encodeName(name)};
        }
    }
    return PathAt{AT_FDCWD, QFile::encodeName(path)};
}
