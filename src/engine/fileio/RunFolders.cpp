/*
 * Opens the run's destination and source roots as folder descriptors and gives each file act a
 * WorkFolder: the root its path lies below, and a descriptor of its parent folder reached by a
 * walk from that root. RunRoots keeps up to 32 walked folders in a list guarded by a mutex, with
 * the most recently used at the end, and hands a kept one out again only after it checks that its
 * path still leads to it. WorkFolderAnchors keeps folders anchored for the length of an act, and
 * the last helpers build paths through where a descriptor now is.
 */
#include "RunFolders.h"

#include "FileName.h"
#include "FileOperations.h"
#include "RegularFile.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folders held open: enough for the folders that the readers and copies
// ahead and the run's thread are in at once, far below the limit of open
// descriptors.
constexpr std::size_t heldSourceFolders = 32;

// Whether `folder`'s path, looked up from `root` (which it lies below), leads
// to `folder` itself: same device and inode. Whatever way the path takes,
// the reads go through the held descriptor, which a walk without links
// opened: they never reach another folder. (An act there looks once more
// with WorkFolder::stands(), which follows no link on the way.)
bool stillStandsBelow(const FolderHandle &folder, const FolderHandle &root)
{
    // The length of the root's path plus its separator, so mid(skip) is the folder's path below
    // the root: root "/a/b" and folder "/a/b/c/d" give skip 5 and "c/d"; root "/" gives skip 1.
    const qsizetype skip = root.path().endsWith(QLatin1Char('/')) ? root.path().size() : root.path().size() + 1;
    // The root itself has no path below it, so only the two identities are compared.
    if (folder.path() == root.path())
        return folder.device() == root.device() && folder.inode() == root.inode();
    struct stat status {};
    // The last name is not followed, so a link now standing at the folder's name fails the S_ISDIR
    // test.
    return ::fstatat(root.fd(), QFile::encodeName(folder.path().mid(skip)).constData(), &status,
                     AT_SYMLINK_NOFOLLOW)
        == 0
        && S_ISDIR(status.st_mode) && status.st_dev == folder.device() && status.st_ino == folder.inode();
}

} // namespace

RunRoots::RunRoots(const QString &dest, const QStringList &sources)
{
    // A source that cannot be opened is left out, and sourceOf() then finds no root for paths
    // below it.
    int error = 0;
    m_destination = FolderHandle::openRoot(dest, m_destinationError);
    for (const QString &source : sources) {
        FolderHandle handle = FolderHandle::openRoot(source, error);
        if (handle.isOpen())
            m_sources.push_back(std::move(handle));
    }
}

bool RunRoots::destinationStands() const
{
    struct stat status {};
    // True only while the destination's path still names the folder with the device and inode
    // taken when its descriptor was opened.
    return m_destination.isOpen() && FileOperations::current().status(m_destination.path(), status, true) == 0
        && S_ISDIR(status.st_mode) && status.st_dev == m_destination.device()
        && status.st_ino == m_destination.inode();
}

RunRoots::RunRoots(const FolderHandle &destination, const QStringList &sources)
{
    // A second descriptor of the very folder (a walk of no step).
    m_destination = destination.walk({}, false, m_destinationError);
    int error = 0;
    for (const QString &source : sources) {
        FolderHandle handle = FolderHandle::openRoot(source, error);
        if (handle.isOpen())
            m_sources.push_back(std::move(handle));
    }
}

const FolderHandle *RunRoots::sourceOf(const QString &path) const
{
    // Of all sources containing the path, the one with the longest path wins, so nested sources go
    // to the innermost: sources "/p" and "/p/q" with "/p/q/r" give "/p/q".
    const QString cleaned = QDir::cleanPath(path);
    const FolderHandle *deepest = nullptr;
    for (const FolderHandle &source : m_sources) {
        if ((cleaned == source.path() || isPathBelow(cleaned, source.path()))
            && (!deepest || source.path().size() > deepest->path().size()))
            deepest = &source;
    }
    return deepest;
}

std::shared_ptr<const FolderHandle> RunRoots::sourceFolder(const FolderHandle &root, const QString &path,
                                                           int &error) const
{
    return heldFolder(root, path, false, error);
}

std::shared_ptr<const FolderHandle> RunRoots::heldFolder(const FolderHandle &root, const QString &path, bool create,
                                                         int &error, QStringList *created) const
{
    const QString cleaned = QDir::cleanPath(path);
    const auto same = [&](const HeldFolder &entry) { return entry.root == &root && entry.path == cleaned; };
    std::shared_ptr<const FolderHandle> held;
    {
        const std::lock_guard<std::mutex> lock(m_heldLock);
        const auto found = std::find_if(m_held.begin(), m_held.end(), same);
        if (found != m_held.end()) {
            held = found->folder;
            // Moves the entry that was found to the end, so the front is always the least recently
            // used.
            std::rotate(found, found + 1, m_held.end());
        }
    }
    // The lock is not held while the folder is checked or walked, so a slow file system does not
    // hold up other threads.
    if (held && stillStandsBelow(*held, root)) {
        error = 0;
        return held;
    }
    FolderHandle walked = root.walkTo(cleaned, create, error, created);
    const std::lock_guard<std::mutex> lock(m_heldLock);
    // Drops any entry for the same root and path, whether stale or added meanwhile by another
    // thread, so each pair has one entry at most; a failed walk leaves none.
    m_held.erase(std::remove_if(m_held.begin(), m_held.end(), same), m_held.end());
    if (!walked.isOpen())
        return {};
    auto folder = std::make_shared<const FolderHandle>(std::move(walked));
    // When the list is full, the least recently used entry goes; callers still holding its shared
    // pointer keep it open.
    if (m_held.size() >= heldSourceFolders)
        m_held.erase(m_held.begin());
    m_held.push_back(HeldFolder{&root, cleaned, folder});
    return folder;
}

const QString &WorkFolder::path() const
{
    // A static empty string, so the returned reference stays valid when there is no folder.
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
    // Stays EBADF when there are no roots.
    error = EBADF;
    if (!roots)
        return work;
    // The source root is chosen by the parent's path, so the file itself need not exist yet.
    work.root = inDestination ? &roots->destination() : roots->sourceOf(parentPath(QDir::cleanPath(path)));
    if (!work.root || !work.root->isOpen()) {
        work.root = nullptr;
        error = ENOENT;
        return work;
    }
    work.folder = roots->heldFolder(*work.root, parentPath(QDir::cleanPath(path)), create, error, created);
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
    // A walk of no step gives this work folder its own descriptor of the destination.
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
    const QString parent = parentPath(QDir::cleanPath(path));
    WorkFolder folder;
    folder.roots = roots;
    folder.root = roots ? roots->sourceOf(parent) : nullptr;
    // A path below no source is read as given, without an anchor.
    if (!folder.root) {
        read();
        return true;
    }
    int error = 0;
    folder.folder = roots->sourceFolder(*folder.root, parent, error);
    // A source folder that can no longer be reached fails without calling `read`.
    if (!folder.isOpen())
        return false;
    // The folder stays anchored while `read` runs; the anchor ends with this scope.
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
    // No anchored descriptor for the parent: the path is returned unchanged.
    const int fd = anchoredFolderFd(parentPath(cleaned));
    if (fd < 0)
        return path;
    const std::optional<QString> folder = checkedProcessDescriptorPath(fd);
    // The parent's present path from its descriptor plus the file's name; the given path when it
    // cannot be had.
    return folder ? *folder + QLatin1Char('/') + lastPathComponent(cleaned) : path;
}

QString folderPathThrough(const WorkFolder &folder)
{
    if (!folder.isOpen())
        return folder.path();
    // Where the descriptor now is, falling back to the path it was opened at.
    return checkedProcessDescriptorPath(folder.folder->fd()).value_or(folder.path());
}
