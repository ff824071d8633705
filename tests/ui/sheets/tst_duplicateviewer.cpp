// The duplicate viewer: the search filter, the plan's source map, each
// panel's details and reveal target against files on disk (after a dry run
// the source exists, after a move it is gone), search and selection
// interplay, following the engine while open, and the close controls.

#include "Animations.h"
#include "DesktopNotice.h"
#include "DesktopSeams.h"
#include "DuplicateViewerRules.h"
#include "DuplicateViewerSheet.h"
#include "ElidedLabel.h"
#include "EngineTestAccess.h"
#include "FlatButton.h"
#include "OrganizerEngine.h"
#include "PrintableText.h"
#include "Screenshot.h"
#include "TestFiles.h"
#include "Theme.h"

#include <QApplication>
#include <QLabel>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <utime.h>

namespace {

using Rows = QList<QPair<QString, QString>>;

// Builds a group from the path it keeps and the paths found equal to it; in these tests the first
// argument is what the first panel, labelled KEEP, describes.
DuplicateGroup group(const QString &canonical, const QStringList &duplicates)
{
    return DuplicateGroup{canonical, duplicates};
}

// Each row gets a fresh random id, so two rows with the same paths are still separate plan rows;
// only source and destination vary between these tests, and the action and camera are fixed.
PlanRow planRow(const QString &source, const QString &destination)
{
    PlanRow row;
    row.id = QUuid::createUuid();
    row.source = source;
    row.destination = destination;
    row.action = QStringLiteral("COPY->");
    row.cameraModel = QStringLiteral("—");
    return row;
}

// Reduces groups to their kept paths so one QCOMPARE checks both which groups a filter leaves and
// the order it leaves them in.
QStringList canonicals(const QList<DuplicateGroup> &groups)
{
    QStringList out;
    for (const DuplicateGroup &g : groups)
        out.append(g.canonical);
    return out;
}

// Sets a file's modification time (seconds since the epoch).
void setModified(const QString &path, qint64 seconds)
{
    // Access and modification times are both set to the same seconds; the QCOMPARE returns only
    // from this helper on failure, so the calling test goes on running after it.
    const utimbuf times{time_t(seconds), time_t(seconds)};
    QCOMPARE(::utime(QFile::encodeName(path).constData(), &times), 0);
}

// The panels' labels in display order, e.g. KEEP, DUPLICATE 1, DUPLICATE 2 for a group with two
// duplicates.
QStringList panelLabels(const DuplicateViewerSheet &sheet)
{
    QStringList out;
    for (DuplicateFilePanel *panel : sheet.panels())
        out.append(panel->info().label);
    return out;
}

// A small JPEG with a colour of its own, for lifelike thumbnails.
void writePhoto(const QString &path, const QColor &color)
{
    // The temporary directory starts empty, so the folders are made first or the save below fails.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A gradient from the colour to a much darker shade plus a translucent disc gives each group
    // its own recognisable thumbnail.
    QImage image(320, 240, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 320, 240);
    gradient.setColorAt(0, color);
    gradient.setColorAt(1, color.darker(300));
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor(255, 255, 255, 90));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(220, 90), 50, 50);
    // Painting is ended before saving so the image is no longer held by the painter.
    painter.end();
    // As in setModified, a failed save stops this helper but not the test that called it.
    QVERIFY(image.save(path, "JPEG"));
}

} // namespace

// QtTest runs each private slot as a test; cleanup runs after every one of them, so a revealer or
// reveal record from one test never reaches the next.
class TestDuplicateViewer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void filter_data();
    void filter();
    void sourceMapFirstRowWins();
    void panelsAgainstDisk_data();
    void panelsAgainstDisk();
    void revealThatNothingAnswersIsToldInTheWindow();
    void hostileNamesAreShownEscaped();
    void searchAndSelection();
    void arrowKeysMoveTheSelection();
    void followsTheEngine();
    void realDryRun();
    void closeControls_data();
    void closeControls();
    void screenshot();

private:
    // Paths handed to the revealer that panelsAgainstDisk installs, in the order the clicks
    // arrived.
    QStringList m_revealed;
};

void TestDuplicateViewer::initTestCase()
{
    // The look is applied and animations turned off before any sheet is built, so layout and
    // visibility don't hang on animation timing.
    Theme::applyApplicationLook(*qApp);
    Animations::setEnabled(false);
}

void TestDuplicateViewer::cleanup()
{
    DesktopSeams::resetAll();
    m_revealed.clear();
}

// Matching is a case-insensitive substring test over every path of a group, canonical and
// duplicates alike, and the search text is never trimmed.
void TestDuplicateViewer::filter_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("kept");

    // An empty search keeps every group, in their original order.
    QTest::newRow("empty keeps all") << "" << QStringList{"/d/2020/IMG_1.JPG", "/d/2021/Beach Day/a.jpg", "/d/x/b.png"};
    QTest::newRow("lower case finds upper") << "img_1" << QStringList{"/d/2020/IMG_1.JPG"};
    QTest::newRow("upper case finds lower") << "B.PNG" << QStringList{"/d/x/b.png"};
    // "2021" appears only in the second group's folder names, so that group alone is kept.
    QTest::newRow("folders are searched") << "2021" << QStringList{"/d/2021/Beach Day/a.jpg"};
    // A single space matches "Beach Day" and "b copy 2.png"; the first group's paths have no
    // space, so it drops out.
    QTest::newRow("a space counts") << " " << QStringList{"/d/2021/Beach Day/a.jpg", "/d/x/b.png"};
    // "copy 2" occurs only in a duplicate's path, yet the whole group is kept.
    QTest::newRow("only a duplicate matches") << "copy 2" << QStringList{"/d/x/b.png"};
    QTest::newRow("nothing matches") << "zzz" << QStringList{};
    // With the trailing space, "b.png " occurs in no path, since each b.png path ends right after
    // the extension.
    QTest::newRow("no trimming") << "b.png " << QStringList{};
}

void TestDuplicateViewer::filter()
{
    QFETCH(QString, search);
    QFETCH(QStringList, kept);
    // The expected lists follow this order, so a filter that reordered groups would fail as well.
    const QList<DuplicateGroup> groups{group("/d/2020/IMG_1.JPG", {"/d/2020/IMG_1-1.JPG"}),
                                       group("/d/2021/Beach Day/a.jpg", {"/d/2021/a-1.jpg"}),
                                       group("/d/x/b.png", {"/d/x/b-1.png", "/d/x/b copy 2.png"})};
    QCOMPARE(canonicals(filterDuplicateGroups(groups, search)), kept);
}

void TestDuplicateViewer::sourceMapFirstRowWins()
{
    // Two rows share the destination /d/a.jpg; the map keeps the first row's source, so three rows
    // give two entries.
    const QHash<QString, QString> map = sourceByDestination(
        {planRow("/src/a.jpg", "/d/a.jpg"), planRow("/src/other/a.jpg", "/d/a.jpg"), planRow("/src/b.jpg", "/d/b.jpg")});
    QCOMPARE(map.size(), 2);
    QCOMPARE(map.value("/d/a.jpg"), QStringLiteral("/src/a.jpg"));
    // An empty plan gives an empty map, not a failure.
    QVERIFY(sourceByDestination({}).isEmpty());
}

void TestDuplicateViewer::panelsAgainstDisk_data()
{
    // The Source row appears only when the plan knows a source; Size and Modified appear only when
    // some file can be read.
    QTest::addColumn<QString>("source");      // "exists", "gone" or "unknown"
    QTest::addColumn<bool>("destExists");
    QTest::addColumn<QStringList>("labels");  // the detail rows' labels
    QTest::addColumn<QString>("sizeFrom");    // whose size shows: "source", "dest" or ""
    QTest::addColumn<QString>("revealed");    // "source" or "dest"

    QTest::newRow("after a dry run: the source exists, the copy not yet")
        << "exists" << false << QStringList{"File", "Dest", "Source", "Size", "Modified"} << "source" << "source";
    QTest::newRow("after a copy: both exist, the source is preferred")
        << "exists" << true << QStringList{"File", "Dest", "Source", "Size", "Modified"} << "source" << "source";
    // The moved file is in the destination: its thumbnail, size and date
    // come from there.
    QTest::newRow("after a move: the source is gone, the file is in the destination")
        << "gone" << true << QStringList{"File", "Dest", "Source", "Size", "Modified"} << "dest" << "dest";
    // With neither file on disk there is nothing to size or date, so only the path rows show, and
    // reveal falls back to the destination.
    QTest::newRow("gone from both places") << "gone" << false << QStringList{"File", "Dest", "Source"} << ""
                                           << "dest";
    // With no plan row the panel has no Source row and reads everything from the destination path.
    QTest::newRow("not in the plan: everything from the path itself")
        << "unknown" << true << QStringList{"File", "Dest", "Size", "Modified"} << "dest" << "dest";
    QTest::newRow("nothing on disk at all")
        << "unknown" << false << QStringList{"File", "Dest"} << "" << "dest";
}

void TestDuplicateViewer::panelsAgainstDisk()
{
    QFETCH(QString, source);
    QFETCH(bool, destExists);
    QFETCH(QStringList, labels);
    QFETCH(QString, sizeFrom);
    QFETCH(QString, revealed);

    // src is where a card file was planned from, dest where it goes, and keep is a second path in
    // the same folder that is never written.
    QTemporaryDir dir;
    const QString src = dir.filePath("card/DCIM/IMG_0001.JPG");
    const QString dest = dir.filePath("Sorted/2023/07 - July/IMG_0001.JPG");
    const QString keep = dir.filePath("Sorted/2023/07 - July/IMG_0000.JPG");
    if (source == "exists") {
        // The sizes and times differ on purpose: 2600 bytes shows as 3 KB and 1200 as 1 KB, so
        // each row reveals which file it was read from.
        QVERIFY(writeFile(src, QByteArray(2600, 's')));
        setModified(src, 1'690'000'000); // 2023-07-22 06:26:40 in Berlin
    }
    if (destExists) {
        QVERIFY(writeFile(dest, QByteArray(1200, 'd')));
        setModified(dest, 1'700'000'000);
    }

    OrganizerEngine engine;
    // Only a known source gets a plan row linking src to dest; for "unknown" the panel has no
    // source to fall back on.
    if (source != "unknown")
        published(engine).appendPreviewRows({planRow(src, dest)});
    // The group keeps dest, so the first panel describes dest and the second describes keep.
    published(engine).setDuplicateGroups({group(dest, {keep})});
    // Reveals are recorded here instead of reaching a file manager.
    DesktopSeams::setRevealer([this](const QString &path) { m_revealed.append(path); });

    // The engine's groups and plan are in place before the sheet is built, so the sheet reads them
    // when it is made.
    DuplicateViewerSheet sheet(&engine, nullptr);
    QCOMPARE(panelLabels(sheet), (QStringList{"KEEP", "DUPLICATE 1"}));
    DuplicateFilePanel *panel = sheet.panels().first();
    // Attributes load after construction, so the test polls until the panel reports them loaded.
    QTRY_VERIFY(panel->attributesLoaded());
    QStringList shownLabels;
    for (const auto &[label, value] : panel->detailRows())
        shownLabels.append(label);
    QCOMPARE(shownLabels, labels);
    const Rows rows = panel->detailRows();
    // Row 0 is always the bare file name and row 1 the full destination path.
    QCOMPARE(rows.at(0).second, QStringLiteral("IMG_0001.JPG"));
    QCOMPARE(rows.at(1).second, dest);
    if (source != "unknown")
        QCOMPARE(rows.at(2).second, src);
    if (sizeFrom == "source") {
        // Size and Modified sit at rows 3 and 4, after File, Dest and Source.
        QCOMPARE(rows.at(3).second, QStringLiteral("3 KB"));
        QCOMPARE(rows.at(4).second, QStringLiteral("2023-07-22 06:26:40"));
    } else if (sizeFrom == "dest") {
        // Without a Source row everything below it moves up one: Size is row 2 for "unknown" and
        // row 3 otherwise.
        const qsizetype size = source == "unknown" ? 2 : 3;
        QCOMPARE(rows.at(size).second, QStringLiteral("1 KB"));
        QCOMPARE(rows.at(size + 1).second, QStringLiteral("2023-11-14 23:13:20"));
    }
    // The thumbnail of the file where it is now, or of where it was planned.
    QCOMPARE(panel->thumbnailPath(), sizeFrom == "source" ? src : dest);

    // REVEAL names, to assistive technology, the file it shows: where the
    // file is now.
    const QString shown = revealed == "source" ? src : dest;
    // The accessible description is the panel label, a colon and a space, then the path REVEAL
    // will open.
    QCOMPARE(panel->revealButton()->accessibleDescription(), QStringLiteral("KEEP: ") + shown);
    QTest::mouseClick(panel->revealButton(), Qt::LeftButton);
    // Polled because the reveal may be delivered after the click returns.
    QTRY_COMPARE(m_revealed.size(), 1);
    QCOMPARE(m_revealed.first(), shown);
}

// REVEAL with no file manager or folder window to answer: the sheet says
// so instead of doing nothing visible.
void TestDuplicateViewer::revealThatNothingAnswersIsToldInTheWindow()
{
    // The destination is never written, so the reveal has no file on disk either way.
    QTemporaryDir dir;
    const QString dest = dir.filePath("Sorted/2023/IMG_0001.JPG");
    OrganizerEngine engine;
    published(engine).setDuplicateGroups({group(dest, {dir.filePath("Sorted/2023/IMG_0000.JPG")})});
    // This revealer takes a failure callback and calls it at once, as when nothing on the desktop
    // answers.
    DesktopSeams::setRevealer([](const QString &, const std::function<void()> &failed) { failed(); });
    DuplicateViewerSheet sheet(&engine, nullptr);
    sheet.show();
    // No notice exists before the click, so the one found afterwards comes from REVEAL.
    QVERIFY(!DesktopNotice::current(&sheet));
    QTest::mouseClick(sheet.panels().first()->revealButton(), Qt::LeftButton);
    QTRY_VERIFY(DesktopNotice::current(&sheet));
    QCOMPARE(DesktopNotice::current(&sheet)->text(), QStringLiteral("No file manager could show this file."));
}

// A name with a terminal escape, a line feed, a right-to-left override and
// markup: the list shows it escaped and its tooltip is plain text.
void TestDuplicateViewer::hostileNamesAreShownEscaped()
{
    // One name carries the four kinds of text the comment above lists.
    const QString name = QStringLiteral("esc\x1b[31m<b>two\nlines\u202Egpj.jpg");
    const QString dest = QStringLiteral("/lib/2023/") + name;
    OrganizerEngine engine;
    published(engine).setDuplicateGroups({group(dest, {QStringLiteral("/lib/2023/IMG_0000.JPG")})});
    DuplicateViewerSheet sheet(&engine, nullptr);
    QAbstractItemModel *model = sheet.findChild<QListView *>()->model();
    const QModelIndex row = model->index(0, 0);
    // The row shows only the file name, passed through printableText; the folder part is left out.
    QCOMPARE(row.data(Qt::DisplayRole).toString(), printableText(name));
    // The accessible text must hold nothing that still needs escaping.
    QVERIFY(!needsEscaping(row.data(Qt::AccessibleTextRole).toString()));
    // The tooltip holds the full destination path, passed through plainToolTip.
    QCOMPARE(row.data(Qt::ToolTipRole).toString(), plainToolTip(dest));
}

void TestDuplicateViewer::searchAndSelection()
{
    OrganizerEngine engine;
    published(engine).setDuplicateGroups(
        {group("/d/alpha.jpg", {"/d/alpha-1.jpg"}), group("/d/beta.jpg", {"/d/beta-1.jpg"}),
         group("/d/gamma.png", {"/d/gamma-1.png", "/d/gamma-2.png"})});
    DuplicateViewerSheet sheet(&engine, nullptr);
    // A new sheet selects the first group, and the header counts every group.
    QCOMPARE(sheet.selectedIndex(), 0);
    QCOMPARE(sheet.selectedGroup()->canonical, QStringLiteral("/d/alpha.jpg"));
    QCOMPARE(sheet.headerCountText(), QStringLiteral("· 3 groups"));

    // A click on the third row.
    QListView *list = sheet.groupList();
    // The sheet is shown and exposed first so visualRect returns real geometry for the click.
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    const QRect third = list->visualRect(list->model()->index(2, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third.center());
    QCOMPARE(sheet.selectedIndex(), 2);
    QCOMPARE(panelLabels(sheet), (QStringList{"KEEP", "DUPLICATE 1", "DUPLICATE 2"}));
    // "3 copies" counts the kept file and its two duplicates: 1 + 2 = 3.
    QCOMPARE(list->model()->index(2, 0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("gamma.png, 3 copies"));

    // A search that leaves two groups: nothing selected, detail empty, the
    // position neither reset nor clamped.
    QTest::keyClicks(sheet.searchField(), ".JPG");
    QCOMPARE(canonicals(sheet.filteredGroups()), (QStringList{"/d/alpha.jpg", "/d/beta.jpg"}));
    // The index stays 2 though only two rows remain, so it points past the filtered list and no
    // group is selected.
    QCOMPARE(sheet.selectedIndex(), 2);
    QVERIFY(!sheet.selectedGroup());
    QVERIFY(sheet.panels().isEmpty());
    for (int row = 0; row < list->model()->rowCount(); ++row)
        QVERIFY(!list->model()->index(row, 0).data(Qt::UserRole + 3).toBool());
    // The header counts all groups, not the filtered ones.
    QCOMPARE(sheet.headerCountText(), QStringLiteral("· 3 groups"));

    // Clearing the search selects the third row again.
    sheet.searchField()->clear();
    QCOMPARE(sheet.selectedGroup()->canonical, QStringLiteral("/d/gamma.png"));
    QCOMPARE(sheet.panels().size(), 3);

    // A search matching nothing shows the empty state; the total stays.
    sheet.setSearchText("nothing here");
    QVERIFY(sheet.showsEmptyState());
    QCOMPARE(sheet.headerCountText(), QStringLiteral("· 3 groups"));
}

// The arrow keys on the group list move the selection and the detail side
// with the keyboard's place, from the row clicked last.
void TestDuplicateViewer::arrowKeysMoveTheSelection()
{
    OrganizerEngine engine;
    published(engine).setDuplicateGroups(
        {group("/d/alpha.jpg", {"/d/alpha-1.jpg"}), group("/d/beta.jpg", {"/d/beta-1.jpg"}),
         group("/d/gamma.png", {"/d/gamma-1.png", "/d/gamma-2.png"})});
    DuplicateViewerSheet sheet(&engine, nullptr);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    // The window is made active and the list focused, so key clicks reach the list; focus arrives
    // through the event loop, hence the poll.
    QApplication::setActiveWindow(&sheet);
    QListView *list = sheet.groupList();
    list->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(list->hasFocus());
    QCOMPARE(sheet.selectedIndex(), 0);

    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(sheet.selectedIndex(), 1);
    QCOMPARE(sheet.selectedGroup()->canonical, QStringLiteral("/d/beta.jpg"));
    QCOMPARE(panelLabels(sheet), (QStringList{"KEEP", "DUPLICATE 1"}));
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(sheet.selectedIndex(), 2);
    QCOMPARE(panelLabels(sheet), (QStringList{"KEEP", "DUPLICATE 1", "DUPLICATE 2"}));
    // Down on the last row neither wraps nor clears the selection.
    QTest::keyClick(list, Qt::Key_Down); // the last row stays
    QCOMPARE(sheet.selectedIndex(), 2);

    // A click sets the place the arrows move on from.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    QCOMPARE(sheet.selectedIndex(), 0);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(sheet.selectedIndex(), 1);
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(sheet.selectedIndex(), 0);
    QCOMPARE(sheet.selectedGroup()->canonical, QStringLiteral("/d/alpha.jpg"));
}

void TestDuplicateViewer::followsTheEngine()
{
    OrganizerEngine engine;
    // The sheet is built while the engine has no groups yet.
    DuplicateViewerSheet sheet(&engine, nullptr);
    QVERIFY(sheet.showsEmptyState());
    QCOMPARE(sheet.headerCountText(), QStringLiteral("· 0 groups"));

    // Groups published after construction reach the open sheet without any call on it.
    published(engine).setDuplicateGroups({group("/d/a.jpg", {"/d/a-1.jpg"}), group("/d/b.jpg", {"/d/b-1.jpg"})});
    QVERIFY(!sheet.showsEmptyState());
    QCOMPARE(sheet.headerCountText(), QStringLiteral("· 2 groups"));
    sheet.selectGroup(1);
    QCOMPARE(sheet.panels().first()->info().path, QStringLiteral("/d/b.jpg"));
    // No plan row exists yet, so the panel has no source path.
    QVERIFY(!sheet.panels().first()->info().sourcePath);

    // The plan arrives: the panel learns its source.
    published(engine).appendPreviewRows({planRow("/src/b.jpg", "/d/b.jpg")});
    QCOMPARE(sheet.panels().first()->info().sourcePath.value_or(QString()), QStringLiteral("/src/b.jpg"));

    // Fewer groups: the position stays and nothing is selected.
    published(engine).setDuplicateGroups({group("/d/a.jpg", {"/d/a-1.jpg"})});
    QCOMPARE(sheet.selectedIndex(), 1);
    QVERIFY(sheet.panels().isEmpty());
    // An empty list brings back the empty state.
    published(engine).setDuplicateGroups({});
    QVERIFY(sheet.showsEmptyState());
}

void TestDuplicateViewer::realDryRun()
{
    QTemporaryDir dir;
    const QString source = dir.filePath("card");
    const QString dest = dir.filePath("Sorted");
    // Two files with the same name and the same 3000 bytes in different folders, and a third with
    // different content, so the run finds one group of two.
    QVERIFY(writeFile(source + "/IMG_20230722_101500.jpg", QByteArray(3000, 'p')));
    QVERIFY(writeFile(source + "/copies/IMG_20230722_101500.jpg", QByteArray(3000, 'p')));
    QVERIFY(writeFile(source + "/IMG_20230723_090000.jpg", QByteArray(2000, 'q')));
    QDir().mkpath(dest);

    OrganizerEngine engine;
    DuplicateViewerSheet sheet(&engine, nullptr);
    QVERIFY(sheet.showsEmptyState());

    // A dry run copies nothing, so the planned destinations never exist; hashing is on so equal
    // contents can be grouped.
    Options options;
    options.dryRun = true;
    options.useExifToolForImages = false;
    options.useExifToolForVideo = false;
    options.computeHashForDuplicates = true;
    engine.startRun({source}, dest, options);
    // The run happens in the background; the test polls for up to 30 seconds until it stops.
    QTRY_VERIFY_WITH_TIMEOUT(!engine.isRunning(), 30000);

    // The header does not switch to a singular form for one group.
    QCOMPARE(sheet.headerCountText(), QStringLiteral("· 1 groups"));
    QCOMPARE(sheet.panels().size(), 2);
    for (DuplicateFilePanel *panel : sheet.panels()) {
        // The copies do not exist yet; each panel reads its source.
        QVERIFY(!QFileInfo::exists(panel->info().path));
        QVERIFY(panel->info().sourcePath);
        QVERIFY(panel->info().sourcePath->startsWith(source));
        QTRY_VERIFY(panel->attributesLoaded());
        // Each panel's size comes from its 3000-byte source: (3000 + 500) / 1000 = 3 KB.
        QVERIFY(panel->detailRows().contains(qMakePair(QStringLiteral("Size"), QStringLiteral("3 KB"))));
    }
}

void TestDuplicateViewer::closeControls_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("close cross") << "cross";
    QTest::newRow("CLOSE") << "close";
    QTest::newRow("Esc") << "esc";
    QTest::newRow("Esc in the search field") << "esc in search";
}

void TestDuplicateViewer::closeControls()
{
    QFETCH(QString, control);
    // A real parent window, so the sheet opens over it as it would in the app.
    QWidget window;
    window.resize(1000, 760);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    OrganizerEngine engine;
    published(engine).setDuplicateGroups({group("/d/a.jpg", {"/d/a-1.jpg"})});
    DuplicateViewerSheet sheet(&engine, &window);
    // Each control must emit dismissRequested exactly once.
    QSignalSpy dismissed(&sheet, &DuplicateViewerSheet::dismissRequested);
    sheet.open();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    sheet.searchField()->setFocus();
    // Return in the search field must not dismiss the sheet.
    QTest::keyClick(sheet.searchField(), Qt::Key_Return);
    QCOMPARE(dismissed.size(), 0);
    QVERIFY(sheet.isVisible());
    if (control == "cross")
        QTest::mouseClick(sheet.closeButton(), Qt::LeftButton);
    else if (control == "close")
        QTest::mouseClick(sheet.closeFooterButton(), Qt::LeftButton);
    else if (control == "esc in search")
        QTest::keyClick(sheet.searchField(), Qt::Key_Escape);
    else
        QTest::keyClick(&sheet, Qt::Key_Escape);
    // One dismissal, the sheet hidden, and the engine's groups untouched: closing the viewer never
    // clears what it shows.
    QCOMPARE(dismissed.size(), 1);
    QVERIFY(!sheet.isVisible());
    QCOMPARE(engine.duplicateGroups().size(), 1);
}

void TestDuplicateViewer::screenshot()
{
    QTemporaryDir dir;
    const QString src = dir.filePath("Camera Roll");
    const QString dest = dir.filePath("Sorted");
    OrganizerEngine engine;
    QList<PlanRow> rows;
    const QList<QPair<QString, QColor>> photos{{"IMG_4021.JPG", QColor("#3b6ea5")},
                                               {"DSC_0188.JPG", QColor("#a5643b")},
                                               {"PXL_20220514_181233.jpg", QColor("#4f8f4a")}};
    QList<DuplicateGroup> groups;
    // Each photo is written twice with the same colour, planned to two destinations, and grouped
    // keep-then-duplicate.
    for (const auto &[name, color] : photos) {
        const QString first = src + "/2022/" + name;
        const QString second = src + "/Backup/" + name;
        writePhoto(first, color);
        writePhoto(second, color);
        const QString keepDest = dest + "/2022/05 - May/Spring Trip/" + name;
        const QString dupDest = dest + "/2022/05 - May/Backup/" + name;
        rows.append(planRow(first, keepDest));
        rows.append(planRow(second, dupDest));
        groups.append(group(keepDest, {dupDest}));
    }
    // The plan goes in first, so each panel finds its source when the groups arrive.
    published(engine).appendPreviewRows(rows);
    published(engine).setDuplicateGroups(groups);

    DuplicateViewerSheet sheet(&engine, nullptr);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    // The second group, so the screenshot shows a group other than the default first one.
    sheet.selectGroup(1);
    for (DuplicateFilePanel *panel : sheet.panels())
        QTRY_VERIFY(panel->attributesLoaded());
    QTest::qWait(300); // thumbnails decode in the background
    // Screenshot::save returns a path; an empty one means nothing was written.
    QVERIFY(!Screenshot::save(&sheet, QStringLiteral(BRINDELL_BINARY_DIR "/screenshots"), "DuplicateViewer").isEmpty());
}

// QTEST_MAIN builds the application object and runs every private slot in declaration order.
QTEST_MAIN(TestDuplicateViewer)
#include "tst_duplicateviewer.moc"
