#pragma once
// The tests the readers make before they read a file, and the one way to
// read a file that someone else may have put there (a manifest or journal in
// a destination, a sidecar on a card, an imported undo file).
//
// Only regular files are read. Opening a named pipe waits for a writer for
// ever, and a device can be read without end; a scan of network storage does
// not look at an item's type, so such items can reach the readers under a
// photo's name. Everything here may be called from any thread.

#include <QByteArray>
#include <QString>

#include <optional>

struct stat;

// True when `path` names a regular file, after following links. False for
// folders, pipes, sockets, devices, dangling links and paths that cannot be
// looked at.
bool isRegularFile(const QString &path);

// The most a manifest or a journal found in a destination may hold; a larger
// one is passed over unread.
inline constexpr qint64 recordFileCap = 64LL * 1024 * 1024;

// Opens `path` for reading when it is a regular file and not a link: the
// name is looked at first (lstat), opened with O_RDONLY | O_NOFOLLOW |
// O_NONBLOCK | O_CLOEXEC (never waiting for a writer on a pipe), and the
// descriptor is looked at again (fstat), since the name may have changed in
// between. Returns the descriptor, or -1 with `error` set: ENOENT nothing
// there, ELOOP a link, EINVAL a pipe, socket or device, EISDIR a folder, or
// the errno of the failed call. The caller closes the descriptor.
int openRegularFile(const QString &path, int &error);

// What readRegularFile() found.
struct RegularFileRead {
    enum class Outcome {
        read,       // `bytes` holds the whole file
        missing,    // nothing at the path
        notRegular, // a link, folder, pipe, socket or device: left alone
        tooLarge,   // more than the cap: not read
        unreadable, // it could not be opened or read
    };
    Outcome outcome = Outcome::unreadable;
    QByteArray bytes;

    bool ok() const { return outcome == Outcome::read; }
};

// Reads the whole regular file at `path` (opened as openRegularFile() does)
// when it holds at most `maxBytes` bytes; a file that grows past the cap
// while it is read counts as too large.
RegularFileRead readRegularFile(const QString &path, qint64 maxBytes);
// The same for a descriptor already open (read from its current offset).
RegularFileRead readRegularFile(int fd, qint64 maxBytes);

// Writes all of `bytes` to `fd`, going on after short writes and after
// writes that a signal interrupted. False when a write fails, with `error`
// set to its errno (ENOSPC when a write took nothing).
bool writeFully(int fd, const QByteArray &bytes, int &error);
// The same, when the caller has no use for the errno.
bool writeFully(int fd, const QByteArray &bytes);

// A read-only descriptor of a regular file that the system did not write
// itself (media, sidecars), opened as openRegularFile() does. Closed when
// the object goes.
class RegularFileDescriptor
{
public:
    RegularFileDescriptor() = default;
    explicit RegularFileDescriptor(int fd, qint64 size) : m_fd(fd), m_size(size) {}
    RegularFileDescriptor(RegularFileDescriptor &&other) noexcept;
    RegularFileDescriptor &operator=(RegularFileDescriptor &&other) noexcept;
    RegularFileDescriptor(const RegularFileDescriptor &) = delete;
    RegularFileDescriptor &operator=(const RegularFileDescriptor &) = delete;
    ~RegularFileDescriptor();

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // The file's size when it was opened.
    qint64 size() const { return m_size; }

private:
    int m_fd = -1;
    qint64 m_size = 0;
};

// The name "/proc/self/fd/N" of the open descriptor `fd`: a library that
// only takes a path opens through it the very file that was checked and
// opened, whatever stands at the original name by then.
QString descriptorPath(int fd);
// The name "/proc/<pid>/fd/N" of the open descriptor `fd`: unlike
// descriptorPath() it leads to the same file for another process (an
// outside tool this process starts) as for this one.
QString processDescriptorPath(int fd);
// The same, only when /proc shows there the very file `held` (what fstat()
// says of `fd`); nothing without /proc, or with one that hides it.
std::optional<QString> checkedProcessDescriptorPath(int fd, const struct stat &held);
// The same, looking at `fd` first.
std::optional<QString> checkedProcessDescriptorPath(int fd);

// Opens `path` as openRegularFile() does. Not open when the path names no
// regular file (a link, a folder, a pipe, a socket, a device), does not
// exist or cannot be opened.
RegularFileDescriptor openRegularFileForReading(const QString &path);
