// Path texts of the plan columns: more than three "/"-separated pieces keep
// only the last two behind "…/".

#include "ShortenedPath.h"

#include <QtTest>

class TestShortenedPath : public QObject
{
    Q_OBJECT

private slots:
    void shortens_data();
    void shortens();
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

QTEST_GUILESS_MAIN(TestShortenedPath)
#include "tst_shortenedpath.moc"
