// The run's log of the files ExifTool was stuck on: each named with the time
// waited for it, and a long list cut short with a count of the rest.

#include "ParallelExifBatches.h"

#include <QtTest>

class ExifTimeOutsTest : public QObject
{
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
};

void ExifTimeOutsTest::lines_data()
{
    QTest::addColumn<int>("stuck");
    QTest::addColumn<QStringList>("expected");

    const auto line = [](int i, int seconds) {
        return QStringLiteral("⚠ ExifTool was stuck on /card/clip_%1.mp4; gave up on it after %2 s, and the rest of "
                              "its batch was read without it")
            .arg(i)
            .arg(seconds);
    };
    QTest::newRow("none") << 0 << QStringList();
    QTest::newRow("one") << 1 << QStringList{line(0, 30)};
    QStringList many;
    for (int i = 0; i < 20; ++i)
        many.append(line(i, i % 2 ? 60 : 30));
    QTest::newRow("twenty, all named") << 20 << many;
    many.append(QStringLiteral("⚠ ExifTool was stuck on 5 more file(s) as well"));
    QTest::newRow("twenty-five, the rest counted") << 25 << many;
}

void ExifTimeOutsTest::lines()
{
    QFETCH(int, stuck);
    QFETCH(QStringList, expected);
    BatchExifResult result;
    for (int i = 0; i < stuck; ++i)
        result.timeOuts.append({QStringLiteral("/card/clip_%1.mp4").arg(i), i % 2 ? 60.0 : 30.0});
    QCOMPARE(exifTimeOutLines(result), expected);
}

QTEST_GUILESS_MAIN(ExifTimeOutsTest)
#include "tst_exiftimeouts.moc"
