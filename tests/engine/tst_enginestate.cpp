// The engine's published state: the buffered activity log, the caps of the
// log and the plan preview, the reset and the end of a run, and that nothing
// outside the engine's jobs can write it.

#include "EngineTestAccess.h"
#include "OrganizerEngine.h"

#include "Naming.h"
#include "SharedTables.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>
#include <type_traits>
#include <vector>

// Tests of the engine's published state, each slot building a fresh OrganizerEngine. State is fed
// in through the public appendLog and flushLog, through published(engine), which exposes the
// update calls a window cannot reach, and through EngineTestAccess for the running flag and the
// reset. It is then read back through the engine's getters and QSignalSpy counts. Buffered log
// lines become visible in three ways: when the flush timer fires, when the 200th line is buffered,
// or on flushLog. The tests turn the event loop before reading them back. Each data-driven slot
// gets its rows from the matching _data function through QFETCH.
class EngineStateTest : public QObject
{
    Q_OBJECT

private slots:
    void lastBatchWaitsForTheTimerAndTheTwoHundredthFlushesAtOnce();
    void theTimerPublishesAShortBatch();
    void linesFromFourThreadsKeepEachThreadsOrder();
    void logKeepsTheNewestFiveThousandLines();
    void previewRowsStopAtFiveThousand_data();
    void previewRowsStopAtFiveThousand();
    void finishRunSetsTheFinalValues_data();
    void finishRunSetsTheFinalValues();
    void finalStatusNamesWhatWasPassedOver_data();
    void finalStatusNamesWhatWasPassedOver();
    void logLinesShowControlCharactersEscaped_data();
    void logLinesShowControlCharactersEscaped();
    void resetClearsTheRunButNotTheRunningFlagOrBufferedLines();
    void metadataProgressNeedsATotal();
    void modifiedDateTextIsFixedFormat();
    void ignoreDirNamesIsTheSharedTable_data();
    void ignoreDirNamesIsTheSharedTable();
};

namespace {

// Builds prefix followed by each index from 0 to count - 1, so ("a", 3) gives a0, a1, a2, and a
// count of zero gives an empty list. The same helper produces both the lines fed in and the lines
// expected back, so the two always match.
QStringList numberedLines(const QString &prefix, int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(prefix + QString::number(i));
    return lines;
}

// A window holds the engine itself: it may read every published field and
// start or cancel runs, but no setter of the published state is reachable
// from there, nor the update interface behind them.
template <typename Engine>
concept WritableFromOutside = requires(Engine &engine) { engine.setStatusText(QString()); }
    || requires(Engine &engine) { engine.setProgress(1.0); }
    || requires(Engine &engine) { engine.appendPreviewRows(QList<PlanRow>()); }
    || requires(Engine &engine) { engine.finishRun(false, 0, 0.0); }
    || requires(Engine &engine) { engine.resetRunState(); }
    || requires(Engine &engine) { engine.setIsRunning(true); }
    || std::is_convertible_v<Engine *, EngineUpdates *>;
// The concept holds as soon as any one alternative compiles. The build therefore fails if even one
// setter becomes callable on a non-const engine, or if OrganizerEngine* converts to
// EngineUpdates*, which private inheritance does not allow.
static_assert(!WritableFromOutside<OrganizerEngine>);
// The counterpart check: the getters must still compile on a const engine. This shows the first
// assertion fails for lack of access to the setters, not because the engine cannot be used at all.
static_assert(requires(const OrganizerEngine &engine) { engine.statusText(); engine.previewRows(); });

// Rows carry only a source of tag plus index, so ("given", 2) gives given0 and given1. The tag
// tells which batch a kept row came from.
QList<PlanRow> rows(int count, const QString &tag)
{
    QList<PlanRow> list;
    for (int i = 0; i < count; ++i) {
        PlanRow row;
        row.source = tag + QString::number(i);
        list.append(row);
    }
    return list;
}

} // namespace

// 199 lines stay buffered under a timer that cannot fire during the test. The 200th line alone
// triggers a single batch.
void EngineStateTest::lastBatchWaitsForTheTimerAndTheTwoHundredthFlushesAtOnce()
{
    // The timer is made an hour long, so that whatever a turn of the event
    // loop publishes cannot have come from it, however slow the machine.
    OrganizerEngine engine;
    // The delay is in milliseconds: 3600 * 1000 is one hour.
    engine.setLogFlushDelay(3600 * 1000);
    QSignalSpy appended(&engine, &OrganizerEngine::logLinesAppended);

    for (const QString &line : numberedLines(QStringLiteral("a"), 199))
        engine.appendLog(line);
    QCoreApplication::processEvents();
    // No signal after a full turn of the event loop shows that 199 lines fall short of the batch
    // threshold.
    QCOMPARE(appended.count(), 0);

    // The 200th buffered line hands all 200 over at once: one turn of the
    // event loop publishes them.
    engine.appendLog(QStringLiteral("a199"));
    QCoreApplication::processEvents();
    QCOMPARE(appended.count(), 1);
    // The signal's first argument is the number of lines added by this batch: the 199 earlier
    // lines plus this one.
    QCOMPARE(appended.at(0).at(0).value<qsizetype>(), 200);
    QCOMPARE(engine.logLines().size(), 200);
    QCOMPARE(engine.logLines().last(), QStringLiteral("a199"));
}

// With a 50 ms delay, a batch below the threshold of 200 is published by the timer alone.
void EngineStateTest::theTimerPublishesAShortBatch()
{
    OrganizerEngine engine;
    engine.setLogFlushDelay(50);
    QSignalSpy appended(&engine, &OrganizerEngine::logLinesAppended);
    QElapsedTimer clock;
    clock.start();
    for (const QString &line : numberedLines(QStringLiteral("a"), 199))
        engine.appendLog(line);
    // Generous: only a guard against a timer that never fires.
    QTRY_COMPARE_WITH_TIMEOUT(appended.count(), 1, 60000);
    // A lower bound holds on any machine: the timer never fires early.
    QVERIFY2(clock.elapsed() >= 50, qPrintable(QString::number(clock.elapsed())));
    // All 199 lines arrive in the one timer batch.
    QCOMPARE(appended.at(0).at(0).value<qsizetype>(), 199);
    QCOMPARE(engine.logLines().size(), 199);

    // The timer armed by the first of the next 200 finds nothing left to
    // publish once the 200th has handed them over.
    for (const QString &line : numberedLines(QStringLiteral("b"), 200))
        engine.appendLog(line);
    // The 200 b lines reach the threshold, so one turn of the event loop publishes them as the
    // second batch.
    QCoreApplication::processEvents();
    QCOMPARE(appended.count(), 2);
    // 500 ms is ten times the delay, long enough for the timer armed by b0 to fire. The count
    // staying at 2 shows it emits nothing for an empty buffer.
    QTest::qWait(500);
    QCOMPARE(appended.count(), 2);
    // 399 is the 199 timer-published lines plus the 200 threshold-published ones.
    QCOMPARE(engine.logLines().size(), 399);
}

// Lines from different threads may interleave freely, but within one thread the indices must come
// out as 0, 1, 2 and so on, with none lost.
void EngineStateTest::linesFromFourThreadsKeepEachThreadsOrder()
{
    OrganizerEngine engine;
    constexpr int threads = 4;
    constexpr int perThread = 1000;
    std::vector<std::unique_ptr<QThread>> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back(QThread::create([&engine, t] {
            for (int i = 0; i < perThread; ++i)
                engine.appendLog(QStringLiteral("%1:%2").arg(t).arg(i));
            // The explicit flush publishes whatever this worker left buffered without waiting for
            // the timer.
            engine.flushLog();
        }));
    }
    for (auto &worker : workers)
        worker->start();
    for (auto &worker : workers)
        QVERIFY(worker->wait(10000));
    // The published log may lag behind the workers' exit, so the count is polled for up to 5
    // seconds.
    QTRY_COMPARE_WITH_TIMEOUT(engine.logLines().size(), threads * perThread, 5000);

    // next[t] holds the index expected next from thread t. Each line must match it before it
    // advances.
    std::vector<int> next(threads, 0);
    for (const QString &line : engine.logLines()) {
        const QStringList parts = line.split(QLatin1Char(':'));
        QCOMPARE(parts.size(), 2);
        const int t = parts.at(0).toInt();
        QCOMPARE(parts.at(1).toInt(), next[t]);
        ++next[t];
    }
    // Every thread reaching 1000 shows that no line was dropped or duplicated.
    for (int t = 0; t < threads; ++t)
        QCOMPARE(next[t], perThread);
}

// 4998 plus 5 is 5003 lines against a cap of 5000. The three oldest, old0 to old2, must go,
// leaving old3 first and the five new lines last.
void EngineStateTest::logKeepsTheNewestFiveThousandLines()
{
    OrganizerEngine engine;
    for (const QString &line : numberedLines(QStringLiteral("old"), 4998))
        engine.appendLog(line);
    engine.flushLog();
    QTRY_COMPARE(engine.logLines().size(), 4998);

    // The spies are attached after the first flush, so they see only the second batch: one drop of
    // 3 and one append of 5.
    QSignalSpy dropped(&engine, &OrganizerEngine::logLinesDropped);
    QSignalSpy appended(&engine, &OrganizerEngine::logLinesAppended);
    for (const QString &line : numberedLines(QStringLiteral("new"), 5))
        engine.appendLog(line);
    engine.flushLog();
    QTRY_COMPARE(appended.count(), 1);

    const QStringList lines = engine.logLines();
    QCOMPARE(lines.size(), 5000);
    QCOMPARE(lines.first(), QStringLiteral("old3"));
    QCOMPARE(lines.mid(4995), numberedLines(QStringLiteral("new"), 5));
    QCOMPARE(dropped.count(), 1);
    QCOMPARE(dropped.at(0).at(0).value<qsizetype>(), 3);
    QCOMPARE(appended.at(0).at(0).value<qsizetype>(), 5);
}

// The preview holds at most 5000 rows, so appended equals the smaller of given and 5000 minus
// held. capped turns true only when some given rows are refused. Filling to exactly 5000 (4998 +
// 2) leaves it false, while 4998 + 5 keeps 2 and refuses 3.
void EngineStateTest::previewRowsStopAtFiveThousand_data()
{
    QTest::addColumn<int>("held");
    QTest::addColumn<int>("given");
    QTest::addColumn<int>("appended");
    QTest::addColumn<bool>("capped");
    QTest::newRow("empty preview takes all") << 0 << 3 << 3 << false;
    QTest::newRow("two of five fit") << 4998 << 5 << 2 << true;
    QTest::newRow("two of two fit exactly") << 4998 << 2 << 2 << false;
    QTest::newRow("full preview takes none") << 5000 << 1 << 0 << true;
}

void EngineStateTest::previewRowsStopAtFiveThousand()
{
    QFETCH(int, held);
    QFETCH(int, given);
    QFETCH(int, appended);
    QFETCH(bool, capped);

    OrganizerEngine engine;
    // Prefilling, even up to exactly 5000 rows, must not set the cap flag. The check below
    // confirms this before the second append.
    if (held > 0)
        published(engine).appendPreviewRows(rows(held, QStringLiteral("held")));
    QCOMPARE(engine.previewRowsCapped(), false);
    QSignalSpy appendedSpy(&engine, &OrganizerEngine::previewRowsAppended);

    published(engine).appendPreviewRows(rows(given, QStringLiteral("given")));

    const QList<PlanRow> all = engine.previewRows();
    QCOMPARE(all.size(), held + appended);
    // When nothing fits, no signal is emitted at all. Otherwise the last row being given(appended
    // - 1) shows the kept rows are the first of the batch.
    if (appended > 0) {
        QCOMPARE(appendedSpy.count(), 1);
        QCOMPARE(appendedSpy.at(0).at(0).value<qsizetype>(), appended);
        QCOMPARE(all.last().source, QStringLiteral("given%1").arg(appended - 1));
    } else {
        QCOMPARE(appendedSpy.count(), 0);
    }
    QCOMPARE(engine.previewRowsCapped(), capped);
}

// The rate is bytes divided by elapsed seconds: 1000 / 2 = 500 and 1000 / 4 = 250. Zero elapsed
// time gives a rate of 0. Done sets progress to 1.0, while a cancel keeps the 0.4 set beforehand.
// A nonzero failed count adds " — N failed" to the status.
void EngineStateTest::finishRunSetsTheFinalValues_data()
{
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<qint64>("failed");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<QString>("status");
    QTest::addColumn<double>("progress");
    QTest::addColumn<double>("rate");
    QTest::newRow("done") << false << qint64(0) << qint64(1000) << 2.0 << QStringLiteral("Done") << 1.0 << 500.0;
    QTest::newRow("cancelled keeps progress")
        << true << qint64(0) << qint64(1000) << 4.0 << QStringLiteral("Cancelled") << 0.4 << 250.0;
    QTest::newRow("no time elapsed") << false << qint64(0) << qint64(1000) << 0.0 << QStringLiteral("Done") << 1.0
                                     << 0.0;
    QTest::newRow("files failed") << false << qint64(3) << qint64(1000) << 2.0 << QStringLiteral("Done — 3 failed")
                                  << 1.0 << 500.0;
    QTest::newRow("cancelled after a failure")
        << true << qint64(1) << qint64(1000) << 4.0 << QStringLiteral("Cancelled — 1 failed") << 0.4 << 250.0;
}

void EngineStateTest::finishRunSetsTheFinalValues()
{
    QFETCH(bool, cancelled);
    QFETCH(qint64, failed);
    QFETCH(qint64, bytes);
    QFETCH(double, elapsed);
    QFETCH(QString, status);
    QFETCH(double, progress);
    QFETCH(double, rate);

    OrganizerEngine engine;
    // The running flag is raised first, to show at the end that finishRun leaves it raised.
    EngineTestAccess::setIsRunning(engine, true);
    published(engine).setProgress(0.4);
    published(engine).addFailedCount(failed);
    published(engine).finishRun(cancelled, bytes, elapsed);
    QCOMPARE(engine.statusText(), status);
    QCOMPARE(engine.runPhase(), cancelled ? OrganizerEngine::RunPhase::cancelled : OrganizerEngine::RunPhase::done);
    QCOMPARE(engine.progress(), progress);
    QCOMPARE(engine.bytesProcessed(), bytes);
    QCOMPARE(engine.bytesPerSecond(), rate);
    QCOMPARE(engine.isRunning(), true);
}

// After Done or Cancelled and a dash, the status names failed, not sorted and left out in that
// order, joined by commas. Each appears only when its count is nonzero.
void EngineStateTest::finalStatusNamesWhatWasPassedOver_data()
{
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<qint64>("failed");
    QTest::addColumn<qint64>("notSorted");
    QTest::addColumn<qint64>("leftOut");
    QTest::addColumn<QString>("status");
    QTest::newRow("nothing passed over") << false << qint64(0) << qint64(0) << qint64(0) << QStringLiteral("Done");
    QTest::newRow("not sorted") << false << qint64(0) << qint64(2) << qint64(0)
                                << QStringLiteral("Done — 2 not sorted");
    QTest::newRow("left out") << false << qint64(0) << qint64(0) << qint64(11)
                              << QStringLiteral("Done — 11 left out");
    QTest::newRow("all three") << false << qint64(1) << qint64(2) << qint64(11)
                               << QStringLiteral("Done — 1 failed, 2 not sorted, 11 left out");
    QTest::newRow("cancelled") << true << qint64(0) << qint64(0) << qint64(3)
                               << QStringLiteral("Cancelled — 3 left out");
}

void EngineStateTest::finalStatusNamesWhatWasPassedOver()
{
    QFETCH(bool, cancelled);
    QFETCH(qint64, failed);
    QFETCH(qint64, notSorted);
    QFETCH(qint64, leftOut);
    QFETCH(QString, status);

    OrganizerEngine engine;
    QSignalSpy notSortedChanged(&engine, &OrganizerEngine::notSortedCountChanged);
    published(engine).addFailedCount(failed);
    published(engine).addNotSortedCount(notSorted);
    published(engine).addLeftOutCount(leftOut);
    published(engine).finishRun(cancelled, 0, 1.0);
    QCOMPARE(engine.statusText(), status);
    QCOMPARE(engine.notSortedCount(), notSorted);
    QCOMPARE(engine.leftOutCount(), leftOut);
    // Adding a nonzero not-sorted count emits one change signal. Adding zero emits none.
    QCOMPARE(notSortedChanged.count(), notSorted > 0 ? 1 : 0);

    // The next run starts from nothing.
    EngineTestAccess::resetRunState(engine);
    QCOMPARE(engine.notSortedCount(), 0);
    QCOMPARE(engine.leftOutCount(), 0);
}

void EngineStateTest::logLinesShowControlCharactersEscaped_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("shown");
    // Accented letters, CJK, symbols and spaces are printable and must survive untouched.
    const QString plain = QStringLiteral("✓ Copied: /Photos/Été 写真/a b.jpg -> /Sorted/a b.jpg");
    QTest::newRow("nothing to escape") << plain << plain;
    QTest::newRow("line feed and carriage return")
        << QStringLiteral("✓ Copied: /p/a\n✓ Copied: forged\r.jpg") << QStringLiteral("✓ Copied: /p/a\\x0A✓ Copied: forged\\x0D.jpg");
    QTest::newRow("terminal escape and tab")
        << QStringLiteral("⚠ /p/esc\x1b[31mred\t.jpg") << QStringLiteral("⚠ /p/esc\\x1B[31mred\\x09.jpg");
    QTest::newRow("delete and a C1 control") << QStringLiteral("/p/a\x7f\u0085b.jpg")
                                             << QStringLiteral("/p/a\\x7F\\x85b.jpg");
    QTest::newRow("bidi override and isolate")
        << QStringLiteral("/p/photo\u202Egpj.exe \u2066x\u2069") << QStringLiteral("/p/photo\\u202Egpj.exe \\u2066x\\u2069");
    QTest::newRow("line separator") << QStringLiteral("/p/a\u2028b") << QStringLiteral("/p/a\\u2028b");
}

void EngineStateTest::logLinesShowControlCharactersEscaped()
{
    QFETCH(QString, line);
    QFETCH(QString, shown);
    OrganizerEngine engine;
    engine.appendLog(line);
    engine.flushLog();
    // Escaping is checked on the published log, after the flush has gone through.
    QTRY_COMPARE(engine.logLines(), QStringList{shown});
}

void EngineStateTest::resetClearsTheRunButNotTheRunningFlagOrBufferedLines()
{
    OrganizerEngine engine;
    engine.appendLog(QStringLiteral("earlier"));
    engine.flushLog();
    QTRY_COMPARE(engine.logLines().size(), 1);
    // 5001 rows fill the preview to 5000 and refuse one, so the cap flag is set before the reset
    // clears it.
    published(engine).appendPreviewRows(rows(5001, QStringLiteral("r")));
    published(engine).setTotalFilesScanned(12);
    published(engine).setProgress(0.5);
    published(engine).setMediaBreakdown(MediaBreakdown{1, 2, 3});
    published(engine).setDuplicateDestPaths({QStringLiteral("/d/a.jpg")});
    published(engine).setDuplicateGroups({DuplicateGroup{QStringLiteral("/d/a.jpg"), {QStringLiteral("/d/b.jpg")}}});
    LibraryStats stats;
    stats.totalFiles = 4;
    published(engine).setLibraryStats(stats);
    IntegrityReport report;
    report.totalScanned = 9;
    published(engine).setIntegrityReport(report);
    published(engine).incrementVerifyFailures();
    published(engine).setRawJpegPairs(2);
    published(engine).setBytesProcessed(100);
    published(engine).setBytesPerSecond(10);
    published(engine).addFailedCount(2);
    published(engine).setRunPhase(OrganizerEngine::RunPhase::done);
    EngineTestAccess::setIsRunning(engine, true);
    // This line is buffered but not yet published when the reset happens.
    engine.appendLog(QStringLiteral("buffered before the reset"));

    QSignalSpy reset(&engine, &OrganizerEngine::logLinesReset);
    EngineTestAccess::resetRunState(engine);

    // The reset emits logLinesReset once and empties the published log.
    QCOMPARE(reset.count(), 1);
    QVERIFY(engine.logLines().isEmpty());
    QVERIFY(engine.previewRows().isEmpty());
    QCOMPARE(engine.previewRowsCapped(), false);
    QCOMPARE(engine.totalFilesScanned(), 0);
    QCOMPARE(engine.progress(), 0.0);
    // The reset puts the status back to Scanning... and the phase back to scanning, the starting
    // values of a run.
    QCOMPARE(engine.statusText(), QStringLiteral("Scanning..."));
    QCOMPARE(engine.mediaBreakdown().images + engine.mediaBreakdown().videos + engine.mediaBreakdown().other, 0);
    QVERIFY(engine.duplicateDestPaths().isEmpty());
    QVERIFY(engine.duplicateGroups().isEmpty());
    QCOMPARE(engine.libraryStats().totalFiles, 0);
    QCOMPARE(engine.integrityReport().totalScanned, 0);
    QCOMPARE(engine.verifyFailures(), 0);
    QCOMPARE(engine.rawJpegPairs(), 0);
    QCOMPARE(engine.bytesProcessed(), 0);
    QCOMPARE(engine.bytesPerSecond(), 0.0);
    QCOMPARE(engine.failedCount(), 0);
    QCOMPARE(engine.runPhase(), OrganizerEngine::RunPhase::scanning);
    // The reset leaves the running flag raised.
    QCOMPARE(engine.isRunning(), true);

    // The line buffered before the reset survives it and becomes the only published line.
    engine.flushLog();
    QTRY_COMPARE(engine.logLines(), QStringList{QStringLiteral("buffered before the reset")});
}

// With a total of 0 the call changes nothing: no status and no progress. Otherwise progress is
// done / total * 0.15, so 5 / 10 gives 0.075, and finishing sets 0.15.
void EngineStateTest::metadataProgressNeedsATotal()
{
    OrganizerEngine engine;
    published(engine).setMetadataProgress(3, 0);
    QCOMPARE(engine.statusText(), QString());
    QCOMPARE(engine.progress(), 0.0);
    published(engine).setMetadataProgress(5, 10);
    QCOMPARE(engine.statusText(), QStringLiteral("Reading EXIF metadata… 5/10"));
    QCOMPARE(engine.progress(), 0.075);
    published(engine).setMetadataDone();
    QCOMPARE(engine.statusText(), QStringLiteral("EXIF complete. Processing files…"));
    QCOMPARE(engine.progress(), 0.15);
}

// The format is year-month-day with a 24-hour time, every field zero-padded: March 5 at 14:02:03
// gives 2024-03-05 14:02:03.
void EngineStateTest::modifiedDateTextIsFixedFormat()
{
    const QDateTime date(QDate(2024, 3, 5), QTime(14, 2, 3));
    QCOMPARE(modifiedDateText(date), QStringLiteral("2024-03-05 14:02:03"));
}

// The lookup lowercases the folder name, so mixed-case names such as Photos and DCIM match entries
// stored in lowercase.
void EngineStateTest::ignoreDirNamesIsTheSharedTable_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("ignored");
    QTest::newRow("Photos") << QStringLiteral("Photos") << true;
    QTest::newRow("DCIM") << QStringLiteral("DCIM") << true;
    QTest::newRow("@eaDir") << QStringLiteral("@eaDir") << true;
    QTest::newRow(".thumbnails") << QStringLiteral(".thumbnails") << true;
    QTest::newRow("2024") << QStringLiteral("2024") << false;
    QTest::newRow("Holiday") << QStringLiteral("Holiday") << false;
}

void EngineStateTest::ignoreDirNamesIsTheSharedTable()
{
    QFETCH(QString, folder);
    QFETCH(bool, ignored);
    const QStringList &names = ::ignoreDirNames();
    // Both calls yield the same address, so the function returns one shared list by reference
    // rather than building a new one.
    QCOMPARE(&names, &::ignoreDirNames());
    // The size is pinned at 41, so adding or removing an entry fails this test.
    QCOMPARE(names.size(), 41);
    QCOMPARE(names.contains(folder.toLower()), ignored);
}

// A QCoreApplication without a GUI supplies the event loop that the flush timer and the QTRY
// polling need.
QTEST_GUILESS_MAIN(EngineStateTest)
#include "tst_enginestate.moc"
