#pragma once
// Bookmarks of folders: what keeps a chosen folder reachable across
// launches. Here a bookmark is the folder's absolute path as UTF-8 bytes;
// resolving it checks that the folder still exists. A bookmark whose bytes
// are not the clean absolute form of its path resolves as stale, so it is
// stored again in that form. Tests replace the two functions to reach the
// refusals and the stale case.

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

struct FolderBookmarks {
    struct Resolved {
        QString path;
        bool stale = false;
    };
    // Nothing when no bookmark can be made (the folder does not exist).
    std::function<std::optional<QByteArray>(const QString &folder)> make;
    // Nothing when the bookmark reaches no existing folder.
    std::function<std::optional<Resolved>(const QByteArray &bookmark)> resolve;

    static FolderBookmarks standard();
};
