#include "RegularFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool isRegularFile(const QString &path)
{
    struct stat status {};
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

RegularFileDescriptor::RegularFileDescriptor(RegularFileDescriptor &&other) noexcept
    : m_fd(other.m_fd), m_size(other.m_size)
{
    other.m_fd = -1;
}

RegularFileDescriptor &RegularFileDescriptor::operator=(RegularFileDescriptor &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        m_size = other.m_size;
        other.m_fd = -1;
    }
    return *this;
}

RegularFileDescriptor::~RegularFileDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

RegularFileDescriptor openRegularFileForReading(const QString &path)
{
    if (path.isEmpty())
        return {};
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return {};
    }
    return RegularFileDescriptor(fd, qint64(status.st_size));
}

namespace {

// Reads up to `limit` bytes from the descriptor's current position; nothing
// on a read error.
std::optional<QByteArray> readUpTo(int fd, qint64 limit)
{
    QByteArray bytes;
    constexpr qint64 block = 1 << 20;
    while (bytes.size() < limit) {
        const qsizetype had = bytes.size();
        const qint64 want = std::min(block, limit - had);
        bytes.resize(had + want);
        const ssize_t got = ::read(fd, bytes.data() + had, size_t(want));
        if (got < 0 && errno == EINTR) {
            bytes.resize(had);
            continue;
        }
        if (got < 0)
            return std::nullopt;
        bytes.resize(had + got);
        if (got == 0)
            break;
    }
    return bytes;
}

} // namespace

CappedFileRead readCappedRegularFile(const QString &path, qint64 maxBytes)
{
    using Status = CappedFileRead::Status;
    struct stat status {};
    if (path.isEmpty())
        return {Status::missing, {}};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return {errno == ENOENT ? Status::missing : Status::unreadable, {}};
    const RegularFileDescriptor file = openRegularFileForReading(path);
    if (!file.isOpen())
        return {Status::unreadable, {}};
    if (file.size() > maxBytes)
        return {Status::tooLarge, {}};
    // One byte more than the cap tells a file that grew while it was read.
    std::optional<QByteArray> bytes = readUpTo(file.fd(), maxBytes + 1);
    if (!bytes)
        return {Status::unreadable, {}};
    if (bytes->size() > maxBytes)
        return {Status::tooLarge, {}};
    return {Status::ok, std::move(*bytes)};
}
