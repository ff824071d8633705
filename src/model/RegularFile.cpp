/*
 * Checks and opens files by name so that only regular files are read, and reads or writes whole
 * byte arrays through raw descriptors. openRegularFile() is the shared gate: lstat on the name, an
 * open that follows no link, then fstat on the descriptor. readRegularFile(path) and
 * openRegularFileForReading() are built on that gate, and the helpers translate a refused file
 * type into an errno and an errno into a read outcome. RegularFileDescriptor owns one descriptor
 * and closes it once, handing ownership on by setting the source to -1. The /proc helpers name an
 * open descriptor as a path; the checked form returns it only when that path shows the same device
 * and inode.
 */
#include "RegularFile.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The errno that openRegularFile() gives for what stands at a name.
int refusalFor(mode_t mode)
{
    // Links are tested first because lstat reports the link itself, and a link gets ELOOP, the
    // same errno O_NOFOLLOW gives.
    if (S_ISLNK(mode))
        return ELOOP;
    if (S_ISDIR(mode))
        return EISDIR;
    // Any other type that is neither link, folder nor regular file, such as a pipe, socket or
    // device, gets EINVAL.
    return EINVAL;
}

// ENOENT and ENOTDIR mean nothing is there, and the three refusal errnos mean a non-regular file.
// Any other errno, for example EACCES, counts as unreadable.
RegularFileRead::Outcome outcomeOf(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return RegularFileRead::Outcome::missing;
    case ELOOP:
    case EISDIR:
    case EINVAL:
        return RegularFileRead::Outcome::notRegular;
    default:
        return RegularFileRead::Outcome::unreadable;
    }
}

} // namespace

bool isRegularFile(const QString &path)
{
    struct stat status {};
    // stat follows links, so a link to a regular file counts as regular. An empty path returns
    // false before any system call.
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

bool writeFully(int fd, const QByteArray &bytes, int &error)
{
    error = 0;
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // Short writes move the pointer on: with 100 bytes left, a write of 60 leaves 40 for the
        // next call.
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        // A write that takes nothing is reported as ENOSPC, which keeps the loop from spinning for
        // ever.
        if (written <= 0) {
            error = written < 0 ? errno : ENOSPC;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

bool writeFully(int fd, const QByteArray &bytes)
{
    int error = 0;
    return writeFully(fd, bytes, error);
}

RegularFileDescriptor::RegularFileDescriptor(RegularFileDescriptor &&other) noexcept
    : m_fd(other.m_fd), m_size(other.m_size)
{
    // Setting the source to -1 keeps its destructor from closing the descriptor this object now
    // owns.
    other.m_fd = -1;
}

RegularFileDescriptor &RegularFileDescriptor::operator=(RegularFileDescriptor &&other) noexcept
{
    // Without this guard, a self-move would close its own descriptor and then keep the closed
    // number.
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

QString descriptorPath(int fd)
{
    return QStringLiteral("/proc/self/fd/") + QString::number(fd);
}

QString processDescriptorPath(int fd)
{
    // The numeric pid is used rather than "self", so another process that opens this path reaches
    // this process's descriptor.
    return QStringLiteral("/proc/%1/fd/%2").arg(qint64(::getpid())).arg(fd);
}

std::optional<QString> checkedProcessDescriptorPath(int fd, const struct stat &held)
{
    const QString name = processDescriptorPath(fd);
    struct stat shown {};
    // Comparing device and inode yields nothing when /proc is missing, hides the entry or shows
    // some other file there.
    if (::stat(QFile::encodeName(name).constData(), &shown) != 0 || shown.st_dev != held.st_dev
        || shown.st_ino != held.st_ino)
        return std::nullopt;
    return name;
}

std::optional<QString> checkedProcessDescriptorPath(int fd)
{
    struct stat held {};
    // If fstat fails, for example because fd is not open, there is nothing to compare, so the
    // result is empty.
    if (::fstat(fd, &held) != 0)
        return std::nullopt;
    return checkedProcessDescriptorPath(fd, held);
}

RegularFileDescriptor openRegularFileForReading(const QString &path)
{
    int error = 0;
    const int fd = openRegularFile(path, error);
    if (fd < 0)
        return {};
    struct stat status {};
    // The size comes from fstat on the open descriptor, so it describes the file actually opened.
    // On failure the descriptor is closed and a not-open object is returned.
    if (::fstat(fd, &status) != 0) {
        ::close(fd);
        return {};
    }
    return RegularFileDescriptor(fd, qint64(status.st_size));
}

int openRegularFile(const QString &path, int &error)
{
    error = 0;
    if (path.isEmpty()) {
        error = ENOENT;
        return -1;
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    // The errno of lstat, such as ENOENT or EACCES, is passed on as it is.
    if (::lstat(name.constData(), &status) != 0) {
        error = errno;
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        error = refusalFor(status.st_mode);
        return -1;
    }
    int fd = -1;
    do {
        // O_NOFOLLOW makes the open fail if a link was put at the name after lstat, and O_NONBLOCK
        // keeps a pipe put there from blocking the open. The open is retried after a signal
        // interrupts it.
        fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    // This catches a name replaced between lstat and open. If fstat itself failed, st_mode still
    // holds lstat's regular mode, so fstat's errno is reported; otherwise the new type's refusal
    // is reported.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        error = S_ISREG(status.st_mode) ? errno : refusalFor(status.st_mode);
        ::close(fd);
        return -1;
    }
    return fd;
}

RegularFileRead readRegularFile(int fd, qint64 maxBytes)
{
    RegularFileRead result;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        result.outcome = RegularFileRead::Outcome::notRegular;
        return result;
    }
    // A file already over the cap at open is refused without reading: one byte more than
    // recordFileCap gives tooLarge.
    if (status.st_size > maxBytes) {
        result.outcome = RegularFileRead::Outcome::tooLarge;
        return result;
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(status.st_size));
    // Reading goes on until read returns 0 rather than stopping at st_size, so growth after the
    // fstat is still measured against the cap.
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            result.outcome = RegularFileRead::Outcome::unreadable;
            return result;
        }
        if (got == 0)
            break;
        // A file that grew while it was read is judged by what it holds now.
        if (bytes.size() + got > maxBytes) {
            result.outcome = RegularFileRead::Outcome::tooLarge;
            return result;
        }
        bytes.append(buffer, qsizetype(got));
    }
    // For an empty file the first read returns 0, so the outcome is read with empty bytes.
    result.outcome = RegularFileRead::Outcome::read;
    result.bytes = std::move(bytes);
    return result;
}

RegularFileRead readRegularFile(const QString &path, qint64 maxBytes)
{
    int error = 0;
    const int fd = openRegularFile(path, error);
    if (fd < 0) {
        RegularFileRead refused;
        refused.outcome = outcomeOf(error);
        return refused;
    }
    // The descriptor is closed here whatever the read's outcome.
    RegularFileRead result = readRegularFile(fd, maxBytes);
    ::close(fd);
    return result;
}
