// The plan window over a real engine brought into its states through the
// engine's own methods: empty, rows, duplicates, the cap; the header, the
// filter panel, the content states, the footer, stripes and the inspector.

#include "AccessiblePress.h"
#include "ActionBadge.h"
#include "ActionBadgeView.h"
#include "Animations.h"
#include "EngineTestAccess.h"
#include "EXIFViewerSheet.h"
#include "FilePlanWindow.h"
#include "FlatButton.h"
#include "OrganizerEngine.h"
#include "PlanWindowList.h"
#include "Screenshot.h"
#include "ShortenedPath.h"
#include "Theme.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Tests a plan window driven by a real OrganizerEngine whose preview rows, duplicate paths, scan
// total and log are set through published(). Each test then reads back labels, the stacked page
// index, the filter button text, drawn pixel colours or the inspector. makeRows builds synthetic
// rows whose year, event and camera all cycle on i % 5 and whose month cycles on i % 12, so every
// facet count can be worked out by hand. Most tests call refreshNow() after handing rows to the
// engine and before reading the window. Screenshots go to a screenshots folder under the build
// directory.
const QString screenshotDir = QStringLiteral(BRINDELL_BINARY_DIR "/screenshots");
// Indexed by i % 5 together with events, so each camera always pairs with one event and one year.
// The "—" entry at index 2 marks a row without a camera, and it never appears as a camera facet
// value.
const char *cameras[] = {"Canon EOS R5", "iPhone 14 Pro", "—", "Sony ILCE-7M4", "Pixel 8"};
// Event names fill the third folder level. Because year also follows i % 5, 2019 rows are always
// Beach Day and 2020 rows are always Birthday.
const char *events[] = {"Beach Day", "Birthday", "Hiking Trip", "Wedding Anna & Ben", "Christmas"};

// Builds count rows named from IMG_1000.JPG upward. Only rows below index 12 take their source
// from photoFolder, and only when one is given, so at most twelve can point at real files. For i =
// 7: year 2021, month 08 August, event Hiking Trip, camera "—", action COPY-> (7 % 7 is 0), and
// destination /home/me/Pictures/Sorted/2021/08 - August/Hiking
// Trip/2021-08-14_101112_IMG_1007.JPG.
QList<PlanRow> makeRows(int count, const QString &photoFolder = QString())
{
    QList<PlanRow> rows;
    for (int i = 0; i < count; ++i) {
        PlanRow row;
        const int year = 2019 + i % 5;
        const int month = 1 + i % 12;
        const QString name = QStringLiteral("IMG_%1.JPG").arg(1000 + i);
        row.source = (photoFolder.isEmpty() || i >= 12 ? QStringLiteral("/media/card/DCIM/100CANON") : photoFolder)
                     + QLatin1Char('/') + name;
        row.destination = QStringLiteral("/home/me/Pictures/Sorted/%1/%2 - %3/%4/%1-%2-14_101112_%5")
                              .arg(year)
                              .arg(month, 2, 10, QLatin1Char('0'))
                              .arg(QLocale::c().monthName(month))
                              .arg(QString::fromUtf8(events[i % 5]))
                              .arg(name);
        // Rows 3, 10, 17 and every seventh row after them are moves; the rest are copies.
        row.action = i % 7 == 3 ? QStringLiteral("MOVE->") : QStringLiteral("COPY->");
        row.resolvedDate = QStringLiteral("%1-%2-14 10:11:12").arg(year).arg(month, 2, 10, QLatin1Char('0'));
        row.cameraModel = QString::fromUtf8(cameras[i % 5]);
        rows.append(row);
    }
    return rows;
}

// Dereferences the lookup directly, so the window must hold a QLabel named footer.
QString footer(const FilePlanWindow &window)
{
    return window.findChild<QLabel *>(QStringLiteral("footer"))->text();
}

// Returns the fill of a list row as actually drawn, which is how stripe and duplicate colours are
// checked.
QColor rowColor(PlanWindowList *list, int position)
{
    QCoreApplication::processEvents(); // the list lays its items out on the next turn of the loop
    const QImage image = list->viewport()->grab().toImage();
    // Samples the middle of the thumbnail column, one pixel below the row's top. Rows step by
    // rowHeight + 1, so position 2 is sampled at y = 2 × (rowHeight + 1) + 1.
    return image.pixelColor(PlanWindowRowDelegate::thumbW / 2, position * (PlanWindowRowDelegate::rowHeight + 1) + 1);
}

} // namespace

class TestFilePlanWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void emptyWindow();
    void filterButtonAndPanel();
    void facetValuesAreTickedByScreenReaders();
    void sidecarRowsAreCountedApart();
    void noMatchesClearsFiltersButKeepsSearch();
    void stripesFollowFilteredPositionsAndDuplicatesOverride();
    void clickOnBlankAreaOpensInspector();
    void keysOpenTheInspector_data();
    void keysOpenTheInspector();
    void capNoticeNamesTheCsvOnlyWhenWritten();
    void everyBadgeShowsUnderItsHeading_data();
    void everyBadgeShowsUnderItsHeading();
    void screenshots();
};

// Runs once before all tests: it loads fonts and the application look and turns animations off
// before any window is built.
void TestFilePlanWindow::initTestCase()
{
    Theme::ensureFonts();
    Theme::applyApplicationLook(*qApp);
    Animations::setEnabled(false);
}

void TestFilePlanWindow::emptyWindow()
{
    OrganizerEngine engine;
    FilePlanWindow window(&engine);
    window.resize(1400, 800);
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("titleCount"))->text(), QStringLiteral("· 0 of 0"));
    QCOMPARE(footer(window), QStringLiteral("0 files · click any row to inspect"));
    QVERIFY(window.findChild<QLabel *>(QStringLiteral("dupChip"))->isHidden());
    // Page 0 of the stacked content is what a plan with no rows shows. Other tests see page 1 when
    // nothing passes the filters and page 2 when rows are listed.
    QCOMPARE(window.findChild<QStackedWidget *>()->currentIndex(), 0);
    auto *filter = window.findChild<FlatButton *>(QStringLiteral("filterButton"));
    QCOMPARE(filter->text(), QStringLiteral("FILTER"));
    filter->click();
    // Clicking FILTER opens the panel even when there are no rows.
    QVERIFY(window.showFilterPanel());
    int noData = 0;
    for (const QLabel *label : window.findChildren<QLabel *>())
        noData += label->text() == QStringLiteral("No data yet") ? 1 : 0;
    // With no rows, exactly three labels anywhere in the window read No data yet.
    QCOMPARE(noData, 3);
    window.show();
    QVERIFY(!Screenshot::save(&window, screenshotDir, QStringLiteral("FilePlanWindow_empty")).isEmpty());
}

void TestFilePlanWindow::filterButtonAndPanel()
{
    OrganizerEngine engine;
    published(engine).appendPreviewRows(makeRows(40));
    FilePlanWindow window(&engine);
    window.refreshNow();
    auto *filter = window.findChild<FlatButton *>(QStringLiteral("filterButton"));
    auto *clearAll = window.findChild<FlatButton *>(QStringLiteral("clearAllFilters"));
    QVERIFY(clearAll->isHidden());
    window.setSearchText(QStringLiteral("img"));
    QVERIFY(clearAll->isHidden()); // a search alone is no filter
    // "img" matches every IMG_ name, so all 40 rows remain.
    QCOMPARE(footer(window), QStringLiteral("Showing 40 of 40 files"));

    filter->click();
    window.toggleFacetValue(1, QStringLiteral("2019"));
    window.toggleFacetValue(1, QStringLiteral("2020"));
    window.toggleFacetValue(2, QStringLiteral("Birthday"));
    // The number in the button counts ticked values across all columns: here two years and one
    // event.
    QCOMPARE(filter->text(), QStringLiteral("FILTER (3)"));
    QVERIFY(!clearAll->isHidden());
    // 2019 and 2020 rows are i % 5 in {0, 1}; Birthday rows are i % 5 == 1.
    QCOMPARE(window.filteredRows().size(), 8);
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("titleCount"))->text(), QStringLiteral("· 8 of 40"));

    // The YEAR column's "×" clears that column only.
    const QList<FlatButton *> columnClears = window.findChildren<FlatButton *>(QStringLiteral("clearFacet"));
    // Only the YEAR and event columns hold ticks, and exactly two column clear buttons are found.
    QCOMPARE(columnClears.size(), 2);
    window.findChild<QWidget *>(QStringLiteral("YEAR"))->findChild<FlatButton *>(QStringLiteral("clearFacet"))->click();
    // After the YEAR column is cleared, Birthday stays ticked.
    QCOMPARE(filter->text(), QStringLiteral("FILTER (1)"));
    clearAll->click();
    QCOMPARE(filter->text(), QStringLiteral("FILTER"));
    // Clear all resets the facets but leaves the search text and the open panel as they were.
    QCOMPARE(window.searchText(), QStringLiteral("img"));
    QVERIFY(window.showFilterPanel());
}

void TestFilePlanWindow::facetValuesAreTickedByScreenReaders()
{
    // Pressed through its accessible action, a facet value is ticked or
    // unticked as by a click, and reads checked exactly while ticked. (It
    // once read checked and filtered nothing.)
    OrganizerEngine engine;
    published(engine).appendPreviewRows(makeRows(40));
    FilePlanWindow window(&engine);
    window.refreshNow();
    window.toggleFilterPanel();
    // Returns the first button in the window whose accessible name is the value's text, or
    // nullptr. It is called anew for each check rather than kept.
    const auto value = [&window](const QString &name) -> QAbstractButton * {
        for (QAbstractButton *button : window.findChildren<QAbstractButton *>()) {
            if (button->accessibleName() == name)
                return button;
        }
        return nullptr;
    };
    auto *filter = window.findChild<FlatButton *>(QStringLiteral("filterButton"));
    QVERIFY(value(QStringLiteral("2019")));
    QVERIFY(!readsChecked(value(QStringLiteral("2019"))));
    // An empty string from pressAccessibly is expected after each press, and refreshNow runs
    // before rows are counted.
    QCOMPARE(pressAccessibly(value(QStringLiteral("2019"))), QString());
    window.refreshNow();
    // 2019 rows are those with i % 5 == 0, so 8 of the 40.
    QCOMPARE(window.filteredRows().size(), 8);
    QCOMPARE(filter->text(), QStringLiteral("FILTER (1)"));
    QVERIFY(readsChecked(value(QStringLiteral("2019"))));
    QVERIFY(!readsChecked(value(QStringLiteral("2020"))));

    QCOMPARE(pressAccessibly(value(QStringLiteral("Birthday"))), QString());
    window.refreshNow();
    QCOMPARE(window.filteredRows().size(), 0); // 2019 rows hold no Birthday
    QVERIFY(readsChecked(value(QStringLiteral("Birthday"))));

    QCOMPARE(pressAccessibly(value(QStringLiteral("2019"))), QString());
    QCOMPARE(pressAccessibly(value(QStringLiteral("Birthday"))), QString());
    window.refreshNow();
    // Unticking both values brings back all 40 rows and the plain FILTER label.
    QCOMPARE(window.filteredRows().size(), 40);
    QCOMPARE(filter->text(), QStringLiteral("FILTER"));
    QVERIFY(!readsChecked(value(QStringLiteral("2019"))));
}

void TestFilePlanWindow::sidecarRowsAreCountedApart()
{
    // Twenty photos of 2019 to 2023 and one sidecar that goes with the first
    // one's: the window counts 20 files and 1 sidecar, as the main window's
    // plan does, and the sidecar (no camera of its own) is no camera and no
    // file of a year.
    OrganizerEngine engine;
    QList<PlanRow> rows = makeRows(20);
    PlanRow sidecar;
    sidecar.source = QStringLiteral("/media/card/DCIM/100CANON/IMG_1000.xmp");
    // section('.', 0, -2) drops the last extension, so a destination ending IMG_1000.JPG becomes
    // one ending IMG_1000.xmp.
    sidecar.destination = rows.first().destination.section(QLatin1Char('.'), 0, -2) + QStringLiteral(".xmp");
    sidecar.action = QStringLiteral("COPY->") + sidecar.destination;
    sidecar.resolvedDate = rows.first().resolvedDate;
    // The sidecar's decision is built from the first photo's source path.
    sidecar.decision = sidecarDecision(rows.first().source);
    // Placed right after the first photo, at index 1, before the rows reach the engine.
    rows.insert(1, sidecar);
    published(engine).appendPreviewRows(rows);
    FilePlanWindow window(&engine);
    window.refreshNow();
    QCOMPARE(footer(window), QStringLiteral("20 files + 1 sidecar · click any row to inspect"));

    window.toggleFilterPanel();
    const auto value = [&window](const QString &name) -> QAbstractButton * {
        for (QAbstractButton *button : window.findChildren<QAbstractButton *>()) {
            if (button->accessibleName() == name)
                return button;
        }
        return nullptr;
    };
    QStringList cameraValues; // the CAMERA column's values
    // Only checkable buttons count as values. In the expected order iPhone 14 Pro comes last,
    // after the capitals, and neither "—" nor the sidecar's empty camera forms a value.
    for (QAbstractButton *button : window.findChild<QWidget *>(QStringLiteral("CAMERA"))->findChildren<QAbstractButton *>()) {
        if (button->isCheckable())
            cameraValues.append(button->accessibleName());
    }
    QCOMPARE(cameraValues, (QStringList{"Canon EOS R5", "Pixel 8", "Sony ILCE-7M4", "iPhone 14 Pro"}));
    QVERIFY(value(QStringLiteral("2019")));
    // Rows 0, 5, 10 and 15 are both 2019 and Canon EOS R5; the sidecar adds to neither count.
    QCOMPARE(value(QStringLiteral("2019"))->accessibleDescription(), QStringLiteral("4 files"));
    QCOMPARE(value(QStringLiteral("Canon EOS R5"))->accessibleDescription(), QStringLiteral("4 files"));

    // The first photo's camera keeps its sidecar in sight.
    window.toggleFacetValue(0, QStringLiteral("Canon EOS R5"));
    window.refreshNow();
    // Five rows pass (the four Canon photos and the sidecar), while the footer counts only the
    // four photos as files.
    QCOMPARE(window.filteredRows().size(), 5);
    QCOMPARE(footer(window), QStringLiteral("Showing 4 of 20 files + 1 sidecar"));
}

void TestFilePlanWindow::noMatchesClearsFiltersButKeepsSearch()
{
    OrganizerEngine engine;
    published(engine).appendPreviewRows(makeRows(10));
    FilePlanWindow window(&engine);
    window.refreshNow();
    // No row has this camera, so nothing passes and page 1 shows.
    window.toggleFacetValue(0, QStringLiteral("Nikon Z9"));
    QCOMPARE(window.findChild<QStackedWidget *>()->currentIndex(), 1);
    window.setSearchText(QStringLiteral("no such file"));
    // This clear button sits on the no-matches page.
    window.findChild<FlatButton *>(QStringLiteral("clearFiltersEmpty"))->click();
    QCOMPARE(window.filterState().activeFilterCount(), 0);
    QCOMPARE(window.searchText(), QStringLiteral("no such file"));
    QCOMPARE(window.findChild<QStackedWidget *>()->currentIndex(), 1); // the search alone still hides every row
    window.findChild<QLineEdit *>()->clear();
    // Once the search field is cleared, the rows are listed on page 2.
    QCOMPARE(window.findChild<QStackedWidget *>()->currentIndex(), 2);
}

void TestFilePlanWindow::stripesFollowFilteredPositionsAndDuplicatesOverride()
{
    OrganizerEngine engine;
    const QList<PlanRow> rows = makeRows(10);
    published(engine).appendPreviewRows(rows);
    // Marks row 6's destination as a duplicate.
    published(engine).setDuplicateDestPaths({rows.at(6).destination});
    FilePlanWindow window(&engine);
    // The window is made tall so that the sampled positions lie inside the viewport that rowColor
    // grabs.
    window.resize(1400, 1200);
    window.show();
    window.refreshNow();
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("dupChip"))->text(), QStringLiteral("1 DUP"));
    auto *list = window.findChild<PlanWindowList *>();
    // Even positions draw 0A0A0A and odd ones 0E0E0E. Row 6 is at an even position, but as a
    // duplicate it draws its orange tint instead.
    QCOMPARE(rowColor(list, 0), QColor(0x0A, 0x0A, 0x0A));
    QCOMPARE(rowColor(list, 1), QColor(0x0E, 0x0E, 0x0E));
    QCOMPARE(rowColor(list, 6), QColor(0x1A, 0x0E, 0x00));
    // Only the Birthday rows (1 and 6): the duplicate stays orange, row 1 is now even.
    window.toggleFacetValue(2, QStringLiteral("Birthday"));
    QCOMPARE(window.filteredRows().size(), 2);
    QCOMPARE(rowColor(list, 0), QColor(0x0A, 0x0A, 0x0A));
    QCOMPARE(rowColor(list, 1), QColor(0x1A, 0x0E, 0x00));
}

void TestFilePlanWindow::clickOnBlankAreaOpensInspector()
{
    OrganizerEngine engine;
    published(engine).appendPreviewRows(makeRows(5));
    FilePlanWindow window(&engine);
    window.resize(1400, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.refreshNow();
    auto *list = window.findChild<PlanWindowList *>();
    // Top of the third visible row, which is row index 2.
    const int rowTop = 2 * (PlanWindowRowDelegate::rowHeight + 1);
    // The far right of the date cell, below its text: blank.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(list->viewport()->width() - 3, rowTop + 70));
    // The check is retried until the window reports an inspector, which must then show row 2's
    // source.
    QTRY_VERIFY(window.inspector());
    QCOMPARE(window.inspector()->sourcePath(), engine.previewRows().at(2).source);
    QCOMPARE(window.inspector()->minimumSize(), QSize(520, 500));
    window.inspector()->reject();
    // After reject, the check is retried until the window reports no inspector.
    QTRY_VERIFY(!window.inspector());
}

// The rows open from the keyboard as from the pointer: Tab reaches the list,
// the arrows move along it and Return, Enter or Space opens the inspector of
// the row the keyboard stands on.
void TestFilePlanWindow::keysOpenTheInspector_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("screenshot");
    // Only the Return row saves a screenshot, so the keyboard picture is written once.
    QTest::newRow("return") << int(Qt::Key_Return) << true;
    QTest::newRow("enter") << int(Qt::Key_Enter) << false;
    QTest::newRow("space") << int(Qt::Key_Space) << false;
}

void TestFilePlanWindow::keysOpenTheInspector()
{
    QFETCH(int, key);
    QFETCH(bool, screenshot);
    OrganizerEngine engine;
    published(engine).appendPreviewRows(makeRows(6));
    FilePlanWindow window(&engine);
    window.resize(1400, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    window.refreshNow();
    auto *list = window.findChild<PlanWindowList *>();
    // The list must accept Tab focus; setFocus with TabFocusReason then focuses it as Tab would.
    QVERIFY(list->focusPolicy() & Qt::TabFocus);
    list->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(list->hasFocus());
    QCOMPARE(list->currentIndex().row(), 0); // the keyboard stands on a row at once
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    // Two presses of Down from row 0 reach row 2.
    QCOMPARE(list->currentIndex().row(), 2);
    QVERIFY(!window.inspector());
    if (screenshot)
        QVERIFY(!Screenshot::save(&window, screenshotDir, QStringLiteral("FilePlanWindow_keyboard")).isEmpty());

    QTest::keyClick(list, Qt::Key(key));
    QTRY_VERIFY(window.inspector());
    QCOMPARE(window.inspector()->sourcePath(), engine.previewRows().at(2).source);
    window.inspector()->reject();
    QTRY_VERIFY(!window.inspector());
}

void TestFilePlanWindow::capNoticeNamesTheCsvOnlyWhenWritten()
{
    OrganizerEngine engine;
    published(engine).setTotalFilesScanned(7000);
    // 5001 rows exceed the 5,000 the footer names, so the engine reports its preview rows as
    // capped.
    published(engine).appendPreviewRows(makeRows(5001));
    QVERIFY(engine.previewRowsCapped());
    FilePlanWindow window(&engine);
    window.refreshNow();
    // A search does not replace the cap notice in the footer.
    window.setSearchText(QStringLiteral("IMG_1001"));
    QCOMPARE(footer(window), QStringLiteral("Preview limited to 5,000 of 7000 files"));
    engine.appendLog(QStringLiteral("Preview plan written: /dest/_preview_plan.csv"));
    engine.flushLog();
    // The written-plan line is not read synchronously; the check is retried until the engine's log
    // holds a line.
    QTRY_VERIFY(!engine.logLines().isEmpty());
    window.refreshNow();
    // Once the plan-written line is in the log, the notice adds that the full plan was saved to
    // CSV.
    QCOMPARE(footer(window), QStringLiteral("Preview limited to 5,000 of 7000 files — full plan saved to CSV"));
}

void TestFilePlanWindow::everyBadgeShowsUnderItsHeading_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("picture");
    QTest::newRow("default size") << QSize(1400, 800) << QStringLiteral("FilePlanWindow_skip");
    // The destination once shrank to 41 pixels here.
    QTest::newRow("small screen") << QSize(900, 600) << QStringLiteral("FilePlanWindow_900x600");
}

void TestFilePlanWindow::everyBadgeShowsUnderItsHeading()
{
    // "SKIP (weak date)" is wider than the ACTION column's 90; with the DUP
    // badge wider still. Each row shows its whole badges, and each heading
    // stands over its column although the list's scroll bar narrows the
    // rows. Each destination reads as the folders its file goes into (year,
    // month, event), whole.
    QFETCH(QSize, size);
    QFETCH(QString, picture);
    QTemporaryDir dir;
    const QString card = dir.filePath(QStringLiteral("DCIM/100CANON"));
    QVERIFY(QDir().mkpath(card));
    // All twelve sources point into the temporary card folder. A JPEG is written at each one so
    // the list has real files for its thumbnails.
    QList<PlanRow> rows = makeRows(12, card);
    for (int i = 0; i < 12; ++i) {
        QImage image(160, 120, QImage::Format_RGB32);
        // (i * 29) % 360 gives each image its own hue; for example, i = 3 gives 87.
        image.fill(QColor::fromHsv((i * 29) % 360, 120, 200));
        QVERIFY(image.save(rows[i].source, "JPEG"));
    }
    // Rows 1, 2 and 5 become weak-date skips without a camera. Row 2 is also made a duplicate
    // below, so it carries both badges.
    for (int i : {1, 2, 5}) {
        rows[i].action = QStringLiteral("SKIP (weak date)->") + rows[i].destination;
        rows[i].cameraModel = QStringLiteral("—");
    }
    OrganizerEngine engine;
    published(engine).appendPreviewRows(rows);
    published(engine).setDuplicateDestPaths({rows.at(2).destination});
    FilePlanWindow window(&engine);
    window.resize(size);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The window must keep the requested size, so the small screen case really is 900 by 600.
    QCOMPARE(window.size(), size);
    window.refreshNow();
    auto *list = window.findChild<PlanWindowList *>();
    QCoreApplication::processEvents();
    // The width row 2's action cell needs: the SKIP badge, a 5 px gap, then the DUP badge.
    const int skipWithDup = badgeSize(actionBadgeLook(rows.at(2).action)).width() + 5 + badgeSize(dupBadgeLook()).width();
    const QRect rowRect = list->visualRect(list->model()->index(2, 0));
    // Cell 0 precedes the columns; cells 1 to 5 are source, destination, camera, action and date,
    // matching the headings checked below.
    const QList<QRect> cells = PlanWindowRowDelegate::cellRects(rowRect.left(), rowRect.top(), rowRect.width(),
                                                                PlanWindowRowDelegate::rowHeight,
                                                                list->rowDelegate()->actionWidth());
    QVERIFY(cells.at(4).width() >= skipWithDup);
    // The badges' colours all along the cell: the SKIP fill, then the DUP fill.
    const QImage shown = list->viewport()->grab().toImage();
    const int y = cells.at(4).center().y();
    QCOMPARE(shown.pixelColor(cells.at(4).left() + 2, y), ActionBadge::skipBackground());
    QCOMPARE(shown.pixelColor(cells.at(4).left() + skipWithDup - 3, y), QColor(0x2A, 0x15, 0x00));

    const QStringList headings{"SOURCE", "DESTINATION", "CAMERA", "ACTION", "DATE RESOLVED"};
    for (qsizetype i = 0; i < headings.size(); ++i) {
        QLabel *heading = nullptr;
        for (QLabel *label : window.findChildren<QLabel *>())
            if (label->text() == headings.at(i))
                heading = label;
        QVERIFY(heading);
        // The point where the heading's text starts, past its left margin, in window coordinates.
        // It must equal the left edge of the cell below it, and the heading's inner width must
        // equal the cell's width.
        const int headingLeft = heading->mapTo(&window, QPoint(heading->contentsMargins().left(), 0)).x();
        const int cellLeft = list->viewport()->mapTo(&window, cells.at(i + 1).topLeft()).x();
        QCOMPARE(headingLeft, cellLeft);
        QCOMPARE(heading->width() - heading->contentsMargins().left() - heading->contentsMargins().right(),
                 cells.at(i + 1).width());
    }
    for (const PlanRow &row : std::as_const(rows)) {
        // Elides each destination to the destination cell's width in mono 11. The three dated
        // folders must remain whole at the start of the result.
        const QString shown = elidedDatedPath(row.destination, QFontMetricsF(Theme::mono(11)), cells.at(2).width());
        QVERIFY2(shown.startsWith(datedFolders(row.destination)), qPrintable(shown));
        QCOMPARE(datedFolders(row.destination).count(QLatin1Char('/')), 3);
    }
    QTest::qWait(1000); // the thumbnails of the rows in sight
    QVERIFY(!Screenshot::save(&window, screenshotDir, picture).isEmpty());
}

void TestFilePlanWindow::screenshots()
{
    QTemporaryDir dir;
    for (int i = 0; i < 12; ++i) {
        QImage image(160, 120, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((i * 29) % 360, 120, 200));
        // The file names match the first twelve generated rows, which take their source from this
        // folder.
        QVERIFY(image.save(dir.filePath(QStringLiteral("IMG_%1.JPG").arg(1000 + i)), "JPEG"));
    }
    OrganizerEngine engine;
    const QList<PlanRow> rows = makeRows(5000, dir.path());
    published(engine).setTotalFilesScanned(5000);
    published(engine).appendPreviewRows(rows);
    // Rows 3 and 9 are marked as duplicates.
    published(engine).setDuplicateDestPaths({rows.at(3).destination, rows.at(9).destination});
    FilePlanWindow window(&engine);
    window.resize(1400, 800);
    window.show();
    window.refreshNow();
    window.toggleFilterPanel();
    // 2023 is toggled three times and so ends ticked, which leaves 2021 and 2023 as the year
    // filter.
    window.toggleFacetValue(1, QStringLiteral("2021"));
    window.toggleFacetValue(1, QStringLiteral("2023"));
    window.toggleFacetValue(1, QStringLiteral("2023"));
    window.toggleFacetValue(1, QStringLiteral("2023"));
    QTest::qWait(1500); // the thumbnails of the rows in sight
    QVERIFY(!Screenshot::save(&window, screenshotDir, QStringLiteral("FilePlanWindow")).isEmpty());
}

QTEST_MAIN(TestFilePlanWindow)
#include "tst_fileplanwindow.moc"
