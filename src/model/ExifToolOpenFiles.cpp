#include "ExifToolOpenFiles.h"

#include "RegularFile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The extension of `name` when it is made of ASCII letters and digits only
// (at most 16 of them); empty otherwise.
QString plainExtension(const QString &name)
{
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash + 1 || dot + 1 >= name.size() || name.size() - dot - 1 > 16)
        return {};
    const QString extension = name.mid(dot + 1);
    for (const QChar c : extension) {
        if (c.unicode() > 0x7f || !c.isLetterOrNumber())
            return {};
    }
    return extension;
}

// The folders are named after the process that made them.
constexpr char folderPrefix[] = "brindell-exiftool-";

// Removes the folders that processes of this account which no longer run
// (killed while ExifTool read) left in `temp`: only folders of this account
// named after a process that is gone, and in them only links.
void removeFoldersOfEndedProcesses(const QByteArray &temp)
{
    const int tempFd = ::open(temp.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tempFd < 0)
        return;
    DIR *entries = ::fdopendir(::dup(tempFd));
    if (!entries) {
        ::close(tempFd);
        return;
    }
    QList<QByteArray> ended;
    while (const dirent *entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(folderPrefix))
            continue;
        const QByteArray rest = name.mid(qsizetype(sizeof folderPrefix) - 1);
        bool isNumber = false;
        const qint64 pid = rest.left(rest.indexOf('-')).toLongLong(&isNumber);
        if (isNumber && pid > 0 && pid != ::getpid() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            ended.append(name);
    }
    ::closedir(entries);
    for (const QByteArray &name : std::as_const(ended)) {
        const int folder = ::openat(tempFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat status {};
        if (folder < 0)
            continue;
        if (::fstat(folder, &status) != 0 || status.st_uid != ::geteuid() || !S_ISDIR(status.st_mode)) {
            ::close(folder);
            continue;
        }
        if (DIR *links = ::fdopendir(::dup(folder))) {
            while (const dirent *entry = ::readdir(links)) {
                struct stat link {};
                if (::fstatat(folder, entry->d_name, &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode))
                    (void)::unlinkat(folder, entry->d_name, 0);
            }
            ::closedir(links);
        }
        ::close(folder);
        (void)::unlinkat(tempFd, name.constData(), AT_REMOVEDIR);
    }
    ::close(tempFd);
}

} // namespace

ExifToolOpenFiles::~ExifToolOpenFiles()
{
    if (m_folderFd < 0)
        return;
    for (const QByteArray &name : std::as_const(m_names))
        (void)::unlinkat(m_folderFd, name.constData(), 0);
    ::close(m_folderFd);
    // Removes only an empty folder: whatever stands at the path by now is
    // left alone unless it is empty.
    (void)::rmdir(m_folderPath.constData());
}

bool ExifToolOpenFiles::makeFolder()
{
    if (m_folderFd >= 0)
        return true;
    const QByteArray temp = QFile::encodeName(QDir::tempPath());
    static std::once_flag swept;
    std::call_once(swept, [&temp] { removeFoldersOfEndedProcesses(temp); });
    QByteArray path = temp + '/' + folderPrefix + QByteArray::number(qint64(::getpid())) + "-XXXXXX";
    if (!::mkdtemp(path.data()))
        return false;
    int fd = -1;
    do {
        fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    struct stat status {};
    // The folder mkdtemp() made: this account's, and nobody else may change
    // what is in it.
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()
        || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        if (fd >= 0)
            ::close(fd);
        (void)::rmdir(path.constData());
        return false;
    }
    const std::optional<QString> through = checkedProcessDescriptorPath(fd, status);
    if (!through) {
        ::close(fd);
        (void)::rmdir(path.constData());
        return false;
    }
    m_folderFd = fd;
    m_folderPath = path;
    m_folderThrough = *through;
    return true;
}

std::optional<QString> ExifToolOpenFiles::nameFor(int fd, const QString &originalName)
{
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    const std::optional<QString> target = checkedProcessDescriptorPath(fd, status);
    if (!target || !makeFolder())
        return std::nullopt;
    const QString extension = plainExtension(originalName);
    QString name = QString::number(m_names.size());
    if (!extension.isEmpty())
        name += QLatin1Char('.') + extension;
    const QByteArray encoded = QFile::encodeName(name);
    if (::symlinkat(QFile::encodeName(*target).constData(), m_folderFd, encoded.constData()) != 0)
        return std::nullopt;
    m_names.append(encoded);
    const QString handed = m_folderThrough + QLatin1Char('/') + name;
    // The name leads to the open file.
    struct stat shown {};
    if (::stat(QFile::encodeName(handed).constData(), &shown) != 0 || shown.st_dev != status.st_dev
        || shown.st_ino != status.st_ino)
        return std::nullopt;
    return handed;
}
