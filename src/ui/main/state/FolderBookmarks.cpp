/*
 * Supplies the standard pair of functions: make stores an existing folder as its cleaned absolute
 * path in UTF-8, and resolve accepts bytes only while they name an absolute, existing directory.
 */
#include "FolderBookmarks.h"

#include <QDir>
#include <QFileInfo>

FolderBookmarks FolderBookmarks::standard()
{
    FolderBookmarks bookmarks;
    bookmarks.make = [](const QString &folder) -> std::optional<QByteArray> {
        const QFileInfo info(folder);
        if (folder.isEmpty() || !info.isDir())
            return std::nullopt;
        return QDir::cleanPath(info.absoluteFilePath()).toUtf8();
    };
    bookmarks.resolve = [](const QByteArray &bookmark) -> std::optional<Resolved> {
        const QString path = QString::fromUtf8(bookmark);
        const QFileInfo info(path);
        if (path.isEmpty() || !info.isAbsolute() || !info.isDir())
            return std::nullopt;
        const QString clean = QDir::cleanPath(path);
        // The bookmark is stale when cleaning changes the path; for example, "/photos/" resolves
        // to "/photos" with stale set.
        return Resolved{clean, clean != path};
    };
    return bookmarks;
}
