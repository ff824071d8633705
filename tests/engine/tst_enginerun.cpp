// Runs through the engine: start and cancel, the published stages in order,
// resume, sources that cannot be read, a responsive GUI thread during a
// large scan, and quitting while a run is active.

#include "EngineTestSupport.h"

#include "Clock.h"

#include "JobContext.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace EngineTest;

class EngineRunTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void localRunPublishesItsStagesInOrder();
    void networkRunSkipsTheIntegrityCheck();
    void secondStartGivesOneRun();
    void startWhileTheRunningFlagIsSetDoesNothing();
    void jobsRunOneAtATimeAndPublishInOrder();
    void cancelWhileIdleOnlySetsTheStatus();
    void cancelledRunEndsCancelled();
    void resumeSkipsOnlyWhatTheNewestManifestLists();
    void unreadableSourceIsLoggedAndTheRunGoesOn();
    void sourcesWithoutFilesEndTheRunEarly();
    void guiThreadKeepsTurningDuringALargeScan();
    void quittingDuringARunNeitherCrashesNorHangs();
    void quittingStopsAnEstimate();

private:
    QTemporaryDir m_large;
    static constexpr int largeTreeFiles = 50000;
};

namespace {

// Records the published changes in the order the GUI thread sees them.
class Recorder : public QObject
{
public:
    explicit Recorder(OrganizerEngine &engine)
    {
        connect(&engine, &OrganizerEngine::statusTextChanged, this,
                [this](const QString &text) { events.append(QStringLiteral("status: ") + text); });
        connect(&engine, &OrganizerEngine::isRunningChanged, this,
                [this](bool running) { events.append(QStringLiteral("running: %1").arg(running)); });
        connect(&engine, &OrganizerEngine::logLinesReset, this,
                [this] { events.append(QStringLiteral("reset")); });
    }
    QStringList statuses() const
    {
        QStringList out;
        for (const QString &event : events) {
            if (event.startsWith(QLatin1String("status: ")))
                out.append(event.mid(8));
        }
        return out;
    }
    QStringList events;
};

QString manifestJson(const QStringList &sources)
{
    UndoManifest manifest;
    manifest.runID = QStringLiteral("2024-01-01T00:00:00");
    manifest.sourceRoot = QStringLiteral("/src");
    manifest.destRoot = QStringLiteral("/dest");
    for (const QString &source : sources) {
        UndoEntry entry;
        entry.source = source;
        entry.destination = QStringLiteral("/dest/x");
        entry.timestamp = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
        manifest.entries.append(entry);
    }
    return QString::fromUtf8(manifest.toJsonBytes());
}

bool writeText(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

} // namespace

void EngineRunTest::initTestCase()
{
    QVERIFY(m_large.isValid());
    for (int folder = 0; folder < 100; ++folder) {
        const QString dir = m_large.filePath(QStringLiteral("f%1/sub").arg(folder));
        QVERIFY(QDir().mkpath(dir));
        for (int i = 0; i < largeTreeFiles / 100; ++i) {
            QFile file(dir + QStringLiteral("/IMG_%1.jpg").arg(i));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }
}

void EngineRunTest::localRunPublishesItsStagesInOrder()
{
    QTemporaryDir source;
    QTemporaryDir dest;
    QVERIFY(makeFiles(source.path(), {QStringLiteral("a.jpg"), QStringLiteral("trip/b.heic"),
                                      QStringLiteral("trip/c.mov"), QStringLiteral("Thumbs.db"),
                                      QStringLiteral("notes.txt")}));
    OrganizerEngine engine;
    Recorder recorder(engine);
    Options options;
    options.useExifToolForImages = false;
    options.useExifToolForVideo = false;
    QVERIFY(runToEnd(engine, {source.path() + QStringLiteral("/")}, dest.path(), options));

    QCOMPARE(recorder.events.first(), QStringLiteral("running: 1"));
    QCOMPARE(recorder.events.last(), QStringLiteral("running: 0"));
    QCOMPARE(recorder.statuses(), (QStringList{QStringLiteral("Scanning..."), QStringLiteral("Scanning…"),
                                               QStringLiteral("Checking integrity..."), QStringLiteral("Done")}));
    QCOMPARE(engine.logLines().mid(0, 5),
             (QStringList{QStringLiteral("⚙ Source 1/1: ") + source.path(),
                          QStringLiteral("  scoped access: true  exists: true"),
                          QStringLiteral("⚙ Dest URL:   ") + dest.path(),
                          QStringLiteral("⚙ Dest   scoped access granted: true"),
                          QStringLiteral("✓ Integrity check passed — 3 files OK")}));
    QCOMPARE(engine.totalFilesScanned(), 3);
    QCOMPARE(engine.mediaBreakdown().images, 2);
    QCOMPARE(engine.mediaBreakdown().videos, 1);
    QCOMPARE(engine.mediaBreakdown().other, 0);
    QCOMPARE(engine.integrityReport().totalScanned, 3);
    QCOMPARE(engine.progress(), 1.0);
}

void EngineRunTest::networkRunSkipsTheIntegrityCheck()
{
    QTemporaryDir source;
    QTemporaryDir dest;
    QVERIFY(makeFiles(source.path(), {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}));
    OrganizerEngine engine;
    Recorder recorder(engine);
    Options options;
    options.storageIsNetwork = true;
    QVERIFY(runToEnd(engine, {source.path()}, dest.path(), options));

    QVERIFY(!recorder.statuses().contains(QStringLiteral("Checking integrity...")));
    QVERIFY(engine.logLines().contains(QStringLiteral("⏭ Integrity check skipped — NAS storage mode selected")));
    QCOMPARE(engine.integrityReport().totalScanned, 0);
    QCOMPARE(engine.totalFilesScanned(), 2);
}

void EngineRunTest::secondStartGivesOneRun()
{
    QTemporaryDir source;
    QTemporaryDir dest;
    QVERIFY(makeFiles(source.path(), {QStringLiteral("a.jpg")}));
    OrganizerEngine engine;
    Recorder recorder(engine);
    engine.startRun({source.path()}, dest.path(), Options{});
    engine.startRun({source.path()}, dest.path(), Options{});
    QVERIFY(engine.isRunning());
    QSignalSpy ended(&engine, &OrganizerEngine::isRunningChanged);
    QVERIFY(ended.wait(10000));
    QTest::qWait(100);

    QCOMPARE(recorder.events.count(QStringLiteral("running: 1")), 1);
    QCOMPARE(recorder.events.count(QStringLiteral("reset")), 1);
    QCOMPARE(linesStartingWith(engine.logLines(), QStringLiteral("⚙ Dest URL:")).size(), 1);
    QVERIFY(!engine.hasActiveJob());

    // Once the end is published a new run may start.
    QVERIFY(runToEnd(engine, {source.path()}, dest.path(), Options{}));
    QCOMPARE(recorder.events.count(QStringLiteral("reset")), 2);
}

void EngineRunTest::startWhileTheRunningFlagIsSetDoesNothing()
{
    QTemporaryDir source;
    QVERIFY(makeFiles(source.path(), {QStringLiteral("a.jpg")}));
    OrganizerEngine engine;
    engine.setIsRunning(true); // as during an undo whose end is not yet published
    engine.startRun({source.path()}, source.path(), Options{});
    QVERIFY(!engine.hasActiveJob());
    QTest::qWait(100);
    QVERIFY(engine.logLines().isEmpty());
    QCOMPARE(engine.statusText(), QString());
}

void EngineRunTest::jobsRunOneAtATimeAndPublishInOrder()
{
    QTemporaryDir source;
    QVERIFY(makeFiles(source.path(), {QStringLiteral("a.jpg")}));
    OrganizerEngine engine;
    Recorder recorder(engine);
    QSemaphore release;
    auto undo = std::make_shared<JobContext>(engine, Options{});
    const bool started = engine.startJob(OrganizerEngine::JobKind::undo, undo, [undo, &release] {
        release.acquire();
        for (int i = 1; i <= 50; ++i)
            undo->postStatus(QStringLiteral("step %1").arg(i));
        undo->log(QStringLiteral("undo line"));
    });
    QVERIFY(started);
    QVERIFY(engine.isRunning());

    // While the undo runs, neither a run nor a second job starts.
    engine.startRun({source.path()}, source.path(), Options{});
    QVERIFY(!engine.startJob(OrganizerEngine::JobKind::undo, undo, [] {}));
    engine.cancelRun(); // cancels runs only
    QVERIFY(!undo->isCancelled());

    release.release();
    QSignalSpy ended(&engine, &OrganizerEngine::isRunningChanged);
    QVERIFY(ended.wait(10000));
    QCOMPARE(engine.logLines(), (QStringList{QStringLiteral("⚠ Run not started: an undo is in progress"),
                                             QStringLiteral("undo line")}));
    QStringList expected;
    for (int i = 1; i <= 50; ++i)
        expected.append(QStringLiteral("step %1").arg(i));
    QStringList statuses = recorder.statuses();
    statuses.removeAll(QStringLiteral("Cancelling..."));
    QCOMPARE(statuses, expected);
    QCOMPARE(recorder.events.last(), QStringLiteral("running: 0"));
    QVERIFY(!engine.hasActiveJob());
}

void EngineRunTest::cancelWhileIdleOnlySetsTheStatus()
{
    OrganizerEngine engine;
    QSignalSpy running(&engine, &OrganizerEngine::isRunningChanged);
    engine.cancelRun();
    QTRY_COMPARE(engine.statusText(), QStringLiteral("Cancelling..."));
    QTest::qWait(50);
    QCOMPARE(running.count(), 0);
    QVERIFY(engine.logLines().isEmpty());
    QCOMPARE(engine.progress(), 0.0);
    QVERIFY(!engine.hasActiveJob());
}

void EngineRunTest::cancelledRunEndsCancelled()
{
    QTemporaryDir dest;
    OrganizerEngine engine;
    Recorder recorder(engine);
    engine.startRun({m_large.path()}, dest.path(), Options{});
    engine.cancelRun();
    QSignalSpy ended(&engine, &OrganizerEngine::isRunningChanged);
    QVERIFY(ended.wait(30000));

    // The scan runs to its end; the integrity check notices the cancel.
    QCOMPARE(engine.totalFilesScanned(), largeTreeFiles);
    QVERIFY(recorder.statuses().contains(QStringLiteral("Cancelling...")));
    QCOMPARE(engine.statusText(), QStringLiteral("Cancelled"));
    QVERIFY(engine.progress() < 1.0);
    QCOMPARE(engine.integrityReport().totalScanned, largeTreeFiles);
    QVERIFY(engine.integrityReport().unreadableFiles.isEmpty());
}

void EngineRunTest::resumeSkipsOnlyWhatTheNewestManifestLists()
{
    QTemporaryDir source;
    QTemporaryDir dest;
    QVERIFY(makeFiles(source.path(), {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")}));
    const QString a = source.filePath(QStringLiteral("a.jpg"));
    const QString b = source.filePath(QStringLiteral("b.jpg"));
    QVERIFY(writeText(dest.filePath(QStringLiteral("_brindell_undo_2024-01-02_090000.json")), manifestJson({a, b})));
    QVERIFY(writeText(dest.filePath(QStringLiteral("_brindell_undo_2024-03-01_120000.json")), manifestJson({a, a})));
    // Unreadable manifests do not count as the newest.
    QVERIFY(writeText(dest.filePath(QStringLiteral("_brindell_undo_2024-05-01_000000.json")), QStringLiteral("{")));

    OrganizerEngine engine;
    Options options;
    options.resumeFromManifest = true;
    QVERIFY(runToEnd(engine, {source.path()}, dest.path(), options));
    QVERIFY(engine.logLines().contains(QStringLiteral("Resuming: skipping 1 already-processed files from last run")));
    QCOMPARE(engine.totalFilesScanned(), 2);

    options.resumeFromManifest = false;
    QVERIFY(runToEnd(engine, {source.path()}, dest.path(), options));
    QVERIFY(linesStartingWith(engine.logLines(), QStringLiteral("Resuming")).isEmpty());
    QCOMPARE(engine.totalFilesScanned(), 3);
}

void EngineRunTest::unreadableSourceIsLoggedAndTheRunGoesOn()
{
    QTemporaryDir source;
    QTemporaryDir dest;
    QVERIFY(makeFiles(source.path(), {QStringLiteral("a.jpg"), QStringLiteral("b.mp4")}));
    const QString missing = source.filePath(QStringLiteral("no-such-folder"));
    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {source.path(), missing}, dest.path(), Options{}));
    const QStringList lines = engine.logLines();
    QVERIFY(lines.contains(QStringLiteral("⚙ Source 2/2: ") + missing));
    QVERIFY(lines.contains(QStringLiteral("  scoped access: true  exists: false")));
    QVERIFY(lines.contains(QStringLiteral("Failed to enumerate source: ") + missing));
    QCOMPARE(engine.totalFilesScanned(), 2);
    QCOMPARE(engine.statusText(), QStringLiteral("Done"));
}

void EngineRunTest::sourcesWithoutFilesEndTheRunEarly()
{
    QTemporaryDir first;
    QTemporaryDir second;
    QTemporaryDir dest;
    QVERIFY(makeFiles(first.path(), {QStringLiteral("Thumbs.db"), QStringLiteral("notes.txt")}));
    QVERIFY(makeFiles(second.path(), {QStringLiteral(".hidden.jpg"), QStringLiteral("empty/")}));
    OrganizerEngine engine;
    Recorder recorder(engine);
    QVERIFY(runToEnd(engine, {first.path(), second.path()}, dest.path(), Options{}));
    QCOMPARE(engine.logLines().last(), QStringLiteral("No files found under 2 source folder(s)"));
    QCOMPARE(engine.statusText(), QStringLiteral("Scanning…"));
    QCOMPARE(engine.totalFilesScanned(), 0);
    QCOMPARE(recorder.events.last(), QStringLiteral("running: 0"));
}

void EngineRunTest::guiThreadKeepsTurningDuringALargeScan()
{
    QTemporaryDir dest;
    OrganizerEngine engine;
    Recorder recorder(engine);

    qint64 longestGapMs = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(10);
    connect(&ticker, &QTimer::timeout, this, [&] {
        longestGapMs = std::max(longestGapMs, sinceTick.restart());
    });
    sinceTick.start();
    ticker.start();
    QElapsedTimer runClock;
    runClock.start();
    // Only the scan matters here: the run is cancelled once its file list is published.
    connect(&engine, &OrganizerEngine::totalFilesScannedChanged, &engine, [&engine](qint64 count) {
        if (count > 0)
            engine.cancelRun();
    });
    QVERIFY(runToEnd(engine, {m_large.path()}, dest.path(), Options{}));
    ticker.stop();

    QCOMPARE(engine.totalFilesScanned(), largeTreeFiles);
    QVERIFY2(longestGapMs <= 100, qPrintable(QStringLiteral("longest gap %1 ms in a run of %2 ms")
                                                 .arg(longestGapMs)
                                                 .arg(runClock.elapsed())));
    const QStringList statuses = recorder.statuses();
    QVERIFY(statuses.contains(QStringLiteral("Scanning… 500 files found")));
    QVERIFY(statuses.contains(QStringLiteral("Scanning… %1 files found").arg(largeTreeFiles)));
}

void EngineRunTest::quittingDuringARunNeitherCrashesNorHangs()
{
    QTemporaryDir dest;
    for (int delayMs : {0, 5, 30}) {
        auto engine = std::make_unique<OrganizerEngine>();
        engine->startRun({m_large.path()}, dest.path(), Options{});
        QTest::qWait(delayMs);
        QElapsedTimer clock;
        clock.start();
        engine.reset();
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QCoreApplication::processEvents(); // calls queued for the gone engine are dropped
    }
}

void EngineRunTest::quittingStopsAnEstimate()
{
    auto engine = std::make_unique<OrganizerEngine>();
    QFuture<OrganizerEngine::RunEstimate> estimate = engine->estimateRun({m_large.path()}, Options{});
    engine.reset();
    QElapsedTimer clock;
    clock.start();
    estimate.waitForFinished();
    QVERIFY(clock.elapsed() < 2000);
    QVERIFY(estimate.isCanceled());
}

QTEST_GUILESS_MAIN(EngineRunTest)
#include "tst_enginerun.moc"
