// The watch-folder monitor driving the real engine: photos dropped into a
// watched folder in several batches are each sorted exactly once, also when
// a batch arrives during a run and when the destination lies inside the
// watched folder; what the watch counts; a destination that went away; and
// the watch's runs never making the destination they were given.

#include "Clock.h"
#include "FileName.h"
#include "FileOperations.h"
#include "OrganizerEngine.h"
#include "WatchFolderMonitor.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Counts the runs the engine starts.
class RunCounter : public QObject
{
public:
    explicit RunCounter(OrganizerEngine &engine)
    {
        connect(&engine, &OrganizerEngine::isRunningChanged, this, [this](bool running) {
            if (running)
                ++started;
        });
    }
    int started = 0;
};

// The files below `folder` belong to another account, whose writers no
// lease can tell.
class AnotherAccountsFiles : public FileOperations
{
public:
    explicit AnotherAccountsFiles(QString folder) : m_folder(std::move(folder)) {}
    int probeReadLease(int) override { return EACCES; }
    int status(const QString &path, struct stat &status, bool followLinks) override
    {
        const int result = FileOperations::status(path, status, followLinks);
        if (result == 0 && isPathBelow(path, m_folder))
            status.st_uid = ::geteuid() + 1;
        return result;
    }

private:
    const QString m_folder;
};

} // namespace

class WatchRunTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void droppedPhotosAreEachSortedOnce_data();
    void droppedPhotosAreEachSortedOnce();
    void destinationInsideTheWatchedFolderIsNotSortedAgain();
    void restartedWatchAddsNothing();
    void onlyPlacedFilesAreCounted();
    void leftOutFileIsSaidOnce();
    void destinationRenamedBetweenBatchesIsNotMadeAgain();
    void runRefusedForAVanishedDestinationIsNoCancelledRun();
    void watchRunNeverCreatesItsDestination_data();
    void watchRunNeverCreatesItsDestination();
    void fileAnotherAccountWroteIsLookedAtAgain();

private:
    // Makes a photo with its own content and a fixed date outside the
    // watched folder and moves it in, as a file manager drops it.
    void drop(const QString &folder, const QString &name, int day)
    {
        const QString staged = m_staging.filePath(name);
        QFile file(staged);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(QByteArray("photo ") + name.toUtf8() + QByteArray(2000, char('a' + day))) > 0);
        const QDateTime when(QDate(2023, 5, day), QTime(10, 0));
        QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
        file.close();
        QVERIFY(QFile::rename(staged, folder + QLatin1Char('/') + name));
        m_dropped.insert(name, QByteArray("photo ") + name.toUtf8() + QByteArray(2000, char('a' + day)));
    }
    // How many copies of each dropped photo the destination holds.
    QHash<QString, int> copiesIn(const QString &dest) const
    {
        QHash<QString, int> copies;
        QDirIterator it(dest, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray content = file.readAll();
            for (auto photo = m_dropped.cbegin(); photo != m_dropped.cend(); ++photo) {
                if (photo.value() == content)
                    ++copies[photo.key()];
            }
        }
        return copies;
    }
    Options watchOptions() const
    {
        Options options;
        options.dryRun = false;
        options.conflictPolicy = ConflictPolicy::rename;
        options.useExifToolForImages = false;
        options.useExifToolForVideo = false;
        return options;
    }

    QTemporaryDir m_folder;
    QTemporaryDir m_dest;
    QTemporaryDir m_staging;
    QHash<QString, QByteArray> m_dropped;
};

void WatchRunTest::init()
{
    QVERIFY(m_folder.isValid());
    QVERIFY(m_dest.isValid());
    QVERIFY(m_staging.isValid());
    m_dropped.clear();
}

void WatchRunTest::cleanup()
{
    for (QTemporaryDir *dir : {&m_folder, &m_dest, &m_staging}) {
        QDir(dir->path()).removeRecursively();
        QDir().mkpath(dir->path());
    }
}

void WatchRunTest::droppedPhotosAreEachSortedOnce_data()
{
    QTest::addColumn<bool>("duringTheRun");
    // A manifest claiming a time far ahead (a clock that was ahead, or a
    // planted file) is not what the watch's own runs saved.
    QTest::addColumn<bool>("manifestFromTheFuture");
    QTest::newRow("second batch after the first run") << false << false;
    QTest::newRow("second batch while the first run goes on") << true << false;
    QTest::newRow("a manifest dated 2099 in the destination") << false << true;
}

void WatchRunTest::droppedPhotosAreEachSortedOnce()
{
    QFETCH(bool, duringTheRun);
    QFETCH(bool, manifestFromTheFuture);
    if (manifestFromTheFuture) {
        UndoManifest future;
        future.runID = QStringLiteral("2099-01-01T00:00:00");
        future.sourceRoot = m_folder.path();
        future.destRoot = m_dest.path();
        UndoEntry entry;
        entry.source = m_folder.filePath(QStringLiteral("elsewhere.jpg"));
        entry.destination = m_dest.filePath(QStringLiteral("elsewhere.jpg"));
        entry.timestamp = QDateTime(QDate(2099, 1, 1), QTime(0, 0), Qt::UTC);
        future.entries.append(entry);
        QFile file(m_dest.filePath(QStringLiteral("_brindell_undo_2024-01-01_000000Z.json")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(future.toJsonBytes()) > 0);
    }
    OrganizerEngine engine;
    RunCounter runs(engine);
    WatchFolderMonitor monitor(&engine);
    monitor.setLatency(50);
    QVERIFY(monitor.start(m_folder.path(), m_dest.path(), watchOptions()));

    drop(m_folder.path(), QStringLiteral("IMG_0001.jpg"), 1);
    drop(m_folder.path(), QStringLiteral("IMG_0002.jpg"), 2);
    QTRY_COMPARE(runs.started, 1);
    if (!duringTheRun)
        QTRY_VERIFY_WITH_TIMEOUT(!engine.isRunning(), 30000);
    drop(m_folder.path(), QStringLiteral("IMG_0003.jpg"), 3);
    QTRY_COMPARE_WITH_TIMEOUT(monitor.filesProcessed(), 3, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!engine.isRunning(), 30000);
    QTest::qWait(200);
    QVERIFY(!engine.isRunning());

    const QHash<QString, int> copies = copiesIn(m_dest.path());
    QCOMPARE(copies.value(QStringLiteral("IMG_0001.jpg")), 1);
    QCOMPARE(copies.value(QStringLiteral("IMG_0002.jpg")), 1);
    QCOMPARE(copies.value(QStringLiteral("IMG_0003.jpg")), 1);
    if (duringTheRun) {
        // The third photo can come before the first run's scan reaches it:
        // then that run sorts it, and the second finds nothing new (or its
        // batch has not started yet). Either way each photo is sorted once.
        QVERIFY2(runs.started == 1 || runs.started == 2, qPrintable(QString::number(runs.started)));
    } else {
        QCOMPARE(runs.started, 2);
    }
    QCOMPARE(monitor.sortedFileCount(), 3);
    // The sources stay where they are in copy mode.
    QCOMPARE(QDir(m_folder.path()).entryList(QDir::Files).size(), 3);
}

void WatchRunTest::destinationInsideTheWatchedFolderIsNotSortedAgain()
{
    OrganizerEngine engine;
    RunCounter runs(engine);
    WatchFolderMonitor monitor(&engine);
    monitor.setLatency(50);
    const QString dest = m_folder.filePath(QStringLiteral("Library"));
    QVERIFY(QDir().mkpath(dest));
    QVERIFY(monitor.start(m_folder.path(), dest, watchOptions()));

    drop(m_folder.path(), QStringLiteral("IMG_0001.jpg"), 1);
    QTRY_COMPARE(runs.started, 1);
    QTRY_VERIFY_WITH_TIMEOUT(!engine.isRunning(), 30000);
    // What the run wrote into the library starts no run of its own.
    QTest::qWait(300);
    QCOMPARE(runs.started, 1);
    QCOMPARE(copiesIn(dest).value(QStringLiteral("IMG_0001.jpg")), 1);

    drop(m_folder.path(), QStringLiteral("IMG_0002.jpg"), 2);
    QTRY_COMPARE(runs.started, 2);
    QTRY_VERIFY_WITH_TIMEOUT(!engine.isRunning(), 30000);
    QTest::qWait(300);
    QCOMPARE(runs.started, 2);
    // The second run sorted neither the first photo again nor the library's copy of it.
    const QHash<QString, int> copies = copiesIn(dest);
    QCOMPARE(copies.value(QStringLiteral("IMG_0001.jpg")), 1);
    QCOMPARE(copies.value(QStringLiteral("IMG_0002.jpg")), 1);
}

// A watch started again over a folder that an earlier watch sorted (after
// the application was restarted) finds those photos in the destination and
// adds no numbered copies of them.
void WatchRunTest::restartedWatchAddsNothing()
{
    OrganizerEngine engine;
    {
        WatchFolderMonitor first(&engine);
        first.setLatency(50);
        QVERIFY(first.start(m_folder.path(), m_dest.path(), watchOptions()));
        drop(m_folder.path(), QStringLiteral("IMG_0001.jpg"), 1);
        drop(m_folder.path(), QStringLiteral("IMG_0002.jpg"), 2);
        QTRY_COMPARE_WITH_TIMEOUT(copiesIn(m_dest.path()).size(), 2, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!engine.isRunning(), 30000);
        first.stop();
    }

    RunCounter runs(engine);
    WatchFolderMonitor second(&engine);
    second.setLatency(50);
    QVERIFY(second.start(m_folder.path(), m_dest.path(), watchOptions()));
    drop(m_folder.path(), QStringLiteral("IMG_0003.jpg"), 3);
    QTRY_COMPARE_WITH_TIMEOUT(copiesIn(m_dest.path()).value(QStringLiteral("IMG_0003.jpg")), 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!engine.isRunning(), 30000);
    // The photos that were there at the start are looked at again once they
    // held still; that run adds nothing either.
    QTRY_VERIFY2_WITH_TIMEOUT(
        !second.log().filter(QStringLiteral("2 file(s) already in the folder — sorting…")).isEmpty(),
        qPrintable(second.log().join(QLatin1Char('\n'))), 30000);
    // Every run it started has ended and said what it did.
    QTRY_VERIFY2_WITH_TIMEOUT(!engine.isRunning()
                                  && second.log().filter(QStringLiteral(" checked")).size()
                                         == second.log().filter(QStringLiteral(" — sorting…")).size(),
                              qPrintable(second.log().join(QLatin1Char('\n'))), 30000);
    QVERIFY(runs.started >= 1);
    const QHash<QString, int> copies = copiesIn(m_dest.path());
    QCOMPARE(copies.value(QStringLiteral("IMG_0001.jpg")), 1);
    QCOMPARE(copies.value(QStringLiteral("IMG_0002.jpg")), 1);
    QCOMPARE(copies.value(QStringLiteral("IMG_0003.jpg")), 1);
}

// Photos sorted from the window before the watch began are looked at by the
// watch's first run and skipped; a video while videos are off is left out.
// FILES PROCESSED counts only what the runs placed.
void WatchRunTest::onlyPlacedFilesAreCounted()
{
    drop(m_folder.path(), QStringLiteral("IMG_0001.jpg"), 1);
    drop(m_folder.path(), QStringLiteral("IMG_0002.jpg"), 2);
    OrganizerEngine engine;
    engine.startRun({m_folder.path()}, m_dest.path(), watchOptions());
    QTRY_VERIFY_WITH_TIMEOUT(!engine.isRunning(), 30000);
    QCOMPARE(engine.placedCount(), 2);

    RunCounter runs(engine);
    WatchFolderMonitor monitor(&engine);
    monitor.setLatency(50);
    Options options = watchOptions();
    options.includeVideos = false;
    QVERIFY(monitor.start(m_folder.path(), m_dest.path(), options));
    QTRY_COMPARE_WITH_TIMEOUT(runs.started, 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!engine.isRunning(), 30000);
    QTRY_VERIFY2(monitor.log().first().endsWith(
                     QStringLiteral("✓ 0 file(s) sorted — 2 checked: 2 skipped (already sorted or left in place)")),
                 qPrintable(monitor.log().first()));
    QCOMPARE(monitor.log().filter(QStringLiteral("] 2 file(s) already in the folder — sorting…")).size(), 1);
    QCOMPARE(monitor.filesProcessed(), 0);

    drop(m_folder.path(), QStringLiteral("clip.mov"), 4);
    drop(m_folder.path(), QStringLiteral("IMG_0003.jpg"), 3);
    QTRY_COMPARE_WITH_TIMEOUT(monitor.filesProcessed(), 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!engine.isRunning(), 30000);
    QTRY_VERIFY2(monitor.log().first().contains(QStringLiteral("1 left out (their kind is switched off)")),
                 qPrintable(monitor.log().first()));
    QCOMPARE(monitor.filesProcessed(), 1);
    QCOMPARE(copiesIn(m_dest.path()).value(QStringLiteral("IMG_0003.jpg")), 1);
}

// A video while videos are off is said by the run that met it; the runs of
// later batches neither count it nor log it again. A second video is its
// own news.
void WatchRunTest::leftOutFileIsSaidOnce()
{
    OrganizerEngine engine;
    RunCounter runs(engine);
    WatchFolderMonitor monitor(&engine);
    monitor.setLatency(50);
    Options options = watchOptions();
    options.includeVideos = false;
    QVERIFY(monitor.start(m_folder.path(), m_dest.path(), options));
    const auto runEnded = [&](int count) {
        QTRY_COMPARE_WITH_TIMEOUT(runs.started, count, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!engine.isRunning() && monitor.log().first().contains(QStringLiteral(" checked")),
                                 30000);
    };
    const QString leftOut = QStringLiteral("1 left out (their kind is switched off)");

    drop(m_folder.path(), QStringLiteral("clip.mov"), 4);
    runEnded(1);
    QVERIFY2(monitor.log().first().contains(leftOut), qPrintable(monitor.log().first()));

    drop(m_folder.path(), QStringLiteral("IMG_0001.jpg"), 1);
    runEnded(2);
    QTRY_COMPARE_WITH_TIMEOUT(monitor.filesProcessed(), 1, 30000);
    QVERIFY2(monitor.log().first().endsWith(QStringLiteral("✓ 1 file(s) sorted — 1 checked")),
             qPrintable(monitor.log().first()));
    QCOMPARE(engine.leftOutCount(), 0);
    QCOMPARE(engine.logLines().filter(QStringLiteral("videos are off")).size(), 0); // the last run's log

    drop(m_folder.path(), QStringLiteral("clip2.mov"), 5);
    runEnded(3);
    QVERIFY2(monitor.log().first().contains(leftOut), qPrintable(monitor.log().first()));
    QCOMPARE(monitor.log().filter(QStringLiteral("left out")).size(), 2);
    QCOMPARE(copiesIn(m_dest.path()).value(QStringLiteral("IMG_0001.jpg")), 1);
}

// The library renamed (or its drive unplugged) between two batches: the
// watch stops instead of starting a second library at the old path.
void WatchRunTest::destinationRenamedBetweenBatchesIsNotMadeAgain()
{
    const QString dest = m_dest.filePath(QStringLiteral("Library"));
    QVERIFY(QDir().mkpath(dest));
    OrganizerEngine engine;
    RunCounter runs(engine);
    WatchFolderMonitor monitor(&engine);
    monitor.setLatency(50);
    QVERIFY(monitor.start(m_folder.path(), dest, watchOptions()));
    drop(m_folder.path(), QStringLiteral("IMG_0001.jpg"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(monitor.filesProcessed(), 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!engine.isRunning(), 30000);

    QVERIFY(QFile::rename(dest, m_dest.filePath(QStringLiteral("Library 2023"))));
    drop(m_folder.path(), QStringLiteral("IMG_0002.jpg"), 2);
    QTRY_VERIFY(!monitor.isWatching());
    QCOMPARE(runs.started, 1);
    QVERIFY(!QFileInfo::exists(dest));
    const QString gone = QStringLiteral("✗ The destination ") + dest + QStringLiteral(" is gone");
    QTRY_VERIFY(monitor.log().first().contains(gone));
    QTRY_VERIFY(engine.logLines().filter(gone).size() == 1);
}

// The library goes away in the instant between the watch's look at it and
// the run's own: the engine refuses the run, and the watch says that it did
// not start and why, never that a run was cancelled.
void WatchRunTest::runRefusedForAVanishedDestinationIsNoCancelledRun()
{
    const QString dest = m_dest.filePath(QStringLiteral("Library"));
    QVERIFY(QDir().mkpath(dest));
    OrganizerEngine engine;
    RunCounter runs(engine);
    WatchFolderMonitor monitor(&engine);
    monitor.setLatency(50);
    QVERIFY(monitor.start(m_folder.path(), dest, watchOptions()));
    // The run is set going on this thread before its body looks at the
    // destination on the worker thread.
    const QMetaObject::Connection unplug = connect(&engine, &OrganizerEngine::isRunningChanged, this, [&](bool running) {
        if (running)
            QVERIFY(QFile::rename(dest, m_dest.filePath(QStringLiteral("Library (unplugged)"))));
    });
    drop(m_folder.path(), QStringLiteral("IMG_0001.jpg"), 1);
    QTRY_COMPARE(runs.started, 1);
    disconnect(unplug);
    QTRY_VERIFY_WITH_TIMEOUT(!monitor.isWatching(), 30000);
    QVERIFY(!engine.isRunning());

    QTRY_VERIFY2(monitor.log().first().contains(QStringLiteral("✗ The destination ") + dest
                                                + QStringLiteral(" is gone")),
                 qPrintable(monitor.log().join(QLatin1Char('\n'))));
    const QString log = monitor.log().join(QLatin1Char('\n'));
    QVERIFY2(monitor.log().filter(QStringLiteral("Run cancelled")).isEmpty(), qPrintable(log));
    QVERIFY2(monitor.log().filter(QStringLiteral(" checked")).isEmpty(), qPrintable(log));
    QCOMPARE(monitor.filesProcessed(), 0);
    QCOMPARE(runs.started, 1);
    QVERIFY(!QFileInfo::exists(dest));
    // The engine's own line says why it refused.
    QVERIFY(!engine.logLines().filter(QStringLiteral("✗ The destination ") + dest
                                      + QStringLiteral(" is not there")).isEmpty());
}

void WatchRunTest::watchRunNeverCreatesItsDestination_data()
{
    QTest::addColumn<QString>("dest");
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<QString>("why");
    QTest::newRow("copy into a missing folder") << "Library" << false << "it does not exist";
    QTest::newRow("dry run into a missing folder") << "Library" << true << "it does not exist";
    QTest::newRow("below a missing mount") << "media/USB/Library" << false << "it does not exist";
    QTest::newRow("a file where the folder was") << "library.jpg" << false << "it is not a folder";
}

void WatchRunTest::watchRunNeverCreatesItsDestination()
{
    QFETCH(QString, dest);
    QFETCH(bool, dryRun);
    QFETCH(QString, why);
    drop(m_folder.path(), QStringLiteral("IMG_0001.jpg"), 1);
    const QString destination = m_dest.filePath(dest);
    if (dest.endsWith(QLatin1String(".jpg"))) {
        QFile file(destination);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    OrganizerEngine engine;
    Options options = watchOptions();
    options.dryRun = dryRun;
    // As the watch starts its runs: the destination must be there already.
    engine.startRun({m_folder.path()}, destination, options, {}, true);
    QTRY_VERIFY_WITH_TIMEOUT(!engine.isRunning(), 30000);

    QCOMPARE(QFileInfo(destination).isDir(), false);
    QVERIFY(!QFileInfo::exists(m_dest.filePath(QStringLiteral("media"))));
    QCOMPARE(QDir(m_dest.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(),
             dest.endsWith(QLatin1String(".jpg")) ? 1 : 0);
    QCOMPARE(engine.statusText(), QStringLiteral("Not started — the destination folder is not there"));
    QVERIFY(!engine.statusText().startsWith(QStringLiteral("Done")));
    QCOMPARE(engine.placedCount(), 0);
    const QString line = QStringLiteral("✗ The destination ") + destination + QStringLiteral(" is not there (") + why
        + QStringLiteral(") — nothing was sorted. Connect its drive, or choose the destination again.");
    QTRY_VERIFY2(engine.logLines().contains(line), qPrintable(engine.logLines().join(QLatin1Char('\n'))));
    QVERIFY(QFileInfo::exists(m_folder.filePath(QStringLiteral("IMG_0001.jpg"))));
}

QTEST_GUILESS_MAIN(WatchRunTest)
// Another account writes into the watched inbox: a photo that changed
// within the last minute may still be written, so the run that its arrival
// started leaves it. Nothing more happens in the folder, yet once that
// minute has passed the watch looks at it again and sorts it. The clock is
// pinned, and moved on by a minute.
void WatchRunTest::fileAnotherAccountWroteIsLookedAtAgain()
{
    AnotherAccountsFiles others(m_folder.path());
    ScopedFileOperations installed(others);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    Clock::setNowOverride(now);
    const auto unpin = qScopeGuard([] { Clock::setNowOverride({}); });
    OrganizerEngine engine;
    RunCounter runs(engine);
    WatchFolderMonitor monitor(&engine);
    monitor.setLatency(50);
    QVERIFY(monitor.start(m_folder.path(), m_dest.path(), watchOptions()));
    drop(m_folder.path(), QStringLiteral("IMG_0001.jpg"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(runs.started, 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!engine.isRunning(), 30000);
    // Left for later, which is no failure.
    QTRY_VERIFY2(monitor.log().first().contains(QStringLiteral("1 skipped (already sorted or left in place)")),
                 qPrintable(monitor.log().join('\n')));
    QVERIFY2(!monitor.log().first().contains(QStringLiteral("failed")), qPrintable(monitor.log().first()));
    QCOMPARE(engine.statusText(), QStringLiteral("Done — 1 left for later (still being written)"));
    QCOMPARE(copiesIn(m_dest.path()).value(QStringLiteral("IMG_0001.jpg")), 0);
    QTest::qWait(200); // a few looks: still within the minute
    QCOMPARE(runs.started, 1);

    Clock::setNowOverride(now.addSecs(61));
    QTRY_COMPARE_WITH_TIMEOUT(copiesIn(m_dest.path()).value(QStringLiteral("IMG_0001.jpg")), 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!engine.isRunning(), 30000);
    QCOMPARE(runs.started, 2);
    QCOMPARE(monitor.filesProcessed(), 1);
}

#include "tst_watchrun.moc"
