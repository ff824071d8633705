#pragma once
// The lock that runs and undos of this system share on a destination
// folder (flock on the folder itself, so it holds between processes). A run
// holds it shared from the moment it makes (or finds) the folder of a file
// until that file's temporary copy stands in it; an undo holds it
// exclusively while it removes emptied folders. So an undo never removes a
// folder that a run has just made, or found, for a file it is about to put
// there. File systems without such locks give no lock and no wait; the
// callers then go on as before. Any thread; one object per thread.

#include <QString>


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

    // Takes the lock on the folder `root`, trying for at most `waitMs`
    // milliseconds while someone else holds it the other way. Not held
    // (isHeld() false) when it could not be had.
    static DestinationLock take(const QString &root, Mode mode, int waitMs);

    bool isHeld() const { return m_fd >= 0; }
    // Not held because someone else held it all the while (as opposed to a
    // folder or file system that takes no lock).
    bool wasBusy() const { return m_busy; }
    void release();

private:
    int m_fd = -1;
    bool m_busy = false;
};

// The run's shared lock on `destRoot`, taken before the folder of a file is
// made (or found); the caller keeps it until the file's temporary copy
// stands in the folder.
DestinationLock lockForRunFolder(const QString &destRoot);
