#include "DestinationLock.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long a run waits for an undo to finish removing folders before it
// goes on without the lock: removing a few empty folders takes far less.
constexpr int runWaitMs = 5000;
constexpr int pollMs = 10;
constexpr int jobPollMs = 100;

// Opens `path` as a folder of this account that nobody else can enter,
// making it (mode 0700) when missing; -1 when it is anything else.
int openPrivateFolder(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return -1;
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid()
        || ((status.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// This account's runtime folder, when it is one only this account can use.
QString runtimeFolder()
{
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime))
        return {};
    struct stat status {};
    if (::stat(QFile::encodeName(runtime).constData(), &status) != 0 || !S_ISDIR(status.st_mode)
        || status.st_uid != ::getuid() || (status.st_mode & 077) != 0)
        return {};
    return QDir::cleanPath(runtime);
}

// The private folder of the locks, open; -1 when none can be had: in this
// account's runtime folder, else a folder of the temporary folder that this
// account made and only it can enter (one that another account made first
// is refused, and then there is no lock).
int openLockFolder(QString *path = nullptr)
{
    const QString runtime = runtimeFolder();
    const QString folder = !runtime.isEmpty()
        ? runtime + QStringLiteral("/brindell")
        : QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/brindell-locks-") + QString::number(::getuid());
    const int fd = openPrivateFolder(folder);
    if (fd >= 0 && path)
        *path = folder;
    return fd;
}

// Opens the lock file `kind` of the destination `root` in the private
// folder; -1 when there is none.
int openLockFile(const QString &root, const char *kind)
{
    struct stat destination {};
    if (::stat(QFile::encodeName(root).constData(), &destination) != 0 || !S_ISDIR(destination.st_mode))
        return -1;
    const int folder = openLockFolder();
    if (folder < 0)
        return -1;
    const QByteArray name = QByteArrayLiteral("dest-") + QByteArray::number(quint64(destination.st_dev), 16) + '-'
        + QByteArray::number(quint64(destination.st_ino)) + '.' + kind + QByteArrayLiteral(".lock");
    int fd;
    do {
        fd = ::openat(folder, name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    ::close(folder);
    struct stat status {};
    if (fd >= 0 && (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::getuid())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

DestinationLock::DestinationLock(DestinationLock &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_busy(other.m_busy)
{
}

DestinationLock &DestinationLock::operator=(DestinationLock &&other) noexcept
{
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
        m_busy = other.m_busy;
    }
    return *this;
}

DestinationLock::~DestinationLock()
{
    release();
}

void DestinationLock::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

DestinationLock DestinationLock::take(const QString &root, Mode mode, int waitMs)
{
    DestinationLock lock;
    const int fd = openLockFile(root, "folder");
    if (fd < 0)
        return lock;
    const int operation = (mode == Mode::shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    for (int waited = 0;; waited += pollMs) {
        if (::flock(fd, operation) == 0) {
            lock.m_fd = fd;
            return lock;
        }
        if (errno != EWOULDBLOCK)
            break;
        if (waited >= waitMs) {
            lock.m_busy = true;
            break;
        }
        QThread::msleep(pollMs);
    }
    ::close(fd);
    return lock;
}

DestinationLock DestinationLock::takeForJob(const QString &root, const std::function<void()> &waiting,
                                            const std::function<bool()> &stop)
{
    DestinationLock lock;
    const int fd = openLockFile(root, "job");
    if (fd < 0)
        return lock;
    bool said = false;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            lock.m_fd = fd;
            return lock;
        }
        if (errno != EWOULDBLOCK)
            break;
        if (!said && waiting)
            waiting();
        said = true;
        if (stop && stop()) {
            lock.m_busy = true;
            break;
        }
        QThread::msleep(jobPollMs);
    }
    ::close(fd);
    return lock;
}

DestinationLock lockForRunFolder(const QString &destRoot)
{
    return DestinationLock::take(destRoot, DestinationLock::Mode::shared, runWaitMs);
}

QString waitingForDestinationLine()
{
    return QStringLiteral("⚠ Waiting for another run or undo of this destination to finish…");
}

QString destinationLockFolder()
{
    QString path;
    const int fd = openLockFolder(&path);
    if (fd < 0)
        return {};
    ::close(fd);
    return path;
}
