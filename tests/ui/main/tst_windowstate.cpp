// What the main window says of the run it shows must stay true: once that
// run is undone its counters, plan, duplicates and badges no longer report
// it as done; a notice of changed settings fits whether there ever was a dry
// run. Over the real engine and real runs in a temporary folder.

#include "Animations.h"
#include "CenterColumn.h"
#include "ContentView.h"
#include "FilePlanPanel.h"
#include "OrganizerEngine.h"
#include "PlanFreshness.h"
#include "PlanPreviewModel.h"
#include "RunController.h"
#include "Screenshot.h"
#include "SettingsStore.h"
#include "SidebarColumn.h"
#include "SourceStore.h"
#include "StatCard.h"
#include "StatisticsSection.h"
#include "SummarySection.h"
#include "TestFiles.h"
#include "Theme.h"
#include "ThumbnailCache.h"
#include "ToolbarSection.h"
#include "UndoManifestFiles.h"
#include "WindowState.h"

#include <QDirIterator>
#include <QFuture>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
const QString screenshotDir = QStringLiteral(BRINDELL_BINARY_DIR "/screenshots");

// The photos under `root` (relative paths), undo records left out.
QStringList photosUnder(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next().mid(root.size() + 1);
        if (file.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive))
            files << file;
    }
    files.sort();
    return files;
}
} // namespace

class TestWindowState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void undoneRunIsNoLongerReportedAsDone_data();
    void undoneRunIsNoLongerReportedAsDone();
    void undoOfAnotherRunLeavesTheShownOne();
    void noticeWithOnlyAnEstimateSaysThereWasNoDryRun();

private:
    ContentView *makeView();
    void sortFor(ContentView *view, bool move);
    QString path(const QString &name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<OrganizerEngine> m_engine;
    std::unique_ptr<ContentView> m_view;
};

void TestWindowState::initTestCase()
{
    Theme::applyApplicationLook(*qApp);
    Animations::setEnabled(false);
}

void TestWindowState::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_engine = std::make_unique<OrganizerEngine>();
}

void TestWindowState::cleanup()
{
    m_view.reset();
    m_engine.reset();
}

// Three photos, two of them with the same bytes (a duplicate pair).
ContentView *TestWindowState::makeView()
{
    auto *settings = new SettingsStore(path(QStringLiteral("settings.ini")));
    settings->setBool(Setting::hasCompletedWizard, true);
    settings->setBool(Setting::useExifImages, false);
    m_view = std::make_unique<ContentView>(m_engine.get(), OpenWindowAction(), nullptr, settings);
    m_view->resize(1280, 860);
    if (!writeFile(path("in/trip/IMG_20230704_101500.jpg"), distinctPhotoBytes(QStringLiteral("beach")))
        || !writeFile(path("in/trip/IMG_20230705_111500.jpg"), distinctPhotoBytes(QStringLiteral("harbour")))
        || !writeFile(path("in/copies/IMG_20230704_101500.jpg"), distinctPhotoBytes(QStringLiteral("beach"))))
        qFatal("cannot write the test photos");
    QDir().mkpath(path("out"));
    m_view->sources()->addSource(path("in"));
    m_view->sources()->chooseDestination(path("out"));
    return m_view.get();
}

void TestWindowState::sortFor(ContentView *view, bool move)
{
    view->settings()->setBool(Setting::dryRun, false);
    view->settings()->setBool(Setting::moveOriginals, move);
    RunController *runs = view->context().runs;
    runs->startSort();
    QVERIFY(runs->pendingRun());
    runs->confirmPendingRun(*runs->pendingRun());
    QVERIFY(m_engine->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!m_engine->isRunning(), 30000);
}

void TestWindowState::undoneRunIsNoLongerReportedAsDone_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<QString>("screenshot");
    QTest::newRow("copy") << false << "MainWindow_900x600_afterUndo";
    QTest::newRow("move") << true << "";
}

// A sort, then its undo: LAST RUN, the plan (and so its CSV), the summary
// tiles, DUPES and its badge all stop reporting the files as sorted.
void TestWindowState::undoneRunIsNoLongerReportedAsDone()
{
    QFETCH(bool, move);
    QFETCH(QString, screenshot);
    ContentView *view = makeView();
    const QStringList sources = photosUnder(path("in"));
    sortFor(view, move);
    if (QTest::currentTestFailed())
        return;

    StatisticsSection *stats = view->sidebarColumn()->statisticsSection();
    ToolbarSection *toolbar = view->sidebarColumn()->toolbarSection();
    SummarySection *summary = view->centerColumn()->summarySection();
    PlanPreviewModel *plan = view->centerColumn()->filePlanPanel()->model();
    const QString dash = QStringLiteral("—");
    // The run as it was reported.
    QVERIFY(!photosUnder(path("out")).isEmpty());
    QCOMPARE(plan->rowCount(), 3);
    QVERIFY(stats->valueLabel(0)->text() != dash);
    QVERIFY(stats->valueLabel(2)->text() != dash);
    QVERIFY(toolbar->dupesButton()->count().has_value());
    QVERIFY(!m_engine->duplicateGroups().isEmpty());
    QVERIFY(!m_engine->shownRunUndone());
    // The estimate counted for the run fills the first three tiles.
    QTRY_VERIFY(view->state()->estimate().has_value());
    QCOMPARE(summary->tiles().at(0)->value(), QStringLiteral("3"));

    const std::optional<UndoManifest> manifest = loadNewestUndoManifest(path("out"));
    QVERIFY(manifest);
    QFuture<QString> undo = m_engine->undoRun(*manifest);
    QTRY_VERIFY_WITH_TIMEOUT(undo.isFinished() && !m_engine->isRunning(), 30000);
    QVERIFY2(undo.result().startsWith(QStringLiteral("Undo complete")), qPrintable(undo.result()));
    QVERIFY(photosUnder(path("out")).isEmpty());
    QCOMPARE(photosUnder(path("in")), sources);

    // Nothing of the undone run is reported as done any more.
    QVERIFY(m_engine->shownRunUndone());
    QCOMPARE(stats->stateLabel()->text(), QStringLiteral("RUN UNDONE"));
    for (int cell = 0; cell < 4; ++cell)
        QCOMPARE(stats->valueLabel(cell)->text(), dash);
    QCOMPARE(plan->rowCount(), 0);
    QVERIFY(m_engine->previewRows().isEmpty()); // what the CSV export writes
    QVERIFY(m_engine->duplicateGroups().isEmpty());
    QVERIFY(m_engine->duplicateDestPaths().isEmpty());
    QVERIFY(!toolbar->dupesButton()->count().has_value());
    // Nor are its files and their size beside the emptied plan.
    QVERIFY(!view->state()->estimate());
    for (int tile = 0; tile < 5; ++tile)
        QCOMPARE(summary->tiles().at(tile)->value(), dash);
    // The undo's own summary stays the status.
    QCOMPARE(m_engine->statusText(), undo.result());
    // A plan that is gone is not "stale" either.
    QVERIFY(!view->context().freshness->planStale());

    if (!screenshot.isEmpty()) {
        view->resize(900, 600);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        QTRY_COMPARE_WITH_TIMEOUT(ThumbnailCache::shared().decodesPending(), 0, 10000);
        QTest::qWait(100);
        QVERIFY(!Screenshot::save(view, screenshotDir, screenshot).isEmpty());
    }

    // A new estimate counts the files again; a source added now puts it
    // out of date. No dry run's plan is shown, so the notice asks for none
    // "again".
    view->context().runs->startToolbarEstimate();
    QTRY_VERIFY(view->state()->estimate().has_value());
    QCOMPARE(summary->tiles().at(0)->value(), QStringLiteral("3"));
    QVERIFY(QDir().mkpath(path("scans")));
    view->sources()->addSource(path("scans"));
    QVERIFY(view->context().freshness->estimateStale());
    QCOMPARE(summary->bannerText()->text(), PlanFreshness::changedSinceEstimateText());

    // The next run reports itself again.
    sortFor(view, move);
    QVERIFY(!m_engine->shownRunUndone());
    QCOMPARE(plan->rowCount(), 3);
    QVERIFY(stats->stateLabel()->text() != QStringLiteral("RUN UNDONE"));
}

// Undoing an older run (another destination) leaves the run shown alone.
void TestWindowState::undoOfAnotherRunLeavesTheShownOne()
{
    ContentView *view = makeView();
    sortFor(view, false);
    const std::optional<UndoManifest> older = loadNewestUndoManifest(path("out"));
    QVERIFY(older);

    QDir().mkpath(path("second"));
    view->sources()->chooseDestination(path("second"));
    sortFor(view, false);
    PlanPreviewModel *plan = view->centerColumn()->filePlanPanel()->model();
    QCOMPARE(plan->rowCount(), 3);

    QFuture<QString> undo = m_engine->undoRun(*older);
    QTRY_VERIFY_WITH_TIMEOUT(undo.isFinished() && !m_engine->isRunning(), 30000);
    QVERIFY(undo.result().startsWith(QStringLiteral("Undo complete")));
    QVERIFY(!m_engine->shownRunUndone());
    QCOMPARE(plan->rowCount(), 3);
    // The same source files, put back for the other run: the rows shown are
    // of this run's copies, which stay.
    for (const PlanRow &row : m_engine->previewRows())
        QVERIFY2(row.action.startsWith(QLatin1String("COPY->")), qPrintable(row.action));
    QCOMPARE(m_engine->placedCount(), 3);
    QVERIFY(!m_engine->duplicateGroups().isEmpty());
    QVERIFY(!photosUnder(path("second")).isEmpty());
}

// After Clear all with only an estimate (no dry run ever), the notice does
// not ask to run a dry run "again": it says the estimate is out of date.
void TestWindowState::noticeWithOnlyAnEstimateSaysThereWasNoDryRun()
{
    ContentView *view = makeView();
    view->context().runs->startToolbarEstimate();
    QTRY_VERIFY_WITH_TIMEOUT(view->state()->estimate(), 20000);
    SummarySection *summary = view->centerColumn()->summarySection();
    QVERIFY(!view->context().freshness->estimateStale());

    view->sources()->setEntries({}); // Clear all
    PlanFreshness *freshness = view->context().freshness;
    QVERIFY(freshness->estimateStale());
    QVERIFY(!freshness->planStale());
    QVERIFY(summary->bannerBox()->isVisibleTo(summary));
    QCOMPARE(summary->bannerText()->text(), PlanFreshness::staleEstimateText());
    QVERIFY(!view->centerColumn()->filePlanPanel()->staleNotice()->isVisibleTo(view));
}

QTEST_MAIN(TestWindowState)
#include "tst_windowstate.moc"
