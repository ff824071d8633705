#include "DestinationLock.h"

#include "AccountGroup.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// How long a run waits for an undo to finish removing folders before it
// goes on without the lock: removing a few empty folders takes far less.
constexpr int runWaitMs = 5000;
constexpr int pollMs = 10;
constexpr int jobPollMs = 100;

// Why the folder open at `fd` is no place for this account's locks, or
// empty when it is one: this account's own folder that no other account
// can write to (writable by nobody else, or also by the account's own
// private group, as umask 002 leaves folders on systems that give every
// account a group of its own).
QString folderProblem(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return QString::fromLocal8Bit(::strerror(errno));
    if (!S_ISDIR(status.st_mode))
        return QStringLiteral("it is not a folder");
    if (status.st_uid != ::getuid())
        return QStringLiteral("it belongs to another account");
    if (otherAccountsMayWrite(status, ::getuid()))
        return QStringLiteral("other accounts can write to it");
    return {};
}

// Opens the folder `name` in the open folder `parentFd` without following a
// link, making it (mode 0700) when missing. -1 with `problem` set when it
// is anything but a folder of this account that only it can write to.
int openOwnFolderAt(int parentFd, const char *name, QString &problem)
{
    int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        if (::mkdirat(parentFd, name, 0700) != 0 && errno != EEXIST) {
            problem = QString::fromLocal8Bit(::strerror(errno));
            return -1;
        }
        fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
        const int error = errno;
        struct stat status {};
        if (::fstatat(parentFd, name, &status, AT_SYMLINK_NOFOLLOW) == 0)
            problem = S_ISLNK(status.st_mode) ? QStringLiteral("it is a link") : QStringLiteral("it is not a folder");
        else
            problem = QString::fromLocal8Bit(::strerror(error));
        return -1;
    }
    problem = folderProblem(fd);
    if (!problem.isEmpty()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The home folder of this account as the account database has it: the
// same for every login (desktop, su, sudo, cron), whatever the environment
// says.
QString accountHome()
{
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? std::size_t(size) : std::size_t(16384));
    struct passwd entry {};
    struct passwd *found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return {};
    return QFile::decodeName(found->pw_dir);
}

// The lock folder below `home`, open (made where missing); -1 with the
// reason in `problem` ("The folder ... is refused (...)") when a folder on
// the way is refused.
int openLockFolderIn(const QString &home, QString *path, QString *problem)
{
    QString folder = QDir::cleanPath(home);
    const auto refuse = [&](const QString &why) {
        if (problem)
            *problem = QStringLiteral("The folder for this account's destination locks, ") + folder
                + QStringLiteral(", is refused (") + why + QLatin1Char(')');
        return -1;
    };
    if (home.isEmpty() || !QDir::isAbsolutePath(home))
        return refuse(QStringLiteral("this account has no home folder"));
    // The home folder itself may be reached through a link (a home on
    // another volume); the folders below it never are.
    int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return refuse(QString::fromLocal8Bit(::strerror(errno)));
    if (const QString why = folderProblem(fd); !why.isEmpty()) {
        ::close(fd);
        return refuse(why);
    }
    for (const char *part : {".local", "state", "brindell", "locks"}) {
        folder += QLatin1Char('/') + QLatin1String(part);
        QString why;
        const int next = openOwnFolderAt(fd, part, why);
        ::close(fd);
        if (next < 0)
            return refuse(why);
        fd = next;
    }
    if (path)
        *path = folder;
    return fd;
}

// Whether `name` is the name of a lock file ("dest-<device>-<inode>.<kind>.lock").
bool isLockFileName(const QByteArray &name)
{
    return name.startsWith("dest-") && name.endsWith(".lock");
}

// Removes the old lock folder `name` in `parent` as removeOldLockFolders()
// says: looked at without following a link, its lock files each taken
// exclusively before anything is removed.
void removeOldLockFolder(const QString &parent, const QByteArray &name)
{
    if (parent.isEmpty() || !QDir::isAbsolutePath(parent))
        return;
    const int parentFd = ::open(QFile::encodeName(QDir::cleanPath(parent)).constData(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return;
    const int fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid()) {
        if (fd >= 0)
            ::close(fd);
        ::close(parentFd);
        return;
    }
    // The lock files, each held exclusively until it is removed: one that a
    // process (an older version still running) holds leaves the folder as
    // it is, and so does anything that is no lock file of this account.
    std::vector<std::pair<int, QByteArray>> held;
    bool keep = false;
    const int listFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    DIR *listing = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!listing) {
        if (listFd >= 0)
            ::close(listFd);
        keep = true;
    }
    while (listing && !keep) {
        errno = 0;
        const struct dirent *entry = ::readdir(listing);
        if (!entry) {
            keep = errno != 0;
            break;
        }
        const QByteArray entryName(entry->d_name);
        if (entryName == "." || entryName == "..")
            continue;
        if (!isLockFileName(entryName)) {
            keep = true;
            break;
        }
        const int lockFd =
            ::openat(fd, entryName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat lockStatus {};
        if (lockFd < 0 || ::fstat(lockFd, &lockStatus) != 0 || !S_ISREG(lockStatus.st_mode)
            || lockStatus.st_uid != ::getuid() || ::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
            if (lockFd >= 0)
                ::close(lockFd);
            keep = true;
            break;
        }
        held.emplace_back(lockFd, entryName);
    }
    if (listing)
        ::closedir(listing);
    if (!keep) {
        for (const auto &[lockFd, lockName] : held)
            (void)::unlinkat(fd, lockName.constData(), 0);
        // Only an empty folder goes: one that someone filled meanwhile stays.
        (void)::unlinkat(parentFd, name.constData(), AT_REMOVEDIR);
    }
    for (const auto &[lockFd, lockName] : held)
        ::close(lockFd);
    ::close(fd);
    ::close(parentFd);
}

// The private folder of the locks below `home` (the account's home when
// null), open; -1 (with the reason in `problem`) when none can be had. The
// first time, the folders where earlier versions kept their locks are
// cleared away.
int openLockFolder(QString *path = nullptr, QString *problem = nullptr, const QString *home = nullptr)
{
    static std::once_flag oldFoldersRemoved;
    std::call_once(oldFoldersRemoved, [] {
        removeOldLockFolders(QFile::decodeName(qgetenv("XDG_RUNTIME_DIR")), QDir::tempPath());
    });
    return openLockFolderIn(home ? *home : accountHome(), path, problem);
}

// "dest-<device>-<inode>.<kind>" of the destination `root`; empty when it
// is not a folder.
QByteArray lockNameOf(const QString &root, const char *kind)
{
    struct stat destination {};
    if (::stat(QFile::encodeName(root).constData(), &destination) != 0 || !S_ISDIR(destination.st_mode))
        return {};
    return QByteArrayLiteral("dest-") + QByteArray::number(quint64(destination.st_dev), 16) + '-'
        + QByteArray::number(quint64(destination.st_ino)) + '.' + kind;
}

// Opens (makes where missing) the lock file `name` in the open lock folder
// `folder`: a file of this account, never reached through a link; -1 when
// there is none.
int openLockFileAt(int folder, const QByteArray &name)
{
    int fd;
    do {
        fd = ::openat(folder, name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    struct stat status {};
    if (fd >= 0 && (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::getuid())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Opens the lock file `kind` of the destination `root` in the private
// folder; -1 when there is none (`problem` gets the reason when the folder
// was refused).
int openLockFile(const QString &root, const char *kind, QString *problem = nullptr, const QString *home = nullptr)
{
    const QByteArray lockName = lockNameOf(root, kind);
    if (lockName.isEmpty())
        return -1;
    const int folder = openLockFolder(nullptr, problem, home);
    if (folder < 0)
        return -1;
    const int fd = openLockFileAt(folder, lockName + QByteArrayLiteral(".lock"));
    ::close(folder);
    return fd;
}

// An unbound socket for the lock without a file of the destination `root`
// (see takeForJob()), with its address in `address`; -1 when none can be
// made.
int openLockSocket(const QString &root, sockaddr_un &address, socklen_t &length)
{
    const QByteArray lockName = lockNameOf(root, "job");
    if (lockName.isEmpty())
        return -1;
    // An abstract name (a leading NUL): no file, gone with the socket.
    const QByteArray name = QByteArrayLiteral("brindell-") + QByteArray::number(quint64(::getuid())) + '-' + lockName;
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (std::size_t(name.size()) + 1 > sizeof(address.sun_path))
        return -1;
    std::memcpy(address.sun_path + 1, name.constData(), std::size_t(name.size()));
    length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::size_t(name.size()));
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

// Binds `fd` to `address`: 0 when bound (held), EWOULDBLOCK while another
// socket holds the name, another error when it cannot be bound at all.
int bindLockSocket(int fd, const sockaddr_un &address, socklen_t length)
{
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0)
        return 0;
    const int error = errno;
    return error == EADDRINUSE ? EWOULDBLOCK : (error != 0 ? error : EINVAL);
}

} // namespace

DestinationLock::DestinationLock(DestinationLock &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_busy(other.m_busy), m_refusal(std::move(other.m_refusal))
{
}

DestinationLock &DestinationLock::operator=(DestinationLock &&other) noexcept
{
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
        m_busy = other.m_busy;
        m_refusal = std::move(other.m_refusal);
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
    return lockOpenFile(openLockFile(root, "folder"), mode, waitMs);
}

DestinationLock DestinationLock::lockOpenFile(int fd, Mode mode, int waitMs)
{
    DestinationLock lock;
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
    return takeJobLock(nullptr, root, waiting, stop);
}

DestinationLock DestinationLock::takeForJobIn(const QString &home, const QString &root,
                                              const std::function<void()> &waiting, const std::function<bool()> &stop)
{
    return takeJobLock(&home, root, waiting, stop);
}

DestinationLock DestinationLock::takeJobLock(const QString *home, const QString &root,
                                             const std::function<void()> &waiting, const std::function<bool()> &stop)
{
    DestinationLock lock;
    bool said = false;
    // Tries `attempt` (0: held, EWOULDBLOCK: someone holds it) until it
    // holds, `stop` says so, or it cannot be had; the error then.
    const auto wait = [&](const std::function<int()> &attempt) {
        for (;;) {
            const int result = attempt();
            if (result != EWOULDBLOCK)
                return result;
            if (!said && waiting)
                waiting();
            said = true;
            if (stop && stop()) {
                lock.m_busy = true;
                return EWOULDBLOCK;
            }
            QThread::msleep(jobPollMs);
        }
    };
    QString problem;
    const int fd = openLockFile(root, "job", &problem, home);
    if (fd >= 0) {
        const int result = wait([fd] { return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno; });
        if (result == 0) {
            lock.m_fd = fd;
            return lock;
        }
        ::close(fd);
        if (lock.m_busy)
            return lock;
        problem = QStringLiteral("The lock files of this account's destinations cannot be locked (")
            + QString::fromLocal8Bit(::strerror(result)) + QLatin1Char(')');
    } else if (lockNameOf(root, "job").isEmpty()) {
        return lock; // no destination folder to name the lock after
    } else if (problem.isEmpty()) {
        problem = QStringLiteral("The lock file of this destination cannot be opened in this account's lock folder");
    }
    // No private place, or one that takes no locks: this account's runs and
    // undos of the destination are still kept apart, by a lock that needs
    // no folder.
    sockaddr_un address {};
    socklen_t length = 0;
    const int socketFd = openLockSocket(root, address, length);
    const int result = socketFd >= 0 ? wait([&] { return bindLockSocket(socketFd, address, length); }) : EINVAL;
    if (result == 0) {
        lock.m_fd = socketFd;
        lock.m_refusal = QStringLiteral("⚠ ") + problem
            + QStringLiteral(": this account's runs and undos of this destination are kept apart by a lock without "
                             "a file instead");
        return lock;
    }
    if (socketFd >= 0)
        ::close(socketFd);
    if (!lock.m_busy)
        lock.m_refusal = QStringLiteral("✗ ") + problem
            + QStringLiteral(": no lock is taken, so another run or undo of this account may work in the same "
                             "destination at the same time");
    return lock;
}

DestinationLock lockForRunFolder(const QString &destRoot)
{
    return DestinationLock::take(destRoot, DestinationLock::Mode::shared, runWaitMs);
}

RunFolderLock::RunFolderLock(const QString &destRoot)
{
    const QByteArray lockName = lockNameOf(destRoot, "folder");
    if (lockName.isEmpty())
        return;
    m_folderFd = openLockFolder();
    m_fileName = lockName + QByteArrayLiteral(".lock");
}

RunFolderLock::~RunFolderLock()
{
    if (m_folderFd >= 0)
        ::close(m_folderFd);
}

DestinationLock RunFolderLock::take() const
{
    if (m_folderFd < 0)
        return {};
    // Opened anew for each file: a lock belongs to its open file, so files
    // placed at the same time each hold one, and each lets go of its own.
    return DestinationLock::lockOpenFile(openLockFileAt(m_folderFd, m_fileName), DestinationLock::Mode::shared,
                                         runWaitMs);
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

void removeOldLockFolders(const QString &runtimeFolder, const QString &tempFolder)
{
    removeOldLockFolder(runtimeFolder, QByteArrayLiteral("brindell"));
    removeOldLockFolder(tempFolder, QByteArrayLiteral("brindell-locks-") + QByteArray::number(quint64(::getuid())));
}

QString openDestinationLockFolderIn(const QString &home)
{
    QString path;
    QString problem;
    const int fd = openLockFolderIn(home, &path, &problem);
    if (fd < 0)
        return QStringLiteral("✗ ") + problem;
    ::close(fd);
    return path;
}
