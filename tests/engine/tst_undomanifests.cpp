// Undo manifest files: the name, the atomic write and the listing, newest
// first by the time recorded inside, whatever the local clock wrote in the
// names.

#include "EngineTestSupport.h"

#include "Clock.h"
#include "FileName.h"
#include "RunJournal.h"
#include "UndoManifestFiles.h"

#include <QTemporaryDir>
#include <QTest>

using namespace EngineTest;

class UndoManifestsTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void writtenManifestReadsBackTheSame();
    void sameSecondKeepsEveryManifest();
    void listingIsNewestFirstAndSkipsOtherFiles();
    void orderIsTheRecordedTimeNotTheName_data();
    void orderIsTheRecordedTimeNotTheName();
    void folderWithoutManifests_data();
    void folderWithoutManifests();
    void unwritableDestinationLogsNothing();
    void leftJournalTouchesOnlyItsOwnFiles_data();
    void leftJournalTouchesOnlyItsOwnFiles();
};

namespace {

UndoManifest sampleManifest(const QString &runID, int entries)
{
    UndoManifest manifest;
    manifest.runID = runID;
    manifest.sourceRoot = QStringLiteral("/src/a|/src/b");
    manifest.destRoot = QStringLiteral("/dest");
    for (int i = 0; i < entries; ++i) {
        UndoEntry entry;
        entry.op = i % 2 ? UndoEntry::OpType::move : UndoEntry::OpType::copy;
        entry.source = QStringLiteral("/src/a/%1.jpg").arg(i);
        entry.destination = QStringLiteral("/dest/2024/%1.jpg").arg(i);
        if (i % 2 == 0)
            entry.sha256 = QString(64, QLatin1Char('a' + i % 6));
        entry.timestamp = QDateTime(QDate(2024, 3, 5), QTime(14, 22, i % 60));
        manifest.entries.append(entry);
    }
    return manifest;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

void UndoManifestsTest::cleanup()
{
    Clock::setNowOverride(QDateTime());
}

void UndoManifestsTest::writtenManifestReadsBackTheSame()
{
    QTemporaryDir dest;
    Clock::setNowOverride(QDateTime(QDate(2024, 3, 5), QTime(14, 22, 33)));
    OrganizerEngine engine;
    const UndoManifest manifest = sampleManifest(QStringLiteral("2024-03-05T14:20:00"), 3);
    engine.saveUndoManifest(manifest, dest.path());
    engine.flushLog();
    QTRY_COMPARE(engine.logLines(),
                 QStringList{QStringLiteral("Undo manifest saved: _brindell_undo_2024-03-05_142233.json")});

    QCOMPARE(QDir(dest.path()).entryList(QDir::Files), QStringList{QStringLiteral("_brindell_undo_2024-03-05_142233.json")});
    const QList<UndoManifest> loaded = loadUndoManifests(dest.path());
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(loaded.first().toJson(), manifest.toJson());
    QCOMPARE(loaded.first().entries.at(2).timestamp, manifest.entries.at(2).timestamp);
}

void UndoManifestsTest::sameSecondKeepsEveryManifest()
{
    // Two runs that end within one second (a watch sorting two batches) must
    // both stay undoable; the later one lists first, also past ten of them.
    QTemporaryDir dest;
    Clock::setNowOverride(QDateTime(QDate(2024, 3, 5), QTime(14, 22, 33)));
    QStringList names;
    for (int run = 1; run <= 11; ++run) {
        const std::optional<QString> name =
            writeUndoManifest(sampleManifest(QStringLiteral("run %1").arg(run), 1), dest.path());
        QVERIFY(name);
        names.append(*name);
    }
    QCOMPARE(names.at(0), QStringLiteral("_brindell_undo_2024-03-05_142233.json"));
    QCOMPARE(names.at(1), QStringLiteral("_brindell_undo_2024-03-05_142233_2.json"));
    QCOMPARE(names.at(10), QStringLiteral("_brindell_undo_2024-03-05_142233_11.json"));
    Clock::setNowOverride(QDateTime(QDate(2024, 3, 5), QTime(14, 22, 34)));
    QVERIFY(writeUndoManifest(sampleManifest(QStringLiteral("next second"), 1), dest.path()));

    QStringList runIDs;
    for (const UndoManifest &manifest : loadUndoManifests(dest.path()))
        runIDs.append(manifest.runID);
    QStringList expected{QStringLiteral("next second")};
    for (int run = 11; run >= 1; --run)
        expected.append(QStringLiteral("run %1").arg(run));
    QCOMPARE(runIDs, expected);
}

void UndoManifestsTest::listingIsNewestFirstAndSkipsOtherFiles()
{
    QTemporaryDir dest;
    const QDir dir(dest.path());
    const auto write = [&](const QString &name, const UndoManifest &manifest) {
        return writeBytes(dir.filePath(name), manifest.toJsonBytes());
    };
    QVERIFY(write(QStringLiteral("_brindell_undo_2024-01-02_090000.json"), sampleManifest(QStringLiteral("older"), 1)));
    QVERIFY(write(QStringLiteral("_brindell_undo_2024-03-01_120000.json"), sampleManifest(QStringLiteral("newer"), 2)));
    QVERIFY(write(QStringLiteral("_brindell_undo_2025-01-01_000000.JSON"), sampleManifest(QStringLiteral("upper"), 1)));
    QVERIFY(write(QStringLiteral("undo_2025-01-01_000000.json"), sampleManifest(QStringLiteral("no prefix"), 1)));
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("_brindell_undo_2025-02-01_000000.json")), "{ not json"));
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("_brindell_undo_2025-03-01_000000.json")), "{\"runID\": 1}"));
    QVERIFY(dir.mkdir(QStringLiteral("_brindell_undo_2025-04-01_000000.json")));
    QVERIFY(dir.mkdir(QStringLiteral("sub")));
    QVERIFY(write(QStringLiteral("sub/_brindell_undo_2025-05-01_000000.json"), sampleManifest(QStringLiteral("nested"), 1)));

    QStringList runIDs;
    for (const UndoManifest &manifest : loadUndoManifests(dest.path()))
        runIDs.append(manifest.runID);
    QCOMPARE(runIDs, (QStringList{QStringLiteral("newer"), QStringLiteral("older")}));

    const std::optional<UndoManifest> newest = loadNewestUndoManifest(dest.path());
    QVERIFY(newest.has_value());
    QCOMPARE(newest->runID, QStringLiteral("newer"));
}

void UndoManifestsTest::orderIsTheRecordedTimeNotTheName_data()
{
    // Two manifests, each a file name (its local stamp) and the UTC time of
    // its entries ("" for a manifest without entries); the run expected first.
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("times");
    QTest::addColumn<int>("newest");
    QTest::newRow("the hour repeated when daylight saving ends")
        << QStringList{"_brindell_undo_2024-10-27_023000.json", "_brindell_undo_2024-10-27_021500.json"}
        << QStringList{"2024-10-27T00:30:00Z", "2024-10-27T01:15:00Z"} << 1;
    QTest::newRow("a later run in a time zone further west")
        << QStringList{"_brindell_undo_2024-05-01_180000.json", "_brindell_undo_2024-05-01_053000.json"}
        << QStringList{"2024-05-01T09:00:00Z", "2024-05-01T09:30:00Z"} << 1;
    QTest::newRow("same time: the later name")
        << QStringList{"_brindell_undo_2024-05-01_090000.json", "_brindell_undo_2024-05-01_090000_2.json"}
        << QStringList{"2024-05-01T09:00:00Z", "2024-05-01T09:00:00Z"} << 1;
    QTest::newRow("a manifest without entries comes last")
        << QStringList{"_brindell_undo_2024-05-01_090000.json", "_brindell_undo_2030-01-01_000000.json"}
        << QStringList{"2024-05-01T09:00:00Z", ""} << 0;
}

void UndoManifestsTest::orderIsTheRecordedTimeNotTheName()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, times);
    QFETCH(int, newest);
    QTemporaryDir dest;
    for (int i = 0; i < 2; ++i) {
        UndoManifest manifest = sampleManifest(QStringLiteral("run %1").arg(i), times.at(i).isEmpty() ? 0 : 2);
        // The last entry holds the run's time; earlier ones are older.
        for (qsizetype e = 0; e < manifest.entries.size(); ++e)
            manifest.entries[e].timestamp = parseIso8601(times.at(i)).addSecs(-60 * (manifest.entries.size() - 1 - e));
        QVERIFY(writeBytes(dest.filePath(names.at(i)), manifest.toJsonBytes()));
    }
    const QList<UndoManifest> listed = loadUndoManifests(dest.path());
    QCOMPARE(listed.size(), 2);
    QCOMPARE(listed.first().runID, QStringLiteral("run %1").arg(newest));
    QCOMPARE(listed.last().runID, QStringLiteral("run %1").arg(1 - newest));
    QCOMPARE(loadNewestUndoManifest(dest.path())->runID, QStringLiteral("run %1").arg(newest));
}

void UndoManifestsTest::folderWithoutManifests_data()
{
    QTest::addColumn<QString>("relative");
    QTest::newRow("missing folder") << QStringLiteral("missing");
    QTest::newRow("empty folder") << QStringLiteral("empty");
    QTest::newRow("a file, not a folder") << QStringLiteral("file.json");
}

void UndoManifestsTest::folderWithoutManifests()
{
    QFETCH(QString, relative);
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkdir(QStringLiteral("empty")));
    QVERIFY(writeBytes(root.filePath(QStringLiteral("file.json")), "{}"));
    QVERIFY(loadUndoManifests(root.filePath(relative)).isEmpty());
    QVERIFY(!loadNewestUndoManifest(root.filePath(relative)).has_value());
}

void UndoManifestsTest::unwritableDestinationLogsNothing()
{
    QTemporaryDir root;
    QVERIFY(writeBytes(root.filePath(QStringLiteral("plain")), "x"));
    OrganizerEngine engine;
    engine.saveUndoManifest(sampleManifest(QStringLiteral("x"), 1), root.filePath(QStringLiteral("plain")));
    engine.saveUndoManifest(sampleManifest(QStringLiteral("x"), 1), root.filePath(QStringLiteral("missing")));
    engine.flushLog();
    QTest::qWait(50);
    QVERIFY(engine.logLines().isEmpty());
    QCOMPARE(QDir(root.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("plain")});
}

void UndoManifestsTest::leftJournalTouchesOnlyItsOwnFiles_data()
{
    // What the journal names (a temporary copy, relative to the base folder,
    // or the name of its manifest), the file that stands there, and whether
    // the next run may remove it.
    QTest::addColumn<bool>("asTemporary");
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("removed");
    const QString partial = QStringLiteral("a.jpg.99-1.__partial");
    QTest::newRow("its own temporary copy")
        << true << QStringLiteral("out/2024/") + partial << QStringLiteral("out/2024/") + partial << true;
    QTest::newRow("a photo in a source folder")
        << true << QStringLiteral("in/photo.jpg") << QStringLiteral("in/photo.jpg") << false;
    QTest::newRow("a sorted photo in the destination")
        << true << QStringLiteral("out/2024/photo.jpg") << QStringLiteral("out/2024/photo.jpg") << false;
    QTest::newRow("a temporary name outside the destination")
        << true << QStringLiteral("elsewhere/") + partial << QStringLiteral("elsewhere/") + partial << false;
    QTest::newRow("a temporary name that climbs out")
        << true << QStringLiteral("out/2024/../../elsewhere/") + partial << QStringLiteral("elsewhere/") + partial
        << false;
    QTest::newRow("a manifest name that climbs out")
        << false << QStringLiteral("../elsewhere/notes.txt") << QStringLiteral("elsewhere/notes.txt") << false;
    QTest::newRow("a manifest name in a subfolder")
        << false << QStringLiteral("2024/_brindell_undo_2024-01-01_000000.json")
        << QStringLiteral("out/2024/_brindell_undo_2024-01-01_000000.json") << false;
}

// A journal left in a destination (by a killed run, or brought along with a
// copied folder) is settled by the next run: it may remove the temporary
// copies of that destination and write its manifest there, and nothing else.
void UndoManifestsTest::leftJournalTouchesOnlyItsOwnFiles()
{
    QFETCH(bool, asTemporary);
    QFETCH(QString, listed);
    QFETCH(QString, target);
    QFETCH(bool, removed);
    QTemporaryDir base;
    const QString dest = base.filePath(QStringLiteral("out"));
    const QString targetPath = base.filePath(target);
    QVERIFY(QDir().mkpath(parentPath(targetPath)));
    QVERIFY(QDir().mkpath(dest + QStringLiteral("/2024")));
    QVERIFY(writeBytes(targetPath, "precious"));

    UndoManifest header = sampleManifest(QStringLiteral("2024-05-01T10:00:00"), 0);
    header.destRoot = dest;
    {
        std::unique_ptr<RunJournal> journal = RunJournal::create(dest, header);
        QVERIFY(journal);
        UndoEntry entry = sampleManifest(QString(), 1).entries.first();
        entry.destination = dest + QStringLiteral("/2024/0.jpg");
        journal->addEntry(entry);
        if (asTemporary)
            journal->noteTemporary(base.filePath(listed));
        else
            journal->noteManifestSaved(listed);
    } // the run ends without finishing its journal

    recoverJournals(dest, {});
    QVERIFY(journalNames(dest).isEmpty());
    if (removed) {
        QVERIFY(!QFileInfo::exists(targetPath));
    } else {
        QFile kept(targetPath);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("precious"));
    }
    // The run's entry is kept in a manifest of the destination all the same.
    const QList<UndoManifest> manifests = loadUndoManifests(dest);
    QCOMPARE(manifests.size(), 1);
    QCOMPARE(manifests.first().entries.size(), 1);
}

QTEST_GUILESS_MAIN(UndoManifestsTest)
#include "tst_undomanifests.moc"
