// Date texts: EXIF-style dates, dates in file names and in folder names.
// Runs with TZ=Europe/Berlin (CET, CEST from the last Sunday of March 02:00 to
// the last Sunday of October 03:00).

#include "Clock.h"
#include "DateParsing.h"

#include <QTest>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace {

// Builds a wall-clock time in the process's time zone, which these tests assume to be Berlin.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// Builds a UTC instant. Rows apply toLocalTime to it when the expected result is the Berlin
// equivalent.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

} // namespace

// Checks the date readers for EXIF-style tag texts, file names and folder paths against fixed
// Berlin wall-clock results, plus their use from several threads at once.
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

    void filenameDate_data();
    void filenameDate();
    void statedYears_data();
    void statedYears();

    void folderDate_data();
    void folderDate();
    void dayAndMonthFolders_data();
    void dayAndMonthFolders();
    void wordsAndNumbersThatAreNoDates_data();
    void wordsAndNumbersThatAreNoDates();
    void monthWords_data();
    void monthWords();
    void yearInText_data();
    void yearInText();
    void twoDigitNumber_data();
    void twoDigitNumber();

    void concurrentCalls();

    void cleanupTestCase();
};

void TestDateParsing::initTestCase()
{
    // The expectations below are Berlin wall-clock times.
    QCOMPARE(QDateTime(QDate(2023, 7, 1), QTime(12, 0)).offsetFromUtc(), 7200);
    // 7200 s in July and 3600 s in January confirm the CEST/CET offsets that the rows below
    // assume. Any other zone fails here, before any parsing row runs.
    QCOMPARE(QDateTime(QDate(2023, 1, 1), QTime(12, 0)).offsetFromUtc(), 3600);
    // "Now" for the time-stamp window and the current year of the folder
    // rules.
    Clock::setNowOverride(local(2026, 3, 1, 12));
}

void TestDateParsing::cleanupTestCase()
{
    // An invalid QDateTime clears the override for whatever runs after this test case.
    Clock::setNowOverride(QDateTime());
}

void TestDateParsing::exifDate_data()
{
    QTest::addColumn<QString>("text");
    // Invalid means the text must give no date at all.
    QTest::addColumn<QDateTime>("expected"); // invalid: no date

    // Invalid QDateTime used as the "no date" marker.
    const QDateTime none;
    // Fixed layout, local wall-clock time.
    QTest::newRow("exif colons") << "2023:06:14 21:05:07" << local(2023, 6, 14, 21, 5, 7);
    // Each of the two date separators may be ':' or '-' on its own, as the next row shows.
    QTest::newRow("dashes") << "2023-06-14 21:05:07" << local(2023, 6, 14, 21, 5, 7);
    QTest::newRow("mixed separators") << "2023:06-14 21:05:07" << local(2023, 6, 14, 21, 5, 7);
    QTest::newRow("winter") << "2023:01:02 03:04:05" << local(2023, 1, 2, 3, 4, 5);
    // Everything after the 19 characters of the fixed layout is ignored, whether a zone, a
    // fraction or text.
    QTest::newRow("zone suffix ignored") << "2023:06:14 21:05:07+05:00" << local(2023, 6, 14, 21, 5, 7);
    QTest::newRow("Z suffix ignored") << "2023-06-14 21:05:07Z" << local(2023, 6, 14, 21, 5, 7);
    QTest::newRow("subseconds ignored") << "2023:06:14 21:05:07.123" << local(2023, 6, 14, 21, 5, 7);
    QTest::newRow("trailing garbage ignored") << "2023:06:14 21:05:07 junk" << local(2023, 6, 14, 21, 5, 7);
    // 1901 is accepted, while 1900 in the same layout is refused two rows below the 'day 0' group.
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
    // An all-zero tag is refused because month and day 0 do not exist.
    QTest::newRow("null exif date") << "0000:00:00 00:00:00" << none;
    // The last second of 1900 is refused without a zone; with a zone the fallback rows further
    // down accept years before 1901.
    QTest::newRow("year 1900 local") << "1900:12:31 23:59:59" << none;

    // Daylight saving: 2023-03-26 02:00-03:00 does not exist in Berlin, and
    // 2023-10-29 02:00-03:00 happens twice.
    // A time in the gap moves forward by the gap's length (one hour).
    QTest::newRow("spring gap start") << "2023:03:26 02:00:00" << local(2023, 3, 26, 3);
    // Example: 02:30:15 does not exist on that day, so it is read one hour later, as 03:30:15
    // CEST.
    QTest::newRow("spring gap middle") << "2023:03:26 02:30:15" << local(2023, 3, 26, 3, 30, 15);
    QTest::newRow("spring gap, later shot") << "2023:03:26 02:45:10" << local(2023, 3, 26, 3, 45, 10);
    QTest::newRow("spring gap end") << "2023:03:26 02:59:59" << local(2023, 3, 26, 3, 59, 59);
    // The last second before the gap is kept as written.
    QTest::newRow("just before gap") << "2023:03:26 01:59:59" << local(2023, 3, 26, 1, 59, 59);
    // The hour Berlin repeats is read after the change (CET), always.
    QTest::newRow("autumn repeated hour") << "2023:10:29 02:30:00" << utc(2023, 10, 29, 1, 30).toLocalTime();

    // Malformed layouts.
    QTest::newRow("empty") << "" << none;
    // One character short of the 19 the layout needs.
    QTest::newRow("too short") << "2023:06:14 21:05:0" << none;
    QTest::newRow("date only") << "2023:06:14" << none;
    // Slashes are not among the accepted date separators.
    QTest::newRow("slashes") << "2023/06/14 21:05:07" << none;
    QTest::newRow("time dots") << "2023:06:14 21.05.07" << none;
    // A letter O in place of the zero is refused; every field must hold digits only.
    QTest::newRow("letter in field") << "2023:O6:14 21:05:07" << none;
    QTest::newRow("sign in field") << "2023:+6:14 21:05:07" << none;
    // A one-digit month breaks the fixed positions, and the Z does not rescue it.
    QTest::newRow("single digit month") << "2023:6:14 21:05:07Z" << none;
    // The text must start with the year; a leading space is not skipped.
    QTest::newRow("leading space") << " 2023:06:14 21:05:07" << none;
    // Only ASCII digits count, so Arabic-Indic and fullwidth digits give nothing.
    QTest::newRow("arabic-indic digits") << QString::fromUtf8("٢٠٢٣:06:14 21:05:07") << none;
    QTest::newRow("fullwidth digits") << QString::fromUtf8("２０２３:06:14 21:05:07") << none;

    // When the fixed layout gives no date, the same layout with a zone that
    // sets the instant (both date separators alike).
    QTest::newRow("old year, +hhmm") << "1900:06:14 21:05:07+0100" << utc(1900, 6, 14, 20, 5, 7).toLocalTime();
    // -02:30 means UTC is 2 h 30 min later: 21:05:07 becomes 23:35:07 UTC.
    QTest::newRow("old year, -hh:mm") << "1900-06-14 21:05:07-02:30" << utc(1900, 6, 14, 23, 35, 7).toLocalTime();
    // The fallback reaches back before 1900 when a zone is given.
    QTest::newRow("old year, Z") << "1850:01:01 00:00:00Z" << utc(1850, 1, 1).toLocalTime();
    // Without a zone, the old year has no fallback.
    QTest::newRow("old year, no zone") << "1900:06:14 21:05:07" << none;
    // In the fallback both separators must match.
    QTest::newRow("old year, mixed separators") << "1900:06-14 21:05:07+0100" << none;
    // A two-digit zone such as +01 is refused here; the zone needs four digits, with or without a
    // colon.
    QTest::newRow("old year, bad zone") << "1900:06:14 21:05:07+01" << none;
    // Zone minutes must be below 60.
    QTest::newRow("old year, zone minutes 60") << "1900:06:14 21:05:07+0160" << none;
    QTest::newRow("old year, 31 February") << "1900:02:31 21:05:07+0100" << none;

    // Video container times.
    QTest::newRow("iso fraction Z") << "2022-05-06T07:08:09.000000Z" << utc(2022, 5, 6, 7, 8, 9).toLocalTime();
    // The fraction is dropped, not rounded: .999999 stays at second 09.
    QTest::newRow("iso fraction dropped") << "2022-05-06T07:08:09.999999Z" << utc(2022, 5, 6, 7, 8, 9).toLocalTime();
    QTest::newRow("iso Z") << "2021-01-02T03:04:05Z" << utc(2021, 1, 2, 3, 4, 5).toLocalTime();
    QTest::newRow("iso +hhmm") << "2021-01-02T04:04:05+0100" << utc(2021, 1, 2, 3, 4, 5).toLocalTime();
    QTest::newRow("iso +hh:mm") << "2021-01-02T04:04:05+01:00" << utc(2021, 1, 2, 3, 4, 5).toLocalTime();
    // Example: 22:04:05 at -05:00 is 03:04:05 UTC the next day.
    QTest::newRow("iso -hhmm") << "2021-01-01T22:04:05-0500" << utc(2021, 1, 2, 3, 4, 5).toLocalTime();
    // 23:30 UTC on 31 December is 00:30 CET on 1 January.
    QTest::newRow("iso across new year") << "2021-12-31T23:30:00Z" << local(2022, 1, 1, 0, 30);
    // In the T layout a zone is required.
    QTest::newRow("iso no zone") << "2021-01-02T03:04:05" << none;
    // A dot must be followed by at least one digit.
    QTest::newRow("iso empty fraction") << "2021-01-02T03:04:05.Z" << none;
    // Unlike the fixed layout, the T layout accepts no trailing text.
    QTest::newRow("iso trailing text") << "2021-01-02T03:04:05Z junk" << none;
    // The T layout needs dashes in the date.
    QTest::newRow("iso colon date") << "2021:01:02T03:04:05Z" << none;
    QTest::newRow("iso 31 February") << "2021-02-31T03:04:05Z" << none;
    QTest::newRow("iso hour 24") << "2021-01-02T24:04:05Z" << none;
}

void TestDateParsing::exifDate()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);

    const std::optional<QDateTime> parsed = parseExifDate(text);
    // For a "no date" row, any parsed value fails the check and is printed in ISO form for
    // diagnosis.
    if (!expected.isValid()) {
        QVERIFY2(!parsed, qPrintable(parsed ? parsed->toString(Qt::ISODate) : QString()));
        return;
    }
    QVERIFY(parsed);
    QVERIFY(parsed->isValid());
    // Comparing the instant and the ISO text checks both the moment and the wall-clock fields it
    // is shown with.
    QCOMPARE(parsed->toSecsSinceEpoch(), expected.toSecsSinceEpoch());
    QCOMPARE(parsed->toString(Qt::ISODate), expected.toString(Qt::ISODate));
}

void TestDateParsing::exifDateIsLocalTime()
{
    // Zoned texts come back as local times like the rest, so that a date's
    // text form never depends on where it was read from.
    const auto parsed = parseExifDate(QStringLiteral("2021-07-02T03:04:05Z"));
    QVERIFY(parsed);
    // The result is local time even though the text carried Z.
    QCOMPARE(parsed->timeSpec(), Qt::LocalTime);
    // 03:04:05 UTC in July is 05:04:05 CEST, two hours ahead.
    QCOMPARE(parsed->time(), QTime(5, 4, 5));
}

void TestDateParsing::decimalField_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("length");
    // -1 marks "no value", which no field of digits can produce.
    QTest::addColumn<qint64>("expected"); // -1: nothing

    QTest::newRow("year") << QByteArray("2023:06:14") << 0 << 4 << qint64(2023);
    // Leading zeros are allowed; "06" reads as 6.
    QTest::newRow("leading zero") << QByteArray("2023:06:14") << 5 << 2 << qint64(6);
    // All zeros give 0, a value, not "nothing".
    QTest::newRow("all zero") << QByteArray("0000") << 0 << 4 << qint64(0);
    // Offset 3 with length 2 covers "3:", and the colon makes the field fail.
    QTest::newRow("separator inside") << QByteArray("2023:06:14") << 3 << 2 << qint64(-1);
    QTest::newRow("space") << QByteArray(" 6") << 0 << 2 << qint64(-1);
    QTest::newRow("sign") << QByteArray("-6") << 0 << 2 << qint64(-1);
    QTest::newRow("utf-8 byte") << QByteArray("\xd9\xa2") << 0 << 1 << qint64(-1);
    // A field of length zero gives 0, not "nothing".
    QTest::newRow("empty field") << QByteArray("12") << 1 << 0 << qint64(0);
    // A field that runs past the end of the bytes gives nothing rather than reading beyond the
    // end.
    QTest::newRow("past the end") << QByteArray("12") << 1 << 2 << qint64(-1);
    // A negative offset gives nothing.
    QTest::newRow("negative offset") << QByteArray("12") << -1 << 2 << qint64(-1);
    QTest::newRow("18 digits") << QByteArray("999999999999999999") << 0 << 18 << qint64(999999999999999999);
    // 19 nines is more than the qint64 maximum of 9,223,372,036,854,775,807, and the row expects
    // nothing.
    QTest::newRow("19 digits") << QByteArray("9999999999999999999") << 0 << 19 << qint64(-1);
}

void TestDateParsing::decimalField()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, offset);
    QFETCH(int, length);
    QFETCH(qint64, expected);

    const std::optional<qint64> value = exifDecimalField(bytes, offset, length);
    // Maps an absent value to -1 so that every row compares as a single number.
    QCOMPARE(value.value_or(-1), expected);
}

void TestDateParsing::filenameDate_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QDateTime>("expected"); // invalid: no candidate
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("score");

    const QDateTime none;
    // Each matcher reports its own source name. The rows expect 72 for time stamps, 75 for
    // screenshots and 73 for WhatsApp and Signal. For the general matcher they expect 70, or 60
    // for some layouts that give only a date.
    const QString unixTs = QStringLiteral("Filename-UnixTS");
    const QString screenshot = QStringLiteral("Filename-Screenshot");
    const QString whatsApp = QStringLiteral("Filename-WhatsApp");
    const QString signal = QStringLiteral("Filename-Signal");
    const QString general = QStringLiteral("Filename");

    // Unix time stamps; "now" is 2026-03-01 11:00:00 UTC.
    const QDateTime newYear2023 = utc(2023, 1, 1).toLocalTime();
    QTest::newRow("ts seconds") << "1672531200" << newYear2023 << unixTs << 72;
    // Thirteen digits are read as milliseconds, and the extra digits are dropped.
    QTest::newRow("ts milliseconds truncated") << "1672531200999" << newYear2023 << unixTs << 72;
    QTest::newRow("ts inside name") << "received_1672531200_x" << newYear2023 << unixTs << 72;
    // Eleven and twelve digits are neither seconds nor milliseconds, so they give nothing.
    QTest::newRow("ts 11 digits") << "16725312001" << none << QString() << 0;
    QTest::newRow("ts 12 digits") << "167253120012" << none << QString() << 0;
    // A leading 2 would put the time stamp centuries ahead; no date is given.
    QTest::newRow("ts starting with 2") << "2672531200" << none << QString() << 0;
    // Ten digits just past 1,000,000,000 are media ids, not times.
    QTest::newRow("ts before 2002 is a media id") << "1000000000" << none << QString() << 0;
    // 1009843200 is 2002-01-01 00:00:00 UTC, so this value is one second past it and the row marks
    // the first second the window accepts.
    QTest::newRow("ts first in window") << "1009843201" << utc(2002, 1, 1, 0, 0, 1).toLocalTime() << unixTs << 72;
    // "Now" is 2026-03-01 12:00 Berlin, that is 11:00 UTC, so 1772362799 is the last accepted
    // second.
    QTest::newRow("ts one second before now") << "1772362799" << utc(2026, 3, 1, 10, 59, 59).toLocalTime() << unixTs << 72;
    // The upper bound is exclusive: a stamp equal to now is refused.
    QTest::newRow("ts equal to now") << "1772362800" << none << QString() << 0;
    // The refused future stamp does not end the search; the compact date after it is taken at 70.
    QTest::newRow("ts in the future, later matcher wins")
        << "1900000000_20230614" << local(2023, 6, 14) << general << 70;

    // Screenshots: a 12-hour clock with AM and PM.
    QTest::newRow("screenshot pm") << "Screenshot 2023-06-14 at 9.05.07 PM" << local(2023, 6, 14, 21, 5, 7)
                                   << screenshot << 75;
    // Hours may have two digits.
    QTest::newRow("screenshot am two-digit hour")
        << "Screenshot 2023-06-14 at 10.05.07 AM" << local(2023, 6, 14, 10, 5, 7) << screenshot << 75;
    // 12 AM maps to hour 0 and 12 PM to hour 12, the usual 12-hour clock.
    QTest::newRow("screenshot 12 am is midnight")
        << "Screenshot 2023-06-14 at 12.05.07 AM" << local(2023, 6, 14, 0, 5, 7) << screenshot << 75;
    QTest::newRow("screenshot 12 pm is noon")
        << "Screenshot 2023-06-14 at 12.05.07 PM" << local(2023, 6, 14, 12, 5, 7) << screenshot << 75;
    // A screenshot with an invalid 12-hour time falls back to the general matcher, which keeps
    // only the date at 60.
    QTest::newRow("screenshot hour 13 falls through")
        << "Screenshot 2023-06-14 at 13.05.07 PM" << local(2023, 6, 14) << general << 60;
    QTest::newRow("screenshot hour 0 falls through")
        << "Screenshot 2023-06-14 at 0.05.07 AM" << local(2023, 6, 14) << general << 60;
    // Without AM or PM the screenshot pattern does not apply, so again only the date is kept, at
    // 60.
    QTest::newRow("screenshot 24-hour clock") << "Screenshot 2023-06-14 at 21.05.07" << local(2023, 6, 14)
                                              << general << 60;
    // The AM/PM marker is case-sensitive.
    QTest::newRow("screenshot lower-case pm") << "Screenshot 2023-06-14 at 9.05.07 pm" << local(2023, 6, 14)
                                              << general << 60;
    // A day that does not exist gives no candidate at all, not a fallback.
    QTest::newRow("screenshot 30 February") << "Screenshot 2023-02-30 at 9.05.07 PM" << none << QString() << 0;
    // Example: 2:30 AM falls in the spring gap and is moved to 03:30.
    QTest::newRow("screenshot in spring gap")
        << "Screenshot 2023-03-26 at 2.30.00 AM" << local(2023, 3, 26, 3, 30) << screenshot << 75;
    // The Linux layout is read by the general matcher, with its time, at 70.
    QTest::newRow("linux screenshot name") << "Screenshot from 2023-06-14 21-05-07"
                                           << local(2023, 6, 14, 21, 5, 7) << general << 70;

    // Messenger names.
    QTest::newRow("whatsapp image") << "IMG-20230614-WA0007" << local(2023, 6, 14) << whatsApp << 73;
    // Any count of digits after "WA" is accepted.
    QTest::newRow("whatsapp video") << "VID-20230614-WA12" << local(2023, 6, 14) << whatsApp << 73;
    // Without digits after "WA" the name is no WhatsApp name, and the general matcher gives 70.
    QTest::newRow("whatsapp without number") << "IMG-20230614-WA" << local(2023, 6, 14) << general << 70;
    // The invalid day gives no candidate from any matcher.
    QTest::newRow("whatsapp 31 February") << "IMG-20230231-WA0007" << none << QString() << 0;
    QTest::newRow("signal") << "signal-2023-06-14-21-05-07" << local(2023, 6, 14, 21, 5, 7) << signal << 73;
    // Underscores are accepted in place of dashes.
    QTest::newRow("signal underscores") << "signal_2023_06_14_21_05_07" << local(2023, 6, 14, 21, 5, 7) << signal
                                        << 73;
    // A "photo_" prefix is also read as a Signal name.
    QTest::newRow("signal photo word") << "photo_2023-06-14_21-05-07" << local(2023, 6, 14, 21, 5, 7) << signal
                                       << 73;
    // The prefix is case-sensitive: "Signal" with a capital S falls to the general matcher.
    QTest::newRow("signal capital S") << "Signal-2023-06-14-21-05-07" << local(2023, 6, 14, 21, 5, 7) << general
                                      << 70;
    // Hour 25 fails the Signal pattern, and the general matcher keeps only the date at 60.
    QTest::newRow("signal hour 25") << "signal-2023-06-14-25-05-07" << local(2023, 6, 14) << general << 60;

    // Camera and phone names.
    QTest::newRow("compact IMG") << "IMG_20230614_210507" << local(2023, 6, 14, 21, 5, 7) << general << 70;
    // The compact layout accepts a lower-case prefix.
    QTest::newRow("compact lower-case prefix") << "img_20230614_210507" << local(2023, 6, 14, 21, 5, 7) << general
                                               << 70;
    // Digits after the seconds are ignored.
    QTest::newRow("compact PXL milliseconds")
        << "PXL_20230614_210507123" << local(2023, 6, 14, 21, 5, 7) << general << 70;
    QTest::newRow("compact without separator") << "20230614210507" << local(2023, 6, 14, 21, 5, 7) << general
                                               << 70;
    // Eight digits alone give the date at 70, unlike the separated date-only layouts at 60.
    QTest::newRow("compact date only") << "20230614" << local(2023, 6, 14) << general << 70;
    // Z makes 21:05:07 a UTC time, which is 23:05:07 CEST.
    QTest::newRow("compact Z") << "IMG_20230614_210507Z" << utc(2023, 6, 14, 21, 5, 7).toLocalTime() << general
                               << 70;
    QTest::newRow("compact +hhmm") << "VID_20230614_210507+0100" << utc(2023, 6, 14, 20, 5, 7).toLocalTime()
                                   << general << 70;
    // Example: 21:05:07 at -05:00 is 02:05:07 UTC on 15 June.
    QTest::newRow("compact -hhmm") << "VID_20230614_210507-0500" << utc(2023, 6, 15, 2, 5, 7).toLocalTime()
                                   << general << 70;
    // "-0001" is not taken as a zone offset, so the time stays as written.
    QTest::newRow("compact -hhmm that is no zone offset") << "VID_20230614_210507-0001"
                                                          << local(2023, 6, 14, 21, 5, 7) << general << 70;
    QTest::newRow("compact leap day") << "IMG_20240229_120000" << local(2024, 2, 29, 12) << general << 70;
    QTest::newRow("compact 31 February") << "20230231" << none << QString() << 0;
    QTest::newRow("compact in spring gap") << "IMG_20230326_023000" << local(2023, 3, 26, 3, 30) << general << 70;
    // The repeated hour is read as the later CET hour, which is 01:30 UTC.
    QTest::newRow("compact in repeated hour")
        << "IMG_20231029_023000" << utc(2023, 10, 29, 1, 30).toLocalTime() << general << 70;
    QTest::newRow("separated date and time") << "2023-06-14 21.05.07" << local(2023, 6, 14, 21, 5, 7) << general
                                             << 70;
    QTest::newRow("separated with colons") << "2023.06.14_21:05:07" << local(2023, 6, 14, 21, 5, 7) << general
                                           << 70;
    // Without seconds the time is dropped, and the date is kept at 60.
    QTest::newRow("separated without seconds") << "2023-06-14 21.05" << local(2023, 6, 14) << general << 60;
    QTest::newRow("separated date only") << "2023_06_14" << local(2023, 6, 14) << general << 60;
    // A separated date is found inside other words.
    QTest::newRow("date inside text") << "Holiday 1999.12.31 party" << local(1999, 12, 31) << general << 60;
    // Year 2100 is past the accepted range.
    QTest::newRow("year 2100 is no date") << "IMG_21000101" << none << QString() << 0;

    // No date.
    QTest::newRow("camera counter") << "DSC_0042" << none << QString() << 0;
    QTest::newRow("empty") << "" << none << QString() << 0;
    // Only ASCII digits are read.
    QTest::newRow("arabic-indic digits") << QString::fromUtf8("IMG_٢٠٢٣٠٦١٤_٢١٠٥٠٧") << none << QString() << 0;
    // Month 13 gives nothing.
    QTest::newRow("month 13") << "IMG_20231301" << none << QString() << 0;
}

void TestDateParsing::filenameDate()
{
    QFETCH(QString, name);
    QFETCH(QDateTime, expected);
    QFETCH(QString, source);
    QFETCH(int, score);

    const std::optional<DateCandidate> candidate = filenameDateCandidate(name);
    if (!expected.isValid()) {
        // On failure, prints the unexpected candidate's source and date.
        QVERIFY2(!candidate, qPrintable(candidate ? candidate->source + QLatin1Char(' ')
                                                        + candidate->date.toString(Qt::ISODate)
                                                  : QString()));
        return;
    }
    QVERIFY(candidate);
    QVERIFY(candidate->date.isValid());
    // The text and the instant are both compared, as in exifDate.
    QCOMPARE(candidate->date.toString(Qt::ISODate), expected.toString(Qt::ISODate));
    QCOMPARE(candidate->date.toSecsSinceEpoch(), expected.toSecsSinceEpoch());
    QCOMPARE(candidate->source, source);
    QCOMPARE(candidate->score, score);
}

// A year stated with a day that does not exist gives no date, but the year.
void TestDateParsing::statedYears_data()
{
    QTest::addColumn<QString>("text");
    // Picks which reader is checked: filenameStatedYear for names, exifStatedYear for tag texts.
    QTest::addColumn<bool>("isName"); // a file name, else an EXIF-style tag text
    // 0 means no year is stated.
    QTest::addColumn<int>("year");    // 0: none

    QTest::newRow("name, 29 February of a common year") << "PHOTO_20230229_101010" << true << 2023;
    QTest::newRow("name, 31 April") << "IMG_20230431" << true << 2023;
    QTest::newRow("messenger name") << "IMG-20230229-WA0003" << true << 2023;
    // Day 31 cannot be a month, so the day-first order is certain and the year 2021 is stated.
    QTest::newRow("day-first name of a certain order") << "31-02-2021_09-15-00" << true << 2021;
    QTest::newRow("name that gives its date") << "IMG_20240229_101010" << true << 0;
    QTest::newRow("name with a month 13") << "IMG_20231301" << true << 0;
    // Both 02 and 04 could be a month, so the order is open and no year is stated.
    QTest::newRow("day-first name of either order") << "02-04-2021_09-15-00" << true << 0;
    // 1970-01-01 00:00:00 is treated as a reset clock, so no year is stated.
    QTest::newRow("reset clock states no year") << "IMG_19700101_000000" << true << 0;
    QTest::newRow("name without a date") << "DSC_0042" << true << 0;
    // A day that does not exist in a common year still states its year.
    QTest::newRow("tag, 29 February of a common year") << "2023:02:29 10:10:10" << false << 2023;
    // A date without a time still states its year.
    QTest::newRow("XMP day that does not exist") << "2023-02-30" << false << 2023;
    QTest::newRow("tag with a T") << "2023-04-31T08:00:00" << false << 2023;
    // A day that exists gives a full date, so no stated year is reported.
    QTest::newRow("tag of a day that exists") << "2024:02:29 10:10:10" << false << 0;
    QTest::newRow("tag with a month 13") << "2023:13:01 10:10:10" << false << 0;
    // A tag of all zeros states no year.
    QTest::newRow("unset tag") << "0000:00:00 00:00:00" << false << 0;
    // A tag with slashes states nothing.
    QTest::newRow("tag of another layout") << "2023/02/29 10:10:10" << false << 0;
}

void TestDateParsing::statedYears()
{
    QFETCH(QString, text);
    QFETCH(bool, isName);
    QFETCH(int, year);
    // Absent values read as 0 so that they compare with the year column.
    QCOMPARE((isName ? filenameStatedYear(text) : exifStatedYear(text)).value_or(0), year);
    // A stated year must come only from texts for which the full parser gives no date.
    if (isName)
        QVERIFY(year == 0 || !filenameDateCandidate(text));
    else
        QVERIFY(year == 0 || !parseExifDate(text));
}

void TestDateParsing::folderDate_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("monthWords");
    // 0 means the folder path gives no year.
    QTest::addColumn<int>("year");  // 0: none
    QTest::addColumn<int>("month"); // 0: none
    // Whether the folder name is itself a date, as opposed to a year found among other words.
    QTest::addColumn<bool>("dateFolder"); // the folder is itself a date

    // The current year is 2026.
    QTest::newRow("year then month folder") << "2019/05" << true << 2019 << 5 << true;
    // A one-digit month folder directly under a year folder is read as a month, and deeper folders
    // do not stop it.
    QTest::newRow("year then one-digit month") << "Trips/2019/5/Beach" << true << 2019 << 5 << true;
    // A month out of range is dropped, and the year is kept.
    QTest::newRow("year then month 13") << "2019/13" << true << 2019 << 0 << true;
    QTest::newRow("year then month 0") << "2019/0" << true << 2019 << 0 << true;
    // A number before the year folder is not read as a month.
    QTest::newRow("month folder before year") << "05/2019" << true << 2019 << 0 << true;
    QTest::newRow("year-month dash") << "2019-05" << true << 2019 << 5 << true;
    QTest::newRow("year-month underscore") << "2019_05" << true << 2019 << 5 << true;
    QTest::newRow("year-month dot") << "2019.05" << true << 2019 << 5 << true;
    QTest::newRow("year-month space") << "2019 05" << true << 2019 << 5 << true;
    // A one-digit month glued to the year in one name is not read, and the name is then no date
    // folder.
    QTest::newRow("year-month one digit") << "2019_5" << true << 2019 << 0 << false;
    QTest::newRow("full date folder") << "2019-05-14" << true << 2019 << 5 << true;
    // The deeper year-month name beats the year folder nearer the root.
    QTest::newRow("year-month beats earlier year folder") << "2018/x/2019-05" << true << 2019 << 5 << true;
    // Unlike a lone year such as "1985 Wedding", a year-month name accepts old years.
    QTest::newRow("old year-month has no bounds") << "1950-03" << true << 1950 << 3 << true;
    QTest::newRow("backslashes") << "Pictures\\2019\\05" << true << 2019 << 5 << true;
    QTest::newRow("doubled and edge separators") << "//2019///05/" << true << 2019 << 5 << true;
    QTest::newRow("month word spanish") << "Mayo 2012" << true << 2012 << 5 << true;
    // With month words off, only the year is read and the folder is no date folder.
    QTest::newRow("month word off") << "Mayo 2012" << false << 2012 << 0 << false;
    // Upper-case month words are matched here, although monthFromWords rejects "May".
    QTest::newRow("month word upper case") << "DECEMBER 2001" << true << 2001 << 12 << true;
    // The deeper month-word name beats the year folder.
    QTest::newRow("month word beats year folder") << "2019/Mayo 2012" << true << 2012 << 5 << true;
    QTest::newRow("month word year has no bounds") << "May 1985" << true << 1985 << 5 << true;
    // Month words must stand as whole words.
    QTest::newRow("month words are whole words") << "Chicago 2015" << true << 2015 << 0 << false;
    // The root-side year folder wins, and "07" beside a word is no month.
    QTest::newRow("root-side year wins") << "2012/Trip 07" << true << 2012 << 0 << true;
    // A year among other words dates the file but does not make a date folder.
    QTest::newRow("year in words") << "Vacaciones 2012" << true << 2012 << 0 << false;
    QTest::newRow("year inside digits") << "IMG_12019" << true << 0 << 0 << false;
    // The current year, 2026, is accepted.
    QTest::newRow("current year") << "Party 2026" << true << 2026 << 0 << false;
    QTest::newRow("first year of range") << "Old 1990" << true << 1990 << 0 << false;
    // Only the first year-like number in a name is tried. 1985 is out of range, so the name gives
    // nothing and 2010 is never reached.
    QTest::newRow("only first match per name") << "1985 and 2010" << true << 0 << 0 << false;
    // A name whose number is out of range is passed over, and the next folder is read.
    QTest::newRow("out-of-range name passed over") << "1985 Wedding/Summer 2010" << true << 2010 << 0 << false;
    QTest::newRow("too old, no two digits") << "1985 Wedding" << true << 0 << 0 << false;
    QTest::newRow("future year") << "2030 Plans" << true << 0 << 0 << false;
    // A month word lets two digits stand for a year, but the result is no date folder.
    QTest::newRow("two-digit year with month") << "Dec 19" << true << 2019 << 12 << false;
    // With month words off, the two digits still give the year, but no month.
    QTest::newRow("two-digit year, month words off") << "Dec 19" << false << 2019 << 0 << false;
    QTest::newRow("bare two digits are no year") << "Trip 07" << true << 0 << 0 << false;
    QTest::newRow("bare two digits, no last century") << "Room 42" << true << 0 << 0 << false;
    // '26 is this year.
    QTest::newRow("two-digit this year") << "Trip '26" << true << 2026 << 0 << false;
    // '27 is past 2026, so it goes to the previous century, 1927.
    QTest::newRow("two-digit next year") << "Trip '27" << true << 1927 << 0 << false;
    // 00 is never a year.
    QTest::newRow("two-digit 00") << "Vacation 00" << true << 0 << 0 << false;
    QTest::newRow("three digits") << "Room 420" << true << 0 << 0 << false;
    // The root-side folder wins again for two-digit years.
    QTest::newRow("two-digit root side wins") << "Trip '07/Dec 42" << true << 2007 << 0 << false;
    // A year inside other words dates the file's folder but does not make it
    // a date folder.
    QTest::newRow("year name") << "Trips/2015/Beach" << true << 2015 << 0 << true;
    // A compact day names its year and month.
    QTest::newRow("compact day name") << "20150704" << true << 2015 << 7 << true;
    QTest::newRow("year and month of six digits") << "media/posts/202107" << true << 2021 << 7 << true;
    // The CJK year sign after the digits marks a year, and the name counts as a date folder.
    QTest::newRow("year and its sign") << QString::fromUtf8("2010年") << true << 2010 << 0 << true;
    QTest::newRow("year and month with their signs") << QString::fromUtf8("2001年3月 京都") << true << 2001 << 3
                                                     << true;
    // With a word beside it, the year is read but the name is no date folder.
    QTest::newRow("year with its sign beside a word") << QString::fromUtf8("2005년 여름") << true << 2005 << 0
                                                      << false;
    // Mixed separators do not make a day, so only the year is read.
    QTest::newRow("day name, mixed separators") << "2015-07_04" << true << 2015 << 0 << false;
    QTest::newRow("year after a word") << "Backup 2023/Holiday" << true << 2023 << 0 << false;
    // Digits glued to letters are no year.
    QTest::newRow("year inside a model name") << "Canon EOS 2000D" << true << 0 << 0 << false;
    // A date inside an export name with T, Z and a counter gives nothing.
    QTest::newRow("year inside an export name") << "takeout-20230614T101010Z-001" << true << 0 << 0 << false;
    // A decade with "s" is no year.
    QTest::newRow("decade") << "1990s" << true << 0 << 0 << false;
    QTest::newRow("month word without year") << "December" << true << 0 << 0 << false;
    QTest::newRow("empty") << "" << true << 0 << 0 << false;
    QTest::newRow("separators only") << "/\\//" << true << 0 << 0 << false;
    QTest::newRow("no digits") << "Family/Beach" << true << 0 << 0 << false;
    // Only ASCII digits are read.
    QTest::newRow("arabic-indic digits") << QString::fromUtf8("صور ٢٠١٩") << true << 0 << 0 << false;
}

void TestDateParsing::folderDate()
{
    QFETCH(QString, path);
    QFETCH(bool, monthWords);
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(bool, dateFolder);

    // The month-word switch is passed straight through.
    const FolderDate date = folderDerivedDate(path, monthWords);
    QCOMPARE(date.year.value_or(0), year);
    QCOMPARE(date.month.value_or(0), month);
    QCOMPARE(date.isDateFolder, dateFolder);
}

void TestDateParsing::dayAndMonthFolders_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("monthWords");
    QTest::addColumn<int>("year");  // 0: none
    QTest::addColumn<int>("month"); // 0: none
    QTest::addColumn<bool>("dateFolder");

    // A day names its month, whatever separator it is written with.
    QTest::newRow("day with dashes") << "2019-07-04" << true << 2019 << 7 << true;
    // Every separator accepted for days gives the same year and month.
    QTest::newRow("day with underscores") << "2019_07_04" << true << 2019 << 7 << true;
    QTest::newRow("day with dots") << "2019.07.04" << true << 2019 << 7 << true;
    QTest::newRow("day with spaces") << "2019 07 04" << true << 2019 << 7 << true;
    QTest::newRow("compact day") << "20190704" << true << 2019 << 7 << true;
    // A day folder under its own year folder still gives the month.
    QTest::newRow("day under its year folder") << "2019/2019-07-04" << true << 2019 << 7 << true;
    // A name that begins with a day or a year-month: the words after it are
    // not read for months ("may" in "Maya", "mar" in "Marathon").
    QTest::newRow("day and an event with a month inside a word")
        << "2019-08-04 Maya's birthday" << true << 2019 << 8 << true;
    // A month word in the event text after a day is not read.
    QTest::newRow("day and an event beginning with a month word") << "2016-09-10 Marathon" << true << 2016 << 9
                                                                   << true;
    QTest::newRow("compact day and an event") << "20160910_Marathon" << true << 2016 << 9 << true;
    QTest::newRow("year-month and an event") << "Photos/2019-05 Lisbon" << true << 2019 << 5 << true;
    // A day glued to letters and digits is no day at all.
    QTest::newRow("day glued to letters is no day") << "20190704T101010Z" << true << 0 << 0 << false;
    // The month folders the sorter itself writes.
    QTest::newRow("recommended month folder") << "2019/07 - July" << true << 2019 << 7 << true;
    // The month number alone gives the month, even with month words off.
    QTest::newRow("recommended month folder, month words off") << "2019/07 - July" << false << 2019 << 7 << true;
    QTest::newRow("recommended month folder with its event") << "2019/07 - July/Lisbon" << true << 2019 << 7
                                                             << true;
    // A month-word folder under a year folder gives the month.
    QTest::newRow("clean-date month folder") << "2019/July/Lisbon" << true << 2019 << 7 << true;
    // With month words off, the month is lost but the folder still counts as a date folder.
    QTest::newRow("clean-date month folder, month words off") << "2019/July" << false << 2019 << 0 << true;
    // A number and a word that disagree give no month.
    QTest::newRow("number and word of different months") << "2019/07 - June" << true << 2019 << 0 << true;
    // A month folder without a year folder names no year at all.
    QTest::newRow("month folder alone names no year") << "07 - July" << true << 0 << 0 << false;
}

// Reuses folderDate, whose QFETCH reads this slot's rows. The data function must therefore declare
// the same five columns with the same names and types.
void TestDateParsing::dayAndMonthFolders()
{
    folderDate();
}

void TestDateParsing::wordsAndNumbersThatAreNoDates_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("monthWords");
    QTest::addColumn<int>("year");  // 0: none
    QTest::addColumn<int>("month"); // 0: none
    QTest::addColumn<bool>("dateFolder");

    // Model names, counters and rolls hold numbers that are no years.
    QTest::newRow("phone model") << "iPhone 14 Pro" << true << 0 << 0 << false;
    // A letter glued to the number keeps it from being a year.
    QTest::newRow("phone model glued") << "Galaxy S10" << true << 0 << 0 << false;
    QTest::newRow("film roll") << "Roll 12" << true << 0 << 0 << false;
    QTest::newRow("camera model") << "Canon EOS 2000D" << true << 0 << 0 << false;
    QTest::newRow("letter and two digits") << "d10" << true << 0 << 0 << false;
    // A year glued to other digits is no year.
    QTest::newRow("year glued to digits") << "IMG_12019" << true << 0 << 0 << false;
    // "19th" is a day of the month, so it is no year.
    QTest::newRow("day of a month is no year") << "Dec 19th" << true << 0 << 0 << false;
    // Month words only as whole words.
    QTest::newRow("Chicago") << "Chicago 2015" << true << 2015 << 0 << false;
    QTest::newRow("Santiago") << "Santiago 2016" << true << 2016 << 0 << false;
    QTest::newRow("Joseph") << "Joseph 2018" << true << 2018 << 0 << false;
    // Years that stand free.
    QTest::newRow("year after a word") << "Summer 2018" << true << 2018 << 0 << false;
    // Parentheses around a month and year still make a date folder.
    QTest::newRow("month and year in parentheses") << "Party (May 2017)" << true << 2017 << 5 << true;
    // In a dotted day-first date only the year is read.
    QTest::newRow("year after dots") << "12.06.2015" << true << 2015 << 0 << false;
    QTest::newRow("year at the end") << "Photos from 2019" << true << 2019 << 0 << false;
    // Two digits beside a month word or after an apostrophe.
    QTest::newRow("month word and two digits") << "Dec 19" << true << 2019 << 12 << false;
    // The order of the month word and the two digits does not matter.
    QTest::newRow("two digits and month word") << "19 Dec" << true << 2019 << 12 << false;
    QTest::newRow("apostrophe") << "Summer '08" << true << 2008 << 0 << false;
    // A typographic apostrophe works like the plain one.
    QTest::newRow("typographic apostrophe") << QString::fromUtf8("Summer \u201908") << true << 2008 << 0 << false;
}

void TestDateParsing::wordsAndNumbersThatAreNoDates()
{
    folderDate();
}

void TestDateParsing::monthWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("month"); // 0: none

    QTest::newRow("english full") << "january" << 1;
    QTest::newRow("english short") << "feb" << 2;
    QTest::newRow("spanish") << "setiembre" << 9;
    QTest::newRow("spanish short") << "ene" << 1;
    QTest::newRow("inside a word") << "chicago" << 0;
    // With two months in one text, the first month in table order wins.
    QTest::newRow("first month in table order") << "mar-apr" << 3;
    // December stands later in the table than January, so January wins although it comes second in
    // the text.
    QTest::newRow("table order, not text order") << "dec-jan" << 1;
    // Matching is case-sensitive, so "May" gives nothing.
    QTest::newRow("case-sensitive") << "May" << 0;
    QTest::newRow("none") << "summer" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestDateParsing::monthWords()
{
    QFETCH(QString, text);
    QFETCH(int, month);
    QCOMPARE(monthFromWords(text).value_or(0), month);
}

void TestDateParsing::yearInText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("year"); // 0: none

    QTest::newRow("plain") << "2012" << 2012;
    QTest::newRow("in words") << "vacaciones 1999 x" << 1999;
    // A four-digit year inside a longer run of digits is no year.
    QTest::newRow("inside a longer run") << "img_12019" << 0;
    QTest::newRow("first match") << "x 1985 2010" << 1985;
    // A year starting inside a longer run is not found.
    QTest::newRow("overlapping start") << "12020" << 0;
    QTest::newRow("glued to digits") << "20199" << 0;
    // The range excludes the 1800s and the 2100s.
    QTest::newRow("1800s") << "1850" << 0;
    QTest::newRow("2100s") << "2100" << 0;
    QTest::newRow("too short") << "201" << 0;
    QTest::newRow("arabic-indic digits") << QString::fromUtf8("٢٠١٩") << 0;
    // The CJK year sign lets the year stand right before it.
    QTest::newRow("year sign after it") << QString::fromUtf8("2010年") << 2010;
    QTest::newRow("Korean year sign after it") << QString::fromUtf8("2005년 여름") << 2005;
    // A CJK place name glued before the year is allowed.
    QTest::newRow("year sign, a place glued before") << QString::fromUtf8("京都2001年") << 2001;
    // A Latin letter glued before the year blocks it, even with the year sign after it.
    QTest::newRow("year sign, a Latin letter glued before") << QString::fromUtf8("x2010年") << 0;
    QTest::newRow("year sign, a digit glued before") << QString::fromUtf8("12010年") << 0;
}

void TestDateParsing::yearInText()
{
    QFETCH(QString, text);
    QFETCH(int, year);
    // The scope prefix reaches the free function, which this slot's own name would otherwise hide.
    QCOMPARE(::yearInText(text).value_or(0), year);
}

void TestDateParsing::twoDigitNumber_data()
{
    QTest::addColumn<QString>("text");
    // -1 means no number was found.
    QTest::addColumn<int>("number"); // -1: none

    QTest::newRow("plain") << "07" << 7;
    QTest::newRow("in words") << "trip 19 x" << 19;
    // The four-digit 2019 is skipped, and the first run of exactly two digits is taken.
    QTest::newRow("after longer run") << "2019 trip 07" << 7;
    QTest::newRow("first run of two") << "a 12 b 34" << 12;
    QTest::newRow("three digits") << "420" << -1;
    QTest::newRow("single digit") << "7" << -1;
    QTest::newRow("double zero") << "00" << -1;
    // The scan stops at the first pair of digits; a 00 there gives nothing rather than moving on
    // to 12.
    QTest::newRow("double zero first") << "00 12" << -1;
    // Letters around the digits do not block the match.
    QTest::newRow("letters around") << "x07y" << 7;
    // An Arabic-Indic digit is not counted as a digit, so it does not lengthen the run.
    QTest::newRow("arabic-indic neighbour") << QString::fromUtf8("٣07") << 7;
    QTest::newRow("empty") << "" << -1;
}

void TestDateParsing::twoDigitNumber()
{
    QFETCH(QString, text);
    QFETCH(int, number);
    // The scope prefix is needed for the same reason as in yearInText.
    QCOMPARE(::twoDigitNumber(text).value_or(-1), number);
}

void TestDateParsing::concurrentCalls()
{
    // The parsers share their compiled patterns between threads.
    const QStringList names{QStringLiteral("IMG_20230614_210507"), QStringLiteral("signal-2023-06-14-21-05-07"),
                            QStringLiteral("Screenshot 2023-06-14 at 9.05.07 PM"), QStringLiteral("1672531200")};
    // Expected dates are computed on this thread first. The dereference relies on every name
    // giving a candidate.
    std::vector<QDateTime> expected;
    for (const QString &name : names)
        expected.push_back(filenameDateCandidate(name)->date);

    // Atomic because all four threads may count a mismatch at the same time.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Captures by reference: names and expected are only read, and mismatches is atomic.
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                for (size_t n = 0; n < size_t(names.size()); ++n) {
                    const auto candidate = filenameDateCandidate(names[qsizetype(n)]);
                    if (!candidate || candidate->date != expected[n])
                        ++mismatches;
                }
                // Folder and EXIF parsing run in the same loop, so their patterns are used
                // concurrently too.
                if (folderDerivedDate(QStringLiteral("Trips/Mayo 2012"), true).month != 5)
                    ++mismatches;
                if (!parseExifDate(QStringLiteral("2021-01-02T04:04:05+01:00")))
                    ++mismatches;
            }
        });
    }
    // All threads must end before the count is read.
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(mismatches.load(), 0);
}

QTEST_GUILESS_MAIN(TestDateParsing)
#include "tst_dateparsing.moc"
