// Path texts of the plan columns: more than three "/"-separated pieces keep
// only the last two behind "…/"; a planned destination shows where in the
// dated tree it goes, from its year folder on, cut so that the year, the
// month and the file name stay in sight as long as they can.

#include "ShortenedPath.h"
#include "Theme.h"

#include <QFontMetricsF>
#include <QtTest>

class TestShortenedPath : public QObject
{
    Q_OBJECT

private slots:
    void shortens_data();
    void shortens();
    void datedTail_data();
    void datedTail();
    void datedPathFitsItsWidth_data();
    void datedPathFitsItsWidth();
};

void TestShortenedPath::shortens_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");

    const QString ellipsis = QStringLiteral("…/");
    QTest::newRow("camera card file, six pieces") << QStringLiteral("/Volumes/Card/DCIM/100CANON/IMG_0001.JPG")
                                                  << ellipsis + QStringLiteral("100CANON/IMG_0001.JPG");
    QTest::newRow("home picture, five pieces") << QStringLiteral("/Users/me/Pictures/a.jpg")
                                               << ellipsis + QStringLiteral("Pictures/a.jpg");
    QTest::newRow("four pieces counting the empty first") << QStringLiteral("/a/b/c")
                                                          << ellipsis + QStringLiteral("b/c");
    QTest::newRow("three pieces with leading slash stay") << QStringLiteral("/Volumes/Card")
                                                          << QStringLiteral("/Volumes/Card");
    QTest::newRow("three relative pieces stay") << QStringLiteral("a/b/c") << QStringLiteral("a/b/c");
    QTest::newRow("four relative pieces") << QStringLiteral("a/b/c/d") << ellipsis + QStringLiteral("c/d");
    QTest::newRow("trailing slash keeps the empty last piece") << QStringLiteral("/Users/me/Pictures/")
                                                               << ellipsis + QStringLiteral("Pictures/");
    QTest::newRow("root alone") << QStringLiteral("/") << QStringLiteral("/");
    QTest::newRow("empty text") << QString() << QString();
    QTest::newRow("bare name") << QStringLiteral("IMG_0001.JPG") << QStringLiteral("IMG_0001.JPG");
    QTest::newRow("double slashes count as empty pieces") << QStringLiteral("//x//y")
                                                          << ellipsis + QStringLiteral("/y");
    QTest::newRow("non-Latin names pass through") << QStringLiteral("/Users/李/照片/春节/猫.heic")
                                                  << ellipsis + QStringLiteral("春节/猫.heic");
}

void TestShortenedPath::shortens()
{
    QFETCH(QString, path);
    QFETCH(QString, shown);
    QCOMPARE(shortenedPath(path), shown);
}

void TestShortenedPath::datedTail_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("tail");
    QTest::addColumn<QString>("folders");
    QTest::newRow("year, month, event, name")
        << QStringLiteral("/home/me/Pictures/Sorted/2023/07 - July/Beach Trip/2023-07-14_103000.jpg")
        << QStringLiteral("2023/07 - July/Beach Trip/2023-07-14_103000.jpg")
        << QStringLiteral("2023/07 - July/Beach Trip/");
    QTest::newRow("a year in the library's own folder name is passed over")
        << QStringLiteral("/media/2019 backup/Library/Photos/Sorted/2021/12 - December/IMG_1.jpg")
        << QStringLiteral("2021/12 - December/IMG_1.jpg") << QStringLiteral("2021/12 - December/");
    QTest::newRow("day folders") << QStringLiteral("/srv/photos/2019-05-14/IMG_0001.JPG")
                                 << QStringLiteral("2019-05-14/IMG_0001.JPG") << QStringLiteral("2019-05-14/");
    QTest::newRow("no year folder") << QStringLiteral("/srv/photos/Unsorted/Scans/scan 001.jpg")
                                    << QStringLiteral("…/Scans/scan 001.jpg") << QString();
    QTest::newRow("a number that is no year") << QStringLiteral("/srv/photos/3000/x/IMG.jpg")
                                              << QStringLiteral("…/x/IMG.jpg") << QString();
}

void TestShortenedPath::datedTail()
{
    QFETCH(QString, path);
    QFETCH(QString, tail);
    QFETCH(QString, folders);
    QCOMPARE(datedPathTail(path), tail);
    QCOMPARE(datedFolders(path), folders);
}

// Each row gives the column the width of the text it expects (the widest
// that the step before does not fit). The folders stay whole while the name
// is cut in its middle and then given up; the folders after the month are
// cut before the month goes, the month before the year.
void TestShortenedPath::datedPathFitsItsWidth_data()
{
    QTest::addColumn<QString>("sized");
    QTest::addColumn<QString>("folders");
    QTest::addColumn<bool>("nameCut");
    QTest::newRow("whole") << QStringLiteral("2023/07 - July/Beach Trip/2023-07-14_103000.jpg")
                           << QStringLiteral("2023/07 - July/Beach Trip/") << false;
    QTest::newRow("name cut, every folder kept") << QStringLiteral("2023/07 - July/Beach Trip/20…4_103000.jpg")
                                                 << QStringLiteral("2023/07 - July/Beach Trip/") << true;
    QTest::newRow("least of the name, every folder kept") << QStringLiteral("2023/07 - July/Beach Trip/2…0.jpg")
                                                          << QStringLiteral("2023/07 - July/Beach Trip/") << true;
    QTest::newRow("every folder, no name") << QStringLiteral("2023/07 - July/Beach Trip/…")
                                           << QStringLiteral("2023/07 - July/Beach Trip/") << true;
    QTest::newRow("event folder cut") << QStringLiteral("2023/07 - July/B… Trip/…")
                                      << QStringLiteral("2023/07 - July/B") << true;
    QTest::newRow("month gives way") << QStringLiteral("2023/…/2…0.jpg") << QStringLiteral("2023/…/") << true;
    QTest::newRow("end of the path alone") << QStringLiteral("…103000.jpg") << QStringLiteral("…") << false;
}

void TestShortenedPath::datedPathFitsItsWidth()
{
    QFETCH(QString, sized);
    QFETCH(QString, folders);
    QFETCH(bool, nameCut);
    const QString name = QStringLiteral("2023-07-14_103000.jpg");
    const QString path = QStringLiteral("/home/me/Pictures/Sorted/2023/07 - July/Beach Trip/") + name;
    // The plan lists' monospaced font: each character as wide as the next.
    QVERIFY(Theme::ensureFonts());
    const QFontMetricsF metrics{Theme::mono(12)};
    const qreal width = metrics.horizontalAdvance(sized);
    const QString fitted = elidedDatedPath(path, metrics, width);
    QVERIFY2(metrics.horizontalAdvance(fitted) <= width, qPrintable(fitted));
    QVERIFY2(fitted.startsWith(folders), qPrintable(fitted));
    const QString rest = fitted.mid(folders.size());
    if (folders == QStringLiteral("…")) {
        QVERIFY2(rest.size() >= 6 && path.endsWith(rest), qPrintable(fitted));
        return;
    }
    if (!nameCut) {
        QCOMPARE(rest, name);
        return;
    }
    if (rest.endsWith(QStringLiteral("/…")) || rest == QStringLiteral("…")) {
        QCOMPARE(fitted, sized); // the folders alone
        return;
    }
    // The name's start and end on either side of one "…", at least one and
    // five characters of them.
    const QStringList halves = rest.split(QStringLiteral("…"));
    QCOMPARE(halves.size(), 2);
    QVERIFY2(halves.at(0).size() >= 1 && name.startsWith(halves.at(0)), qPrintable(fitted));
    QVERIFY2(halves.at(1).size() >= 5 && name.endsWith(halves.at(1)), qPrintable(fitted));
}

QTEST_MAIN(TestShortenedPath)
#include "tst_shortenedpath.moc"
