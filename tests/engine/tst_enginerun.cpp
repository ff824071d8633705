// Runs through the engine: start and cancel, the published stages in order,
// the count of files put in place, resume, sources and folders that cannot be
// read, a destination inside a source, a responsive GUI thread during a large
// scan, and quitting while a run is active.

#include "EngineTestAccess.h"
#include "EngineTestSupport.h"
#include "FaultyFileOperations.h"
#include "TestFiles.h"

#include "Clock.h"
#include "FileOperations.h"
#include "JobContext.h"
#include "PlanCsv.h"
#include "RunJournal.h"
#include "UndoManifestFiles.h"

#include <QDirIterator>
#include <QFuture>

#include <QElapsedTimer>
#include <QThread>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace EngineTest;

class EngineRunTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void localRunPublishesItsStagesInOrder();
    void startResetsTheLastRunBeforeItShowsRunning();
    void networkRunSkipsTheIntegrityCheck();
    void secondStartGivesOneRun();
    void startWhileTheRunningFlagIsSetDoesNothing();
    void jobsRunOneAtATimeAndPublishInOrder();
    void cancelWhileIdleOnlySetsTheStatus();
    void cancelledRunEndsCancelled();
    void placedCountCountsFilesPutInPlace_data();
    void placedCountCountsFilesPutInPlace();
    void failedFilesReadFailedInThePlan_data();
    void failedFilesReadFailedInThePlan();
    void resumeSkipsOnlyFilesWhoseCopyStillHoldsThem_data();
    void resumeSkipsOnlyFilesWhoseCopyStillHoldsThem();
    void resumeAfterAnUndoSortsEverythingAgain();
    void resumeTrustsOnlyThisAccountsManifests_data();
    void resumeTrustsOnlyThisAccountsManifests();
    void undoOfTheShownRunEmptiesItsResults();
    void resumeAfterTheClockWentBackContinuesTheLastRun();
    void unreadableSourceIsLoggedAndTheRunGoesOn();
    void unreadableFolderIsLoggedAndTheRunEndsFailed();
    void destinationInsideASourceIsNeverScanned();
    void nestedSourcesSortEachPhotoOnce_data();
    void nestedSourcesSortEachPhotoOnce();
    void sourcesWithoutFilesEndTheRunEarly();
    void passedOverFilesAreSaidAndCounted_data();
    void passedOverFilesAreSaidAndCounted();
    void namesAreLoggedWithControlCharactersEscaped();
    void guiThreadKeepsTurningDuringALargeScan();
    void quittingDuringARunNeitherCrashesNorHangs();
    void quittingStopsAnEstimate();

private:
    QTemporaryDir m_large;
    static constexpr int largeTreeFiles = 50000;
    // Long enough for a machine whose every core is busy with other work.
    static constexpr qint64 hangGuardMs = 60000;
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
        connect(&engine, &OrganizerEngine::runPhaseChanged, this,
                [this](OrganizerEngine::RunPhase phase) { phases.append(phase); });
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
    QList<OrganizerEngine::RunPhase> phases;
};

// Sets the modification time of `path`, `seconds` from now.
bool setModified(const QString &path, qint64 seconds)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite)
        && file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(seconds), QFileDevice::FileModificationTime);
}

// Every file below `root`, relative to it, sorted.
QStringList filesBelow(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    files.sort();
    return files;
}

// Fails the opening of every folder whose path ends with `target`.
class LockedFolder : public FileOperations
{
public:
    explicit LockedFolder(QString target) : m_target(std::move(target)) {}
    int openFolder(const QString &path, int &fd) override
    {
        if (path.endsWith(m_target))
            return EACCES;
        return FileOperations::openFolder(path, fd);
    }

private:
    QString m_target;
};

// Holds the scan at the first folder whose path ends with `target` until the
// GUI thread has let it go; notes any folder opened on the GUI thread.
class ScanHeldHalfWay : public FileOperations
{
public:
    explicit ScanHeldHalfWay(QString target) : m_target(std::move(target)) {}
    int openFolder(const QString &path, int &fd) override
    {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            openedOnGuiThread = true;
        if (path.endsWith(m_target) && !m_held.exchange(true)) {
            reached.release();
            // Only a guard against a hang: the GUI thread answers within one turn.
            letGo = guiTurned.tryAcquire(1, 300000);
        }
        return FileOperations::openFolder(path, fd);
    }
    std::atomic<bool> openedOnGuiThread{false};
    std::atomic<bool> letGo{false};
    QSemaphore reached;
    QSemaphore guiTurned;

private:
    QString m_target;
    std::atomic<bool> m_held{false};
};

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

    // The reset reaches the windows before the running flag, in one step.
    QCOMPARE(recorder.events.mid(0, 3), (QStringList{QStringLiteral("reset"), QStringLiteral("status: Scanning..."),
                                                     QStringLiteral("running: 1")}));
    QCOMPARE(recorder.events.last(), QStringLiteral("running: 0"));
    using Phase = OrganizerEngine::RunPhase;
    QCOMPARE(recorder.phases, (QList<Phase>{Phase::scanning, Phase::checkingIntegrity, Phase::planning,
                                            Phase::finishing, Phase::done}));
    // notes.txt is of a kind that is off: said, and in the final status.
    QCOMPARE(recorder.statuses(), (QStringList{QStringLiteral("Scanning..."), QStringLiteral("Scanning…"),
                                               QStringLiteral("Checking integrity..."),
                                               QStringLiteral("Done — 1 left out")}));
    QCOMPARE(engine.logLines().mid(0, 6),
             (QStringList{QStringLiteral("⚙ Source 1/1: ") + source.path(),
                          QStringLiteral("  scoped access: true  exists: true"),
                          QStringLiteral("⚙ Dest URL:   ") + dest.path(),
                          QStringLiteral("⚙ Dest   scoped access granted: true"),
                          QStringLiteral("⏭ 1 file not sorted: other files are off"),
                          QStringLiteral("✓ Integrity check passed — the first 3 of 3 files were read")}));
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
    EngineTestAccess::setIsRunning(engine, true); // as during an undo whose end is not yet published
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
    auto undo = EngineTestAccess::jobContext(engine);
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
    // An undo heeds a cancel only while it waits for its destination's
    // lock; once it works it runs to its end (below: every step published).
    engine.cancelRun();
    QVERIFY(undo->isCancelled());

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

void EngineRunTest::placedCountCountsFilesPutInPlace_data()
{
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("writesFail");
    QTest::addColumn<qint64>("placed");
    QTest::addColumn<qint64>("failed");
    // Two photos with a date in their names and one without any: move mode
    // leaves the weakly dated one where it is.
    QTest::newRow("dry run, copy") << true << false << false << qint64(3) << qint64(0);
    QTest::newRow("dry run, move") << true << true << false << qint64(2) << qint64(0);
    QTest::newRow("copy") << false << false << false << qint64(3) << qint64(0);
    QTest::newRow("move") << false << true << false << qint64(2) << qint64(0);
    QTest::newRow("copy, every copy fails") << false << false << true << qint64(0) << qint64(3);
}

void EngineRunTest::placedCountCountsFilesPutInPlace()
{
    QFETCH(bool, dryRun);
    QFETCH(bool, move);
    QFETCH(bool, writesFail);
    QFETCH(qint64, placed);
    QFETCH(qint64, failed);
    QTemporaryDir source;
    QTemporaryDir dest;
    QVERIFY(makeFiles(source.path(), {QStringLiteral("IMG_20230704_101500.jpg"),
                                      QStringLiteral("IMG_20230705_111500.jpg"), QStringLiteral("scan.jpg")}));
    Options options = copyOptions();
    options.dryRun = dryRun;
    options.moveOriginalsWhenReliable = move;
    FaultyFileOperations ops;
    ops.target = QStringLiteral(".__partial");
    if (writesFail)
        ops.openWriteFails = EROFS;
    OrganizerEngine engine;
    QVERIFY(!engine.runInputs());
    {
        ScopedFileOperations installed(ops);
        QVERIFY(runToEnd(engine, {source.path() + QLatin1Char('/')}, dest.path(), options));
    }
    QCOMPARE(engine.placedCount(), placed);
    QCOMPARE(engine.failedCount(), failed);
    QCOMPARE(engine.previewRows().size(), 3); // the plan holds every decided file either way
    QVERIFY(engine.runInputs());
    QCOMPARE(engine.runInputs()->sources, QStringList{source.path()});
    QCOMPARE(engine.runInputs()->dest, dest.path());
    QCOMPARE(engine.runInputs()->options.dryRun, dryRun);

    // The next run starts from none.
    QSignalSpy placedChanges(&engine, &OrganizerEngine::placedCountChanged);
    engine.startRun({source.path()}, dest.path(), options);
    if (placed > 0)
        QCOMPARE(placedChanges.value(0).value(0).toLongLong(), qint64(0));
    QSignalSpy ended(&engine, &OrganizerEngine::isRunningChanged);
    QVERIFY(ended.wait(30000));
}

void EngineRunTest::failedFilesReadFailedInThePlan_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<int>("photos");      // IMG_20230704_10MMSS.jpg, a strong date each
    QTest::addColumn<QString>("sidecar"); // beside the first photo (moved with it), or none
    QTest::addColumn<QString>("failing"); // suffix of the source paths whose reads fail
    QTest::addColumn<QStringList>("failedRows"); // file names whose rows read FAILED
    QTest::addColumn<int>("failedFiles");        // the run's count of failed files
    // Plan rows reach the window in batches of 100: with three files every
    // failure comes before its row is published; with 101 the 100th row is
    // published before its own copy fails.
    const QString second = QStringLiteral("IMG_20230704_100001.jpg");
    const QString first = QStringLiteral("IMG_20230704_100000.jpg");
    const QString firstSidecar = QStringLiteral("IMG_20230704_100000.xmp");
    QTest::newRow("copy, one of three fails") << false << 3 << QString() << second << QStringList{second} << 1;
    QTest::newRow("move, one of three fails") << true << 3 << QString() << second << QStringList{second} << 1;
    QTest::newRow("copy, rows published before and after their failure")
        << false << 101 << QString() << QStringLiteral(".jpg") << QStringList{QStringLiteral("*")} << 101;
    QTest::newRow("move, a sidecar that cannot follow its photo")
        << true << 2 << firstSidecar << QStringLiteral(".xmp") << QStringList{firstSidecar} << 1;
    // Its sidecar stays with a photo that failed: not a failed file of its
    // own, but its row no longer says it moved.
    QTest::newRow("move, a photo that fails keeps its sidecar")
        << true << 2 << firstSidecar << first << QStringList{first, firstSidecar} << 1;
}

void EngineRunTest::failedFilesReadFailedInThePlan()
{
    QFETCH(bool, move);
    QFETCH(int, photos);
    QFETCH(QString, sidecar);
    QFETCH(QString, failing);
    QFETCH(QStringList, failedRows);
    QFETCH(int, failedFiles);
    QTemporaryDir source;
    QTemporaryDir dest;
    QStringList names;
    for (int i = 0; i < photos; ++i)
        names << QStringLiteral("IMG_20230704_10%1%2.jpg").arg(i / 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
    if (!sidecar.isEmpty())
        names << sidecar;
    QVERIFY(makeFiles(source.path(), names));
    Options options = copyOptions();
    options.moveOriginalsWhenReliable = move;
    options.moveSidecars = !sidecar.isEmpty();
    FaultyFileOperations ops;
    ops.target = failing;
    ops.openReadFails = EIO;
    OrganizerEngine engine;
    QSignalSpy rowChanges(&engine, &OrganizerEngine::previewRowChanged);
    {
        ScopedFileOperations installed(ops);
        QVERIFY(runToEnd(engine, {source.path()}, dest.path(), options));
    }
    const bool all = failedRows == QStringList{QStringLiteral("*")};
    const QList<PlanRow> rows = engine.previewRows();
    QCOMPARE(rows.size(), names.size());
    qint64 failedRowCount = 0;
    for (const PlanRow &row : rows) {
        const QString name = QFileInfo(row.source).fileName();
        const bool failed = all || failedRows.contains(name);
        failedRowCount += failed ? 1 : 0;
        const QString action = failed ? QStringLiteral("FAILED->") : move ? QStringLiteral("MOVE->") : QStringLiteral("COPY->");
        QVERIFY2(row.action == action + row.destination, qPrintable(name + QStringLiteral(": ") + row.action));
        // What the run did on the disk agrees with the row.
        QCOMPARE(QFileInfo::exists(row.destination), !failed);
        QCOMPARE(QFileInfo::exists(row.source), failed || !move);
    }
    QCOMPARE(engine.failedCount(), qint64(failedFiles));
    // The plan exported from the window says which files failed.
    const QString csv = dest.filePath(QStringLiteral("exported_plan.csv"));
    QVERIFY(writePlanCSV(rows, csv));
    QFile exported(csv);
    QVERIFY(exported.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(exported.readAll()).count(QStringLiteral(",FAILED->")), failedRowCount);
    if (photos > 100)
        QVERIFY(!rowChanges.isEmpty()); // at least the 100th row was marked where it stood
    for (const QList<QVariant> &change : std::as_const(rowChanges))
        QVERIFY(rows.at(change.at(0).value<qsizetype>()).action.startsWith(QStringLiteral("FAILED->")));
}

void EngineRunTest::startResetsTheLastRunBeforeItShowsRunning()
{
    QTemporaryDir source;
    QTemporaryDir dest;
    QVERIFY(makeFiles(source.path(), {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}));
    OrganizerEngine engine;
    Options options = copyOptions();
    options.conflictPolicy = ConflictPolicy::skip;
    QVERIFY(runToEnd(engine, {source.path()}, dest.path(), options));
    QCOMPARE(engine.statusText(), QStringLiteral("Done"));
    QCOMPARE(engine.progress(), 1.0);

    // What a window reads at the moment the engine says it runs again.
    QStringList seen;
    connect(&engine, &OrganizerEngine::isRunningChanged, this, [&](bool running) {
        if (!running)
            return;
        seen << engine.statusText() << QString::number(engine.progress())
             << QString::number(engine.logLines().size()) << QString::number(engine.previewRows().size())
             << QString::number(engine.libraryStats().totalFiles) << QString::number(engine.totalFilesScanned())
             << QString::number(int(engine.runPhase()));
    });
    QVERIFY(runToEnd(engine, {source.path()}, dest.path(), options));
    QCOMPARE(seen, (QStringList{QStringLiteral("Scanning..."), QStringLiteral("0"), QStringLiteral("0"),
                                QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                                QString::number(int(OrganizerEngine::RunPhase::scanning))}));
}

void EngineRunTest::resumeSkipsOnlyFilesWhoseCopyStillHoldsThem_data()
{
    QTest::addColumn<bool>("hash"); // the first run recorded digests
    QTest::newRow("digests recorded") << true;
    QTest::newRow("no digests") << false;
}

void EngineRunTest::resumeSkipsOnlyFilesWhoseCopyStillHoldsThem()
{
    QFETCH(bool, hash);
    QTemporaryDir card;
    QTemporaryDir dest;
    const QString a = card.filePath(QStringLiteral("DCIM/IMG_0001.JPG"));
    const QString b = card.filePath(QStringLiteral("DCIM/IMG_0002.JPG"));
    const QString c = card.filePath(QStringLiteral("DCIM/IMG_0003.JPG"));
    QVERIFY(writeFile(a, "first card, photo one"));
    QVERIFY(writeFile(b, "first card, photo two"));
    QVERIFY(writeFile(c, "first card, photo three"));
    for (const QString &path : {a, b, c})
        QVERIFY(setModified(path, -3600));
    OrganizerEngine engine;
    Options options = copyOptions();
    options.computeHashForDuplicates = hash;
    QVERIFY(runToEnd(engine, {card.path()}, dest.path(), options));
    const std::optional<UndoManifest> first = loadNewestUndoManifest(dest.path());
    QVERIFY(first && first->entries.size() == 3);

    // Another card at the same place: its IMG_0002 is another photo. With
    // digests it may even have the old size and time; without, it is newer.
    QVERIFY(writeFile(b, hash ? "other card, photo two!" : "another card's second photo"));
    QVERIFY(setModified(b, hash ? -3600 : 60));
    // The copy of IMG_0003 is gone (removed by hand, or by an undo).
    for (const UndoEntry &entry : first->entries) {
        if (entry.source == c)
            QVERIFY(QFile::remove(entry.destination));
    }
    // An unreadable manifest does not count as the newest.
    QVERIFY(writeFile(dest.filePath(QStringLiteral("_brindell_undo_2999-01-01_000000.json")), "{"));

    options.resumeFromManifest = true;
    QVERIFY(runToEnd(engine, {card.path()}, dest.path(), options));
    QVERIFY(engine.logLines().contains(QStringLiteral("Resuming: skipping 1 already-processed files from last run")));
    QCOMPARE(engine.totalFilesScanned(), 2);
    QCOMPARE(linesStartingWith(engine.logLines(), QStringLiteral("✓ Copied: ")).size(), 2);
    QCOMPARE(engine.statusText(), QStringLiteral("Done"));
}

void EngineRunTest::resumeTrustsOnlyThisAccountsManifests_data()
{
    QTest::addColumn<bool>("ownRunFirst");
    QTest::newRow("a planted manifest alone") << false;
    QTest::newRow("a planted manifest newer than this account's run") << true;
}

// Someone who can write into the destination plants a manifest (with copies
// that match) naming the card's photos: a resumed run continues only this
// account's own last run and sorts everything else.
void EngineRunTest::resumeTrustsOnlyThisAccountsManifests()
{
    QFETCH(bool, ownRunFirst);
    QTemporaryDir card;
    QTemporaryDir dest;
    const QString a = card.filePath(QStringLiteral("IMG_20240501_100000.jpg"));
    const QString b = card.filePath(QStringLiteral("IMG_20240502_100000.jpg"));
    OrganizerEngine engine;
    Options options = copyOptions();
    options.resumeFromManifest = true;
    QVERIFY(writeFile(a, "photo a"));
    QVERIFY(setModified(a, -3600));
    if (ownRunFirst) {
        QVERIFY(runToEnd(engine, {card.path()}, dest.path(), options));
        QCOMPARE(linesStartingWith(engine.logLines(), QStringLiteral("✓ Copied: ")).size(), 1);
    }
    QVERIFY(writeFile(b, "photo b"));
    QVERIFY(setModified(b, -3600));

    UndoManifest planted;
    planted.runID = QStringLiteral("2099-01-01T00:00:00");
    planted.sourceRoot = card.path();
    planted.destRoot = dest.path();
    for (const QString &source : {a, b}) {
        UndoEntry entry;
        entry.op = UndoEntry::OpType::copy;
        entry.source = source;
        entry.destination = dest.filePath(QStringLiteral("planted/") + QFileInfo(source).fileName());
        entry.timestamp = QDateTime::currentDateTimeUtc();
        QVERIFY(writeFile(entry.destination, readFile(source)));
        planted.entries.append(entry);
    }
    const QString name = QStringLiteral("_brindell_undo_") + runFileStamp(QDateTime::currentDateTimeUtc())
        + QStringLiteral("_99.json");
    QVERIFY(writeFile(dest.filePath(name), planted.toJsonBytes()));

    QVERIFY(runToEnd(engine, {card.path()}, dest.path(), options));
    QCOMPARE(linesStartingWith(engine.logLines(), QStringLiteral("✓ Copied: ")).size(), ownRunFirst ? 1 : 2);
    QVERIFY(engine.logLines().contains(
        QStringLiteral("⚠ Undo file not written by this account's runs, not taken as the newest run: ") + name));
    QCOMPARE(engine.logLines().contains(
                 QStringLiteral("Resuming: skipping 1 already-processed files from last run")),
             ownRunFirst);
    QVERIFY(!engine.logLines().contains(QStringLiteral("No files found under 1 source folder(s)")));
    QCOMPARE(engine.statusText(), QStringLiteral("Done"));
}

void EngineRunTest::resumeAfterAnUndoSortsEverythingAgain()
{
    QTemporaryDir source;
    QTemporaryDir dest;
    QVERIFY(writeFile(source.filePath(QStringLiteral("a.jpg")), "one"));
    QVERIFY(writeFile(source.filePath(QStringLiteral("b.jpg")), "two"));
    OrganizerEngine engine;
    Options options = copyOptions();
    options.resumeFromManifest = true;
    QVERIFY(runToEnd(engine, {source.path()}, dest.path(), options));
    QCOMPARE(linesStartingWith(engine.logLines(), QStringLiteral("✓ Copied: ")).size(), 2);

    // Right after the run nothing is left to do, and the run says it is done.
    QVERIFY(runToEnd(engine, {source.path()}, dest.path(), options));
    QVERIFY(engine.logLines().contains(QStringLiteral("Resuming: skipping 2 already-processed files from last run")));
    QVERIFY(engine.logLines().contains(QStringLiteral("No files found under 1 source folder(s)")));
    QCOMPARE(engine.statusText(), QStringLiteral("Done"));
    QCOMPARE(engine.runPhase(), OrganizerEngine::RunPhase::done);

    const std::optional<UndoManifest> manifest = loadNewestUndoManifest(dest.path());
    QVERIFY(manifest);
    QFuture<QString> undo = engine.undoRun(*manifest);
    QTRY_VERIFY_WITH_TIMEOUT(undo.isFinished() && !engine.isRunning(), 10000);
    QVERIFY(undo.result().startsWith(QStringLiteral("Undo complete — reversed: 2")));

    QVERIFY(runToEnd(engine, {source.path()}, dest.path(), options));
    QVERIFY(engine.logLines().contains(QStringLiteral("Resuming: skipping 0 already-processed files from last run")));
    QCOMPARE(linesStartingWith(engine.logLines(), QStringLiteral("✓ Copied: ")).size(), 2);
    QCOMPARE(engine.statusText(), QStringLiteral("Done"));
}

// The undo of the run whose results are published empties them (plan rows,
// counts, duplicates) and says so, before whoever waits on the undo hears of
// its end; the undo's summary stays the status. The next run starts afresh.
void EngineRunTest::undoOfTheShownRunEmptiesItsResults()
{
    QTemporaryDir source;
    QTemporaryDir dest;
    QVERIFY(writeFile(source.filePath(QStringLiteral("a.jpg")), "one"));
    QVERIFY(writeFile(source.filePath(QStringLiteral("b.jpg")), "one"));
    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {source.path()}, dest.path(), copyOptions()));
    QCOMPARE(engine.previewRows().size(), 2);
    QCOMPARE(engine.placedCount(), 2);
    QVERIFY(!engine.duplicateDestPaths().isEmpty());
    QVERIFY(!engine.shownRunUndone());

    const std::optional<UndoManifest> manifest = loadNewestUndoManifest(dest.path());
    QVERIFY(manifest);
    QSignalSpy undone(&engine, &OrganizerEngine::shownRunUndoneChanged);
    QSignalSpy rowsReset(&engine, &OrganizerEngine::previewRowsReset);
    QFuture<QString> undo = engine.undoRun(*manifest);
    bool undoneWhenFinished = false;
    undo.then(&engine, [&](const QString &) { undoneWhenFinished = engine.shownRunUndone(); });
    QTRY_VERIFY_WITH_TIMEOUT(undo.isFinished() && !engine.isRunning(), 10000);
    QVERIFY(undo.result().startsWith(QStringLiteral("Undo complete — reversed: 2")));
    QTRY_VERIFY(undoneWhenFinished);
    QCOMPARE(undone.count(), 1);
    QCOMPARE(rowsReset.count(), 1);
    QVERIFY(engine.previewRows().isEmpty());
    QCOMPARE(engine.placedCount(), 0);
    QCOMPARE(engine.totalFilesScanned(), 0);
    QVERIFY(engine.duplicateDestPaths().isEmpty());
    QVERIFY(engine.duplicateGroups().isEmpty());
    QCOMPARE(engine.statusText(), undo.result());
    QVERIFY(engine.savedUndoManifest().isEmpty());

    // Asked again, the undo is refused (already undone): nothing changes.
    QFuture<QString> again = engine.undoRun(*manifest);
    QTRY_VERIFY_WITH_TIMEOUT(again.isFinished() && !engine.isRunning(), 10000);
    QVERIFY(engine.shownRunUndone());
    QCOMPARE(undone.count(), 1);

    QVERIFY(runToEnd(engine, {source.path()}, dest.path(), copyOptions()));
    QVERIFY(!engine.shownRunUndone());
    QCOMPARE(undone.count(), 2);
    QCOMPARE(engine.previewRows().size(), 2);
}

// The clock was set back after a run: the next run's manifest bears an
// earlier stamp than that one's. A resume continues the run just made, not
// the one whose stamp (or whose recorded times) lie ahead of the clock.
void EngineRunTest::resumeAfterTheClockWentBackContinuesTheLastRun()
{
    QTemporaryDir first;
    QTemporaryDir second;
    QTemporaryDir dest;
    for (const QString &path : {first.filePath(QStringLiteral("a1.jpg")), first.filePath(QStringLiteral("a2.jpg")),
                                second.filePath(QStringLiteral("b1.jpg")), second.filePath(QStringLiteral("b2.jpg"))}) {
        QVERIFY(writeFile(path, path.toUtf8()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite)
                && file.setFileTime(QDateTime(QDate(2023, 1, 1), QTime(9, 0)), QFileDevice::FileModificationTime));
    }
    OrganizerEngine engine;
    Options options = copyOptions();
    options.computeHashForDuplicates = true;
    options.resumeFromManifest = true;
    Clock::setNowOverride(QDateTime(QDate(2024, 6, 10), QTime(12, 0)));
    QVERIFY(runToEnd(engine, {first.path()}, dest.path(), options));
    Clock::setNowOverride(QDateTime(QDate(2024, 6, 1), QTime(12, 0)));
    QVERIFY(runToEnd(engine, {second.path()}, dest.path(), options));
    QCOMPARE(linesStartingWith(engine.logLines(), QStringLiteral("✓ Copied: ")).size(), 2);

    QVERIFY(writeFile(second.filePath(QStringLiteral("b3.jpg")), "b3"));
    Clock::setNowOverride(QDateTime(QDate(2024, 6, 1), QTime(12, 5)));
    QVERIFY(runToEnd(engine, {second.path()}, dest.path(), options));
    Clock::setNowOverride(QDateTime());
    QVERIFY(engine.logLines().contains(QStringLiteral("Resuming: skipping 2 already-processed files from last run")));
    QCOMPARE(linesStartingWith(engine.logLines(), QStringLiteral("✓ Copied: ")).size(), 1);
    QCOMPARE(linesStartingWith(engine.logLines(), QStringLiteral("⚠ Undo file dated after now")).size(), 1);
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

void EngineRunTest::unreadableFolderIsLoggedAndTheRunEndsFailed()
{
    QTemporaryDir source;
    QTemporaryDir dest;
    QVERIFY(makeFiles(source.path(), {QStringLiteral("a.jpg"), QStringLiteral("Locked/b.jpg")}));
    LockedFolder locked(QStringLiteral("/Locked"));
    FileOperations *previous = FileOperations::install(&locked);
    OrganizerEngine engine;
    const bool ended = runToEnd(engine, {source.path()}, dest.path(), Options{});
    FileOperations::install(previous);
    QVERIFY(ended);

    const QStringList lines = engine.logLines();
    QVERIFY2(lines.contains(QStringLiteral("⚠ Cannot read folder: ") + source.filePath(QStringLiteral("Locked"))
                            + QStringLiteral(" (Permission denied)")),
             qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY(lines.contains(QStringLiteral("  Failed files:       1")));
    QCOMPARE(engine.totalFilesScanned(), 1);
    QCOMPARE(engine.failedCount(), 1);
    QCOMPARE(engine.statusText(), QStringLiteral("Done — 1 failed"));
}

void EngineRunTest::destinationInsideASourceIsNeverScanned()
{
    QTemporaryDir source;
    QVERIFY(makeFiles(source.path(), {QStringLiteral("IMG_20190704_101112.jpg"), QStringLiteral("Trip/b.jpg")}));
    const QString sorted = source.filePath(QStringLiteral("Sorted"));
    OrganizerEngine engine;
    Recorder recorder(engine);
    Options options = copyOptions();
    for (int run = 0; run < 2; ++run)
        QVERIFY(runToEnd(engine, {source.path()}, sorted, options));

    // Each photo once (the second run finds them sorted already), and
    // nothing below a copy of the destination.
    QCOMPARE(engine.totalFilesScanned(), 2);
    QVERIFY(engine.logLines().contains(QStringLiteral("⏭ Not scanning the destination inside a source: ") + sorted));
    const QStringList copies = filesBelow(sorted).filter(QStringLiteral(".jpg"));
    QCOMPARE(copies.size(), 2);
    QVERIFY(copies.filter(QStringLiteral("Sorted")).isEmpty());
    QVERIFY(recorder.phases.contains(OrganizerEngine::RunPhase::copying));
    QVERIFY(!recorder.phases.contains(OrganizerEngine::RunPhase::planning));
}

void EngineRunTest::nestedSourcesSortEachPhotoOnce_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("innerFirst");
    QTest::newRow("copy") << false << false;
    QTest::newRow("move") << true << false;
    QTest::newRow("copy, inner source first") << false << true;
    QTest::newRow("move, inner source first") << true << true;
}

void EngineRunTest::nestedSourcesSortEachPhotoOnce()
{
    QFETCH(bool, move);
    QFETCH(bool, innerFirst);
    QTemporaryDir source;
    QTemporaryDir dest;
    QVERIFY(makeFile(source.path(), QStringLiteral("IMG_20190704_101112.jpg"), 10));
    QVERIFY(makeFile(source.path(), QStringLiteral("Trip/IMG_20200102_030405.jpg"), 20));
    const QString trip = source.filePath(QStringLiteral("Trip"));
    Options options = copyOptions();
    options.moveOriginalsWhenReliable = move;
    OrganizerEngine engine;
    const QStringList sources = innerFirst ? QStringList{trip, source.path()} : QStringList{source.path(), trip};
    QVERIFY(runToEnd(engine, sources, dest.path(), options));

    // The photo in the inner source is sorted once, and nothing is reported
    // as failed (a move found no source gone).
    const QString logText = engine.logLines().join(QLatin1Char('\n'));
    QVERIFY2(engine.failedCount() == 0, qPrintable(logText));
    QCOMPARE(engine.statusText(), QStringLiteral("Done"));
    QCOMPARE(filesBelow(dest.path()).filter(QStringLiteral(".jpg")).size(), 2);
    QCOMPARE(filesBelow(source.path()).size(), move ? 0 : 2);
    QCOMPARE(engine.totalFilesScanned(), 2);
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
    // A run with nothing to do still ends with a final status, which names
    // the file of a kind that is off.
    QVERIFY(engine.logLines().contains(QStringLiteral("⏭ 1 file not sorted: other files are off")));
    QCOMPARE(engine.statusText(), QStringLiteral("Done — 1 left out"));
    QCOMPARE(engine.runPhase(), OrganizerEngine::RunPhase::done);
    QCOMPARE(engine.totalFilesScanned(), 0);
    QCOMPARE(recorder.events.last(), QStringLiteral("running: 0"));
}

void EngineRunTest::passedOverFilesAreSaidAndCounted_data()
{
    QTest::addColumn<bool>("network");
    QTest::newRow("local storage") << false;
    QTest::newRow("network storage") << true;
}

void EngineRunTest::passedOverFilesAreSaidAndCounted()
{
    QFETCH(bool, network);
    RawNamesTemporaryDir source;
    QTemporaryDir outside;
    QTemporaryDir dest;
    QVERIFY(makeFiles(source.path(), {QStringLiteral("IMG_20190704_101112.jpg"), QStringLiteral("clip.mov"),
                                      QStringLiteral("clip2.mp4")}));
    QVERIFY(writeFile(outside.filePath(QStringLiteral("secret")), QByteArrayLiteral("root:x:0:0")));
    // A link to a file outside the source, named as a photo; a named pipe
    // named as a photo (opening it would wait for ever); a name that is not
    // UTF-8.
    QVERIFY(QFile::link(outside.filePath(QStringLiteral("secret")), source.filePath(QStringLiteral("passwd.jpg"))));
    QVERIFY(::mkfifo(QFile::encodeName(source.filePath(QStringLiteral("fifo.jpg"))).constData(), 0644) == 0);
    const int fd = ::open((QFile::encodeName(source.path()) + "/bad\xff.jpg").constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);

    Options options = copyOptions();
    options.storageIsNetwork = network;
    options.includeVideos = false;
    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {source.path()}, dest.path(), options, 60000));

    const QStringList lines = engine.logLines();
    const QString logText = lines.join(QLatin1Char('\n'));
    for (const QString &line : {QStringLiteral("⏭ Not sorted (symbolic link): ") + source.filePath(QStringLiteral("passwd.jpg")),
                                QStringLiteral("⏭ Not sorted (named pipe): ") + source.filePath(QStringLiteral("fifo.jpg")),
                                QStringLiteral("⏭ Not sorted (name is not valid UTF-8): ") + source.path()
                                    + QStringLiteral("/bad\\xFF.jpg"),
                                QStringLiteral("⏭ 2 files not sorted: videos are off"),
                                QStringLiteral("  Not sorted:         3"), QStringLiteral("  Left out:           2")})
        QVERIFY2(lines.contains(line), qPrintable(line + QStringLiteral("\n---\n") + logText));
    QCOMPARE(engine.notSortedCount(), 3);
    QCOMPARE(engine.leftOutCount(), 2);
    QCOMPARE(engine.failedCount(), 0);
    QCOMPARE(engine.statusText(), QStringLiteral("Done — 3 not sorted, 2 left out"));
    // Only the photo was placed: nothing of what the link names.
    const QStringList placed = filesBelow(dest.path()).filter(QStringLiteral(".jpg"));
    QCOMPARE(placed.size(), 1);
    QVERIFY(placed.first().endsWith(QStringLiteral("IMG_20190704_101112.jpg")));
}

void EngineRunTest::namesAreLoggedWithControlCharactersEscaped()
{
    QTemporaryDir source;
    QTemporaryDir dest;
    // A terminal escape, a line feed that would start a forged line, and a
    // right-to-left override that would show "gpj.exe" as "exe.jpg".
    const QString escape = QStringLiteral("esc\x1b[31mred.jpg");
    const QString forged = QStringLiteral("a\n✓ Copied: forged.jpg");
    const QString reversed = QStringLiteral("photo\u202Egpj.exe.jpg");
    QVERIFY(makeFiles(source.path(), {escape, forged, reversed}));
    OrganizerEngine engine;
    Options options;
    options.useExifToolForImages = false;
    options.useExifToolForVideo = false;
    QVERIFY(runToEnd(engine, {source.path()}, dest.path(), options));

    const QStringList lines = engine.logLines();
    const QString logText = lines.join(QLatin1Char('\n'));
    QVERIFY(linesStartingWith(lines, QStringLiteral("✓ Copied: forged")).isEmpty());
    for (const QString &line : lines) {
        for (const QChar c : line)
            QVERIFY2(c.unicode() >= 0x20 && c.unicode() != 0x202E, qPrintable(logText));
    }
    const QStringList dry = linesStartingWith(lines, QStringLiteral("[DRY] Copy: "));
    QCOMPARE(dry.size(), 3);
    QCOMPARE(dry.filter(QStringLiteral("esc\\x1B[31mred.jpg")).size(), 1);
    QCOMPARE(dry.filter(QStringLiteral("a\\x0A✓ Copied: forged.jpg")).size(), 1);
    QCOMPARE(dry.filter(QStringLiteral("photo\\u202Egpj.exe.jpg")).size(), 1);
    // The plan keeps the exact paths: they name the files.
    QStringList sources;
    for (const PlanRow &row : engine.previewRows())
        sources.append(QDir(source.path()).relativeFilePath(row.source));
    sources.sort();
    QStringList expected{escape, forged, reversed};
    expected.sort();
    QCOMPARE(sources, expected);
}

void EngineRunTest::guiThreadKeepsTurningDuringALargeScan()
{
    // The scan is held half-way until the GUI thread has turned its event
    // loop once more: a scan on the GUI thread could never be let go. How
    // long the GUI thread waits between two turns is measured by
    // brindell-guistall-bench, not here.
    ScanHeldHalfWay gate(QStringLiteral("/f50/sub"));
    ScopedFileOperations installed(gate);
    QTemporaryDir dest;
    OrganizerEngine engine;
    Recorder recorder(engine);

    QTimer ticker;
    ticker.setInterval(10);
    connect(&ticker, &QTimer::timeout, this, [&gate] {
        if (gate.reached.tryAcquire())
            gate.guiTurned.release();
    });
    ticker.start();
    // Only the scan matters here: the run is cancelled once its file list is published.
    connect(&engine, &OrganizerEngine::totalFilesScannedChanged, &engine, [&engine](qint64 count) {
        if (count > 0)
            engine.cancelRun();
    });
    QVERIFY(runToEnd(engine, {m_large.path()}, dest.path(), Options{}));
    ticker.stop();

    QVERIFY2(!gate.openedOnGuiThread, "a folder of the scan was opened on the GUI thread");
    QVERIFY2(gate.letGo, "the GUI thread did not turn while the scan was held");
    QCOMPARE(engine.totalFilesScanned(), largeTreeFiles);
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
        // A guard against a hang only: the run stops after the file it is on.
        QVERIFY2(clock.elapsed() < hangGuardMs, qPrintable(QString::number(clock.elapsed())));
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
    QVERIFY(clock.elapsed() < hangGuardMs); // a guard against a hang only

    QVERIFY(estimate.isCanceled());
}

QTEST_GUILESS_MAIN(EngineRunTest)
#include "tst_enginerun.moc"
