#pragma once
// Walks a folder tree depth first, each folder's items in the byte order of
// their names (as memcmp orders them, so "B" before "a" and "Z" before "é"),
// a folder's contents right after the folder itself: the same tree gives the
// same order every time, whatever order the file system lists it in.
// Hidden items (names beginning with ".") are neither reported nor entered.
// Folder links are reported but never followed, and a folder already entered
// (reached again through a bind mount) is not entered twice, so the walk
// always ends. Names that are not valid UTF-8 cannot be named by a path text
// without changing them; they are reported to `badName` and passed over, a
// folder with its whole contents. Folders below the root that cannot be read
// and items whose type cannot be read are reported to `unreadable` and
// passed over. Folders are opened through FileOperations::current(), each
// folder below the root in the open folder above it, never through a link:
// a folder swapped for a link while the walk runs is never listed. The walk
// holds one open folder per level of the tree it is in. Any thread: the walk
// runs on the calling thread and calls the handlers there.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

struct WalkEntry {
    // fifo, socket and device are special files; other is any type the
    // file system reports beyond these.
    enum class Type : std::uint8_t { regular, directory, symlink, fifo, socket, device, other, unknown };

    QString path;  // the root's path, "/" and the names below it
    QString name;  // last path component
    Type type = Type::unknown; // the item itself, links not followed; unknown when it could not be read
    qint64 size = -1;          // bytes of a regular file; -1 otherwise
    // Device and inode of a regular file (0 otherwise).
    quint64 device = 0;
    quint64 inode = 0;
};

// An item whose name is not valid UTF-8.
struct BadName {
    QString folder;     // the folder holding it
    QByteArray rawName; // its name as stored
    WalkEntry::Type type = WalkEntry::Type::unknown;
    // For a folder: the regular files at every depth below it (hidden ones
    // and those below folder links left out), which the walk passes over
    // with it. 0 otherwise.
    qint64 filesInside = 0;
};

struct WalkHandlers {
    std::function<void(const WalkEntry &)> entry;
    // An item whose name is not valid UTF-8. Optional.
    std::function<void(const BadName &)> badName;
    // Asked before every item; true ends the walk. Optional.
    std::function<bool()> stop;
    // A folder below the root that cannot be listed, or an item whose type
    // cannot be read, with the errno of the failure. Optional.
    std::function<void(const QString &path, int error)> unreadable;
    // Asked for every folder below the root after it has been reported to
    // `entry`; true leaves it unentered. Optional.
    std::function<bool(const QString &folder)> skipFolder;
    // A folder below the root that the listing showed and that is a link or
    // no folder when it is opened (swapped meanwhile): it is not entered.
    // Optional; without it such a folder goes to `unreadable`.
    std::function<void(const QString &folder)> folderChanged;
};

// Returns false (and reports nothing else) when `root` cannot be opened as a
// folder, with the errno in `rootError` when given; true otherwise, also when
// the walk was stopped.
bool walkTree(const QString &root, const WalkHandlers &handlers, int *rootError = nullptr);
// The same from the open folder `rootFd` (kept open by the caller), whose
// path is `root`: the walk lists that very folder, whatever stands at its
// path now. With -1, the folder at `root`.
bool walkTree(const QString &root, int rootFd, const WalkHandlers &handlers, int *rootError = nullptr);

// `path` without trailing slashes ("/" stays "/").
QString trimTrailingSlashes(const QString &path);

// A name for the log: valid UTF-8 as it is, every other byte as \xHH.
QString printableName(const QByteArray &rawName);
