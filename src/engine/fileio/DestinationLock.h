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
// this account's own and writable by no other account; a place someone
// else made is refused and said, never used. So another account that can
// read the destination can neither hold the locks nor slow a run down.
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
// Where no private folder can be had, or the file system takes no such
// locks, there is no lock and no wait; the callers then go on as before,
// saying so (refusal()) when the folder was refused.
// Any thread; one object per thread.

#include <QString>

#include <functional>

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

    bool isHeld() const { return m_fd >= 0; }
    // Not held because someone else held it all the while (as opposed to a
    // folder or file system that takes no lock).
    bool wasBusy() const { return m_busy; }
    // Not held because the lock folder was refused: the "✗" line that says
    // why (takeForJob() only); empty otherwise.
    const QString &refusal() const { return m_refusal; }
    void release();

private:
    int m_fd = -1;
    bool m_busy = false;
    QString m_refusal;
};

// The run's shared lock on `destRoot`, taken before the folder of a file is
// made (or found); the caller keeps it until the file's temporary copy
// stands in the folder.
DestinationLock lockForRunFolder(const QString &destRoot);

// The line a run or undo says once when it waits for the job lock.
QString waitingForDestinationLine();

// The private folder that holds this account's destination locks (made when
// missing, mode 0700), or empty when none can be had. For tests.
QString destinationLockFolder();
// The lock folder below `home` (made where missing) as above: its path, or
// the "✗" line that refuses it. For tests.
QString openDestinationLockFolderIn(const QString &home);

// Earlier versions kept this account's locks in "brindell" in the runtime
// folder ($XDG_RUNTIME_DIR) or in "brindell-locks-<uid>" in the temporary
// folder. Such a folder is removed, with its lock files, when it is this
// account's own folder (not a link), holds nothing but lock files of this
// account, and no process holds any of them; otherwise it is left as it is.
// Done once per process before the first lock is taken; for tests with the
// folders given.
void removeOldLockFolders(const QString &runtimeFolder, const QString &tempFolder);
