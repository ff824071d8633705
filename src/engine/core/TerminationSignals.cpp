#include "TerminationSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int handledSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The pipe's write end, read by the handler; -1 while no object holds it.
std::atomic<int> writeEnd{-1};
int readEnd = -1;
// Set by the handler; a lock-free atomic, so the handler may set it.
std::atomic<bool> endRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onTerminationSignal(int signalNumber)
{
    const int savedErrno = errno;
    endRequested.store(true, std::memory_order_relaxed);
    const int fd = writeEnd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signalNumber);
        // Nothing to do when the pipe is full: requests are already waiting.
        [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
    }
    errno = savedErrno;
}

bool installHandlers()
{
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: a second request of the same kind takes the default way.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int signalNumber : handledSignals)
        if (::sigaction(signalNumber, &action, nullptr) != 0)
            return false;
    return true;
}

void restoreDefaults()
{
    for (int signalNumber : handledSignals)
        std::signal(signalNumber, SIG_DFL);
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    if (writeEnd.load() >= 0)
        return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readEnd = fds[0];
    endRequested.store(false);
    writeEnd.store(fds[1]);
    if (!installHandlers()) {
        restoreDefaults();
        writeEnd.store(-1);
        ::close(fds[0]);
        ::close(fds[1]);
        readEnd = -1;
        return;
    }
    m_installed = true;
    m_notifier = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::drain);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_installed)
        return;
    restoreDefaults();
    const int fd = writeEnd.exchange(-1);
    delete m_notifier;
    ::close(fd);
    ::close(readEnd);
    readEnd = -1;
}

bool TerminationSignals::requested()
{
    return endRequested.load(std::memory_order_relaxed);
}

void TerminationSignals::drain()
{
    unsigned char numbers[16];
    for (;;) {
        const ssize_t count = ::read(readEnd, numbers, sizeof numbers);
        if (count <= 0)
            return; // empty (EAGAIN) or closed
        for (ssize_t i = 0; i < count; ++i)
            emit received(numbers[i]);
    }
}
