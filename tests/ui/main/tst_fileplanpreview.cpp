// The file plan preview: where NEW EVENT dividers fall, the header's count,
// cap notice and POP OUT, the empty states with the dry-run prompt, the
// inspector opened from a row, and a plan (with its tiles and banner) that
// says so once the settings it was made with have changed.

#include "Animations.h"
#include "CenterColumn.h"
#include "ContentView.h"
#include "EngineTestAccess.h"
#include "EXIFViewerSheet.h"
#include "FilePlanList.h"
#include "FilePlanPanel.h"
#include "FilePlanRow.h"
#include "FlatButton.h"
#include "HeldJob.h"
#include "OrganizerEngine.h"
#include "PlanFreshness.h"
#include "PlanPreviewModel.h"
#include "PlanPreviewRow.h"
#include "RunController.h"
#include "Screenshot.h"
#include "RenameRulesStore.h"
#include "SettingsStore.h"
#include "SourceStore.h"
#include "StatCard.h"
#include "SummarySection.h"
#include "TestFiles.h"
#include "Theme.h"
#include "WindowState.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Screenshots go to the same folder under the build directory as the content-view tests use.
const QString screenshotDir = QStringLiteral(BRINDELL_BINARY_DIR "/screenshots");

// Builds a preview row for a file of the given name: source and destination in fixed folders, a
// copy action, and the date repeated in the decision text. Only the name, the date and the camera
// vary between rows.
PlanRow planRow(const QString &name, const QString &date, const QString &camera = QStringLiteral("Canon EOS R5"))
{
    PlanRow row;
    row.source = QStringLiteral("/media/card/DCIM/100CANON/") + name;
    row.destination = QStringLiteral("/home/me/Pictures/Sorted/2024/2024-05 Lisbon/") + name;
    row.action = QStringLiteral("COPY->");
    row.resolvedDate = date;
    row.cameraModel = camera;
    row.decision = QStringLiteral("EXIF strong ") + date;
    return row;
}

// Returns one row per date in the given order, named IMG_0.JPG, IMG_1.JPG and so on, so no two
// names collide.
QList<PlanRow> rowsDated(const QStringList &dates)
{
    QList<PlanRow> rows;
    for (int i = 0; i < dates.size(); ++i)
        rows.append(planRow(QStringLiteral("IMG_%1.JPG").arg(i), dates.at(i)));
    return rows;
}

} // namespace

using IndexSet = QSet<int>;

// Unlike the content-view tests, every test here starts with the window already built and shown by
// init. The window's open-window action records identifiers in m_opened instead of opening
// anything.
class TestFilePlanPreview : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void eventBoundaries_data();
    void eventBoundaries();
    void dividersFollowAppendedRows();
    void headerCountCapAndPopOut();
    void emptyStatesAndPrompt();
    void rowOpensTheInspector();
    void staleAfterTheSettingsChange_data();
    void staleAfterTheSettingsChange();
    void realSortIsNeverStale();
    void sidecarsAreCountedApartFromTheFiles();
    void screenshot();
    void screenshotStale();

private:
    // Looked up from the view on each call, so they follow the view that init rebuilds.
    FilePlanPanel *panel() const { return m_view->centerColumn()->filePlanPanel(); }
    SummarySection *summary() const { return m_view->centerColumn()->summarySection(); }
    // Three photos in two folders, a destination, and a dry run of them
    // through the window (with its estimate) that has ended.
    void dryRunOfThreePhotos();
    // Runs a dry run over the current sources, then waits until it has ended and produced an
    // estimate and exactly three rows.
    void dryRunAgain();
    // What says the plan belongs to other settings: the notice over the rows,
    // the dim tiles of the plan and the banner, the notice and the banner
    // saying `text` (the dry-run prompt unless given).
    bool planSaysStale(const QString &text = PlanFreshness::staleText()) const;
    // The notice over the rows, the banner or a dim tile of the plan says so.
    bool anyStaleSign() const;
    // Whether the estimate's tiles (files, size, time) are dim.
    bool estimateTilesDim() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<OrganizerEngine> m_engine;
    std::unique_ptr<ContentView> m_view;
    // Identifiers the view asked to open in a separate window; init clears them.
    QStringList m_opened;
};

void TestFilePlanPreview::initTestCase()
{
    // The same setup as the content-view tests: the theme colours are in place and animations are
    // off for the whole run.
    Theme::applyApplicationLook(*qApp);
    Animations::setEnabled(false);
}

void TestFilePlanPreview::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_engine = std::make_unique<OrganizerEngine>();
    m_opened.clear();
    // The settings store is handed to the view, and its file lives in the test's temporary
    // directory, so nothing carries over between tests.
    auto *store = new SettingsStore(m_dir->filePath(QStringLiteral("settings.ini")));
    // No first-run wizard over the window: its controls are held behind it.
    store->setBool(Setting::hasCompletedWizard, true);
    m_view = std::make_unique<ContentView>(
        m_engine.get(), [this](const QString &identifier) { m_opened.append(identifier); }, nullptr, store);
    m_view->resize(1280, 860);
    m_view->show();
    // If the window never appears, init fails and the test function does not run.
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void TestFilePlanPreview::cleanup()
{
    // The view is reset before the engine because it holds a raw pointer to the engine.
    m_view.reset();
    m_engine.reset();
}

// A row starts a new event when its date is more than the gap after the last readable date before
// it: exactly 4 h is not a start, but 4 h and 1 s is. Row 0 never starts an event, a date earlier
// than the last does not, and an unreadable date neither starts one nor counts as the last. In the
// final row: 10:00, three unreadable dates, 12:00 (2 h later, no), then 01:00 the next day (13 h
// later), so index 5 starts an event.
void TestFilePlanPreview::eventBoundaries_data()
{
    QTest::addColumn<QStringList>("dates");
    QTest::addColumn<IndexSet>("starts");

    QTest::newRow("no rows") << QStringList() << IndexSet();
    QTest::newRow("one row") << QStringList{QStringLiteral("2024-05-14 10:00:00")} << IndexSet();
    QTest::newRow("exactly 4 h") << QStringList{QStringLiteral("2024-05-14 10:00:00"),
                                                QStringLiteral("2024-05-14 14:00:00")}
                                 << IndexSet();
    QTest::newRow("4 h and 1 s") << QStringList{QStringLiteral("2024-05-14 10:00:00"),
                                                QStringLiteral("2024-05-14 14:00:01")}
                                 << IndexSet{1};
    QTest::newRow("over midnight") << QStringList{QStringLiteral("2024-05-14 22:00:00"),
                                                  QStringLiteral("2024-05-15 02:30:00")}
                                   << IndexSet{1};
    QTest::newRow("going back never counts")
        << QStringList{QStringLiteral("2024-05-14 10:00:00"), QStringLiteral("2024-05-14 20:00:00"),
                       QStringLiteral("2024-05-14 09:00:00")}
        << IndexSet{1};
    QTest::newRow("unreadable row between")
        << QStringList{QStringLiteral("2024-05-14 10:00:00"), QStringLiteral("unknown"),
                       QStringLiteral("2024-05-14 15:00:00")}
        << IndexSet{2};
    QTest::newRow("first unreadable")
        << QStringList{QString(), QStringLiteral("2024-05-14 10:00:00"), QStringLiteral("2024-05-14 15:00:00")}
        << IndexSet{2};
    QTest::newRow("other separators, a day that does not exist, an hour past 23: unreadable")
        << QStringList{QStringLiteral("2024-05-14 10:00:00"), QStringLiteral("2024/05/14 20:00:00"),
                       QStringLiteral("2024-02-30 20:00:00"), QStringLiteral("2024-05-14 25:00:00"),
                       QStringLiteral("2024-05-14 12:00:00"), QStringLiteral("2024-05-15 01:00:00")}
        << IndexSet{5};
}

void TestFilePlanPreview::eventBoundaries()
{
    QFETCH(QStringList, dates);
    QFETCH(IndexSet, starts);
    // The static function is checked on the whole list first.
    QCOMPARE(PlanPreviewModel::newEventRowIndexes(rowsDated(dates), PlanPreviewModel::eventGapHours), starts);

    // The same rows reaching the preview one at a time mark the same rows,
    // and only those rows are taller by the divider.
    for (const PlanRow &row : rowsDated(dates))
        published(*m_engine).appendPreviewRows({row});
    PlanPreviewModel *model = panel()->model();
    QCOMPARE(model->rowCount(), dates.size());
    FilePlanList *list = panel()->list();
    QStyleOptionViewItem option;
    option.widget = list;
    for (int i = 0; i < dates.size(); ++i) {
        QCOMPARE(model->isEventStart(i), starts.contains(i));
        const int height = list->itemDelegate()->sizeHint(option, model->index(i)).height();
        // Every row is rowHeight() + 1 high, and an event start adds dividerHeight() for its
        // divider.
        QCOMPARE(height, FilePlanRow::rowHeight() + 1 + (starts.contains(i) ? PlanPreviewRow::dividerHeight() : 0));
    }
}

void TestFilePlanPreview::dividersFollowAppendedRows()
{
    // A batch whose first row continues the last event, then one that
    // starts a new event across the batch boundary.
    published(*m_engine).appendPreviewRows(
        rowsDated({QStringLiteral("2024-05-14 10:00:00"), QStringLiteral("2024-05-14 11:00:00")}));
    // In the second batch, 15:00 is exactly 4 h after 11:00, so it is not a start. 19:00:01 is 4 h
    // and 1 s after 15:00, so row 3 is the only start.
    published(*m_engine).appendPreviewRows(
        rowsDated({QStringLiteral("2024-05-14 15:00:00"), QStringLiteral("2024-05-14 19:00:01")}));
    QList<bool> flags;
    for (int i = 0; i < 4; ++i)
        flags.append(panel()->model()->isEventStart(i));
    QCOMPARE(flags, (QList<bool>{false, false, false, true}));
    // The row's accessible text begins with "New event", so the divider is announced as well as
    // drawn.
    QVERIFY(panel()->model()->index(3).data(Qt::AccessibleTextRole).toString().startsWith(QStringLiteral("New event")));

    // A new run starts over.
    EngineTestAccess::resetRunState(*m_engine);
    published(*m_engine).appendPreviewRows(rowsDated({QStringLiteral("2024-05-15 03:00:00")}));
    QVERIFY(!panel()->model()->isEventStart(0));
}

void TestFilePlanPreview::headerCountCapAndPopOut()
{
    FlatButton *popOut = panel()->popOutButton();
    // With no rows, POP OUT is disabled and its tooltip asks for a dry run first.
    QVERIFY(!popOut->isEnabled());
    QCOMPARE(popOut->toolTip(), QStringLiteral("Run a Dry Run first to populate the file plan"));
    QCOMPARE(panel()->countLabel()->text(), QStringLiteral("0 files"));

    published(*m_engine).appendPreviewRows(rowsDated({QStringLiteral("2024-05-14 10:00:00")}));
    // A single row is counted in the singular.
    QCOMPARE(panel()->countLabel()->text(), QStringLiteral("1 file"));
    published(*m_engine).appendPreviewRows(
        rowsDated({QStringLiteral("2024-05-14 10:01:00"), QStringLiteral("2024-05-14 10:02:00")}));
    QCOMPARE(panel()->countLabel()->text(), QStringLiteral("3 files"));
    // The button is enabled once there are rows, with a tooltip describing the separate window.
    QVERIFY(popOut->isEnabled());
    QCOMPARE(popOut->toolTip(), QStringLiteral("Open file plan in separate window"));
    QTest::mouseClick(popOut, Qt::LeftButton);
    // The click reaches the open-window action from init with the identifier "file-plan".
    QCOMPARE(m_opened, QStringList{QStringLiteral("file-plan")});

    // Exactly 5,000 rows, none left out: the plain count, no grouping.
    QList<PlanRow> many;
    // Starting at 3, the loop tops up the three rows already present to exactly maxPreviewRows.
    for (int i = 3; i < OrganizerEngine::maxPreviewRows; ++i)
        many.append(planRow(QStringLiteral("IMG_%1.JPG").arg(i), QStringLiteral("2024-05-14 11:00:00")));
    published(*m_engine).appendPreviewRows(many);
    QVERIFY(panel()->countLabel()->isVisible());
    QVERIFY(!panel()->capNotice()->isVisible());
    QCOMPARE(panel()->countLabel()->text(), QStringLiteral("5000 files"));

    // One more is left out: the cap notice with the files scanned.
    published(*m_engine).setTotalFilesScanned(7250);
    published(*m_engine).appendPreviewRows(
        {planRow(QStringLiteral("IMG_X.JPG"), QStringLiteral("2024-05-14 11:00:00"))});
    // The row past the cap is left out, and the count label gives way to the cap notice.
    QVERIFY(!panel()->countLabel()->isVisible());
    QVERIFY(panel()->capNotice()->isVisible());
    QCOMPARE(panel()->capLabel()->text(), QStringLiteral("Showing 5,000 of 7250 — full plan in CSV"));
}

void TestFilePlanPreview::emptyStatesAndPrompt()
{
    // With no rows and no run, the body shows the idle page and the dry-run prompt is disabled.
    QCOMPARE(panel()->currentBody(), panel()->idlePage());
    FlatButton *prompt = panel()->promptButton();
    QVERIFY(!prompt->isEnabled());

    // A destination alone is not enough.
    m_view->settings()->setText(Setting::destPath, m_dir->path());
    QVERIFY(!prompt->isEnabled());
    // The prompt needs a source as well as a destination; here the temporary directory serves as
    // both.
    m_view->sources()->addSource(m_dir->path());
    QVERIFY(prompt->isEnabled());
    QTest::mouseClick(prompt, Qt::LeftButton);
    // Clicking the prompt raises the dry-run sheet flag, and the test lowers it again itself.
    QVERIFY(m_view->state()->flag(WindowState::Flag::showDryRunSheet));
    m_view->state()->setFlag(WindowState::Flag::showDryRunSheet, false);

    {
        // While a run builds the plan.
        HeldJob job(*m_engine);
        // A running job with no rows yet shows the building page; the first row replaces it with
        // the list.
        QCOMPARE(panel()->currentBody(), panel()->buildingPage());
        published(*m_engine).appendPreviewRows(rowsDated({QStringLiteral("2024-05-14 10:00:00")}));
        QCOMPARE(panel()->currentBody(), static_cast<QWidget *>(panel()->list()));
    }
    // The rows stay after the run.
    QCOMPARE(panel()->currentBody(), static_cast<QWidget *>(panel()->list()));
}

void TestFilePlanPreview::rowOpensTheInspector()
{
    published(*m_engine).appendPreviewRows(
        rowsDated({QStringLiteral("2024-05-14 10:00:00"), QStringLiteral("2024-05-14 18:00:00")}));
    FilePlanList *list = panel()->list();
    // The list is scrolled to the top so that the second row's rectangle lies inside the viewport
    // when it is clicked.
    list->scrollToTop();
    const QRect second = list->visualRect(panel()->model()->index(1));
    // A click in the middle of row 1 opens the inspector for that row's source file.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    QPointer<EXIFViewerSheet> sheet = panel()->inspector();
    QVERIFY(sheet);
    QCOMPARE(sheet->sourcePath(), panel()->model()->row(1).source);
    // The inspector is window-modal and deleted on close, so closing it is enough to end it.
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    QVERIFY(sheet->testAttribute(Qt::WA_DeleteOnClose));

    // One inspector at a time; closing it lets the next row open a new one.
    panel()->inspectPlanRow(panel()->model()->row(0));
    QCOMPARE(panel()->inspector(), sheet.data());
    sheet->close();
    // The QPointer becomes null once the sheet is deleted; the deletion happens some time after
    // the close, hence QTRY.
    QTRY_VERIFY(!sheet);
    panel()->inspectPlanRow(panel()->model()->row(0));
    QVERIFY(panel()->inspector());
    QCOMPARE(panel()->inspector()->sourcePath(), panel()->model()->row(0).source);
    panel()->inspector()->close();
}

void TestFilePlanPreview::dryRunOfThreePhotos()
{
    // Two photos in one folder and one in another, all under a single source folder; the
    // destination folder is created empty beside it.
    const QString in = m_dir->filePath(QStringLiteral("Pictures"));
    QVERIFY(writeFile(in + QStringLiteral("/Lisbon 2024/IMG_20240514_101112.jpg"), "first photo"));
    QVERIFY(writeFile(in + QStringLiteral("/Lisbon 2024/IMG_20240514_201500.jpg"), "second photo"));
    QVERIFY(writeFile(in + QStringLiteral("/Garden/IMG_20240601_090000.jpg"), "third photo"));
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("Sorted"))));
    m_view->settings()->setBool(Setting::hasCompletedWizard, true);
    m_view->sources()->addSource(in);
    // The destination is chosen through the source store, the same store the stale tests later
    // clear it through.
    m_view->sources()->chooseDestination(m_dir->filePath(QStringLiteral("Sorted")));
    dryRunAgain();
}

void TestFilePlanPreview::dryRunAgain()
{
    // The estimate is cleared first so that the wait below ends only on this run's estimate, not
    // on one left by an earlier run.
    m_view->state()->setEstimate(std::nullopt);
    m_view->context().runs->startDryRun();
    // The run has already started by the time startDryRun returns.
    QVERIFY(m_engine->isRunning());
    // Allows up to 20 s for the scan to end and the estimate to arrive.
    QTRY_VERIFY_WITH_TIMEOUT(!m_engine->isRunning() && m_view->state()->estimate(), 20000);
    // The three photos give three plan rows.
    QCOMPARE(panel()->model()->rowCount(), 3);
}

// Returns true only when all three signs agree. When they disagree, the warning shows which one
// differs, so a failing data row points at it. isVisibleTo checks visibility relative to the panel
// or the section, not whether the window is on screen.
bool TestFilePlanPreview::planSaysStale(const QString &text) const
{
    // Skipped and Duplicates come from the plan.
    const bool tilesDim = summary()->tiles().at(3)->isStale() && summary()->tiles().at(4)->isStale();
    const bool notice =
        panel()->staleNotice()->isVisibleTo(panel()) && panel()->staleNoticeText()->text() == text;
    const bool banner = summary()->bannerBox()->isVisibleTo(summary()) && summary()->bannerText()->text() == text;
    if (notice != tilesDim || notice != banner)
        qWarning("notice %d, tiles %d, banner %d (%s)", notice, tilesDim, banner,
                 qPrintable(summary()->bannerText()->text()));
    return notice && tilesDim && banner;
}

// Any single sign counts: a dim plan tile, the visible notice, or a banner starting with "Settings
// changed". The run's own banner is therefore not counted.
bool TestFilePlanPreview::anyStaleSign() const
{
    const bool dim = summary()->tiles().at(3)->isStale() || summary()->tiles().at(4)->isStale();
    const QString banner = summary()->bannerBox()->isVisibleTo(summary()) ? summary()->bannerText()->text() : QString();
    return dim || panel()->staleNotice()->isVisibleTo(panel()) || banner.startsWith(QStringLiteral("Settings changed"));
}

// Tiles 0 to 2 hold the estimate's file count, size and time.
bool TestFilePlanPreview::estimateTilesDim() const
{
    const QList<StatCard *> tiles = summary()->tiles();
    return tiles.at(0)->isStale() && tiles.at(1)->isStale() && tiles.at(2)->isStale();
}

// stale says whether the plan is marked. estimateStale is true only for changes to the sources or
// the file kinds. text is staleText while a dry run can still be started, and stalePlanText once
// the change takes away the source, the destination or every file kind.
void TestFilePlanPreview::staleAfterTheSettingsChange_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("stale");
    // The estimate counted the files of the sources: it holds while they and
    // the kinds of file stay.
    QTest::addColumn<bool>("estimateStale");
    // What the notice and the banner say: the dry-run prompt only while a dry
    // run can be started.
    QTest::addColumn<QString>("text");
    const QString again = PlanFreshness::staleText();
    const QString cannot = PlanFreshness::stalePlanText();
    QTest::newRow("another source") << "source" << true << true << again;
    QTest::newRow("source removed") << "no source" << true << true << cannot;
    QTest::newRow("destination") << "destination" << true << false << again;
    QTest::newRow("destination cleared") << "no destination" << true << false << cannot;
    QTest::newRow("naming style") << "naming" << true << false << again;
    QTest::newRow("file kinds") << "kinds" << true << true << again;
    QTest::newRow("every file kind off") << "no kinds" << true << true << cannot;
    // Every option that shapes the plan counts, not only the ones above.
    QTest::newRow("move originals") << "move" << true << false << again;
    QTest::newRow("conflict policy") << "conflict" << true << false << again;
    QTest::newRow("rename rule") << "rule" << true << false << again;
    QTest::newRow("duplicate action") << "duplicates" << true << false << again;
    QTest::newRow("RAW+JPEG pairing") << "pairs" << true << false << again;
    QTest::newRow("date parsing") << "dates" << true << false << again;
    QTest::newRow("ExifTool use") << "exiftool" << true << false << again;
    // Verification after copy does not shape the plan, so nothing is marked.
    QTest::newRow("an option outside the plan") << "verify" << false << false << "";
    // A change that is undone leaves the plan as fresh as before.
    QTest::newRow("changed and changed back") << "back" << false << false << "";
}

// After a dry run, a change of what the plan depends on marks the plan, the
// tiles and the banner until the next dry run; a change of anything else,
// or one undone, does not.
void TestFilePlanPreview::staleAfterTheSettingsChange()
{
    QFETCH(QString, change);
    QFETCH(bool, stale);
    QFETCH(bool, estimateStale);
    QFETCH(QString, text);
    // Each row starts from a finished dry run with no stale sign and a banner reporting the
    // integrity check.
    dryRunOfThreePhotos();
    QVERIFY(!planSaysStale());
    QVERIFY(summary()->bannerText()->text().startsWith(QStringLiteral("Integrity check passed")));

    SettingsStore *settings = m_view->settings();
    SourceStore *sources = m_view->sources();
    // The first source is taken before the change, so "no source" removes the only source there
    // is.
    const QString firstSource = sources->firstSourcePath();
    if (change == QLatin1String("source")) {
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("Scans"))));
        sources->addSource(m_dir->filePath(QStringLiteral("Scans")));
    } else if (change == QLatin1String("no source")) {
        sources->removeSource(firstSource);
    } else if (change == QLatin1String("destination")) {
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("Other"))));
        sources->chooseDestination(m_dir->filePath(QStringLiteral("Other")));
    } else if (change == QLatin1String("no destination")) {
        sources->clearDestination();
    } else if (change == QLatin1String("no kinds")) {
        // With all three kinds off there is nothing to include, so no dry run can start.
        for (Setting kind : {Setting::includeImages, Setting::includeVideos, Setting::includeOther})
            settings->setBool(kind, false);
    } else if (change == QLatin1String("naming")) {
        settings->setText(Setting::namingStyle, QStringLiteral("archival"));
    } else if (change == QLatin1String("kinds")) {
        // Toggled from its current value, so it counts as a change whatever the default is.
        settings->setBool(Setting::includeOther, !settings->boolValue(Setting::includeOther));
    } else if (change == QLatin1String("move")) {
        settings->setBool(Setting::moveOriginals, !settings->boolValue(Setting::moveOriginals));
    } else if (change == QLatin1String("conflict") || change == QLatin1String("duplicates")) {
        const Setting setting = change == QLatin1String("conflict") ? Setting::conflictPolicy : Setting::duplicateAction;
        const QStringList choices = SettingsStore::row(setting).choices;
        const QString now = settings->textValue(setting);
        // Moves to the next choice, wrapping from the last to the first. indexOf gives −1 for a
        // value not in the list, which picks the first choice.
        settings->setText(setting, choices.at((choices.indexOf(now) + 1) % choices.size()));
    } else if (change == QLatin1String("rule")) {
        // A rename rule is added through the window's rename-rule store, which must accept it.
        QVERIFY(m_view->context().renameRules->add(QStringLiteral("in"), QStringLiteral("Holiday")));
    } else if (change == QLatin1String("pairs")) {
        settings->setBool(Setting::keepRawJpegPairs, !settings->boolValue(Setting::keepRawJpegPairs));
    } else if (change == QLatin1String("dates")) {
        settings->setBool(Setting::parseNameDates, !settings->boolValue(Setting::parseNameDates));
    } else if (change == QLatin1String("exiftool")) {
        settings->setBool(Setting::useExifImages, !settings->boolValue(Setting::useExifImages));
    } else if (change == QLatin1String("verify")) {
        settings->setBool(Setting::verifyAfterCopy, !settings->boolValue(Setting::verifyAfterCopy));
    } else if (change == QLatin1String("back")) {
        // This makes the plan stale; setting it back to "recommended", the value the dry run is
        // expected to have used, makes the plan fresh again.
        settings->setText(Setting::namingStyle, QStringLiteral("archival"));
        QVERIFY(planSaysStale());
        settings->setText(Setting::namingStyle, QStringLiteral("recommended"));
    }
    // For rows where nothing is marked, the text column is empty, so the default prompt text is
    // passed; planSaysStale is false either way.
    QCOMPARE(planSaysStale(stale ? text : PlanFreshness::staleText()), stale);
    QCOMPARE(estimateTilesDim(), estimateStale);
    QCOMPARE(panel()->model()->rowCount(), 3); // the rows stay, marked

    // The next dry run belongs to the settings as they are.
    if (text == PlanFreshness::stalePlanText())
        return;
    // A new dry run clears every sign, including the dim estimate tiles.
    dryRunAgain();
    QVERIFY(!planSaysStale());
    QVERIFY(!estimateTilesDim());
}

// The rows of a real sort tell what was done: a change of the settings
// after it neither marks them nor covers the run's own banner.
void TestFilePlanPreview::realSortIsNeverStale()
{
    dryRunOfThreePhotos();
    // With dry run off, startSort does a real sort, which waits as a pending run until it is
    // confirmed.
    m_view->settings()->setBool(Setting::dryRun, false);
    RunController *runs = m_view->context().runs;
    runs->startSort();
    QVERIFY(runs->pendingRun());
    runs->confirmPendingRun(*runs->pendingRun());
    // Allows up to 30 s for the real copy of the three files.
    QTRY_VERIFY_WITH_TIMEOUT(!m_engine->isRunning(), 30000);
    // All three files were placed.
    QCOMPARE(m_engine->placedCount(), 3);
    QCOMPARE(panel()->model()->rowCount(), 3);

    // A naming change, a new source and a cleared destination each leave the rows unmarked.
    m_view->settings()->setText(Setting::namingStyle, QStringLiteral("archival"));
    QVERIFY(!anyStaleSign());
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("Scans"))));
    m_view->sources()->addSource(m_dir->filePath(QStringLiteral("Scans")));
    QVERIFY(!anyStaleSign());
    m_view->sources()->clearDestination();
    QVERIFY(!anyStaleSign());
    // The sort's own banner stays in place.
    QVERIFY2(summary()->bannerText()->text().startsWith(QStringLiteral("Integrity check passed")),
             qPrintable(summary()->bannerText()->text()));
}

// The rows of sidecars that go with their photos are said apart in the
// header, as the estimate counts them apart: the files agree with the tile.
void TestFilePlanPreview::sidecarsAreCountedApartFromTheFiles()
{
    // An estimate of two files is set directly, so the tile shows 2 without a run.
    RunEstimate estimate;
    estimate.fileCount = 2;
    estimate.totalBytes = 9'000'000;
    estimate.estimatedSeconds = 3;
    m_view->state()->setEstimate(estimate);
    QList<PlanRow> rows = {
        planRow(QStringLiteral("IMG_0412.CR2"), QStringLiteral("2024-05-14 10:11:12")),
        planRow(QStringLiteral("IMG_0412.xmp"), QStringLiteral("2024-05-14 10:11:12")),
        planRow(QStringLiteral("IMG_0413.JPG"), QStringLiteral("2024-05-14 10:15:40")),
    };
    // The second row's decision text marks it as the sidecar of the first.
    rows[1].decision = QStringLiteral("sidecar of IMG_0412.CR2");
    published(*m_engine).appendPreviewRows(rows);
    // Two files plus the one sidecar, matching the files tile.
    QCOMPARE(panel()->countLabel()->text(), QStringLiteral("2 files + 1 sidecar"));
    QCOMPARE(summary()->tiles().first()->value(), QStringLiteral("2"));
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    // Posted events are flushed so the label has its final width before it is measured.
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    // The label is at least as wide as its text needs, so the longer text is not cut off.
    QVERIFY(panel()->countLabel()->width() >= panel()->countLabel()->sizeHint().width());
    QVERIFY(!Screenshot::save(m_view->centerColumn(), screenshotDir, QStringLiteral("PlanPreview_sidecars")).isEmpty());
}

void TestFilePlanPreview::screenshot()
{
    QList<PlanRow> rows = {
        planRow(QStringLiteral("IMG_0412.JPG"), QStringLiteral("2024-05-14 10:11:12")),
        planRow(QStringLiteral("IMG_0413.JPG"), QStringLiteral("2024-05-14 10:15:40")),
        planRow(QStringLiteral("IMG_0414.JPG"), QStringLiteral("2024-05-14 11:02:03")),
        planRow(QStringLiteral("PXL_20240514_201500.jpg"), QStringLiteral("2024-05-14 20:15:00"), QStringLiteral("Pixel 8")),
        planRow(QStringLiteral("PXL_20240514_201502.jpg"), QStringLiteral("2024-05-14 20:15:02"), QStringLiteral("Pixel 8")),
    };
    // One skipped row and two duplicates give the screenshot rows of different kinds.
    rows[2].action = QStringLiteral("SKIP");
    published(*m_engine).appendPreviewRows(rows);
    published(*m_engine).setDuplicateDestPaths({rows[1].destination, rows[4].destination});
    // Row 3 at 20:15 is more than 9 h after 11:02:03, so it starts an event.
    QVERIFY(panel()->model()->isEventStart(3));

    // A bare frame in the background colour holds a second FilePlanPanel built on the window's
    // context, so the shot shows just the panel. The frame has no parent, so the test deletes it
    // itself.
    auto *frame = new QWidget;
    frame->setAutoFillBackground(true);
    QPalette p = frame->palette();
    p.setColor(QPalette::Window, Theme::background());
    frame->setPalette(p);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new FilePlanPanel(m_view->context(), frame));
    frame->resize(960, 460);
    frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    // The frame is given focus before the shot.
    frame->setFocusPolicy(Qt::StrongFocus);
    frame->setFocus();
    QVERIFY(!Screenshot::save(frame, screenshotDir, QStringLiteral("FilePlanPreview")).isEmpty());
    delete frame;
}

// The centre column after a dry run whose source list has changed since.
void TestFilePlanPreview::screenshotStale()
{
    dryRunOfThreePhotos();
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("Phone backup"))));
    // A new source added after the dry run makes the plan stale, with the dry-run prompt.
    m_view->sources()->addSource(m_dir->filePath(QStringLiteral("Phone backup")));
    QVERIFY(planSaysStale());
    QVERIFY(!Screenshot::save(m_view->centerColumn(), screenshotDir, QStringLiteral("PlanPreview_stale")).isEmpty());

    // Without a destination no dry run can be started, and none is asked for.
    m_view->sources()->clearDestination();
    // Without a destination, the text is stalePlanText instead of the prompt.
    QVERIFY(planSaysStale(PlanFreshness::stalePlanText()));
    QVERIFY(!Screenshot::save(m_view->centerColumn(), screenshotDir, QStringLiteral("PlanPreview_stale_noDestination"))
                 .isEmpty());
}

QTEST_MAIN(TestFilePlanPreview)
#include "tst_fileplanpreview.moc"
