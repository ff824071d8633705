#pragma once
// The source folders and the destination of the main window, kept across
// launches: the entry list under "source_entries_v2" (with the one-time
// migration from the older single-source keys), the destination path and
// bookmark, their resolution into folder URLs, and the two lists of recently
// chosen folders. GUI thread only. Nothing here reports an error: a bookmark
// that cannot be made or resolved falls back to the plain path.

#include "FolderBookmarks.h"
#include "SourceEntry.h"

#include <QList>
#include <QObject>
#include <QUrl>

#include <optional>

class SettingsStore;

class SourceStore : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxRecent = 5;

    explicit SourceStore(SettingsStore *settings, QObject *parent = nullptr,
                         FolderBookmarks bookmarks = FolderBookmarks::standard());

    const QList<SourceEntry> &entries() const { return m_entries; }
    // Replaces the list, stores it and emits changed().
    void setEntries(const QList<SourceEntry> &entries);
    // Appends a new entry for `path` with a bookmark when one can be made.
    void addSource(const QString &path);
    // Removes every entry with exactly this path (stored; nothing when none).
    void removeSource(const QString &path);

    // Whether an entry has exactly this path.
    bool hasSource(const QString &path) const;

    // The first entry's path, or the empty text.
    QString firstSourcePath() const;

    // Fills the list from the stored entries. When they are absent or
    // unreadable, the single source of older versions ("last_sourcePath" /
    // "bookmark_source") becomes the list, stored at once. The older keys are
    // removed once a readable list is stored, so a user who removed every
    // source does not get the old one back.
    void loadSourceEntries();
    // Stores the list as JSON under "source_entries_v2".
    void saveSourceEntries();

    // One URL per entry, in order (see resolveSourceEntry).
    QList<QUrl> resolvedSourceURLs();
    // The entry's bookmarked folder; its plain path when it has no bookmark
    // or the bookmark does not resolve. A stale bookmark is renewed and the
    // list stored.
    QUrl resolveSourceEntry(const SourceEntry &entry);

    // The destination: the folder chosen since launch, else the stored
    // bookmark's folder (renewed when stale), else the stored path.
    QUrl resolvedDestinationURL();
    QString destPath() const;
    // A destination chosen by the user: remembered for this launch, stored as
    // the path, bookmarked (or, when no bookmark can be made, the stored
    // bookmark removed, so path and bookmark never name different folders)
    // and, unless `recent` says otherwise (the first-run wizard), put at the
    // front of the recent destinations.
    enum class RecentUse { remember, skip };
    void chooseDestination(const QString &path, RecentUse recent = RecentUse::remember);
    // No destination: path emptied, bookmark removed.
    void clearDestination();
    // Where the window's save dialogs open: the destination while it is an
    // existing folder, else the home folder.
    QString exportFolder() const;
    std::optional<QUrl> destURL() const { return m_destURL; }

    QStringList recentSources() const;
    QStringList recentDestinations() const;
    void addRecentSource(const QString &path);
    void addRecentDestination(const QString &path);

signals:
    // The entry list changed.
    void changed();

private:
    void forgetLegacySource();

    SettingsStore *m_settings;
    FolderBookmarks m_bookmarks;
    QList<SourceEntry> m_entries;
    std::optional<QUrl> m_destURL;
};
