// The library statistics sheet: shares that truncate, bars never thinner
// than 2 px, the section limits and orders, the cards, empty statistics, and
// the two close controls.

#include "Animations.h"
#include "FlatButton.h"
#include "LibraryStatsRules.h"
#include "LibraryStatsSheet.h"
#include "Screenshot.h"
#include "Theme.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Tests the statistics rules and the sheet built from them: share and bar-width arithmetic against
// table rows, the order, limits and maximum of each of the four sections, and the values of the
// summary cards. It then checks a shown sheet for the bar rows it draws, its close controls and a
// screenshot. Pure functions are checked first; the sheet checks then find labels and bar rows by
// accessible name. This helper turns name and count pairs into the QMap fields of LibraryStats.
QMap<QString, std::int64_t> counts(std::initializer_list<std::pair<const char *, std::int64_t>> entries)
{
    QMap<QString, std::int64_t> map;
    for (const auto &[key, count] : entries)
        map.insert(QString::fromUtf8(key), count);
    return map;
}

// Writes each entry as label=count (a 2019 bar with count 1 reads 2019=1), so a whole section
// compares as one string list.
QStringList labelsOf(const StatSection &section)
{
    QStringList out;
    for (const StatBarEntry &e : section.rows)
        out.append(e.label + QLatin1Char('=') + QString::number(e.count));
    return out;
}

// Searches every descendant for the first one whose accessible name equals the section title and
// returns the bar rows inside it. An unknown title yields an empty list.
QList<StatBarRow *> rowsUnder(QWidget *sheet, const QString &sectionTitle)
{
    for (QWidget *w : sheet->findChildren<QWidget *>()) {
        if (w->accessibleName() == sectionTitle)
            return w->findChildren<StatBarRow *>();
    }
    return {};
}

} // namespace

class TestLibraryStats : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void percentOfTotal_data();
    void percentOfTotal();
    void barFillWidth_data();
    void barFillWidth();
    void sections_data();
    void sections();
    void cards_data();
    void cards();
    void barsAsDrawn();
    void closeControls_data();
    void closeControls();
    void screenshot();
};

void TestLibraryStats::initTestCase()
{
    Theme::applyApplicationLook(*qApp);
    Animations::setEnabled(false);
}

void TestLibraryStats::percentOfTotal_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("share");
    QTest::newRow("50 of 200") << qint64(50) << qint64(200) << qint64(25);
    // Shares truncate rather than round: 25 × 100 / 200 is 12.5, shown as 12.
    QTest::newRow("25 of 200 truncates 12.5") << qint64(25) << qint64(200) << qint64(12);
    QTest::newRow("199 of 200 truncates 99.5") << qint64(199) << qint64(200) << qint64(99);
    // A zero or negative total gives a share of 0.
    QTest::newRow("no files") << qint64(5) << qint64(0) << qint64(0);
    QTest::newRow("negative total") << qint64(5) << qint64(-3) << qint64(0);
    QTest::newRow("all") << qint64(7) << qint64(7) << qint64(100);
    // Counts beyond 32 bits still give the exact half.
    QTest::newRow("large library") << qint64(3'000'000'000) << qint64(6'000'000'000) << qint64(50);
}

void TestLibraryStats::percentOfTotal()
{
    QFETCH(qint64, count);
    QFETCH(qint64, total);
    QFETCH(qint64, share);
    QCOMPARE(::percentOfTotal(count, total), share);
}

void TestLibraryStats::barFillWidth_data()
{
    QTest::addColumn<double>("available");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("maxCount");
    QTest::addColumn<double>("width");
    QTest::newRow("full") << 300.0 << qint64(50) << qint64(50) << 300.0;
    QTest::newRow("half") << 300.0 << qint64(25) << qint64(50) << 150.0;
    // 300 × 1 / 100000 is 0.003 px, which is raised to the 2 px floor.
    QTest::newRow("1 of 100,000 is 2 px, not thinner") << 300.0 << qint64(1) << qint64(100000) << 2.0;
    // A zero count, a zero maximum and no available room all give the 2 px floor.
    QTest::newRow("0 of 0 is 2 px") << 300.0 << qint64(0) << qint64(0) << 2.0;
    QTest::newRow("zero count") << 300.0 << qint64(0) << qint64(10) << 2.0;
    QTest::newRow("no room") << 0.0 << qint64(5) << qint64(5) << 2.0;
}

void TestLibraryStats::barFillWidth()
{
    QFETCH(double, available);
    QFETCH(qint64, count);
    QFETCH(qint64, maxCount);
    QFETCH(double, width);
    QCOMPARE(::barFillWidth(available, count, maxCount), width);
}

void TestLibraryStats::sections_data()
{
    QTest::addColumn<LibraryStats>("stats");
    QTest::addColumn<int>("section");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<qint64>("maxCount");

    LibraryStats years;
    years.byYear = counts({{"2021", 9}, {"2019", 1}, {"2020", 5}});
    // Years sort by key ascending; the maximum is the largest count, 9.
    QTest::newRow("years ascending whatever their counts") << years << 0 << QStringList{"2019=1", "2020=5", "2021=9"}
                                                           << qint64(9);

    LibraryStats cameras;
    for (int i = 1; i <= 15; ++i)
        cameras.byCamera.insert(QString("Cam %1").arg(i, 2, 10, QChar('0')), i * 10);
    // Cameras keep the ten largest counts, largest first, so Cam 05 and below are dropped.
    QTest::newRow("15 cameras give the 10 largest")
        << cameras << 1
        << QStringList{"Cam 15=150", "Cam 14=140", "Cam 13=130", "Cam 12=120", "Cam 11=110",
                       "Cam 10=100", "Cam 09=90",  "Cam 08=80",  "Cam 07=70",  "Cam 06=60"}
        << qint64(150);

    LibraryStats ties;
    ties.byCamera = counts({{"Nikon Z6", 4}, {"Canon R5", 4}, {"iPhone 13", 7}, {"Apple", 4}});
    // On equal counts, keys order ascending as spelled: Apple, Canon R5, Nikon Z6, all after the
    // larger iPhone 13.
    QTest::newRow("equal counts by ascending key")
        << ties << 1 << QStringList{"iPhone 13=7", "Apple=4", "Canon R5=4", "Nikon Z6=4"} << qint64(7);

    LibraryStats sources;
    sources.dateSourceBreakdown = counts({{"EXIF DateTimeOriginal", 120}, {"Filename-WhatsApp", 30},
                                          {"FS ModificationDate", 45}, {"Fallback Now", 1}});
    // All four date sources stay, ordered by count.
    QTest::newRow("every date source")
        << sources << 2
        << QStringList{"EXIF DateTimeOriginal=120", "FS ModificationDate=45", "Filename-WhatsApp=30", "Fallback Now=1"}
        << qint64(120);

    LibraryStats types;
    for (int i = 1; i <= 20; ++i)
        types.byExtension.insert(QString("x%1").arg(i, 2, 10, QChar('0')), 100 - i);
    QStringList twelve;
    for (int i = 1; i <= 12; ++i)
        twelve.append(QString(".x%1=%2").arg(i, 2, 10, QChar('0')).arg(100 - i));
    // x01 through x20 count 99 down to 80. Only the first twelve survive, each shown with a
    // leading dot.
    QTest::newRow("20 extensions give 12 dotted rows") << types << 3 << twelve << qint64(99);

    // An empty map yields no rows but a maximum of 1.
    QTest::newRow("empty map: no rows, maximum 1") << LibraryStats{} << 1 << QStringList{} << qint64(1);
}

void TestLibraryStats::sections()
{
    QFETCH(LibraryStats, stats);
    QFETCH(int, section);
    QFETCH(QStringList, rows);
    QFETCH(qint64, maxCount);
    const QList<StatSection> all = librarySections(stats);
    // For every data row, librarySections gives the same four titled sections in this order.
    QCOMPARE(all.size(), 4);
    QCOMPARE(all.at(0).title, QStringLiteral("BY YEAR"));
    QCOMPARE(all.at(1).title, QStringLiteral("BY CAMERA"));
    QCOMPARE(all.at(2).title, QStringLiteral("DATE SOURCE CONFIDENCE"));
    QCOMPARE(all.at(3).title, QStringLiteral("FILE TYPES"));
    QCOMPARE(labelsOf(all.at(section)), rows);
    QCOMPARE(all.at(section).maxCount, maxCount);
}

void TestLibraryStats::cards_data()
{
    QTest::addColumn<LibraryStats>("stats");
    QTest::addColumn<QStringList>("values");

    // Empty statistics show zeros, and Zero KB for the size.
    QTest::newRow("empty statistics") << LibraryStats{} << QStringList{"0", "Zero KB", "0", "0"};
    LibraryStats full;
    full.totalFiles = 12345;
    // 48,213,000,000 bytes divided by 10^9 reads 48.21 GB.
    full.totalBytes = 48'213'000'000;
    full.duplicateCount = 17;
    for (int i = 0; i < 15; ++i)
        full.byCamera.insert(QString("Cam %1").arg(i), 1);
    // The camera card counts all 15 cameras, even though the section lists only ten.
    QTest::newRow("cameras beyond the ten rows still count")
        << full << QStringList{"12345", "48.21 GB", "17", "15"};
}

void TestLibraryStats::cards()
{
    QFETCH(LibraryStats, stats);
    QFETCH(QStringList, values);
    QStringList shown;
    for (const StatCardText &card : librarySummaryCards(stats))
        shown.append(card.value);
    QCOMPARE(shown, values);

    // The sheet draws the same cards, and four section headers even when empty.
    LibraryStatsSheet sheet(stats, nullptr);
    QStringList names;
    for (QLabel *label : sheet.findChildren<QLabel *>())
        names.append(label->accessibleName());
    const QStringList captions{"TOTAL FILES", "TOTAL SIZE", "DUPLICATES", "CAMERAS"};
    // Each card label's accessible name is its caption, a colon and its value.
    for (int i = 0; i < 4; ++i)
        QVERIFY2(names.contains(captions[i] + ": " + values[i]), qPrintable(names.join(" | ")));
}

void TestLibraryStats::barsAsDrawn()
{
    LibraryStats stats;
    stats.totalFiles = 200;
    // Canon's 50 of 200 files is 25%, and iPhone's 25 truncates 12.5 to 12%. Canon has the largest
    // count, so its fill spans the whole track and iPhone's fills half.
    stats.byCamera = counts({{"Canon EOS R5", 50}, {"iPhone 13", 25}});
    stats.byExtension = counts({{"jpg", 100000}, {"xmp", 1}});
    LibraryStatsSheet sheet(stats, nullptr);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));

    const QList<StatBarRow *> cameras = rowsUnder(&sheet, "BY CAMERA");
    QCOMPARE(cameras.size(), 2);
    QCOMPARE(cameras[0]->entry().label, QStringLiteral("Canon EOS R5"));
    QCOMPARE(cameras[0]->shareText(), QStringLiteral("25%"));
    QCOMPARE(cameras[1]->shareText(), QStringLiteral("12%"));
    const double track = cameras[0]->trackRect().width();
    // A track wider than 50 px makes the half-width comparison meaningful.
    QVERIFY(track > 50);
    QCOMPARE(cameras[0]->fillWidth(), track);
    QCOMPARE(cameras[1]->fillWidth(), track / 2);
    QCOMPARE(cameras[1]->accessibleName(), QStringLiteral("iPhone 13: 25 files, 12%"));

    const QList<StatBarRow *> types = rowsUnder(&sheet, "FILE TYPES");
    QCOMPARE(types.size(), 2);
    QCOMPARE(types[1]->entry().label, QStringLiteral(".xmp"));
    // xmp's 1 against a maximum of 100000 falls to the 2 px floor, and 1 of 200 total files
    // truncates to 0%.
    QCOMPARE(types[1]->fillWidth(), 2.0);
    QCOMPARE(types[1]->shareText(), QStringLiteral("0%"));
    // Without years, the BY YEAR section holds no bars, though it is still present.
    QCOMPARE(rowsUnder(&sheet, "BY YEAR").size(), 0);
}

void TestLibraryStats::closeControls_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("close cross") << "cross";
    QTest::newRow("CLOSE") << "close";
    QTest::newRow("Esc") << "esc";
}

void TestLibraryStats::closeControls()
{
    QFETCH(QString, control);
    QWidget window;
    window.resize(900, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    LibraryStats stats;
    stats.totalFiles = 3;
    // The sheet opens over a parent window that is already shown.
    LibraryStatsSheet sheet(stats, &window);
    QSignalSpy dismissed(&sheet, &LibraryStatsSheet::dismissRequested);
    sheet.open();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QTest::keyClick(&sheet, Qt::Key_Return);
    // Return must not dismiss the sheet.
    QCOMPARE(dismissed.size(), 0);
    if (control == "cross")
        QTest::mouseClick(sheet.closeButton(), Qt::LeftButton);
    else if (control == "close")
        QTest::mouseClick(sheet.closeFooterButton(), Qt::LeftButton);
    else
        QTest::keyClick(&sheet, Qt::Key_Escape);
    // Each control emits dismissRequested exactly once and hides the sheet, leaving its statistics
    // unchanged.
    QCOMPARE(dismissed.size(), 1);
    QVERIFY(!sheet.isVisible());
    QCOMPARE(sheet.stats().totalFiles, 3);
}

void TestLibraryStats::screenshot()
{
    // Statistics filling all four sections: eight years, six cameras including "—", five date
    // sources and six file types.
    LibraryStats stats;
    stats.totalFiles = 8214;
    stats.totalBytes = 41'870'000'000;
    stats.duplicateCount = 63;
    stats.byYear = counts({{"2016", 412}, {"2017", 980}, {"2018", 1204}, {"2019", 1530}, {"2020", 760},
                           {"2021", 1411}, {"2022", 1277}, {"2023", 640}});
    stats.byCamera = counts({{"Canon EOS 5D Mark IV", 3120}, {"iPhone 13 Pro", 2210}, {"FUJIFILM X-T3", 1402},
                             {"Pixel 6", 803}, {"DJI FC3170", 211}, {"—", 468}});
    stats.dateSourceBreakdown = counts({{"EXIF DateTimeOriginal", 6890}, {"Filename-WhatsApp", 512},
                                        {"Folder-derived Y/M", 301}, {"FS ModificationDate", 420},
                                        {"Fallback Now", 91}});
    stats.byExtension = counts({{"jpg", 5120}, {"heic", 1480}, {"cr2", 930}, {"mov", 402}, {"png", 190},
                                {"xmp", 92}});
    LibraryStatsSheet sheet(stats, nullptr);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QVERIFY(!Screenshot::save(&sheet, QStringLiteral(BRINDELL_BINARY_DIR "/screenshots"), "LibraryStatsSheet")
                 .isEmpty());
}

QTEST_MAIN(TestLibraryStats)
#include "tst_librarystats.moc"
