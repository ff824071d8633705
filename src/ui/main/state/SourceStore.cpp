/*
 * Keeps the source entries in memory and mirrors each change into the settings. It loads them
 * back, moving the older single-source keys into the list once, and turns entries and the
 * destination into folder URLs through the bookmarks helper, renewing stale bookmarks along the
 * way. The destination path and bookmark live in the settings, with a cached URL for a folder
 * chosen since launch. The constructor reads nothing, so the list stays empty until
 * loadSourceEntries runs.
 */
#include "SourceStore.h"

#include "SettingsStore.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

QStringList splitRecent(const QString &raw)
{
    // An empty text gives an empty list rather than the single empty item that split would return.
    return raw.isEmpty() ? QStringList() : raw.split(QLatin1Char('|'));
}

void addRecent(SettingsStore *settings, Setting setting, const QString &path)
{
    // Moves the path to the front without duplicates and keeps the first maxRecent (5). For
    // example, adding a to [b, a, c, d, e] gives [a, b, c, d, e], and adding f to that drops e.
    QStringList list = splitRecent(settings->textValue(setting));
    list.removeAll(path);
    list.prepend(path);
    settings->setText(setting, list.mid(0, SourceStore::maxRecent).join(QLatin1Char('|')));
}

} // namespace

SourceStore::SourceStore(SettingsStore *settings, QObject *parent, FolderBookmarks bookmarks)
    : QObject(parent)
    , m_settings(settings)
    , m_bookmarks(std::move(bookmarks))
{
}

void SourceStore::setEntries(const QList<SourceEntry> &entries)
{
    // Entry changes made through here keep the stored bytes and the changed signal in step with
    // the in-memory list.
    m_entries = entries;
    saveSourceEntries();
    emit changed();
}

void SourceStore::addSource(const QString &path)
{
    SourceEntry entry;
    entry.path = path;
    // When make gives nothing the entry has no bookmark and later resolves to its plain path.
    // Duplicate paths are not checked here; hasSource can tell.
    entry.bookmarkData = m_bookmarks.make(path);
    QList<SourceEntry> list = m_entries;
    list.append(entry);
    setEntries(list);
}

bool SourceStore::hasSource(const QString &path) const
{
    return std::any_of(m_entries.cbegin(), m_entries.cend(), [&path](const SourceEntry &e) { return e.path == path; });
}

QString SourceStore::firstSourcePath() const
{
    return m_entries.isEmpty() ? QString() : m_entries.first().path;
}

void SourceStore::removeSource(const QString &path)
{
    QList<SourceEntry> list = m_entries;
    // Paths are compared as exact text, so "/a/b" and "/a/b/" count as different entries.
    const auto gone = list.removeIf([&path](const SourceEntry &e) { return e.path == path; });
    if (gone > 0)
        setEntries(list);
}

void SourceStore::loadSourceEntries()
{
    // A stored list that decodes, even an empty one, ends the migration; an empty one leaves the
    // list empty and emits nothing.
    if (m_settings->contains(Setting::sourceEntries)) {
        const auto stored = decodeSourceEntries(m_settings->bytesValue(Setting::sourceEntries));
        if (stored) {
            // A readable list (even an empty one: the user removed every
            // source) means the older keys were taken over already.
            forgetLegacySource();
            if (!stored->isEmpty()) {
                m_entries = *stored;
                emit changed();
            }
            return;
        }
    }
    // Reached when the new key is absent or unreadable; an empty legacy path means there is
    // nothing to migrate.
    const QString legacyPath = m_settings->textValue(Setting::legacySourcePath);
    if (legacyPath.isEmpty())
        return;
    SourceEntry entry;
    entry.path = legacyPath;
    if (m_settings->contains(Setting::legacySourceBookmark))
        entry.bookmarkData = m_settings->bytesValue(Setting::legacySourceBookmark);
    // Storing the list before removing the old keys means the next load finds the new key and does
    // not fall back to them.
    setEntries({entry});
    forgetLegacySource();
}

void SourceStore::forgetLegacySource()
{
    // The contains checks avoid removals, and their changed signals, for keys that are already
    // absent.
    if (m_settings->contains(Setting::legacySourcePath))
        m_settings->remove(Setting::legacySourcePath);
    if (m_settings->contains(Setting::legacySourceBookmark))
        m_settings->remove(Setting::legacySourceBookmark);
}

void SourceStore::saveSourceEntries()
{
    m_settings->setBytes(Setting::sourceEntries, encodeSourceEntries(m_entries));
}

QList<QUrl> SourceStore::resolvedSourceURLs()
{
    // URLs follow list order; a renewal during the loop stores the list and emits changed before
    // the loop ends.
    QList<QUrl> urls;
    const QList<SourceEntry> entries = m_entries; // renewal may replace entries
    for (const SourceEntry &entry : entries)
        urls.append(resolveSourceEntry(entry));
    return urls;
}

QUrl SourceStore::resolveSourceEntry(const SourceEntry &entry)
{
    const QUrl plain = QUrl::fromLocalFile(entry.path);
    if (!entry.bookmarkData)
        return plain;
    // Stale case traced: the bookmark resolves to a folder marked stale, a new bookmark is made
    // from the resolved path, and the entry with the same id gets it. If making fails, the
    // resolved URL is still returned with the old bookmark kept.
    const auto resolved = m_bookmarks.resolve(*entry.bookmarkData);
    if (!resolved)
        return plain;
    const QUrl url = QUrl::fromLocalFile(resolved->path);
    if (!resolved->stale)
        return url;
    const auto renewed = m_bookmarks.make(resolved->path);
    if (!renewed)
        return url;
    // Matched by id because the resolved path may differ from the stored one; the entry's stored
    // path is left unchanged.
    for (SourceEntry &e : m_entries) {
        if (e.id == entry.id) {
            e.bookmarkData = renewed;
            saveSourceEntries();
            emit changed();
            break;
        }
    }
    return url;
}

QString SourceStore::destPath() const { return m_settings->textValue(Setting::destPath); }

QUrl SourceStore::resolvedDestinationURL()
{
    // Only chooseDestination sets the cache, so a folder chosen this launch takes precedence over
    // the stored bookmark. A renewed stale bookmark is stored, but its URL is not cached, so each
    // call resolves again.
    if (m_destURL)
        return *m_destURL;
    const QUrl plain = QUrl::fromLocalFile(destPath());
    if (!m_settings->contains(Setting::destinationBookmark))
        return plain;
    const auto resolved = m_bookmarks.resolve(m_settings->bytesValue(Setting::destinationBookmark));
    if (!resolved)
        return plain;
    if (resolved->stale) {
        if (const auto renewed = m_bookmarks.make(resolved->path))
            m_settings->setBytes(Setting::destinationBookmark, *renewed);
    }
    return QUrl::fromLocalFile(resolved->path);
}

void SourceStore::chooseDestination(const QString &path, RecentUse recent)
{
    // Path and bookmark are written as separate settings, and each write emits its own changed
    // signal.
    m_destURL = QUrl::fromLocalFile(path);
    m_settings->setText(Setting::destPath, path);
    if (const auto bookmark = m_bookmarks.make(path))
        m_settings->setBytes(Setting::destinationBookmark, *bookmark);
    else
        m_settings->remove(Setting::destinationBookmark);
    if (recent == RecentUse::remember)
        addRecentDestination(path);
}

void SourceStore::clearDestination()
{
    // Without the cache, resolvedDestinationURL falls back to the now empty stored path.
    m_destURL.reset();
    m_settings->setText(Setting::destPath, QString());
    m_settings->remove(Setting::destinationBookmark);
}

QStringList SourceStore::recentSources() const { return splitRecent(m_settings->textValue(Setting::recentSources)); }

QStringList SourceStore::recentDestinations() const
{
    return splitRecent(m_settings->textValue(Setting::recentDests));
}

void SourceStore::addRecentSource(const QString &path) { addRecent(m_settings, Setting::recentSources, path); }

void SourceStore::addRecentDestination(const QString &path) { addRecent(m_settings, Setting::recentDests, path); }

QString SourceStore::exportFolder() const
{
    const QString dest = destPath();
    // isDir is false for a path that does not exist, so a destination on a disconnected drive
    // opens the home folder.
    return !dest.isEmpty() && QFileInfo(dest).isDir() ? dest : QDir::homePath();
}
