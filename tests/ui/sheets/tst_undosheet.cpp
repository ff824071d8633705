// The undo sheet: the merged list, imports of all kinds (through the file
// dialog seam and drops), what UNDO THIS RUN hands over, an imported
// manifest that points outside its destination reaching the engine's checks,
// imports no undo may take, undone runs, and reads that never wait on Qt's
// global thread pool.

#include "AccessiblePress.h"
#include "Animations.h"
#include "DesktopSeams.h"
#include "ElidedLabel.h"
#include "FlatButton.h"
#include "OrganizerEngine.h"
#include "RecordProvenance.h"
#include "Screenshot.h"
#include "Theme.h"
#include "UndoManifestFiles.h"
#include "UndoManifestList.h"
#include "UndoSheetView.h"

#include <QAccessible>
#include <QCryptographicHash>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent>
#include <QScrollArea>
#include <QtTest>

Q_DECLARE_METATYPE(UndoManifest)

namespace {

UndoManifest manifest(const QString &runID, int moves, int copies, const QString &dest = QStringLiteral("/photos/sorted"))
{
    UndoManifest m;
    m.runID = runID;
    m.sourceRoot = QStringLiteral("/media/card/DCIM");
    m.destRoot = dest;
    for (int i = 0; i < moves + copies; ++i) {
        UndoEntry e;
        e.op = i < moves ? UndoEntry::OpType::move : UndoEntry::OpType::copy;
        e.source = QStringLiteral("/media/card/DCIM/IMG_%1.JPG").arg(i);
        e.destination = dest + QStringLiteral("/2024/IMG_%1.JPG").arg(i);
        e.timestamp = QDateTime(QDate(2024, 1, 1), QTime(10, 0), Qt::UTC);
        m.entries << e;
    }
    return m;
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// A run of this account as it lies on the disk below `dir`: its copies and
// moved files in dest/2024 with their digests and sizes, the copies' sources
// on the card, so that its undo has something to reverse.
UndoManifest onDisk(const QTemporaryDir &dir, const QString &runID, int moves, int copies)
{
    UndoManifest m = manifest(runID, moves, copies, dir.filePath(QStringLiteral("dest")));
    m.sourceRoot = dir.filePath(QStringLiteral("card"));
    QDir().mkpath(dir.filePath(QStringLiteral("dest/2024")));
    QDir().mkpath(m.sourceRoot);
    const QString tag = QString(runID).remove(QLatin1Char(':'));
    for (int i = 0; i < m.entries.size(); ++i) {
        UndoEntry &e = m.entries[i];
        const QByteArray bytes = runID.toUtf8() + QByteArray::number(i);
        e.source = m.sourceRoot + QStringLiteral("/%1_%2.JPG").arg(tag).arg(i);
        e.destination = m.destRoot + QStringLiteral("/2024/%1_%2.JPG").arg(tag).arg(i);
        writeFile(dir, e.destination.toString().mid(dir.path().size() + 1), bytes);
        if (e.op == UndoEntry::OpType::copy)
            writeFile(dir, e.source.toString().mid(dir.path().size() + 1), bytes);
        e.sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        e.size = bytes.size();
    }
    return m;
}

bool undoButtonShown(const UndoSheetView &sheet)
{
    for (FlatButton *b : sheet.findChildren<FlatButton *>()) {
        if (b->text() == QStringLiteral("UNDO THIS RUN"))
            return b->isVisibleTo(&sheet);
    }
    return false;
}

// The texts the footer shows.
QStringList footerTexts(const UndoSheetView &sheet)
{
    QStringList texts;
    for (QLabel *label : sheet.findChildren<QLabel *>()) {
        if (label->isVisibleTo(&sheet))
            texts << label->text();
    }
    return texts;
}

QStringList runIDs(const QList<UndoManifest> &list)
{
    QStringList ids;
    for (const UndoManifest &m : list)
        ids << m.runID;
    return ids;
}

} // namespace

class TestUndoSheet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Animations::setEnabled(false);
        Theme::ensureFonts();
        Theme::applyApplicationLook(*qobject_cast<QApplication *>(QCoreApplication::instance()));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void cleanup() { DesktopSeams::resetAll(); }

    void mergeOrderAndDuplicates()
    {
        const UndoManifest older = manifest(QStringLiteral("2024-03-01T10:00:00"), 1, 0);
        const UndoManifest newer = manifest(QStringLiteral("2024-03-02T10:00:00"), 0, 2);
        const UndoManifest odd = manifest(QStringLiteral("not a time"), 0, 0);
        // An imported copy of a folder manifest is listed once; a different
        // manifest under the same run ID gets its own row.
        UndoManifest clash = manifest(QStringLiteral("2024-03-01T10:00:00"), 3, 0, QStringLiteral("/elsewhere"));
        const QList<UndoManifest> all = UndoManifestList::merged({older, newer}, {newer, odd, clash});
        QCOMPARE(runIDs(all), (QStringList{QStringLiteral("not a time"), QStringLiteral("2024-03-02T10:00:00"),
                                           QStringLiteral("2024-03-01T10:00:00"), QStringLiteral("2024-03-01T10:00:00")}));
        QCOMPARE(all.at(2).destRoot, QStringLiteral("/photos/sorted"));
        QCOMPARE(all.at(3).destRoot, QStringLiteral("/elsewhere"));
    }

    void rowTexts_data()
    {
        // Entries as "op source -> destination" under /photos/sorted (the
        // photos' copies in 2024/), and the counts of the row's text.
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("moved");
        QTest::addColumn<int>("copied");
        QTest::addColumn<int>("sidecars");
        QTest::addColumn<QString>("countText"); // the row's operations and counts, spoken
        QTest::newRow("moves and copies")
            << QStringList{"move IMG_0.JPG -> 2024/IMG_0.JPG", "move IMG_1.JPG -> 2024/IMG_1.JPG",
                           "copy IMG_2.JPG -> 2024/IMG_2.JPG"}
            << 2 << 1 << 0 << "3 ops, 2 moved, 1 copied";
        // Sidecars that moved with their photo land beside its copy under
        // its name (or its whole name): counted apart, as LAST RUN counts
        // only the photos.
        QTest::newRow("sidecars carried with a photo")
            << QStringList{"move IMG_0.CR2 -> 2024/2024-01-01_IMG_0.CR2", "move IMG_0.XMP -> 2024/2024-01-01_IMG_0.XMP",
                           "move IMG_0.aae -> 2024/2024-01-01_IMG_0.aae", "move IMG_1.JPG -> 2024/IMG_1.JPG",
                           "move IMG_1.JPG.xmp -> 2024/IMG_1.JPG.xmp"}
            << 2 << 0 << 3 << "5 ops, 2 moved, 3 sidecars";
        // An .xmp whose photo was not in the run is sorted as an other file:
        // a file like any other, even under a photo's base name elsewhere.
        QTest::newRow("a lone xmp sorted as other")
            << QStringList{"move notes.xmp -> Other/notes.xmp", "move IMG_0.JPG -> 2024/IMG_0.JPG",
                           "move IMG_0.xmp -> Other/IMG_0.xmp"}
            << 3 << 0 << 0 << "3 ops, 3 moved";
        QTest::newRow("a lone xmp beside a photo of another name")
            << QStringList{"move IMG_0.JPG -> 2024/IMG_0.JPG", "move IMG_9.xmp -> 2024/IMG_9.xmp"}
            << 2 << 0 << 0 << "2 ops, 2 moved";
        QTest::newRow("no entries") << QStringList{} << 0 << 0 << 0 << "0 ops";
    }

    void rowTexts()
    {
        QFETCH(QStringList, entries);
        QFETCH(int, moved);
        QFETCH(int, copied);
        QFETCH(int, sidecars);
        QFETCH(QString, countText);
        QCOMPARE(UndoManifestList::runLabel(manifest(QStringLiteral("2024-03-01T14:05:00"), 0, 0)),
                 QStringLiteral("Mar 1, 2024, 2:05 PM"));
        QCOMPARE(UndoManifestList::runLabel(manifest(QStringLiteral("imported-run"), 0, 0)), QStringLiteral("imported-run"));

        UndoManifest run = manifest(QStringLiteral("2024-03-01T14:05:00"), 0, 0);
        for (const QString &text : entries) {
            const QStringList parts = text.split(QLatin1Char(' '));
            UndoEntry e;
            e.op = parts.at(0) == QLatin1String("move") ? UndoEntry::OpType::move : UndoEntry::OpType::copy;
            e.source = QStringLiteral("/media/card/DCIM/") + parts.at(1);
            e.destination = run.destRoot + QLatin1Char('/') + parts.at(3);
            e.timestamp = QDateTime(QDate(2024, 1, 1), QTime(10, 0), Qt::UTC);
            run.entries << e;
        }
        const UndoManifestList::EntryCounts counts = UndoManifestList::entryCounts(run);
        QCOMPARE(counts.moved, moved);
        QCOMPARE(counts.copied, copied);
        QCOMPARE(counts.sidecars, sidecars);

        // The row says the same, whether the sheet holds the entries or
        // only the counts of a destination's listing.
        QTemporaryDir dir;
        run.destRoot = dir.path();
        for (UndoEntry &e : run.entries)
            e.destination = e.destination.toString().replace(QStringLiteral("/photos/sorted"), dir.path());
        writeFile(dir, QStringLiteral("_brindell_undo_2024-03-01_140500Z.json"), run.toJsonBytes());
        QWidget window;
        UndoSheetView inMemory(QString(), &window);
        inMemory.setFolderManifests({run});
        UndoSheetView listed(dir.path(), &window);
        QSignalSpy changed(&listed, &UndoSheetView::manifestsChanged);
        QVERIFY(changed.wait(10000));
        QCOMPARE(listed.folderManifests().size(), 1);
        QVERIFY(listed.folderManifests().first().entries.isEmpty());
        for (UndoSheetView *sheet : {&inMemory, &listed}) {
            QString spoken;
            for (QAbstractButton *b : sheet->findChildren<QAbstractButton *>()) {
                if (b->objectName() == QLatin1String("runRow"))
                    spoken = b->accessibleName();
            }
            QVERIFY2(spoken.contains(countText), qPrintable(spoken));
            for (const QString &word : {QStringLiteral("sidecar"), QStringLiteral("copied"), QStringLiteral("moved")}) {
                if (!countText.contains(word))
                    QVERIFY2(!spoken.contains(word), qPrintable(spoken));
            }
        }
    }

    void importTable_data()
    {
        QTest::addColumn<QStringList>("files"); // names of fixtures, imported in order
        QTest::addColumn<QString>("error");      // the file the banner names, or empty
        QTest::addColumn<QString>("selected");   // run ID selected after, or empty
        QTest::addColumn<int>("imported");
        QTest::newRow("valid") << QStringList{"good.json"} << "" << "2024-05-01T08:00:00" << 1;
        QTest::newRow("no sha256 keys") << QStringList{"nohash.json"} << "" << "2024-05-02T08:00:00" << 1;
        QTest::newRow("bad op") << QStringList{"badop.json"} << "badop.json" << "" << 0;
        QTest::newRow("not JSON") << QStringList{"video.json"} << "video.json" << "" << 0;
        QTest::newRow("oversized") << QStringList{"huge.json"} << "huge.json" << "" << 0;
        QTest::newRow("the same file twice") << QStringList{"good.json", "good.json"} << "" << "2024-05-01T08:00:00" << 1;
        QTest::newRow("good then bad") << QStringList{"good.json", "badop.json"} << "badop.json" << "2024-05-01T08:00:00" << 1;
        QTest::newRow("bad then good") << QStringList{"badop.json", "good.json"} << "" << "2024-05-01T08:00:00" << 1;
    }

    void importTable()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, error);
        QFETCH(QString, selected);
        QFETCH(int, imported);
        QTemporaryDir dir;
        writeFile(dir, QStringLiteral("good.json"), manifest(QStringLiteral("2024-05-01T08:00:00"), 1, 1).toJsonBytes());
        writeFile(dir, QStringLiteral("nohash.json"), manifest(QStringLiteral("2024-05-02T08:00:00"), 0, 1).toJsonBytes());
        QByteArray badOp = manifest(QStringLiteral("2024-05-03T08:00:00"), 1, 0).toJsonBytes();
        badOp.replace("\"move\"", "\"delete\"");
        writeFile(dir, QStringLiteral("badop.json"), badOp);
        writeFile(dir, QStringLiteral("video.json"), QByteArray(4096, '\x01'));
        {
            QFile huge(dir.filePath(QStringLiteral("huge.json")));
            QVERIFY(huge.open(QIODevice::WriteOnly));
            QVERIFY(huge.resize(UndoManifestList::maxUndoFileBytes + 1));
        }

        QStringList paths;
        for (const QString &name : files)
            paths << dir.filePath(name);
        DesktopSeams::setOpenFileChooser([paths](QWidget *, const DesktopSeams::FileRequest &request) {
            return request.nameFilter.contains(QStringLiteral("*.json")) && request.multiple ? paths : QStringList{};
        });
        QWidget window;
        UndoSheetView sheet(QString(), &window);
        QSignalSpy changed(&sheet, &UndoSheetView::manifestsChanged);
        sheet.chooseUndoFiles();
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(sheet.importError().isEmpty(), error.isEmpty());
        if (!error.isEmpty())
            QVERIFY(sheet.importError().startsWith(QStringLiteral("Could not read ") + error + QStringLiteral(" — ")));
        QCOMPARE(sheet.selected() ? sheet.selected()->runID : QString(), selected);
        QCOMPARE(sheet.allManifests().size(), imported);
    }

    void dropsTakeLocalFilesOnly()
    {
        QTemporaryDir dir;
        const QString a = writeFile(dir, QStringLiteral("a.json"), manifest(QStringLiteral("2024-06-01T08:00:00"), 1, 0).toJsonBytes());
        const QString b = writeFile(dir, QStringLiteral("b.json"), manifest(QStringLiteral("2024-06-02T08:00:00"), 0, 1).toJsonBytes());
        QWidget window;
        UndoSheetView sheet(QString(), &window);
        QSignalSpy changed(&sheet, &UndoSheetView::manifestsChanged);
        sheet.importDroppedUrls({QUrl::fromLocalFile(a), QUrl(QStringLiteral("https://example.invalid/c.json")),
                                 QUrl::fromLocalFile(b)});
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(sheet.allManifests().size(), 2);
        QCOMPARE(sheet.selected()->runID, QStringLiteral("2024-06-02T08:00:00"));
        QVERIFY(sheet.importError().isEmpty());
    }

    // Several older runs imported at once below a long list: the one picked
    // (the last imported) is scrolled into view.
    void importedRunIsScrolledIntoView()
    {
        QTemporaryDir dir;
        QList<UndoManifest> folder;
        for (int day = 1; day <= 12; ++day)
            folder << manifest(QStringLiteral("2024-03-%1T10:00:00").arg(day, 2, 10, QLatin1Char('0')), 0, 2);
        QStringList files;
        for (int year = 2019; year <= 2021; ++year) {
            const UndoManifest old = manifest(QStringLiteral("%1-01-01T08:00:00").arg(year), 0, 3, QStringLiteral("/old"));
            files << writeFile(dir, QStringLiteral("run%1.json").arg(year), old.toJsonBytes());
        }
        QWidget window;
        window.resize(640, 420);
        auto *sheet = new UndoSheetView(QString(), &window);
        sheet->resize(640, 420);
        sheet->setFolderManifests(folder);
        window.show();
        sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QSignalSpy changed(sheet, &UndoSheetView::manifestsChanged);
        sheet->importFiles(files);
        QTRY_COMPARE(changed.count(), 1);
        QVERIFY(sheet->selected());
        // The new rows show once the event loop has turned.
        QWidget *picked = nullptr;
        const auto findPicked = [&] {
            for (QWidget *w : sheet->findChildren<QWidget *>())
                if (w->accessibleDescription() == QStringLiteral("selected") && w->isVisible())
                    picked = w;
            return picked != nullptr;
        };
        QTRY_VERIFY(findPicked());
        auto *scroll = qobject_cast<QScrollArea *>(picked->parentWidget()->parentWidget()->parentWidget());
        QVERIFY(scroll);
        const auto inView = [&] { return QRect(picked->mapTo(scroll->viewport(), QPoint(0, 0)), picked->size()); };
        QTRY_VERIFY2(scroll->viewport()->rect().contains(inView()),
                     qPrintable(QStringLiteral("row at %1,%2").arg(inView().x()).arg(inView().y())));
    }

    void undoHandsOverTheManifestTheRowShows()
    {
        QTemporaryDir dir;
        const UndoManifest folder = manifest(QStringLiteral("2024-03-01T10:00:00"), 1, 0);
        const UndoManifest sameSecond = manifest(QStringLiteral("2024-03-01T10:00:00"), 0, 4, QStringLiteral("/other"));
        QWidget window;
        UndoSheetView sheet(QString(), &window);
        sheet.setFolderManifests({folder, sameSecond});
        QCOMPARE(sheet.allManifests().size(), 2);
        QSignalSpy undo(&sheet, &UndoSheetView::undoRequested);
        for (int row = 0; row < 2; ++row) {
            sheet.selectRow(row);
            FlatButton *button = nullptr;
            for (FlatButton *b : sheet.findChildren<FlatButton *>()) {
                if (b->text() == QStringLiteral("UNDO THIS RUN"))
                    button = b;
            }
            button->click();
            QCOMPARE(undo.last().at(0).value<UndoManifest>().destRoot, sheet.allManifests().at(row).destRoot);
        }
        QCOMPARE(undo.count(), 2);
    }

    // A screen reader (or a script driving the window from outside) finds
    // each run as a push button named by its texts and picks it by pressing.
    void rowsArePressableByAssistiveTools()
    {
        QWidget window;
        UndoSheetView sheet(QString(), &window);
        sheet.setFolderManifests({manifest(QStringLiteral("2024-03-02T09:41:00"), 2, 0),
                                  manifest(QStringLiteral("2024-02-11T20:15:00"), 0, 3)});
        sheet.show();
        QAbstractButton *second = nullptr;
        for (QAbstractButton *b : sheet.findChildren<QAbstractButton *>()) {
            if (b->accessibleName() == QStringLiteral("Feb 11, 2024, 8:15 PM, 3 ops, 3 copied"))
                second = b;
        }
        QVERIFY(second);
        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(second);
        QCOMPARE(row->role(), QAccessible::Button);
        QVERIFY(row->actionInterface());
        row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(sheet.selected());
        QCOMPARE(sheet.selected()->runID, QStringLiteral("2024-02-11T20:15:00"));
    }

    // Space picks the focused run and focus stays on it; Tab goes down the
    // runs and on to UNDO THIS RUN (the rows are made after the footer, once
    // the destination's manifests are read, and Tab from the last run went
    // back to the header), Shift+Tab back.
    void tabFromTheRunsReachesUndoThisRun()
    {
        QTemporaryDir dir;
        QWidget window;
        window.show();
        UndoSheetView sheet(QString(), &window);
        sheet.open();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        sheet.setFolderManifests({onDisk(dir, QStringLiteral("2024-03-02T09:41:00"), 2, 0),
                                  onDisk(dir, QStringLiteral("2024-02-11T20:15:00"), 0, 3)});
        QApplication::setActiveWindow(&sheet);
        QList<QAbstractButton *> runs;
        FlatButton *undo = nullptr;
        const auto find = [&] { // picking a run lays the rows out anew
            runs.clear();
            for (QAbstractButton *b : sheet.findChildren<QAbstractButton *>()) {
                if (b->accessibleName().contains(QStringLiteral(" ops, ")) && b->isVisibleTo(&sheet))
                    runs.append(b);
                if (b->text() == QStringLiteral("UNDO THIS RUN"))
                    undo = qobject_cast<FlatButton *>(b);
            }
        };
        find();
        QCOMPARE(runs.size(), 2);
        runs.first()->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(runs.first()));
        QTest::keyClick(runs.first(), Qt::Key_Space);
        QTRY_VERIFY(sheet.selected());
        QTRY_VERIFY((find(), runs.size() == 2));
        QVERIFY(undo && undo->isVisibleTo(&sheet));
        // Still on the run just picked.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(runs.first()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(runs.last()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(undo));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(runs.last()));
    }

    // Tab from the sheet's first control reaches every listed run in list
    // order, also those below the rows in sight and after a pick has laid
    // the rows out anew (it went round the header, the footer and the first
    // rows), and every stop on the way has a name.
    void tabReachesEveryRunInListOrder_data()
    {
        QTest::addColumn<int>("pickAt"); // the run picked with Space on the way, or -1
        QTest::newRow("no pick") << -1;
        QTest::newRow("first run picked") << 0;
        QTest::newRow("a run below the rows in sight picked") << 9;
    }

    void tabReachesEveryRunInListOrder()
    {
        QFETCH(int, pickAt);
        QWidget window;
        window.show();
        UndoSheetView sheet(QString(), &window);
        sheet.resize(UndoSheetView::minimumSheetSize);
        sheet.open();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QList<UndoManifest> runs;
        for (int day = 1; day <= 12; ++day)
            runs << manifest(QStringLiteral("2024-03-%1T09:41:00").arg(day, 2, 10, QLatin1Char('0')), day, 1);
        sheet.setFolderManifests(runs);
        QApplication::setActiveWindow(&sheet);
        QTRY_VERIFY(QApplication::focusWidget() && sheet.isAncestorOf(QApplication::focusWidget()));
        const QStringList listed = runIDs(sheet.allManifests());
        QStringList reached; // run IDs, in the order Tab reaches them
        QStringList unnamed;
        // From the first control, twice round the sheet at most.
        QWidget *first = QApplication::focusWidget();
        for (int tab = 0; tab < 60 && reached.size() < listed.size(); ++tab) {
            QWidget *at = QApplication::focusWidget();
            QVERIFY(at && sheet.isAncestorOf(at));
            const QString name = QAccessible::queryAccessibleInterface(at)->text(QAccessible::Name);
            if (name.isEmpty())
                unnamed << QString::fromLatin1(at->metaObject()->className());
            const int row = at->objectName() == QStringLiteral("runRow")
                                ? at->parentWidget()->layout()->indexOf(at)
                                : -1;
            if (row >= 0 && (reached.isEmpty() || reached.last() != listed.at(row)))
                reached << listed.at(row);
            if (row >= 0 && row == pickAt && !sheet.selected()) {
                QTest::keyClick(at, Qt::Key_Space);
                QTRY_VERIFY(sheet.selected());
                QCOMPARE(sheet.selected()->runID, listed.at(pickAt));
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (QApplication::focusWidget() == first && reached.isEmpty())
                break;
        }
        QCOMPARE(reached, listed);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    }

    void emptySheetClosesFromItsHeader()
    {
        QWidget window;
        UndoSheetView sheet(QString(), &window);
        QSignalSpy dismissed(&sheet, &UndoSheetView::dismissRequested);
        QStringList shown;
        for (FlatButton *b : sheet.findChildren<FlatButton *>()) {
            if (b->isVisibleTo(&sheet))
                shown << QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name);
        }
        QCOMPARE(shown, (QStringList{QStringLiteral("Close"), QStringLiteral("IMPORT JSON")}));
        for (FlatButton *b : sheet.findChildren<FlatButton *>()) {
            if (b->accessibleName() == QStringLiteral("Close"))
                b->click();
        }
        QCOMPARE(dismissed.count(), 1);
    }

    // A hostile imported manifest, undone through the sheet and the real
    // engine: whatever it names outside its destination folder, behind a
    // link, or that is not a regular file stays untouched.
    void importedManifestReachesTheEngineChecks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("copy outside the destination") << "outside";
        QTest::newRow("link inside to a file outside") << "link";
        QTest::newRow("folder inside the destination") << "folder";
    }

    void importedManifestReachesTheEngineChecks()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString dest = dir.filePath(QStringLiteral("dest"));
        QVERIFY(QDir().mkpath(dest + QStringLiteral("/2024")));
        const QString victim = writeFile(dir, QStringLiteral("precious.jpg"), "photo bytes");
        const QString twin = writeFile(dir, QStringLiteral("twin.jpg"), "photo bytes");
        const QString inFolder = writeFile(dir, QStringLiteral("dest/2024/kept.jpg"), "kept");
        UndoManifest hostile = manifest(QStringLiteral("2024-07-01T08:00:00"), kind == QLatin1String("folder") ? 1 : 0,
                                        kind == QLatin1String("folder") ? 0 : 1, dest);
        UndoEntry &entry = hostile.entries[0];
        entry.source = twin; // a second copy exists, so a real copy would be removed
        if (kind == QLatin1String("outside")) {
            entry.destination = victim;
        } else if (kind == QLatin1String("link")) {
            entry.destination = dest + QStringLiteral("/link.jpg");
            QVERIFY(QFile::link(victim, entry.destination));
        } else {
            entry.source = dir.filePath(QStringLiteral("back"));
            entry.destination = dest + QStringLiteral("/2024");
        }
        const QString file = writeFile(dir, QStringLiteral("hostile.json"), hostile.toJsonBytes());

        // Imported with the destination chosen in the window, and confirmed
        // as the window asks for a file no run of this account wrote.
        QWidget window;
        UndoSheetView sheet(dest, &window);
        QSignalSpy changed(&sheet, &UndoSheetView::manifestsChanged);
        QVERIFY(changed.wait(10000)); // the destination's own (no) manifests
        QSignalSpy planned(&sheet, &UndoSheetView::planReady);
        sheet.importFiles({file});
        QTRY_COMPARE(changed.count(), 2);
        // Its every entry would be skipped: the run is not offered, and the
        // footer says so instead of counting operations to reverse.
        QTRY_COMPARE_WITH_TIMEOUT(planned.count(), 1, 10000);
        QVERIFY(sheet.plan()->reversesNothing());
        QVERIFY(!undoButtonShown(sheet));
        QVERIFY(footerTexts(sheet).contains(QStringLiteral("Nothing will be reversed.")));
        QVERIFY2(sheet.notOfferedReason(*sheet.selected()).startsWith(QStringLiteral("✗ Not offered — nothing to undo")),
                 qPrintable(sheet.notOfferedReason(*sheet.selected())));
        QSignalSpy undo(&sheet, &UndoSheetView::undoRequested);
        for (FlatButton *b : sheet.findChildren<FlatButton *>()) {
            if (b->text() == QStringLiteral("UNDO THIS RUN"))
                b->click();
        }
        QCOMPARE(undo.count(), 0);
        // Confirmed all the same, the engine does only what the plan holds.
        UndoManifest confirmed = *sheet.selected();
        QVERIFY(confirmed.origin.foreign);
        confirmed.origin.foreignConfirmed = true;
        OrganizerEngine engine;
        QFuture<QString> done = engine.undoRun(confirmed, sheet.plan());
        QTRY_VERIFY_WITH_TIMEOUT(done.isFinished(), 10000);
        QCOMPARE(done.result(), QStringLiteral("Nothing undone — reversed: 0  skipped: 1  failed: 0"));
        QVERIFY(QFile::exists(victim));
        QVERIFY(QFile::exists(twin));
        QVERIFY(QFile::exists(inFolder));
        if (kind == QLatin1String("link"))
            QVERIFY(QFileInfo(entry.destination).isSymLink());
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("back"))));
    }

    // An imported manifest that no undo may take is refused at the import
    // with the reason, and never listed, so it can never be picked.
    void importNoUndoMayTakeIsRefused_data()
    {
        QTest::addColumn<QString>("destination"); // "<home>" and "<base>" stand for the folders
        QTest::newRow("the root folder") << "/";
        QTest::newRow("the home folder") << "<home>";
        QTest::newRow("a folder above the home folder") << "<base>";
    }

    void importNoUndoMayTakeIsRefused()
    {
        QFETCH(QString, destination);
        QTemporaryDir dir;
        const QByteArray home = qgetenv("HOME");
        const QString fakeHome = dir.filePath(QStringLiteral("home/me"));
        QVERIFY(QDir().mkpath(fakeHome));
        qputenv("HOME", QFile::encodeName(fakeHome));
        destination.replace(QStringLiteral("<home>"), fakeHome).replace(QStringLiteral("<base>"), dir.filePath(QStringLiteral("home")));
        const QString file = writeFile(dir, QStringLiteral("hostile.json"),
                                       manifest(QStringLiteral("2024-07-01T08:00:00"), 1, 0, destination).toJsonBytes());
        QWidget window;
        UndoSheetView sheet(QString(), &window);
        QSignalSpy changed(&sheet, &UndoSheetView::manifestsChanged);
        sheet.importFiles({file});
        QTRY_COMPARE(changed.count(), 1);
        qputenv("HOME", home);
        QCOMPARE(sheet.importError(), QStringLiteral("Cannot undo hostile.json: its destination ") + QDir::cleanPath(destination)
                                          + QStringLiteral(" is not a folder a run sorts into (\"/\", the home folder "
                                                           "or a folder above it)"));
        QVERIFY(sheet.allManifests().isEmpty());
        QVERIFY(!sheet.selected());
    }

    // A run undone already says so on its row and offers nothing to reverse.
    void undoneRunIsMarkedAndOffersNoUndo()
    {
        UndoManifest undone = manifest(QStringLiteral("2024-03-02T09:41:00"), 0, 3);
        undone.undoneAt = QDateTime(QDate(2024, 3, 3), QTime(8, 0), Qt::UTC);
        QWidget window;
        UndoSheetView sheet(QString(), &window);
        sheet.setFolderManifests({undone, manifest(QStringLiteral("2024-02-11T20:15:00"), 0, 2)});
        sheet.show();
        QStringList names;
        for (QAbstractButton *b : sheet.findChildren<QAbstractButton *>())
            names << b->accessibleName();
        QVERIFY(names.contains(QStringLiteral("Mar 2, 2024, 9:41 AM, 3 ops, 3 copied, undone")));
        QVERIFY(names.contains(QStringLiteral("Feb 11, 2024, 8:15 PM, 2 ops, 2 copied")));
        const auto undoButtonShown = [&sheet] {
            for (FlatButton *b : sheet.findChildren<FlatButton *>()) {
                if (b->text() == QStringLiteral("UNDO THIS RUN"))
                    return b->isVisibleTo(&sheet);
            }
            return false;
        };
        sheet.selectRow(0);
        QVERIFY(!undoButtonShown());
        bool said = false;
        for (QLabel *label : sheet.findChildren<QLabel *>())
            said = said || (label->text() == QStringLiteral("This run was undone already.") && label->isVisibleTo(&sheet));
        QVERIFY(said);
        sheet.selectRow(1);
        QVERIFY(undoButtonShown());
    }

    // An imported row names the folders its undo will work in, whole.
    void importedRowNamesItsFoldersInFull()
    {
        QTemporaryDir dir;
        const QString deep = dir.filePath(QStringLiteral("a-rather-long-folder-name/with/several/levels/of/folders/"
                                                         "before/the/library/itself"));
        QVERIFY(QDir().mkpath(deep));
        const QString file = writeFile(dir, QStringLiteral("run.json"),
                                       manifest(QStringLiteral("2024-07-01T08:00:00"), 0, 1, deep).toJsonBytes());
        QWidget window;
        UndoSheetView sheet(QString(), &window);
        sheet.resize(UndoSheetView::minimumSheetSize);
        QSignalSpy changed(&sheet, &UndoSheetView::manifestsChanged);
        sheet.importFiles({file});
        QTRY_COMPARE(changed.count(), 1);
        QLabel *shown = nullptr;
        for (QLabel *label : sheet.findChildren<QLabel *>()) {
            if (label->text() == QStringLiteral("DEST ") + deep)
                shown = label;
        }
        QVERIFY(shown);
        QVERIFY(!qobject_cast<ElidedLabel *>(shown));
        QVERIFY(shown->wordWrap());
    }

    // The destination's manifests are read while every thread of Qt's
    // global pool (which painting waits on) is busy.
    void folderLoadDoesNotWaitOnQtsGlobalPool()
    {
        QTemporaryDir dir;
        writeFile(dir, QStringLiteral("_brindell_undo_2024-03-02_094100Z.json"),
                  manifest(QStringLiteral("2024-03-02T09:41:00"), 1, 0, dir.path()).toJsonBytes());
        QThreadPool *global = QThreadPool::globalInstance();
        QSemaphore release;
        QList<QFuture<void>> busy;
        for (int i = 0; i < global->maxThreadCount(); ++i)
            busy.append(QtConcurrent::run(global, [&release] { release.acquire(); }));
        QWidget window;
        UndoSheetView sheet(dir.path(), &window);
        QSignalSpy changed(&sheet, &UndoSheetView::manifestsChanged);
        const bool loaded = changed.wait(10000);
        release.release(int(busy.size()));
        for (QFuture<void> &future : busy)
            future.waitForFinished();
        QVERIFY(loaded);
        QCOMPARE(sheet.folderManifests().size(), 1);
    }

    // The destination's runs are listed from their headers: no run's
    // entries are held until it is picked, and UNDO THIS RUN hands over the
    // whole run once they are read.
    void runsAreListedWithoutTheirEntriesUntilPicked()
    {
        QTemporaryDir dir;
        // This account's own runs (their records noted as a run notes them).
        // Written in this order, the March run's file is the newer one.
        QVERIFY(writeUndoManifest(manifest(QStringLiteral("2024-02-11T20:15:00"), 0, 4, dir.path()), dir.path()));
        QVERIFY(writeUndoManifest(manifest(QStringLiteral("2024-03-02T09:41:00"), 2, 3, dir.path()), dir.path()));
        QWidget window;
        UndoSheetView sheet(dir.path(), &window);
        QSignalSpy changed(&sheet, &UndoSheetView::manifestsChanged);
        QVERIFY(changed.wait(10000));
        QCOMPARE(sheet.folderManifests().size(), 2);
        for (const UndoManifest &m : sheet.folderManifests())
            QVERIFY(m.entries.isEmpty());
        QStringList names;
        for (QAbstractButton *b : sheet.findChildren<QAbstractButton *>())
            names << b->accessibleName();
        QVERIFY(names.contains(QStringLiteral("Mar 2, 2024, 9:41 AM, 5 ops, 2 moved, 3 copied")));
        QVERIFY(names.contains(QStringLiteral("Feb 11, 2024, 8:15 PM, 4 ops, 4 copied")));

        sheet.selectRow(0);
        QVERIFY(changed.wait(10000));
        QCOMPARE(sheet.selected()->entries.size(), 5);
        QCOMPARE(sheet.folderManifests().at(1).entries.size(), 0);
        QSignalSpy undo(&sheet, &UndoSheetView::undoRequested);
        for (FlatButton *b : sheet.findChildren<FlatButton *>()) {
            if (b->text() == QStringLiteral("UNDO THIS RUN"))
                b->click();
        }
        QCOMPARE(undo.count(), 1);
        QCOMPARE(undo.first().at(0).value<UndoManifest>().entries.size(), 5);

        // Pressed before the picked run's entries are read: handed over,
        // whole, once they are.
        sheet.selectRow(1);
        for (FlatButton *b : sheet.findChildren<FlatButton *>()) {
            if (b->text() == QStringLiteral("UNDO THIS RUN"))
                b->click();
        }
        QTRY_COMPARE(undo.count(), 2);
        QCOMPARE(undo.last().at(0).value<UndoManifest>().entries.size(), 4);
    }

    // Runs stand in the order of the stamps in their file names, never by
    // the runID written inside; a name dated after now comes after the
    // others, marked. A run this account did not record is titled by its
    // file's name and modification time, never by the run it claims.
    void runsAreOrderedByTheStampsInTheirNames()
    {
        QTemporaryDir dir;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QString future = QStringLiteral("_brindell_undo_") + QLocale::c().toString(now.addYears(70), QStringLiteral("yyyy-MM-dd_HHmmss"))
            + QStringLiteral("Z.json");
        // This account's own runs, noted as they are written.
        const auto writeOwn = [&dir](const QString &name, const UndoManifest &run) {
            const QByteArray bytes = run.toJsonBytes();
            QVERIFY(RecordProvenance::noteManifest(writeFile(dir, name, bytes), bytes, QDateTime::currentDateTimeUtc()));
        };
        // A planted run claiming to be the newest, in an old file name.
        const QString planted = writeFile(dir, QStringLiteral("_brindell_undo_2024-01-01_000000Z.json"),
                                          manifest(QStringLiteral("2099-12-31T00:00:00"), 1, 0, dir.path()).toJsonBytes());
        {
            QFile file(planted);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime(QDate(2024, 5, 3), QTime(9, 30)), QFileDevice::FileModificationTime));
        }
        writeOwn(QStringLiteral("_brindell_undo_2024-06-01_120000Z.json"),
                 manifest(QStringLiteral("2024-06-01T14:00:00"), 0, 1, dir.path()));
        writeOwn(future, manifest(QStringLiteral("2024-01-02T00:00:00"), 0, 2, dir.path()));
        // Names written by older versions hold local time.
        writeOwn(QStringLiteral("_brindell_undo_2024-03-01_100000.json"),
                 manifest(QStringLiteral("2000-01-01T00:00:00"), 0, 3, dir.path()));
        QWidget window;
        UndoSheetView sheet(dir.path(), &window);
        QSignalSpy changed(&sheet, &UndoSheetView::manifestsChanged);
        QVERIFY(changed.wait(10000));
        QStringList files;
        for (const UndoManifest &m : sheet.allManifests())
            files << QFileInfo(m.origin.file).fileName();
        QCOMPARE(files, (QStringList{QStringLiteral("_brindell_undo_2024-06-01_120000Z.json"),
                                     QStringLiteral("_brindell_undo_2024-03-01_100000.json"),
                                     QStringLiteral("_brindell_undo_2024-01-01_000000Z.json"), future}));
        QStringList texts;
        for (QLabel *label : sheet.findChildren<QLabel *>())
            texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("⚠ Jan 2, 2024, 12:00 AM")));
        QVERIFY(texts.contains(QStringLiteral("Jun 1, 2024, 2:00 PM")));
        QVERIFY(texts.contains(QStringLiteral("⚠ Not recorded by this account: _brindell_undo_2024-01-01_000000Z.json "
                                              "(modified May 3, 2024, 9:30 AM)")));
        for (const QString &text : std::as_const(texts))
            QVERIFY2(!text.contains(QStringLiteral("2099")), qPrintable(text));
    }

    // A run no record of this account vouches for is marked FOREIGN and
    // names every folder, one source folder a line; its undo asks first,
    // naming them, and Cancel is the default.
    void foreignRunNamesEveryFolderAndAsksFirst()
    {
        QTemporaryDir dir;
        UndoManifest planted = manifest(QStringLiteral("2024-07-01T08:00:00"), 1, 0, dir.path());
        planted.sourceRoot = QStringLiteral("/media/me/CARD|/home/me/.config");
        writeFile(dir, QStringLiteral("_brindell_undo_2024-07-01_080000Z.json"), planted.toJsonBytes());
        QWidget window;
        UndoSheetView sheet(dir.path(), &window);
        sheet.resize(UndoSheetView::minimumSheetSize);
        QSignalSpy changed(&sheet, &UndoSheetView::manifestsChanged);
        QVERIFY(changed.wait(10000));
        QCOMPARE(sheet.allManifests().size(), 1);
        QVERIFY(sheet.allManifests().first().origin.foreign);
        QStringList texts;
        for (QLabel *label : sheet.findChildren<QLabel *>()) {
            texts << label->text();
            if (label->text().startsWith(QStringLiteral("SRC ")) || label->text().startsWith(QStringLiteral("DEST ")))
                QVERIFY2(!qobject_cast<ElidedLabel *>(label), qPrintable(label->text()));
        }
        for (const QString &line : {QStringLiteral("FOREIGN"), QStringLiteral("SRC  /media/me/CARD"),
                                    QStringLiteral("SRC  /home/me/.config"), QStringLiteral("DEST ") + dir.path()})
            QVERIFY2(texts.contains(line), qPrintable(line));

        // The plan is known before the run is offered: its only entry would
        // be skipped (no digest or size recorded), so nothing is offered.
        QSignalSpy planned(&sheet, &UndoSheetView::planReady);
        sheet.selectRow(0);
        QVERIFY(!undoButtonShown(sheet));
        QVERIFY(planned.wait(10000));
        QVERIFY(sheet.plan()->reversesNothing());
        QVERIFY(!undoButtonShown(sheet));
        QVERIFY2(sheet.notOfferedReason(sheet.allManifests().first()).contains(QStringLiteral("every entry would be skipped")),
                 qPrintable(sheet.notOfferedReason(sheet.allManifests().first())));
    }

    // Someone else's run planted in a shared destination names 300 folders,
    // ~/bin, ~/Documents and ~/.config among them. The confirmation shows
    // what the undo would do: only the folders files would really go back
    // into, each whole, in a list that scrolls while the question and both
    // buttons stay on the screen; the counts of what is reversed and
    // skipped. Return on the focused destructive button does not press it.
    void foreignConfirmationShowsThePlan()
    {
        QTemporaryDir dir;
        const QString dest = dir.filePath(QStringLiteral("shared"));
        const QString home = dir.filePath(QStringLiteral("home"));
        const QString card = dir.filePath(QStringLiteral("CARD"));
        UndoManifest planted;
        planted.runID = QStringLiteral("2024-07-01T08:00:00");
        planted.destRoot = dest;
        QStringList sources{home + QStringLiteral("/bin"), home + QStringLiteral("/Documents"),
                            home + QStringLiteral("/.config")};
        QVERIFY(QDir().mkpath(home + QStringLiteral("/bin")));
        QVERIFY(QDir().mkpath(home + QStringLiteral("/Documents")));
        QVERIFY(QDir().mkpath(home + QStringLiteral("/.config")));
        const auto move = [](const QString &source, const QString &destination, bool recorded) {
            UndoEntry e;
            e.op = UndoEntry::OpType::move;
            e.source = source;
            e.destination = destination;
            e.timestamp = QDateTime(QDate(2024, 7, 1), QTime(8, 0), Qt::UTC);
            if (recorded) {
                QFile file(destination);
                file.open(QIODevice::ReadOnly);
                e.sha256 = QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
                e.size = QFileInfo(destination).size();
            }
            return e;
        };
        for (int i = 0; i < 297; ++i) {
            const QString folder = card + QStringLiteral("/%1").arg(i, 3, 10, QLatin1Char('0'));
            QVERIFY(QDir().mkpath(folder));
            sources << folder;
            QVERIFY(QDir().mkpath(dest + QStringLiteral("/2024")));
            const QString photo = writeFile(dir, QStringLiteral("shared/2024/IMG_%1.jpg").arg(i), QByteArray::number(i));
            planted.entries << move(folder + QStringLiteral("/IMG_%1.jpg").arg(i), photo, true);
        }
        writeFile(dir, QStringLiteral("shared/sudo"), "#!/bin/sh\n");
        writeFile(dir, QStringLiteral("shared/letter.odt"), "a letter");
        writeFile(dir, QStringLiteral("shared/holiday.jpg"), "a photo someone shared");
        planted.entries << move(home + QStringLiteral("/bin/sudo"), dest + QStringLiteral("/sudo"), true)
                        << move(home + QStringLiteral("/Documents/letter.odt"), dest + QStringLiteral("/letter.odt"), true)
                        << move(home + QStringLiteral("/.config/autostart/holiday.jpg"),
                                dest + QStringLiteral("/holiday.jpg"), true);
        planted.sourceRoot = sources.join(QLatin1Char('|'));
        writeFile(dir, QStringLiteral("shared/_brindell_undo_2024-07-01_080000Z.json"), planted.toJsonBytes());

        QWidget window;
        UndoSheetView sheet(dest, &window);
        QSignalSpy changed(&sheet, &UndoSheetView::manifestsChanged);
        QVERIFY(changed.wait(10000));
        QSignalSpy planned(&sheet, &UndoSheetView::planReady);
        sheet.selectRow(0);
        QVERIFY(planned.wait(30000));
        const UndoPlan plan = *sheet.plan();
        QCOMPARE(plan.reversible(), 297);
        QCOMPARE(plan.skipped(), 3);
        QVERIFY(undoButtonShown(sheet));
        QVERIFY(footerTexts(sheet).contains(QStringLiteral("297 operations will be reversed, 3 skipped")));

        UndoManifest confirmed;
        std::optional<UndoPlan> confirmedPlan;
        int calls = 0;
        const auto ask = [&] {
            return UndoSheetView::confirmForeignUndo(&sheet, sheet.allManifests().first(), plan,
                                                     [&](const UndoManifest &m, const UndoPlan &p) {
                                                         confirmed = m;
                                                         confirmedPlan = p;
                                                         ++calls;
                                                     });
        };
        QMessageBox *box = ask();
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QCOMPARE(box->defaultButton()->text(), QStringLiteral("Cancel"));
        QVERIFY2(box->informativeText().contains(QStringLiteral("297 files go back into the 297 folders listed below.")),
                 qPrintable(box->informativeText()));
        QVERIFY(box->informativeText().contains(QStringLiteral("3 entries are skipped")));
        // Each reason on a line of its own (a reason may hold "; " itself),
        // with how many entries it keeps; in the footer as in the question.
        QString footerNote;
        for (const QString &text : footerTexts(sheet)) {
            if (text.startsWith(QStringLiteral("Skipped:")))
                footerNote = text;
        }
        QVERIFY(!footerNote.isEmpty());
        for (const QString &said : {box->informativeText(), footerNote}) {
            const QStringList lines = said.split(QLatin1Char('\n'));
            qsizetype kept = 0;
            for (const QString &line : lines) {
                if (!line.startsWith(QStringLiteral("• ")))
                    continue;
                const QRegularExpressionMatch count = QRegularExpression(QStringLiteral(" × (\\d+)$")).match(line);
                QVERIFY2(count.hasMatch(), qPrintable(line));
                kept += count.captured(1).toLongLong();
            }
            QVERIFY2(kept == 3, qPrintable(said));
        }
        // While the question is up the sheet behind it waits: UNDO THIS RUN,
        // pressed as a screen reader presses it, asks nothing more.
        {
            QSignalSpy requested(&sheet, &UndoSheetView::undoRequested);
            QAbstractButton *undoThisRun = nullptr;
            for (QAbstractButton *button : sheet.findChildren<QAbstractButton *>()) {
                if (button->text() == QStringLiteral("UNDO THIS RUN"))
                    undoThisRun = button;
            }
            QVERIFY(undoThisRun);
            QTRY_VERIFY(box->isVisible());
            QVERIFY(!undoThisRun->isEnabled());
            (void)pressAccessibly(undoThisRun);
            QCOMPARE(requested.count(), 0);
            // Asked again, it is the same question.
            QCOMPARE(ask(), box);
        }
        // A file that goes back leaves the library, and the confirmation says so.
        QVERIFY2(box->informativeText().contains(
                     QStringLiteral("They leave the library: they are moved out of %1.").arg(dest)),
                 qPrintable(box->informativeText()));
        auto *list = box->findChild<QPlainTextEdit *>(QStringLiteral("foreignUndoFolders"));
        QVERIFY(list);
        const QStringList listed = list->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(listed.size(), 297);
        QCOMPARE(listed.first(), card + QStringLiteral("/000"));
        for (const QString &folder : {QStringLiteral("/bin"), QStringLiteral("/Documents"), QStringLiteral("/.config")})
            QVERIFY2(!list->toPlainText().contains(home + folder), qPrintable(folder));
        // The question and both buttons lie on the screen; the list scrolls.
        QTRY_VERIFY(box->isVisible());
        const QRect screen = box->screen()->availableGeometry();
        QVERIFY2(box->frameGeometry().height() <= screen.height(),
                 qPrintable(QStringLiteral("%1 > %2").arg(box->frameGeometry().height()).arg(screen.height())));
        QVERIFY(list->verticalScrollBar()->maximum() > 0);
        for (QAbstractButton *button : box->buttons())
            QVERIFY(button->isVisible() && button->mapTo(box, QPoint(0, button->height())).y() <= box->height());
        QVERIFY(!Screenshot::save(box, QStringLiteral(BRINDELL_BINARY_DIR "/screenshots"),
                                  QStringLiteral("UndoSheetView_foreignConfirmation"))
                     .isEmpty());

        QAbstractButton *undo = nullptr;
        for (QAbstractButton *button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::DestructiveRole)
                undo = button;
        }
        QVERIFY(undo);
        undo->setFocus();
        QTest::keyClick(undo, Qt::Key_Return);
        QCOMPARE(calls, 0);
        box = ask();
        box->defaultButton()->click();
        QCOMPARE(calls, 0);
        box = ask();
        for (QAbstractButton *button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::DestructiveRole)
                button->click();
        }
        QCOMPARE(calls, 1);
        QVERIFY(confirmed.origin.foreignConfirmed);
        QVERIFY(confirmedPlan && confirmedPlan->isOf(confirmed));
    }

    // A run that will be refused is never offered as operations to
    // reverse: found in the destination, its row says why before it is
    // picked, and picking it offers no UNDO THIS RUN.
    void refusedRunIsNotOfferedAndSaysWhy()
    {
        QTemporaryDir dir;
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        const QString dest = dir.filePath(QStringLiteral("dest"));
        QVERIFY(QDir().mkpath(dest));
        writeFile(dir, QStringLiteral("dest/_brindell_undo_2024-07-01_080000Z.json"),
                  manifest(QStringLiteral("2024-07-01T08:00:00"), 1, 0, elsewhere).toJsonBytes());
        QWidget window;
        UndoSheetView sheet(dest, &window);
        QSignalSpy changed(&sheet, &UndoSheetView::manifestsChanged);
        QVERIFY(changed.wait(10000));
        const UndoManifest listed = sheet.allManifests().value(0);
        QTRY_VERIFY(!sheet.notOfferedReason(listed).isEmpty());
        QVERIFY2(sheet.notOfferedReason(listed).startsWith(
                     QStringLiteral("✗ Not offered — its undo would be refused: the manifest names another destination")),
                 qPrintable(sheet.notOfferedReason(listed)));
        QVERIFY(footerTexts(sheet).join(QLatin1Char('\n')).contains(sheet.notOfferedReason(listed)));
        bool named = false;
        for (QAbstractButton *b : sheet.findChildren<QAbstractButton *>())
            named = named || b->accessibleName().endsWith(QStringLiteral(", foreign, not offered"));
        QVERIFY(named);
        sheet.selectRow(0);
        QVERIFY(!undoButtonShown(sheet));
        QVERIFY(footerTexts(sheet).contains(QStringLiteral("Nothing will be reversed.")));
    }

    // This account's own run imported again from a backup is the run the
    // destination lists: picked there, not listed twice.
    void ownRunImportedFromABackupIsListedOnce()
    {
        QTemporaryDir dir;
        const QString dest = dir.filePath(QStringLiteral("dest"));
        QVERIFY(QDir().mkpath(dest));
        const std::optional<QString> name =
            writeUndoManifest(manifest(QStringLiteral("2024-07-01T08:00:00"), 2, 2, dest), dest);
        QVERIFY(name);
        QFile original(dest + QLatin1Char('/') + *name);
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QString backup = writeFile(dir, QStringLiteral("backup.json"), original.readAll());
        QWidget window;
        UndoSheetView sheet(dest, &window);
        QSignalSpy changed(&sheet, &UndoSheetView::manifestsChanged);
        QVERIFY(changed.wait(10000));
        QCOMPARE(sheet.allManifests().size(), 1);
        sheet.importFiles({backup});
        QTRY_VERIFY(sheet.selected() && !sheet.selected()->entries.isEmpty());
        QCOMPARE(sheet.allManifests().size(), 1);
        QCOMPARE(sheet.selected()->origin.kind, UndoManifestOrigin::Kind::destination);
        QCOMPARE(sheet.selected()->entries.size(), 4);
    }

    // A manifest whose destination is gone works in the folder it lies in:
    // the confirmation names that folder, and the gone one as what the file
    // claims.
    void confirmationNamesTheFolderTheUndoWorksIn()
    {
        QTemporaryDir dir;
        const QString dest = dir.filePath(QStringLiteral("renamed"));
        const QString gone = dir.filePath(QStringLiteral("library"));
        QVERIFY(QDir().mkpath(dest + QStringLiteral("/2024")));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("card"))));
        const QByteArray bytes("a photo");
        writeFile(dir, QStringLiteral("card/IMG_1.jpg"), bytes);
        writeFile(dir, QStringLiteral("renamed/2024/IMG_1.jpg"), bytes);
        UndoManifest m = manifest(QStringLiteral("2024-07-01T08:00:00"), 0, 1, gone);
        m.sourceRoot = dir.filePath(QStringLiteral("card"));
        m.entries[0].source = dir.filePath(QStringLiteral("card/IMG_1.jpg"));
        m.entries[0].destination = gone + QStringLiteral("/2024/IMG_1.jpg");
        m.entries[0].sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        m.entries[0].size = bytes.size();
        writeFile(dir, QStringLiteral("renamed/_brindell_undo_2024-07-01_080000Z.json"), m.toJsonBytes());
        QWidget window;
        UndoSheetView sheet(dest, &window);
        QSignalSpy changed(&sheet, &UndoSheetView::manifestsChanged);
        QVERIFY(changed.wait(10000));
        QSignalSpy planned(&sheet, &UndoSheetView::planReady);
        sheet.selectRow(0);
        QVERIFY(planned.wait(10000));
        QCOMPARE(sheet.plan()->root, dest);
        const QString said = UndoSheetView::planSummaryText(*sheet.plan());
        QVERIFY2(said.contains(QStringLiteral("1 copy is removed from %1.").arg(dest)), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("The file names %1 as its destination, which no longer exists; the undo "
                                              "works in %2")
                                   .arg(gone, dest)),
                 qPrintable(said));
    }

    void screenshots()
    {
        QTemporaryDir dir;
        const QString imported = writeFile(dir, QStringLiteral("old.json"),
                                           manifest(QStringLiteral("2023-12-24T18:30:00"), 0, 12, QStringLiteral("/home/anna/Archive")).toJsonBytes());
        QWidget window;
        UndoSheetView sheet(QString(), &window);
        sheet.setFolderManifests({manifest(QStringLiteral("2024-03-02T09:41:00"), 240, 0),
                                  manifest(QStringLiteral("2024-02-11T20:15:00"), 0, 86)});
        QSignalSpy changed(&sheet, &UndoSheetView::manifestsChanged);
        sheet.importFiles({imported});
        QTRY_COMPARE(changed.count(), 1);
        sheet.selectRow(0);
        sheet.resize(UndoSheetView::minimumSheetSize.width() + 80, 460);
        QVERIFY(!Screenshot::save(&sheet, QStringLiteral(BRINDELL_BINARY_DIR "/screenshots"), QStringLiteral("UndoSheetView")).isEmpty());

        UndoSheetView empty(QString(), &window);
        empty.resize(UndoSheetView::minimumSheetSize);
        QVERIFY(!Screenshot::save(&empty, QStringLiteral(BRINDELL_BINARY_DIR "/screenshots"), QStringLiteral("UndoSheetView_empty")).isEmpty());
    }
};

QTEST_MAIN(TestUndoSheet)
#include "tst_undosheet.moc"
