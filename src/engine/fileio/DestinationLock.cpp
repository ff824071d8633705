#include "DestinationLock.h"

#include "FileOperations.h"

#include <QFile>
#include <QThread>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// How long a run waits for an undo to finish removing folders before it
// goes on without the lock: removing a few empty folders takes far less.
constexpr int runWaitMs = 5000;
constexpr int pollMs = 10;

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
    const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

DestinationLock lockForRunFolder(const QString &destRoot)
{
    return DestinationLock::take(destRoot, DestinationLock::Mode::shared, runWaitMs);
}
