// This account's runs into one destination that is not there yet: the lock
// that keeps two real runs apart is named after the destination folder, so
// the first run makes it before it takes the lock, and the second one finds
// the same folder and waits (saying so once). A dry run takes no lock. A
// lock folder someone else could write to is refused, one only the
// account's own private group can write to is not; and where none can be
// had, two jobs of the account in one destination still wait for each other.

#include "TestFiles.h"
#include "EngineTestSupport.h"

#include "AccountGroup.h"
#include "DestinationLock.h"
#include "FileName.h"
#include "FileOperations.h"
#include "TerminationSignals.h"
#include "UndoManifestFiles.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QWaitCondition>

#include <csignal>
#include <cstddef>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace EngineTest;

namespace {

// Holds every temporary copy a run is about to create until the test opens
// the gate, counting the runs that reached it: a run held here is in the
// middle of its work, holding the destination's lock.
class GateOperations : public FileOperations
{
public:
    int createExclusive(const QString &path, mode_t mode, int &fd) override
    {
        if (path.endsWith(QLatin1String(".__partial"))) {
            QMutexLocker lock(&m_mutex);
            ++m_arrived;
            while (!m_open)
                m_opened.wait(&m_mutex);
        }
        return FileOperations::createExclusive(path, mode, fd);
    }

    int arrived()
    {
        QMutexLocker lock(&m_mutex);
        return m_arrived;
    }

    void open()
    {
        QMutexLocker lock(&m_mutex);
        m_open = true;
        m_opened.wakeAll();
    }

private:
    QMutex m_mutex;
    QWaitCondition m_opened;
    int m_arrived = 0;
    bool m_open = false;
};

QStringList photosBelow(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next());
    return found;
}

bool ended(const OrganizerEngine &engine)
{
    return !engine.isRunning() && !engine.hasActiveJob();
}

// Whether this account's primary group is its own private group (as on
// systems that give every account a group of its own).
bool hasPrivateGroup()
{
    const struct passwd *account = ::getpwuid(::getuid());
    return account && isPrivateGroupOf(account->pw_gid, ::getuid());
}

// The address of the abstract socket name `name`.
struct AbstractAddress {
    sockaddr_un address {};
    socklen_t length = 0;
};

AbstractAddress abstractAddress(const QByteArray &name)
{
    AbstractAddress made;
    made.address.sun_family = AF_UNIX;
    std::memcpy(made.address.sun_path + 1, name.constData(), std::size_t(name.size()));
    made.length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::size_t(name.size()));
    return made;
}

// Whether anyone holds the abstract name `name`: it cannot be bound.
bool isNameHeld(const QByteArray &name)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const AbstractAddress at = abstractAddress(name);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&at.address), at.length) == 0;
    const int error = errno;
    ::close(fd);
    return !bound && error == EADDRINUSE;
}

// A process that stands for another account: it holds the abstract names
// it is given until it is ended, listening on them ("listening") or only
// bound to them ("refusing": it takes no connection). As root it runs as
// another account for real (`asNobody`). The child does nothing but system
// calls until it is ended.
class Squatter
{
public:
    Squatter(const QList<QByteArray> &names, bool listening, bool asNobody)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        std::vector<AbstractAddress> addresses;
        for (const QByteArray &name : names)
            addresses.push_back(abstractAddress(name));
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            if (asNobody && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(3);
            for (const AbstractAddress &at : addresses) {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr *>(&at.address), at.length) != 0
                    || (listening && ::listen(fd, 16) != 0))
                    ::_exit(4);
            }
            const char done = 1;
            if (::write(ready[1], &done, 1) != 1)
                ::_exit(5);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char done = 0;
        m_ready = m_pid > 0 && ::read(ready[0], &done, 1) == 1;
        ::close(ready[0]);
    }
    ~Squatter() { end(); }
    Squatter(const Squatter &) = delete;
    Squatter &operator=(const Squatter &) = delete;

    bool ready() const { return m_ready; }
    pid_t pid() const { return m_pid; }
    // Lets go of every name.
    void end()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    bool m_ready = false;
};

// Ends a wait that should have ended long before: a guard against a hang,
// long enough for a machine whose every core is busy.
std::function<bool()> hangGuard()
{
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    return [clock] { return clock->elapsed() > 120000; };
}

// The variable that makes this test's program wait for a destination's job
// lock and report how the wait ended (see initTestCase()).
const char *const lockWaitVariable = "BRINDELL_TEST_LOCK_WAIT";

// In the process lockWaiter() starts: waits for the job lock of the
// destination asked for, with the handlers of the requests to end in
// place, printing "waiting" when the wait begins and then "stopped" (or
// "held") when it ends; ends the process. Returns at once in any other.
void waitForLockIfAsked()
{
    if (!qEnvironmentVariableIsSet(lockWaitVariable))
        return;
    const QStringList asked = qEnvironmentVariable(lockWaitVariable).split(QLatin1Char('\n'));
    if (asked.size() != 2)
        ::_exit(2);
    TerminationSignals signalHandlers;
    if (!signalHandlers.isInstalled())
        ::_exit(3);
    const DestinationLock lock = DestinationLock::takeForJobIn(
        asked.at(0), asked.at(1),
        [] {
            std::fputs("waiting\n", stdout);
            std::fflush(stdout);
        },
        {});
    std::fputs(lock.isHeld() ? "held\n" : lock.wasBusy() ? "stopped\n" : "not held\n", stdout);
    std::fflush(stdout);
    ::_exit(0);
}

} // namespace

class DestinationLockTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // First: the process takes its first lock in it.
    void oldLockFolderGoesWithTheFirstLock();
    void firstRunsIntoANewDestinationAreKeptApart_data();
    void firstRunsIntoANewDestinationAreKeptApart();
    void everyLoginFindsTheSameLockFolder_data();
    void everyLoginFindsTheSameLockFolder();
    void lockFolderSomeoneElseMadeIsRefused_data();
    void lockFolderSomeoneElseMadeIsRefused();
    void refusedLockFolderStillKeepsJobsApart_data();
    void refusedLockFolderStillKeepsJobsApart();
    void oldLockFoldersAreRemovedWhenUnused_data();
    void oldLockFoldersAreRemovedWhenUnused();
    void eachFileOfARunHoldsItsOwnFolderLock();
    void namesOtherAccountsHoldArePassedOver_data();
    void namesOtherAccountsHoldArePassedOver();
    void jobsOfThisAccountMeetPastNamesOthersHold_data();
    void jobsOfThisAccountMeetPastNamesOthersHold();
    void lockWaitEndsWhenTheProcessIsAskedToEnd_data();
    void lockWaitEndsWhenTheProcessIsAskedToEnd();
    void undoWaitingForItsDestinationEndsOnCancel();
};

void DestinationLockTest::initTestCase()
{
    waitForLockIfAsked();
}

void DestinationLockTest::firstRunsIntoANewDestinationAreKeptApart_data()
{
    QTest::addColumn<bool>("secondIsDryRun");
    QTest::newRow("a second real run waits") << false;
    QTest::newRow("a dry run goes on") << true;
}

void DestinationLockTest::firstRunsIntoANewDestinationAreKeptApart()
{
    QFETCH(bool, secondIsDryRun);
    QTemporaryDir base;
    const QString card = base.filePath(QStringLiteral("card"));
    // The destination is not there yet: a new library's folder beside the
    // card, which the first run makes.
    const QString dest = base.filePath(QStringLiteral("library"));
    QVERIFY(writeFile(card + QStringLiteral("/IMG_20240501_100000.jpg"), "a photo"));

    GateOperations gate;
    ScopedFileOperations scoped(gate);
    OrganizerEngine first;
    OrganizerEngine second;
    // Whatever fails, both runs end before the gate goes.
    const auto opened = qScopeGuard([&] {
        gate.open();
        (void)QTest::qWaitFor([&] { return ended(first) && ended(second); }, 60000);
    });
    LogCollector firstLog(first);
    LogCollector secondLog(second);
    first.startRun({card}, dest, copyOptions());
    QTRY_VERIFY_WITH_TIMEOUT(gate.arrived() == 1, 60000);

    Options options = copyOptions();
    options.dryRun = secondIsDryRun;
    second.startRun({card}, dest, options);
    if (secondIsDryRun) {
        QTRY_VERIFY_WITH_TIMEOUT(ended(second), 60000);
        QVERIFY(!secondLog.lines.contains(waitingForDestinationLine()));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(secondLog.lines.contains(waitingForDestinationLine()), 30000);
        QVERIFY(!ended(second));
    }
    // Only the first run reached its copy while it held the lock.
    QCOMPARE(gate.arrived(), 1);

    gate.open();
    QTRY_VERIFY_WITH_TIMEOUT(ended(first) && ended(second), 60000);
    QCOMPARE(secondLog.lines.count(waitingForDestinationLine()), secondIsDryRun ? 0 : 1);
    QVERIFY(!firstLog.lines.contains(waitingForDestinationLine()));
    QCOMPARE(photosBelow(dest).size(), 1);
    QVERIFY(QFileInfo::exists(card + QStringLiteral("/IMG_20240501_100000.jpg")));
}

void DestinationLockTest::everyLoginFindsTheSameLockFolder_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("value"); // "<temp>": a private folder of the test; empty: unset
    QTest::newRow("the desktop's runtime folder") << "XDG_RUNTIME_DIR" << "<temp>";
    QTest::newRow("no runtime folder (su, cron)") << "XDG_RUNTIME_DIR" << "";
    QTest::newRow("another HOME (sudo keeping the caller's)") << "HOME" << "<temp>";
    QTest::newRow("another state folder") << "XDG_STATE_HOME" << "<temp>";
}

// The desktop, su, sudo and cron each give a run another environment; the
// lock folder is the same for all of them, so their runs wait for each
// other.
void DestinationLockTest::everyLoginFindsTheSameLockFolder()
{
    QFETCH(QString, variable);
    QFETCH(QString, value);
    const struct passwd *account = ::getpwuid(::getuid());
    QVERIFY(account && account->pw_dir);
    const QString expected = QDir::cleanPath(QFile::decodeName(account->pw_dir)) + QStringLiteral("/.local/state/brindell/locks");
    QTemporaryDir temporary;
    const QByteArray name = variable.toLatin1();
    const QByteArray saved = qgetenv(name.constData());
    const bool wasSet = qEnvironmentVariableIsSet(name.constData());
    const auto restore = qScopeGuard([&] {
        if (wasSet)
            qputenv(name.constData(), saved);
        else
            qunsetenv(name.constData());
    });
    if (value.isEmpty())
        qunsetenv(name.constData());
    else
        qputenv(name.constData(), QFile::encodeName(temporary.path()));
    QCOMPARE(destinationLockFolder(), expected);
}

void DestinationLockTest::lockFolderSomeoneElseMadeIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // empty: the folder is used
    QTest::newRow("made by this account") << "own" << "";
    QTest::newRow("a link to a folder elsewhere") << "link" << "it is a link";
    QTest::newRow("a named pipe") << "fifo" << "it is not a folder";
    QTest::newRow("a file") << "file" << "it is not a folder";
    QTest::newRow("a folder others can write to") << "writable" << "other accounts can write to it";
    QTest::newRow("a folder of another account") << "other owner" << "it belongs to another account";
    QTest::newRow("a folder only the account's own group can write to (umask 002)") << "own group" << "";
    QTest::newRow("a folder a shared group can write to") << "shared group" << "other accounts can write to it";
}

// Someone else got to the lock folder's place first: it is refused with a
// line that says why, and nothing is made through it.
void DestinationLockTest::lockFolderSomeoneElseMadeIsRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir home;
    QTemporaryDir elsewhere;
    const QString state = home.filePath(QStringLiteral(".local/state/brindell"));
    const QString locks = state + QStringLiteral("/locks");
    QVERIFY(QDir().mkpath(state));
    const QByteArray encoded = QFile::encodeName(locks);
    if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(elsewhere.path(), locks));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(encoded.constData(), 0600), 0);
    } else if (kind == QLatin1String("file")) {
        QVERIFY(writeFile(locks, "not a folder"));
    } else if (kind == QLatin1String("writable")) {
        QCOMPARE(::mkdir(encoded.constData(), 0700), 0);
        QCOMPARE(::chmod(encoded.constData(), 0777), 0);
    } else if (kind == QLatin1String("other owner")) {
        if (::getuid() != 0)
            QSKIP("only root can give a folder to another account");
        QCOMPARE(::mkdir(encoded.constData(), 0700), 0);
        QCOMPARE(::chown(encoded.constData(), 65534, 65534), 0);
    } else if (kind == QLatin1String("own group")) {
        if (!hasPrivateGroup())
            QSKIP("this account has no private group");
        QCOMPARE(::mkdir(encoded.constData(), 0700), 0);
        QCOMPARE(::chmod(encoded.constData(), 0775), 0);
    } else if (kind == QLatin1String("shared group")) {
        if (::getuid() != 0)
            QSKIP("only root can give a folder to another group");
        QCOMPARE(::mkdir(encoded.constData(), 0700), 0);
        QCOMPARE(::chown(encoded.constData(), ::getuid(), 65534), 0);
        QCOMPARE(::chmod(encoded.constData(), 0775), 0);
    }
    const QString opened = openDestinationLockFolderIn(home.path());
    if (reason.isEmpty()) {
        QCOMPARE(opened, locks);
        struct stat status {};
        QCOMPARE(::lstat(encoded.constData(), &status), 0);
        QCOMPARE(status.st_mode & 07777, kind == QLatin1String("own group") ? mode_t(0775) : mode_t(0700));
        return;
    }
    QCOMPARE(opened, QStringLiteral("✗ The folder for this account's destination locks, ") + locks
                         + QStringLiteral(", is refused (") + reason + QStringLiteral(")"));
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void DestinationLockTest::refusedLockFolderStillKeepsJobsApart_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("refused"); // the folder named in the line ("<home>" stands for it) and why
    QTest::newRow("the lock folder is a link") << "link" << "<home>/.local/state/brindell/locks, is refused (it is a link)";
    QTest::newRow("~/.local writable by a shared group (umask 002)")
        << "shared group" << "<home>/.local, is refused (other accounts can write to it)";
    QTest::newRow("no home folder") << "no home" << ", is refused (this account has no home folder)";
}

// Where no safe place for the lock files can be had, this account's runs and
// undos of one destination still never work at once: the second waits for
// the first, and the first says why its lock is not where it usually is.
void DestinationLockTest::refusedLockFolderStillKeepsJobsApart()
{
    QFETCH(QString, kind);
    QFETCH(QString, refused);
    QTemporaryDir home;
    QTemporaryDir elsewhere;
    QTemporaryDir dest;
    QString homePath = home.path();
    if (kind == QLatin1String("link")) {
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral(".local/state/brindell"))));
        QVERIFY(QFile::link(elsewhere.path(), home.filePath(QStringLiteral(".local/state/brindell/locks"))));
    } else if (kind == QLatin1String("shared group")) {
        if (::getuid() != 0)
            QSKIP("only root can give a folder to another group");
        const QByteArray local = QFile::encodeName(home.filePath(QStringLiteral(".local")));
        QCOMPARE(::mkdir(local.constData(), 0775), 0);
        QCOMPARE(::chown(local.constData(), ::getuid(), 65534), 0);
        QCOMPARE(::chmod(local.constData(), 0775), 0);
    } else if (kind == QLatin1String("no home")) {
        homePath.clear();
    }
    const QString line = QStringLiteral("⚠ The folder for this account's destination locks, ")
        + refused.replace(QStringLiteral("<home>"), home.path())
        + QStringLiteral(": this account's runs and undos of this destination are kept apart by a lock without a "
                         "file instead");

    DestinationLock first = DestinationLock::takeForJobIn(homePath, dest.path(), {}, {});
    QVERIFY(first.isHeld());
    QCOMPARE(first.refusal(), line);

    // A second run of this account into the same destination waits (its
    // wait ends here once it has said so).
    int waited = 0;
    const DestinationLock second = DestinationLock::takeForJobIn(
        homePath, dest.path(), [&waited] { ++waited; }, [&waited] { return waited > 0; });
    QVERIFY(!second.isHeld());
    QVERIFY(second.wasBusy());
    QCOMPARE(waited, 1);

    // Another destination is not held up; and once the first is done, the
    // next one gets the lock.
    QTemporaryDir other;
    QVERIFY(DestinationLock::takeForJobIn(homePath, other.path(), {}, [] { return true; }).isHeld());
    first.release();
    const DestinationLock third = DestinationLock::takeForJobIn(homePath, dest.path(), {}, [] { return true; });
    QVERIFY(third.isHeld());
    QCOMPARE(third.refusal(), line);
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// The first lock this process takes clears away the lock folder an earlier
// version left in the runtime folder.
void DestinationLockTest::oldLockFolderGoesWithTheFirstLock()
{
    QTemporaryDir runtime;
    QTemporaryDir dest;
    const QString old = runtime.filePath(QStringLiteral("brindell"));
    QVERIFY(writeFile(old + QStringLiteral("/dest-803-1234.job.lock"), QByteArray()));
    const QByteArray before = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const auto restore = qScopeGuard([&before] { qputenv("XDG_RUNTIME_DIR", before); });
    const DestinationLock lock = DestinationLock::take(dest.path(), DestinationLock::Mode::exclusive, 0);
    QVERIFY(lock.isHeld());
    QVERIFY(!QFileInfo::exists(old));
}

void DestinationLockTest::oldLockFoldersAreRemovedWhenUnused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("removed");
    QTest::newRow("empty") << "empty" << true;
    QTest::newRow("lock files nobody holds") << "locks" << true;
    QTest::newRow("a lock an older version still holds") << "held" << false;
    QTest::newRow("another file beside the locks") << "other file" << false;
    QTest::newRow("a link to a folder of lock files") << "link" << false;
    QTest::newRow("a folder of another account") << "other owner" << false;
}

// The lock folders earlier versions kept (in the runtime folder and in the
// temporary folder) go once nothing uses them; one that is a link, holds
// anything else, or a lock still held stays as it is.
void DestinationLockTest::oldLockFoldersAreRemovedWhenUnused()
{
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    QTemporaryDir runtime;
    QTemporaryDir temp;
    QTemporaryDir elsewhere;
    const QStringList folders{runtime.filePath(QStringLiteral("brindell")),
                              temp.filePath(QStringLiteral("brindell-locks-") + QString::number(::getuid()))};
    const QStringList lockNames{QStringLiteral("dest-803-1234.folder.lock"), QStringLiteral("dest-803-1234.job.lock")};
    std::vector<int> heldLocks;
    const auto releaseLocks = qScopeGuard([&heldLocks] {
        for (const int fd : heldLocks)
            ::close(fd);
    });
    for (const QString &folder : folders) {
        QString files = folder;
        if (kind == QLatin1String("link")) {
            files = elsewhere.filePath(lastPathComponent(folder));
            QVERIFY(QFile::link(files, folder));
        }
        QVERIFY(QDir().mkpath(files));
        if (kind == QLatin1String("other owner")) {
            if (::getuid() != 0)
                QSKIP("only root can give a folder to another account");
            QCOMPARE(::chown(QFile::encodeName(files).constData(), 65534, 65534), 0);
        }
        if (kind == QLatin1String("empty"))
            continue;
        for (const QString &name : lockNames)
            QVERIFY(writeFile(files + QLatin1Char('/') + name, QByteArray()));
        if (kind == QLatin1String("other file"))
            QVERIFY(writeFile(files + QStringLiteral("/notes.txt"), "kept"));
        if (kind == QLatin1String("held")) {
            const int fd = ::open(QFile::encodeName(files + QLatin1Char('/') + lockNames.last()).constData(),
                                  O_RDONLY | O_CLOEXEC);
            QVERIFY(fd >= 0);
            heldLocks.push_back(fd);
            QCOMPARE(::flock(fd, LOCK_SH), 0);
        }
    }
    QMap<QString, QStringList> before;
    for (const QString &folder : folders)
        before.insert(folder, QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

    removeOldLockFolders(runtime.path(), temp.path());

    for (const QString &folder : folders) {
        if (removed) {
            QVERIFY2(!QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink(), qPrintable(folder));
            continue;
        }
        QVERIFY2(QFileInfo(folder).exists(), qPrintable(folder));
        QCOMPARE(QFileInfo(folder).isSymLink(), kind == QLatin1String("link"));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before.value(folder));
    }
}

// A run finds its lock folder once and then locks each file's folder
// through it: the files it places at the same time each hold the lock, so
// one file letting go leaves the others held, and an undo's exclusive lock
// waits until the last of them is done.
void DestinationLockTest::eachFileOfARunHoldsItsOwnFolderLock()
{
    QTemporaryDir dest;
    const RunFolderLock run(dest.path());
    DestinationLock first = run.take();
    DestinationLock second = run.take();
    QVERIFY(first.isHeld());
    QVERIFY(second.isHeld());
    QVERIFY(!DestinationLock::take(dest.path(), DestinationLock::Mode::exclusive, 0).isHeld());
    first.release();
    QVERIFY(!DestinationLock::take(dest.path(), DestinationLock::Mode::exclusive, 0).isHeld());
    second.release();
    QVERIFY(DestinationLock::take(dest.path(), DestinationLock::Mode::exclusive, 0).isHeld());
    // The lock of another destination is another lock.
    QTemporaryDir other;
    const DestinationLock undo = DestinationLock::take(other.path(), DestinationLock::Mode::exclusive, 0);
    QVERIFY(undo.isHeld());
    QVERIFY(run.take().isHeld());
}

// ---- The lock without a file and the names other accounts hold ------------

void DestinationLockTest::namesOtherAccountsHoldArePassedOver_data()
{
    QTest::addColumn<QList<int>>("taken");  // the names another account holds, by number
    QTest::addColumn<bool>("listening");    // it takes connections on them (and so tells whose they are)
    QTest::addColumn<bool>("realAccount");  // the other account is a real one (root only), not stood for
    QTest::addColumn<int>("held");          // the name the job holds; -1: none
    QTest::newRow("the first name, listening") << QList<int>{0} << true << false << 1;
    QTest::newRow("the first name, taking no connection") << QList<int>{0} << false << false << 1;
    QTest::newRow("the first three names") << QList<int>{0, 1, 2} << true << false << 3;
    QTest::newRow("a later name only") << QList<int>{2} << true << false << 0;
    QTest::newRow("every name") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7} << true << false << -1;
    QTest::newRow("every name, taking no connection") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7} << false << false << -1;
    QTest::newRow("the first name, by a real other account") << QList<int>{0} << true << true << 1;
}

// Another account that knows the destination's device and inode takes the
// names of its lock without a file: this account's job does not wait for
// it but takes the next name, saying how many it passed over; when other
// accounts hold every name, it goes on without a lock and says so.
void DestinationLockTest::namesOtherAccountsHoldArePassedOver()
{
    QFETCH(QList<int>, taken);
    QFETCH(bool, listening);
    QFETCH(bool, realAccount);
    QFETCH(int, held);
    if (realAccount && ::getuid() != 0)
        QSKIP("only root can start a process of another account");
    QTemporaryDir dest;
    QList<QByteArray> names;
    for (const int index : std::as_const(taken))
        names.append(jobLockSocketName(dest.path(), index));
    Squatter other(names, listening, realAccount);
    QVERIFY(other.ready());
    const pid_t otherPid = other.pid();
    const auto isOwnHolder = [otherPid](pid_t pid, uid_t account) { return account == ::getuid() && pid != otherPid; };
    int waited = 0;
    DestinationLock lock = DestinationLock::takeForJobIn(
        QString(), dest.path(), [&waited] { ++waited; }, hangGuard(),
        realAccount ? std::function<bool(pid_t, uid_t)>() : isOwnHolder);
    QCOMPARE(waited, 0);
    QVERIFY(!lock.wasBusy());
    const QString refused = QStringLiteral("The folder for this account's destination locks, , is refused (this "
                                           "account has no home folder)");
    if (held < 0) {
        QVERIFY(!lock.isHeld());
        QCOMPARE(lock.refusal(), QStringLiteral("✗ ") + refused
                                     + QStringLiteral("; other accounts hold all 8 names of the lock without a file "
                                                      "that would stand in for it: no lock is taken, so another run "
                                                      "or undo of this account may work in the same destination at "
                                                      "the same time"));
        return;
    }
    QVERIFY(lock.isHeld());
    QString line = QStringLiteral("⚠ ") + refused
        + QStringLiteral(": this account's runs and undos of this destination are kept apart by a lock without a "
                         "file instead");
    if (held > 0)
        line += QStringLiteral(" (%1 of its names held by other accounts passed over)").arg(held);
    QCOMPARE(lock.refusal(), line);
    for (int index = 0; index < 8; ++index)
        QCOMPARE(isNameHeld(jobLockSocketName(dest.path(), index)), index == held || taken.contains(index));
    lock.release();
    QVERIFY(!isNameHeld(jobLockSocketName(dest.path(), held)));
}

void DestinationLockTest::jobsOfThisAccountMeetPastNamesOthersHold_data()
{
    QTest::addColumn<bool>("letGo"); // the other account lets go of its name while the first job works
    QTest::newRow("the other account keeps its name") << false;
    QTest::newRow("the other account lets go of its name meanwhile") << true;
}

// Past a name another account holds, two jobs of this account still meet:
// the second waits for the first, saying so once, also when the other
// account lets go of the name it held while the first job works (the
// second then finds the first job on the next name and lets go of the
// freed one); once the first is done, the next job gets the lock.
void DestinationLockTest::jobsOfThisAccountMeetPastNamesOthersHold()
{
    QFETCH(bool, letGo);
    QTemporaryDir dest;
    Squatter other({jobLockSocketName(dest.path(), 0)}, true, false);
    QVERIFY(other.ready());
    const pid_t otherPid = other.pid();
    const auto isOwnHolder = [otherPid](pid_t pid, uid_t account) { return account == ::getuid() && pid != otherPid; };
    DestinationLock first = DestinationLock::takeForJobIn(QString(), dest.path(), {}, hangGuard(), isOwnHolder);
    QVERIFY(first.isHeld());
    QVERIFY(isNameHeld(jobLockSocketName(dest.path(), 1)));
    if (letGo) {
        other.end();
        QVERIFY(!isNameHeld(jobLockSocketName(dest.path(), 0)));
    }
    int waited = 0;
    const DestinationLock second = DestinationLock::takeForJobIn(
        QString(), dest.path(), [&waited] { ++waited; }, [&waited] { return waited > 0; }, isOwnHolder);
    QVERIFY(!second.isHeld());
    QVERIFY(second.wasBusy());
    QCOMPARE(waited, 1);
    QCOMPARE(isNameHeld(jobLockSocketName(dest.path(), 0)), !letGo);

    first.release();
    const DestinationLock third = DestinationLock::takeForJobIn(QString(), dest.path(), {}, hangGuard(), isOwnHolder);
    QVERIFY(third.isHeld());
    QVERIFY(isNameHeld(jobLockSocketName(dest.path(), letGo ? 0 : 1)));
}

void DestinationLockTest::lockWaitEndsWhenTheProcessIsAskedToEnd_data()
{
    QTest::addColumn<bool>("withoutFile"); // the lock folder is refused: the lock without a file is waited for
    QTest::newRow("the lock file") << false;
    QTest::newRow("the lock without a file") << true;
}

// A job of another process of this account waits for the destination's
// job lock, which this test holds for as long as the job might wait: a
// request to end that process (SIGTERM) ends its wait, as cancelling the
// job does; it does not wait until the lock is let go.
void DestinationLockTest::lockWaitEndsWhenTheProcessIsAskedToEnd()
{
    QFETCH(bool, withoutFile);
    QTemporaryDir home;
    QTemporaryDir dest;
    const QString homePath = withoutFile ? QString() : home.path();
    const DestinationLock held = DestinationLock::takeForJobIn(homePath, dest.path(), {}, {});
    QVERIFY(held.isHeld());
    QCOMPARE(held.refusal().isEmpty(), !withoutFile);

    QProcess waiter;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(lockWaitVariable), homePath + QLatin1Char('\n') + dest.path());
    waiter.setProcessEnvironment(environment);
    waiter.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    waiter.start(QCoreApplication::applicationFilePath(), {});
    const auto ended = qScopeGuard([&waiter] {
        if (waiter.state() != QProcess::NotRunning) {
            waiter.kill();
            waiter.waitForFinished(60000);
        }
    });
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += waiter.readAllStandardOutput()).contains("waiting\n"), 120000);
    waiter.terminate();
    QVERIFY(waiter.waitForFinished(120000));
    QCOMPARE(waiter.exitStatus(), QProcess::NormalExit);
    QCOMPARE(waiter.exitCode(), 0);
    said += waiter.readAllStandardOutput();
    // (QtTest writes its header first.)
    QVERIFY2(said.endsWith("\nwaiting\nstopped\n"), said.constData());
}

// An undo that waits for another run or undo of this account in its
// destination stops when it is cancelled, before it touches a file: the
// copies it would remove stay, and it says why it stopped.
void DestinationLockTest::undoWaitingForItsDestinationEndsOnCancel()
{
    QTemporaryDir base;
    const QString card = base.filePath(QStringLiteral("card"));
    const QString dest = base.filePath(QStringLiteral("dest"));
    QVERIFY(writeFile(card + QStringLiteral("/IMG_20240501_100000.jpg"), "a photo"));
    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {card}, dest, copyOptions()));
    const QStringList copies = photosBelow(dest);
    QCOMPARE(copies.size(), 1);
    const std::optional<UndoManifest> manifest = loadNewestUndoManifest(dest);
    QVERIFY(manifest);

    DestinationLock other = DestinationLock::takeForJob(dest, {}, {});
    QVERIFY(other.isHeld());
    LogCollector log(engine);
    QFuture<QString> undone = engine.undoRun(*manifest);
    QTRY_VERIFY_WITH_TIMEOUT(log.lines.contains(waitingForDestinationLine()), 120000);
    QVERIFY(!undone.isFinished());
    engine.cancelRun();
    QTRY_VERIFY_WITH_TIMEOUT(undone.isFinished() && ended(engine), 120000);
    QCOMPARE(undone.result(), QStringLiteral("Undo stopped — reversed: 0  skipped: 0  failed: 0"));
    QVERIFY(log.lines.contains(QStringLiteral("⚠ Undo stopped before it began: another run or undo of this "
                                              "destination was still working in it")));
    QCOMPARE(photosBelow(dest), copies);
    other.release();
    QVERIFY(undoRunToEnd(engine, *manifest).startsWith(QStringLiteral("Undo complete")));
    QCOMPARE(photosBelow(dest), QStringList());
}

QTEST_GUILESS_MAIN(DestinationLockTest)
#include "tst_destinationlock.moc"
