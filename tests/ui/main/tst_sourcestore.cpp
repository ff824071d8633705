/*
 * Tests how SourceStore keeps source entries, the destination and the recent lists in a
 * SettingsStore over an INI file, with a fresh temporary directory for each test. Loading reads a
 * JSON list of entries and takes over the older single-path keys only when that list is absent or
 * unreadable. Bookmarks are supplied through ControlledBookmarks, which wraps the standard ones so
 * that a test can refuse new bookmarks or mark chosen bookmark data as stale. Each test writes
 * settings, builds a store, acts on it, then reads the file back through a fresh QSettings or a
 * second store to see what reached disk.
 */
#include "SettingsStore.h"
#include "SourceStore.h"

#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Bookmarks that can be told to refuse or to report staleness, over the
// standard ones.
struct ControlledBookmarks {
    // When set, make returns no bookmark, so the store meets a folder it cannot bookmark.
    bool refuseMake = false;
    // Bookmark data listed here is reported stale, but only when it still resolves; data that
    // fails to resolve still fails.
    QSet<QByteArray> stale;

    // The lambdas capture this, so the ControlledBookmarks must outlive any store given the
    // result. Changes to refuseMake or stale made later take effect on the next call.
    FolderBookmarks seam()
    {
        FolderBookmarks real = FolderBookmarks::standard();
        FolderBookmarks b;
        b.make = [this, real](const QString &folder) {
            return refuseMake ? std::nullopt : real.make(folder);
        };
        // Resolves through the standard bookmarks first, then only forces the stale flag onto a
        // successful result.
        b.resolve = [this, real](const QByteArray &data) -> std::optional<FolderBookmarks::Resolved> {
            auto r = real.resolve(data);
            if (r && stale.contains(data))
                r->stale = true;
            return r;
        };
        return b;
    }
};

class TestSourceStore : public QObject {
    Q_OBJECT

private slots:
    void init();
    void loadAndMigrate_data();
    void loadAndMigrate();
    void removingEverySourceKeepsTheOldOneAway();
    void entryJsonForm();
    void resolvesEachEntryFallingBackToItsPath();
    void staleSourceBookmarkIsRenewedAndStored();
    void destinationResolution();
    void destinationWithoutBookmarkRemovesTheOldOne();
    void recentLists();

private:
    // Each test's settings file lies in that test's own temporary directory, so no state crosses
    // from one test to the next.
    QString ini() const { return m_dir->filePath(QStringLiteral("s.ini")); }
    // Creates the subfolder if needed and returns its absolute path, so a bookmark to it really
    // resolves.
    QString folder(const QString &name) const
    {
        QDir(m_dir->path()).mkpath(name);
        return m_dir->filePath(name);
    }
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Runs before every test function: the new directory starts each test with no s.ini at all.
void TestSourceStore::init() { m_dir = std::make_unique<QTemporaryDir>(); }

void TestSourceStore::loadAndMigrate_data()
{
    QTest::addColumn<QVariant>("stored");      // "source_entries_v2"; invalid = absent
    QTest::addColumn<QString>("legacyPath");   // "last_sourcePath"; empty = absent
    QTest::addColumn<QStringList>("paths");    // the list after loading
    QTest::addColumn<bool>("migrated");        // the older source became the stored list
    // One readable entry with its id in upper case, the form the encoder writes (see
    // entryJsonForm).
    const QByteArray one = R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","path":"/photos/a"}])";
    QTest::newRow("stored list wins") << QVariant(one) << "/old" << QStringList{"/photos/a"} << false;
    QTest::newRow("missing list, old path") << QVariant() << "/old" << QStringList{"/old"} << true;
    // Every source removed after the migration: the old one does not return.
    QTest::newRow("empty list, old path") << QVariant(QByteArray("[]")) << "/old" << QStringList{} << false;
    // JSON that does not parse counts as no list, so the old path is taken over.
    QTest::newRow("unreadable list, old path") << QVariant(QByteArray("{not json")) << "/old"
                                               << QStringList{"/old"} << true;
    // One entry without an id makes the whole list unreadable, not just that entry.
    QTest::newRow("entry without id, old path")
        << QVariant(QByteArray(R"([{"path":"/x"}])")) << "/old" << QStringList{"/old"} << true;
    // With no older keys to fall back on, an unreadable list loads as empty and nothing is
    // rewritten.
    QTest::newRow("unreadable list, nothing older") << QVariant(QByteArray("{not json")) << ""
                                                    << QStringList{} << false;
    QTest::newRow("nothing stored") << QVariant() << "" << QStringList{} << false;
}

void TestSourceStore::loadAndMigrate()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, legacyPath);
    QFETCH(QStringList, paths);
    QFETCH(bool, migrated);
    {
        // Written in its own scope so that this QSettings flushes and closes before SettingsStore
        // opens the same file.
        QSettings raw(ini(), QSettings::IniFormat);
        if (stored.isValid())
            raw.setValue("source_entries_v2", stored);
        if (!legacyPath.isEmpty()) {
            raw.setValue("last_sourcePath", legacyPath);
            // The old bookmark holds the same bytes as the path, so the check after migration can
            // see it carried into bookmarkData.
            raw.setValue("bookmark_source", QByteArray("/old"));
        }
    }
    SettingsStore settings(ini());
    SourceStore store(&settings);
    store.loadSourceEntries();

    QStringList loaded;
    for (const SourceEntry &e : store.entries())
        loaded << e.path;
    QCOMPARE(loaded, paths);
    // On an empty list QStringList::value(0) gives an empty string, so this also checks that
    // firstSourcePath is empty when nothing loaded.
    QCOMPARE(store.firstSourcePath(), paths.value(0));
    QSettings after(ini(), QSettings::IniFormat);
    if (migrated) {
        // After a migration the file holds a one-entry list built from the two old keys.
        const auto reread = decodeSourceEntries(after.value("source_entries_v2").toByteArray());
        QVERIFY(reread);
        QCOMPARE(reread->size(), 1);
        QCOMPARE(reread->first().path, legacyPath);
        QCOMPARE(reread->first().bookmarkData, std::optional<QByteArray>(QByteArray("/old")));
    } else if (stored.isValid()) {
        QCOMPARE(after.value("source_entries_v2"), stored); // untouched
    }
    // Taken over or superseded by a readable list: the older keys are gone.
    const bool superseded = migrated || !loaded.isEmpty() || stored == QVariant(QByteArray("[]"));
    // For example, "stored list wins" loads a path, so the old keys must be gone. "empty list, old
    // path" loads nothing, but "[]" still supersedes them. "unreadable list, nothing older" never
    // had them.
    QCOMPARE(after.contains("last_sourcePath"), !legacyPath.isEmpty() && !superseded);
    QCOMPARE(after.contains("bookmark_source"), !legacyPath.isEmpty() && !superseded);
}

// Migration, then removal of the only source, then a second store on the same file. The empty list
// written on removal must keep the old key from being migrated again.
void TestSourceStore::removingEverySourceKeepsTheOldOneAway()
{
    {
        QSettings raw(ini(), QSettings::IniFormat);
        raw.setValue("last_sourcePath", "/old");
    }
    {
        SettingsStore settings(ini());
        SourceStore store(&settings);
        store.loadSourceEntries();
        QCOMPARE(store.firstSourcePath(), QStringLiteral("/old"));
        store.removeSource(QStringLiteral("/old"));
        QVERIFY(store.entries().isEmpty());
    }
    // A new SettingsStore and SourceStore over the same file see only what was written to disk.
    SettingsStore settings(ini());
    SourceStore next(&settings);
    next.loadSourceEntries();
    QVERIFY(next.entries().isEmpty());
}

void TestSourceStore::entryJsonForm()
{
    SourceEntry e;
    e.id = QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
    e.path = QStringLiteral("/a b/ç");
    // Without bookmark data the key is left out. The path's space and non-ASCII letter are written
    // as they are.
    QCOMPARE(encodeSourceEntries({e}),
             QByteArray(R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","path":"/a b/ç"}])"));
    // With bookmark data set, encoding and then decoding gives back an equal entry.
    e.bookmarkData = QByteArray("/a b/ç");
    const auto back = decodeSourceEntries(encodeSourceEntries({e}));
    QVERIFY(back);
    QCOMPARE(back->first(), e);
    // A null bookmark reads as none; a bookmark that is no Base64 fails.
    QVERIFY(!decodeSourceEntries(R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","path":"/p","bookmarkData":null}])")
                 ->first()
                 .bookmarkData);
    // The invalid Base64 makes decodeSourceEntries return no list at all, instead of an entry
    // without a bookmark.
    QVERIFY(!decodeSourceEntries(R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","path":"/p","bookmarkData":"@@"}])"));
}

void TestSourceStore::resolvesEachEntryFallingBackToItsPath()
{
    SettingsStore settings(ini());
    SourceStore store(&settings);
    const QString a = folder("a"), c = folder("c");
    SourceEntry first{QUuid::createUuid(), a, a.toUtf8()};
    // The path differs from the bookmark, so the expected URL shows that the path was used once
    // the bookmark failed.
    SourceEntry gone{QUuid::createUuid(), QStringLiteral("/plain/path"), QByteArray("/no/such/folder")};
    SourceEntry none{QUuid::createUuid(), c, std::nullopt};
    // Three entries: a bookmark to a real folder, a bookmark that does not resolve, and none. The
    // URLs come back in that order.
    store.setEntries({first, gone, none});
    const QList<QUrl> urls = store.resolvedSourceURLs();
    QCOMPARE(urls, (QList<QUrl>{QUrl::fromLocalFile(a), QUrl::fromLocalFile("/plain/path"), QUrl::fromLocalFile(c)}));
}

void TestSourceStore::staleSourceBookmarkIsRenewedAndStored()
{
    ControlledBookmarks bookmarks;
    SettingsStore settings(ini());
    SourceStore store(&settings, nullptr, bookmarks.seam());
    const QString a = folder("a");
    // The "/./" suffix makes the stale data differ from the renewed bookmark, which is the plain
    // folder path, so the replacement can be seen.
    const QByteArray old = (a + QStringLiteral("/./")).toUtf8();
    bookmarks.stale.insert(old);
    SourceEntry entry{QUuid::createUuid(), QStringLiteral("shown path"), old};
    store.setEntries({entry});

    // Resolving returns the folder the bookmark points to, not the entry's shown path, which stays
    // unchanged.
    QCOMPARE(store.resolveSourceEntry(entry), QUrl::fromLocalFile(a));
    QCOMPARE(store.entries().first().bookmarkData, std::optional<QByteArray>(a.toUtf8()));
    QCOMPARE(store.entries().first().path, QStringLiteral("shown path"));
    // The renewed bookmark also reached the settings, not only the list in memory.
    const auto stored = decodeSourceEntries(settings.bytesValue(Setting::sourceEntries));
    QCOMPARE(stored->first().bookmarkData, std::optional<QByteArray>(a.toUtf8()));

    // When the new bookmark cannot be made, nothing changes.
    bookmarks.stale.insert(a.toUtf8());
    // The current bookmark is stale too, so resolving tries to renew it again, make refuses, and
    // the stale one is kept and still resolves.
    bookmarks.refuseMake = true;
    QCOMPARE(store.resolveSourceEntry(store.entries().first()), QUrl::fromLocalFile(a));
    QCOMPARE(store.entries().first().bookmarkData, std::optional<QByteArray>(a.toUtf8()));
}

void TestSourceStore::destinationResolution()
{
    ControlledBookmarks bookmarks;
    const QString d = folder("dest"), other = folder("other");
    {
        SettingsStore settings(ini());
        SourceStore store(&settings, nullptr, bookmarks.seam());
        // With no path and no bookmark the result is the URL of an empty local path.
        QCOMPARE(store.resolvedDestinationURL(), QUrl::fromLocalFile(QString())); // nothing at all
        store.chooseDestination(d);
        QCOMPARE(store.destPath(), d);
        QCOMPARE(settings.bytesValue(Setting::destinationBookmark), d.toUtf8());
        QCOMPARE(store.resolvedDestinationURL(), QUrl::fromLocalFile(d));
    }
    // After a relaunch: the bookmark; a stale one is stored anew.
    SettingsStore settings(ini());
    SourceStore store(&settings, nullptr, bookmarks.seam());
    // A stale bookmark to another folder is set directly, so resolving must prefer the bookmark
    // over the stored path and store a fresh one.
    settings.setBytes(Setting::destinationBookmark, (other + "/.").toUtf8());
    bookmarks.stale.insert((other + "/.").toUtf8());
    QCOMPARE(store.resolvedDestinationURL(), QUrl::fromLocalFile(other));
    QCOMPARE(settings.bytesValue(Setting::destinationBookmark), other.toUtf8());
    // A bookmark that no longer resolves falls back to the stored path.
    settings.setBytes(Setting::destinationBookmark, QByteArray("/no/such/folder"));
    QCOMPARE(store.resolvedDestinationURL(), QUrl::fromLocalFile(d));
    store.clearDestination();
    QCOMPARE(store.destPath(), QString());
    QVERIFY(!settings.contains(Setting::destinationBookmark));
}

void TestSourceStore::destinationWithoutBookmarkRemovesTheOldOne()
{
    // A new destination whose bookmark cannot be made must not leave the old
    // bookmark behind: after a relaunch it would send the run to the old
    // folder while the window shows the new one.
    ControlledBookmarks bookmarks;
    const QString oldDest = folder("old"), newDest = folder("new");
    {
        SettingsStore settings(ini());
        SourceStore store(&settings, nullptr, bookmarks.seam());
        store.chooseDestination(oldDest);
        // From here on, no bookmark can be made for the new destination.
        bookmarks.refuseMake = true;
        store.chooseDestination(newDest);
        QCOMPARE(store.resolvedDestinationURL(), QUrl::fromLocalFile(newDest));
        QVERIFY(!settings.contains(Setting::destinationBookmark));
    }
    SettingsStore settings(ini());
    SourceStore relaunched(&settings, nullptr, bookmarks.seam());
    QCOMPARE(relaunched.destPath(), newDest);
    QCOMPARE(relaunched.resolvedDestinationURL(), QUrl::fromLocalFile(newDest));
}

void TestSourceStore::recentLists()
{
    SettingsStore settings(ini());
    SourceStore store(&settings);
    // With nothing stored, the list is empty rather than holding a single empty string.
    QCOMPARE(store.recentSources(), QStringList()); // not one empty path
    settings.setText(Setting::recentSources, QStringLiteral("/b|/a|/c|/d|/e"));
    store.addRecentSource(QStringLiteral("/a"));
    // Adding a path already in the list moves it to the front without duplicating it.
    QCOMPARE(settings.textValue(Setting::recentSources), QStringLiteral("/a|/b|/c|/d|/e"));
    store.addRecentSource(QStringLiteral("/f"));
    // A new path goes first, and the list is cut to five, which drops the oldest entry "/e".
    QCOMPARE(store.recentSources(), (QStringList{"/f", "/a", "/b", "/c", "/d"}));
    store.chooseDestination(QStringLiteral("/dest"));
    QCOMPARE(store.recentDestinations(), QStringList{"/dest"});
    // Choosing a destination leaves the recent sources as they were.
    QCOMPARE(store.recentSources().size(), 5);
}

QTEST_GUILESS_MAIN(TestSourceStore)
#include "tst_sourcestore.moc"
