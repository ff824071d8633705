#pragma once
// The locks that this account's runs and undos share on a destination
// folder, named by the destination's device and inode. They lie in
// ~/.local/state/brindell/locks, the home folder taken from the account
// database, not from the environment: every login of this account (the
// desktop, su, sudo, cron) finds the same folder, with or without a desktop
// session, so a run started from any of them waits for the others. (The
// runtime folder /run/user/<uid> exists only while a session is open: a run
// from cron and a desktop run started after it would lock in two places.)
// Each folder below home is opened without following a link and must be
// this account's own and writable by no other account (writable by the
// account's own private group is fine, as umask 002 leaves them where each
// account has a group of its own: AccountGroup.h); a place someone else
// made is refused and said, never used. So another account that can read
// the destination can neither hold the locks nor slow a run down.
//
// Two locks per destination:
// - the folder lock: a run holds it shared from the moment it makes (or
//   finds) the folder of a file until that file's temporary copy stands in
//   it; an undo holds it exclusively while it removes emptied folders. So an
//   undo never removes a folder that a run has just made, or found, for a
//   file it is about to put there.
// - the job lock: a real run and an undo hold it exclusively from start to
//   end, so two of this account's runs (or a run and an undo) never work in
//   one destination at once; a second one waits, saying so once.
//
// Where no private folder can be had (a link, a folder others can write
// to, no home folder), or its file system takes no such locks, the job lock
// is still taken, as a lock without a file: a Unix socket bound to the
// abstract name "brindell-<uid>-dest-<device>-<inode>.job" (Linux; only one
// socket can hold a name, and the name goes with the socket, also when the
// process is killed). refusal() then holds the "⚠" line that says so. The
// holder listens on its socket, and a job that finds the name taken
// connects to it and asks the kernel whose it is (SO_PEERCRED): it waits
// only for a holder of this account. Any account can bind any name, so a
// name held by another account (or by a socket that takes no connection
// for a few seconds) is passed over for the next one, "….job-1",
// "….job-2" and so on, up to 8 names. Every job of this account walks the
// same names in the same order, so two of them meet on the first name no
// other account holds; and a job that took a name goes on only once no
// other job of this account holds any of the others (one another account
// let go of meanwhile never lets two in). When other accounts hold all the
// names, or even that lock cannot be had, a job goes on without a lock,
// with a "✗" line saying so. Processes in separate network namespaces
// (sandboxes) do not see each other's names. The folder lock has no such
// fallback: it is needed only while a run and an undo overlap, which the
// job lock prevents.
//
// A job's wait for the job lock ends when its `stop` says so and when the
// process is asked to end (TerminationSignals::requested()).
// Any thread; one object per thread.

#include <QByteArray>
#include <QString>

#include <functional>

#include <sys/types.h>

class DestinationLock
{
public:
    enum class Mode { shared, exclusive };

    DestinationLock() = default;
    DestinationLock(DestinationLock &&other) noexcept;
    DestinationLock &operator=(DestinationLock &&other) noexcept;
    ~DestinationLock();
    DestinationLock(const DestinationLock &) = delete;
    DestinationLock &operator=(const DestinationLock &) = delete;

    // Takes the folder lock of the destination `root`, trying for at most
    // `waitMs` milliseconds while someone else holds it the other way. Not
    // held (isHeld() false) when it could not be had.
    static DestinationLock take(const QString &root, Mode mode, int waitMs);

    // Takes the job lock of the destination `root`, waiting as long as
    // another run or undo of this account holds it: `waiting` is called once
    // when the wait begins; `stop` is asked while it waits and ends the wait
    // (not held then). A `root` that is not there has no folder to name the
    // lock after and gets none: a real run makes its destination first.
    static DestinationLock takeForJob(const QString &root, const std::function<void()> &waiting,
                                      const std::function<bool()> &stop);
    // The same with the lock folder below `home` instead of this account's
    // home folder, and (when given) `isOwnHolder` telling by its process id
    // and account whether a process that holds a lock without a file is one
    // of this account's jobs, instead of by its account alone. For tests,
    // which cannot run as another account.
    static DestinationLock takeForJobIn(const QString &home, const QString &root, const std::function<void()> &waiting,
                                        const std::function<bool()> &stop,
                                        const std::function<bool(pid_t, uid_t)> &isOwnHolder = {});

    bool isHeld() const { return m_fd >= 0; }
    // Not held because someone else held it all the while (as opposed to a
    // folder or file system that takes no lock).
    bool wasBusy() const { return m_busy; }
    // The lock folder was refused or takes no locks (takeForJob() only): the
    // "⚠" line that says so when the lock without a file is held instead,
    // the "✗" line when no lock is held; empty otherwise.
    const QString &refusal() const { return m_refusal; }
    void release();

private:
    friend class RunFolderLock;
    // Locks the open lock file `fd` (taking it over; -1: none) as take() does.
    static DestinationLock lockOpenFile(int fd, Mode mode, int waitMs);
    static DestinationLock takeJobLock(const QString *home, const QString &root, const std::function<void()> &waiting,
                                        const std::function<bool()> &stop,
                                        const std::function<bool(pid_t, uid_t)> &isOwnHolder);

    int m_fd = -1;
    bool m_busy = false;
    QString m_refusal;
};

// The run's shared lock on `destRoot`, taken before the folder of a file is
// made (or found); the caller keeps it until the file's temporary copy
// stands in the folder.
DestinationLock lockForRunFolder(const QString &destRoot);

// The same lock as a run takes it for each of its files: the lock folder is
// found, checked and held open once, when the run sets this up, so each
// file's lock is then an open, a look and a lock in that folder, not a walk
// from the home folder. Where no lock folder could be had, take() holds
// nothing, as lockForRunFolder() does then. Any thread.
class RunFolderLock
{
public:
    explicit RunFolderLock(const QString &destRoot);
    ~RunFolderLock();
    RunFolderLock(const RunFolderLock &) = delete;
    RunFolderLock &operator=(const RunFolderLock &) = delete;

    DestinationLock take() const;

private:
    int m_folderFd = -1;
    QByteArray m_fileName;
};

// The line a run or undo says once when it waits for the job lock.
QString waitingForDestinationLine();

// The abstract name (without its leading NUL) number `index` (0 the first)
// of the lock without a file of the destination `root`; empty when `root`
// is no folder. For tests.
QByteArray jobLockSocketName(const QString &root, int index);

// The private folder that holds this account's destination locks (made when
// missing, mode 0700), or empty when none can be had. For tests.
QString destinationLockFolder();
// The lock folder below `home` (made where missing) as above: its path, or
// "✗ " and the reason it is refused. For tests.
QString openDestinationLockFolderIn(const QString &home);

// Earlier versions kept this account's locks in "brindell" in the runtime
// folder ($XDG_RUNTIME_DIR) or in "brindell-locks-<uid>" in the temporary
// folder. Such a folder is removed, with its lock files, when it is this
// account's own folder (not a link), holds nothing but lock files of this
// account, and no process holds any of them; otherwise it is left as it is.
// Done once per process before the first lock is taken; for tests with the
// folders given.
void removeOldLockFolders(const QString &runtimeFolder, const QString &tempFolder);
