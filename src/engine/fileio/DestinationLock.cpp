#include "DestinationLock.h"

#include "AccountGroup.h"
#include "TerminationSignals.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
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

// ---- The lock without a file -------------------------------------------------

// How many names of the lock without a file a job tries, in one fixed
// order, passing over those another account holds.
constexpr int socketNameCount = 8;
// A name held by a socket that takes no connection (a holder of this account
// listens right after it binds) for this long is another account's.
constexpr qint64 refusingMs = 3000;

// The abstract name number `index` of the lock without a file of the
// destination `root` for `account`: "brindell-<uid>-dest-<device>-<inode>.job",
// then the same followed by "-1", "-2" ...; empty when `root` is no folder.
QByteArray socketLockName(const QString &root, int index, uid_t account)
{
    const QByteArray lockName = lockNameOf(root, "job");
    if (lockName.isEmpty())
        return {};
    QByteArray name = QByteArrayLiteral("brindell-") + QByteArray::number(quint64(account)) + '-' + lockName;
    if (index > 0)
        name += '-' + QByteArray::number(index);
    return name;
}

struct SocketAddress {
    sockaddr_un address {};
    socklen_t length = 0;
};

// The address of the abstract name `name` (a leading NUL: no file, gone
// with the socket); nothing when it does not fit.
std::optional<SocketAddress> socketAddressOf(const QByteArray &name)
{
    SocketAddress socket;
    socket.address.sun_family = AF_UNIX;
    if (name.isEmpty() || std::size_t(name.size()) + 1 > sizeof(socket.address.sun_path))
        return std::nullopt;
    std::memcpy(socket.address.sun_path + 1, name.constData(), std::size_t(name.size()));
    socket.length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::size_t(name.size()));
    return socket;
}

int newLockSocket()
{
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

// Binds `fd` to `address`: 0 when bound, EWOULDBLOCK while another socket
// holds the name, another error when it cannot be bound at all.
int bindLockSocket(int fd, const SocketAddress &address)
{
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address.address), address.length) == 0)
        return 0;
    const int error = errno;
    return error == EADDRINUSE ? EWOULDBLOCK : (error != 0 ? error : EINVAL);
}

// Who holds a name that is bound.
struct Holder {
    enum class Kind {
        own,      // a job of this account: `connection` is connected to it
        other,    // another account
        refusing, // a socket that takes no connection (yet)
        free,     // nobody (any more)
    };
    Kind kind = Kind::refusing;
    int connection = -1; // own: open until the holder lets go
};

// Asks the socket that holds `address` whose it is: it listens, and the
// kernel tells the account of the process that made it listen (SO_PEERCRED).
// With `probeFree`, a name that takes no connection is bound once to tell
// whether anyone holds it at all (and let go again at once).
Holder holderOf(const SocketAddress &address, const std::function<bool(pid_t, uid_t)> &isOwnHolder, bool probeFree)
{
    Holder holder;
    const int fd = newLockSocket();
    if (fd < 0)
        return holder;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address.address), address.length) == 0) {
        struct ucred peer {};
        socklen_t size = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer) {
            if (isOwnHolder(peer.pid, peer.uid)) {
                holder.kind = Holder::Kind::own;
                holder.connection = fd;
                return holder;
            }
            holder.kind = Holder::Kind::other;
        }
        ::close(fd);
        return holder;
    }
    ::close(fd);
    if (probeFree) {
        const int probe = newLockSocket();
        if (probe >= 0 && bindLockSocket(probe, address) == 0)
            holder.kind = Holder::Kind::free;
        if (probe >= 0)
            ::close(probe);
    }
    return holder;
}

// One try at the lock without a file, by the names in their order.
struct SocketTry {
    enum class Outcome {
        held,    // `fd` holds name `index`, listening
        waitFor, // a job of this account holds a name: `fd` is connected to it
        retry,   // a name's holder could not be told yet
        squatted, // other accounts hold every name
        failed,  // no socket can be bound (`error`)
    };
    Outcome outcome = Outcome::failed;
    int fd = -1;
    int index = 0;
    int error = 0;
    int passedOver = 0; // names held by other accounts
};

// What the holders of the names tell, kept across tries: since when a name
// has been bound by a socket that takes no connection.
class SocketNames
{
public:
    SocketNames(const QString &root, uid_t account, std::function<bool(pid_t, uid_t)> isOwnHolder)
        : m_isOwnHolder(std::move(isOwnHolder))
    {
        for (int index = 0; index < socketNameCount; ++index) {
            m_addresses.push_back(socketAddressOf(socketLockName(root, index, account)));
            m_refusingSince.push_back(-1);
        }
        m_clock.start();
    }

    bool usable() const { return m_addresses.front().has_value(); }

    SocketTry tryOnce()
    {
        SocketTry result;
        // Once a name's holder cannot be told yet, the names after it are
        // only looked at: so the time each name that takes no connection
        // has to wait out runs for all of them at once.
        bool retry = false;
        for (int index = 0; index < socketNameCount; ++index) {
            if (!m_addresses[index]) {
                result.outcome = SocketTry::Outcome::failed;
                result.error = ENAMETOOLONG;
                return result;
            }
            if (retry) {
                const Holder holder = look(index, true);
                if (holder.kind == Holder::Kind::own) {
                    result.outcome = SocketTry::Outcome::waitFor;
                    result.fd = holder.connection;
                    return result;
                }
                continue;
            }
            const int fd = newLockSocket();
            const int bound = fd >= 0 ? bindLockSocket(fd, *m_addresses[index]) : errno;
            if (bound == 0) {
                if (::listen(fd, SOMAXCONN) != 0) {
                    result.error = errno;
                    ::close(fd);
                    return result;
                }
                // Held only while no other job of this account holds
                // another of the names: one another account let go of
                // meanwhile must never let two of them in.
                for (int other = 0; other < socketNameCount; ++other) {
                    if (other == index)
                        continue;
                    const Holder holder = look(other, true);
                    if (holder.kind == Holder::Kind::own || holder.kind == Holder::Kind::refusing) {
                        ::close(fd);
                        result.outcome = holder.kind == Holder::Kind::own ? SocketTry::Outcome::waitFor
                                                                          : SocketTry::Outcome::retry;
                        result.fd = holder.connection;
                        return result;
                    }
                }
                result.outcome = SocketTry::Outcome::held;
                result.fd = fd;
                result.index = index;
                return result;
            }
            if (fd >= 0)
                ::close(fd);
            if (bound != EWOULDBLOCK) {
                result.error = bound;
                return result;
            }
            const Holder holder = look(index, false);
            switch (holder.kind) {
            case Holder::Kind::own:
                result.outcome = SocketTry::Outcome::waitFor;
                result.fd = holder.connection;
                return result;
            case Holder::Kind::other:
                ++result.passedOver;
                continue;
            case Holder::Kind::refusing:
            case Holder::Kind::free:
                retry = true;
                continue;
            }
        }
        result.outcome = retry ? SocketTry::Outcome::retry : SocketTry::Outcome::squatted;
        return result;
    }

private:
    // The holder of name `index`; one that has taken no connection for
    // refusingMs counts as another account's.
    Holder look(int index, bool probeFree)
    {
        Holder holder = holderOf(*m_addresses[index], m_isOwnHolder, probeFree);
        qint64 &since = m_refusingSince[index];
        if (holder.kind != Holder::Kind::refusing) {
            since = -1;
            return holder;
        }
        if (since < 0)
            since = m_clock.elapsed();
        if (m_clock.elapsed() - since >= refusingMs)
            holder.kind = Holder::Kind::other;
        return holder;
    }

    std::function<bool(pid_t, uid_t)> m_isOwnHolder;
    std::vector<std::optional<SocketAddress>> m_addresses;
    std::vector<qint64> m_refusingSince;
    QElapsedTimer m_clock;
};

// Waits until the holder at the other end of `connection` lets go (the
// connection ends) or `stopped` says so; closes it. True when stopped.
bool waitForHolder(int connection, const std::function<bool()> &stopped)
{
    for (;;) {
        if (stopped()) {
            ::close(connection);
            return true;
        }
        struct pollfd watched {connection, POLLIN, 0};
        const int ready = ::poll(&watched, 1, jobPollMs);
        if (ready > 0 || (ready < 0 && errno != EINTR)) {
            ::close(connection);
            return false;
        }
    }
}

// Sleeps about `ms` milliseconds in short steps; true when `stopped` said
// so meanwhile.
bool pauseUnlessStopped(int ms, const std::function<bool()> &stopped)
{
    for (int slept = 0; slept < ms; slept += pollMs) {
        if (stopped())
            return true;
        QThread::msleep(pollMs);
    }
    return stopped();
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

namespace {

bool isThisAccount(pid_t, uid_t account)
{
    return account == ::getuid();
}

} // namespace

DestinationLock DestinationLock::takeForJob(const QString &root, const std::function<void()> &waiting,
                                            const std::function<bool()> &stop)
{
    return takeJobLock(nullptr, root, waiting, stop, isThisAccount);
}

DestinationLock DestinationLock::takeForJobIn(const QString &home, const QString &root,
                                              const std::function<void()> &waiting, const std::function<bool()> &stop,
                                              const std::function<bool(pid_t, uid_t)> &isOwnHolder)
{
    return takeJobLock(&home, root, waiting, stop, isOwnHolder ? isOwnHolder : isThisAccount);
}

DestinationLock DestinationLock::takeJobLock(const QString *home, const QString &root,
                                             const std::function<void()> &waiting, const std::function<bool()> &stop,
                                             const std::function<bool(pid_t, uid_t)> &isOwnHolder)
{
    DestinationLock lock;
    bool said = false;
    // A wait ends when the job says so, and when the process is asked to
    // end (the wait may be for another job of this account that takes long).
    const auto stopped = [&stop] { return (stop && stop()) || TerminationSignals::requested(); };
    const auto sayWaiting = [&] {
        if (!said && waiting)
            waiting();
        said = true;
    };
    // Tries `attempt` (0: held, EWOULDBLOCK: someone holds it) until it
    // holds, the wait is stopped, or it cannot be had; the error then.
    const auto wait = [&](const std::function<int()> &attempt) {
        for (;;) {
            const int result = attempt();
            if (result != EWOULDBLOCK)
                return result;
            sayWaiting();
            if (stopped()) {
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
    // no folder. Any account may bind any name, so a name held by another
    // account is passed over for the next; every job of this account walks
    // the same names in the same order and so meets the others of its
    // account on the first name no other account holds.
    const auto notHeld = [&](const QString &why) {
        lock.m_refusal = QStringLiteral("✗ ") + problem + why
            + QStringLiteral(": no lock is taken, so another run or undo of this account may work in the same "
                             "destination at the same time");
        return std::move(lock);
    };
    SocketNames names(root, ::getuid(), isOwnHolder);
    if (!names.usable())
        return notHeld(QString());
    std::mt19937 jitter(std::random_device{}());
    for (;;) {
        const SocketTry tried = names.tryOnce();
        switch (tried.outcome) {
        case SocketTry::Outcome::held:
            lock.m_fd = tried.fd;
            lock.m_refusal = QStringLiteral("⚠ ") + problem
                + QStringLiteral(": this account's runs and undos of this destination are kept apart by a lock "
                                 "without a file instead");
            if (tried.passedOver > 0)
                lock.m_refusal += QStringLiteral(" (%1 of its names held by other accounts passed over)")
                                      .arg(tried.passedOver);
            return lock;
        case SocketTry::Outcome::waitFor:
            sayWaiting();
            if (waitForHolder(tried.fd, stopped)) {
                lock.m_busy = true;
                return lock;
            }
            break;
        case SocketTry::Outcome::retry:
            // Two jobs of this account that each took a name at once both
            // step back; a random pause lets one of them go first.
            if (pauseUnlessStopped(int(jitter() % 10 + 1) * pollMs, stopped)) {
                lock.m_busy = true;
                return lock;
            }
            break;
        case SocketTry::Outcome::squatted:
            return notHeld(QStringLiteral("; other accounts hold all %1 names of the lock without a file that "
                                          "would stand in for it")
                               .arg(socketNameCount));
        case SocketTry::Outcome::failed:
            return notHeld(QString());
        }
    }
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

QByteArray jobLockSocketName(const QString &root, int index)
{
    return socketLockName(root, index, ::getuid());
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
