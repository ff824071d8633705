// The run side of the main window: options from the settings and presets
// written back, Sort Photos and Dry Run with their sheets' actions, the
// estimate, CANCEL, the pipeline, the progress panel, the status strip and
// the centre summary, over the real engine.

#include "Animations.h"
#include "CenterColumn.h"
#include "ContentView.h"
#include "DryRunConfirmSheet.h"
#include "EngineTestAccess.h"
#include "FileName.h"
#include "FlatButton.h"
#include "HeaderBar.h"
#include "HeldJob.h"
#include "LowSpace.h"
#include "MountWatcher.h"
#include "OrganizerEngine.h"
#include "PipelineView.h"
#include "ProgressPanel.h"
#include "RunActionBar.h"
#include "RunActionButton.h"
#include "RunController.h"
#include "RunStatusStrip.h"
#include "RunSummaryView.h"
#include "Screenshot.h"
#include "SettingsStore.h"
#include "SheetPresenter.h"
#include "SidebarColumn.h"
#include "SourceStore.h"
#include "SourcesColumn.h"
#include "StatisticsSection.h"
#include "StatCard.h"
#include "StatusPillView.h"
#include "SummarySection.h"
#include "TestFiles.h"
#include "UndoManifestFiles.h"
#include "WatchFolderMonitor.h"
#include "WindowPicture.h"
#include "Theme.h"
#include "WindowState.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QPromise>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

namespace {
// The folder is fixed when the test is compiled, by pasting the build-directory macro in front of
// "/screenshots". Every Screenshot::save and saveWindowWithSheet call below writes its picture
// there, and a test fails when saving gives back an empty path.
const QString screenshotDir = QStringLiteral(BRINDELL_BINARY_DIR "/screenshots");

// Lists every file below root, at any depth, as a path relative to root, and sorts the list so
// comparisons do not depend on directory order. mid(root.size() + 1) drops the root and its
// separator: with root "/t/out", "/t/out/2023/a.jpg" becomes "2023/a.jpg". Directories are not
// listed, and a root that is not there gives an empty list, which the tests use to check that
// nothing was written.
QStringList filesUnder(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().mid(root.size() + 1);
    files.sort();
    return files;
}
} // namespace

// Qt Test fixture in which each private slot is one test function. initTestCase runs once, and
// init and cleanup run around every test and every row of a matching _data slot. Each test builds
// its own window over a fresh engine and temporary folder, so files, settings and engine state do
// not carry over from one test to the next.
class TestRunFlow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void presetRoundTrip();
    void sortWaitsForConfirmation();
    void runNowCopiesTheFiles();
    void switchToDryRunWritesNothingButReports();
    void dryRunSheetStartsADryRun();
    void sortThroughTheSummarySheet();
    void dryRunThroughTheConfirmation();
    // A slot named X_data fills the table that QFETCH reads in X, and X then runs once for each
    // QTest::newRow.
    void summaryButtonsAndEsc_data();
    void summaryButtonsAndEsc();
    void startsNeedASourceAndADestination();
    void newestEstimateWins();
    void shortcutsOnlyWhileEnabled();
    void pipelineSteps_data();
    void pipelineSteps();
    void pipelineFollowsARealRun();
    void pipelineDoesNotTickCopyAfterADryRun();
    void unwritableDestinationIsTheBanner();
    void summaryBannersOfAFinishedRun_data();
    void summaryBannersOfAFinishedRun();
    void dryRunSheetRecountsAfterTheSourcesChanged();
    void progressTexts();
    void stripTexts_data();
    void stripTexts();
    void tileTexts_data();
    void tileTexts();
    void etaText_data();
    void etaText();
    void sameFolder_data();
    void sameFolder();
    void banners_data();
    void banners();
    void lowSpaceBannerFollowsTheAnswer();
    void summarySaysTheDestinationIsShortOfSpace();
    void dryRunIntoADestinationNotThere_data();
    void dryRunIntoADestinationNotThere();
    void screenshots();
    void focusReturnsToTheButtonThatStartedTheRun_data();
    void focusReturnsToTheButtonThatStartedTheRun();
    void keyboardStaysPutAfterARunItDidNotStart_data();
    void keyboardStaysPutAfterARunItDidNotStart();
    void realRunIntoADestinationNotThere_data();
    void realRunIntoADestinationNotThere();
    void unwrittenPlanKeepsTheBanner_data();
    void unwrittenPlanKeepsTheBanner();
    void freeSpaceIsReadAgainWhenTheDriveMayHaveChanged_data();
    void freeSpaceIsReadAgainWhenTheDriveMayHaveChanged();

private:
    ContentView *makeView(bool withFolders = true);
    // Every file the tests touch, the settings file included, lives below the current test's
    // temporary folder.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Replaced in init, which deletes the previous test's folder and everything written into it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // One engine per test. The view is given its raw pointer, so the engine has to outlive the
    // view.
    std::unique_ptr<OrganizerEngine> m_engine;
    // Holds the window that makeView builds; stays null in a test that never calls makeView.
    std::unique_ptr<ContentView> m_view;
};

// Runs once for the whole binary, before any widget is built. Animations are switched off so that
// widgets checked straight after a click or a state change are read in their final state.
void TestRunFlow::initTestCase()
{
    Theme::applyApplicationLook(*qApp);
    Animations::setEnabled(false);
}

// A fresh temporary folder and engine for every test and every data row. The view is built only
// when the test calls makeView.
void TestRunFlow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_engine = std::make_unique<OrganizerEngine>();
}

// The view is destroyed before the engine because it was built over m_engine.get(); in the other
// order the view would hold a pointer to a destroyed engine while it tears down. The temporary
// folder is kept until the next init replaces it.
void TestRunFlow::cleanup()
{
    m_view.reset();
    m_engine.reset();
}

// Builds the main window over this test's engine, with its own settings file in the temporary
// folder. With withFolders, the default, it also writes two photos under in/trip (the second with
// the contents "second"), creates out, and makes in the source and out the destination, so a sort
// or dry run has two files to work on. Tests that check behaviour without a source or destination
// pass false.
ContentView *TestRunFlow::makeView(bool withFolders)
{
    auto *settings = new SettingsStore(path(QStringLiteral("settings.ini")));
    settings->setBool(Setting::hasCompletedWizard, true); // no first-run wizard over the window
    m_view = std::make_unique<ContentView>(m_engine.get(), OpenWindowAction(), nullptr, settings);
    // The size matches the 1280x860 named in the window screenshots below.
    m_view->resize(1280, 860);
    if (withFolders) {
        // qFatal stops the whole test binary, not just this test. Without the photos, no later
        // check would mean anything.
        if (!writeFile(path("in/trip/IMG_20230704_101500.jpg"))
            || !writeFile(path("in/trip/IMG_20230705_111500.jpg"), "second"))
            qFatal("cannot write the test photos");
        // out is created before it is chosen, so it is an existing destination. The tests about a
        // missing destination choose a different path afterwards.
        QDir().mkpath(path("out"));
        m_view->sources()->addSource(path("in"));
        m_view->sources()->chooseDestination(path("out"));
    }
    return m_view.get();
}

// Round trip between a preset and the settings: applyPreset writes each option to the settings
// store, buildOptions reads them back into an Options record, and the two must match. resumeRun
// and storageIsNetwork are set first because a preset does not carry them, so they come from the
// settings alone.
void TestRunFlow::presetRoundTrip()
{
    ContentView *view = makeView(false);
    RunController *runs = view->context().runs;
    SettingsStore *s = view->settings();
    s->setBool(Setting::resumeRun, true);
    s->setBool(Setting::storageIsNetwork, true);

    // Every field is set explicitly, so the equality at the end covers each one as applyPreset
    // writes it and buildOptions reads it back.
    OptionsPreset preset;
    Options &o = preset.options;
    o.dryRun = false;
    o.moveOriginalsWhenReliable = true;
    o.parseMonthWords = false;
    o.parseNameDates = false;
    o.useExifToolForImages = false;
    o.useExifToolForVideo = false;
    o.conflictPolicy = ConflictPolicy::overwrite;
    o.computeHashForDuplicates = false;
    o.namingStyle = NamingStyle::custom;
    o.customFormat = QStringLiteral("{YYYY}/{original}.{ext}");
    o.includeImages = false;
    o.includeVideos = true;
    o.includeOther = true;
    o.syncFSDates = true;
    o.duplicateAction = DuplicateAction::moveToBin;
    o.usePerceptualHash = true;
    o.perceptualHashThreshold = 12;
    o.verifyAfterCopy = false;
    o.keepRawJpegPairs = false;
    o.moveSidecars = false;
    o.convertHEICToJPEG = true;
    o.stripGPS = true;
    o.stripAllMetadata = true;
    runs->applyPreset(preset);

    Options expected = preset.makeOptions();
    expected.storageIsNetwork = true; // not written by a preset
    // resumeRun was set true above, yet the built options are expected to carry resumeFromManifest
    // false.
    expected.resumeFromManifest = false;
    QVERIFY(runs->buildOptions() == expected);
    QCOMPARE(s->textValue(Setting::conflictPolicy), QStringLiteral("Overwrite")); // no confirmation asked
    QCOMPARE(s->boolValue(Setting::includeVideos), true);

    // A preset saved from these settings gives the same record back.
    runs->applyPreset(OptionsPreset::fromOptions(QStringLiteral("again"), runs->buildOptions()));
    QVERIFY(runs->buildOptions() == expected);
}

// Sort Photos only prepares a pending run for the summary sheet to confirm; nothing runs yet. The
// payload is a real run (dryRun false) even though the dryRun setting is true, and the setting
// keeps its value.
void TestRunFlow::sortWaitsForConfirmation()
{
    ContentView *view = makeView();
    RunController *runs = view->context().runs;
    view->settings()->setBool(Setting::dryRun, true);
    runs->startSort();
    QVERIFY(runs->pendingRun());
    const RunPayload first = *runs->pendingRun();
    QCOMPARE(first.options.dryRun, false);
    // Sources and destination travel as file URLs of the folders chosen in makeView.
    QCOMPARE(first.sources, QList<QUrl>{QUrl::fromLocalFile(path("in"))});
    QCOMPARE(first.dest, QUrl::fromLocalFile(path("out")));
    QVERIFY(!m_engine->isRunning());
    QCOMPARE(view->settings()->boolValue(Setting::dryRun), true); // neither read nor written

    // Cancelling drops the pending payload. The next start builds a new payload with a new id.
    runs->cancelPendingRun();
    QVERIFY(!runs->pendingRun());
    runs->startSort();
    QVERIFY(runs->pendingRun()->id != first.id);
    QVERIFY(!view->state()->estimate()); // cleared until the new one arrives
    QTRY_VERIFY(view->state()->estimate());
    // Two files: the two photos that makeView wrote under in/trip.
    QCOMPARE(view->state()->estimate()->fileCount, 2);
}

// Confirming a pending run clears it and starts the engine before any turn of the event loop,
// which is why isRunning is already true on the next line. The run copies both photos into out.
void TestRunFlow::runNowCopiesTheFiles()
{
    ContentView *view = makeView();
    RunController *runs = view->context().runs;
    runs->startSort();
    runs->confirmPendingRun(*runs->pendingRun());
    QVERIFY(!runs->pendingRun());
    QVERIFY(m_engine->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!m_engine->isRunning(), 20000);
    QCOMPARE(m_engine->statusText(), QStringLiteral("Done"));
    // filter keeps only paths that contain ".jpg", so other files the run writes into out do not
    // count.
    const QStringList copied = filesUnder(path("out"));
    QVERIFY2(copied.filter(QStringLiteral(".jpg")).size() == 2, qPrintable(copied.join(", ")));
    // This test never writes the dryRun setting, so true here is the fresh store's starting value,
    // and the run leaves it in place.
    QCOMPARE(view->settings()->boolValue(Setting::dryRun), true); // RUN NOW leaves the setting alone
    // Step 5 is the last of the pipeline's five cells, reached when the run is done.
    QCOMPARE(view->centerColumn()->progressPanel()->pipeline()->step(), 5);
}

// SWITCH TO DRY RUN on the summary writes the dryRun setting (false before, true after) and starts
// a dry run in place of the pending real one. No photo reaches out, but both photos are planned as
// preview rows.
void TestRunFlow::switchToDryRunWritesNothingButReports()
{
    ContentView *view = makeView();
    RunController *runs = view->context().runs;
    view->settings()->setBool(Setting::dryRun, false);
    runs->startSort();
    runs->switchPendingRunToDryRun(*runs->pendingRun());
    QVERIFY(!runs->pendingRun());
    QCOMPARE(view->settings()->boolValue(Setting::dryRun), true);
    QTRY_VERIFY_WITH_TIMEOUT(!m_engine->isRunning(), 20000);
    QCOMPARE(filesUnder(path("out")).filter(QStringLiteral(".jpg")), QStringList());
    QCOMPARE(m_engine->previewRows().size(), 2);
}

// The Dry Run button only raises the sheet's flag. startDryRun is called directly, standing in for
// the sheet's run button: it closes the sheet and starts the engine. Both run buttons stay
// disabled for as long as the engine runs and come back once it stops.
void TestRunFlow::dryRunSheetStartsADryRun()
{
    ContentView *view = makeView();
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    RunActionBar *bar = view->centerColumn()->runActionBar();
    QVERIFY(bar->dryRunButton()->isEnabled());
    QTest::mouseClick(bar->dryRunButton(), Qt::LeftButton);
    QVERIFY(view->state()->flag(WindowState::Flag::showDryRunSheet));
    view->context().runs->startDryRun();
    QVERIFY(!view->state()->flag(WindowState::Flag::showDryRunSheet));
    QVERIFY(m_engine->isRunning());
    QVERIFY(!bar->dryRunButton()->isEnabled()); // both disabled while running
    QVERIFY(!bar->sortButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!m_engine->isRunning(), 20000);
    // Compared as an optional, so a missing value fails just as false would.
    QCOMPARE(view->context().runs->lastStartWasDryRun(), std::optional<bool>(true));
    QCOMPARE(filesUnder(path("out")).filter(QStringLiteral(".jpg")), QStringList());
    QVERIFY(bar->sortButton()->isEnabled());
}

void TestRunFlow::sortThroughTheSummarySheet()
{
    // The whole road a user takes: Sort Photos opens the summary, the
    // estimate reaches it, RUN NOW copies the files and the window ends in
    // its finished state.
    ContentView *view = makeView();
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    RunActionBar *bar = view->centerColumn()->runActionBar();
    // A mouse click on Sort Photos opens the summary sheet. openSheet hands back that sheet's
    // widget for the flag, and qobject_cast gives null for any other type, which fails the check
    // below.
    QTest::mouseClick(bar->sortButton(), Qt::LeftButton);
    auto *summary = qobject_cast<RunSummaryView *>(view->context().sheets->openSheet(WindowState::Flag::showRunSummary));
    QVERIFY(summary);
    QVERIFY(summary->isVisible());
    QVERIFY(!m_engine->isRunning());
    // The estimate reaches the sheet after it opens, so the check retries until it is there.
    QTRY_VERIFY(summary->estimate());
    QCOMPARE(summary->estimate()->fileCount, 2);

    QTest::mouseClick(summary->runNowButton(), Qt::LeftButton);
    QVERIFY(!view->context().runs->pendingRun());
    QVERIFY(!view->state()->flag(WindowState::Flag::showRunSummary));
    QVERIFY(m_engine->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!m_engine->isRunning(), 20000);
    const QStringList copied = filesUnder(path("out")).filter(QStringLiteral(".jpg"));
    QVERIFY2(copied.size() == 2, qPrintable(copied.join(", ")));
    QCOMPARE(filesUnder(path("in")).size(), 2); // copy mode leaves the sources
    QCOMPARE(view->centerColumn()->progressPanel()->pipeline()->step(), 5);
    // The engine's run phase and the status strip both read done at the end, from the same
    // finished run.
    QCOMPARE(m_engine->runPhase(), OrganizerEngine::RunPhase::done);
    QCOMPARE(view->runStatusStrip()->statusLabel()->text(), QStringLiteral("Done"));
    QVERIFY(bar->sortButton()->isEnabled());
}

void TestRunFlow::dryRunThroughTheConfirmation()
{
    ContentView *view = makeView();
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    QTest::mouseClick(view->centerColumn()->runActionBar()->dryRunButton(), Qt::LeftButton);
    auto *sheet = qobject_cast<DryRunConfirmSheet *>(view->context().sheets->openSheet(WindowState::Flag::showDryRunSheet));
    QVERIFY(sheet);
    QVERIFY(sheet->isVisible());
    // Clicking the sheet's run button closes the sheet and starts the dry run. The plan is written
    // as _preview_plan.csv in the destination, while no photo is copied.
    QTest::mouseClick(sheet->runButton(), Qt::LeftButton);
    QVERIFY(!view->state()->flag(WindowState::Flag::showDryRunSheet));
    QTRY_VERIFY_WITH_TIMEOUT(!m_engine->isRunning(), 20000);
    QCOMPARE(m_engine->previewRows().size(), 2); // every file planned
    QCOMPARE(filesUnder(path("out")).filter(QStringLiteral(".jpg")), QStringList()); // nothing copied
    QVERIFY(QFileInfo::exists(path("out/_preview_plan.csv")));
}

void TestRunFlow::summaryButtonsAndEsc_data()
{
    // Each row names the control pressed on the summary, whether the engine is running right
    // after, and the dryRun setting afterwards, which starts false.
    QTest::addColumn<QString>("press");
    QTest::addColumn<bool>("runs");
    QTest::addColumn<bool>("dryRun");
    QTest::newRow("CANCEL") << "cancel" << false << false;
    QTest::newRow("Esc") << "esc" << false << false;
    QTest::newRow("Return") << "return" << false << false;
    // Only SWITCH TO DRY RUN starts anything, and it is the only row that changes the setting.
    QTest::newRow("SWITCH TO DRY RUN") << "switch" << true << true;
}

void TestRunFlow::summaryButtonsAndEsc()
{
    QFETCH(QString, press);
    QFETCH(bool, runs);
    QFETCH(bool, dryRun);
    ContentView *view = makeView();
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    // The setting starts false so the switch row can show it being written true.
    view->settings()->setBool(Setting::dryRun, false);
    view->context().runs->startSort();
    auto *summary = qobject_cast<RunSummaryView *>(view->context().sheets->openSheet(WindowState::Flag::showRunSummary));
    QVERIFY(summary);
    // Buttons are clicked with the mouse; Esc and Return are sent to the sheet as key presses.
    if (press == QLatin1String("cancel"))
        QTest::mouseClick(summary->cancelButton(), Qt::LeftButton);
    else if (press == QLatin1String("switch"))
        QTest::mouseClick(summary->switchToDryRunButton(), Qt::LeftButton);
    else
        QTest::keyClick(summary, press == QLatin1String("esc") ? Qt::Key_Escape : Qt::Key_Return);

    // Return neither runs nor dismisses: the sheet stays open and the pending run is kept. CANCEL
    // and Esc drop both, and the switch uses up the pending run by starting a dry run.
    const bool stillOpen = press == QLatin1String("return");
    QCOMPARE(view->context().runs->pendingRun().has_value(), stillOpen);
    QCOMPARE(view->state()->flag(WindowState::Flag::showRunSummary), stillOpen);
    QCOMPARE(m_engine->isRunning(), runs);
    QCOMPARE(view->settings()->boolValue(Setting::dryRun), dryRun);
    // Waits for the switch row's dry run to end. In every row, no photo reaches out.
    QTRY_VERIFY_WITH_TIMEOUT(!m_engine->isRunning(), 20000);
    QCOMPARE(filesUnder(path("out")).filter(QStringLiteral(".jpg")), QStringList());
}

// Without a source or a destination, no start goes through. startDryRun still clears the sheet's
// flag but leaves the engine idle, and startSort builds no pending run.
void TestRunFlow::startsNeedASourceAndADestination()
{
    ContentView *view = makeView(false);
    RunController *runs = view->context().runs;
    view->state()->setFlag(WindowState::Flag::showDryRunSheet, true);
    runs->startDryRun();
    QVERIFY(!view->state()->flag(WindowState::Flag::showDryRunSheet)); // the sheet closes all the same
    QVERIFY(!m_engine->isRunning());
    runs->startSort();
    QVERIFY(!runs->pendingRun());
    // A source alone still builds no pending run.
    view->sources()->addSource(path("in"));
    runs->startSort();
    QVERIFY(!runs->pendingRun()); // still no destination
}

void TestRunFlow::newestEstimateWins()
{
    ContentView *view = makeView();
    RunController *runs = view->context().runs;
    // The estimator is replaced by one that returns the future of a promise the test keeps, so the
    // test decides when, and in which order, each estimate finishes. Each startSort asks for
    // exactly one estimate, hence two promises after two starts.
    QList<std::shared_ptr<QPromise<RunEstimate>>> promises;
    runs->setEstimator([&](const QStringList &, const Options &) {
        auto promise = std::make_shared<QPromise<RunEstimate>>();
        promise->start();
        promises.append(promise);
        return promise->future();
    });
    runs->startSort();
    runs->cancelPendingRun();
    runs->startSort();
    QCOMPARE(promises.size(), 2);
    // The newer estimate finishes first, the older one after it.
    promises.at(1)->addResult(RunEstimate{200, 2000, 20});
    // RunEstimate's fields are file count, bytes and seconds, as tileTexts shows. The newer
    // estimate, 200 files, is shown first.
    promises.at(1)->finish();
    QTRY_VERIFY(view->state()->estimate());
    // The older request, 100 files, finishes afterwards. qWait(50) gives its result time to reach
    // the window, and the shown count must stay 200, so the superseded estimate is dropped.
    promises.at(0)->addResult(RunEstimate{100, 1000, 10});
    promises.at(0)->finish();
    QTest::qWait(50);
    QCOMPARE(view->state()->estimate()->fileCount, 200);
}

// Ctrl+R and Ctrl+. act only while their button is enabled. Ctrl+R needs a source, a destination,
// something included and an idle engine; Ctrl+. needs a running engine.
void TestRunFlow::shortcutsOnlyWhileEnabled()
{
    ContentView *view = makeView(false);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    // Key clicks reach the shortcuts only through the active window.
    QApplication::setActiveWindow(view);
    RunController *runs = view->context().runs;
    QAbstractButton *sort = view->centerColumn()->runActionBar()->sortButton();
    QAbstractButton *cancel = view->runStatusStrip()->cancelButton();
    // A shortcut presses its button at once, which clicks once it is let go
    // a moment later (a timer, however long a loaded machine takes to run
    // it): whether the shortcut pressed it, once it is up again.
    const auto press = [view](Qt::Key key, QAbstractButton *button) {
        QApplication::setActiveWindow(view); // back from any sheet that was open
        QTest::keyClick(view, key, Qt::ControlModifier);
        const bool pressed = button->isDown();
        return QTest::qWaitFor([button] { return !button->isDown(); }) && pressed;
    };

    // Each button names its shortcut in its tooltip.
    QCOMPARE(sort->toolTip(), QStringLiteral("Sort Photos (Ctrl+R)"));
    QCOMPARE(cancel->toolTip(), QStringLiteral("Cancel the run (Ctrl+.)"));

    // Ctrl+R without a source and a destination does nothing.
    QVERIFY(!press(Qt::Key_R, sort));
    QVERIFY(!runs->pendingRun());
    view->sources()->addSource(path("in"));
    // in is created after it was added. out is chosen but never created, and Sort Photos still
    // prepares a pending run into it.
    QDir().mkpath(path("in"));
    view->sources()->chooseDestination(path("out"));
    // With images excluded, nothing is left for the run to include, so the sort button stays
    // disabled and Ctrl+R does nothing.
    view->settings()->setBool(Setting::includeImages, false);
    QVERIFY(!press(Qt::Key_R, sort));
    QVERIFY(!runs->pendingRun()); // nothing included
    view->settings()->setBool(Setting::includeImages, true);
    QVERIFY(press(Qt::Key_R, sort));
    QVERIFY(runs->pendingRun());
    runs->cancelPendingRun();

    // Ctrl+. while idle does nothing.
    QVERIFY(!press(Qt::Key_Period, cancel));
    // An empty status shows that no cancel request reached the engine.
    QVERIFY(m_engine->statusText().isEmpty());

    // The checks below rely on the engine counting as running, with status "Scanning...", while
    // job exists. job is kept to the end of the test.
    HeldJob job(*m_engine, [](JobContext &c) { c.postStatus(QStringLiteral("Scanning...")); });
    QVERIFY(!press(Qt::Key_R, sort));
    QVERIFY(!runs->pendingRun()); // not during a run
    QVERIFY(cancel->isEnabled());
    // Ctrl+. presses the enabled CANCEL, and the engine answers with "Cancelling...".
    QVERIFY(press(Qt::Key_Period, cancel));
    QTRY_COMPARE(m_engine->statusText(), QStringLiteral("Cancelling..."));
}

void TestRunFlow::pipelineSteps_data()
{
    // Each row gives what the engine reports (running, progress fraction, status text, whether
    // files are being copied) and the pipeline step that should light: 0 for none, up to 5 for
    // done.
    QTest::addColumn<bool>("running");
    QTest::addColumn<double>("progress");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("copying");
    QTest::addColumn<int>("step");
    QTest::newRow("idle, nothing") << false << 0.0 << "" << false << 0;
    // "Done" at progress 0 on an idle engine lights no step; step 5 also needs the finished
    // progress of 1.0.
    QTest::newRow("idle at 0 with Done") << false << 0.0 << "Done" << false << 0;
    // Scanning and integrity texts are step 1 and EXIF reading is step 2, whatever the progress.
    QTest::newRow("scanning") << true << 0.0 << "Scanning..." << false << 1;
    QTest::newRow("scan count") << true << 0.0 << "Scanning… 1204 files found" << false << 1;
    QTest::newRow("integrity") << true << 0.0 << "Checking integrity..." << false << 1;
    QTest::newRow("exif batches") << true << 0.05 << "Reading EXIF metadata… 40/120" << false << 2;
    QTest::newRow("exif complete") << true << 0.15 << "EXIF complete. Processing files…" << false << 2;
    // The per-file loop is step 3 in a dry run and step 4 while copying, with the same text in
    // both.
    QTest::newRow("dry-run file loop") << true << 0.4 << "12 of 30 — ETA 5s" << false << 3;
    QTest::newRow("real-run file loop") << true << 0.4 << "12 of 30 — ETA 5s" << true << 4;
    // Cancelling keeps the step that the file loop had reached.
    QTest::newRow("cancelling") << true << 0.4 << "Cancelling..." << false << 3;
    // The copy keyword lights step 4 even with copying false. "Moved" on an idle engine at
    // progress 1.0 does the same, so a keyword takes precedence over the finished progress.
    QTest::newRow("copy keyword") << true << 0.4 << "Copying sidecars" << false << 4;
    QTest::newRow("done") << false << 1.0 << "Done" << false << 5;
    // Cancelled, or idle midway with no keyword, goes back to step 0.
    QTest::newRow("cancelled") << false << 0.4 << "Cancelled" << false << 0;
    QTest::newRow("move keyword beats progress") << false << 1.0 << "Moved 3 files" << false << 4;
    QTest::newRow("idle midway, no keyword") << false << 0.5 << "Something" << false << 0;
    // An undo in progress shows step 3.
    QTest::newRow("undo running") << true << 0.0 << "Undoing 12 operations..." << false << 3;
    // Keywords match whatever their letter case.
    QTest::newRow("upper-case keyword") << true << 0.1 << "SCANNING" << false << 1;
}

// cellState compares a cell n with the step: cells before the step are done, the cell at the step
// is active, and cells after it are pending. For example, step 3 gives cells 1 and 2 done, 3
// active, and 4 and 5 pending; step 0 leaves all five pending.
void TestRunFlow::pipelineSteps()
{
    QFETCH(bool, running);
    QFETCH(double, progress);
    QFETCH(QString, status);
    QFETCH(bool, copying);
    QFETCH(int, step);
    QCOMPARE(PipelineView::currentStep(running, progress, status, copying), step);
    // Cells before the step are done, the step itself active.
    for (int n = 1; n <= 5; ++n) {
        const auto expected = n < step ? PipelineView::CellState::done
            : n == step                ? PipelineView::CellState::active
                                       : PipelineView::CellState::pending;
        QCOMPARE(PipelineView::cellState(n, step), expected);
    }
}

// A dry run copies nothing: once it is done COPY is not ticked, while a real
// run's is.
void TestRunFlow::pipelineDoesNotTickCopyAfterADryRun()
{
    using State = PipelineView::CellState;
    // The third argument marks a dry run. At step 5, cell 4 (COPY) stays pending after a dry run
    // but is done after a real one. Cell 3 is still done and cell 5 active after a dry run.
    QCOMPARE(PipelineView::cellState(4, 5, true), State::pending);
    QCOMPARE(PipelineView::cellState(4, 5, false), State::done);
    QCOMPARE(PipelineView::cellState(3, 5, true), State::done);
    QCOMPARE(PipelineView::cellState(5, 5, true), State::active);

    ContentView *view = makeView();
    // A real dry run over the two photos, so step 5 comes from the engine and not from a hand-made
    // report.
    view->context().runs->startDryRun();
    QTRY_VERIFY_WITH_TIMEOUT(!m_engine->isRunning(), 20000);
    PipelineView *pipeline = view->centerColumn()->progressPanel()->pipeline();
    QVERIFY(pipeline);
    QCOMPARE(pipeline->step(), 5);
    // What is painted: PLAN's dot filled green (done), COPY's not.
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    // grab renders the widget at its own size, so the pixel positions below are in widget
    // coordinates.
    const QImage picture = pipeline->grab().toImage();
    QCOMPARE(picture.size(), pipeline->size());
    // The five cells share the width with four 1-pixel gaps between them. dotFill takes a 0-based
    // cell and samples 20 pixels into it at half height, where the dot is drawn. For example, a
    // width of 604 gives cellWidth 120, so dotFill(3) samples x = 3 × 121 + 20 = 383.
    const qreal cellWidth = (pipeline->width() - 4) / 5.0;
    const auto dotFill = [&](int cell) {
        return picture.pixelColor(int(cell * (cellWidth + 1) + 20), pipeline->height() / 2);
    };
    // Index 2 is the third cell, PLAN; index 3 is COPY, whose colour is printed if the check
    // fails.
    QCOMPARE(dotFill(2), Theme::success());
    QVERIFY2(dotFill(3) != Theme::success(), qPrintable(dotFill(3).name()));
}

// A destination where nothing can be written is what the banner says, not
// a zero-byte file it happened to find.
void TestRunFlow::unwritableDestinationIsTheBanner()
{
    IntegrityReport report;
    report.totalScanned = 3;
    report.suspectedCorrupt << QStringLiteral("empty.jpg");
    report.unwritableDestination = QStringLiteral("/media/card is on a read-only file system");
    // banner's arguments are, in order: whether the destination is a source, the integrity report,
    // verification failures, failed files, a low-space warning and whether the run was cancelled.
    // The unwritable destination takes precedence over the zero-byte file in the same report.
    const auto banner = SummarySection::banner(false, report, 0, 0, std::nullopt, false);
    QVERIFY(banner);
    QCOMPARE(banner->message,
             QStringLiteral("The destination cannot be written: /media/card is on a read-only file system"));
    // The same folder as a source still comes first.
    QCOMPARE(SummarySection::banner(true, report, 0, 0, std::nullopt, false)->message,
             QStringLiteral("Source and destination are the same folder."));
}

void TestRunFlow::summaryBannersOfAFinishedRun_data()
{
    // Each row drives a finished run into one state and names the banner text, its colour and the
    // screenshot to take. An empty name takes no screenshot.
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("screenshot");
    // Failures and an unwritable destination are expected in red, a read-only source in orange,
    // and a clean run in green.
    QTest::newRow("3 of 6 copies failed") << "failed" << "3 file(s) failed. Check the log for details."
                                          << QColor(0xFF, 0x44, 0x44) << "SummarySection_failed";
    QTest::newRow("destination cannot be written")
        << "unwritable" << "The destination cannot be written: /media/card is on a read-only file system"
        << QColor(0xFF, 0x44, 0x44) << "SummarySection_unwritable";
    QTest::newRow("read-only source") << "read-only"
                                      << "The source volume is read-only: originals cannot be moved off it."
                                      << QColor(0xFF, 0x8C, 0x00) << "SummarySection_readOnlySource";
    // The clean text reads "the first 6 of 6" because all six scanned files fall under the sample
    // size; in banners, 1204 scanned gives the first 20.
    QTest::newRow("clean run") << "clean" << "Integrity check passed: the first 6 of 6 files were read."
                               << QColor(0x3D, 0x8B, 0x5E) << "";
}

// The summary of a finished run in the window: its banner says what went
// wrong, in its colour and with its symbol drawn.
void TestRunFlow::summaryBannersOfAFinishedRun()
{
    QFETCH(QString, state);
    QFETCH(QString, message);
    QFETCH(QColor, color);
    QFETCH(QString, screenshot);
    ContentView *view = makeView();
    view->resize(1280, 860);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    // published gives the engine's update side. The test sets the report and the counts of a
    // finished run directly and calls finishRun, without running the engine.
    EngineUpdates &engine = published(*m_engine);
    IntegrityReport report;
    report.totalScanned = 6;
    if (state == QLatin1String("unwritable"))
        report.unwritableDestination = QStringLiteral("/media/card is on a read-only file system");
    report.readOnlySource = state == QLatin1String("read-only");
    engine.setIntegrityReport(report);
    if (state == QLatin1String("failed"))
        engine.addFailedCount(3);
    // The failed row places 3 of 6 files and fails 3; the other rows place all six.
    engine.setPlacedCount(state == QLatin1String("failed") ? 3 : 6);
    engine.finishRun(false, 6'000'000, 2.0);

    SummarySection *summary = view->centerColumn()->summarySection();
    // isVisibleTo(summary) checks that the box is shown within the summary, whatever the window
    // has painted so far.
    QVERIFY(summary->bannerBox()->isVisibleTo(summary));
    QCOMPARE(summary->bannerText()->text(), message);
    QCOMPARE(summary->bannerText()->palette().color(QPalette::WindowText), color);
    // The symbol is drawn: some of its pixels carry the banner's colour.
    const QImage icon = summary->bannerIcon()->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    // Counts the pixels of the banner's symbol that are more than half opaque. More than 10 shows
    // something was drawn, not an empty pixmap.
    int inked = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            inked += qAlpha(icon.pixel(x, y)) > 128 ? 1 : 0;
    QVERIFY2(inked > 10, qPrintable(QString::number(inked)));
    if (screenshot.isEmpty())
        return;
    // The banner takes its place below the tiles on the next turn of the
    // event loop.
    QTRY_VERIFY(summary->bannerBox()->isVisible() && summary->bannerBox()->height() > 0);
    QVERIFY(!Screenshot::save(summary, screenshotDir, screenshot).isEmpty());
}

// An estimate counted before a source was added is not shown on the dry-run
// sheet: the sheet gets the new count.
void TestRunFlow::dryRunSheetRecountsAfterTheSourcesChanged()
{
    ContentView *view = makeView();
    RunController *runs = view->context().runs;
    // The toolbar estimate counts the two photos under in before a third source is added.
    runs->startToolbarEstimate();
    QTRY_VERIFY(view->state()->estimate());
    QCOMPARE(view->state()->estimate()->fileCount, 2);
    QVERIFY(writeFile(path("more/IMG_20230801_090000.jpg"), "third"));
    // Adding more makes three files, so the earlier count of two is now stale.
    view->sources()->addSource(path("more"));

    // setDryRunSheetShown raises the dry-run sheet as its button would.
    runs->setDryRunSheetShown(true);
    auto *sheet = qobject_cast<DryRunConfirmSheet *>(view->context().sheets->openSheet(WindowState::Flag::showDryRunSheet));
    QVERIFY(sheet);
    // Right after opening, the sheet has either no estimate yet or the new count already; the
    // stale 2 must never show. The recount must then arrive within the timeout.
    QVERIFY(!sheet->estimate() || sheet->estimate()->fileCount == 3);
    QTRY_VERIFY_WITH_TIMEOUT(sheet->estimate() && sheet->estimate()->fileCount == 3, 20000);
    sheet->close();
}

void TestRunFlow::pipelineFollowsARealRun()
{
    // Record every step the pipeline lights during a real run.
    ContentView *view = makeView();
    PipelineView *pipeline = view->centerColumn()->progressPanel()->pipeline();
    // seen holds each step the pipeline showed, one entry per change.
    QList<int> seen;
    // From the run's first status on (the engine may publish its running
    // flag a moment before its first status).
    const auto record = [&] {
        // Signals that arrive before the first status are ignored, since the engine may raise its
        // running flag while the status is still empty.
        if (m_engine->statusText().isEmpty())
            return;
        // Consecutive repeats collapse into one entry, so seen records only changes of step.
        if (seen.isEmpty() || seen.last() != pipeline->step())
            seen.append(pipeline->step());
    };
    // Connected after the pipeline's own refresh, so each sees the step it shows.
    connect(m_engine.get(), &OrganizerEngine::statusTextChanged, this, record);
    connect(m_engine.get(), &OrganizerEngine::progressChanged, this, record);
    connect(m_engine.get(), &OrganizerEngine::isRunningChanged, this, record);
    RunController *runs = view->context().runs;
    runs->startSort();
    runs->confirmPendingRun(*runs->pendingRun());
    QTRY_VERIFY_WITH_TIMEOUT(!m_engine->isRunning(), 20000);
    // qWait(20) lets any signals still queued from the end of the run reach record before seen is
    // checked.
    QTest::qWait(20);
    // The run is seen at step 1, scanning, and ends at 5; no step is ever taken back.
    QVERIFY(seen.contains(1));
    QCOMPARE(seen.last(), 5);
    // Steps only move forward.
    for (int i = 1; i < seen.size(); ++i)
        QVERIFY(seen.at(i) >= seen.at(i - 1));
}

void TestRunFlow::progressTexts()
{
    // percentText rounds to the nearest whole percent: 0.4567 gives 46%, and 0.999 gives 100%, not
    // 99%.
    QCOMPARE(ProgressPanel::percentText(0.4567), QStringLiteral("46%"));
    QCOMPARE(ProgressPanel::percentText(0.999), QStringLiteral("100%"));
    QCOMPARE(ProgressPanel::percentText(0), QStringLiteral("0%"));

    ContentView *view = makeView(false);
    ProgressPanel *panel = view->centerColumn()->progressPanel();
    // An idle panel reads "Ready", with the throughput row hidden until a run publishes bytes.
    QCOMPARE(panel->statusLabel()->text(), QStringLiteral("Ready"));
    QVERIFY(panel->throughputRow()->isHidden());
    {
        // The checks follow straight after job is made, with no wait, so the posted status,
        // progress and byte count must already be on the panel by then.
        HeldJob job(*m_engine, [](JobContext &c) {
            c.post([](EngineUpdates &e) {
                e.setStatusText(QStringLiteral("3 of 10 — ETA 4s"));
                e.setProgress(0.3);
                e.setBytesProcessed(0);
            });
        });
        QCOMPARE(panel->statusLabel()->text(), QStringLiteral("3 of 10 — ETA 4s"));
        QCOMPARE(panel->percentLabel()->text(), QStringLiteral("30%"));
        QVERIFY(qFuzzyCompare(panel->barFraction(), 0.3));
        // A byte count of 0 is enough to show the throughput row with "0 MB"; the rate stays
        // hidden until a rate is set.
        QVERIFY(!panel->throughputRow()->isHidden());
        QCOMPARE(panel->amountLabel()->text(), QStringLiteral("0 MB"));
        QVERIFY(panel->rateItem()->isHidden());
        // Sizes use decimal units: 2,500,000,000 bytes shows as "2.5 GB", and 12,345,678.9 bytes
        // per second as a whole "12 MB/s".
        published(*m_engine).setBytesProcessed(2'500'000'000);
        published(*m_engine).setBytesPerSecond(12'345'678.9);
        QCOMPARE(panel->amountLabel()->text(), QStringLiteral("2.5 GB"));
        QVERIFY(!panel->rateItem()->isHidden());
        QCOMPARE(panel->rateLabel()->text(), QStringLiteral("12 MB/s"));
    }
    // After the run the throughput row stays with its last values.
    QVERIFY(!panel->throughputRow()->isHidden());
    QCOMPARE(panel->amountLabel()->text(), QStringLiteral("2.5 GB"));
}

void TestRunFlow::stripTexts_data()
{
    // "Idle" and "Running..." stand in for an empty status, and any other status is shown as it
    // is, running or not.
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("shown");
    QTest::newRow("idle, empty") << false << "" << "Idle";
    QTest::newRow("idle, done") << false << "Done" << "Done";
    QTest::newRow("idle, cancelled") << false << "Cancelled" << "Cancelled";
    QTest::newRow("running, empty") << true << "" << "Running...";
    QTest::newRow("running") << true << "4 of 9 — ETA 3s" << "4 of 9 — ETA 3s";
}

void TestRunFlow::stripTexts()
{
    QFETCH(bool, running);
    QFETCH(QString, status);
    QFETCH(QString, shown);
    QCOMPARE(RunStatusStrip::stripText(running, status), shown);
}

void TestRunFlow::tileTexts_data()
{
    // Each row gives the summary inputs and the five tile values (files, size, time, skipped,
    // duplicates), along with the label shown over the time tile.
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("hasEstimate");
    QTest::addColumn<int>("planRows");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("duplicates");
    QTest::addColumn<QStringList>("tiles");
    QTest::addColumn<QString>("timeLabel");
    // The em dash is the value of a tile that has nothing to show.
    const QString d = QStringLiteral("—");
    QTest::newRow("nothing yet") << false << false << 0 << 0 << "" << 0 << QStringList{d, d, d, d, d} << "Est. time";
    // The estimate of 1000 files, 12,500,000,000 bytes and 90 seconds fills the first three tiles
    // while idle, as "12.5 GB" and "1m 30s".
    QTest::newRow("estimate, idle") << false << true << 0 << 0 << "" << 0
                                    << QStringList{"1000", "12.5 GB", "1m 30s", d, d} << "Est. time";
    // While running, the files tile counts plan rows against the estimate ("250 / 1000"), the time
    // tile takes the ETA from the status text, and its label reads ETA.
    QTest::newRow("running with estimate")
        << true << true << 250 << 3 << "250 of 1000 — ETA 2m 05s" << 0
        << QStringList{"250 / 1000", "12.5 GB", "2m 05s", "3", d} << "ETA";
    // Without an estimate, a running count stands alone, and skipped reads "0" rather than a dash.
    QTest::newRow("running without estimate")
        << true << false << 40 << 0 << "Scanning..." << 0 << QStringList{"40", d, d, "0", d} << "ETA";
    // After a run the estimate's time comes back under Est. time, next to the skipped and
    // duplicate counts.
    QTest::newRow("after a run") << false << true << 1000 << 12 << "Done" << 7
                                 << QStringList{"1000", "12.5 GB", "1m 30s", "12", "7"} << "Est. time";
    // Skipped rows with no plan rows on an idle panel still show dashes.
    QTest::newRow("skipped but no rows") << false << false << 0 << 5 << "" << 0 << QStringList{d, d, d, d, d}
                                         << "Est. time";
}

void TestRunFlow::tileTexts()
{
    QFETCH(bool, running);
    QFETCH(bool, hasEstimate);
    QFETCH(int, planRows);
    QFETCH(int, skipped);
    QFETCH(QString, status);
    QFETCH(int, duplicates);
    QFETCH(QStringList, tiles);
    QFETCH(QString, timeLabel);
    // Inputs is filled field by field, and the estimate stays empty in rows without one.
    // tileValues writes the time label through the pointer.
    SummarySection::Inputs in;
    in.isRunning = running;
    if (hasEstimate)
        in.estimate = RunEstimate{1000, 12'500'000'000, 90};
    in.planRows = planRows;
    in.skippedRows = skipped;
    in.statusText = status;
    in.duplicates = duplicates;
    QString label;
    QCOMPARE(SummarySection::tileValues(in, &label), tiles);
    QCOMPARE(label, timeLabel);
}

void TestRunFlow::etaText_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("eta"); // "<none>" for no text
    // The text after the first "ETA" marker is returned as it is: "2m 05s", or "1s ETA 2s" when
    // there are two markers. The marker counts only in upper case and only while running, and a
    // marker with nothing after it gives an empty text rather than none.
    QTest::newRow("per-file text") << true << "12 of 30 — ETA 2m 05s" << "2m 05s";
    QTest::newRow("not running") << false << "12 of 30 — ETA 2m 05s" << "<none>";
    QTest::newRow("lower case marker") << true << "eta 5s" << "<none>";
    QTest::newRow("marker at the end") << true << "almost ETA " << "";
    QTest::newRow("two markers") << true << "ETA 1s ETA 2s" << "1s ETA 2s";
}

void TestRunFlow::etaText()
{
    QFETCH(bool, running);
    QFETCH(QString, status);
    QFETCH(QString, eta);
    QCOMPARE(SummarySection::etaText(running, status).value_or(QStringLiteral("<none>")), eta);
}

void TestRunFlow::sameFolder_data()
{
    // Paths are compared after normalising: a trailing slash and "." or ".." segments do not
    // matter, but letter case does, and "/p2" is not "/p". One source equal to the destination is
    // enough. No sources, or an empty destination, is never the same folder.
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QString>("dest");
    QTest::addColumn<bool>("same");
    QTest::newRow("no sources") << QStringList{} << "/p" << false;
    QTest::newRow("no destination") << QStringList{"/p"} << "" << false;
    QTest::newRow("trailing slash") << QStringList{"/a", "/p"} << "/p/" << true;
    QTest::newRow("dot segments") << QStringList{"/p/q"} << "/p/./x/../q" << true;
    QTest::newRow("letter case differs") << QStringList{"/P"} << "/p" << false;
    QTest::newRow("different folder") << QStringList{"/p"} << "/p2" << false;
}

void TestRunFlow::sameFolder()
{
    QFETCH(QStringList, sources);
    QFETCH(QString, dest);
    QFETCH(bool, same);
    QCOMPARE(SummarySection::destinationIsSource(sources, dest), same);
}

void TestRunFlow::banners_data()
{
    // Each row builds an integrity report and banner's other inputs and names the one message
    // expected, empty for no banner. Where a row sets two causes, its message shows which wins:
    // the same folder over unreadable files, unreadable over zero-byte and over failed files, and
    // verification failures over low space.
    QTest::addColumn<bool>("sameFolder");
    QTest::addColumn<int>("unreadable");
    QTest::addColumn<int>("corrupt");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("noSpace");
    QTest::addColumn<int>("scanned");
    QTest::addColumn<int>("verifyFailures");
    QTest::addColumn<int>("failed"); // every failed file, verification failures included
    QTest::addColumn<bool>("lowSpace");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<QString>("message"); // empty: no banner
    QTest::newRow("same folder first") << true << 3 << 0 << false << false << 10 << 0 << 0 << false << false
                                       << "Source and destination are the same folder.";
    QTest::newRow("unreadable before corrupt")
        << false << 3 << 2 << false << false << 10 << 0 << 0 << false << false
        << "3 unreadable file(s) detected. Check the log for details.";
    QTest::newRow("corrupt") << false << 0 << 2 << false << false << 10 << 0 << 0 << false << false
                             << "2 suspected corrupt file(s) (zero bytes). Check log.";
    // When every failed file is a verification failure (4 of 4), the verification message is
    // shown. With more failed files than verification failures (3 against 1), the count of failed
    // files is shown.
    QTest::newRow("verify failures") << false << 0 << 0 << false << false << 10 << 4 << 4 << true << false
                                     << "4 copy verification failure(s) — source files were kept safe.";
    QTest::newRow("low space") << false << 0 << 0 << false << false << 10 << 0 << 0 << true << false
                               << "Only 1.0 GB free — need 2.0 GB";
    QTest::newRow("not enough space") << false << 0 << 0 << false << true << 10 << 0 << 0 << false << false
                                      << "Not enough free space at the destination for the files of this run.";
    QTest::newRow("read-only source") << false << 0 << 0 << true << false << 10 << 0 << 0 << false << false
                                      << "The source volume is read-only: originals cannot be moved off it.";
    // The passed check names how many files were read: the scanned count, up to 20. So 1204
    // scanned gives 20, and 7 gives 7.
    QTest::newRow("passed, sample") << false << 0 << 0 << false << false << 1204 << 0 << 0 << false << false
                                    << "Integrity check passed: the first 20 of 1204 files were read.";
    QTest::newRow("passed, few files") << false << 0 << 0 << false << false << 7 << 0 << 0 << false << false
                                       << "Integrity check passed: the first 7 of 7 files were read.";
    // A run in which files failed never shows only the passed check.
    QTest::newRow("3 of 6 copies failed") << false << 0 << 0 << false << false << 6 << 0 << 3 << false << false
                                          << "3 file(s) failed. Check the log for details.";
    QTest::newRow("failures beyond verification")
        << false << 0 << 0 << false << false << 6 << 1 << 3 << false << false
        << "3 file(s) failed. Check the log for details.";
    // Failures are reported after a cancel too. A cancelled run with no failures has no banner at
    // all, not the passed check.
    QTest::newRow("failures after a cancel") << false << 0 << 0 << false << false << 50 << 0 << 2 << false << true
                                             << "2 file(s) failed. Check the log for details.";
    QTest::newRow("unreadable files come first")
        << false << 2 << 0 << false << false << 6 << 0 << 2 << false << false
        << "2 unreadable file(s) detected. Check the log for details.";
    // Nothing scanned means no banner.
    QTest::newRow("no check yet") << false << 0 << 0 << false << false << 0 << 0 << 0 << false << false << "";
    QTest::newRow("after a cancel") << false << 0 << 0 << false << false << 50 << 0 << 0 << false << true << "";
}

void TestRunFlow::banners()
{
    QFETCH(bool, sameFolder);
    QFETCH(int, unreadable);
    QFETCH(int, corrupt);
    QFETCH(bool, readOnly);
    QFETCH(bool, noSpace);
    QFETCH(int, scanned);
    QFETCH(int, verifyFailures);
    QFETCH(int, failed);
    QFETCH(bool, lowSpace);
    QFETCH(bool, cancelled);
    QFETCH(QString, message);
    IntegrityReport report;
    // Only the counts matter here, so placeholder paths and names fill the lists.
    for (int i = 0; i < unreadable; ++i)
        report.unreadableFiles << QStringLiteral("/x/%1").arg(i);
    for (int i = 0; i < corrupt; ++i)
        report.suspectedCorrupt << QStringLiteral("%1.jpg").arg(i);
    report.readOnlySource = readOnly;
    report.insufficientSpace = noSpace;
    report.totalScanned = scanned;
    // The low-space text is handed to banner as the space check would give it, and it is expected
    // back unchanged.
    const std::optional<QString> low =
        lowSpace ? std::optional<QString>(QStringLiteral("Only 1.0 GB free — need 2.0 GB")) : std::nullopt;
    const auto banner = SummarySection::banner(sameFolder, report, verifyFailures, failed, low, cancelled);
    QCOMPARE(banner ? banner->message : QString(), message);
}

void TestRunFlow::lowSpaceBannerFollowsTheAnswer()
{
    // The free space is asked off the GUI thread; the banner appears once the
    // answer is in and the estimate needs more than there is.
    ContentView *view = makeView();
    // Waits for the first free-space answer for out.
    QTRY_VERIFY(view->context().space->freeBytes());
    SummarySection *summary = view->centerColumn()->summarySection();
    // An estimate of 10^18 bytes is more than any drive holds, so the banner shows the low-space
    // text. An estimate of 10 bytes fits and takes the banner away again.
    view->state()->setEstimate(RunEstimate{2, 1'000'000'000'000'000'000, 1});
    QVERIFY(summary->bannerBox()->isVisibleTo(summary));
    QVERIFY(summary->bannerText()->text().startsWith(QStringLiteral("Only ")));
    view->state()->setEstimate(RunEstimate{2, 10, 1});
    QVERIFY(!summary->bannerBox()->isVisibleTo(summary));

    // A new destination voids the old answer until its own arrives.
    view->state()->setEstimate(RunEstimate{2, 1'000'000'000'000'000'000, 1});
    QDir().mkpath(path("other"));
    // Choosing another destination forgets out's free space at once. The banner hides until the
    // answer for other arrives and again falls short of the huge estimate.
    view->sources()->chooseDestination(path("other"));
    QVERIFY(!view->context().space->freeBytes());
    QVERIFY(!summary->bannerBox()->isVisibleTo(summary));
    QTRY_VERIFY(summary->bannerBox()->isVisibleTo(summary));
}

// The drive is short of the estimate: the summary before RUN NOW says so,
// from the same computation as the column's warning, not only the sidebar.
void TestRunFlow::summarySaysTheDestinationIsShortOfSpace()
{
    ContentView *view = makeView();
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    view->settings()->setBool(Setting::dryRun, false);
    // Waits for the free space first, so the warning can be computed as soon as the estimate
    // lands.
    QTRY_VERIFY(view->context().space->freeBytes());
    // A ready future makes the estimate arrive on the first turn of the event loop, and 10^18
    // bytes is sure to exceed the drive.
    view->context().runs->setEstimator([](const QStringList &, const Options &) {
        return QtFuture::makeReadyFuture(RunEstimate{9, 1'000'000'000'000'000'000, 4});
    });
    view->context().runs->startSort();
    auto *summary = qobject_cast<RunSummaryView *>(view->context().sheets->openSheet(WindowState::Flag::showRunSummary));
    QVERIFY(summary);
    QTRY_VERIFY(summary->estimate());
    // The sheet's first bullet is warning() from the same DestinationSpace that the centre column
    // uses, followed by a fixed sentence, in orange.
    const std::optional<QString> low = view->context().space->warning(view->state()->estimate());
    QVERIFY(low);
    const QList<PreRunBullet> bullets = summary->shownBullets();
    QVERIFY(!bullets.isEmpty());
    QCOMPARE(bullets.first().text, *low + QStringLiteral(" at the destination — copies will fail once the drive is "
                                                         "full. Free some space, or choose another destination."));
    QCOMPARE(bullets.first().colorHex, QStringLiteral("FF8C00"));
    // Short space warns but does not block, so RUN NOW stays enabled.
    QVERIFY(summary->runNowButton()->isEnabled());
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    QVERIFY(!Screenshot::save(summary, screenshotDir,
                              QStringLiteral("RunSummaryView_lowspace"))
                 .isEmpty());
    // An estimate the drive holds takes the warning away.
    view->state()->setEstimate(RunEstimate{9, 10, 4});
    QVERIFY(!summary->shownBullets().first().text.startsWith(QStringLiteral("Only ")));
    summary->close();
}

// A dry run into a destination that is not there: a new library's folder
// (its parent stands, no run ever sorted into it) is made for the plan; a
// folder whose parent is not there is not made, the sheet says so before
// the run, and the run ends naming the cause, not in green.
void TestRunFlow::dryRunIntoADestinationNotThere_data()
{
    // Each row gives a destination below the temporary folder, whether the dry run creates it, how
    // one of the sheet's bullets begins, and the final status.
    QTest::addColumn<QString>("dest");
    QTest::addColumn<bool>("made");
    QTest::addColumn<QString>("firstBullet"); // how the sheet's first bullets begin
    QTest::addColumn<QString>("status");
    // New Library sits directly in the temporary folder, whose parent exists; gone/Library has a
    // missing parent.
    QTest::newRow("new library") << "New Library" << true << "The destination folder New Library does not exist yet"
                                 << "Done";
    QTest::newRow("parent not there") << "gone/Library" << false << "The destination " << 
        "Done — preview plan not written: the destination folder is not there";
}

void TestRunFlow::dryRunIntoADestinationNotThere()
{
    QFETCH(QString, dest);
    QFETCH(bool, made);
    QFETCH(QString, firstBullet);
    QFETCH(QString, status);
    ContentView *view = makeView();
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    // Replaces out with the row's path, and nothing is created on disk.
    view->sources()->chooseDestination(path(dest));
    QTest::mouseClick(view->centerColumn()->runActionBar()->dryRunButton(), Qt::LeftButton);
    auto *sheet = qobject_cast<DryRunConfirmSheet *>(view->context().sheets->openSheet(WindowState::Flag::showDryRunSheet));
    QVERIFY(sheet);
    // said checks whether any of the sheet's bullets starts with the row's text. The sheet's look
    // at the destination arrives asynchronously, hence the QTRY.
    const auto said = [&] {
        const QList<PreRunBullet> bullets = sheet->shownBullets();
        return std::any_of(bullets.cbegin(), bullets.cend(),
                           [&](const PreRunBullet &b) { return b.text.startsWith(firstBullet); });
    };
    QTRY_VERIFY(said());
    const QList<PreRunBullet> bullets = sheet->shownBullets();
    // The bullet that promises a _preview_plan.csv is shown only when the run can make the folder.
    const bool promisesPlan = std::any_of(bullets.cbegin(), bullets.cend(), [](const PreRunBullet &b) {
        return b.text.startsWith(QStringLiteral("Exports a _preview_plan.csv"));
    });
    QCOMPARE(promisesPlan, made);
    // The redrawn bullets are laid out before the picture is taken.
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    QVERIFY(!Screenshot::save(sheet, screenshotDir,
                              made ? QStringLiteral("DryRunConfirmSheet_newlibrary")
                                   : QStringLiteral("DryRunConfirmSheet_notthere"))
                 .isEmpty());
    QTest::mouseClick(sheet->runButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!m_engine->isRunning(), 20000);
    // Both files are planned in either case; only writing the plan depends on the folder.
    QCOMPARE(m_engine->previewRows().size(), 2);
    // The folder, and the plan inside it, exist only for the new library. A missing parent is not
    // created.
    QCOMPARE(QFileInfo(path(dest)).isDir(), made);
    QCOMPARE(QFileInfo::exists(path(dest + QStringLiteral("/_preview_plan.csv"))), made);
    QCOMPARE(m_engine->statusText(), status);
    StatisticsSection *stats = view->sidebarColumn()->statisticsSection();
    // The sidebar state, the header pill and the centre banner all tell the two cases apart:
    // complete and green, against warnings in the warning colour with the plan note as the banner.
    QCOMPARE(stats->stateLabel()->text(), made ? QStringLiteral("DRY RUN COMPLETE") : QStringLiteral("DRY RUN WITH WARNINGS"));
    QCOMPARE(view->headerBar()->statusPill()->color(), made ? Theme::success() : Theme::warning());
    SummarySection *summary = view->centerColumn()->summarySection();
    if (!made) {
        QCOMPARE(summary->bannerText()->text(),
                 QStringLiteral("Preview plan not written: the destination folder is not there."));
        QVERIFY(!Screenshot::save(view, screenshotDir,
                                  QStringLiteral("ContentView_dryrun_notthere"))
                     .isEmpty());
    }
}

void TestRunFlow::focusReturnsToTheButtonThatStartedTheRun_data()
{
    // One row for each way of starting a run; the row name says which button is pressed and what
    // confirms it.
    QTest::addColumn<bool>("dryRun");
    QTest::newRow("Dry Run — Preview, then START DRY RUN") << true;
    QTest::newRow("Sort Photos, then RUN NOW") << false;
}

// A keyboard user starts a run from its button and confirms it in the
// sheet; once the run is over the keyboard is back on that button (it fell
// to the version badge in the header, 15 Tabs from the plan).
void TestRunFlow::focusReturnsToTheButtonThatStartedTheRun()
{
    QFETCH(bool, dryRun);
    ContentView *view = makeView();
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    QApplication::setActiveWindow(view);
    RunActionBar *bar = view->centerColumn()->runActionBar();
    RunActionButton *button = dryRun ? bar->dryRunButton() : bar->sortButton();
    // Focus is given with the Tab reason, as a keyboard user would reach the button, and QTRY
    // waits until the application reports it.
    button->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(button));
    // Space presses the focused button, which opens its sheet.
    QTest::keyClick(button, Qt::Key_Space);
    QWidget *sheet = view->context().sheets->openSheet(dryRun ? WindowState::Flag::showDryRunSheet
                                                              : WindowState::Flag::showRunSummary);
    QVERIFY(sheet && sheet->isVisible());
    // The sheet is made active so the Space on its run button is delivered there.
    QApplication::setActiveWindow(sheet);
    if (dryRun)
        QTest::keyClick(qobject_cast<DryRunConfirmSheet *>(sheet)->runButton(), Qt::Key_Space);
    else
        QTest::keyClick(qobject_cast<RunSummaryView *>(sheet)->runNowButton(), Qt::Key_Space);
    QTRY_VERIFY(!sheet->isVisible());
    QApplication::setActiveWindow(view);
    QTRY_VERIFY_WITH_TIMEOUT(!m_engine->isRunning(), 20000);
    // Focus can return only once the button is enabled again, so the test waits for both.
    QTRY_VERIFY(button->isEnabled());
    QTRY_COMPARE(view->focusWidget(), static_cast<QWidget *>(button));
}

void TestRunFlow::keyboardStaysPutAfterARunItDidNotStart_data()
{
    // Two ways the engine runs without the sort button: undoing the sort this test makes, and a
    // watch folder's run.
    QTest::addColumn<QString>("then");
    QTest::newRow("an undo") << "undo";
    QTest::newRow("a watch's run") << "watch";
}

// The button that started a run has the keyboard back when that run is
// over, and only then: an undo or a watch's run later leaves the keyboard
// where the user put it.
void TestRunFlow::keyboardStaysPutAfterARunItDidNotStart()
{
    QFETCH(QString, then);
    ContentView *view = makeView();
    view->settings()->setBool(Setting::dryRun, false);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    QApplication::setActiveWindow(view);
    RunActionBar *bar = view->centerColumn()->runActionBar();
    bar->sortButton()->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(bar->sortButton()));
    QTest::keyClick(bar->sortButton(), Qt::Key_Space);
    auto *sheet = qobject_cast<RunSummaryView *>(view->context().sheets->openSheet(WindowState::Flag::showRunSummary));
    QVERIFY(sheet && sheet->isVisible());
    QApplication::setActiveWindow(sheet);
    QTest::keyClick(sheet->runNowButton(), Qt::Key_Space);
    QTRY_VERIFY(!sheet->isVisible());
    QApplication::setActiveWindow(view);
    QTRY_VERIFY_WITH_TIMEOUT(!m_engine->isRunning(), 20000);
    // The first half: a run started from Sort Photos gives the keyboard back to that button.
    QTRY_COMPARE(view->focusWidget(), static_cast<QWidget *>(bar->sortButton()));

    // The user goes on elsewhere, to a control that stays enabled.
    QWidget *elsewhere = view->sourcesColumn()->addSourceButton();
    elsewhere->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(view->focusWidget(), elsewhere);
    // The spy counts running-flag changes from here on. Two or more means the later run started
    // and stopped.
    QSignalSpy running(m_engine.get(), &OrganizerEngine::isRunningChanged);
    // The deleter calls stop instead of delete, because the monitor comes from the window's
    // context. It stops the watch however the test returns.
    const auto stopper = [](WatchFolderMonitor *m) { m->stop(); };
    std::unique_ptr<WatchFolderMonitor, decltype(stopper)> watch(nullptr, stopper);
    if (then == QLatin1String("undo")) {
        // The sort above left exactly one undo manifest in out. Undoing it runs the engine without
        // any run button.
        const QList<UndoManifest> manifests = loadUndoManifests(path("out"));
        QCOMPARE(manifests.size(), 1);
        QFuture<QString> undo = m_engine->undoRun(manifests.first());
        QTRY_VERIFY_WITH_TIMEOUT(undo.isFinished(), 30000);
    } else {
        // A new photo under in gives the watch something to sort once it starts on in and out with
        // the current options.
        QVERIFY(writeFile(path("in/later/IMG_20230901_090000.jpg"), "a later photo"));
        watch.reset(view->context().watchMonitor);
        QVERIFY(watch->start(path("in"), path("out"), view->context().runs->buildOptions()));
    }
    QTRY_VERIFY_WITH_TIMEOUT(running.size() >= 2 && !m_engine->isRunning(), 60000);
    QVERIFY(bar->sortButton()->isEnabled());
    // Any queued focus change is delivered before the check, so a late move back to Sort Photos
    // would be caught.
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    QCOMPARE(view->focusWidget(), elsewhere);
}

void TestRunFlow::realRunIntoADestinationNotThere_data()
{
    // Each row gives the destination, a folder created empty first, how the sheet's first bullet
    // begins, and whether the photos get placed.
    QTest::addColumn<QString>("dest");
    QTest::addColumn<QString>("emptyFolder"); // made empty first: a drive's bare mount point
    QTest::addColumn<QString>("firstBullet"); // how the sheet's first bullet begins
    QTest::addColumn<bool>("sorted");
    // mpt stands for a bare mount point: it is present and empty, and its Photos child is missing.
    QTest::newRow("below an empty folder") << "mpt/Photos" << "mpt"
                                           << "The destination " << false;
    // gone does not exist at all.
    QTest::newRow("below a missing folder") << "gone/Library" << "" << "The destination " << false;
    // New Library's parent is the temporary folder, which holds in, out and the settings file, so
    // the folder is made and the sort goes ahead.
    QTest::newRow("new library") << "New Library" << "" << "Source files will be COPIED" << true;
}

// Sort Photos into a destination that is not there: the summary says why in
// red and nothing else, RUN NOW stays disabled with the keyboard on CANCEL,
// and a start that gets through all the same (a screen reader's press, a
// start made before the sheet had looked) places nothing, makes no folder
// and ends saying so, not as a finished sort. A new library's folder, whose
// parent stands and holds something, is made as a dry run would make it.
void TestRunFlow::realRunIntoADestinationNotThere()
{
    QFETCH(QString, dest);
    QFETCH(QString, emptyFolder);
    QFETCH(QString, firstBullet);
    QFETCH(bool, sorted);
    ContentView *view = makeView();
    view->settings()->setBool(Setting::dryRun, false);
    if (!emptyFolder.isEmpty())
        QVERIFY(QDir().mkpath(path(emptyFolder)));
    // Replaces out with the row's path before the window is shown.
    view->sources()->chooseDestination(path(dest));
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    QTest::mouseClick(view->centerColumn()->runActionBar()->sortButton(), Qt::LeftButton);
    auto *sheet = qobject_cast<RunSummaryView *>(view->context().sheets->openSheet(WindowState::Flag::showRunSummary));
    QVERIFY(sheet);
    QApplication::setActiveWindow(sheet);
    // What the sheet found at the destination leads its bullets (or, for a
    // new library, follows the first).
    const auto says = [&] {
        const QList<PreRunBullet> bullets = sheet->shownBullets();
        if (sorted)
            return bullets.size() > 1 && bullets.first().text.startsWith(firstBullet)
                   && bullets.at(1).text == QStringLiteral("The destination folder New Library does not exist yet — "
                                                           "the run makes it (a new library)");
        return !bullets.isEmpty() && bullets.first().text.startsWith(firstBullet)
               && bullets.first().colorHex == QLatin1String("C0392B");
    };
    QTRY_VERIFY(says());
    // Also waits for the estimate, so the state of RUN NOW is read once the sheet has everything.
    QTRY_VERIFY(sheet->estimate());
    QCOMPARE(sheet->runNowButton()->isEnabled(), sorted);
    if (sorted) {
        QTest::mouseClick(sheet->runNowButton(), Qt::LeftButton);
    } else {
        // The problem is the only bullet and names the full destination path. The subtitle says
        // nothing will be sorted, and focus sits on CANCEL.
        QCOMPARE(sheet->shownBullets().size(), 1);
        QVERIFY(sheet->shownBullets().first().text.contains(path(dest)));
        QCOMPARE(sheet->subtitle(), QStringLiteral("Nothing will be sorted: the destination folder is not there."));
        QTRY_COMPARE(sheet->focusWidget(), static_cast<QWidget *>(sheet->cancelButton()));
        // The file name tells the empty-mount-point case apart from the missing-parent case.
        QVERIFY(!saveWindowWithSheet(view, sheet, screenshotDir,
                                     emptyFolder.isEmpty() ? QStringLiteral("MainWindow_1280x860_runSheetNoParent")
                                                           : QStringLiteral("MainWindow_1280x860_runSheetNotThere"))
                     .isEmpty());
        // Started all the same: the engine refuses it.
        RunController *runs = view->context().runs;
        QVERIFY(runs->pendingRun());
        // Confirming the still-pending run by hand stands for a start that gets past the disabled
        // button; the engine has to refuse it.
        runs->confirmPendingRun(*runs->pendingRun());
    }
    // The sheet closes in both branches, by RUN NOW or by the confirmation made by hand.
    QTRY_VERIFY(!sheet->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!m_engine->isRunning(), 20000);
    // Only the new library is created and filled, and the two source photos stay under in for
    // every row.
    QCOMPARE(QFileInfo(path(dest)).isDir(), sorted);
    QCOMPARE(!filesUnder(path(dest)).isEmpty(), sorted);
    QCOMPARE(filesUnder(path("in")).size(), 2);
    if (sorted) {
        QCOMPARE(m_engine->statusText(), QStringLiteral("Done"));
        return;
    }
    // A refused run leaves the empty mount point empty and does not create the missing parent.
    if (!emptyFolder.isEmpty())
        QVERIFY(filesUnder(path(emptyFolder)).isEmpty() && QDir(path(emptyFolder)).isEmpty());
    else
        QVERIFY(!QFileInfo::exists(parentPath(path(dest))));
    // The run ends with the refusal text and saves no undo manifest, and the sidebar and header
    // show NOT STARTED in the warning colour.
    QCOMPARE(m_engine->statusText(), QStringLiteral("Not started — the destination folder is not there"));
    QVERIFY(m_engine->savedUndoManifest().isEmpty());
    StatisticsSection *stats = view->sidebarColumn()->statisticsSection();
    QCOMPARE(stats->stateLabel()->text(), QStringLiteral("NOT STARTED"));
    QCOMPARE(view->headerBar()->statusPill()->color(), Theme::warning());
}

void TestRunFlow::unwrittenPlanKeepsTheBanner_data()
{
    QTest::addColumn<int>("unreadable");
    QTest::addColumn<int>("corrupt");
    QTest::addColumn<bool>("unwritable");
    QTest::addColumn<QString>("message");
    const QString planNote = QStringLiteral("Preview plan not written: the destination folder is not there.");
    // The plan note wins over zero-byte and over unreadable files, but an unwritable destination
    // still wins over the plan note.
    QTest::newRow("over zero-byte files") << 0 << 2 << false << planNote;
    QTest::newRow("over unreadable files") << 3 << 0 << false << planNote;
    QTest::newRow("under a destination that cannot be written")
        << 0 << 2 << true << "The destination cannot be written: /media/card is on a read-only file system";
}

// A dry run whose plan could not be written keeps the one centre banner for
// the cause: the zero-byte or unreadable files it also found are in the
// log.
void TestRunFlow::unwrittenPlanKeepsTheBanner()
{
    QFETCH(int, unreadable);
    QFETCH(int, corrupt);
    QFETCH(bool, unwritable);
    QFETCH(QString, message);
    IntegrityReport report;
    report.totalScanned = 6;
    for (int i = 0; i < unreadable; ++i)
        report.unreadableFiles << QStringLiteral("/x/%1").arg(i);
    for (int i = 0; i < corrupt; ++i)
        report.suspectedCorrupt << QStringLiteral("%1.jpg").arg(i);
    if (unwritable)
        report.unwritableDestination = QStringLiteral("/media/card is on a read-only file system");
    // Two more arguments follow cancelled. The last is the plan note in lower case, which the
    // banner shows with a capital and a closing full stop: "preview plan not written: the
    // destination folder is not there" becomes "Preview plan not written: the destination folder
    // is not there."
    const auto banner = SummarySection::banner(false, report, 0, 0, std::nullopt, false, 0,
                                               QStringLiteral("preview plan not written: the destination folder "
                                                              "is not there"));
    QVERIFY(banner);
    QCOMPARE(banner->message, message);
}

void TestRunFlow::freeSpaceIsReadAgainWhenTheDriveMayHaveChanged_data()
{
    // Three events that each read the free space again.
    QTest::addColumn<QString>("when");
    QTest::newRow("the mounts change") << "mounts";
    QTest::newRow("the run summary opens") << "summary";
    QTest::newRow("the dry-run sheet opens") << "dry run";
}

// The destination's drive is plugged in after the free space was read (of
// the disk its empty mount point lies on): the short space of the drive is
// said once the mounts change or a run sheet opens, not only after a run
// failed on it.
void TestRunFlow::freeSpaceIsReadAgainWhenTheDriveMayHaveChanged()
{
    QFETCH(QString, when);
    ContentView *view = makeView();
    view->settings()->setBool(Setting::dryRun, false);
    DestinationSpace *space = view->context().space;
    // Stands for the disks: the internal one, then the drive.
    auto free = std::make_shared<std::atomic<qint64>>(900'000'000'000);
    // The reader is replaced by one that loads a shared atomic number, so the test can change the
    // disk underneath it. The shared pointer keeps the number alive for every copy of the reader.
    // The atomic is needed because the free space is asked off the GUI thread.
    space->setReader([free](const QString &) { return std::optional<qint64>(free->load()); });
    // refresh reads again with the new reader; 900,000,000,000 bytes is far more than the
    // 2,000,000,000 the estimate needs.
    space->refresh();
    QTRY_COMPARE(space->freeBytes(), std::optional<qint64>(900'000'000'000));
    // The estimator returns the same 2 GB estimate, so a sheet opened later keeps it.
    view->context().runs->setEstimator([](const QStringList &, const Options &) {
        return QtFuture::makeReadyFuture(RunEstimate{9, 2'000'000'000, 4});
    });
    // The estimate is set directly so the banner is decided now: with 900 GB free there is none.
    view->state()->setEstimate(RunEstimate{9, 2'000'000'000, 4});
    SummarySection *summary = view->centerColumn()->summarySection();
    QVERIFY(!summary->bannerBox()->isVisibleTo(summary));

    free->store(1'000'000'000); // the drive is plugged in
    // 1,000,000,000 bytes free against 2,000,000,000 needed gives this text.
    const QString warning = QStringLiteral("Only 1.0 GB free — need 2.0 GB");
    if (when == QLatin1String("mounts")) {
        auto *mounts = view->findChild<MountWatcher *>();
        QVERIFY(mounts);
        // Emits mountsChanged by name, as a real change of the mounts would; a signal can be
        // invoked this way.
        QMetaObject::invokeMethod(mounts, "mountsChanged");
    } else if (when == QLatin1String("summary")) {
        // Opening the summary for Sort Photos reads the space again, and the summary's first
        // bullet leads with the warning.
        view->context().runs->startSort();
        auto *sheet = qobject_cast<RunSummaryView *>(view->context().sheets->openSheet(WindowState::Flag::showRunSummary));
        QVERIFY(sheet);
        QTRY_VERIFY(!sheet->shownBullets().isEmpty() && sheet->shownBullets().first().text.startsWith(warning));
        sheet->close();
    } else {
        // Opening the dry-run sheet reads the space again as well.
        view->context().runs->setDryRunSheetShown(true);
        QVERIFY(view->context().sheets->openSheet(WindowState::Flag::showDryRunSheet));
    }
    // In every row, the centre banner ends up showing the new warning.
    QTRY_VERIFY(summary->bannerBox()->isVisibleTo(summary) && summary->bannerText()->text() == warning);
}

void TestRunFlow::screenshots()
{
    ContentView *view = makeView();
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    // An estimate of 1204 files, 3,840,000,000 bytes and 185 seconds, set directly.
    view->state()->setEstimate(RunEstimate{1204, 3'840'000'000, 185});
    {
        // The job posts one update for a run about a third of the way through: 412 plan rows, of
        // which every 40th (i = 0, 40, … 400, eleven rows) is a weak-date skip, 34% progress, and
        // 1.31 GB done at 48.2 MB/s. The picture is taken while the job holds the engine.
        HeldJob job(*m_engine, [this](JobContext &c) {
            const QString in = path("in");
            c.post([in](EngineUpdates &e) {
                QList<PlanRow> rows;
                for (int i = 0; i < 412; ++i) {
                    PlanRow row;
                    row.source = in + QStringLiteral("/trip/IMG_%1.jpg").arg(i);
                    row.action = i % 40 == 0 ? QStringLiteral("SKIP (weak date)->") : QStringLiteral("COPY->");
                    rows.append(row);
                }
                e.appendPreviewRows(rows);
                e.setStatusText(QStringLiteral("412 of 1204 — ETA 2m 05s"));
                e.setProgress(0.34);
                e.setBytesProcessed(1'310'000'000);
                e.setBytesPerSecond(48'200'000);
                IntegrityReport report;
                report.totalScanned = 1204;
                e.setIntegrityReport(report);
            });
        });
        QVERIFY(!Screenshot::save(view, screenshotDir, QStringLiteral("ContentView_progress")).isEmpty());
    }

    // A real run to its end.
    published(*m_engine).setStatusText(QString());
    RunController *runs = view->context().runs;
    runs->startSort();
    runs->confirmPendingRun(*runs->pendingRun());
    QTRY_VERIFY_WITH_TIMEOUT(!m_engine->isRunning(), 20000);
    // Once the real run has ended, the finished window is pictured.
    QVERIFY(!Screenshot::save(view, screenshotDir, QStringLiteral("ContentView_done")).isEmpty());
}

// QTEST_MAIN creates the application object and runs every test slot. The moc include is needed
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestRunFlow)
#include "tst_runflow.moc"

