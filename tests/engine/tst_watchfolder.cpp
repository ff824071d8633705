// The watch-folder monitor against a stand-in engine and real folder events:
// which batches start runs, batches while the engine is busy, files still
// being written, a destination inside the watched folder, watches that
// cannot be set up, stopping, and what the watch has already sorted.

#include "TestFiles.h"
#include "Clock.h"
#include "InotifyWatcher.h"
#include "OrganizerEngine.h"
#include "UndoManifestFiles.h"
#include "WatchFolderMonitor.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Takes the place of the engine the monitor drives. Each accepted start is recorded in `calls` and
// sets `busy`, and a job ends only when the test calls finish or finishWith. Both of those emit
// jobEnded, the point at which the monitor looks at the counts and may start a batch it held back.
class FakeEngine final : public WatchEngine
{
public:
    // A record of one accepted start's arguments, so a test can check the sources, the
    // destination, the options and the set of files the monitor asked the run to pass over.
    struct Call {
        QStringList sources;
        QString dest;
        Options options;
        QSet<QString> passOver;
    };

    // Tests set `busy` directly to stand for another job, such as a sort from the main window or
    // an undo.
    bool isBusy() const override { return busy; }
    bool startRun(const QStringList &sources, const QString &dest, const Options &options,
                  const QSet<QString> &passOver) override
    {
        // A start refused while busy is recorded nowhere, so any later run for that batch can only
        // come from the monitor remembering it and asking again after jobEnded.
        if (busy)
            return false;
        // The call is recorded before `busy` is set and before `onStart` runs, so a callback that
        // changes the disk sees the start already counted.
        calls.append(Call{sources, dest, options, passOver});
        busy = true;
        // Runs after the monitor's own checks have passed and the start was accepted. The
        // refused-run test uses it to move the destination away in exactly that gap.
        if (onStart)
            onStart();
        return true;
    }
    // Ends the current job; a run of the watch that "sorted" files leaves an
    // undo manifest listing them, as the real end of a run does, and counts
    // them as placed.
    void finish(const QStringList &sorted = {}, const QString &dest = {})
    {
        // Reset on each finish so that counts from an earlier finishWith do not carry into this
        // job's result.
        result = RunResult{};
        // Checked and placed both equal the number of sorted files, so a finish with three paths
        // counts three files as placed and none skipped.
        result.checked = sorted.size();
        result.placed = sorted.size();
        if (!sorted.isEmpty()) {
            UndoManifest manifest;
            // Gives each finish that sorted something its own runID from the counter, padded to
            // two digits: the first is 2024-05-06T07:08:01, the second ends in :02.
            manifest.runID = QStringLiteral("2024-05-06T07:08:%1").arg(++m_manifests, 2, 10, QLatin1Char('0'));
            manifest.sourceRoot = QStringLiteral("source");
            manifest.destRoot = dest;
            for (const QString &source : sorted) {
                UndoEntry entry;
                entry.source = source;
                // Each destination is dest/sorted/ plus the bare file name, so two sources with
                // one name in different subfolders map to the same destination path.
                entry.destination = dest + QStringLiteral("/sorted/") + QFileInfo(source).fileName();
                entry.timestamp = QDateTime::currentDateTime();
                manifest.entries.append(entry);
            }
            // QVERIFY returns from finish on failure, before `busy` is cleared and jobEnded is
            // emitted, so a manifest that cannot be written leaves the fake busy.
            QVERIFY(writeUndoManifest(manifest, dest).has_value());
        }
        // Cleared before the signal so that the monitor, reacting to jobEnded, can start its
        // remembered batch at once; the other order would have that start refused.
        busy = false;
        emit jobEnded();
    }

    // Ends the current job with the counts the engine published.
    void finishWith(const RunResult &counts)
    {
        // Writes no manifest, so the monitor learns of this job only through the counts it returns
        // from lastRunResult.
        result = counts;
        busy = false;
        emit jobEnded();
    }
    // Always engaged. Before any finish it holds a default RunResult.
    std::optional<RunResult> lastRunResult() const override { return result; }
    // Collects lines the monitor sends to the engine's own log, so tests can count what also
    // reached the main log.
    void log(const QString &line) override { engineLog.append(line); }

    bool busy = false;
    // Called as a run starts, after the watch's own checks.
    std::function<void()> onStart;
    QList<Call> calls;
    RunResult result;
    QStringList engineLog;

private:
    int m_manifests = 0;
};

// True only for effective user id 0. The permission tests skip in that case, since root can read
// and enter any folder.
bool isRoot()
{
    return ::geteuid() == 0;
}

} // namespace

// init and cleanup run around every test function. The two temporary folders live as long as the
// test object and are emptied between functions, not made anew.
class WatchFolderTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newFilesGiveOneRunWithTheStartOptions();
    void batchesWithoutANewFileStartNothing_data();
    void batchesWithoutANewFileStartNothing();
    void batchesWhileTheEngineIsBusyGiveExactlyOneLaterRun_data();
    void batchesWhileTheEngineIsBusyGiveExactlyOneLaterRun();
    void aFileBeingWrittenStartsNothingUntilClosed();
    void filesAlreadyThereAreSortedOnceStill();
    void aFileHeldOpenIsNotStillWhileItsWriterPauses();
    void aBatchWhoseFilesArePassedOverStartsNoRun();
    void runRefusedAsItBeganIsNoCancelledRun_data();
    void runRefusedAsItBeganIsNoCancelledRun();
    void destinationGoneStopsTheWatch_data();
    void destinationGoneStopsTheWatch();
    void destinationGoneDuringARunStopsTheWatch();
    void countersCountWhatTheRunsPlaced_data();
    void countersCountWhatTheRunsPlaced();
    void destinationInsideTheWatchedFolderStartsNothing_data();
    void destinationInsideTheWatchedFolderStartsNothing();
    void failingStartLogsWhyAndStaysStopped_data();
    void failingStartLogsWhyAndStaysStopped();
    void watchFailsAtTheInotifyInstanceLimit();
    void unreadableSubfolderIsReportedAndTheRestWatched();
    void stopAlwaysStops();
    void watchedFolderThatDisappearsStopsTheWatch();
    void sortedFilesArePassedOverUntilTheyChange();
    void aFileRewrittenDuringTheRunCountsAsNew();
    void sortedFilesSurviveARestartOnlyWhenUnchanged_data();
    void sortedFilesSurviveARestartOnlyWhenUnchanged();
    void secondStartChangesNothing();
    void logKeepsTheNewestHundredLines();

private:
    // Handles the events of what the test just did and hands out the batch.
    void deliver(WatchFolderMonitor &monitor)
    {
        // readEvents takes in the folder events the test has just caused, and flushBatch hands out
        // the collected batch without waiting for the latency. Paired with startWatch's 60-second
        // latency, a batch reaches the engine only here.
        QVERIFY(monitor.watcher());
        monitor.watcher()->readEvents();
        monitor.watcher()->flushBatch();
    }
    void startWatch(WatchFolderMonitor &monitor, const QString &dest = {})
    {
        monitor.setLatency(60'000); // batches go out only when a test delivers them
        // An empty `dest` means the shared temporary destination folder.
        QVERIFY(monitor.start(m_folder.path(), dest.isEmpty() ? m_dest.path() : dest, m_options));
    }

    QTemporaryDir m_folder;
    QTemporaryDir m_dest;
    Options m_options;
};

// Gives each test fresh options: a real run with rename-on-conflict and archival naming, which the
// first test reads back from the engine's call.
void WatchFolderTest::init()
{
    QVERIFY(m_folder.isValid());
    QVERIFY(m_dest.isValid());
    m_options = Options{};
    m_options.dryRun = false;
    m_options.conflictPolicy = ConflictPolicy::rename;
    m_options.namingStyle = NamingStyle::archival;
}

void WatchFolderTest::cleanup()
{
    // Clears the fixed clock that the log test sets, so later tests get real timestamps.
    Clock::setNowOverride({});
    // removeRecursively deletes the folder itself, so mkpath makes the same path again; the
    // QTemporaryDir paths then stay valid for the next test.
    for (QTemporaryDir *dir : {&m_folder, &m_dest}) {
        QDir(dir->path()).removeRecursively();
        QDir().mkpath(dir->path());
    }
}

void WatchFolderTest::newFilesGiveOneRunWithTheStartOptions()
{
    FakeEngine engine;
    WatchFolderMonitor monitor(&engine);
    // A real 100 ms latency, so here the batch leaves on the monitor's timer rather than through
    // deliver.
    monitor.setLatency(100);
    QVERIFY(QDir().mkpath(m_folder.filePath(QStringLiteral("sub"))));
    // Started with a trailing slash. The call's sources compare equal to the path without it, so
    // the monitor gives the engine a normalised path.
    QVERIFY(monitor.start(m_folder.path() + QLatin1Char('/'), m_dest.path(), m_options));
    QVERIFY(monitor.isWatching());

    for (const char *name : {"a.jpg", "b.jpg", "sub/c.jpg"})
        QVERIFY(writeFile(m_folder.filePath(QLatin1String(name))));
    QTRY_COMPARE(engine.calls.size(), 1);
    // Waiting three times the latency shows that the same three files give no second run.
    QTest::qWait(300);
    QCOMPARE(engine.calls.size(), 1);

    const FakeEngine::Call &call = engine.calls.first();
    QCOMPARE(call.sources, QStringList{m_folder.path()});
    QCOMPARE(call.dest, m_dest.path());
    QCOMPARE(call.options.dryRun, false);
    QCOMPARE(call.options.namingStyle, NamingStyle::archival);
    QVERIFY(call.passOver.isEmpty());
    QVERIFY(monitor.lastActivity().isValid());
    // The log lists its newest line first: the detection line is at index 0 and the earlier
    // Watching line at index 1.
    QTRY_COMPARE(monitor.log().size(), 2);
    QVERIFY(monitor.log().at(0).endsWith(QStringLiteral("] 3 new file(s) detected — sorting…")));
    QVERIFY(monitor.log().at(1).endsWith(QStringLiteral("] Watching: ") + QFileInfo(m_folder.path()).fileName()));
    // Counted once the run has placed them.
    QCOMPARE(monitor.filesProcessed(), 0);
    engine.finish({m_folder.filePath(QStringLiteral("a.jpg")), m_folder.filePath(QStringLiteral("b.jpg")),
                   m_folder.filePath(QStringLiteral("sub/c.jpg"))},
                  m_dest.path());
    QCOMPARE(monitor.filesProcessed(), 3);
}

void WatchFolderTest::batchesWithoutANewFileStartNothing_data()
{
    QTest::addColumn<QString>("action");
    // Each action causes folder events but adds no new visible file. Files whose names begin with
    // a dot are left out.
    QTest::newRow("deleted file") << "delete";
    QTest::newRow("folder alone") << "mkdir";
    QTest::newRow("folder tree without files") << "mkdirs";
    QTest::newRow("file moved out of the folder") << "moveOut";
    QTest::newRow("file only opened and read") << "read";
    QTest::newRow("hidden file") << "hidden";
}

void WatchFolderTest::batchesWithoutANewFileStartNothing()
{
    QFETCH(QString, action);
    const QString existing = m_folder.filePath(QStringLiteral("old.jpg"));
    // writeFile with no content writes "photo", as the read case checks.
    QVERIFY(writeFile(existing));

    FakeEngine engine;
    WatchFolderMonitor monitor(&engine);
    startWatch(monitor);
    if (action == QLatin1String("delete")) {
        QVERIFY(QFile::remove(existing));
    } else if (action == QLatin1String("mkdir")) {
        QVERIFY(QDir().mkdir(m_folder.filePath(QStringLiteral("new"))));
    } else if (action == QLatin1String("mkdirs")) {
        QVERIFY(QDir().mkpath(m_folder.filePath(QStringLiteral("x/y/z"))));
    } else if (action == QLatin1String("moveOut")) {
        // Renamed into the destination folder, which lies outside the watched one.
        QVERIFY(QFile::rename(existing, m_dest.filePath(QStringLiteral("old.jpg"))));
    } else if (action == QLatin1String("read")) {
        QFile file(existing);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArrayLiteral("photo"));
    } else if (action == QLatin1String("hidden")) {
        QVERIFY(writeFile(m_folder.filePath(QStringLiteral(".partial.jpg"))));
    }
    deliver(monitor);
    QTest::qWait(50);
    QVERIFY(engine.calls.isEmpty());
    QCOMPARE(monitor.filesProcessed(), 0);
    // lastActivity stays invalid while no run has been started.
    QVERIFY(!monitor.lastActivity().isValid());
}

void WatchFolderTest::batchesWhileTheEngineIsBusyGiveExactlyOneLaterRun_data()
{
    QTest::addColumn<bool>("ownRun");
    QTest::newRow("during another job") << false;
    QTest::newRow("during the watch's own run") << true;
}

void WatchFolderTest::batchesWhileTheEngineIsBusyGiveExactlyOneLaterRun()
{
    QFETCH(bool, ownRun);
    FakeEngine engine;
    WatchFolderMonitor monitor(&engine);
    startWatch(monitor);
    int expectedCalls = 0;
    // In the own-run case the first batch makes the fake busy through its own accepted start. The
    // log then holds the Watching line plus one detection line, against the Watching line alone
    // for an outside job.
    if (ownRun) {
        QVERIFY(writeFile(m_folder.filePath(QStringLiteral("first.jpg"))));
        deliver(monitor);
        QCOMPARE(engine.calls.size(), 1);
        expectedCalls = 1;
    } else {
        engine.busy = true; // a sort from the main window, or an undo
    }
    QTRY_COMPARE(monitor.log().size(), ownRun ? 2 : 1);
    const qint64 processedBefore = monitor.filesProcessed();

    // Three events over two deliveries while busy: a.jpg written, then b.jpg and a second write of
    // a.jpg. They merge into one remembered batch of two distinct files, which is why the later
    // line says 2.
    QVERIFY(writeFile(m_folder.filePath(QStringLiteral("a.jpg"))));
    deliver(monitor);
    QVERIFY(writeFile(m_folder.filePath(QStringLiteral("b.jpg"))));
    QVERIFY(writeFile(m_folder.filePath(QStringLiteral("a.jpg")), "again"));
    deliver(monitor);
    QTest::qWait(50);
    // Nothing shows while the engine is busy.
    QCOMPARE(engine.calls.size(), expectedCalls);
    QCOMPARE(monitor.filesProcessed(), processedBefore);
    QCOMPARE(monitor.log().size(), ownRun ? 2 : 1);

    // An empty finish only frees the engine and emits jobEnded. The monitor answers with the one
    // run it held back.
    engine.finish();
    QTRY_COMPARE(engine.calls.size(), expectedCalls + 1);
    QTRY_VERIFY(monitor.log().first().endsWith(QStringLiteral("] 2 new file(s) detected — sorting…")));

    // The remembered batch ran once; its end starts nothing more.
    engine.finish({m_folder.filePath(QStringLiteral("a.jpg")), m_folder.filePath(QStringLiteral("b.jpg"))},
                  m_dest.path());
    QCOMPARE(monitor.filesProcessed(), processedBefore + 2);
    QTest::qWait(50);
    QCOMPARE(engine.calls.size(), expectedCalls + 1);
}

void WatchFolderTest::aFileBeingWrittenStartsNothingUntilClosed()
{
    FakeEngine engine;
    WatchFolderMonitor monitor(&engine);
    // A 50 ms latency with real timers; this test never calls deliver.
    monitor.setLatency(50);
    QVERIFY(monitor.start(m_folder.path(), m_dest.path(), m_options));

    const QString slow = m_folder.filePath(QStringLiteral("slow.mov"));
    QFile file(slow);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(QByteArray(4096, 'v')) == 4096);
    QVERIFY(file.flush());
    monitor.watcher()->readEvents();
    // After the events are read, a file still open for writing sits in filesBeingWritten and makes
    // no batch of its own.
    QVERIFY(!monitor.watcher()->batchPending());
    QVERIFY(monitor.watcher()->filesBeingWritten().contains(slow));
    QTest::qWait(200);
    QVERIFY(engine.calls.isEmpty());

    // Another file's run leaves the unfinished one out.
    QVERIFY(writeFile(m_folder.filePath(QStringLiteral("done.jpg"))));
    QTRY_COMPARE(engine.calls.size(), 1);
    // The run started by done.jpg names the open file in its pass-over set, so the engine leaves
    // the half-written file alone.
    QVERIFY(engine.calls.first().passOver.contains(slow));
    engine.finish({m_folder.filePath(QStringLiteral("done.jpg"))}, m_dest.path());
    QCOMPARE(monitor.filesProcessed(), 1);

    // More writes to the still-open file start nothing.
    QVERIFY(file.write(QByteArray(4096, 'w')) == 4096);
    QVERIFY(file.flush());
    QTest::qWait(200);
    QCOMPARE(engine.calls.size(), 1);

    // Closing the writer is what makes the file eligible. Its run no longer passes it over.
    file.close();
    QTRY_COMPARE(engine.calls.size(), 2);
    QVERIFY(!engine.calls.last().passOver.contains(slow));
    engine.finish({slow}, m_dest.path());
    QCOMPARE(monitor.filesProcessed(), 2);
}

void WatchFolderTest::filesAlreadyThereAreSortedOnceStill()
{
    // A download half written when the watch starts, and a finished photo.
    const QString download = m_folder.filePath(QStringLiteral("download.jpg"));
    QFile file(download);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(QByteArray(41010, 'd')) == 41010);
    QVERIFY(file.flush());
    const QString old = m_folder.filePath(QStringLiteral("old.jpg"));
    QVERIFY(writeFile(old));
    FakeEngine engine;
    WatchFolderMonitor monitor(&engine);
    // The 300 ms latency also serves as the time a file present at start must stay unchanged
    // before it is sorted.
    monitor.setLatency(300);
    QVERIFY(monitor.start(m_folder.path(), m_dest.path(), m_options));
    // The writer goes on after the watch began.
    QVERIFY(file.write(QByteArray(41011, 'e')) == 41011);
    QVERIFY(file.flush());
    // Takes in the modify events from the write made after start, so the download counts as still
    // being written.
    monitor.watcher()->readEvents();

    // Nothing new arrives: the watch's first run sorts the photo that was
    // there once it has held still; the download is passed over.
    QTRY_COMPARE(engine.calls.size(), 1);
    QVERIFY(!engine.calls.at(0).passOver.contains(old));
    QVERIFY(engine.calls.at(0).passOver.contains(download));
    QTRY_VERIFY2(monitor.log().first().endsWith(QStringLiteral("] 1 file(s) already in the folder — sorting…")),
                 qPrintable(monitor.log().join(QLatin1Char('\n'))));
    engine.finish({old}, m_dest.path());
    QCOMPARE(monitor.filesProcessed(), 1);

    // Once closed, the download is sorted too, and the photo is not again.
    file.close();
    QTRY_COMPARE(engine.calls.size(), 2);
    QVERIFY(!engine.calls.at(1).passOver.contains(download));
    // The second run passes over old.jpg, because the first run's manifest listed it as sorted.
    QVERIFY(engine.calls.at(1).passOver.contains(old));
    QTRY_VERIFY2(monitor.log().first().endsWith(QStringLiteral("] 1 file(s) already in the folder — sorting…")),
                 qPrintable(monitor.log().join(QLatin1Char('\n'))));
    // 41010 plus 41011 bytes make 82021, which shows that both writes reached the download.
    QCOMPARE(QFileInfo(download).size(), 82021);
}

// A download that was there when the watch began, whose writer pauses for
// longer than the batch delay: it is not still while it is open, so the
// watch's first run is only for the finished photo beside it, and the
// download's own run comes when it is closed.
void WatchFolderTest::aFileHeldOpenIsNotStillWhileItsWriterPauses()
{
    const QString download = m_folder.filePath(QStringLiteral("download.jpg"));
    QFile file(download);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(QByteArray(1000, 'd')) == 1000);
    QVERIFY(file.flush());
    const QString old = m_folder.filePath(QStringLiteral("old.jpg"));
    QVERIFY(writeFile(old));
    FakeEngine engine;
    // Busy from the start, so the first run can only begin after finish. By then the writer has
    // paused for about twenty 20 ms batch delays.
    engine.busy = true; // a sort from the main window
    WatchFolderMonitor monitor(&engine);
    monitor.setLatency(20);
    QVERIFY(monitor.start(m_folder.path(), m_dest.path(), m_options));
    QVERIFY(file.write(QByteArray(1000, 'e')) == 1000);
    QVERIFY(file.flush());
    monitor.watcher()->readEvents();
    // The writer pauses for many batch delays; the watch keeps looking.
    QTest::qWait(400);
    QVERIFY(engine.calls.isEmpty());

    engine.finish();
    QTRY_COMPARE(engine.calls.size(), 1);
    // A file held open is passed over even after a long pause, so openness, not the pause, decides
    // whether it is still.
    QVERIFY(engine.calls.at(0).passOver.contains(download));
    QVERIFY(!engine.calls.at(0).passOver.contains(old));
    QTRY_VERIFY2(monitor.log().first().endsWith(QStringLiteral("] 1 file(s) already in the folder — sorting…")),
                 qPrintable(monitor.log().join(QLatin1Char('\n'))));
    engine.finish({old}, m_dest.path());

    file.close();
    QTRY_COMPARE(engine.calls.size(), 2);
    QVERIFY(!engine.calls.at(1).passOver.contains(download));
    QTRY_VERIFY2(monitor.log().first().endsWith(QStringLiteral("] 1 file(s) already in the folder — sorting…")),
                 qPrintable(monitor.log().join(QLatin1Char('\n'))));
}

// A photo saved and at once opened again for writing (an editor saving
// twice) is in a batch while it is being written: that batch starts no run
// that would pass it over, and says nothing; its close does.
void WatchFolderTest::aBatchWhoseFilesArePassedOverStartsNoRun()
{
    FakeEngine engine;
    WatchFolderMonitor monitor(&engine);
    startWatch(monitor);
    // Waits for the Watching line, so the counts below concern only lines from the batches.
    QTRY_COMPARE(monitor.log().size(), 1);
    const QString photo = m_folder.filePath(QStringLiteral("edited.jpg"));
    QVERIFY(writeFile(photo, "first save"));
    // writeFile has closed the photo. Reopening it for append puts it back among files being
    // written within the same batch.
    QFile again(photo);
    QVERIFY(again.open(QIODevice::Append));
    QVERIFY(again.write(" and more") > 0);
    QVERIFY(again.flush());
    deliver(monitor);
    // That batch starts no run and logs nothing, and lastActivity stays invalid.
    QVERIFY(engine.calls.isEmpty());
    QVERIFY(!monitor.lastActivity().isValid());

    again.close();
    deliver(monitor);
    QCOMPARE(engine.calls.size(), 1);
    QVERIFY(!engine.calls.first().passOver.contains(photo));
    // Two lines: the Watching line and the close's detection line. The first batch added none.
    QTRY_COMPARE(monitor.log().size(), 2);
    QVERIFY2(monitor.log().first().endsWith(QStringLiteral("] 1 new file(s) detected — sorting…")),
             qPrintable(monitor.log().first()));
}

void WatchFolderTest::runRefusedAsItBeganIsNoCancelledRun_data()
{
    QTest::addColumn<bool>("destinationBack");
    QTest::newRow("destination gone after the watch looked") << false;
    QTest::newRow("destination there again at the run's end") << true;
}

// The destination goes away in the instant between the watch's look and the
// run's own, and the engine refuses the run as it begins: the watch never
// calls that a cancelled run.
void WatchFolderTest::runRefusedAsItBeganIsNoCancelledRun()
{
    QFETCH(bool, destinationBack);
    const QString dest = m_dest.filePath(QStringLiteral("Library"));
    const QString aside = m_dest.filePath(QStringLiteral("Library-aside"));
    QVERIFY(QDir().mkpath(dest));
    FakeEngine engine;
    WatchFolderMonitor monitor(&engine);
    startWatch(monitor, dest);
    QTRY_COMPARE(monitor.log().size(), 1);
    // Moves the destination aside only after the monitor has looked at it and accepted the start,
    // standing in for the instant between the two checks.
    engine.onStart = [&] { QVERIFY(QFile::rename(dest, aside)); };
    const QString photo = m_folder.filePath(QStringLiteral("new.jpg"));
    QVERIFY(writeFile(photo));
    deliver(monitor);
    QCOMPARE(engine.calls.size(), 1);
    // Cleared so that the later start in the second case does not move the destination again.
    engine.onStart = nullptr;

    const QString refusal = QStringLiteral("✗ The destination ") + dest
        + QStringLiteral(" is not there (it does not exist) — nothing was sorted.");
    if (destinationBack)
        QVERIFY(QFile::rename(aside, dest));
    // A run refused at its start is reported as cancelled and carries the engine's refusal text.
    WatchEngine::RunResult refused;
    refused.cancelled = true;
    refused.refusal = refusal;
    engine.finishWith(refused);

    const QString gone = QStringLiteral("✗ The destination ") + dest + QStringLiteral(" is gone");
    // If the destination is back by the job's end, the monitor shows the engine's refusal and
    // keeps watching. If it is still gone, the monitor logs its own gone line and stops.
    const QString expected = destinationBack ? refusal : gone;
    QTRY_VERIFY2(monitor.log().first().contains(expected), qPrintable(monitor.log().join(QLatin1Char('\n'))));
    QVERIFY2(monitor.log().filter(QStringLiteral("Run cancelled")).isEmpty(),
             qPrintable(monitor.log().join(QLatin1Char('\n'))));
    // No summary line with a sorted count is written for a run the engine refused.
    QVERIFY(monitor.log().filter(QStringLiteral("sorted — ")).isEmpty());
    QCOMPARE(monitor.filesProcessed(), 0);
    QCOMPARE(monitor.isWatching(), destinationBack);
    QCOMPARE(QFileInfo::exists(dest), destinationBack);
    if (!destinationBack)
        return;

    // The photo was not looked at: the watch's next run is for it too.
    QVERIFY(writeFile(m_folder.filePath(QStringLiteral("second.jpg"))));
    deliver(monitor);
    QCOMPARE(engine.calls.size(), 2);
    QVERIFY(!engine.calls.at(1).passOver.contains(photo));
    // The count of 2 shows that the refused run's photo joined the next batch again, and that run
    // does not pass over it.
    QTRY_VERIFY2(monitor.log().first().endsWith(QStringLiteral("] 2 new file(s) detected — sorting…")),
                 qPrintable(monitor.log().first()));
}

void WatchFolderTest::destinationGoneStopsTheWatch_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("renamed") << "rename";
    QTest::newRow("removed") << "remove";
    // An unmounted drive leaves its bare mount point: another folder.
    QTest::newRow("another folder at its path") << "replace";
}

void WatchFolderTest::destinationGoneStopsTheWatch()
{
    QFETCH(QString, change);
    const QString dest = m_dest.filePath(QStringLiteral("Library"));
    QVERIFY(QDir().mkpath(dest));
    FakeEngine engine;
    WatchFolderMonitor monitor(&engine);
    startWatch(monitor, dest);
    QTRY_COMPARE(monitor.log().size(), 1);

    if (change == QLatin1String("remove")) {
        QVERIFY(QDir(dest).removeRecursively());
    } else {
        QVERIFY(QFile::rename(dest, m_dest.filePath(QStringLiteral("Library-old"))));
        if (change == QLatin1String("replace"))
            QVERIFY(QDir().mkpath(dest));
    }
    QVERIFY(writeFile(m_folder.filePath(QStringLiteral("new.jpg"))));
    // The check of the destination happens when a batch arrives, so this delivery is what makes
    // the watch notice.
    deliver(monitor);

    QVERIFY(engine.calls.isEmpty());
    QVERIFY(!monitor.isWatching());
    // Stopping on a gone destination also destroys the watcher.
    QVERIFY(!monitor.watcher());
    QCOMPARE(QFileInfo::exists(dest), change == QLatin1String("replace"));
    const QString gone = QStringLiteral("✗ The destination ") + dest + QStringLiteral(" is gone");
    QTRY_VERIFY2(monitor.log().first().contains(gone), qPrintable(monitor.log().first()));
    // Exactly one line goes to the engine's log as well, starting with the same gone message.
    QCOMPARE(engine.engineLog.size(), 1);
    QVERIFY(engine.engineLog.first().startsWith(gone));

    // Nothing of the batch waits for a later run.
    engine.finish();
    QTest::qWait(50);
    QVERIFY(engine.calls.isEmpty());
}

// The library unplugged while the watch's run copies: the run stopped part
// way (its other files were not reached, not skipped), and the watch stops
// at once instead of waiting for the next photo to find it gone.
void WatchFolderTest::destinationGoneDuringARunStopsTheWatch()
{
    const QString dest = m_dest.filePath(QStringLiteral("Library"));
    QVERIFY(QDir().mkpath(dest));
    FakeEngine engine;
    WatchFolderMonitor monitor(&engine);
    startWatch(monitor, dest);
    QTRY_COMPARE(monitor.log().size(), 1);
    QVERIFY(writeFile(m_folder.filePath(QStringLiteral("a.jpg"))));
    deliver(monitor);
    QCOMPARE(engine.calls.size(), 1);

    // The destination is moved while the fake's run is still open, as an unplugged drive would
    // vanish.
    QVERIFY(QFile::rename(dest, m_dest.filePath(QStringLiteral("Library (unplugged)"))));
    WatchEngine::RunResult stopped;
    stopped.checked = 5;
    stopped.placed = 1;
    // Five checked and one placed. The monitor finds the destination gone at the job's end and
    // stops then, without waiting for another batch.
    engine.finishWith(stopped);

    QVERIFY(!monitor.isWatching());
    QCOMPARE(monitor.filesProcessed(), 1);
    // Four lines, newest first: the gone line, the stopped-run summary, the detection line and the
    // Watching line.
    QTRY_COMPARE(monitor.log().size(), 4);
    QVERIFY2(monitor.log().at(1).endsWith(
                 QStringLiteral("] ⚠ Run stopped, the destination is gone: 1 file(s) sorted — 5 checked")),
             qPrintable(monitor.log().join(QLatin1Char('\n'))));
    QVERIFY2(monitor.log().at(0).endsWith(QStringLiteral("] ✗ The destination ") + dest
                                          + QStringLiteral(" is gone (renamed, removed or its drive disconnected) — "
                                                           "the watch stopped. Reconnect it or choose the "
                                                           "destination again, then start watching.")),
             qPrintable(monitor.log().join(QLatin1Char('\n'))));
    QCOMPARE(engine.engineLog.size(), 1);
    QVERIFY(!QFileInfo::exists(dest));
}

void WatchFolderTest::countersCountWhatTheRunsPlaced_data()
{
    QTest::addColumn<qint64>("checked");
    QTest::addColumn<qint64>("placed");
    QTest::addColumn<qint64>("failed");
    QTest::addColumn<qint64>("leftOut");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<QString>("line");
    // The summary shows checked plus leftOut as the checked total, and skipped as checked minus
    // placed minus failed. For the video row: 3 plus 1 gives 4 checked, and 3 minus 0 minus 0
    // gives 3 skipped.
    QTest::newRow("one new photo, three already sorted")
        << qint64(4) << qint64(1) << qint64(0) << qint64(0) << false
        << "✓ 1 file(s) sorted — 4 checked: 3 skipped (already sorted or left in place)";
    QTest::newRow("a video while videos are off")
        << qint64(3) << qint64(0) << qint64(0) << qint64(1) << false
        << "✓ 0 file(s) sorted — 4 checked: 3 skipped (already sorted or left in place), "
           "1 left out (their kind is switched off)";
    // Here 2 minus 1 placed minus 1 failed gives 0 skipped, and the zero count is not shown. A
    // failure turns the mark into ⚠.
    QTest::newRow("a copy that failed")
        << qint64(2) << qint64(1) << qint64(1) << qint64(0) << false << "⚠ 1 file(s) sorted — 2 checked: 1 failed";
    // Cancelled: 5 minus 2 placed gives 3 skipped, with the line opening "Run cancelled".
    QTest::newRow("cancelled") << qint64(5) << qint64(2) << qint64(0) << qint64(0) << true
                               << "⚠ Run cancelled: 2 file(s) sorted — 5 checked: 3 skipped (already sorted or "
                                  "left in place)";
}

void WatchFolderTest::countersCountWhatTheRunsPlaced()
{
    QFETCH(qint64, checked);
    QFETCH(qint64, placed);
    QFETCH(qint64, failed);
    QFETCH(qint64, leftOut);
    QFETCH(bool, cancelled);
    QFETCH(QString, line);
    FakeEngine engine;
    WatchFolderMonitor monitor(&engine);
    startWatch(monitor);
    QVERIFY(writeFile(m_folder.filePath(QStringLiteral("new.jpg"))));
    deliver(monitor);
    QCOMPARE(engine.calls.size(), 1);
    QCOMPARE(monitor.filesProcessed(), 0);

    WatchEngine::RunResult result;
    result.checked = checked;
    result.placed = placed;
    result.failed = failed;
    result.leftOut = leftOut;
    result.cancelled = cancelled;
    engine.finishWith(result);
    // The counter takes the engine's placed count even for a cancelled run.
    QCOMPARE(monitor.filesProcessed(), placed);
    QTRY_VERIFY(!monitor.log().isEmpty() && monitor.log().first().endsWith(QStringLiteral("] ") + line));
}

void WatchFolderTest::destinationInsideTheWatchedFolderStartsNothing_data()
{
    QTest::addColumn<bool>("existsAtStart");
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("destination folder exists") << true << false;
    QTest::newRow("destination not there yet") << false << false;
    QTest::newRow("destination named through a link") << true << true;
}

void WatchFolderTest::destinationInsideTheWatchedFolderStartsNothing()
{
    QFETCH(bool, existsAtStart);
    QFETCH(bool, throughLink);
    const QString inside = m_folder.filePath(QStringLiteral("Sorted"));
    if (existsAtStart)
        QVERIFY(QDir().mkpath(inside + QStringLiteral("/2023/05")));
    QString dest = inside;
    // The destination is named through a symbolic link outside the watched folder that points back
    // into it.
    if (throughLink) {
        dest = m_dest.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(inside, dest));
    }
    FakeEngine engine;
    WatchFolderMonitor monitor(&engine);
    if (!existsAtStart) {
        // A run never creates its destination: a watch over one that is not
        // there is refused.
        QVERIFY(!monitor.start(m_folder.path(), dest, m_options));
        QTRY_COMPARE(monitor.log().size(), 1);
        QVERIFY(monitor.log().first().endsWith(QStringLiteral("the destination ") + dest
                                               + QStringLiteral(" does not exist")));
        return;
    }
    startWatch(monitor, dest);

    // What a run writes into the destination starts no run.
    QVERIFY(writeFile(inside + QStringLiteral("/2024/01/IMG_1.jpg")));
    QVERIFY(writeFile(inside + QStringLiteral("/2023/05/IMG_2.jpg")));
    QVERIFY(writeFile(inside + QStringLiteral("/_brindell_undo_2024-01-01_000000.json")));
    QVERIFY(QFile::rename(inside + QStringLiteral("/2024/01/IMG_1.jpg"), inside + QStringLiteral("/2024/01/IMG_3.jpg")));
    deliver(monitor);
    QVERIFY(engine.calls.isEmpty());

    // A new photo beside it does, and the run leaves the destination out.
    QVERIFY(writeFile(m_folder.filePath(QStringLiteral("new.jpg"))));
    deliver(monitor);
    QCOMPARE(engine.calls.size(), 1);
    // The pass-over set holds the real folder inside the watch, not the link's path, so the watch
    // resolves the link.
    QCOMPARE(engine.calls.first().passOver, QSet<QString>{inside});
    engine.finish({m_folder.filePath(QStringLiteral("new.jpg"))}, inside);
    QCOMPARE(monitor.filesProcessed(), 1);
}

void WatchFolderTest::failingStartLogsWhyAndStaysStopped_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("dest");
    QTest::addColumn<QString>("reason");
    // `reason` holds %1 where the destination path goes; the test fills it in before comparing.
    QTest::newRow("missing folder") << "missing" << "" << "the folder does not exist";
    QTest::newRow("a file, not a folder") << "file.jpg" << "" << "it is not a folder";
    QTest::newRow("destination is the folder") << "" << "same" << "the destination is the watched folder itself";
    QTest::newRow("no permission") << "locked" << "" << "permission denied";
    QTest::newRow("destination not there") << "" << "missing" << "the destination %1 does not exist";
    QTest::newRow("destination is a file") << "" << "file.jpg" << "the destination %1 is not a folder";
}

void WatchFolderTest::failingStartLogsWhyAndStaysStopped()
{
    QFETCH(QString, folder);
    QFETCH(QString, dest);
    QFETCH(QString, reason);
    if (folder == QLatin1String("locked") && isRoot())
        QSKIP("root may watch any folder");
    // The file and the locked folder are made for every row, so rows that name them find them.
    QVERIFY(writeFile(m_folder.filePath(QStringLiteral("file.jpg"))));
    const QString locked = m_folder.filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkdir(locked));
    // Owner write permission alone: the folder can be neither listed nor entered.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::WriteOwner));
    const QString path = folder.isEmpty() ? m_folder.path() : m_folder.filePath(folder);

    FakeEngine engine;
    WatchFolderMonitor monitor(&engine);
    // A failed start must not report a change in the watching state.
    QSignalSpy watching(&monitor, &WatchFolderMonitor::isWatchingChanged);
    const QString destination = dest.isEmpty()           ? m_dest.path()
                                : dest == QLatin1String("same") ? path
                                                                : m_folder.filePath(dest);
    QVERIFY(!monitor.start(path, destination, m_options));
    QVERIFY(!monitor.isWatching());
    QVERIFY(!monitor.watcher());
    QCOMPARE(watching.count(), 0);
    QTRY_COMPARE(monitor.log().size(), 1);
    // The line has an [hh:mm:ss] stamp, then the watched path and the reason. The path is the
    // watched folder's even when the reason concerns the destination.
    const QRegularExpression line(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] ✗ Cannot watch (.*): (.*)$"));
    const QRegularExpressionMatch match = line.match(monitor.log().first());
    QVERIFY2(match.hasMatch(), qPrintable(monitor.log().first()));
    QCOMPARE(match.captured(1), path);
    QCOMPARE(match.captured(2), reason.contains(QLatin1String("%1")) ? reason.arg(destination) : reason);
    // Permissions are put back so that cleanup's recursive removal can enter the folder.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    // A later start on a good folder works.
    QVERIFY(monitor.start(m_folder.path(), m_dest.path(), m_options));
    QVERIFY(monitor.isWatching());
}

void WatchFolderTest::watchFailsAtTheInotifyInstanceLimit()
{
    // With no file descriptor left, the inotify instance cannot be made.
    rlimit saved{};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &saved) == 0);
    // dup returns the lowest free descriptor. Setting the soft limit to that number leaves no
    // descriptor to open: if 0 to 9 are open, dup gives 10, and a limit of 10 allows only 0 to 9,
    // all in use.
    const int next = ::dup(0);
    QVERIFY(next >= 0);
    ::close(next);
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(next);
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &tight) == 0);

    FakeEngine engine;
    WatchFolderMonitor monitor(&engine);
    const bool started = monitor.start(m_folder.path(), m_dest.path(), m_options);
    // The limit is put back straight after the start, before any check can return, so a failed
    // check does not leave the process without descriptors.
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &saved) == 0);

    QVERIFY(!started);
    QVERIFY(!monitor.isWatching());
    QTRY_COMPARE(monitor.log().size(), 1);
    QVERIFY2(monitor.log().first().contains(QStringLiteral("✗ Cannot watch ") + m_folder.path()
                                            + QStringLiteral(": the system limit on inotify instances")),
             qPrintable(monitor.log().first()));
}

void WatchFolderTest::unreadableSubfolderIsReportedAndTheRestWatched()
{
    if (isRoot())
        QSKIP("root may watch any folder");
    const QString locked = m_folder.filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkdir(locked));
    QVERIFY(QFile::setPermissions(locked, QFileDevice::WriteOwner));
    FakeEngine engine;
    WatchFolderMonitor monitor(&engine);
    startWatch(monitor);
    // Permission is restored right after start, so only the start's scan met the locked subfolder.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // Newest first: the permission line for the subfolder, then the Watching line. The rest of the
    // folder is still watched, as the run below shows.
    QTRY_COMPARE(monitor.log().size(), 2);
    QVERIFY(monitor.log().at(0).endsWith(QStringLiteral("✗ Cannot watch ") + locked + QStringLiteral(": permission denied")));
    QVERIFY(monitor.log().at(1).contains(QStringLiteral("Watching: ")));

    QVERIFY(writeFile(m_folder.filePath(QStringLiteral("a.jpg"))));
    deliver(monitor);
    QCOMPARE(engine.calls.size(), 1);
}

void WatchFolderTest::stopAlwaysStops()
{
    FakeEngine engine;
    WatchFolderMonitor monitor(&engine);
    monitor.setLatency(100);
    QVERIFY(monitor.start(m_folder.path(), m_dest.path(), m_options));

    // A batch that is still collecting.
    QVERIFY(writeFile(m_folder.filePath(QStringLiteral("a.jpg"))));
    monitor.watcher()->readEvents();
    // The event has been read but the 100 ms latency has not passed, so the batch is still
    // collecting when the watch stops.
    QVERIFY(monitor.watcher()->batchPending());
    monitor.stop();
    QVERIFY(!monitor.isWatching());
    QVERIFY(!monitor.watcher());
    QVERIFY(writeFile(m_folder.filePath(QStringLiteral("b.jpg"))));
    // Three times the latency: neither the collecting batch nor the write after the stop reaches
    // the engine.
    QTest::qWait(300);
    QVERIFY(engine.calls.isEmpty());

    // A batch remembered while the engine was busy.
    QVERIFY(monitor.start(m_folder.path(), m_dest.path(), m_options));
    engine.busy = true;
    QVERIFY(writeFile(m_folder.filePath(QStringLiteral("c.jpg"))));
    monitor.watcher()->readEvents();
    monitor.watcher()->flushBatch();
    monitor.stop();
    // The second stop on a stopped monitor logs nothing. Two starts and two real stops give the
    // four lines checked below.
    monitor.stop();
    // Freeing the engine after the stop starts nothing, because the stop dropped the remembered
    // batch.
    engine.finish();
    QTest::qWait(50);
    QVERIFY(engine.calls.isEmpty());
    QCOMPARE(monitor.filesProcessed(), 0);
    QTRY_COMPARE(monitor.log().size(), 4);
    QVERIFY(monitor.log().at(0).endsWith(QStringLiteral("] Watch stopped.")));
    QVERIFY(monitor.log().at(2).endsWith(QStringLiteral("] Watch stopped.")));
    // What was kept over the stops.
    QCOMPARE(monitor.watchedPath(), m_folder.path());
    QCOMPARE(monitor.destPath(), m_dest.path());
    QVERIFY(monitor.pendingOptions().has_value());
}

void WatchFolderTest::watchedFolderThatDisappearsStopsTheWatch()
{
    const QString folder = m_folder.filePath(QStringLiteral("inbox"));
    QVERIFY(QDir().mkdir(folder));
    FakeEngine engine;
    WatchFolderMonitor monitor(&engine);
    QVERIFY(monitor.start(folder, m_dest.path(), m_options));
    // The watched folder itself is moved. The monitor notices from its own events, without
    // deliver.
    QVERIFY(QFile::rename(folder, m_folder.filePath(QStringLiteral("elsewhere"))));
    QTRY_VERIFY(!monitor.isWatching());
    QTRY_COMPARE(monitor.log().size(), 2);
    QVERIFY2(monitor.log().first().endsWith(QStringLiteral("✗ Watch stopped: the folder was moved or renamed (")
                                            + folder + QLatin1Char(')')),
             qPrintable(monitor.log().first()));
    QVERIFY(engine.calls.isEmpty());
}

void WatchFolderTest::sortedFilesArePassedOverUntilTheyChange()
{
    FakeEngine engine;
    WatchFolderMonitor monitor(&engine);
    QVERIFY(QDir().mkpath(m_folder.filePath(QStringLiteral("day"))));
    startWatch(monitor);
    const QString a = m_folder.filePath(QStringLiteral("a.jpg"));
    const QString b = m_folder.filePath(QStringLiteral("b.jpg"));
    const QString c = m_folder.filePath(QStringLiteral("day/c.jpg"));
    QVERIFY(writeFile(a));
    QVERIFY(writeFile(b));
    deliver(monitor);
    QCOMPARE(engine.calls.size(), 1);
    engine.finish({a, b}, m_dest.path());
    // The count of two comes from the manifest the fake's finish wrote into the destination.
    QCOMPARE(monitor.sortedFileCount(), 2);

    QVERIFY(writeFile(c));
    deliver(monitor);
    QCOMPARE(engine.calls.size(), 2);
    QCOMPARE(engine.calls.at(1).passOver, (QSet<QString>{a, b}));
    engine.finish({c}, m_dest.path());
    QCOMPARE(monitor.filesProcessed(), 3);

    // Renaming a sorted photo inside the folder makes it no new photo.
    const QString renamed = m_folder.filePath(QStringLiteral("day/b-renamed.jpg"));
    // A move within the folder, and then the renaming of its parent, do not make the sorted photo
    // new.
    QVERIFY(QFile::rename(b, renamed));
    QVERIFY(QFile::rename(m_folder.filePath(QStringLiteral("day")), m_folder.filePath(QStringLiteral("trip"))));
    deliver(monitor);
    QCOMPARE(engine.calls.size(), 2);

    // A photo written again is new, and so is one replaced by another file.
    QVERIFY(writeFile(a, "edited"));
    const QString replacement = m_dest.filePath(QStringLiteral("other.jpg"));
    QVERIFY(writeFile(replacement, "other"));
    const QString tripC = m_folder.filePath(QStringLiteral("trip/c.jpg"));
    QVERIFY(QFile::remove(tripC));
    // c.jpg is replaced by a file moved in from outside the folder, so its path is reused by
    // content that was never sorted.
    QVERIFY(QFile::rename(replacement, tripC));
    deliver(monitor);
    QCOMPARE(engine.calls.size(), 3);
    // Only the renamed photo is passed over, under its new path. The rewritten a.jpg and the
    // replaced c.jpg run again.
    QCOMPARE(engine.calls.at(2).passOver, QSet<QString>{m_folder.filePath(QStringLiteral("trip/b-renamed.jpg"))});
    engine.finish({a, tripC}, m_dest.path());
    // Two, then one, then two placed files give five.
    QCOMPARE(monitor.filesProcessed(), 5);
}

void WatchFolderTest::aFileRewrittenDuringTheRunCountsAsNew()
{
    FakeEngine engine;
    WatchFolderMonitor monitor(&engine);
    startWatch(monitor);
    const QString a = m_folder.filePath(QStringLiteral("a.jpg"));
    const QString b = m_folder.filePath(QStringLiteral("b.jpg"));
    QVERIFY(writeFile(a));
    QVERIFY(writeFile(b));
    deliver(monitor);
    QCOMPARE(engine.calls.size(), 1);

    // The run copies both, but `a` gets new content before it ends.
    QVERIFY(writeFile(a, "finished"));
    deliver(monitor);
    engine.finish({a, b}, m_dest.path());
    QTRY_COMPARE(engine.calls.size(), 2);
    // a.jpg was written again during the run, so even though the run's manifest lists it, the next
    // run passes over b.jpg alone. Three in all: two placed, then one.
    QCOMPARE(engine.calls.at(1).passOver, QSet<QString>{b});
    engine.finish({a}, m_dest.path());
    QCOMPARE(monitor.filesProcessed(), 3);
}

void WatchFolderTest::sortedFilesSurviveARestartOnlyWhenUnchanged_data()
{
    QTest::addColumn<bool>("sameSizeAndTime"); // the other photo has the old one's size and time
    QTest::newRow("another photo of another size") << false;
    QTest::newRow("another photo of the same size and time") << true;
}

void WatchFolderTest::sortedFilesSurviveARestartOnlyWhenUnchanged()
{
    QFETCH(bool, sameSizeAndTime);
    FakeEngine engine;
    WatchFolderMonitor monitor(&engine);
    startWatch(monitor);
    const QString a = m_folder.filePath(QStringLiteral("a.jpg"));
    const QString b = m_folder.filePath(QStringLiteral("b.jpg"));
    QVERIFY(writeFile(a, "photo one"));
    QVERIFY(writeFile(b, "photo two"));
    deliver(monitor);
    engine.finish({a, b}, m_dest.path());
    monitor.stop();

    // Changed while nobody watched. The kernel stamps change times with a
    // coarse clock (a few ms), so let one tick pass first, as it would in life.
    QTest::qWait(30);
    const QDateTime modified = QFileInfo(b).lastModified();
    // In the same-size case "photo new" has the nine bytes of "photo two", and the modification
    // time is then set back to the old one.
    QVERIFY(writeFile(b, sameSizeAndTime ? "photo new" : "a longer, different photo"));
    if (sameSizeAndTime) {
        QFile replaced(b);
        QVERIFY(replaced.open(QIODevice::ReadWrite));
        QVERIFY(replaced.setFileTime(modified, QFileDevice::FileModificationTime));
        replaced.close();
        QCOMPARE(QFileInfo(b).size(), 9);
        // Size and modification time match the sorted file, leaving only the change time moved by
        // the write and by setFileTime, yet the file no longer counts as sorted.
        QCOMPARE(QFileInfo(b).lastModified(), modified);
    }
    startWatch(monitor);
    // Only a.jpg survives the restart as sorted; b.jpg is dropped in both cases.
    QCOMPARE(monitor.sortedFileCount(), 1);
    QVERIFY(writeFile(m_folder.filePath(QStringLiteral("c.jpg"))));
    deliver(monitor);
    QCOMPARE(engine.calls.size(), 2);
    // `b` is no longer sorted; like any file not seen closed since the watch
    // began, it waits until it has stayed the same across the batch delay.
    QCOMPARE(engine.calls.at(1).passOver, (QSet<QString>{a, b}));
    engine.finish();
    monitor.stop();

    // Another destination has none of them.
    QVERIFY(QDir().mkpath(m_dest.filePath(QStringLiteral("other"))));
    QVERIFY(monitor.start(m_folder.path(), m_dest.filePath(QStringLiteral("other")), m_options));
    // The sorted set belongs to the destination, so a watch into a fresh folder starts with none.
    QCOMPARE(monitor.sortedFileCount(), 0);
}

void WatchFolderTest::secondStartChangesNothing()
{
    FakeEngine engine;
    WatchFolderMonitor monitor(&engine);
    QVERIFY(monitor.start(m_folder.path(), m_dest.path(), m_options));
    Options other = m_options;
    other.dryRun = true;
    // A start while already watching is refused and changes neither the paths nor the options.
    QVERIFY(!monitor.start(m_dest.path(), m_folder.path(), other));
    QCOMPARE(monitor.watchedPath(), m_folder.path());
    QCOMPARE(monitor.destPath(), m_dest.path());
    QCOMPARE(monitor.pendingOptions()->dryRun, false);
    // Both starts' lines, had there been two, are handed out on one turn.
    QTRY_COMPARE(monitor.log().size(), 1);
    // The short wait shows that the refused start adds no line on a later turn.
    QTest::qWait(20);
    QCOMPARE(monitor.log().size(), 1);
}

void WatchFolderTest::logKeepsTheNewestHundredLines()
{
    // A fixed clock makes each line's stamp exact.
    Clock::setNowOverride(QDateTime(QDate(2024, 5, 6), QTime(14, 3, 5)));
    FakeEngine engine;
    WatchFolderMonitor monitor(&engine);
    QSignalSpy changed(&monitor, &WatchFolderMonitor::logChanged);
    for (int i = 1; i <= 101; ++i)
        monitor.addLog(QStringLiteral("line %1").arg(i));
    // Added on a later turn, never at once.
    QVERIFY(monitor.log().isEmpty());
    QTRY_COMPARE(changed.count(), 101);
    QCOMPARE(monitor.log().size(), WatchFolderMonitor::maxLogLines);
    QCOMPARE(monitor.log().first(), QStringLiteral("[14:03:05] line 101"));
    QCOMPARE(monitor.log().last(), QStringLiteral("[14:03:05] line 2"));
}

// Runs the tests with a core application and no GUI. Its event loop drives the timers, folder
// events and QTRY waits used above.
QTEST_GUILESS_MAIN(WatchFolderTest)
#include "tst_watchfolder.moc"
