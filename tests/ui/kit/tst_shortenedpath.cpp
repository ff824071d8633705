// Path texts of the plan columns: more than three "/"-separated pieces keep
// only the last two behind "…/"; a planned destination shows where in the
// dated tree it goes, from its year folder on, cut so that the year, the
// month and the file name stay in sight as long as they can.

#include "ShortenedPath.h"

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
    QTest::newRow("year, month, event, name")
        << QStringLiteral("/home/me/Pictures/Sorted/2023/07 - July/Beach Trip/2023-07-14_103000.jpg")
        << QStringLiteral("2023/07 - July/Beach Trip/2023-07-14_103000.jpg");
    QTest::newRow("a year in the library's own folder name is passed over")
        << QStringLiteral("/media/2019 backup/Library/Photos/Sorted/2021/12 - December/IMG_1.jpg")
        << QStringLiteral("2021/12 - December/IMG_1.jpg");
    QTest::newRow("day folders") << QStringLiteral("/srv/photos/2019-05-14/IMG_0001.JPG")
                                 << QStringLiteral("2019-05-14/IMG_0001.JPG");
    QTest::newRow("no year folder") << QStringLiteral("/srv/photos/Unsorted/Scans/scan 001.jpg")
                                    << QStringLiteral("…/Scans/scan 001.jpg");
    QTest::newRow("a number that is no year") << QStringLiteral("/srv/photos/3000/x/IMG.jpg")
                                              << QStringLiteral("…/x/IMG.jpg");
}

void TestShortenedPath::datedTail()
{
    QFETCH(QString, path);
    QFETCH(QString, tail);
    QCOMPARE(datedPathTail(path), tail);
}

// Each row gives the column the width of the text it expects (the widest
// that the step before does not fit), so the test holds with any font. Where
// the name itself is cut, its end is what stays, after "…".
void TestShortenedPath::datedPathFitsItsWidth_data()
{
    QTest::addColumn<QString>("sized");
    QTest::addColumn<QString>("starts");
    QTest::addColumn<bool>("whole");
    QTest::newRow("whole") << QStringLiteral("2023/07 - July/Beach Trip/2023-07-14_103000.jpg")
                           << QStringLiteral("2023/07 - July/Beach Trip/") << true;
    QTest::newRow("folders between cut") << QStringLiteral("2023/07 - July/…/2023-07-14_103000.jpg")
                                         << QStringLiteral("2023/07 - July/…/") << true;
    QTest::newRow("year and name") << QStringLiteral("2023/…/2023-07-14_103000.jpg") << QStringLiteral("2023/…/")
                                   << true;
    QTest::newRow("year and the end of the name") << QStringLiteral("2023/…07-14_103000.jpg")
                                                  << QStringLiteral("2023/…") << false;
    QTest::newRow("end of the name alone") << QStringLiteral("…103000.jpg") << QStringLiteral("…") << false;
}

void TestShortenedPath::datedPathFitsItsWidth()
{
    QFETCH(QString, sized);
    QFETCH(QString, starts);
    QFETCH(bool, whole);
    const QString path = QStringLiteral("/home/me/Pictures/Sorted/2023/07 - July/Beach Trip/2023-07-14_103000.jpg");
    const QFontMetricsF metrics{QFont()};
    const qreal width = metrics.horizontalAdvance(sized);
    const QString fitted = elidedDatedPath(path, metrics, width);
    QVERIFY(metrics.horizontalAdvance(fitted) <= width);
    if (whole) {
        QCOMPARE(fitted, sized);
        return;
    }
    QVERIFY2(fitted.startsWith(starts), qPrintable(fitted));
    const QString end = fitted.mid(starts.size());
    QVERIFY2(end.size() >= 6 && path.endsWith(end), qPrintable(fitted));
}

QTEST_MAIN(TestShortenedPath)
#include "tst_shortenedpath.moc"
