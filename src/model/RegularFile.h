#pragma once
// The test the readers make before they open a file: only regular files are
// read. Opening a named pipe waits for a writer for ever, and a device can be
// read without end; a scan of network storage does not look at an item's
// type, so such items can reach the readers under a photo's name. Any
// thread.

#include <QByteArray>
#include <QString>

// True when `path` names a regular file, after following links. False for
// folders, pipes, sockets, devices, dangling links and paths that cannot be
// looked at.
bool isRegularFile(const QString &path);

// A read-only descriptor of a file that the system did not write itself
// (media, sidecars): opened with O_RDONLY | O_NOFOLLOW | O_NONBLOCK |
// O_CLOEXEC, so that neither a link nor a named pipe is followed or waited
// on, and then checked with fstat to be a regular file (the name can change
// between a look and the open). Closed when the object goes.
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

// Opens `path` as above. Not open when the path names no regular file (a
// link, a folder, a pipe, a socket, a device), does not exist or cannot be
// opened.
RegularFileDescriptor openRegularFileForReading(const QString &path);

// The whole content of a regular file, read through
// openRegularFileForReading(), but only when it holds at most `maxBytes`
// bytes: a larger file is not read at all (and one that grows past the cap
// while it is read is dropped).
struct CappedFileRead {
    enum class Status {
        ok,
        missing,    // no entry of that name
        unreadable, // not a regular file, or open or read failed
        tooLarge,   // more than maxBytes bytes
    };
    Status status = Status::unreadable;
    QByteArray bytes; // the content when status is ok
};
CappedFileRead readCappedRegularFile(const QString &path, qint64 maxBytes);
