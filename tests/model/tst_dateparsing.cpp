// Date texts: EXIF-style dates, dates in file names and in folder names.
// Runs with TZ=Europe/Berlin (CET, CEST from the last Sunday of March 02:00 to
// the last Sunday of October 03:00).

#include "Clock.h"
#include "DateParsing.h"

#include <QTest>

#include <optional>

namespace {

QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

} // namespace

class TestDateParsing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void exifDate_data();
    void exifDate();
    void exifDateIsLocalTime();

    void decimalField_data();
    void decimalField();
};

void TestDateParsing::initTestCase()
{
    // The expectations below are Berlin wall-clock times.
    QCOMPARE(QDateTime(QDate(2023, 7, 1), QTime(12, 0)).offsetFromUtc(), 7200);
    QCOMPARE(QDateTime(QDate(2023, 1, 1), QTime(12, 0)).offsetFromUtc(), 3600);
}

void TestDateParsing::exifDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected"); // invalid: no date

    const QDateTime none;
    // Fixed layout, local wall-clock time.
    QTest::newRow("exif colons") << "2023:06:14 21:05:07" << local(2023, 6, 14, 21, 5, 7);
    QTest::newRow("dashes") << "2023-06-14 21:05:07" << local(2023, 6, 14, 21, 5, 7);
    QTest::newRow("mixed separators") << "2023:06-14 21:05:07" << local(2023, 6, 14, 21, 5, 7);
    QTest::newRow("winter") << "2023:01:02 03:04:05" << local(2023, 1, 2, 3, 4, 5);
    QTest::newRow("zone suffix ignored") << "2023:06:14 21:05:07+05:00" << local(2023, 6, 14, 21, 5, 7);
    QTest::newRow("Z suffix ignored") << "2023-06-14 21:05:07Z" << local(2023, 6, 14, 21, 5, 7);
    QTest::newRow("subseconds ignored") << "2023:06:14 21:05:07.123" << local(2023, 6, 14, 21, 5, 7);
    QTest::newRow("trailing garbage ignored") << "2023:06:14 21:05:07 junk" << local(2023, 6, 14, 21, 5, 7);
    QTest::newRow("earliest year") << "1901:01:01 00:00:00" << local(1901, 1, 1);
    QTest::newRow("leap day") << "2024:02:29 12:00:00" << local(2024, 2, 29, 12);
    QTest::newRow("end of day") << "2023:12:31 23:59:59" << local(2023, 12, 31, 23, 59, 59);

    // Days and times that do not exist.
    QTest::newRow("31 February") << "2023:02:31 10:00:00" << none;
    QTest::newRow("29 February, no leap year") << "2023:02:29 10:00:00" << none;
    QTest::newRow("31 April") << "2023:04:31 10:00:00" << none;
    QTest::newRow("day 32") << "2023:01:32 10:00:00" << none;
    QTest::newRow("day 0") << "2023:01:00 10:00:00" << none;
    QTest::newRow("month 0") << "2023:00:10 10:00:00" << none;
    QTest::newRow("month 13") << "2023:13:10 10:00:00" << none;
    QTest::newRow("hour 24") << "2023:06:14 24:00:00" << none;
    QTest::newRow("minute 60") << "2023:06:14 10:60:00" << none;
    QTest::newRow("second 60") << "2023:06:14 10:00:60" << none;
    QTest::newRow("null exif date") << "0000:00:00 00:00:00" << none;
    QTest::newRow("year 1900 local") << "1900:12:31 23:59:59" << none;

    // Daylight saving: 2023-03-26 02:00-03:00 does not exist in Berlin, and
    // 2023-10-29 02:00-03:00 happens twice.
    QTest::newRow("spring gap start") << "2023:03:26 02:00:00" << local(2023, 3, 26, 3);
    QTest::newRow("spring gap middle") << "2023:03:26 02:30:15" << local(2023, 3, 26, 3);
    QTest::newRow("spring gap end") << "2023:03:26 02:59:59" << local(2023, 3, 26, 3);
    QTest::newRow("just before gap") << "2023:03:26 01:59:59" << local(2023, 3, 26, 1, 59, 59);
    QTest::newRow("autumn repeated hour") << "2023:10:29 02:30:00" << local(2023, 10, 29, 2, 30);

    // Malformed layouts.
    QTest::newRow("empty") << "" << none;
    QTest::newRow("too short") << "2023:06:14 21:05:0" << none;
    QTest::newRow("date only") << "2023:06:14" << none;
    QTest::newRow("slashes") << "2023/06/14 21:05:07" << none;
    QTest::newRow("time dots") << "2023:06:14 21.05.07" << none;
    QTest::newRow("letter in field") << "2023:O6:14 21:05:07" << none;
    QTest::newRow("sign in field") << "2023:+6:14 21:05:07" << none;
    QTest::newRow("single digit month") << "2023:6:14 21:05:07Z" << none;
    QTest::newRow("leading space") << " 2023:06:14 21:05:07" << none;
    QTest::newRow("arabic-indic digits") << QString::fromUtf8("٢٠٢٣:06:14 21:05:07") << none;
    QTest::newRow("fullwidth digits") << QString::fromUtf8("２０２３:06:14 21:05:07") << none;

    // When the fixed layout gives no date, the same layout with a zone that
    // sets the instant (both date separators alike).
    QTest::newRow("old year, +hhmm") << "1900:06:14 21:05:07+0100" << utc(1900, 6, 14, 20, 5, 7).toLocalTime();
    QTest::newRow("old year, -hh:mm") << "1900-06-14 21:05:07-02:30" << utc(1900, 6, 14, 23, 35, 7).toLocalTime();
    QTest::newRow("old year, Z") << "1850:01:01 00:00:00Z" << utc(1850, 1, 1).toLocalTime();
    QTest::newRow("old year, no zone") << "1900:06:14 21:05:07" << none;
    QTest::newRow("old year, mixed separators") << "1900:06-14 21:05:07+0100" << none;
    QTest::newRow("old year, bad zone") << "1900:06:14 21:05:07+01" << none;
    QTest::newRow("old year, zone minutes 60") << "1900:06:14 21:05:07+0160" << none;
    QTest::newRow("old year, 31 February") << "1900:02:31 21:05:07+0100" << none;

    // Video container times.
    QTest::newRow("iso fraction Z") << "2022-05-06T07:08:09.000000Z" << utc(2022, 5, 6, 7, 8, 9).toLocalTime();
    QTest::newRow("iso fraction dropped") << "2022-05-06T07:08:09.999999Z" << utc(2022, 5, 6, 7, 8, 9).toLocalTime();
    QTest::newRow("iso Z") << "2021-01-02T03:04:05Z" << utc(2021, 1, 2, 3, 4, 5).toLocalTime();
    QTest::newRow("iso +hhmm") << "2021-01-02T04:04:05+0100" << utc(2021, 1, 2, 3, 4, 5).toLocalTime();
    QTest::newRow("iso +hh:mm") << "2021-01-02T04:04:05+01:00" << utc(2021, 1, 2, 3, 4, 5).toLocalTime();
    QTest::newRow("iso -hhmm") << "2021-01-01T22:04:05-0500" << utc(2021, 1, 2, 3, 4, 5).toLocalTime();
    QTest::newRow("iso across new year") << "2021-12-31T23:30:00Z" << local(2022, 1, 1, 0, 30);
    QTest::newRow("iso no zone") << "2021-01-02T03:04:05" << none;
    QTest::newRow("iso empty fraction") << "2021-01-02T03:04:05.Z" << none;
    QTest::newRow("iso trailing text") << "2021-01-02T03:04:05Z junk" << none;
    QTest::newRow("iso colon date") << "2021:01:02T03:04:05Z" << none;
    QTest::newRow("iso 31 February") << "2021-02-31T03:04:05Z" << none;
    QTest::newRow("iso hour 24") << "2021-01-02T24:04:05Z" << none;
}

void TestDateParsing::exifDate()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);

    const std::optional<QDateTime> parsed = parseExifDate(text);
    if (!expected.isValid()) {
        QVERIFY2(!parsed, qPrintable(parsed ? parsed->toString(Qt::ISODate) : QString()));
        return;
    }
    QVERIFY(parsed);
    QVERIFY(parsed->isValid());
    QCOMPARE(parsed->toSecsSinceEpoch(), expected.toSecsSinceEpoch());
    QCOMPARE(parsed->toString(Qt::ISODate), expected.toString(Qt::ISODate));
}

void TestDateParsing::exifDateIsLocalTime()
{
    // Zoned texts come back as local times like the rest, so that a date's
    // text form never depends on where it was read from.
    const auto parsed = parseExifDate(QStringLiteral("2021-07-02T03:04:05Z"));
    QVERIFY(parsed);
    QCOMPARE(parsed->timeSpec(), Qt::LocalTime);
    QCOMPARE(parsed->time(), QTime(5, 4, 5));
}

void TestDateParsing::decimalField_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("length");
    QTest::addColumn<qint64>("expected"); // -1: nothing

    QTest::newRow("year") << QByteArray("2023:06:14") << 0 << 4 << qint64(2023);
    QTest::newRow("leading zero") << QByteArray("2023:06:14") << 5 << 2 << qint64(6);
    QTest::newRow("all zero") << QByteArray("0000") << 0 << 4 << qint64(0);
    QTest::newRow("separator inside") << QByteArray("2023:06:14") << 3 << 2 << qint64(-1);
    QTest::newRow("space") << QByteArray(" 6") << 0 << 2 << qint64(-1);
    QTest::newRow("sign") << QByteArray("-6") << 0 << 2 << qint64(-1);
    QTest::newRow("utf-8 byte") << QByteArray("\xd9\xa2") << 0 << 1 << qint64(-1);
    QTest::newRow("empty field") << QByteArray("12") << 1 << 0 << qint64(0);
    QTest::newRow("past the end") << QByteArray("12") << 1 << 2 << qint64(-1);
    QTest::newRow("negative offset") << QByteArray("12") << -1 << 2 << qint64(-1);
    QTest::newRow("18 digits") << QByteArray("999999999999999999") << 0 << 18 << qint64(999999999999999999);
    QTest::newRow("19 digits") << QByteArray("9999999999999999999") << 0 << 19 << qint64(-1);
}

void TestDateParsing::decimalField()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, offset);
    QFETCH(int, length);
    QFETCH(qint64, expected);

    const std::optional<qint64> value = exifDecimalField(bytes, offset, length);
    QCOMPARE(value.value_or(-1), expected);
}

QTEST_GUILESS_MAIN(TestDateParsing)
#include "tst_dateparsing.moc"
