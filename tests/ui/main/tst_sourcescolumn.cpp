// The left column of the main window: adding several source folders at once,
// removing and clearing them, the destination row, the free-space warning,
// the ExifTool notice with its install guide, and the settings summary
// following every setting and list it reads.

#include "Animations.h"
#include "ConfigSummary.h"
#include "ElidedLabel.h"
#include "ContentView.h"
#include "DesktopSeams.h"
#include "EngineTestAccess.h"
#include "ExifTool.h"
#include "ExifToolNotice.h"
#include "FlatButton.h"
#include "LowSpace.h"
#include "Options.h"
#include "PrintableText.h"
#include "OrganizerEngine.h"
#include "PresetsStore.h"
#include "RenameRulesStore.h"
#include "RunController.h"
#include "Screenshot.h"
#include "SettingsStore.h"
#include "SourcesColumn.h"
#include "SourceStore.h"
#include "SymbolImage.h"
#include "TestFiles.h"
#include "Theme.h"
#include "WindowPresets.h"
#include "WindowState.h"

#include <QAccessible>
#include <QApplication>
#include <atomic>
#include <thread>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString screenshotDir = QStringLiteral(BRINDELL_BINARY_DIR "/screenshots");

std::optional<qint64> optBytes(qint64 v) { return v < 0 ? std::nullopt : std::optional<qint64>(v); }

RunEstimate estimateOf(qint64 bytes)
{
    RunEstimate e;
    e.fileCount = 10;
    e.totalBytes = bytes;
    return e;
}
} // namespace

class TestSourcesColumn : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void addingSeveralFoldersAtOnce();
    void cancelledChoosersChangeNothing();
    void removeAndClear();
    void destinationRowAndButton();
    void hostileFolderNamesAreShownEscaped();
    void lowSpaceTexts_data();
    void lowSpaceTexts();
    void lowSpaceFollowsEstimateAndDestination();
    void exifToolNoticeFollowsTheLocator_data();
    void exifToolNoticeFollowsTheLocator();
    void guideFoldsAndCopiesExactCommands();
    void summaryLines_data();
    void summaryLines();
    void summaryCountsPresetsAndEnabledRules();
    void summaryShowsTheRunInProgress();
    void breakdownFollowsTheEngine();
    void screenshots();

private:
    ContentView *makeView();
    SourcesColumn *column() const { return m_view->sourcesColumn(); }
    QString folder(const QString &name);
    QString valueShown(const QString &label) const;
    QLabel *valueLabel(const QString &label) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<OrganizerEngine> m_engine;
    std::unique_ptr<ContentView> m_view;
    QList<DesktopSeams::FolderRequest> m_requests;
};

// Runs once before all tests. The look and the animation switch are set for the whole process
// here, not per test.
void TestSourcesColumn::initTestCase()
{
    Theme::applyApplicationLook(*qApp);
    // With animations off, the visibility checks that follow clicks, such as the guide folding,
    // are read right after the click.
    Animations::setEnabled(false);
}

// Runs before each test and gives it a fresh temporary directory, a new engine and an empty
// request log.
void TestSourcesColumn::init()
{
    // Assigning a new directory destroys the previous test's one, and QTemporaryDir then removes
    // its files by default.
    m_dir = std::make_unique<QTemporaryDir>();
    m_engine = std::make_unique<OrganizerEngine>();
    m_requests.clear();
    // A nullopt override means no ExifTool command. Tests that set none therefore see the
    // missing-tool notice, as guideFoldsAndCopiesExactCommands expects.
    overrideExifToolCommand(std::nullopt);
}

// Runs after each test and undoes what init and the test set up.
void TestSourcesColumn::cleanup()
{
    // The view is destroyed before the engine, because the view was given a raw pointer to it.
    m_view.reset();
    m_engine.reset();
    // Drops any folder chooser stub a test installed, so the next test starts without one.
    DesktopSeams::resetAll();
    clearExifToolCommandOverride();
}

// Every test calls this before touching the column. column() and the helpers dereference m_view,
// which stays null until this runs.
ContentView *TestSourcesColumn::makeView()
{
    // The settings file lives in the per-test directory, so stored sources, destinations and flags
    // never carry over between tests.
    auto *settings = new SettingsStore(m_dir->filePath(QStringLiteral("settings.ini")));
    m_view = std::make_unique<ContentView>(m_engine.get(), OpenWindowAction(), nullptr, settings);
    // A fixed size keeps the layout, and so the screenshots, the same from run to run.
    m_view->resize(1280, 860);
    return m_view.get();
}

// Returns the absolute path of a folder under the temporary directory. Because mkpath creates
// every missing level, a name such as "Pictures/Sorted/Library" works, and an existing folder is
// accepted.
QString TestSourcesColumn::folder(const QString &name)
{
    const QString path = m_dir->filePath(name);
    QDir().mkpath(path);
    return path;
}

// Finds a summary value by the row label it is named after. Only labels with the object name
// configValue count, and the first one whose accessible name equals the label wins.
QLabel *TestSourcesColumn::valueLabel(const QString &label) const
{
    for (QLabel *l : column()->configSummary()->findChildren<QLabel *>(QStringLiteral("configValue")))
        if (l->accessibleName() == label)
            return l;
    return nullptr;
}

QString TestSourcesColumn::valueShown(const QString &label) const
{
    QLabel *l = valueLabel(label);
    // The "<missing>" text makes a failed QCOMPARE show that the row does not exist, instead of
    // dereferencing a null label.
    return l ? l->text() : QStringLiteral("<missing>");
}

// Several folders picked at once are appended in the order chosen. A folder that is already listed
// is skipped, and the list is stored in the settings.
void TestSourcesColumn::addingSeveralFoldersAtOnce()
{
    makeView();
    // One folder is listed before the chooser runs, so the pick below mixes a duplicate with three
    // new folders.
    const QString listed = folder(QStringLiteral("Listed"));
    m_view->sources()->addSource(listed);
    const QString a = folder(QStringLiteral("Trip 2023")), b = folder(QStringLiteral("Phone")),
                  c = folder(QStringLiteral("Scans"));
    // The stub logs the request and returns the listed folder in second place. The expected list
    // keeps it first and appends a, b and c in the order they were chosen.
    DesktopSeams::setFolderChooser([&](QWidget *, const DesktopSeams::FolderRequest &r) {
        m_requests.append(r);
        return QStringList{a, listed, b, c};
    });
    QTest::mouseClick(column()->addSourceButton(), Qt::LeftButton);

    QCOMPARE(m_requests.size(), 1);
    // The add button asks for a multi-select chooser with this prompt. The destination button,
    // tested below, asks for a single folder.
    QVERIFY(m_requests[0].multiple);
    QCOMPARE(m_requests[0].prompt, QStringLiteral("Select Source Folders"));
    QStringList paths;
    for (const SourceEntry &e : m_view->sources()->entries())
        paths << e.path;
    QCOMPARE(paths, (QStringList{listed, a, b, c}));
    QCOMPARE(column()->sourceRows().size(), 4);
    QCOMPARE(column()->sourcesHeader()->text(), QStringLiteral("SOURCES (4)"));
    // The recent list puts the last added folder first, so it reads c, b, a. mid(0, 3) ignores
    // anything older after those three.
    QCOMPARE(m_view->sources()->recentSources().mid(0, 3), (QStringList{c, b, a}));

    // The list is stored: a new store over the same settings reads it back.
    SourceStore again(m_view->settings());
    // The reload gets all four entries without any explicit save call on the column.
    again.loadSourceEntries();
    QCOMPARE(again.entries().size(), 4);

    // Choosing only a listed folder adds nothing and leaves the recent list.
    const QStringList recent = m_view->sources()->recentSources();
    // b is already listed, so this pick holds no new folder.
    DesktopSeams::setFolderChooser([&](QWidget *, const DesktopSeams::FolderRequest &) { return QStringList{b}; });
    // Calls the column's chooser entry point directly rather than clicking the button.
    column()->selectSourceFolders();
    QCOMPARE(m_view->sources()->entries().size(), 4);
    // The recent list is unchanged, so picking a listed folder does not move it to the front.
    QCOMPARE(m_view->sources()->recentSources(), recent);
}

// An empty list from either chooser counts as a cancel and leaves the sources and the destination
// as they were.
void TestSourcesColumn::cancelledChoosersChangeNothing()
{
    makeView();
    const QString src = folder(QStringLiteral("Src")), dest = folder(QStringLiteral("Dest"));
    m_view->sources()->addSource(src);
    m_view->sources()->chooseDestination(dest);
    const QList<SourceEntry> before = m_view->sources()->entries();
    DesktopSeams::setFolderChooser([&](QWidget *, const DesktopSeams::FolderRequest &r) {
        m_requests.append(r);
        return QStringList();
    });
    QTest::mouseClick(column()->addSourceButton(), Qt::LeftButton);
    QTest::mouseClick(column()->destinationButton(), Qt::LeftButton);
    // Both clicks reached the chooser, so each button asks before changing anything. The second
    // request is single-choice and has its own prompt.
    QCOMPARE(m_requests.size(), 2);
    QVERIFY(!m_requests[1].multiple);
    QCOMPARE(m_requests[1].prompt, QStringLiteral("Select Destination"));
    // Comparing whole entries, not just paths, also shows that the ids of the existing entries are
    // unchanged.
    QCOMPARE(m_view->sources()->entries(), before);
    QCOMPARE(m_view->sources()->destPath(), dest);
}

void TestSourcesColumn::removeAndClear()
{
    makeView();
    const QString a = folder(QStringLiteral("A")), b = folder(QStringLiteral("B")), c = folder(QStringLiteral("C"));
    for (const QString &p : {a, b, c})
        m_view->sources()->addSource(p);
    // Clear all shows only while entries exist. After clearing it is hidden, as checked below.
    QVERIFY(column()->clearAllButton()->isVisibleTo(column()));

    // The middle row's remove button removes that folder only.
    QWidget *middle = column()->sourceRows().at(1);
    // The first FlatButton inside the row is taken as its remove button. Its accessible name,
    // built from the folder name, confirms it.
    auto *remove = middle->findChild<FlatButton *>();
    QVERIFY(remove);
    QCOMPARE(remove->accessibleName(), QStringLiteral("Remove B"));
    QTest::mouseClick(remove, Qt::LeftButton);
    QStringList paths;
    for (const SourceEntry &e : m_view->sources()->entries())
        paths << e.path;
    QCOMPARE(paths, (QStringList{a, c}));
    // The header count follows removals as well as additions.
    QCOMPARE(column()->sourcesHeader()->text(), QStringLiteral("SOURCES (2)"));

    // An id that is not listed changes nothing.
    column()->removeSource(QUuid::createUuid());
    QCOMPARE(m_view->sources()->entries().size(), 2);

    // Clearing empties the store, the rows and the header count together.
    QTest::mouseClick(column()->clearAllButton(), Qt::LeftButton);
    QVERIFY(m_view->sources()->entries().isEmpty());
    QCOMPARE(column()->sourceRows().size(), 0);
    QCOMPARE(column()->sourcesHeader()->text(), QStringLiteral("SOURCES (0)"));
    QVERIFY(!column()->clearAllButton()->isVisibleTo(column()));
    // Clearing keeps the key and stores the bytes "[]" under it, rather than removing it.
    QVERIFY(m_view->settings()->contains(Setting::sourceEntries));
    QCOMPARE(m_view->settings()->bytesValue(Setting::sourceEntries), QByteArray("[]"));
}

// The destination button text and the visibility of the row follow whether a destination is set.
// Clearing also removes the stored bookmark.
void TestSourcesColumn::destinationRowAndButton()
{
    makeView();
    // With no destination the button offers to set one, and the row is hidden.
    QCOMPARE(column()->destinationButton()->text(), QStringLiteral("Set destination folder"));
    QVERIFY(!column()->destinationRow()->isVisibleTo(column()));

    // A nested path checks the row's two forms: the bare last folder name, and an ellipsis
    // followed by the last two parts.
    const QString dest = folder(QStringLiteral("Pictures/Sorted/Library"));
    DesktopSeams::setFolderChooser([&](QWidget *, const DesktopSeams::FolderRequest &) { return QStringList{dest}; });
    QTest::mouseClick(column()->destinationButton(), Qt::LeftButton);
    QCOMPARE(m_view->sources()->destPath(), dest);
    QCOMPARE(column()->destinationButton()->text(), QStringLiteral("Change destination"));
    QVERIFY(column()->destinationRow()->isVisibleTo(column()));
    QStringList shown;
    for (QLabel *l : column()->destinationRow()->findChildren<QLabel *>())
        shown << l->text();
    // On failure, QVERIFY2 prints every label text in the row, joined by "|".
    QVERIFY2(shown.contains(QStringLiteral("Library")), qPrintable(shown.join('|')));
    QVERIFY2(shown.contains(QStringLiteral("…/Sorted/Library")), qPrintable(shown.join('|')));
    // A chosen destination goes to the front of the recent destinations.
    QCOMPARE(m_view->sources()->recentDestinations().value(0), dest);

    // The row's only checked FlatButton is its clear button, identified by its accessible name.
    auto *clear = column()->destinationRow()->findChild<FlatButton *>();
    QCOMPARE(clear->accessibleName(), QStringLiteral("Clear destination"));
    QTest::mouseClick(clear, Qt::LeftButton);
    QVERIFY(m_view->sources()->destPath().isEmpty());
    // Clearing removes the stored destination bookmark from the settings, not just the path.
    QVERIFY(!m_view->settings()->contains(Setting::destinationBookmark));
    QVERIFY(!column()->destinationRow()->isVisibleTo(column()));
    QCOMPARE(column()->destinationButton()->text(), QStringLiteral("Set destination folder"));
}

// Folders named with a terminal escape, a right-to-left override and
// markup: the rows show them escaped, and the path tooltips are plain text.
void TestSourcesColumn::hostileFolderNamesAreShownEscaped()
{
    makeView();
    const QString source = folder(QStringLiteral("esc\x1b[31m<b>red</b>"));
    const QString dest = folder(QStringLiteral("gpj.\u202E<i>Library</i>"));
    DesktopSeams::setFolderChooser([&](QWidget *, const DesktopSeams::FolderRequest &) { return QStringList{dest}; });
    QTest::mouseClick(column()->destinationButton(), Qt::LeftButton);
    m_view->sources()->addSource(source);
    // QTRY_VERIFY keeps processing events until the row shows or the default timeout passes.
    QTRY_VERIFY(column()->destinationRow()->isVisibleTo(column()));
    QStringList tooltips;
    // Every label in the column is checked, both its text and its tooltip. printableText makes any
    // failing string readable in the failure message.
    for (QLabel *label : column()->findChildren<QLabel *>()) {
        QVERIFY2(!needsEscaping(label->text()), qPrintable(printableText(label->text())));
        QVERIFY2(!needsEscaping(label->toolTip()), qPrintable(printableText(label->toolTip())));
        tooltips << label->toolTip();
    }
    // Each raw path must appear as a tooltip in the form plainToolTip gives, so the full path is
    // still offered.
    QVERIFY(tooltips.contains(plainToolTip(dest)));
    QVERIFY(tooltips.contains(plainToolTip(source)));
}

// Table for lowSpaceText. Negative numbers stand for unknown free space or for no estimate, and an
// empty expected text means no warning.
void TestSourcesColumn::lowSpaceTexts_data()
{
    QTest::addColumn<qint64>("freeBytes"); // -1: unknown
    QTest::addColumn<qint64>("needed");    // -1: no estimate
    QTest::addColumn<QString>("expected"); // empty: no warning
    // 3,200,000,000 against 12,500,000,000 bytes: decimal gigabytes with one decimal, so the text
    // reads 3.2 GB and 12.5 GB.
    QTest::newRow("short of space") << qint64(3'200'000'000) << qint64(12'500'000'000)
                                    << QStringLiteral("Only 3.2 GB free — need 12.5 GB");
    // Equal amounts give no warning, so a warning needs free space strictly below the need.
    QTest::newRow("exactly enough") << qint64(12'500'000'000) << qint64(12'500'000'000) << QString();
    QTest::newRow("more than enough") << qint64(20'000'000'000) << qint64(12'500'000'000) << QString();
    // 999,999,999 bytes is under one decimal gigabyte, so it shows in MB, rounded to 1000. The
    // need of 1,049,999,999 bytes reaches a gigabyte and reads 1.0 GB.
    QTest::newRow("megabytes") << qint64(999'999'999) << qint64(1'049'999'999)
                               << QStringLiteral("Only 1000 MB free — need 1.0 GB");
    // 1,550,000,000 bytes is exactly half-way between 1.5 and 1.6 GB, and the expected text rounds
    // it up to 1.6.
    QTest::newRow("half-way rounds up") << qint64(1'550'000'000) << qint64(2'000'000'000)
                                        << QStringLiteral("Only 1.6 GB free — need 2.0 GB");
    // Zero free is still a known amount and gives a warning. Both figures use MB, with no decimal:
    // 1,000,000 bytes reads 1 MB.
    QTest::newRow("nothing free") << qint64(0) << qint64(1'000'000) << QStringLiteral("Only 0 MB free — need 1 MB");
    // If either side is unknown, no warning is produced, whatever the other number.
    QTest::newRow("free space unknown") << qint64(-1) << qint64(12'500'000'000) << QString();
    QTest::newRow("no estimate") << qint64(100) << qint64(-1) << QString();
}

void TestSourcesColumn::lowSpaceTexts()
{
    QFETCH(qint64, freeBytes);
    QFETCH(qint64, needed);
    QFETCH(QString, expected);
    // A negative need becomes no estimate, in the same way optBytes turns a negative free space
    // into unknown.
    const std::optional<RunEstimate> estimate = needed < 0 ? std::nullopt : std::optional(estimateOf(needed));
    const std::optional<QString> text = lowSpaceText(optBytes(freeBytes), estimate);
    QCOMPARE(text.value_or(QString()), expected);
    // value_or alone cannot tell no warning from an empty warning. This check requires a value
    // exactly when text is expected.
    QCOMPARE(text.has_value(), !expected.isEmpty());
}

void TestSourcesColumn::lowSpaceFollowsEstimateAndDestination()
{
    makeView();
    const QString dest = folder(QStringLiteral("Dest"));
    // The spy is created before the destination is chosen, so the free-space answer, which comes
    // asynchronously, is not missed.
    QSignalSpy answered(column(), &SourcesColumn::freeSpaceUpdated);
    m_view->sources()->chooseDestination(dest);
    // wait runs the event loop for up to 5 s until the signal arrives.
    QVERIFY(answered.wait(5000));
    // There is no estimate yet, so no warning shows even though the free space is known.
    QVERIFY(!column()->lowSpaceBox()->isVisibleTo(column()));

    // No volume holds an exabyte: the warning shows, naming the need.
    m_view->state()->setEstimate(estimateOf(1'000'000'000'000'000'000));
    QVERIFY(column()->lowSpaceBox()->isVisibleTo(column()));
    QVERIFY(column()->lowSpaceLabel()->text().startsWith(QStringLiteral("Only ")));
    QVERIFY(column()->lowSpaceLabel()->text().endsWith(QStringLiteral(" free — need 1000000000.0 GB")));

    // A small estimate fits.
    m_view->state()->setEstimate(estimateOf(1));
    // An estimate of one byte fits on any volume that answered, so the box hides again.
    QVERIFY(!column()->lowSpaceBox()->isVisibleTo(column()));

    // Cleared estimate, then cleared destination: no warning either way.
    m_view->state()->setEstimate(estimateOf(1'000'000'000'000'000'000));
    QVERIFY(column()->lowSpaceBox()->isVisibleTo(column()));
    m_view->state()->setEstimate(std::nullopt);
    QVERIFY(!column()->lowSpaceBox()->isVisibleTo(column()));
    m_view->state()->setEstimate(estimateOf(1'000'000'000'000'000'000));
    // Clearing the destination hides the box even while the huge estimate stays set.
    column()->clearDestination();
    QVERIFY(!column()->lowSpaceBox()->isVisibleTo(column()));
    // The column's own warning value is empty as well, not only the box.
    QVERIFY(!column()->lowSpaceWarning());

    // A destination that does not exist yet is measured at its nearest
    // existing folder, so the need still shows.
    m_view->sources()->chooseDestination(m_dir->filePath(QStringLiteral("no/such/folder")));
    // The result of this wait is not checked. QTRY_VERIFY below polls for the box either way.
    answered.wait(2000);
    QTRY_VERIFY(column()->lowSpaceBox()->isVisibleTo(column()));
}

// A bare resources folder leaves the locator with nothing to find, so the notice shows. A file
// named exiftool in that folder hides it.
void TestSourcesColumn::exifToolNoticeFollowsTheLocator_data()
{
    QTest::addColumn<bool>("toolInFolder");
    QTest::addColumn<bool>("noticeShown");
    QTest::newRow("empty folder: no tool") << false << true;
    QTest::newRow("tool in the folder") << true << false;
}

void TestSourcesColumn::exifToolNoticeFollowsTheLocator()
{
    QFETCH(bool, toolInFolder);
    QFETCH(bool, noticeShown);
    const QString resources = folder(QStringLiteral("resources"));
    if (toolInFolder) {
        // Opening the file for writing creates it empty. The locator is expected to accept it on
        // its name and place alone.
        QFile tool(resources + QStringLiteral("/exiftool"));
        QVERIFY(tool.open(QIODevice::WriteOnly));
    }
    // The locator searches the resources folder, with a list holding a bin/exiftool path under it
    // as the extra candidate. Whatever it returns, found or not, becomes the override.
    overrideExifToolCommand(locateExifTool(resources, {resources + QStringLiteral("/bin/exiftool")}));
    // The override is set before the view is created.
    makeView();
    // The notice does not depend on the ExifTool settings.
    m_view->settings()->setBool(Setting::useExifImages, false);
    m_view->settings()->setBool(Setting::useExifVideo, false);
    QCOMPARE(column()->exifToolNotice()->isVisibleTo(column()), noticeShown);
}

void TestSourcesColumn::guideFoldsAndCopiesExactCommands()
{
    makeView();
    ExifToolNotice *notice = column()->exifToolNotice();
    // After init's nullopt override the notice shows, and its guide starts folded.
    QVERIFY(notice->isVisibleTo(column()));
    QVERIFY(!notice->guide()->isVisibleTo(notice));
    QCOMPARE(notice->moreInfoButton()->accessibleName(), QStringLiteral("More Info"));
    // Unfolding the guide turns the chevron up and sets the window-state flag for a shown guide.
    QTest::mouseClick(notice->moreInfoButton(), Qt::LeftButton);
    QVERIFY(notice->guide()->isVisibleTo(notice));
    QCOMPARE(notice->chevron()->symbolName(), QStringLiteral("chevron.up"));
    QVERIFY(m_view->state()->flag(WindowState::Flag::showExifToolGuide));

    QStringList texts;
    for (QLabel *l : notice->guide()->findChildren<QLabel *>())
        texts << l->text();
    // Each step must appear as the full text of one label, not merely as part of one.
    for (const QString &step : {QStringLiteral("Open a terminal"), QStringLiteral("Update the package lists:"),
                                QStringLiteral("Install ExifTool:"), QStringLiteral("Restart this app")})
        QVERIFY2(texts.contains(step), qPrintable(step));
    // The hint is the label that starts with "Already". It must name both common install folders.
    const QString hint = *std::find_if(texts.cbegin(), texts.cend(),
                                       [](const QString &t) { return t.startsWith(QStringLiteral("Already")); });
    QVERIFY(hint.contains(QStringLiteral("/usr/bin")) && hint.contains(QStringLiteral("/usr/local/bin")));

    // There are exactly two copy buttons, found by object name and taken in the same order as the
    // expected commands.
    const QList<FlatButton *> copies = notice->findChildren<FlatButton *>(QStringLiteral("copyCommand"));
    QCOMPARE(copies.size(), 2);
    const QStringList expected{QStringLiteral("sudo apt update"), QStringLiteral("sudo apt install libimage-exiftool-perl")};
    for (int i = 0; i < 2; ++i) {
        // Putting other text on the clipboard first proves that each click wrote its own command.
        QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
        QTest::mouseClick(copies[i], Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), expected[i]);
    }

    // A second click folds the guide again and turns the chevron back down.
    QTest::mouseClick(notice->moreInfoButton(), Qt::LeftButton);
    QVERIFY(!notice->guide()->isVisibleTo(notice));
    QCOMPARE(notice->chevron()->symbolName(), QStringLiteral("chevron.down"));
}

void TestSourcesColumn::summaryLines_data()
{
    // The setting travels as an int and is cast back to Setting in summaryLines.
    QTest::addColumn<int>("setting");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // True when the new value must be drawn in the theme accent colour, false when it must be
    // drawn in the primary text colour.
    QTest::addColumn<bool>("accentAfter");
    const auto b = [](Setting s) { return int(s); };
    // Each row gives the setting, the value written, the row label, the text before and after the
    // change, and the expected colour.
    QTest::newRow("mode") << b(Setting::moveOriginals) << QVariant(true) << "Mode" << "Copy" << "Move" << true;
    QTest::newRow("dry run") << b(Setting::dryRun) << QVariant(true) << "Dry run" << "Off" << "On" << true;
    QTest::newRow("exiftool") << b(Setting::useExifImages) << QVariant(false) << "ExifTool" << "On" << "Off" << false;
    QTest::newRow("verify") << b(Setting::verifyAfterCopy) << QVariant(false) << "Verify" << "On" << "Off" << false;
    // Enum settings are written as their textValue, so the test stores them with setText rather
    // than setBool.
    QTest::newRow("conflict") << b(Setting::conflictPolicy) << QVariant(textValue(ConflictPolicy::overwrite))
                              << "Conflict" << "Rename" << "Overwrite" << false;
    QTest::newRow("style") << b(Setting::namingStyle) << QVariant(textValue(NamingStyle::custom)) << "Style"
                           << "Recommended" << "Custom" << true;
    // Two rows share the Style label, so both the custom and the clean-date names are checked.
    QTest::newRow("clean date") << b(Setting::namingStyle) << QVariant(textValue(NamingStyle::cleanDate)) << "Style"
                                << "Recommended" << "Clean date" << true;
    QTest::newRow("hash") << b(Setting::computeHash) << QVariant(false) << "Hash scan" << "On" << "Off" << false;
    QTest::newRow("phash") << b(Setting::usePerceptualHash) << QVariant(true) << "pHash" << "Off" << "On" << true;
    QTest::newRow("action") << b(Setting::duplicateAction) << QVariant(textValue(DuplicateAction::moveToBin))
                            << "Action" << "Log Only" << "Move to _Duplicates" << false;
    QTest::newRow("nas") << b(Setting::storageIsNetwork) << QVariant(true) << "NAS mode" << "Off" << "On" << true;
    QTest::newRow("resume") << b(Setting::resumeRun) << QVariant(true) << "Resume" << "Off" << "On" << true;
    QTest::newRow("heic") << b(Setting::convertHEIC) << QVariant(true) << "HEIC→JPEG" << "Off" << "On" << true;
    QTest::newRow("gps") << b(Setting::stripGPS) << QVariant(true) << "Strip GPS" << "Off" << "On" << true;
    QTest::newRow("meta") << b(Setting::stripAllMeta) << QVariant(true) << "Strip meta" << "Off" << "On" << true;
}

void TestSourcesColumn::summaryLines()
{
    QFETCH(int, setting);
    QFETCH(QVariant, value);
    QFETCH(QString, label);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, accentAfter);
    makeView();
    // Dry run is set off before the first check. The Dry run row is then expected to read Off.
    m_view->settings()->setBool(Setting::dryRun, false);
    QCOMPARE(valueShown(label), label == QStringLiteral("Dry run") ? QStringLiteral("Off") : before);
    const auto s = Setting(setting);
    // Bool values go through setBool, and every other value is written as text.
    if (value.typeId() == QMetaType::Bool)
        m_view->settings()->setBool(s, value.toBool());
    else
        m_view->settings()->setText(s, value.toString());
    // The same view shows the new text, so the summary follows changes in the settings store
    // without being rebuilt.
    QCOMPARE(valueShown(label), after);
    QCOMPARE(valueLabel(label)->palette().color(QPalette::WindowText),
             accentAfter ? Theme::accent() : Theme::textPrimary());
}

// Preset and rename-rule counts read None until something is stored. Only enabled rules are
// counted, and the sections come in a fixed order.
void TestSourcesColumn::summaryCountsPresetsAndEnabledRules()
{
    makeView();
    QCOMPARE(valueShown(QStringLiteral("Presets")), QStringLiteral("None"));
    QCOMPARE(valueShown(QStringLiteral("Rename rules")), QStringLiteral("None"));
    QCOMPARE(valueLabel(QStringLiteral("Presets"))->palette().color(QPalette::WindowText), Theme::textPrimary());

    PresetsStore *presets = windowPresets(m_view->context());
    QCOMPARE(windowPresets(m_view->context()), presets); // one store per window
    QVERIFY(presets->saveNew(QStringLiteral("Travel"), Options()));
    // One saved preset reads "1 saved" and switches to the accent colour.
    QCOMPARE(valueShown(QStringLiteral("Presets")), QStringLiteral("1 saved"));
    QCOMPARE(valueLabel(QStringLiteral("Presets"))->palette().color(QPalette::WindowText), Theme::accent());

    RenameRulesStore *rules = m_view->context().renameRules;
    QVERIFY(rules->add(QStringLiteral("IMG"), QStringLiteral("Photos")));
    QVERIFY(rules->add(QStringLiteral("DCIM"), QStringLiteral("Camera")));
    // Two enabled rules read "2 active". Once every rule is disabled the row reads None again, in
    // the primary colour.
    QCOMPARE(valueShown(QStringLiteral("Rename rules")), QStringLiteral("2 active"));
    for (const FolderRenameRule &r : rules->rules())
        rules->setEnabled(r.id, false);
    QCOMPARE(valueShown(QStringLiteral("Rename rules")), QStringLiteral("None"));
    QCOMPARE(valueLabel(QStringLiteral("Rename rules"))->palette().color(QPalette::WindowText), Theme::textPrimary());

    // Sections in order, "GENERAL" first and the rules row last.
    const QList<ConfigSection> &sections = column()->configSummary()->sections();
    QStringList titles;
    for (const ConfigSection &s : sections)
        titles << s.title;
    QCOMPARE(titles, (QStringList{"GENERAL", "NAMING", "DUPLICATES", "STORAGE", "PRIVACY", "PRESETS & RULES"}));
    QCOMPARE(sections.last().rows.last().label, QStringLiteral("Rename rules"));
}

// While a run goes on the summary shows what that run uses: a Sort Photos
// run reads "Dry run: Off" beside a stored "On", and its own mode; once it
// has ended the stored settings show again.
void TestSourcesColumn::summaryShowsTheRunInProgress()
{
    makeView();
    // A single JPEG gives the run one file to work on.
    QVERIFY(writeFile(folder(QStringLiteral("in")) + QStringLiteral("/IMG_20230704_101500.jpg")));
    m_view->settings()->setBool(Setting::dryRun, true);
    m_view->settings()->setBool(Setting::moveOriginals, false);
    QCOMPARE(valueShown(QStringLiteral("Dry run")), QStringLiteral("On"));

    // Options built from the stored settings, then changed so the run differs from them in both
    // dry run and verify.
    Options options = m_view->context().runs->buildOptions();
    options.dryRun = false;
    options.verifyAfterCopy = !options.verifyAfterCopy;
    // The caption over the box says whose options it shows.
    const auto captionShown = [this](const QString &text) {
        for (QLabel *label : column()->findChildren<QLabel *>())
            if (label->text() == text && label->isVisibleTo(column()))
                return true;
        return false;
    };
    QVERIFY(captionShown(QStringLiteral("CONFIG")));
    // During the run the caption switches to THIS RUN, and the values come from the run's options.
    m_engine->startRun({m_dir->filePath(QStringLiteral("in"))}, folder(QStringLiteral("out")), options);
    QVERIFY(m_engine->isRunning());
    QVERIFY(captionShown(QStringLiteral("THIS RUN")));
    QVERIFY(!captionShown(QStringLiteral("CONFIG")));
    QCOMPARE(valueShown(QStringLiteral("Dry run")), QStringLiteral("Off"));
    QCOMPARE(valueShown(QStringLiteral("Verify")), options.verifyAfterCopy ? QStringLiteral("On") : QStringLiteral("Off"));
    // A setting changed during the run is not what the run uses.
    m_view->settings()->setBool(Setting::moveOriginals, true);
    // Mode still reads Copy, because the run was built while moveOriginals was off.
    QCOMPARE(valueShown(QStringLiteral("Mode")), QStringLiteral("Copy"));

    // Waits up to 20 s for the run to end. Afterwards the stored values show: Dry run On, and the
    // Mode changed during the run.
    QTRY_VERIFY_WITH_TIMEOUT(!m_engine->isRunning(), 20000);
    QCOMPARE(valueShown(QStringLiteral("Dry run")), QStringLiteral("On"));
    QCOMPARE(valueShown(QStringLiteral("Mode")), QStringLiteral("Move"));
    QVERIFY(captionShown(QStringLiteral("CONFIG")));

    // An undo uses no options: the stored settings stay, under CONFIG.
    auto release = std::make_shared<std::atomic<bool>>(false);
    QVERIFY(m_engine->startJob(OrganizerEngine::JobKind::undo, EngineTestAccess::jobContext(*m_engine), [release] {
        while (!release->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }));
    QVERIFY(m_engine->isRunning());
    QVERIFY(captionShown(QStringLiteral("CONFIG")));
    QCOMPARE(valueShown(QStringLiteral("Dry run")), QStringLiteral("On"));
    // Releasing the flag lets the job end. The test waits for that, so the engine is idle before
    // cleanup resets it.
    release->store(true);
    QTRY_VERIFY_WITH_TIMEOUT(!m_engine->isRunning(), 20000);
}

// The breakdown panel shows when the engine publishes a breakdown or a left-out count, and each
// figure is also exposed to screen readers.
void TestSourcesColumn::breakdownFollowsTheEngine()
{
    makeView();
    QWidget *panel = column()->breakdownPanel();
    QVERIFY(!panel->isVisibleTo(column()));
    // The figure shown beside a caption, which a screen reader hears too:
    // the value is named by its caption and carries the same figure.
    const auto shown = [&](const QString &label) {
        // Returns "<hidden>" if the value label is not visible, and "<heard X>" if its accessible
        // description differs from its text. It returns "<missing>" if no label is named after the
        // caption.
        for (QLabel *l : panel->findChildren<QLabel *>()) {
            QAccessibleInterface *heard = QAccessible::queryAccessibleInterface(l);
            if (heard->text(QAccessible::Name) != label || l->text() == label) // the caption itself
                continue;
            if (!l->isVisibleTo(panel))
                return QStringLiteral("<hidden>");
            if (heard->text(QAccessible::Description) != l->text())
                return QStringLiteral("<heard %1>").arg(heard->text(QAccessible::Description));
            return l->text();
        }
        return QStringLiteral("<missing>");
    };

    // A scan of videos only still shows the panel, with zero images and other.
    published(*m_engine).setMediaBreakdown({0, 3, 0});
    QVERIFY(panel->isVisibleTo(column()));
    QCOMPARE(shown(QStringLiteral("Images")), QStringLiteral("0"));
    QCOMPARE(shown(QStringLiteral("Other")), QStringLiteral("0"));
    // The Duplicates figure stays hidden until duplicate destination paths are published.
    QCOMPARE(shown(QStringLiteral("Duplicates")), QStringLiteral("<hidden>"));

    published(*m_engine).setMediaBreakdown({1204, 12, 7});
    // Two duplicate paths give a Duplicates figure of 2.
    published(*m_engine).setDuplicateDestPaths({QStringLiteral("/d/a.jpg"), QStringLiteral("/d/b.jpg")});
    QCOMPARE(shown(QStringLiteral("Images")), QStringLiteral("1204"));
    QCOMPARE(shown(QStringLiteral("Other")), QStringLiteral("7"));
    QCOMPARE(shown(QStringLiteral("Duplicates")), QStringLiteral("2"));

    // An empty breakdown hides the whole panel.
    published(*m_engine).setMediaBreakdown({});
    QVERIFY(!panel->isVisibleTo(column()));

    // Files left out because their kind is off are said apart, never folded
    // into a count of files sorted, also when nothing was sorted.
    QCOMPARE(shown(QStringLiteral("Left out")), QStringLiteral("<hidden>"));
    // A left-out count alone brings the panel back, with Other at 0.
    published(*m_engine).addLeftOutCount(12);
    QVERIFY(panel->isVisibleTo(column()));
    QCOMPARE(shown(QStringLiteral("Left out")), QStringLiteral("12"));
    QCOMPARE(shown(QStringLiteral("Other")), QStringLiteral("0"));
    // A new breakdown leaves the left-out count at 12, so the two figures are kept apart.
    published(*m_engine).setMediaBreakdown({3, 0, 0});
    QCOMPARE(shown(QStringLiteral("Images")), QStringLiteral("3"));
    QCOMPARE(shown(QStringLiteral("Left out")), QStringLiteral("12"));
}

// Saves a picture of the full view with sources, a destination, pHash on and one preset, then a
// second picture of the unfolded ExifTool guide.
void TestSourcesColumn::screenshots()
{
    makeView();
    for (const QString &name : {QStringLiteral("Trip to Lisbon 2023"), QStringLiteral("Phone backup"),
                                QStringLiteral("Scanned prints")})
        m_view->sources()->addSource(folder(QStringLiteral("home/ann/Pictures/") + name));
    m_view->sources()->chooseDestination(folder(QStringLiteral("media/archive/Photo Library")));
    // Turning pHash on and saving one preset give the summary accent-coloured values in the
    // picture.
    m_view->settings()->setBool(Setting::usePerceptualHash, true);
    windowPresets(m_view->context())->saveNew(QStringLiteral("Travel"), Options());
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    // After the window is exposed, a further 50 ms passes before the capture.
    QTest::qWait(50);
    // Screenshot::save is expected to return a non-empty result when the file was written.
    QVERIFY(!Screenshot::save(m_view.get(), screenshotDir, QStringLiteral("ContentView_sources")).isEmpty());

    ExifToolNotice *notice = column()->exifToolNotice();
    QTest::mouseClick(notice->moreInfoButton(), Qt::LeftButton);
    QApplication::processEvents();
    // Events are processed after unfolding, and the notice is then grown to its size-hint height
    // so the whole guide fits in the capture.
    notice->resize(notice->width(), notice->sizeHint().height());
    QVERIFY(!Screenshot::save(notice, screenshotDir, QStringLiteral("ExifToolGuide")).isEmpty());
}

// QTEST_MAIN supplies main, creating the application object that qApp refers to and running every
// private slot as a test.
QTEST_MAIN(TestSourcesColumn)
#include "tst_sourcescolumn.moc"
