#include "RunFolders.h"

#include "FileName.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

RunRoots::RunRoots(const QString &dest, const QStringList &sources)
{
    int error = 0;
    m_destination = FolderHandle::openRoot(dest, error);
    for (const QString &source : sources) {
        FolderHandle handle = FolderHandle::openRoot(source, error);
        if (handle.isOpen())
            m_sources.push_back(std::move(handle));
    }
}

const FolderHandle *RunRoots::sourceOf(const QString &path) const
{
    const QString cleaned = QDir::cleanPath(path);
    const FolderHandle *deepest = nullptr;
    for (const FolderHandle &source : m_sources) {
        if ((cleaned == source.path() || isPathBelow(cleaned, source.path()))
            && (!deepest || source.path().size() > deepest->path().size()))
            deepest = &source;
    }
    return deepest;
}

const QString &WorkFolder::path() const
{
    static const QString none;
    return folder ? folder->path() : none;
}

bool WorkFolder::stands() const
{
    return isOpen() && root && folder->isReachedFrom(*root);
}

WorkFolder openWorkFolder(const std::shared_ptr<const RunRoots> &roots, const QString &path, bool inDestination,
                          bool create, int &error, QStringList *created)
{
    WorkFolder work;
    work.roots = roots;
    error = EBADF;
    if (!roots)
        return work;
    work.root = inDestination ? &roots->destination() : roots->sourceOf(parentPath(QDir::cleanPath(path)));
    if (!work.root || !work.root->isOpen()) {
        work.root = nullptr;
        error = ENOENT;
        return work;
    }
    FolderHandle folder = work.root->walkTo(parentPath(QDir::cleanPath(path)), create, error, created);
    if (folder.isOpen())
        work.folder = std::make_shared<const FolderHandle>(std::move(folder));
    return work;
}

WorkFolder destinationFolder(const std::shared_ptr<const RunRoots> &roots, const QString &dest)
{
    int error = 0;
    if (!roots)
        return openFolderAsGiven(dest, error);
    WorkFolder work;
    work.roots = roots;
    if (!roots->destination().isOpen())
        return work;
    work.root = &roots->destination();
    FolderHandle folder = work.root->walk({}, false, error);
    if (folder.isOpen())
        work.folder = std::make_shared<const FolderHandle>(std::move(folder));
    return work;
}

WorkFolder openFolderAsGiven(const QString &path, int &error)
{
    WorkFolder work;
    FolderHandle folder = FolderHandle::openRoot(QDir(path).absolutePath(), error);
    if (folder.isOpen()) {
        work.folder = std::make_shared<const FolderHandle>(std::move(folder));
        work.root = work.folder.get();
    }
    return work;
}

bool readInSourceFolder(const std::shared_ptr<const RunRoots> &roots, const QString &path,
                        const std::function<void()> &read)
{
    if (!roots || !roots->sourceOf(parentPath(QDir::cleanPath(path)))) {
        read();
        return true;
    }
    int error = 0;
    const WorkFolder folder = openWorkFolder(roots, path, false, false, error);
    if (!folder.isOpen())
        return false;
    const WorkFolderAnchors anchored(folder);
    read();
    return true;
}

WorkFolderAnchors::WorkFolderAnchors(const WorkFolder &first, const WorkFolder &second)
{
    if (first.isOpen())
        m_first.emplace(*first.folder);
    if (second.isOpen())
        m_second.emplace(*second.folder);
}

QString pathThroughFolder(const QString &path)
{
    const QString cleaned = QDir::cleanPath(path);
    const int fd = anchoredFolderFd(parentPath(cleaned));
    if (fd < 0)
        return path;
    const QString folder = QStringLiteral("/proc/%1/fd/%2").arg(qint64(::getpid())).arg(fd);
    struct stat shown {};
    struct stat held {};
    // The descriptor as /proc shows it must be the folder itself (no /proc,
    // or one that hides it: the path as it is).
    if (::stat(QFile::encodeName(folder).constData(), &shown) != 0 || ::fstat(fd, &held) != 0
        || shown.st_dev != held.st_dev || shown.st_ino != held.st_ino)
        return path;
    return folder + QLatin1Char('/') + lastPathComponent(cleaned);
}
