// The right column of the main window: the LAST RUN statistics for a table of
// engine states (cancelled and failed runs among them), the ring's
// percentage, the toolbar's buttons and the sheets they open, the plan CSV
// export read back by a CSV parser, the toolbar estimate, the watch button,
// the undo of a real run (disabled while the engine runs, refused by the
// engine then too), and an undo that finds no run but what a killed run left.

#include "Animations.h"
#include "ContentView.h"
#include "DesktopSeams.h"
#include "DuplicateViewerSheet.h"
#include "ElidedLabel.h"
#include "EngineTestAccess.h"
#include "FileOperations.h"
#include "FlatButton.h"
#include "HeaderBar.h"
#include "HeldJob.h"
#include "LibraryStatsSheet.h"
#include "OptionsPanel.h"
#include "OrganizerEngine.h"
#include "ProgressPanel.h"
#include "RunController.h"
#include "RunJournal.h"
#include "Screenshot.h"
#include "ScrollIndicator.h"
#include "SettingsStore.h"
#include "CenterColumn.h"
#include "SummarySection.h"
#include "SheetPresenter.h"
#include "SidebarColumn.h"
#include "SourceStore.h"
#include "StatusPillView.h"
#include "StatisticsSection.h"
#include "TestFiles.h"
#include "Theme.h"
#include "ToolbarSection.h"
#include "UndoManifestFiles.h"
#include "UndoSheetView.h"
#include "WatchFolderMonitor.h"
#include "WatchFolderSheet.h"
#include "WindowPicture.h"
#include "WindowState.h"

#include <QAccessible>
#include <QApplication>
#include <QDirIterator>
#include <QLabel>
#include <QPromise>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

Q_DECLARE_METATYPE(StatisticsSection::Input)

using Phase = OrganizerEngine::RunPhase;
using Flag = WindowState::Flag;

namespace {
const QString screenshotDir = QStringLiteral(BRINDELL_BINARY_DIR "/screenshots");

// Reads RFC 4180 text: fields separated by commas, records by line feeds
// (CR LF too); a quoted field may hold commas, line breaks and doubled
// quotes. Nothing when the text is malformed (a stray quote, an open quote).
std::optional<QList<QStringList>> parseCsv(const QString &text)
{
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;     // inside a quoted field
    bool wasQuoted = false;  // the current field was quoted and has closed
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                    wasQuoted = true;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == u'"') {
            if (!field.isEmpty() || wasQuoted)
                return std::nullopt;
            quoted = true;
        } else if (c == u',') {
            record << field;
            field.clear();
            wasQuoted = false;
        } else if (c == u'\n' || c == u'\r') {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            record << field;
            records << record;
            record.clear();
            field.clear();
            wasQuoted = false;
        } else {
            if (wasQuoted)
                return std::nullopt;
            field += c;
        }
    }
    if (quoted || !field.isEmpty() || !record.isEmpty())
        return std::nullopt; // the last record must end with a line break
    return records;
}

PlanRow planRow(const QString &source, const QString &decision, const QString &action = QStringLiteral("COPY"))
{
    PlanRow row;
    row.source = source;
    row.destination = QStringLiteral("/out/2023/07 - July/") + QFileInfo(source).fileName();
    row.action = action;
    row.resolvedDate = QStringLiteral("2023-07-04 10:15:00");
    row.decision = decision;
    row.cameraModel = QStringLiteral("Camera, \"Model\" X");
    return row;
}

QStringList filesUnder(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().mid(root.size() + 1);
    files.sort();
    return files;
}

// The file operations of the default kind, noting whether a file was
// removed on the GUI thread.
class RemovalThreads : public FileOperations
{
public:
    int removeFile(const QString &path) override
    {
        (QThread::currentThread() == qApp->thread() ? onGuiThread : elsewhere).fetchAndAddRelaxed(1);
        return FileOperations::removeFile(path);
    }
    QAtomicInt onGuiThread;
    QAtomicInt elsewhere;
};

FlatButton *buttonNamed(QWidget *root, const QString &text)
{
    for (FlatButton *b : root->findChildren<FlatButton *>()) {
        if (b->text() == text && b->isVisibleTo(root))
            return b;
    }
    return nullptr;
}
} // namespace

class TestSidebarColumn : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void statisticsTexts_data();
    void statisticsTexts();
    void ringTruncatesWhereTheBarRounds_data();
    void ringTruncatesWhereTheBarRounds();
    void ringRepaintsOnEveryChangeOfTarget();
    void statisticsFollowTheEngine();
    void lastRunCountsWhatARealRunDid_data();
    void lastRunCountsWhatARealRunDid();
    void undoFadedWithoutDestination();
    void toolbarButtonsOpenTheirSheets();
    void statsButtonFollowsLibraryStats_data();
    void statsButtonFollowsLibraryStats();
    void dupesBadge();
    void planCsvReadsBack();
    void planCsvCancelledWritesNothing();
    void toolbarEstimate();
    void watchButtonFollowsTheMonitor();
    void stopWatchingInSightAfterTheFirstStart_data();
    void stopWatchingInSightAfterTheFirstStart();
    void undoDisabledWhileRunningAndRefused();
    void undoLastRunReversesARealRun();
    void lastRunTellsOfAnIncompleteUndo();
    void undoSheetSettlesWhatAKilledRunLeft_data();
    void undoSheetSettlesWhatAKilledRunLeft();
    void aFileNotSortedIsNeverAllFine();
    void scrollIndicator();
    void smallWindowKeepsTheOptionsInSight();
    void screenshots();
    void lastRunScreenshots();

private:
    ContentView *makeView(bool withFolders = true);
    QString path(const QString &name) const { return m_dir->filePath(name); }
    SidebarColumn *column() const { return m_view->sidebarColumn(); }
    StatisticsSection *stats() const { return column()->statisticsSection(); }
    ToolbarSection *toolbar() const { return column()->toolbarSection(); }
    void runAndWait(bool dryRun);
    // Opens the undo sheet from the toolbar, undoes its one run and waits
    // for the undo's end.
    void undoTheRunThroughTheSheet(ContentView *view);
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<OrganizerEngine> m_engine;
    std::unique_ptr<ContentView> m_view;
};

void TestSidebarColumn::initTestCase()
{
    Theme::applyApplicationLook(*qApp);
    Animations::setEnabled(false);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestSidebarColumn::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_engine = std::make_unique<OrganizerEngine>();
}

void TestSidebarColumn::cleanup()
{
    m_view.reset();
    m_engine.reset();
    DesktopSeams::resetAll();
}

ContentView *TestSidebarColumn::makeView(bool withFolders)
{
    auto *settings = new SettingsStore(path(QStringLiteral("settings.ini")));
    settings->setBool(Setting::hasCompletedWizard, true); // no wizard over the window
    m_view = std::make_unique<ContentView>(m_engine.get(), OpenWindowAction(), nullptr, settings);
    m_view->resize(1280, 860);
    if (withFolders) {
        if (!writeFile(path("in/trip/IMG_20230704_101500.jpg"), "first photo")
            || !writeFile(path("in/trip/IMG_20230705_111500.jpg"), "second photo")
            || !writeFile(path("in/home/IMG_20230801_090000.jpg"), "third photo"))
            qFatal("cannot write the test photos");
        QDir().mkpath(path("out"));
        m_view->sources()->addSource(path("in"));
        m_view->sources()->chooseDestination(path("out"));
    }
    return m_view.get();
}

// A real run of the three photos (copy mode, verified) or a dry run.
void TestSidebarColumn::runAndWait(bool dryRun)
{
    Options options = m_view->context().runs->buildOptions();
    options.dryRun = dryRun;
    options.moveOriginalsWhenReliable = false;
    m_engine->startRun({path("in")}, path("out"), options);
    QVERIFY(m_engine->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!m_engine->isRunning(), 20000);
}

void TestSidebarColumn::undoTheRunThroughTheSheet(ContentView *view)
{
    QTest::mouseClick(toolbar()->undoButton(), Qt::LeftButton);
    auto *sheet = qobject_cast<UndoSheetView *>(view->context().sheets->openSheet(Flag::showUndoSheet));
    QVERIFY(sheet);
    QTRY_COMPARE(sheet->allManifests().size(), 1);
    sheet->selectRow(0);
    buttonNamed(sheet, QStringLiteral("UNDO THIS RUN"))->click();
    // The sheet closes at once and the engine reverses the run.
    QTRY_VERIFY(!view->state()->flag(Flag::showUndoSheet));
    QTRY_VERIFY_WITH_TIMEOUT(!m_engine->isRunning(), 20000);
}

void TestSidebarColumn::statisticsTexts_data()
{
    QTest::addColumn<StatisticsSection::Input>("in");
    QTest::addColumn<QString>("filesLabel");
    QTest::addColumn<QStringList>("counters");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<bool>("progress");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<QString>("throughput");

    using In = StatisticsSection::Input;
    const QString dash = QStringLiteral("—");
    const QString sorted = QStringLiteral("Files Sorted");
    In launch;
    QTest::newRow("after launch") << launch << sorted << QStringList{dash, dash, dash, dash} << true << false
                                  << "COMPLETE" << "0%" << "";
    In scannedNoSkips;
    scannedNoSkips.totalFilesScanned = 3;
    QTest::newRow("scanned, nothing skipped") << scannedNoSkips << sorted << QStringList{dash, dash, dash, "0"}
                                              << false << false << "COMPLETE" << "0%" << "";
    In running;
    running.isRunning = true;
    running.phase = Phase::copying;
    running.placedCount = 42;
    running.totalFilesScanned = 100;
    running.progress = 0.42;
    running.statusText = QStringLiteral("42 of 100 — ETA 12s");
    running.bytesPerSecond = 85e6;
    QTest::newRow("running") << running << sorted << QStringList{"42", dash, dash, "0"} << false << true
                             << "RUNNING" << "42%" << "85 MB/s";
    In slow = running;
    slow.bytesPerSecond = 420e3;
    QTest::newRow("under 1 MB/s") << slow << sorted << QStringList{"42", dash, dash, "0"} << false << true
                                  << "RUNNING" << "42%" << "420 KB/s";
    // More files than the plan preview keeps: the counter is the engine's own.
    In full;
    full.phase = Phase::done;
    full.placedCount = 5988;
    full.skippedRows = 12;
    full.totalFilesScanned = 6000;
    full.duplicates = 7;
    full.progress = 1.0;
    full.statusText = QStringLiteral("Done");
    QTest::newRow("6000 files, 12 skipped") << full << sorted << QStringList{"5988", dash, "7", "12"} << false
                                            << true << "COMPLETE" << "100%" << "";
    In dryRun;
    dryRun.dryRun = true;
    dryRun.phase = Phase::done;
    dryRun.placedCount = 124;
    dryRun.totalFilesScanned = 124;
    dryRun.progress = 1.0;
    dryRun.statusText = QStringLiteral("Done");
    QTest::newRow("dry run") << dryRun << QStringLiteral("Files Planned") << QStringList{"124", dash, dash, "0"}
                             << false << true << "DRY RUN COMPLETE" << "100%" << "";
    In cancelled;
    cancelled.phase = Phase::cancelled;
    cancelled.placedCount = 10;
    cancelled.totalFilesScanned = 40;
    cancelled.progress = 0.25;
    cancelled.statusText = OrganizerEngine::finalStatusText(true, 0);
    QTest::newRow("cancelled") << cancelled << sorted << QStringList{"10", dash, dash, "0"} << false << true
                               << "CANCELLED" << "25%" << "";
    // Refused as it began (its destination not there): nothing was done,
    // nothing was cancelled.
    In notStarted;
    notStarted.phase = Phase::cancelled;
    notStarted.statusText = QStringLiteral("Not started — the destination folder is not there");
    QTest::newRow("not started") << notStarted << sorted << QStringList{dash, dash, dash, dash} << true << false
                                 << "NOT STARTED" << "0%" << "";
    In allFailed;
    allFailed.phase = Phase::done;
    allFailed.placedCount = 0;
    allFailed.totalFilesScanned = 3;
    allFailed.failedCount = 3; // every copy failed, none was verified
    allFailed.progress = 1.0;
    allFailed.statusText = OrganizerEngine::finalStatusText(false, 3);
    QTest::newRow("every copy failed") << allFailed << sorted << QStringList{dash, "3", dash, "0"} << false << true
                                       << "FINISHED WITH ERRORS" << "100%" << "";
    In verifyOnly;
    verifyOnly.phase = Phase::done;
    verifyOnly.placedCount = 3;
    verifyOnly.totalFilesScanned = 5;
    verifyOnly.verifyFailures = 2;
    verifyOnly.failedCount = 2;
    verifyOnly.progress = 1.0;
    QTest::newRow("verification failures") << verifyOnly << sorted << QStringList{"3", "2", dash, "0"} << false
                                           << true << "FINISHED WITH ERRORS" << "100%" << "";
    In undoAfterLaunch;
    undoAfterLaunch.progress = 1.0;
    undoAfterLaunch.statusText = QStringLiteral("Undo complete — reversed: 3  skipped: 0  failed: 0");
    QTest::newRow("undo right after launch") << undoAfterLaunch << sorted << QStringList{dash, dash, dash, dash}
                                             << true << true << "UNDO COMPLETE" << "100%" << "";
    // An undo that kept or failed entries (of this account's run, which then
    // stays not undone, or of someone else's): the card tells of the undo
    // as the status pill does, its ring the share reversed, and the run's
    // old rate is not shown as the undo's.
    In undoKept = full;
    undoKept.bytesPerSecond = 85e6;
    undoKept.statusText = QStringLiteral("Undo incomplete — reversed: 3  skipped: 1  failed: 0");
    QTest::newRow("undo, some skipped") << undoKept << sorted << QStringList{"5988", dash, "7", "12"} << false
                                        << true << "UNDO INCOMPLETE" << "75%" << "";
    In nothingUndone = undoKept;
    nothingUndone.statusText = QStringLiteral("Nothing undone — reversed: 0  skipped: 4  failed: 0");
    QTest::newRow("undo, nothing reversed") << nothingUndone << sorted << QStringList{"5988", dash, "7", "12"}
                                            << false << true << "UNDO INCOMPLETE" << "0%" << "";
    In undoFailed = undoKept;
    undoFailed.statusText = QStringLiteral("Undo finished with failures — reversed: 1  skipped: 0  failed: 1");
    QTest::newRow("undo, some failed") << undoFailed << sorted << QStringList{"5988", dash, "7", "12"} << false
                                       << true << "UNDO WITH FAILURES" << "50%" << "";
    // A run that passed files over or left something undone is not green.
    In notSorted = full;
    notSorted.notSortedCount = 1;
    notSorted.statusText = OrganizerEngine::finalStatusText(false, 0, 1);
    QTest::newRow("a file not sorted") << notSorted << sorted << QStringList{"5988", dash, "7", "12"} << false
                                       << true << "DONE WITH WARNINGS" << "100%" << "";
    In planNotWritten = dryRun;
    planNotWritten.runNote = QStringLiteral("preview plan not written: the destination folder is gone");
    planNotWritten.statusText = OrganizerEngine::finalStatusText(false, 0, 0, 0, planNotWritten.runNote);
    QTest::newRow("dry run, plan not written")
        << planNotWritten << QStringLiteral("Files Planned") << QStringList{"124", dash, dash, "0"} << false << true
        << "DRY RUN WITH WARNINGS" << "100%" << "";
    // The run shown was undone: its results are gone (the engine empties
    // them) and the state says so rather than COMPLETE.
    In undone;
    undone.phase = Phase::done;
    undone.undone = true;
    undone.progress = 1.0;
    undone.statusText = QStringLiteral("Undo complete — reversed: 3463  skipped: 0  failed: 0");
    QTest::newRow("run undone") << undone << sorted << QStringList{dash, dash, dash, dash} << true << true
                                << "RUN UNDONE" << "100%" << "";
    // Then someone else's run undone in part: the card tells of that undo,
    // not of the one before it.
    In undoneThenKept = undone;
    undoneThenKept.statusText = QStringLiteral("Undo incomplete — reversed: 1  skipped: 3  failed: 0");
    QTest::newRow("run undone, then an undo kept entries")
        << undoneThenKept << sorted << QStringList{dash, dash, dash, dash} << true << true << "UNDO INCOMPLETE"
        << "25%" << "";
    In undoneThenFailed = undone;
    undoneThenFailed.statusText = QStringLiteral("Undo finished with failures — reversed: 2  skipped: 0  failed: 2");
    QTest::newRow("run undone, then an undo failed")
        << undoneThenFailed << sorted << QStringList{dash, dash, dash, dash} << true << true << "UNDO WITH FAILURES"
        << "50%" << "";
    In undoneThenRefused = undone;
    undoneThenRefused.statusText = QStringLiteral("✗ Undo refused: this run was undone already");
    QTest::newRow("run undone, then an undo refused")
        << undoneThenRefused << sorted << QStringList{dash, dash, dash, dash} << true << true << "RUN UNDONE"
        << "100%" << "";
    In cancelledWithFailures = cancelled;
    cancelledWithFailures.failedCount = 4;
    QTest::newRow("cancelled with failures") << cancelledWithFailures << sorted << QStringList{"10", "4", dash, "0"}
                                             << false << true << "CANCELLED" << "25%" << "";
}

void TestSidebarColumn::statisticsTexts()
{
    QFETCH(StatisticsSection::Input, in);
    QFETCH(QString, filesLabel);
    QFETCH(QStringList, counters);
    QFETCH(bool, empty);
    QFETCH(bool, progress);
    QFETCH(QString, state);
    QFETCH(QString, percent);
    QFETCH(QString, throughput);
    const StatisticsSection::Texts t = StatisticsSection::texts(in);
    QCOMPARE(t.filesLabel, filesLabel);
    QCOMPARE((QStringList{t.filesSorted, t.errors, t.duplicates, t.skipped}), counters);
    QCOMPARE(t.emptyNotice, empty);
    QCOMPARE(t.progressSection, progress);
    QCOMPARE(t.state, state);
    QCOMPARE(t.percent, percent);
    QCOMPARE(t.throughput, throughput);
    QCOMPARE(t.status, in.statusText);
    // Only a finish without failures (or the idle panel) reads green;
    // cancelled and failed runs read in their warning colours.
    const bool clean = state == QLatin1String("COMPLETE") || state == QLatin1String("DRY RUN COMPLETE")
                       || state == QLatin1String("UNDO COMPLETE");
    QCOMPARE(t.stateColor == Theme::success(), clean);
    if (state == QLatin1String("CANCELLED") || state == QLatin1String("RUN UNDONE")
        || state == QLatin1String("UNDO INCOMPLETE") || state.endsWith(QLatin1String("WITH WARNINGS")))
        QCOMPARE(t.stateColor, Theme::warning());
    if (state == QLatin1String("FINISHED WITH ERRORS") || state == QLatin1String("UNDO WITH FAILURES"))
        QCOMPARE(t.stateColor, Theme::error());
}

void TestSidebarColumn::ringTruncatesWhereTheBarRounds_data()
{
    QTest::addColumn<double>("progress");
    QTest::addColumn<QString>("ring");
    QTest::addColumn<QString>("bar");
    QTest::newRow("0") << 0.0 << "0%" << "0%";
    QTest::newRow("0.42") << 0.42 << "42%" << "42%";
    QTest::newRow("0.4567") << 0.4567 << "45%" << "46%";
    QTest::newRow("57 of 100") << 57.0 / 100.0 << "57%" << "57%";
    QTest::newRow("0.999") << 0.999 << "99%" << "100%";
    QTest::newRow("1.0") << 1.0 << "100%" << "100%";
}

void TestSidebarColumn::ringTruncatesWhereTheBarRounds()
{
    QFETCH(double, progress);
    QFETCH(QString, ring);
    QFETCH(QString, bar);
    QCOMPARE(StatisticsSection::ringPercent(progress), ring);
    QCOMPARE(ProgressPanel::percentText(progress), bar);
}

void TestSidebarColumn::ringRepaintsOnEveryChangeOfTarget()
{
    // The arc glides; the percentage must follow every change of target,
    // also when the arc is already where the new target is (back to 100 %
    // before the glide towards 21 % took its first step).
    Animations::setEnabled(true);
    ProgressRing ring;
    ring.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ring));
    ring.setProgress(1.0);
    QTest::qWait(400);
    ring.setProgress(0.21);
    ring.repaint(); // "21%" on screen before the glide's first step
    ring.setProgress(1.0);
    QTest::qWait(400);
    const QImage onScreen = ring.screen()->grabWindow(ring.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage drawnNow = ring.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(onScreen.size(), drawnNow.size());
    QVERIFY(onScreen == drawnNow);
    QCOMPARE(ring.accessibleDescription(), QStringLiteral("100%"));
    Animations::setEnabled(false);
}

void TestSidebarColumn::statisticsFollowTheEngine()
{
    makeView(false);
    StatisticsSection *s = stats();
    const auto counters = [s] {
        QStringList values;
        for (int i = 0; i < 4; ++i)
            values << s->valueLabel(i)->text();
        return values;
    };
    const QString dash = QStringLiteral("—");
    QCOMPARE(counters(), (QStringList{dash, dash, dash, dash}));
    QVERIFY(!s->emptyNotice()->isHidden());
    QVERIFY(s->progressSection()->isHidden());

    // A run whose three copies all fail: the errors counter and the state say so.
    {
        HeldJob job(*m_engine);
        QVERIFY(s->emptyNotice()->isHidden()); // running
        QVERIFY(!s->progressSection()->isHidden());
        QCOMPARE(s->stateLabel()->text(), QStringLiteral("RUNNING"));
        published(*m_engine).setTotalFilesScanned(3);
        published(*m_engine).appendPreviewRows({planRow("/in/a.jpg", "x"), planRow("/in/b.jpg", "y"),
                                                planRow("/in/c.jpg", "z", QStringLiteral("SKIP (exists)"))});
        published(*m_engine).addFailedCount(2);
        published(*m_engine).setPlacedCount(1);
        published(*m_engine).setDuplicateDestPaths({QStringLiteral("/out/b.jpg")});
        published(*m_engine).setBytesPerSecond(1.5e6);
        published(*m_engine).setProgress(0.5);
        QCOMPARE(counters(), (QStringList{"1", "2", "1", "1"}));
        QCOMPARE(s->throughputLabel()->text(), QStringLiteral("2 MB/s"));
        QCOMPARE(s->ring()->text(), QStringLiteral("50%"));
        published(*m_engine).finishRun(false, 100, 1);
        job.release();
    }
    QCOMPARE(s->stateLabel()->text(), QStringLiteral("FINISHED WITH ERRORS"));
    QCOMPARE(s->statusLabel()->text(), QStringLiteral("Done — 2 failed"));
    QCOMPARE(s->ring()->text(), QStringLiteral("100%"));

    // A cancelled run never reads COMPLETE.
    {
        HeldJob job(*m_engine);
        published(*m_engine).setTotalFilesScanned(10);
        published(*m_engine).setProgress(0.3);
        published(*m_engine).finishRun(true, 0, 1);
        job.release();
    }
    QCOMPARE(s->stateLabel()->text(), QStringLiteral("CANCELLED"));
    QCOMPARE(s->statusLabel()->text(), QStringLiteral("Cancelled"));
    QCOMPARE(s->ring()->text(), QStringLiteral("30%"));
    QCOMPARE(counters(), (QStringList{dash, dash, dash, "0"}));
}

void TestSidebarColumn::lastRunCountsWhatARealRunDid_data()
{
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<bool>("blocked"); // a file stands where the year folder must go
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("counters");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QColor>("color");
    const QString dash = QStringLiteral("—");
    QTest::newRow("dry run") << true << false << "FILES PLANNED" << QStringList{"3", dash, dash, "0"}
                             << "DRY RUN COMPLETE" << Theme::success();
    QTest::newRow("copy") << false << false << "FILES SORTED" << QStringList{"3", dash, dash, "0"} << "COMPLETE"
                          << Theme::success();
    QTest::newRow("every copy fails") << false << true << "FILES SORTED" << QStringList{dash, "3", dash, "0"}
                                      << "FINISHED WITH ERRORS" << Theme::error();
}

// The LAST RUN card after real runs over three photos: a dry run says it
// planned, a copy run counts what it placed, and a run whose copies all
// failed sorted nothing.
void TestSidebarColumn::lastRunCountsWhatARealRunDid()
{
    QFETCH(bool, dryRun);
    QFETCH(bool, blocked);
    QFETCH(QString, caption);
    QFETCH(QStringList, counters);
    QFETCH(QString, state);
    QFETCH(QColor, color);
    ContentView *view = makeView();
    if (blocked)
        QVERIFY(writeFile(path("out/2023"), "not a folder"));
    runAndWait(dryRun);
    StatisticsSection *s = stats();
    QCOMPARE(s->captionLabel(0)->text(), caption);
    QStringList values;
    for (int i = 0; i < 4; ++i)
        values << s->valueLabel(i)->text();
    QCOMPARE(values, counters);
    QCOMPARE(s->stateLabel()->text(), state);
    QCOMPARE(s->stateLabel()->palette().color(QPalette::WindowText), color);
    // The header's pill agrees.
    QCOMPARE(view->headerBar()->statusPill()->color(), color);
}

void TestSidebarColumn::undoFadedWithoutDestination()
{
    ContentView *view = makeView(false);
    QSignalSpy flags(view->state(), &WindowState::flagChanged);
    QVERIFY(stats()->undoFaded());
    QVERIFY(stats()->undoLastRunButton()->isEnabled());
    view->sources()->chooseDestination(path("out"));
    QVERIFY(!stats()->undoFaded());
    view->sources()->clearDestination();
    QVERIFY(stats()->undoFaded());
    // Faded, it still opens the (empty) undo sheet.
    stats()->undoLastRunButton()->click();
    QVERIFY(view->state()->flag(Flag::showUndoSheet));
    auto *sheet = qobject_cast<UndoSheetView *>(view->context().sheets->openSheet(Flag::showUndoSheet));
    QVERIFY(sheet);
    QVERIFY(sheet->allManifests().isEmpty());
    sheet->close();
    QTRY_VERIFY(!view->state()->flag(Flag::showUndoSheet));
}

void TestSidebarColumn::toolbarButtonsOpenTheirSheets()
{
    ContentView *view = makeView();
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    LibraryStats libraryStats;
    libraryStats.totalFiles = 3;
    published(*m_engine).setLibraryStats(libraryStats);
    published(*m_engine).setDuplicateGroups(
        {DuplicateGroup{QStringLiteral("/out/a.jpg"), {QStringLiteral("/out/b.jpg")}}});

    struct Case {
        ToolbarButton *button;
        Flag flag;
        const char *sheetClass;
    };
    const QList<Case> cases{{toolbar()->dupesButton(), Flag::showDuplicateViewer, "DuplicateViewerSheet"},
                            {toolbar()->statsButton(), Flag::showLibraryStats, "LibraryStatsSheet"},
                            {toolbar()->undoButton(), Flag::showUndoSheet, "UndoSheetView"},
                            {toolbar()->watchButton(), Flag::showWatchFolder, "WatchFolderSheet"}};
    for (const Case &c : cases) {
        QVERIFY2(c.button->isEnabled(), qPrintable(c.button->text()));
        // A push button named by its caption for assistive technology.
        QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(c.button);
        QCOMPARE(a11y->role(), QAccessible::Button);
        QCOMPARE(a11y->text(QAccessible::Name), c.button->text());
        QTest::mouseClick(c.button, Qt::LeftButton);
        QVERIFY2(view->state()->flag(c.flag), qPrintable(c.button->text()));
        QWidget *sheet = view->context().sheets->openSheet(c.flag);
        QVERIFY2(sheet && sheet->inherits(c.sheetClass), qPrintable(c.button->text()));
        QTRY_VERIFY(sheet->isVisible());
        // Its own close control lowers the flag again.
        QSignalSpy destroyed(sheet, &QObject::destroyed);
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY2(!view->state()->flag(c.flag), qPrintable(c.button->text()));
        QTRY_COMPARE(destroyed.count(), 1);
    }
    // The statistics sheet holds the statistics as they were when it opened.
    QTest::mouseClick(toolbar()->statsButton(), Qt::LeftButton);
    auto *statsSheet = qobject_cast<LibraryStatsSheet *>(view->context().sheets->openSheet(Flag::showLibraryStats));
    QVERIFY(statsSheet);
    QCOMPARE(statsSheet->stats().totalFiles, 3);
    statsSheet->close();
}

void TestSidebarColumn::statsButtonFollowsLibraryStats_data()
{
    QTest::addColumn<qint64>("totalFiles");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("none") << qint64(0) << false;
    QTest::newRow("one file") << qint64(1) << true;
    QTest::newRow("many") << qint64(123456) << true;
}

void TestSidebarColumn::statsButtonFollowsLibraryStats()
{
    QFETCH(qint64, totalFiles);
    QFETCH(bool, enabled);
    makeView(false);
    LibraryStats libraryStats;
    libraryStats.totalFiles = totalFiles;
    libraryStats.byYear.insert(QStringLiteral("2023"), totalFiles);
    published(*m_engine).setLibraryStats(libraryStats);
    QCOMPARE(toolbar()->statsButton()->isEnabled(), enabled);
    QCOMPARE(toolbar()->statsButton()->foreground() == QColor(0x44, 0x44, 0x40), !enabled);
}

void TestSidebarColumn::dupesBadge()
{
    ContentView *view = makeView(false);
    ToolbarButton *dupes = toolbar()->dupesButton();
    QVERIFY(!dupes->isEnabled());
    QVERIFY(!dupes->count());
    QTest::mouseClick(dupes, Qt::LeftButton);
    QVERIFY(!view->state()->flag(Flag::showDuplicateViewer));
    QList<DuplicateGroup> groups;
    for (int i = 0; i < 3; ++i)
        groups << DuplicateGroup{QStringLiteral("/out/%1.jpg").arg(i), {QStringLiteral("/out/%1 copy.jpg").arg(i)}};
    published(*m_engine).setDuplicateGroups(groups);
    QVERIFY(dupes->isEnabled());
    QCOMPARE(dupes->count(), std::optional<QString>(QStringLiteral("3")));
    QCOMPARE(dupes->foreground(), QColor(0xD0, 0xD0, 0xC8));
    published(*m_engine).setDuplicateGroups({});
    QVERIFY(!dupes->count());
}

void TestSidebarColumn::planCsvReadsBack()
{
    makeView(false);
    QVERIFY(!toolbar()->csvButton()->isEnabled());
    const QList<PlanRow> rows{
        planRow(QStringLiteral("/in/Trip, Rome/IMG_1.jpg"), QStringLiteral("EXIF DateTimeOriginal 'strong' 2023-07-04")),
        planRow(QStringLiteral("/in/The \"best\" one.jpg"), QStringLiteral("name date \"weak\", folder 'Rome'")),
        planRow(QStringLiteral("/in/two\nlines.jpg"), QStringLiteral("line one\r\nline two"), QStringLiteral("SKIP (exists)")),
        planRow(QStringLiteral("/in/plain.jpg"), QString()),
    };
    published(*m_engine).appendPreviewRows(rows);
    QVERIFY(toolbar()->csvButton()->isEnabled());

    const QString target = path(QStringLiteral("export/plan.csv"));
    QDir().mkpath(path(QStringLiteral("export")));
    DesktopSeams::FileRequest asked;
    DesktopSeams::setSaveFileChooser([&](QWidget *, const DesktopSeams::FileRequest &request) {
        asked = request;
        return target;
    });
    QSignalSpy exported(toolbar(), &ToolbarSection::planCsvExported);
    QTest::mouseClick(toolbar()->csvButton(), Qt::LeftButton);
    QCOMPARE(asked.suggestedName, QStringLiteral("brindell_plan.csv"));
    QVERIFY(asked.nameFilter.contains(QStringLiteral("*.csv")));
    // No destination: the dialog opens in the home folder.
    QCOMPARE(asked.startFolder, QDir::homePath());
    QTRY_COMPARE(exported.count(), 1);
    QCOMPARE(exported.first().at(1).toBool(), true);

    const QByteArray bytes = readFile(target);
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(bytes.endsWith('\n'));
    const std::optional<QList<QStringList>> records = parseCsv(QString::fromUtf8(bytes));
    QVERIFY(records);
    QCOMPARE(records->size(), rows.size() + 1);
    QCOMPARE(records->first(), (QStringList{"source", "destination", "action", "resolved_date", "decision"}));
    for (int i = 0; i < rows.size(); ++i) {
        const PlanRow &r = rows.at(i);
        QCOMPARE(records->at(i + 1), (QStringList{r.source, r.destination, r.action, r.resolvedDate, r.decision}));
    }
    QVERIFY(!bytes.contains("Camera")); // the camera model is not exported
}

void TestSidebarColumn::planCsvCancelledWritesNothing()
{
    makeView(false);
    m_view->sources()->chooseDestination(m_dir->path());
    published(*m_engine).appendPreviewRows({planRow(QStringLiteral("/in/a.jpg"), QStringLiteral("x"))});
    DesktopSeams::FileRequest asked;
    DesktopSeams::setSaveFileChooser([&asked](QWidget *, const DesktopSeams::FileRequest &request) {
        asked = request;
        return QString();
    });
    QSignalSpy exported(toolbar(), &ToolbarSection::planCsvExported);
    toolbar()->exportPlanCSV();
    QCOMPARE(asked.startFolder, m_dir->path()); // opens in the destination
    QTest::qWait(100);
    QCOMPARE(exported.count(), 0);
    QCOMPARE(filesUnder(m_dir->path()).filter(QStringLiteral(".csv")), QStringList());
}

void TestSidebarColumn::toolbarEstimate()
{
    ContentView *view = makeView(false);
    RunController *runs = view->context().runs;
    ToolbarButton *estimate = toolbar()->estimateButton();
    QVERIFY(!estimate->isEnabled()); // no source
    view->sources()->addSource(path("in"));
    QVERIFY(estimate->isEnabled());

    QList<std::shared_ptr<QPromise<RunEstimate>>> promises;
    QList<Options> asked;
    runs->setEstimator([&](const QStringList &, const Options &options) {
        auto promise = std::make_shared<QPromise<RunEstimate>>();
        promise->start();
        promises.append(promise);
        asked.append(options);
        return promise->future();
    });
    view->settings()->setBool(Setting::dryRun, false);
    QTest::mouseClick(estimate, Qt::LeftButton);
    QCOMPARE(promises.size(), 1);
    QCOMPARE(asked.first().dryRun, true); // whatever the stored setting
    QVERIFY(!estimate->isEnabled());
    QTest::mouseClick(estimate, Qt::LeftButton); // one at a time
    QCOMPARE(promises.size(), 1);
    promises.first()->addResult(RunEstimate{12, 3400, 5});
    promises.first()->finish();
    QTRY_VERIFY(estimate->isEnabled());
    QCOMPARE(view->state()->estimate()->fileCount, 12);

    HeldJob job(*m_engine);
    QVERIFY(!estimate->isEnabled()); // not while the engine runs
    job.release();
    QVERIFY(estimate->isEnabled());
}

void TestSidebarColumn::watchButtonFollowsTheMonitor()
{
    ContentView *view = makeView();
    WatchFolderMonitor *monitor = view->context().watchMonitor;
    QVERIFY(monitor);
    ToolbarButton *watch = toolbar()->watchButton();
    QCOMPARE(watch->symbol(), QStringLiteral("eye"));
    QCOMPARE(watch->foreground(), QColor(0xD0, 0xD0, 0xC8));
    QVERIFY(monitor->start(path("in"), path("out"), view->context().runs->buildOptions()));
    QCOMPARE(watch->symbol(), QStringLiteral("eye.fill"));
    QCOMPARE(watch->foreground(), QColor(0xF5, 0xC5, 0x18));
    // The sheet shows the window's monitor and the first source.
    QTest::mouseClick(watch, Qt::LeftButton);
    auto *sheet = qobject_cast<WatchFolderSheet *>(view->context().sheets->openSheet(Flag::showWatchFolder));
    QVERIFY(sheet);
    QVERIFY(!sheet->findChildren<QLabel *>().isEmpty());
    bool showsSource = false;
    for (QLabel *label : sheet->findChildren<QLabel *>())
        showsSource = showsSource || label->text() == path("in");
    QVERIFY(showsSource);
    sheet->close();
    monitor->stop();
    QCOMPARE(watch->symbol(), QStringLiteral("eye"));
}

void TestSidebarColumn::stopWatchingInSightAfterTheFirstStart_data()
{
    QTest::addColumn<QSize>("windowSize");
    QTest::newRow("900x600") << QSize(900, 600);
    QTest::newRow("1600x1000") << QSize(1600, 1000);
}

// The first START WATCHING since the window opened, by keyboard, with
// photos already in the folder (the watch sorts them at once): the button
// that stops the watch has the keyboard and all of it is in sight, not
// under the sheet's footer, once the statistics and the log lines that
// come with the watch are in.
void TestSidebarColumn::stopWatchingInSightAfterTheFirstStart()
{
    QFETCH(QSize, windowSize);
    ContentView *view = makeView();
    view->resize(windowSize);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    WatchFolderMonitor *monitor = view->context().watchMonitor;
    // The watch ends with the test, whatever fails on the way.
    const std::unique_ptr<WatchFolderMonitor, void (*)(WatchFolderMonitor *)> stopper(
        monitor, [](WatchFolderMonitor *m) { m->stop(); });
    QTest::mouseClick(toolbar()->watchButton(), Qt::LeftButton);
    auto *sheet = qobject_cast<WatchFolderSheet *>(view->context().sheets->openSheet(Flag::showWatchFolder));
    QVERIFY(sheet);
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    QApplication::setActiveWindow(sheet);
    FlatButton *start = nullptr;
    FlatButton *stop = nullptr;
    for (FlatButton *button : sheet->findChildren<FlatButton *>()) {
        if (button->text() == QStringLiteral("START WATCHING"))
            start = button;
        else if (button->text() == QStringLiteral("STOP WATCHING"))
            stop = button;
    }
    QVERIFY(start && stop);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(start));
    QSignalSpy running(m_engine.get(), &OrganizerEngine::isRunningChanged);
    QTest::keyClick(start, Qt::Key_Space);
    QVERIFY(monitor->isWatching());
    // The watch's first run over the photos already there, to its end.
    QTRY_VERIFY_WITH_TIMEOUT(running.size() >= 2 && !m_engine->isRunning(), 60000);
    QTRY_VERIFY(monitor->filesProcessed() >= 1);
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    // (the sheet's own focus: offscreen, another window may be the active one by now)
    QTRY_COMPARE(sheet->focusWidget(), static_cast<QWidget *>(stop));
    const QRect place(stop->mapTo(sheet, QPoint(0, 0)), stop->size());
    QVERIFY2(stop->isVisible() && stop->visibleRegion() == QRegion(stop->rect()) && sheet->rect().contains(place),
             qPrintable(QStringLiteral("STOP WATCHING at %1,%2 %3x%4, in sight %5 px high, in a sheet %6 high")
                            .arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height())
                            .arg(stop->visibleRegion().boundingRect().height()).arg(sheet->height())));
    QVERIFY(!saveWindowWithSheet(view, sheet, screenshotDir,
                                 QStringLiteral("MainWindow_%1x%2_watchStarted")
                                     .arg(windowSize.width())
                                     .arg(windowSize.height()))
                 .isEmpty());
}

void TestSidebarColumn::undoDisabledWhileRunningAndRefused()
{
    ContentView *view = makeView();
    runAndWait(false);
    QCOMPARE(filesUnder(path("out")).filter(QStringLiteral(".jpg")).size(), 3);
    // The undo sheet is open with the run's manifest when a run starts.
    stats()->undoLastRunButton()->click();
    auto *sheet = qobject_cast<UndoSheetView *>(view->context().sheets->openSheet(Flag::showUndoSheet));
    QVERIFY(sheet);
    QTRY_COMPARE(sheet->allManifests().size(), 1);
    sheet->selectRow(0);

    {
        HeldJob job(*m_engine);
        QVERIFY(!toolbar()->undoButton()->isEnabled());
        QVERIFY(!stats()->undoLastRunButton()->isEnabled());
        // The engine refuses the undo all the same.
        buttonNamed(sheet, QStringLiteral("UNDO THIS RUN"))->click();
        QTRY_VERIFY(!view->state()->flag(Flag::showUndoSheet));
        QTRY_VERIFY(m_engine->logLines().contains(QStringLiteral("⚠ Undo not started: a run is in progress")));
        job.release();
    }
    QVERIFY(toolbar()->undoButton()->isEnabled());
    QVERIFY(stats()->undoLastRunButton()->isEnabled());
    QCOMPARE(filesUnder(path("out")).filter(QStringLiteral(".jpg")).size(), 3);
}

void TestSidebarColumn::undoLastRunReversesARealRun()
{
    ContentView *view = makeView();
    runAndWait(false);
    QCOMPARE(filesUnder(path("out")).filter(QStringLiteral(".jpg")).size(), 3);
    undoTheRunThroughTheSheet(view);
    QTRY_VERIFY(m_engine->statusText().startsWith(QStringLiteral("Undo complete — reversed: 3")));
    QCOMPARE(filesUnder(path("out")).filter(QStringLiteral(".jpg")), QStringList());
    QCOMPARE(filesUnder(path("in")).size(), 3);
    // The run shown is undone: LAST RUN no longer reads it as complete. The
    // engine marks it undone on its own turn of the event loop, after the
    // undo's end is published, so that may come a moment after the status.
    QTRY_COMPARE(stats()->stateLabel()->text(), QStringLiteral("RUN UNDONE"));

    // Without a destination the sheet shows what it found last time.
    view->sources()->clearDestination();
    QTest::mouseClick(toolbar()->undoButton(), Qt::LeftButton);
    auto *sheet = qobject_cast<UndoSheetView *>(view->context().sheets->openSheet(Flag::showUndoSheet));
    QVERIFY(sheet);
    QCOMPARE(sheet->allManifests().size(), 1);
    sheet->close();
}

// An undo that had to keep an entry (its copy was gone): the card says so
// in amber as the pill does, its ring shows the share reversed and the
// run's rate is not passed off as the undo's.
void TestSidebarColumn::lastRunTellsOfAnIncompleteUndo()
{
    ContentView *view = makeView();
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    runAndWait(false);
    const QStringList copies = filesUnder(path("out")).filter(QStringLiteral(".jpg"));
    QCOMPARE(copies.size(), 3);
    QVERIFY(QFile::remove(path("out/") + copies.first()));
    QVERIFY(m_engine->bytesPerSecond() > 0);
    undoTheRunThroughTheSheet(view);
    QTRY_VERIFY(m_engine->statusText().startsWith(QStringLiteral("Undo incomplete — reversed: 2  skipped: 1")));
    QCOMPARE(view->headerBar()->statusPill()->color(), Theme::warning());
    QCOMPARE(stats()->stateLabel()->text(), QStringLiteral("UNDO INCOMPLETE"));
    QCOMPARE(stats()->stateLabel()->palette().color(QPalette::WindowText), Theme::warning());
    QCOMPARE(stats()->ring()->text(), QStringLiteral("66%"));
    QVERIFY(!stats()->throughputLabel()->isVisibleTo(stats()));
    // The two files put back are no longer counted or listed as sorted; the
    // one the undo kept still is.
    QCOMPARE(stats()->valueLabel(0)->text(), QStringLiteral("1"));
    QStringList actions;
    for (const PlanRow &row : m_engine->previewRows())
        actions.append(row.action.section(QStringLiteral("->"), 0, 0));
    actions.sort();
    QCOMPARE(actions, (QStringList{"COPY", "UNDONE", "UNDONE"}));
    QVERIFY(!Screenshot::save(view->centerColumn(), screenshotDir, QStringLiteral("PlanPreview_afterIncompleteUndo"))
                 .isEmpty());
    QVERIFY(!Screenshot::save(stats(), screenshotDir, QStringLiteral("LastRun_undoincomplete")).isEmpty());
}

// A run killed before it recorded its first file left its journal (a header
// and intents), a copy cut short under its final name and the temporary copy
// it was being made from. Undo Last Run finds no run to undo there and says
// so as always, and the engine removes what the killed run left, off the GUI
// thread, each file said in the log; the photo stays at its source and the
// engine does not turn busy for it.
void TestSidebarColumn::undoSheetSettlesWhatAKilledRunLeft_data()
{
    QTest::addColumn<bool>("otherRun"); // the library holds a finished run of this account
    QTest::newRow("no other run") << false;
    QTest::newRow("beside a finished run") << true;
}

// Opening the undo sheet settles what a run killed before its first entry
// left in the library (a cut photo under its final name, its temporary copy,
// the journal), whatever runs the library lists, on the engine's worker:
// no undo needs to be started, and nothing runs as a job.
void TestSidebarColumn::undoSheetSettlesWhatAKilledRunLeft()
{
    QFETCH(bool, otherRun);
    ContentView *view = makeView();
    if (otherRun)
        runAndWait(false);
    const QString photo = path("in/trip/IMG_20230704_101500.jpg");
    const QString placed = path("out/2023/07 - July/IMG_20230704_101500 (1).jpg");
    const QString temporary = temporaryPathFor(placed);
    QVERIFY(QDir().mkpath(path("out/2023/07 - July")));
    {
        UndoManifest header;
        header.runID = QStringLiteral("2023-08-02T10:00:00");
        header.sourceRoot = path("in");
        header.destRoot = path("out");
        const std::unique_ptr<RunJournal> journal = RunJournal::create(path("out"), header);
        QVERIFY(journal && journal->isNoted());
        QVERIFY(journal->noteTemporary(temporary));
        QVERIFY(writeFile(temporary, "first photo"));
        UndoEntry entry;
        entry.op = UndoEntry::OpType::copy;
        entry.source = photo;
        entry.destination = placed;
        entry.timestamp = QDateTime(QDate(2023, 8, 2), QTime(10, 0));
        const std::optional<DiskIdentity> whole = diskIdentityOf(temporary);
        QVERIFY(whole);
        QVERIFY(journal->notePlacing(entry, temporary, *whole));
        QVERIFY(journal->noteClaiming(placed, temporary));
        QVERIFY(writeFile(placed, "first"));
        const std::optional<DiskIdentity> cut = diskIdentityOf(placed);
        QVERIFY(cut);
        QVERIFY(journal->noteClaimed(placed, *cut));
        QVERIFY(journal->flush());
    } // closed without its first entry, as a kill leaves it
    QCOMPARE(journalNames(path("out")).size(), 1);

    RemovalThreads removals;
    ScopedFileOperations installed(removals);
    QSignalSpy running(m_engine.get(), &OrganizerEngine::isRunningChanged);
    stats()->undoLastRunButton()->click();
    auto *sheet = qobject_cast<UndoSheetView *>(view->context().sheets->openSheet(Flag::showUndoSheet));
    QVERIFY(sheet);
    QTRY_VERIFY_WITH_TIMEOUT(journalNames(path("out")).isEmpty(), 10000);
    QVERIFY2(!QFileInfo::exists(placed), "the cut copy is still there");
    QVERIFY2(!QFileInfo::exists(temporary), "the temporary copy is still there");
    QCOMPARE(readFile(photo), QByteArray("first photo"));
    QTRY_VERIFY(m_engine->logLines().contains(
        QStringLiteral("Unfinished copy of an interrupted run removed (its source stays): ") + placed));
    QVERIFY2(m_engine->logLines().contains(QStringLiteral("Temporary copy of an interrupted run removed: ") + temporary),
             qPrintable(m_engine->logLines().join(QLatin1Char('\n'))));
    QCOMPARE(removals.onGuiThread.loadRelaxed(), 0);
    QVERIFY(removals.elsewhere.loadRelaxed() >= 2);
    QCOMPARE(running.count(), 0);
    // The sheet lists what it found: the finished run, if any, whose copies
    // all stay.
    QTRY_COMPARE(sheet->allManifests().size(), otherRun ? 1 : 0);
    if (otherRun) {
        const QList<UndoManifest> runs = loadUndoManifests(path("out"));
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.first().entries.size(), 3);
        for (const UndoEntry &entry : runs.first().entries)
            QVERIFY2(QFileInfo::exists(entry.destination), qPrintable(QString(entry.destination)));
    }
    sheet->close();
    QTRY_VERIFY(!view->state()->flag(Flag::showUndoSheet));
}

// A file whose name is not valid UTF-8 is passed over: the pill, LAST RUN
// and the centre summary all say that not everything was sorted.
void TestSidebarColumn::aFileNotSortedIsNeverAllFine()
{
    ContentView *view = makeView();
    const QByteArray badName = QFile::encodeName(path("in/trip")) + "/IMG_\xff\xfe.jpg";
    {
        const int fd = ::open(badName.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "bad name", 8), ssize_t(8));
        ::close(fd);
    }
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    runAndWait(true);
    QCOMPARE(m_engine->notSortedCount(), qint64(1));
    QCOMPARE(view->headerBar()->statusPill()->color(), Theme::warning());
    QCOMPARE(stats()->stateLabel()->text(), QStringLiteral("DRY RUN WITH WARNINGS"));
    SummarySection *summary = view->centerColumn()->summarySection();
    QVERIFY(summary->bannerBox()->isVisibleTo(summary));
    QCOMPARE(summary->bannerText()->text(),
             QStringLiteral("1 file(s) passed over, not sorted — the log names each and why."));
    QVERIFY(!Screenshot::save(view, screenshotDir, QStringLiteral("ContentView_notsorted")).isEmpty());
}

void TestSidebarColumn::scrollIndicator()
{
    ContentView *view = makeView(false);
    view->resize(1280, 600);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    SidebarColumn *c = column();
    QTRY_VERIFY(c->sidebarContainerHeight() > 1);
    const ScrollIndicator::Values expected = ScrollIndicator::values(
        c->sidebarContainerHeight(), c->sidebarContentHeight(), c->sidebarScrollOffset());
    QCOMPARE(c->scrollIndicator()->currentValues().thumbHeight, expected.thumbHeight);
    QCOMPARE(c->sidebarContainerHeight(), qreal(c->scrollArea()->viewport()->height()));
    // The statistics keep at least their 180 height below the scrolling part.
    QVERIFY(c->statisticsSection()->height() >= 180);
}

// On a 900 by 600 window after a run, the statistics no longer squeeze the
// options to a slit; made larger, the column shows its toolbar again, the
// statistics back in place.
void TestSidebarColumn::smallWindowKeepsTheOptionsInSight()
{
    ContentView *view = makeView();
    view->resize(900, 600);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    runAndWait(false);
    QTRY_COMPARE(stats()->stateLabel()->text(), QStringLiteral("COMPLETE"));
    SidebarColumn *c = column();
    QScrollArea *scroll = c->scrollArea();
    const auto optionsInSight = [&] {
        QWidget *options = c->optionsPanel();
        const QRect at(options->mapTo(scroll->viewport(), QPoint(0, 0)), options->size());
        return (at & scroll->viewport()->rect()).height();
    };
    scroll->verticalScrollBar()->setValue(0);
    QTRY_VERIFY2(optionsInSight() >= 150, qPrintable(QString::number(optionsInSight())));
    QVERIFY(c->isAncestorOf(stats()));
    QVERIFY(stats()->isVisible());

    // With the advanced options, scrolled to the end, then the window made a
    // little larger: the toolbar is in sight again, though the column still
    // scrolls.
    view->settings()->setBool(Setting::showAdvancedOptions, true);
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 200);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QVERIFY(scroll->verticalScrollBar()->value() > 0);
    view->resize(900, 680);
    QTRY_COMPARE(scroll->verticalScrollBar()->value(), 0);
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    view->resize(1600, 1000);
    QTRY_VERIFY(c->statisticsInPlace());
    QVERIFY(!scroll->widget()->isAncestorOf(stats()));
}

void TestSidebarColumn::screenshots()
{
    ContentView *view = makeView();
    // A second copy of one photo in another folder: found as a duplicate.
    QVERIFY(writeFile(path("in/backup/IMG_20230704_101500.jpg"), "first photo"));
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    runAndWait(false);
    QTRY_COMPARE(stats()->stateLabel()->text(), QStringLiteral("COMPLETE"));
    QCOMPARE(stats()->valueLabel(0)->text(), QStringLiteral("4"));
    QCOMPARE(stats()->valueLabel(2)->text(), QStringLiteral("1"));
    QVERIFY(!Screenshot::save(view, screenshotDir, QStringLiteral("ContentView_stats")).isEmpty());
}

// LAST RUN after a dry run, after a run whose copies all failed and after a
// cancelled run, each in the window at its default size.
void TestSidebarColumn::lastRunScreenshots()
{
    ContentView *view = makeView();
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    runAndWait(true);
    QCOMPARE(stats()->stateLabel()->text(), QStringLiteral("DRY RUN COMPLETE"));
    QVERIFY(!Screenshot::save(stats(), screenshotDir, QStringLiteral("LastRun_dryrun")).isEmpty());

    QVERIFY(writeFile(path("out/2023"), "not a folder"));
    runAndWait(false);
    QCOMPARE(stats()->stateLabel()->text(), QStringLiteral("FINISHED WITH ERRORS"));
    QVERIFY(!Screenshot::save(stats(), screenshotDir, QStringLiteral("LastRun_failed")).isEmpty());

    // A larger source, cancelled as soon as the first plan rows arrive.
    QVERIFY(QFile::remove(path("out/2023")));
    const QLatin1Char zero('0');
    for (int i = 0; i < 1760; ++i) {
        const QString name = QStringLiteral("in/card/IMG_2023%1%2_%3%4%5.jpg")
                                 .arg(1 + i % 12, 2, 10, zero)
                                 .arg(1 + i / 12 % 28, 2, 10, zero)
                                 .arg(10 + i / 3600, 2, 10, zero)
                                 .arg(i / 60 % 60, 2, 10, zero)
                                 .arg(i % 60, 2, 10, zero);
        QVERIFY(writeFile(path(name), QByteArray(2000, char('a' + i % 26)) + QByteArray::number(i)));
    }
    bool cancelled = false;
    connect(m_engine.get(), &OrganizerEngine::previewRowsAppended, this, [this, &cancelled] {
        if (!std::exchange(cancelled, true))
            m_engine->cancelRun();
    });
    runAndWait(false);
    QCOMPARE(stats()->stateLabel()->text(), QStringLiteral("CANCELLED"));
    QVERIFY(!Screenshot::save(stats(), screenshotDir, QStringLiteral("LastRun_cancelled")).isEmpty());
}

QTEST_MAIN(TestSidebarColumn)
#include "tst_sidebarcolumn.moc"
