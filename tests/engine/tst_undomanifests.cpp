// Undo manifest files: the name, the write that never replaces another run's
// manifest, and the listing, newest first by the UTC stamp in the names,
// never by a time written inside a file; files under a run file's name that
// are pipes, too large or planted are passed over without waiting.

#include "EngineTestSupport.h"
#include "TestFiles.h"

#include "Clock.h"
#include "FileName.h"
#include "RecordProvenance.h"
#include "RegularFile.h"
#include "RunJournal.h"
#include "UndoManifestFiles.h"

#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace EngineTest;

class UndoManifestsTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void writtenManifestReadsBackTheSame();
    void sameSecondKeepsEveryManifest();
    void listingIsNewestFirstAndSkipsOtherFiles();
    void orderIsTheStampInTheName_data();
    void orderIsTheStampInTheName();
    void writersInOneSecondNeverShareAName();
    void pipesUnderRunFileNamesNeverBlock();
    void oversizedFilesArePassedOver();
    void plantedJournalNeverReplacesAManifest_data();
    void plantedJournalNeverReplacesAManifest();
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
                 QStringList{QStringLiteral("Undo manifest saved: _brindell_undo_2024-03-05_132233Z.json")});

    QCOMPARE(QDir(dest.path()).entryList(QDir::Files), QStringList{QStringLiteral("_brindell_undo_2024-03-05_132233Z.json")});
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
    QCOMPARE(names.at(0), QStringLiteral("_brindell_undo_2024-03-05_132233Z.json"));
    QCOMPARE(names.at(1), QStringLiteral("_brindell_undo_2024-03-05_132233Z_2.json"));
    QCOMPARE(names.at(10), QStringLiteral("_brindell_undo_2024-03-05_132233Z_11.json"));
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
    // Written by this account's runs.
    const auto write = [&](const QString &name, const UndoManifest &manifest) {
        return writeBytes(dir.filePath(name), manifest.toJsonBytes())
            && RecordProvenance::noteManifest(dir.filePath(name), manifest.toJsonBytes(), {});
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

void UndoManifestsTest::orderIsTheStampInTheName_data()
{
    // Two manifests, each a file name and the UTC time written in its
    // entries ("" for a manifest without entries); the run expected first.
    // "now" is 2024-06-01 12:00 local time.
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("times");
    QTest::addColumn<int>("newest");
    QTest::newRow("the hour repeated when daylight saving ends")
        << QStringList{"_brindell_undo_2024-05-27_003000Z.json", "_brindell_undo_2024-05-27_011500Z.json"}
        << QStringList{"2024-05-27T00:30:00Z", "2024-05-27T01:15:00Z"} << 1;
    // Written before the stamps were in UTC: local time of the zone now.
    QTest::newRow("an older name in local time")
        << QStringList{"_brindell_undo_2024-05-01_120000Z.json", "_brindell_undo_2024-05-01_130000.json"}
        << QStringList{"2024-05-01T12:00:00Z", "2024-05-01T12:00:00Z"} << 0;
    QTest::newRow("same second: the later counter")
        << QStringList{"_brindell_undo_2024-05-01_090000Z.json", "_brindell_undo_2024-05-01_090000Z_2.json"}
        << QStringList{"2024-05-01T09:00:00Z", "2024-05-01T09:00:00Z"} << 1;
    QTest::newRow("a manifest without entries goes by its name too")
        << QStringList{"_brindell_undo_2024-05-01_090000Z.json", "_brindell_undo_2024-05-02_000000Z.json"}
        << QStringList{"2024-05-01T09:00:00Z", ""} << 1;
    // A time inside a file is a claim: a clock far ahead, or a planted file.
    QTest::newRow("a year 2099 written inside an older run's manifest")
        << QStringList{"_brindell_undo_2024-05-01_090000Z.json", "_brindell_undo_2024-05-01_090001Z.json"}
        << QStringList{"2099-01-01T00:00:00Z", "2024-05-01T09:00:01Z"} << 1;
    QTest::newRow("a name dated after now")
        << QStringList{"_brindell_undo_2099-01-01_000000Z.json", "_brindell_undo_2024-05-01_090000Z.json"}
        << QStringList{"2099-01-01T00:00:00Z", "2024-05-01T09:00:00Z"} << 1;
    QTest::newRow("a name a minute ahead of now")
        << QStringList{"_brindell_undo_2024-06-01_100100Z.json", "_brindell_undo_2024-05-01_090000Z.json"}
        << QStringList{"2024-06-01T10:01:00Z", "2024-05-01T09:00:00Z"} << 1;
}

void UndoManifestsTest::orderIsTheStampInTheName()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, times);
    QFETCH(int, newest);
    Clock::setNowOverride(QDateTime(QDate(2024, 6, 1), QTime(12, 0)));
    QTemporaryDir dest;
    for (int i = 0; i < 2; ++i) {
        UndoManifest manifest = sampleManifest(QStringLiteral("run %1").arg(i), times.at(i).isEmpty() ? 0 : 2);
        for (UndoEntry &entry : manifest.entries)
            entry.timestamp = parseIso8601(times.at(i));
        QVERIFY(writeBytes(dest.filePath(names.at(i)), manifest.toJsonBytes()));
        // This account's own runs (the newest run is the newest of these).
        QVERIFY(RecordProvenance::noteManifest(dest.filePath(names.at(i)), manifest.toJsonBytes(), {}));
    }
    const ManifestListing listing = listUndoManifests(dest.path());
    QCOMPARE(listing.manifests.size(), 2);
    QCOMPARE(listing.manifests.first().runID, QStringLiteral("run %1").arg(newest));
    QCOMPARE(listing.manifests.last().runID, QStringLiteral("run %1").arg(1 - newest));
    QCOMPARE(listing.manifests.first().origin.kind, UndoManifestOrigin::Kind::destination);
    QCOMPARE(listing.manifests.first().origin.file, dest.filePath(names.at(newest)));
    QStringList warnings;
    QCOMPARE(loadNewestUndoManifest(dest.path(), &warnings)->runID, QStringLiteral("run %1").arg(newest));
    const bool future = names.first() > QStringLiteral("_brindell_undo_2024-06-01");
    QCOMPARE(warnings, future ? QStringList{QStringLiteral("⚠ Undo file dated after now, not taken as the newest run: ")
                                            + names.first()}
                              : QStringList());
}

// Runs that end in the same second, in one process or several, each get a
// name of their own: a manifest is only ever created where nothing stood.
void UndoManifestsTest::writersInOneSecondNeverShareAName()
{
    QTemporaryDir dest;
    Clock::setNowOverride(QDateTime(QDate(2024, 3, 5), QTime(14, 22, 33)));
    // A link planted under the first name is neither followed nor replaced.
    const QString victim = dest.filePath(QStringLiteral("victim.txt"));
    QVERIFY(writeBytes(victim, "the user's file"));
    QVERIFY(QFile::link(victim, dest.filePath(QStringLiteral("_brindell_undo_2024-03-05_132233Z.json"))));
    constexpr int writers = 8;
    constexpr int rounds = 10;
    QList<QFuture<QStringList>> futures;
    for (int w = 0; w < writers; ++w) {
        futures.append(QtConcurrent::run([&dest, w] {
            QStringList names;
            for (int r = 0; r < rounds; ++r) {
                if (const std::optional<QString> name =
                        writeUndoManifest(sampleManifest(QStringLiteral("%1-%2").arg(w).arg(r), 1), dest.path()))
                    names.append(*name);
            }
            return names;
        }));
    }
    QSet<QString> names;
    for (QFuture<QStringList> &future : futures) {
        for (const QString &name : future.result())
            names.insert(name);
    }
    QCOMPARE(names.size(), writers * rounds);
    QCOMPARE(loadUndoManifests(dest.path()).size(), writers * rounds);
    QCOMPARE(readFile(victim), QByteArray("the user's file"));
}

// A named pipe under a journal's or a manifest's name (planted, or left by
// another program): listing, recovery and a whole run go on without waiting
// for a writer that never comes.
void UndoManifestsTest::pipesUnderRunFileNamesNeverBlock()
{
    QTemporaryDir dest;
    const QStringList pipes{QStringLiteral("_brindell_journal_2030-01-01_000000_1.jsonl"),
                            QStringLiteral("_brindell_undo_2024-01-01_000000Z.json"),
                            QStringLiteral("_brindell_undo_journal_2024-01-01_000000Z_1.jsonl")};
    for (const QString &name : pipes)
        QCOMPARE(::mkfifo(QFile::encodeName(dest.filePath(name)).constData(), 0600), 0);
    QVERIFY(writeBytes(dest.filePath(QStringLiteral("_brindell_undo_2024-01-02_000000Z.json")),
                       sampleManifest(QStringLiteral("real"), 1).toJsonBytes()));
    QTemporaryDir source;
    QVERIFY(makeFiles(source.path(), {QStringLiteral("a.jpg")}));

    // Lets whatever waits on a pipe go, so that a failing test still ends.
    const auto unblock = [&] {
        for (const QString &name : pipes)
            ::close(::open(QFile::encodeName(dest.filePath(name)).constData(), O_WRONLY | O_NONBLOCK));
    };
    QFuture<int> listing = QtConcurrent::run([&dest] {
        int listed = loadUndoManifests(dest.path()).size() + journalNames(dest.path()).size();
        recoverJournals(dest.path(), {});
        for (const QString &name : QDir(dest.path()).entryList(QDir::System | QDir::Files))
            listed += journalInUse(dest.filePath(name)) ? 100 : 0;
        return listed;
    });
    const bool listed = QTest::qWaitFor([&] { return listing.isFinished(); }, 20000);
    if (!listed)
        unblock();
    QVERIFY2(listed, "the listing waited on a named pipe");
    QCOMPARE(listing.result(), 1);

    OrganizerEngine engine;
    Options options = copyOptions();
    options.resumeFromManifest = true;
    const bool ran = runToEnd(engine, {source.path()}, dest.path(), options, 20000);
    if (!ran)
        unblock();
    QVERIFY2(ran, "the run waited on a named pipe");
    QVERIFY(QFileInfo::exists(dest.filePath(QStringLiteral("_brindell_undo_2024-01-02_000000Z.json"))));
}

void UndoManifestsTest::oversizedFilesArePassedOver()
{
    QTemporaryDir dest;
    // Valid JSON, padded past the cap: never read whole.
    QByteArray bytes = sampleManifest(QStringLiteral("huge"), 1).toJsonBytes();
    bytes.append(QByteArray(recordFileCap + 1 - bytes.size(), ' '));
    QVERIFY(writeBytes(dest.filePath(QStringLiteral("_brindell_undo_2024-01-02_000000Z.json")), bytes));
    QVERIFY(writeBytes(dest.filePath(QStringLiteral("_brindell_undo_2024-01-01_000000Z.json")),
                       sampleManifest(QStringLiteral("small"), 1).toJsonBytes()));
    const ManifestListing listing = listUndoManifests(dest.path());
    QCOMPARE(listing.manifests.size(), 1);
    QCOMPARE(listing.manifests.first().runID, QStringLiteral("small"));
    QCOMPARE(listing.warnings, QStringList{QStringLiteral("⚠ Undo file over 64 MiB, passed over: "
                                                          "_brindell_undo_2024-01-02_000000Z.json")});
}

void UndoManifestsTest::plantedJournalNeverReplacesAManifest_data()
{
    QTest::addColumn<bool>("thisFolder"); // the journal's header names the folder it lies in
    QTest::addColumn<QString>("line");
    QTest::newRow("header naming \"/\"") << false << "⚠ Journal of another destination, passed over: ";
    QTest::newRow("header naming this folder") << true << "Undo manifest of an interrupted run saved: ";
}

// A journal planted in a destination names the user's own manifest as its
// own: the manifest is never replaced; a journal of another folder is not
// even read as this folder's.
void UndoManifestsTest::plantedJournalNeverReplacesAManifest()
{
    QFETCH(bool, thisFolder);
    QFETCH(QString, line);
    QTemporaryDir dest;
    const QString users = QStringLiteral("_brindell_undo_2024-01-01_000000Z.json");
    const QByteArray original = sampleManifest(QStringLiteral("2024-01-01T00:00:00"), 3).toJsonBytes();
    QVERIFY(writeBytes(dest.filePath(users), original));
    UndoManifest hostile = sampleManifest(QStringLiteral("2024-01-01T00:00:00"), 1);
    hostile.destRoot = thisFolder ? dest.path() : QStringLiteral("/");
    {
        std::unique_ptr<RunJournal> journal = RunJournal::create(dest.path(), hostile);
        QVERIFY(journal);
        journal->addEntry(hostile.entries.first());
        journal->noteManifestSaved(users);
    }

    QStringList lines;
    recoverJournals(dest.path(), [&lines](const QString &logged) { lines.append(logged); });
    QCOMPARE(readFile(dest.filePath(users)), original);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(line), qPrintable(lines.first()));
    const QList<UndoManifest> listed = loadUndoManifests(dest.path());
    QCOMPARE(listed.size(), thisFolder ? 2 : 1);
    QVERIFY(std::any_of(listed.cbegin(), listed.cend(),
                        [](const UndoManifest &m) { return m.entries.size() == 3; }));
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
    QTest::newRow("a temporary name behind a link to outside")
        << true << QStringLiteral("out/link/") + partial << QStringLiteral("elsewhere/") + partial << false;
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
    QVERIFY(QDir().mkpath(base.filePath(QStringLiteral("elsewhere"))));
    QVERIFY(QFile::link(QStringLiteral("../elsewhere"), dest + QStringLiteral("/link")));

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
