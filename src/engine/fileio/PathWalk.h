#pragma once
// Folders held open while they are worked in, so that a check and the act
// that follows it meet the same folder even when someone who can write there
// swaps a folder on the way for a link in between.
//
// A FolderHandle is an open folder. Walking below it opens one component at
// a time with openat(O_DIRECTORY | O_NOFOLLOW), so a link on the way is never
// followed, and makes a missing folder (when asked) with mkdirat() on the
// folder already walked.
//
// While a FolderAnchor lives, the default FileOperations act on every path
// that lies directly in the anchored folder (and on the folder's own path,
// for openFolder()) through the anchored descriptor: openat, fstatat,
// renameat2, linkat, unlinkat and mkdirat. A test's file operations still
// see the full path texts. Anchors belong to the thread that made them.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

#include <sys/types.h>

class FolderHandle
{
public:
    FolderHandle() = default;
    FolderHandle(FolderHandle &&other) noexcept;
    FolderHandle &operator=(FolderHandle &&other) noexcept;
    ~FolderHandle();
    FolderHandle(const FolderHandle &) = delete;
    FolderHandle &operator=(const FolderHandle &) = delete;

    // Opens the folder at `path` (cleaned), a root the caller has vetted:
    // a link naming the root itself is followed. `error` gets the errno.
    static FolderHandle openRoot(const QString &path, int &error);

    // The folder `components` below this one (each a single name, never "."
    // or ".."), opened one at a time without following a link; with `create`
    // a missing folder is made (mode 0777 less the umask) on the way. A link
    // or a file on the way is ENOTDIR (ELOOP from the kernel is said as
    // ENOTDIR too); a missing folder without `create` is ENOENT. `created`,
    // when given, gets the paths of the folders this call made, the topmost
    // first. A folder whose path would be PATH_MAX bytes or longer is
    // ENAMETOOLONG, before anything is made.
    FolderHandle walk(const QStringList &components, bool create, int &error,
                      QStringList *created = nullptr) const;
    // The folder `path` below this one's path (cleaned texts): walk() over
    // the components between them. EINVAL when `path` is not below it.
    FolderHandle walkTo(const QString &path, bool create, int &error, QStringList *created = nullptr) const;
    // Whether walking from `root` to this folder's path, without following
    // a link, still reaches this very folder (its device and inode): false
    // once the folder was renamed away, removed, or its path (or a folder
    // above it) taken over by a link or another folder. Nothing is made.
    bool isReachedFrom(const FolderHandle &root) const;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    const QString &path() const { return m_path; }
    dev_t device() const { return m_device; }
    ino_t inode() const { return m_inode; }

private:
    FolderHandle(int fd, QString path);
    int m_fd = -1;
    QString m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

// Routes the default file operations on paths in `folder` through its
// descriptor for the anchor's lifetime (this thread only). The folder must
// outlive the anchor.
class FolderAnchor
{
public:
    explicit FolderAnchor(const FolderHandle &folder);
    // The open folder `fd` reached as `path`.
    FolderAnchor(const QString &path, int fd);
    ~FolderAnchor();
    FolderAnchor(const FolderAnchor &) = delete;
    FolderAnchor &operator=(const FolderAnchor &) = delete;

private:
    QString m_path;
    int m_fd = -1;
};

// Where a file-system call on `path` acts: an anchored folder's descriptor
// and the last component when `path` lies directly in an anchored folder of
// this thread, else AT_FDCWD and the whole path.
struct PathAt {
    int folderFd;
    QByteArray name;
};
PathAt resolvePathAt(const QString &path);
// The descriptor of the anchored folder whose path is `path`, or -1.
int anchoredFolderFd(const QString &path);
