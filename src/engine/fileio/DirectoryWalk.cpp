#include "DirectoryWalk.h"

#include "FileName.h"
#include "FileOperations.h"
#include "PathWalk.h"

#include <QFile>
#include <QSet>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

struct RawEntry {
    QByteArray name;
    WalkEntry::Type type = WalkEntry::Type::unknown;
    qint64 size = -1;
    quint64 device = 0;
    quint64 inode = 0;
    int error = 0; // errno of a failed look at the item's type
};

// A folder held open while the folders below it are opened in it.
class OpenFolder
{
public:
    OpenFolder() = default;
    explicit OpenFolder(int fd) : m_fd(fd) {}
    OpenFolder(OpenFolder &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    OpenFolder &operator=(OpenFolder &&other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~OpenFolder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

struct Level {
    QString path;
    OpenFolder folder;
    std::vector<RawEntry> entries;
    std::size_t next = 0;
};

using FolderId = std::pair<dev_t, ino_t>;

WalkEntry::Type typeOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return WalkEntry::Type::regular;
    if (S_ISDIR(mode))
        return WalkEntry::Type::directory;
    if (S_ISLNK(mode))
        return WalkEntry::Type::symlink;
    if (S_ISFIFO(mode))
        return WalkEntry::Type::fifo;
    if (S_ISSOCK(mode))
        return WalkEntry::Type::socket;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return WalkEntry::Type::device;
    return WalkEntry::Type::other;
}

// The type a folder listing gives; unknown when only a look at the item
// itself can tell (and for regular files, whose size is wanted too).
WalkEntry::Type typeOfListing(unsigned char type)
{
    switch (type) {
    case DT_DIR:
        return WalkEntry::Type::directory;
    case DT_LNK:
        return WalkEntry::Type::symlink;
    case DT_FIFO:
        return WalkEntry::Type::fifo;
    case DT_SOCK:
        return WalkEntry::Type::socket;
    case DT_CHR:
    case DT_BLK:
        return WalkEntry::Type::device;
    case DT_REG:
    case DT_UNKNOWN:
        return WalkEntry::Type::unknown;
    default:
        return WalkEntry::Type::other;
    }
}

// Reads the items of one folder (sizes included). The folder is opened
// through the file operations: the root by its path (or its anchored
// descriptor), a folder below it in its parent's open folder `parentFd`,
// never through a link put at its name meanwhile (ELOOP). It stays open in
// `kept` for the folders below it (not open when it was entered before).
// Returns 0, or the errno when the folder cannot be listed.
int readFolder(const QString &path, int parentFd, std::vector<RawEntry> &out, QSet<FolderId> &entered,
               OpenFolder &kept)
{
    int fd = -1;
    {
        std::optional<FolderAnchor> parent;
        if (parentFd >= 0)
            parent.emplace(parentPath(path), parentFd);
        if (const int error = FileOperations::current().openFolder(path, fd))
            return error;
    }
    OpenFolder folder(fd);
    struct stat folderStat {};
    if (::fstat(fd, &folderStat) == 0) {
        const FolderId id{folderStat.st_dev, folderStat.st_ino};
        if (entered.contains(id))
            return 0; // seen before: nothing new below it
        entered.insert(id);
    }
    const int listed = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    DIR *dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        const int error = errno;
        if (listed >= 0)
            ::close(listed);
        return error;
    }
    while (const dirent *item = ::readdir(dir)) {
        if (item->d_name[0] == '.')
            continue; // hidden, "." and ".."
        RawEntry entry;
        entry.name = QByteArray(item->d_name);
        entry.type = typeOfListing(item->d_type);
        if (entry.type == WalkEntry::Type::unknown) {
            struct stat st {};
            if (::fstatat(fd, item->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                entry.type = typeOfMode(st.st_mode);
                if (entry.type == WalkEntry::Type::regular) {
                    entry.size = qint64(st.st_size);
                    entry.device = quint64(st.st_dev);
                    entry.inode = quint64(st.st_ino);
                }
            } else {
                entry.error = errno;
            }
        }
        out.push_back(std::move(entry));
    }
    ::closedir(dir);
    // Byte order of the raw names: QByteArray compares as memcmp does.
    std::sort(out.begin(), out.end(), [](const RawEntry &a, const RawEntry &b) { return a.name < b.name; });
    kept = std::move(folder);
    return 0;
}

// The regular files at every depth below the open folder `folderFd`, hidden
// items and folder links left out, each folder counted once. Each folder is
// opened in the one above it, never through a link. Works on raw bytes, so
// names that are not UTF-8 do not matter.
qint64 countFilesBelow(int folderFd, QSet<FolderId> &entered)
{
    struct stat folderStat {};
    if (::fstat(folderFd, &folderStat) != 0 || entered.contains({folderStat.st_dev, folderStat.st_ino}))
        return 0;
    entered.insert({folderStat.st_dev, folderStat.st_ino});
    const int listed = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    DIR *dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0)
            ::close(listed);
        return 0;
    }
    qint64 count = 0;
    std::vector<QByteArray> folders;
    while (const dirent *item = ::readdir(dir)) {
        struct stat st {};
        if (item->d_name[0] == '.' || ::fstatat(folderFd, item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(st.st_mode))
            ++count;
        else if (S_ISDIR(st.st_mode))
            folders.emplace_back(item->d_name);
    }
    ::closedir(dir);
    for (const QByteArray &name : folders) {
        const OpenFolder child(
            ::openat(folderFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        if (child.fd() >= 0)
            count += countFilesBelow(child.fd(), entered);
    }
    return count;
}

// The same for the folder `name` in the open folder `parentFd`.
qint64 countFilesInside(int parentFd, const QByteArray &name)
{
    const OpenFolder folder(
        ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (folder.fd() < 0)
        return 0;
    QSet<FolderId> entered;
    return countFilesBelow(folder.fd(), entered);
}

bool isAscii(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// The name as text when the text names exactly these bytes again.
bool decodeExactly(const QByteArray &raw, QString &name)
{
    name = QString::fromUtf8(raw);
    return isAscii(raw) || name.toUtf8() == raw;
}

// Built at its exact length: a run keeps every file's path for its whole
// length, so spare capacity from growing appends would add up.
QString childPath(const QString &folder, const QString &name)
{
    const bool atRoot = folder == QLatin1String("/");
    QString path;
    path.reserve(folder.size() + (atRoot ? 0 : 1) + name.size());
    path.append(folder);
    if (!atRoot)
        path.append(QLatin1Char('/'));
    path.append(name);
    return path;
}

} // namespace

QString trimTrailingSlashes(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

QString printableName(const QByteArray &rawName)
{
    QString out;
    qsizetype i = 0;
    while (i < rawName.size()) {
        // Take the longest run that decodes exactly, byte by byte otherwise.
        qsizetype j = i;
        while (j < rawName.size() && static_cast<unsigned char>(rawName[j]) < 0x80)
            ++j;
        if (j > i) {
            out += QString::fromLatin1(rawName.mid(i, j - i));
            i = j;
            continue;
        }
        bool decoded = false;
        for (qsizetype len = 4; len >= 2 && !decoded; --len) {
            if (i + len > rawName.size())
                continue;
            const QByteArray piece = rawName.mid(i, len);
            const QString text = QString::fromUtf8(piece);
            if (text.toUtf8() == piece && !text.contains(QChar::ReplacementCharacter)) {
                out += text;
                i += len;
                decoded = true;
            }
        }
        if (!decoded) {
            const auto byte = static_cast<unsigned char>(rawName[i]);
            out += QStringLiteral("\\x") + QString::number(byte, 16).toUpper().rightJustified(2, QLatin1Char('0'));
            ++i;
        }
    }
    return out;
}

bool walkTree(const QString &root, const WalkHandlers &handlers, int *rootError)
{
    return walkTree(root, -1, handlers, rootError);
}

bool walkTree(const QString &root, int rootFd, const WalkHandlers &handlers, int *rootError)
{
    QSet<FolderId> entered;
    std::vector<Level> stack;
    Level first;
    first.path = trimTrailingSlashes(root);
    int error = 0;
    {
        std::optional<FolderAnchor> anchored;
        if (rootFd >= 0)
            anchored.emplace(first.path, rootFd);
        error = readFolder(first.path, -1, first.entries, entered, first.folder);
    }
    if (error != 0) {
        if (rootError)
            *rootError = error;
        return false;
    }
    stack.push_back(std::move(first));

    while (!stack.empty()) {
        if (handlers.stop && handlers.stop())
            break;
        Level &top = stack.back();
        if (top.next == top.entries.size()) {
            stack.pop_back();
            continue;
        }
        RawEntry raw = std::move(top.entries[top.next++]);
        QString name;
        if (!decodeExactly(raw.name, name)) {
            if (handlers.badName) {
                BadName bad{top.path, raw.name, raw.type, 0};
                if (raw.type == WalkEntry::Type::directory && top.folder.fd() >= 0)
                    bad.filesInside = countFilesInside(top.folder.fd(), raw.name);
                handlers.badName(bad);
            }
            continue;
        }
        WalkEntry entry;
        entry.path = childPath(top.path, name);
        entry.name = name;
        entry.type = raw.type;
        entry.size = raw.size;
        entry.device = raw.device;
        entry.inode = raw.inode;
        if (raw.error != 0 && handlers.unreadable)
            handlers.unreadable(entry.path, raw.error);
        handlers.entry(entry);
        if (entry.type == WalkEntry::Type::directory && top.folder.fd() >= 0
            && !(handlers.skipFolder && handlers.skipFolder(entry.path))) {
            Level child;
            child.path = entry.path;
            const int failed = readFolder(child.path, top.folder.fd(), child.entries, entered, child.folder);
            if (failed == 0) {
                stack.push_back(std::move(child)); // `top` is not used after this
            } else if ((failed == ELOOP || failed == ENOTDIR) && handlers.folderChanged) {
                handlers.folderChanged(child.path);
            } else if (handlers.unreadable) {
                handlers.unreadable(child.path, failed);
            }
        }
    }
    return true;
}
