// The main window's frame: column widths, run readiness, the header with its
// status pill and floppy marker, the status strip and the centre column's
// scroll indicator, with the real engine behind them.

#include "Animations.h"
#include "CenterColumn.h"
#include "ColumnArea.h"
#include "ContentView.h"
#include "SheetPresenter.h"
#include "FlatButton.h"
#include "HeaderBar.h"
#include "HeldJob.h"
#include "OrganizerEngine.h"
#include "RunActionBar.h"
#include "FilePlanPanel.h"
#include "Screenshot.h"
#include "ScrollIndicator.h"
#include "SettingsStore.h"
#include "SourceStore.h"
#include "StatusPillView.h"
#include "StatusStripSlot.h"
#include "Theme.h"
#include "WindowState.h"

#include <QApplication>
#include <QDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Screenshots from these tests go to a "screenshots" folder under the build directory given by the
// compile-time macro.
const QString screenshotDir = QStringLiteral(BRINDELL_BINARY_DIR "/screenshots");
}

// Qt Test runs each private slot as a test function, and a slot ending in _data supplies the rows
// for the slot of the same name. init and cleanup run around every test function, so each one gets
// its own settings file and engine.
class TestContentView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void columnWidths_data();
    void columnWidths();
    void canRunRule_data();
    void canRunRule();
    void canRunFollowsEveryInput();
    void destinationThatIsASourceCannotRun();
    void pillTexts_data();
    void pillTexts();
    void pillAndStripFollowTheEngine();
    void scrollIndicatorValues_data();
    void scrollIndicatorValues();
    void scrollingMovesTheThumb();
    void floppyModeShortcutAndMarker();
    void headerButtonsRaiseTheirFlags();
    void appearingExcludesVideosAndLoadsSources();
    void screenshots();

private:
    ContentView *makeView();
    // Rebuilt by init for every test function; m_view stays empty until a test calls makeView.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<OrganizerEngine> m_engine;
    std::unique_ptr<ContentView> m_view;
};

// Runs once before all tests. The application look is set so that the Theme colours compared below
// are the ones in use. With animations off, state checks made straight after an input do not
// depend on a transition having finished.
void TestContentView::initTestCase()
{
    Theme::applyApplicationLook(*qApp);
    Animations::setEnabled(false);
}

void TestContentView::init()
{
    // A fresh temporary directory per test, so makeView's settings.ini starts empty unless the
    // test wrote it first, as appearingExcludesVideosAndLoadsSources does.
    m_dir = std::make_unique<QTemporaryDir>();
    m_engine = std::make_unique<OrganizerEngine>();
}

void TestContentView::cleanup()
{
    // The view goes first because it was built with a raw pointer to m_engine; resetting the
    // engine first would leave the view holding a dangling pointer while it is destroyed.
    m_view.reset();
    m_engine.reset();
}

// Builds the window over the shared engine, with a settings file in the test's directory. The
// returned pointer is owned by m_view and lives until cleanup, or until the next makeView replaces
// it.
ContentView *TestContentView::makeView()
{
    auto *settings = new SettingsStore(m_dir->filePath(QStringLiteral("settings.ini")));
    settings->setBool(Setting::hasCompletedWizard, true); // no first-run wizard over the window
    // A default OpenWindowAction, since these tests never check that a window is opened; the
    // plan-preview tests pass a recording lambda instead.
    m_view = std::make_unique<ContentView>(m_engine.get(), OpenWindowAction(), nullptr, settings);
    // A width of 1280 is the "default window" row of columnWidths; tests that care about size
    // resize again.
    m_view->resize(1280, 860);
    return m_view.get();
}

// Expected widths for three window widths; in each row, left, right and centre add up to the
// width. At 1280, 0.22 × 1280 = 281.6 and 0.27 × 1280 = 345.6, which leaves 652.8 for the centre.
// The other rows do not follow those fractions: 0.22 × 900 would be 198 but 220 is expected, and
// 0.22 × 2000 would be 440 but 320 is expected.
void TestContentView::columnWidths_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<qreal>("left");
    QTest::addColumn<qreal>("right");
    QTest::addColumn<qreal>("centre");
    QTest::newRow("smallest window") << 900 << 220.0 << 280.0 << 400.0;
    QTest::newRow("default window") << 1280 << 281.6 << 345.6 << 652.8;
    QTest::newRow("wide window") << 2000 << 320.0 << 420.0 << 1260.0;
}

void TestContentView::columnWidths()
{
    QFETCH(int, width);
    QFETCH(qreal, left);
    QFETCH(qreal, right);
    QFETCH(qreal, centre);
    // The pure calculation is checked first, with no widget; qFuzzyCompare suits these fractional
    // values, none of which is zero.
    const ColumnArea::Widths w = ColumnArea::widths(width);
    QVERIFY(qFuzzyCompare(w.left, left));
    QVERIFY(qFuzzyCompare(w.right, right));
    QVERIFY(qFuzzyCompare(w.centre, centre));

    // The laid-out window: side columns rounded to whole pixels.
    ContentView *view = makeView();
    // Only the width matters for the columns; 700 is simply a height that fits.
    view->resize(width, 700);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    ColumnArea *area = view->columnArea();
    // The column area fills the whole window width.
    QCOMPARE(area->width(), width);
    QCOMPARE(area->leftColumn()->width(), qRound(left));
    QCOMPARE(area->rightColumn()->width(), qRound(right));
    // The centre gets what is left after the side columns are rounded, not its own rounded value.
    // At 1280 the sides are 282 and 346, so the centre is 652, while qRound(652.8) would give 653.
    QCOMPARE(area->centreColumn()->width(), width - qRound(left) - qRound(right));
}

// Rows of the run rule: a source, a destination and at least one file kind are all needed. Any
// single kind is enough, as the "all there", "only other files" and "only videos" rows show.
void TestContentView::canRunRule_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("dest");
    QTest::addColumn<bool>("images");
    QTest::addColumn<bool>("videos");
    QTest::addColumn<bool>("other");
    QTest::addColumn<bool>("canRun");
    QTest::newRow("all there") << "/in" << "/out" << true << false << false << true;
    QTest::newRow("no source") << "" << "/out" << true << true << true << false;
    QTest::newRow("no destination") << "/in" << "" << true << true << true << false;
    QTest::newRow("nothing included") << "/in" << "/out" << false << false << false << false;
    QTest::newRow("only other files") << "/in" << "/out" << false << false << true << true;
    QTest::newRow("only videos") << "/in" << "/out" << false << true << false << true;
}

void TestContentView::canRunRule()
{
    QFETCH(QString, source);
    QFETCH(QString, dest);
    QFETCH(bool, images);
    QFETCH(bool, videos);
    QFETCH(bool, other);
    QFETCH(bool, canRun);
    // The static rule is checked first; then the same inputs are set through the view's stores,
    // and the view must reach the same answer.
    QCOMPARE(CenterColumn::canRun(source, dest, images, videos, other), canRun);

    ContentView *view = makeView();
    // An empty source string means no source is added, not a source with an empty path.
    if (!source.isEmpty())
        view->sources()->addSource(source);
    view->settings()->setText(Setting::destPath, dest);
    view->settings()->setBool(Setting::includeImages, images);
    view->settings()->setBool(Setting::includeVideos, videos);
    view->settings()->setBool(Setting::includeOther, other);
    QCOMPARE(view->canRun(), canRun);
}

void TestContentView::canRunFollowsEveryInput()
{
    // The run buttons are told at once when any input changes.
    ContentView *view = makeView();
    // A fresh view has no source or destination, so it cannot run whatever the file kinds are.
    QCOMPARE(view->canRun(), false);
    view->sources()->addSource(QStringLiteral("/in"));
    view->settings()->setText(Setting::destPath, QStringLiteral("/out"));
    // The result is true with only a source and a destination set, so images are included by
    // default in a new settings file; turning them off below is what makes it false.
    QCOMPARE(view->centerColumn()->runActionBar()->canRun(), true);
    view->settings()->setBool(Setting::includeImages, false);
    QCOMPARE(view->centerColumn()->runActionBar()->canRun(), false);
    // Videos alone make it runnable again, and then other files alone do the same.
    view->settings()->setBool(Setting::includeVideos, true);
    QCOMPARE(view->centerColumn()->runActionBar()->canRun(), true);
    view->settings()->setBool(Setting::includeVideos, false);
    view->settings()->setBool(Setting::includeOther, true);
    QCOMPARE(view->centerColumn()->runActionBar()->canRun(), true);
    // An empty entry list removes every source.
    view->sources()->setEntries({});
    QCOMPARE(view->centerColumn()->runActionBar()->canRun(), false);
    view->sources()->addSource(QStringLiteral("/in"));
    // The destination was set through the settings, yet clearing it through the source store is
    // enough to stop the run.
    view->sources()->clearDestination();
    QCOMPARE(view->centerColumn()->runActionBar()->canRun(), false);
}

void TestContentView::destinationThatIsASourceCannotRun()
{
    // The engine refuses such a run; the buttons do not offer it, and the
    // summary's banner says why.
    ContentView *view = makeView();
    view->sources()->addSource(QStringLiteral("/in"));
    view->sources()->addSource(QStringLiteral("/card"));
    view->settings()->setText(Setting::destPath, QStringLiteral("/out"));
    QCOMPARE(view->centerColumn()->runActionBar()->canRun(), true);
    // A trailing slash still names the source folder "/card", so this destination is refused.
    view->settings()->setText(Setting::destPath, QStringLiteral("/card/"));
    QCOMPARE(view->centerColumn()->runActionBar()->canRun(), false);
    // A folder inside a source is accepted; going by these rows, only a destination that is itself
    // a source is refused.
    view->settings()->setText(Setting::destPath, QStringLiteral("/card/sorted"));
    QCOMPARE(view->centerColumn()->runActionBar()->canRun(), true);
}

// Label and colour of the status pill. The label is the status upper-cased, READY for an empty
// idle status, and RUNNING whatever the status while a job runs. The colour depends on the phase,
// the failure count and, for undo, on the status text.
void TestContentView::pillTexts_data()
{
    using Phase = OrganizerEngine::RunPhase;
    QTest::addColumn<bool>("running");
    QTest::addColumn<Phase>("phase");
    QTest::addColumn<qint64>("failed");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QColor>("color");
    QTest::newRow("idle, done") << false << Phase::done << qint64(0) << "Done" << "DONE" << Theme::success();
    QTest::newRow("idle, no status") << false << Phase::idle << qint64(0) << "" << "READY" << Theme::success();
    // Cancelled and failed runs are never drawn in the green of a clean finish.
    QTest::newRow("idle, cancelled") << false << Phase::cancelled << qint64(0) << "Cancelled" << "CANCELLED"
                                     << Theme::warning();
    // A failure count turns a done run to the error colour even though its phase is done.
    QTest::newRow("idle, done with failures") << false << Phase::done << qint64(2) << "Done — 2 failed"
                                              << "DONE — 2 FAILED" << Theme::error();
    // When a run is both cancelled and has failures, the cancellation decides: it keeps the
    // warning colour, not error.
    QTest::newRow("idle, cancelled with failures") << false << Phase::cancelled << qint64(2)
                                                   << "Cancelled — 2 failed" << "CANCELLED — 2 FAILED"
                                                   << Theme::warning();
    // An undo ends green only when it reversed every entry.
    QTest::newRow("undo, every entry reversed") << false << Phase::done << qint64(0)
                                                << "Undo complete — reversed: 4  skipped: 0  failed: 0"
                                                << "UNDO COMPLETE — REVERSED: 4  SKIPPED: 0  FAILED: 0"
                                                << Theme::success();
    // All undo rows share phase done and zero failures, so only the status text tells their
    // colours apart. Nothing reversed or some skipped gives warning; any failed entry gives error.
    QTest::newRow("undo, nothing reversed") << false << Phase::done << qint64(0)
                                            << "Nothing undone — reversed: 0  skipped: 4  failed: 0"
                                            << "NOTHING UNDONE — REVERSED: 0  SKIPPED: 4  FAILED: 0"
                                            << Theme::warning();
    QTest::newRow("undo, some skipped") << false << Phase::done << qint64(0)
                                        << "Undo incomplete — reversed: 3  skipped: 1  failed: 0"
                                        << "UNDO INCOMPLETE — REVERSED: 3  SKIPPED: 1  FAILED: 0" << Theme::warning();
    QTest::newRow("undo, some failed") << false << Phase::done << qint64(0)
                                       << "Undo finished with failures — reversed: 3  skipped: 0  failed: 1"
                                       << "UNDO FINISHED WITH FAILURES — REVERSED: 3  SKIPPED: 0  FAILED: 1"
                                       << Theme::error();
    // Running outranks everything else: the label is RUNNING, not the status upper-cased.
    QTest::newRow("running") << true << Phase::scanning << qint64(0) << "Scanning… 12 files found" << "RUNNING"
                             << Theme::accent();
}

void TestContentView::pillTexts()
{
    QFETCH(bool, running);
    QFETCH(OrganizerEngine::RunPhase, phase);
    QFETCH(qint64, failed);
    QFETCH(QString, status);
    QFETCH(QString, label);
    QFETCH(QColor, color);
    // Both functions are static and need no widget or engine.
    QCOMPARE(StatusPillView::labelText(running, status), label);
    QCOMPARE(StatusPillView::pillColor(running, phase, failed, status), color);
}

void TestContentView::pillAndStripFollowTheEngine()
{
    ContentView *view = makeView();
    StatusPillView *pill = view->headerBar()->statusPill();
    // Before any job, the pill reads READY and the strip has the panel colour.
    QCOMPARE(pill->label(), QStringLiteral("READY"));
    QCOMPARE(view->statusStripSlot()->drawnBackground(), Theme::panel());
    {
        // The braces bound the held job: inside them the engine has a running job that posted this
        // status, and leaving them ends it.
        HeldJob job(*m_engine, [](JobContext &c) { c.postStatus(QStringLiteral("Scanning… 3 files found")); });
        QCOMPARE(pill->label(), QStringLiteral("RUNNING"));
        QCOMPARE(pill->color(), Theme::accent());
        QCOMPARE(pill->accessibleName(), QStringLiteral("Status: RUNNING"));
        // The strip takes a different fixed colour while a job runs.
        QCOMPARE(view->statusStripSlot()->drawnBackground(), QColor(0x11, 0x0A, 0x0A));
    }
    // The job ended with the status it posted last.
    QCOMPARE(pill->label(), QStringLiteral("SCANNING… 3 FILES FOUND"));
    // The finished job has no failures and no undo text, so the pill turns green and the strip
    // goes back to the panel colour.
    QCOMPARE(pill->color(), Theme::success());
    QCOMPARE(view->statusStripSlot()->drawnBackground(), Theme::panel());
}

// The rows agree with: fraction = container / content, capped at 1; thumb = fraction × container,
// but at least 24; thumb offset = offset / (content − container) × (container − thumb). For 400 of
// 1000 scrolled 300: fraction 0.4, thumb 160, offset 300 / 600 × 240 = 120. For 400 of 20000 at
// 19600: thumb 8 is raised to 24, and offset 1 × 376 = 376.
void TestContentView::scrollIndicatorValues_data()
{
    QTest::addColumn<qreal>("container");
    QTest::addColumn<qreal>("content");
    QTest::addColumn<qreal>("offset");
    QTest::addColumn<qreal>("fraction");
    QTest::addColumn<qreal>("thumb");
    QTest::addColumn<qreal>("thumbOffset");
    QTest::newRow("400 of 1000, top") << 400.0 << 1000.0 << 0.0 << 0.4 << 160.0 << 0.0;
    QTest::newRow("400 of 1000, bottom") << 400.0 << 1000.0 << 600.0 << 0.4 << 160.0 << 240.0;
    QTest::newRow("400 of 1000, halfway") << 400.0 << 1000.0 << 300.0 << 0.4 << 160.0 << 120.0;
    QTest::newRow("24-px minimum thumb") << 400.0 << 20000.0 << 0.0 << 0.02 << 24.0 << 0.0;
    QTest::newRow("minimum thumb at the bottom") << 400.0 << 20000.0 << 19600.0 << 0.02 << 24.0 << 376.0;
    QTest::newRow("content fits") << 400.0 << 300.0 << 0.0 << 1.0 << 400.0 << 0.0;
    // A zero content height still gives finite values: fraction 0.5 and the minimum thumb.
    QTest::newRow("no content height") << 0.5 << 0.0 << 0.0 << 0.5 << 24.0 << 0.0;
}

void TestContentView::scrollIndicatorValues()
{
    QFETCH(qreal, container);
    QFETCH(qreal, content);
    QFETCH(qreal, offset);
    QFETCH(qreal, fraction);
    QFETCH(qreal, thumb);
    QFETCH(qreal, thumbOffset);
    const ScrollIndicator::Values v = ScrollIndicator::values(container, content, offset);
    QVERIFY(qFuzzyCompare(v.visibleFraction, fraction));
    QVERIFY(qFuzzyCompare(v.thumbHeight, thumb));
    // 1 is added on both sides because qFuzzyCompare cannot compare against 0, and several
    // expected offsets are 0.
    QVERIFY(qFuzzyCompare(1 + v.thumbOffset, 1 + thumbOffset));

    ScrollIndicator indicator;
    indicator.setValues(v);
    // The thumb is drawn only while part of the content is hidden; when everything fits (fraction
    // 1), it is not shown.
    QCOMPARE(indicator.thumbShown(), fraction < 1);
    QVERIFY(qFuzzyCompare(1 + indicator.drawnThumbOffset(), 1 + thumbOffset));
}

void TestContentView::scrollingMovesTheThumb()
{
    ContentView *view = makeView();
    // A height of 600 is well under the panel's 2000-pixel minimum set below, so the centre column
    // has to scroll.
    view->resize(1280, 600);
    CenterColumn *centre = view->centerColumn();
    // Tall content, so that the centre column scrolls.
    centre->filePlanPanel()->setMinimumHeight(2000);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    // QTRY waits for the layout to settle after the window is shown.
    QTRY_VERIFY(centre->centerContentHeight() > 2000);
    const qreal c = centre->centerContainerHeight();
    const qreal h = centre->centerContentHeight();
    // The indicator's container height is the scroll area's viewport height.
    QCOMPARE(c, qreal(centre->scrollArea()->viewport()->height()));
    QVERIFY(centre->scrollIndicator()->thumbShown());
    // Before any scrolling, the thumb sits at the top.
    QCOMPARE(centre->scrollIndicator()->drawnThumbOffset(), 0.0);

    QScrollBar *bar = centre->scrollArea()->verticalScrollBar();
    // The scroll bar's range is exactly the overflow: content height minus container height.
    QCOMPARE(qreal(bar->maximum()), h - c);
    bar->setValue(bar->maximum());
    QCOMPARE(centre->centerScrollOffset(), h - c);
    const ScrollIndicator::Values bottom = ScrollIndicator::values(c, h, h - c);
    QVERIFY(qFuzzyCompare(centre->scrollIndicator()->drawnThumbOffset(), bottom.thumbOffset));
    // At the bottom, the thumb's offset plus its height equals the container height.
    QVERIFY(qFuzzyCompare(bottom.thumbOffset + bottom.thumbHeight, c)); // thumb reaches the end of the track
}

void TestContentView::floppyModeShortcutAndMarker()
{
    ContentView *view = makeView();
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    // The window is activated so that the key shortcut reaches it.
    view->activateWindow();
    FlatButton *marker = view->headerBar()->floppyMarker();
    // The marker is hidden while floppy mode is off, which is its default.
    QVERIFY(!marker->isVisible());
    // Ctrl+Alt+Shift+F turns floppy mode on and shows the marker.
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    QCOMPARE(view->settings()->boolValue(Setting::floppyMode), true);
    QVERIFY(marker->isVisible());
    QCOMPARE(marker->toolTip(), QStringLiteral("Floppy mode active"));
    // The event naming reads the same stored key.
    QCOMPARE(view->settings()->settings().value(QStringLiteral("secret_floppy_mode")).toString(),
             QStringLiteral("true"));
    // Clicking the marker turns the mode off again and hides the marker.
    QTest::mouseClick(marker, Qt::LeftButton);
    QCOMPARE(view->settings()->boolValue(Setting::floppyMode), false);
    QVERIFY(!marker->isVisible());
}

void TestContentView::headerButtonsRaiseTheirFlags()
{
    ContentView *view = makeView();
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    // The help button raises only the help flag; the changelog flag stays down.
    QTest::mouseClick(view->headerBar()->helpButton(), Qt::LeftButton);
    QVERIFY(view->state()->flag(WindowState::Flag::showHelp));
    QCOMPARE(view->headerBar()->helpButton()->accessibleName(), QStringLiteral("Open help"));
    QVERIFY(!view->state()->flag(WindowState::Flag::showChangelog));
    // The window's controls are held while the help sheet is over them.
    auto *help = qobject_cast<QDialog *>(view->context().sheets->openSheet(WindowState::Flag::showHelp));
    QVERIFY(help);
    // While the help sheet is open, the version box in the header is disabled.
    QVERIFY(!view->headerBar()->versionBox()->isEnabled());
    // Rejecting the sheet lowers the flag; QTRY allows the flag to drop after the dialog has
    // closed.
    help->reject();
    QTRY_VERIFY(!view->state()->flag(WindowState::Flag::showHelp));
    // The version box can be clicked only once it is enabled again, after the help sheet has gone;
    // the click raises the changelog flag.
    QTest::mouseClick(view->headerBar()->versionBox(), Qt::LeftButton);
    QVERIFY(view->state()->flag(WindowState::Flag::showChangelog));
}

void TestContentView::appearingExcludesVideosAndLoadsSources()
{
    // Videos switched on (by a preset) are off again once the window shows.
    {
        // The inner scope ends this store before makeView opens the same settings.ini, so the view
        // starts with videos on and a legacy single source path.
        SettingsStore settings(m_dir->filePath(QStringLiteral("settings.ini")));
        settings.setBool(Setting::includeVideos, true);
        settings.setText(Setting::legacySourcePath, QStringLiteral("/old/photos"));
    }
    ContentView *view = makeView();
    // Videos are still on after construction, because the change happens when the window appears,
    // not when it is built.
    QCOMPARE(view->settings()->boolValue(Setting::includeVideos), true);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    QCOMPARE(view->settings()->boolValue(Setting::includeVideos), false);
    // The legacy path is taken into the source list when the window shows.
    QCOMPARE(view->sources()->firstSourcePath(), QStringLiteral("/old/photos"));
}

void TestContentView::screenshots()
{
    ContentView *view = makeView();
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    // The test treats an empty result from save as failure.
    QVERIFY(!Screenshot::save(view, screenshotDir, QStringLiteral("ContentView")).isEmpty());

    // The second shot shows the floppy marker and the running state. The held job lasts until the
    // end of the function, so the view is still running when the shot is saved.
    view->settings()->setBool(Setting::floppyMode, true);
    HeldJob job(*m_engine, [](JobContext &c) { c.postStatus(QStringLiteral("Scanning… 1,204 files found")); });
    QVERIFY(!Screenshot::save(view, screenshotDir, QStringLiteral("ContentView_running")).isEmpty());
}

QTEST_MAIN(TestContentView)
#include "tst_contentview.moc"
