// Dates of a messy library that must not depend on the zone of the machine
// that sorts: picker and messenger names, typed dates of scans, drone and
// camera videos, reset clocks, season folders, day folders and New Year.
// Every row runs with the machine's zone set to New York, to Tokyo, to
// Sydney and to Kolkata (half an hour off the whole hours) and expects the
// same answer in each.

#include "Clock.h"
#include "DateDecision.h"
#include "DateParsing.h"
#include "ExifToolBatch.h"
#include "MetadataReaders.h"
#include "tst_decision_fixtures.h"

#include <QDataStream>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

using namespace fixtures;

namespace {

// Every data function loops over these four tz database ids, so each row runs once per zone. The
// list is built once on first use and handed out by reference. New York and Sydney change their
// offset during the year. Kolkata's +05:30 puts wall clocks a half hour off any whole-hour offset.
const QList<QByteArray> &zones()
{
    static const QList<QByteArray> list{QByteArrayLiteral("America/New_York"), QByteArrayLiteral("Asia/Tokyo"),
                                        QByteArrayLiteral("Australia/Sydney"), QByteArrayLiteral("Asia/Kolkata")};
    return list;
}

// The zone is set for the whole process, so it affects every later local conversion, by QDateTime
// and by the code under test.
void useTimeZone(const QByteArray &zone)
{
    // Only the environment changes here; the tzset below makes the C library read TZ again, and
    // without it local conversions could keep the zone loaded earlier.
    qputenv("TZ", zone);
    tzset();
}

// Adds one row per zone: "NAME in ZONE", with the zone as first column.
QTestData &zoneRow(const char *name, const QByteArray &zone)
{
    // The zone goes into the row name, so the same name used for all four zones still gives
    // distinct rows. The zone also fills the first column, so every data function must declare
    // "zone" first and stream its other columns after this call, in the order they were declared.
    return QTest::addRow("%s in %s", name, zone.constData()) << zone;
}

// Rows state instants with this helper, with hours, minutes and seconds defaulting to zero. They
// therefore mean the same moment whatever zone the machine is set to.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// "label(score)=yyyy-MM-dd HH:mm:ss" of a candidate; with `asUtc` the date
// is written in UTC (for instants, whose local text differs by zone).
QString candidateText(const DateCandidate &c, bool asUtc = false)
{
    // A wall clock read from a name or a zone-less tag prints the same local text in every zone,
    // while an instant does not, so instants are printed in UTC. Example: a Filename candidate of
    // score 70 at 12:34:56 on 27 September 2019 prints "Filename(70)=2019-09-27 12:34:56"; with
    // asUtc the UTC text is printed and "Z" is appended.
    const QDateTime date = asUtc ? c.date.toUTC() : c.date.toLocalTime();
    return QStringLiteral("%1(%2)=%3%4")
        .arg(c.source)
        .arg(c.score)
        .arg(date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), asUtc ? QStringLiteral("Z") : QString());
}

// An ExifTool JSON value for a QuickTime date as the batch asks for it in
// this zone (QuickTimeUTC: the local time with its offset).
QString quickTimeText(const QDateTime &instant)
{
    // Converting to local time takes the machine's zone as set by useTimeZone, so the text this
    // returns differs by zone for the same instant.
    const QDateTime local = instant.toLocalTime();
    // offsetFromUtc is in seconds, east positive.
    const int offset = local.offsetFromUtc();
    // Worked example: 23:59:30 UTC on 31 December 2019 in Tokyo (offset 32400) gives "2020:01:01
    // 08:59:30+09:00". In Kolkata the offset 19800 gives 19800/3600 = 5 hours and 19800%3600/60 =
    // 30 minutes, so "+05:30". In New York, -18000 takes the minus sign and abs gives "05:00".
    return local.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"))
           + QStringLiteral("%1%2:%3")
                 .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                 .arg(std::abs(offset) / 3600, 2, 10, QLatin1Char('0'))
                 .arg(std::abs(offset) % 3600 / 60, 2, 10, QLatin1Char('0'));
}

// Makes a small clip at `path` with ffmpeg: `seconds` long at one frame a
// second, with the metadata assignments given ("creation_time=...").
bool writeClip(const QString &path, int seconds, const QStringList &metadata)
{
    // The parent folder is created first, so the output path given to ffmpeg has a folder to go
    // in.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // -nostdin keeps ffmpeg from waiting on input, and -y overwrites an existing file. The lavfi
    // colour source makes 16x16 black frames at r=1 for d seconds, so a clip of 1230 seconds has
    // 1230 frames.
    QStringList args{"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                     QStringLiteral("color=c=black:s=16x16:r=1:d=%1").arg(seconds)};
    // Each assignment becomes its own -metadata argument, e.g.
    // "creation_time=2022-07-12T21:50:30Z" or "ICRD=2008-08-02".
    for (const QString &item : metadata)
        args << QStringLiteral("-metadata") << item;
    // AVI output is encoded as MJPEG; any other extension keeps ffmpeg's default codec with the
    // yuv420p pixel format.
    if (path.endsWith(QLatin1String(".avi")))
        args << QStringLiteral("-c:v") << QStringLiteral("mjpeg");
    else
        args << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    args << path;
    QProcess ffmpeg;
    // Output and errors share one channel; nothing reads them, and the result rests on the exit
    // state alone.
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    // The call gives false if ffmpeg cannot start, runs past 120 s, crashes or exits with a
    // non-zero code.
    return ffmpeg.waitForFinished(120'000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

// Computes the CRC-32 that PNG chunks carry, bit by bit with the reflected polynomial 0xedb88320
// and no table.
quint32 pngCrc(const QByteArray &bytes)
{
    // The register starts with all bits set and is inverted at the end, as PNG's CRC requires.
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        // The byte goes in through quint8, so a negative char does not sign-extend into the upper
        // bits.
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    // For empty input the register stays 0xffffffff, so the result is 0.
    return ~crc;
}

// Builds one PNG chunk: a length, the type, the data, then the CRC.
QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray chunk;
    QDataStream out(&chunk, QIODevice::WriteOnly);
    // QDataStream writes big-endian by default, which is the byte order PNG needs for the length.
    out << quint32(data.size());
    // The length counts only the data bytes, not the four type bytes appended here.
    chunk += type + data;
    QByteArray crc;
    // The CRC covers the type and the data but not the length field.
    QDataStream(&crc, QIODevice::WriteOnly) << pngCrc(type + data);
    return chunk + crc;
}

// A 1x1 grey PNG with one text chunk (`type` "tEXt" or "iTXt") that holds
// `text` under the keyword "Creation Time".
QByteArray pngWithCreationTime(const QByteArray &type, const QByteArray &text)
{
    // IHDR needs 13 bytes, written here as width 1 and height 1 (four bytes each), then five
    // one-byte fields.
    QByteArray header;
    // After the size come bit depth 8, colour type 0 (greyscale), and compression, filter and
    // interlace method 0.
    QDataStream(&header, QIODevice::WriteOnly) << quint32(1) << quint32(1) << quint8(8) << quint8(0) << quint8(0)
                                               << quint8(0) << quint8(0);
    // iTXt's keyword is followed by a null, a compression flag and method (both zero), an empty
    // language tag and an empty translated keyword, each ended by its null. That makes 13 + 5 = 18
    // bytes. tEXt needs only the keyword and one null, 14 bytes, before the text.
    const QByteArray textData = type == "iTXt" ? QByteArray("Creation Time\0\0\0\0\0", 18) + text
                                               : QByteArray("Creation Time\0", 14) + text;
    // One scanline of a 1x1 eight-bit greyscale image is two bytes: its filter-type byte and one
    // pixel.
    QByteArray pixels = qCompress(QByteArray("\0\0", 2)).mid(4); // zlib stream without Qt's length
    // The chunks go in the order PNG requires: IHDR first, IEND last and empty, with the text
    // chunk before the image data.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk(type, textData)
           + pngChunk("IDAT", pixels) + pngChunk("IEND", {});
}

// Shortens a decision to "kind date", dropping the first five characters of its first and its
// third "; "-separated sections. Rows expect text such as "ExifTool CreateDate 2019-07-04
// 00:00:00", with no score.
QString kindAndDate(const DecisionResult &result)
{
    return result.decision.section(QStringLiteral("; "), 0, 0).mid(5) + QLatin1Char(' ')
           + result.decision.section(QStringLiteral("; "), 2, 2).mid(5);
}

} // namespace

// Each slot pair runs one group of rows; every row sets its own zone and, where it matters, a
// fixed present time, and cleanup puts both back afterwards.
class TestDatesAcrossZones : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    // For each slot with a _data partner, Qt Test calls the partner first to build the rows, then
    // calls the slot once per row.
    void nameDates_data();
    void nameDates();
    void folderDates_data();
    void folderDates();
    void resetClockIsNoDate_data();
    void resetClockIsNoDate();
    void videoWallClock_data();
    void videoWallClock();
    void videoNamedByDay_data();
    void videoNamedByDay();
    void longRecordings_data();
    void longRecordings();
    void videosOnDisk_data();
    void videosOnDisk();
    void cameraClockInTheContainer_data();
    void cameraClockInTheContainer();
    void neighbourYearAcrossNewYear_data();
    void neighbourYearAcrossNewYear();
    void neighbourYearLimits_data();
    void neighbourYearLimits();
    void resetClockRunsOn_data();
    void resetClockRunsOn();
    void repeatedHourConfirms_data();
    void repeatedHourConfirms();
    void yearFolderAcrossNewYear_data();
    void yearFolderAcrossNewYear();
    void namesAndFoldersDecide_data();
    void namesAndFoldersDecide();
    void scansAndExports_data();
    void scansAndExports();
    void pngCreationTime_data();
    void pngCreationTime();
    void typedDayConfirmsAndRefines_data();
    void typedDayConfirmsAndRefines();
    void archiveFilesDecide_data();
    void archiveFilesDecide();
    void impossibleDayOnDisk_data();
    void impossibleDayOnDisk();
};

void TestDatesAcrossZones::initTestCase()
{
    // Qt's test mode points writable standard locations at test folders, so the run does not write
    // into the user's own settings or data.
    QStandardPaths::setTestModeEnabled(true);
}

void TestDatesAcrossZones::cleanup()
{
    // A null QDateTime replaces the fixed present that most tests set, so no test inherits the
    // previous one's moment.
    Clock::setNowOverride(QDateTime());
    // Berlin is in none of the four row zones, so a test that forgot to set its zone would not
    // quietly run in the zone of the row before.
    useTimeZone("Europe/Berlin");
}

// ---- File names ----

void TestDatesAcrossZones::nameDates_data()
{
    // The row's zone as a tz database id.
    QTest::addColumn<QByteArray>("zone");
    // The file name is passed without its extension.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected"); // "label(score)=local date" ("...Z": in UTC), empty: no candidate

    // One expected string serves all four zones, because it is either a wall clock or a UTC
    // instant.
    for (const QByteArray &zone : zones()) {
        // Media ids and long messenger ids are no dates.
        zoneRow("photo picker media id", zone) << "1000012345" << "";
        // Thirteen digits is the length a millisecond time stamp has, yet this id still gives no
        // candidate. The "Unix time in milliseconds" row further down does give one.
        zoneRow("picker id with milliseconds' length", zone) << "1000012345678" << "";
        zoneRow("messenger photo id", zone) << "photo_5420190512345678901_y" << "";
        zoneRow("social network id", zone) << "271828182_10159201905123456_1234567890123456789_n" << "";
        zoneRow("received id", zone) << "received_10159201905123456" << "";
        // A date ends where its digits end.
        zoneRow("date at the head of a longer run", zone) << "received_2019092712345678" << "";
        // Ten digits are the eight of a date plus an hour; the date must end where the digit run
        // ends, so nothing is read.
        zoneRow("date and hour glued", zone) << "2019092712" << "";
        // Full date and time followed by three more digits: the time is kept to the second,
        // 12:34:56, and the digits after it are dropped.
        zoneRow("milliseconds glued to the time", zone) << "IMG_20190927123456789"
                                                        << "Filename(70)=2019-09-27 12:34:56";
        // The date, set apart by dashes, gives only its day at score 60, so the time is midnight;
        // the eight digits after the space are not read as a time.
        zoneRow("separated date before a run that is no time", zone) << "2019-09-27 12345678"
                                                                      << "Filename(60)=2019-09-27 00:00:00";
        // A trailing counter such as "-2" does not stop the day from being read.
        zoneRow("separated date before a counter", zone) << "2019-09-27-2" << "Filename(60)=2019-09-27 00:00:00";
        // An app's random number after its name is no time stamp.
        zoneRow("Snapchat save", zone) << "Snapchat-1397253815" << "";
        zoneRow("Snapchat save, lower case", zone) << "snapchat_1397253815" << "";
        // With a word that is no app name before them, ten digits are read as Unix seconds.
        // 1397253815 s is 2014-04-11 22:03:35 UTC, compared in UTC because the candidate is an
        // instant; the Snapchat rows show the app's name stopping this.
        zoneRow("ten digits after another word", zone) << "export-1397253815"
                                                        << "Filename-UnixTS(72)=2014-04-11 22:03:35Z";
        // A name date still stands after a separator, with digits after its time.
        zoneRow("Pixel name with milliseconds", zone) << "PXL_20230614_210507123"
                                                      << "Filename(70)=2023-06-14 21:05:07";
        // Fourteen glued digits after the maker's prefix give date and time.
        zoneRow("drone name", zone) << "DJI_20220910152700" << "Filename(70)=2022-09-10 15:27:00";
        // A clock reset to the epoch names no date, however long it ran.
        zoneRow("reset clock in a camera name", zone) << "IMG_19700101_000000" << "";
        // The epoch day alone is refused, just as the camera names above it are.
        zoneRow("reset clock, day alone", zone) << "19700101" << "";
        zoneRow("a minute after the reset is no date", zone) << "IMG_19700101_000100" << "";
        zoneRow("90 s after the reset is no date", zone) << "IMG_19700101_000130" << "";
        zoneRow("hours after the reset is no date", zone) << "IMG_19700101_134500" << "";
        // A trailing Z marking UTC does not rescue the epoch day either.
        zoneRow("reset clock named in UTC", zone) << "IMG_19700101_134500Z" << "";
        // Day-first dates: read only where the order is certain; their year
        // starts no date.
        zoneRow("chat export photo", zone) << "photo_2@03-07-2021_09-15-00" << "Filename(70)=2021-07-03 09:15:00";
        // The "@" layout fixes the day-first order, so 11-02-2022 is 11 February, with 23:59:01
        // kept.
        zoneRow("chat export video", zone) << "video_12@11-02-2022_23-59-01" << "Filename(70)=2022-02-11 23:59:01";
        // 03 and 07 can each be a day or a month, so the order is unsure and nothing is read.
        zoneRow("day-first camera name, order unsure", zone) << "03-07-2021_09-15-00" << "";
        zoneRow("day-first name with dots, order unsure", zone) << "Foto_03.07.2021_09.15.00" << "";
        // 05-07 is unsure in the same way.
        zoneRow("day-first name, either order", zone) << "05-07-2021_09-15-00" << "";
        // 23 cannot be a month, so the day comes first: 23 July.
        zoneRow("day-first camera name, day after the 12th", zone) << "23-07-2021_09-15-00"
                                                                    << "Filename(70)=2021-07-23 09:15:00";
        zoneRow("day-first name with dots, day after the 12th", zone) << "Foto_23.07.2021_09.15.00"
                                                                       << "Filename(70)=2021-07-23 09:15:00";
        // Here 23 is second and can only be the day, so the month comes first.
        zoneRow("month-first name, day after the 12th", zone) << "07-23-2021_09-15-00"
                                                               << "Filename(70)=2021-07-23 09:15:00";
        // Day-first with no time gives the day alone at score 60, at midnight.
        zoneRow("day-first day alone", zone) << "Scan 23-07-2021" << "Filename(60)=2021-07-23 00:00:00";
        // 31-02 gives no real day in either order: 31 is no month, and February has no 31st.
        zoneRow("day-first day that does not exist", zone) << "31-02-2021_09-15-00" << "";
        // Counters before the compact date do not stop it from being read.
        zoneRow("counters before a compact date", zone) << "Burst_1_2_20190506_101010"
                                                        << "Filename(70)=2019-05-06 10:10:10";
        // A name that says UTC is an instant, also with milliseconds before
        // its "Z".
        zoneRow("UTC name with milliseconds", zone) << "Skype_Video_2019_03_04T12_20_00_000Z"
                                                    << "Filename(70)=2019-03-04 12:20:00Z";
        // Milliseconds are dropped, so 567 gives the same second as 000 in the row above.
        zoneRow("UTC name with other milliseconds", zone) << "Skype_Picture_2019_03_04T12_20_00_567Z"
                                                          << "Filename(70)=2019-03-04 12:20:00Z";
        // Compact form: nine digits of time (six plus three of milliseconds) before the Z.
        zoneRow("compact UTC name with milliseconds", zone) << "IMG_20190304_122000123Z"
                                                            << "Filename(70)=2019-03-04 12:20:00Z";
        // With four fraction digits the time is not read; only the day is kept, at score 60, as
        // local midnight with no Z.
        zoneRow("UTC name with a longer fraction gives its day alone", zone) << "2019_03_04T12_20_00_1234Z"
                                                                             << "Filename(60)=2019-03-04 00:00:00";
        // Ids are no dates: a photo site's id and secret, a day glued into a
        // hash or a media id.
        zoneRow("photo site id and secret", zone) << "1496123456_8f7e6d5c4b_o" << "";
        // Without the size suffix the id and secret are still no date.
        zoneRow("photo site id and secret without size", zone) << "1496123456_8f7e6d5c4b" << "";
        // The eight digits of a day sit between other letters and digits of one token, so they are
        // not read.
        zoneRow("day glued inside a hash", zone) << "9c2d20180714e3b1f0a6c5" << "";
        // Same for a day inside a media id between letters.
        zoneRow("day glued inside a media id", zone) << "tumblr_o7x20170608q1ab2cd3_1280" << "";
        // ...while the names they resemble still give their dates.
        zoneRow("Unix time in milliseconds", zone) << "1496123456789" << "Filename-UnixTS(72)=2017-05-30 05:50:56Z";
        // The counter does not stop the Unix reading: 1496123456 s is 2017-05-30 05:50:56 UTC
        // under the label Filename-UnixTS at score 72. The milliseconds row above gives the same
        // second.
        zoneRow("Unix time and a counter", zone) << "1496123456_2" << "Filename-UnixTS(72)=2017-05-30 05:50:56Z";
        // The messenger's pattern gives the day alone, under its own label at score 73.
        zoneRow("WhatsApp image", zone) << "IMG-20180714-WA0001" << "Filename-WhatsApp(73)=2018-07-14 00:00:00";
        // The phone's word is glued to fourteen digits of date and time, and still read.
        zoneRow("phone name glued to its word", zone) << "IMG20180714101112" << "Filename(70)=2018-07-14 10:11:12";
        // The day alone after a word takes score 70, not the 60 that separated days above get.
        zoneRow("day after a word", zone) << "Screenshot_20180714" << "Filename(70)=2018-07-14 00:00:00";
        zoneRow("day glued to a word alone", zone) << "scan20180714" << "Filename(70)=2018-07-14 00:00:00";
        // After T come only four digits, so no time is read; the day keeps score 70 at midnight.
        zoneRow("day and a time the patterns do not read", zone) << "IMG20180714T1011"
                                                                 << "Filename(70)=2018-07-14 00:00:00";
        // The year is set apart from four digits of month and day, and the day is read at score
        // 60.
        zoneRow("year set apart, no time", zone) << "2019_0412" << "Filename(60)=2019-04-12 00:00:00";
        // Date and time read from the name, whatever its layout.
        zoneRow("dashcam name", zone) << "2021_0305_102000_001" << "Filename(70)=2021-03-05 10:20:00";
        // Underscores between the hour, minute and second still give the time.
        zoneRow("Windows camera name", zone) << "WIN_20230716_10_11_12_Pro" << "Filename(70)=2023-07-16 10:11:12";
        zoneRow("compact ISO name", zone) << "IMG_20180714T101112" << "Filename(70)=2018-07-14 10:11:12";
        zoneRow("ISO name in UTC", zone) << "photo_2014-08-03T17-22-10Z" << "Filename(70)=2014-08-03 17:22:10Z";
        // The word UTC after the time makes it an instant, compared in UTC.
        zoneRow("name marked UTC", zone) << "2019-05-06_10-11-12_UTC" << "Filename(70)=2019-05-06 10:11:12Z";
        // 10:10:11 at UTC-7 is 17:10:11 UTC.
        zoneRow("compact time west of UTC", zone) << "20220808_101011-0700" << "Filename(70)=2022-08-08 17:10:11Z";
        // 10:10:11 at UTC+1 is 09:10:11 UTC.
        zoneRow("compact time east of UTC", zone) << "20220808_101011+0100" << "Filename(70)=2022-08-08 09:10:11Z";
    }
}

void TestDatesAcrossZones::nameDates()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    useTimeZone(zone);
    // Any use of the present by the parsing sees the same moment in every row and zone, not the
    // day the test happens to run.
    Clock::setNowOverride(utc(2026, 3, 1, 12));
    const std::optional<DateCandidate> candidate = filenameDateCandidate(name);
    // No candidate compares as an empty string, matching rows that expect none; an expected text
    // ending in Z selects UTC printing.
    QCOMPARE(candidate ? candidateText(*candidate, expected.endsWith(QLatin1Char('Z'))) : QString(), expected);
}

// ---- Folder names ----

void TestDatesAcrossZones::folderDates_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected"); // "year-month-day", 0 for what is not given

    // Folder names are checked for year, month and day; parts not given stay absent.
    for (const QByteArray &zone : zones()) {
        zoneRow("Xmas 98", zone) << "Xmas 98" << "1998-0-0";
        zoneRow("Christmas 05", zone) << "Family/Christmas 05" << "2005-0-0";
        zoneRow("Easter glued", zone) << "Easter19" << "2019-0-0";
        zoneRow("Spanish summer", zone) << "Verano 07" << "2007-0-0";
        zoneRow("Spanish autumn", zone) << QString::fromUtf8("Otoño 12") << "2012-0-0";
        zoneRow("Thanksgiving 09", zone) << "Family/Thanksgiving 09" << "2009-0-0";
        zoneRow("Halloween 11", zone) << "Halloween 11" << "2011-0-0";
        zoneRow("Nochevieja 99", zone) << "Nochevieja 99" << "1999-0-0";
        // A holiday word must stand alone; glued to more letters it gives no year.
        zoneRow("holiday word glued to other letters", zone) << "Halloweeners 11" << "0-0-0";
        // Numbers after a model or roll word are not two-digit years.
        zoneRow("iPhone 14", zone) << "iPhone 14" << "0-0-0";
        zoneRow("Roll 12", zone) << "Roll 12" << "0-0-0";
        zoneRow("Galaxy S21", zone) << "Galaxy S21" << "0-0-0";
        // A range of years gives its first year.
        zoneRow("Negatives 1999-2000", zone) << "Scans/Negatives 1999-2000" << "1999-0-0";
        zoneRow("Y2K party 1999-12-31", zone) << "Y2K party 1999-12-31" << "1999-12-31";
        zoneRow("day token with dots", zone) << "Party 2004.05.06 night" << "2004-5-6";
        zoneRow("day folder under its year", zone) << "2023/2023-03-05" << "2023-3-5";
        zoneRow("compact day folder", zone) << "20230305" << "2023-3-5";
        zoneRow("import folder year_monthday", zone) << "Imports/2023_0412" << "2023-4-12";
        zoneRow("import folder with a name after it", zone) << "2023-0412 Zoo" << "2023-4-12";
        // Year and month are kept, but 31 is dropped because February has no 31st.
        zoneRow("import folder of a day that does not exist", zone) << "2023_0231" << "2023-2-0";
        // 13 is no month, so only the year stands.
        zoneRow("year and four digits that are no day", zone) << "2023_1340" << "2023-0-0";
        // A day glued to a letter gives nothing, not even its year.
        zoneRow("day glued to a word is no day", zone) << "x1999-12-31" << "0-0-0";
        zoneRow("impossible day gives its month", zone) << "2023-02-30" << "2023-2-0";
        // Years glued to the sign of a year, and a photo site's post folders.
        zoneRow("post folder of a data download", zone) << "media/posts/202107" << "2021-7-0";
        // Month 13 does not exist, so nothing is read, not even the year.
        zoneRow("six digits with no month", zone) << "media/posts/202113" << "0-0-0";
        zoneRow("year and month with their signs", zone) << QString::fromUtf8("2001年3月 京都") << "2001-3-0";
        zoneRow("Korean year and month", zone) << QString::fromUtf8("2005년 7월") << "2005-7-0";
        zoneRow("Korean year and a season", zone) << QString::fromUtf8("2005년 여름") << "2005-0-0";
        zoneRow("year and its sign", zone) << QString::fromUtf8("2010年") << "2010-0-0";
        zoneRow("place before a year and its sign", zone) << QString::fromUtf8("京都2001年") << "2001-0-0";
        // A year followed by a Latin letter is part of a model name and gives nothing.
        zoneRow("year glued to Latin letters after it", zone) << "Canon EOS 2000D" << "0-0-0";
        zoneRow("year sign after a Latin letter and a year", zone) << QString::fromUtf8("x2010年") << "0-0-0";
        // 13 is no month, so only the year before the year sign is kept.
        zoneRow("month after a year sign that is no month", zone) << QString::fromUtf8("2001年13月") << "2001-0-0";
    }
}

void TestDatesAcrossZones::folderDates()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    useTimeZone(zone);
    Clock::setNowOverride(utc(2026, 3, 1, 12));
    const FolderDate date = folderDerivedDate(path, true);
    // value_or(0) prints each part that is not given as 0, so a year alone shows as "1998-0-0".
    QCOMPARE(QStringLiteral("%1-%2-%3").arg(date.year.value_or(0)).arg(date.month.value_or(0)).arg(date.day.value_or(0)),
             expected);
}

// ---- A reset clock ----

void TestDatesAcrossZones::resetClockIsNoDate_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QByteArray>("json");   // an image's ExifTool object
    QTest::addColumn<QString>("expected"); // the batch candidate, empty: none

    // Each row is one image's ExifTool JSON object; the test checks which tag becomes the
    // candidate once epoch dates are refused.
    for (const QByteArray &zone : zones()) {
        // The reset DateTimeOriginal is skipped, and CreateDate is taken at score 90.
        zoneRow("reset DateTimeOriginal falls to the next tag", zone)
            << QByteArray(R"({"DateTimeOriginal":"1970:01:01 00:00:00","CreateDate":"2016:08:09 10:11:12"})")
            << "ExifTool CreateDate(90)=2016-08-09 10:11:12";
        // With no other capture tag, 59 s after the reset falls through to FileModifyDate at score
        // 20.
        zoneRow("reset within its first minute", zone)
            << QByteArray(R"({"DateTimeOriginal":"1970:01:01 00:00:59","FileModifyDate":"2016:08:09 10:11:12"})")
            << "ExifTool FileModifyDate(20)=2016-08-09 10:11:12";
        // An object holding only a reset date gives no candidate at all.
        zoneRow("reset clock alone", zone) << QByteArray(R"({"DateTimeOriginal":"1970:01:01 00:00:00"})") << "";
        // A reset clock that ran on is no date either.
        zoneRow("reset clock after its first minute", zone)
            << QByteArray(R"({"DateTimeOriginal":"1970:01:01 00:05:00","FileModifyDate":"2016:08:09 10:11:12"})")
            << "ExifTool FileModifyDate(20)=2016-08-09 10:11:12";
        zoneRow("reset clock 90 s on", zone)
            << QByteArray(R"({"DateTimeOriginal":"1970:01:01 00:01:30","FileModifyDate":"2016:08:09 10:11:12"})")
            << "ExifTool FileModifyDate(20)=2016-08-09 10:11:12";
        zoneRow("reset clock in the afternoon", zone)
            << QByteArray(R"({"DateTimeOriginal":"1970:01:01 13:45:00","FileModifyDate":"2016:08:09 10:11:12"})")
            << "ExifTool FileModifyDate(20)=2016-08-09 10:11:12";
        // An offset attached to a reset time does not make it a date.
        zoneRow("reset clock with its zone", zone)
            << QByteArray(R"({"DateTimeOriginal":"1970:01:01 13:45:00+01:00","FileModifyDate":"2016:08:09 10:11:12"})")
            << "ExifTool FileModifyDate(20)=2016-08-09 10:11:12";
        // A day alone on 1 January 1970 is refused as well.
        zoneRow("reset day in XMP", zone) << QByteArray(R"({"DateCreated":"1970:01:01"})") << "";
    }
}

void TestDatesAcrossZones::resetClockIsNoDate()
{
    QFETCH(QByteArray, zone);
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    useTimeZone(zone);
    // The JSON text is parsed into an object; image rows pass false here, while the QuickTime test
    // passes true.
    const std::optional<DateCandidate> candidate =
        exifToolDateCandidate(QJsonDocument::fromJson(json).object(), false);
    QCOMPARE(candidate ? candidateText(*candidate) : QString(), expected);
    // This checks, in each zone, that the EXIF parser itself refuses the exact epoch text.
    QVERIFY(!parseExifDate(QStringLiteral("1970:01:01 00:00:00")));
}

// ---- Video containers against names ----

void TestDatesAcrossZones::videoWallClock_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("name");
    // The QDateTime is a UTC instant; it is turned into local time in the test body.
    QTest::addColumn<QDateTime>("container"); // the container's UTC date
    QTest::addColumn<int>("score");           // of the container candidate
    QTest::addColumn<bool>("asUtc");          // the expected date is written in UTC
    QTest::addColumn<QString>("expected");

    const QString media = QStringLiteral("ExifTool MediaCreateDate");
    // Each row pairs a name's candidate with a container candidate; the result shows whether they
    // confirm each other.
    for (const QByteArray &zone : zones()) {
        // A 15:27 UTC container and a name reading 15:27 agree at offset zero. They merge as
        // +confirmed at 98, printed as the name's wall clock.
        zoneRow("drone name equal to the container", zone)
            << "DJI_20220910152700" << utc(2022, 9, 10, 15, 27) << 90 << false
            << "ExifTool MediaCreateDate+confirmed(98)=2022-09-10 15:27:00";
        // Same numbers with a Pixel name, but the container's candidate stays alone at 90,
        // compared as a UTC instant.
        zoneRow("Pixel name stays UTC", zone)
            << "PXL_20220910_152700123" << utc(2022, 9, 10, 15, 27) << 90 << true
            << "ExifTool MediaCreateDate(90)=2022-09-10 15:27:00Z";
        // The name reads 10:00:00. 04:31:12 UTC is 10:01:12 at +05:30, 72 s after, so they are
        // confirmed, shown as the name's 10:00:00.
        zoneRow("clip dated at its end, 72 s after the name", zone)
            << "VID_20230406_100000" << utc(2023, 4, 6, 4, 31, 12) << 90 << false
            << "ExifTool MediaCreateDate+confirmed(98)=2023-04-06 10:00:00";
        // 04:35 UTC is 10:05 at +05:30, five minutes after the name, and is still confirmed.
        zoneRow("clip dated five minutes after the name", zone)
            << "VID_20230406_100000" << utc(2023, 4, 6, 4, 35, 0) << 90 << false
            << "ExifTool MediaCreateDate+confirmed(98)=2023-04-06 10:00:00";
        // A trimmed or edited clip keeps the phone's name; its container
        // holds the day it was saved.
        zoneRow("trimmed clip saved weeks later", zone)
            << "VID_20190602_083000_trim" << utc(2019, 6, 25, 14, 3, 11) << 90 << false
            << "Filename(70)=2019-06-02 08:30:00";
        // A container 10:00 UTC on 3 June against a name of 08:30 on 2 June stays alone at 90,
        // compared in UTC. Unlike the _trim row above, the name does not replace it.
        zoneRow("container a day after the name stands", zone)
            << "VID_20190602_083000" << utc(2019, 6, 3, 10, 0) << 90 << true
            << "ExifTool MediaCreateDate(90)=2019-06-03 10:00:00Z";
        // A dashcam keeps its local time in the container as if it were UTC.
        zoneRow("dashcam name and its container", zone)
            << "2021_0305_102000_001" << utc(2021, 3, 5, 10, 20) << 90 << false
            << "ExifTool MediaCreateDate+confirmed(98)=2021-03-05 10:20:00";
        // 04:28:30 UTC is 09:58:30 at +05:30, 90 s before the name; this is not confirmed, and the
        // container stands at 90.
        zoneRow("container a minute and more before the name", zone)
            << "VID_20230406_100000" << utc(2023, 4, 6, 4, 28, 30) << 90 << true
            << "ExifTool MediaCreateDate(90)=2023-04-06 04:28:30Z";
        // A name in UTC with milliseconds names the container's moment.
        zoneRow("UTC name with milliseconds and its container", zone)
            << "Skype_Video_2019_03_04T12_20_00_000Z" << utc(2019, 3, 4, 12, 20) << 90 << true
            << "ExifTool MediaCreateDate+confirmed(98)=2019-03-04 12:20:00Z";
        // At score 75 the label is the native reader's. Its 12:20:30 is 30 s after the name, and
        // the result keeps that label and score 75 but shows the name's 12:20:00.
        zoneRow("UTC name with milliseconds and a native container date", zone)
            << "Skype_Video_2019_03_04T12_20_00_000Z" << utc(2019, 3, 4, 12, 20, 30) << 75 << true
            << "AVFoundation commonCreationDate(75)=2019-03-04 12:20:00Z";
    }
}

void TestDatesAcrossZones::videoWallClock()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, name);
    QFETCH(QDateTime, container);
    QFETCH(int, score);
    QFETCH(bool, asUtc);
    QFETCH(QString, expected);
    useTimeZone(zone);
    Clock::setNowOverride(utc(2026, 3, 1, 12));

    const std::optional<DateCandidate> named = filenameDateCandidate(name);
    // A row whose name gives no candidate would test nothing, so it fails here.
    QVERIFY(named);
    // The label follows the score: 75 gives the native reader's label, any other score the
    // ExifTool one. The rows use only 75 and 90.
    const QString label = score == 75 ? QStringLiteral("AVFoundation commonCreationDate")
                                      : QStringLiteral("ExifTool MediaCreateDate");
    CandidateList collected;
    // toLocalTime changes only the time spec, not the instant, so the container means the same
    // moment in every zone. The name's candidate is second in the list.
    collected.candidates = {DateCandidate{container.toLocalTime(), label, score, DateCandidate::Reading::utc},
                            *named};
    Options options;
    options.storageIsNetwork = true;
    // The empty third argument offers no neighbours' year.
    const DateChoice choice = chooseDate(collected, options, {});
    QCOMPARE(candidateText(choice.chosen, asUtc), expected);
}

// A name that gives a day alone: the container shows its moment in this
// machine's zone when that is on the name's day (recorded where it is
// sorted), else at the offset nearest UTC that reaches the day.
void TestDatesAcrossZones::videoNamedByDay_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("container"); // "...Z": UTC; else the wall clock where it is sorted
    QTest::addColumn<int>("score");         // of the container candidate
    QTest::addColumn<QString>("expected");

    // Here the container is given either as a UTC instant or as a wall clock in the row's zone.
    for (const QByteArray &zone : zones()) {
        // Recorded at 10:11:12 on the name's own day where it is sorted, so they confirm at 98.
        zoneRow("WhatsApp video recorded where it is sorted", zone)
            << "VID-20230405-WA0001" << "2023-04-05 10:11:12" << 90
            << "ExifTool MediaCreateDate+confirmed(98)=2023-04-05 10:11:12";
        zoneRow("24-hour screen recording recorded where it is sorted", zone)
            << "Screen Recording 2023-04-05 at 14.11.12" << "2023-04-05 14:11:12" << 90
            << "ExifTool MediaCreateDate+confirmed(98)=2023-04-05 14:11:12";
        // At 23:50 with score 75 the container keeps its native label and score unconfirmed, still
        // shown at 23:50.
        zoneRow("recorded just before midnight where it is sorted", zone)
            << "VID-20230405-WA0001" << "2023-04-05 23:50:00" << 75
            << "AVFoundation commonCreationDate(75)=2023-04-05 23:50:00";
        // 12:02 UTC is on the 15th in each zone here: the day is reached
        // only twelve hours east of UTC.
        zoneRow("recorded far east of where it is sorted", zone)
            << "VID-20210316-WA0002" << "2021-03-15 12:02:11Z" << 75
            << "AVFoundation commonCreationDate(75)=2021-03-16 00:02:11";
        // 08:00 UTC on the 16th; the name's day is the 15th. Nine hours west gives 23:00 on the
        // 15th, the expected text.
        zoneRow("recorded far west of where it is sorted", zone)
            << "VID-20210315-WA0002" << "2021-03-16 08:00:00Z" << 75
            << "AVFoundation commonCreationDate(75)=2021-03-15 23:00:00";
    }
}

void TestDatesAcrossZones::videoNamedByDay()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, name);
    QFETCH(QString, container);
    QFETCH(int, score);
    QFETCH(QString, expected);
    useTimeZone(zone);
    Clock::setNowOverride(utc(2026, 3, 1, 12));

    const std::optional<DateCandidate> named = filenameDateCandidate(name);
    QVERIFY(named);
    // These rows need a name that gives a day only; a name with a time goes through the
    // confirmation seen in videoWallClock.
    QCOMPARE(named->reading, DateCandidate::Reading::dayOnly);
    const bool isUtc = container.endsWith(QLatin1Char('Z'));
    // left(19) drops any Z. Parsed without a spec, the text is a local wall clock; setTimeSpec
    // then takes the same digits as UTC, without converting them.
    QDateTime recorded = QDateTime::fromString(container.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (isUtc)
        recorded.setTimeSpec(Qt::UTC);
    const QString label = score == 75 ? QStringLiteral("AVFoundation commonCreationDate")
                                      : QStringLiteral("ExifTool MediaCreateDate");
    CandidateList collected;
    collected.candidates = {DateCandidate{recorded.toLocalTime(), label, score, DateCandidate::Reading::utc},
                            *named};
    Options options;
    options.storageIsNetwork = true;
    const DateChoice choice = chooseDate(collected, options, {});
    // Printed as local text: the expected wall clock is the same in every zone, so for the far
    // rows the chosen date must hold the wall clock at the offset that reaches the name's day, not
    // the container's instant.
    QCOMPARE(candidateText(choice.chosen), expected);
}

// A container dated at the end of a recording, well after the name.
void TestDatesAcrossZones::longRecordings_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("container"); // "...Z": UTC; else the wall clock where it is sorted
    // The running time lets a container date taken at the end of a recording be traced back to its
    // start.
    QTest::addColumn<int>("clipSeconds");   // the running time the container states, 0: none
    QTest::addColumn<QString>("expected");  // "...Z": the date in UTC

    // This is the prefix for confirmed rows; the name's own time follows it.
    const QString confirmed = QStringLiteral("ExifTool MediaCreateDate+confirmed(98)=");
    for (const QByteArray &zone : zones()) {
        // 10:10 local with a 40 s length, ten minutes after the name, is confirmed as the name's
        // 10:00.
        zoneRow("ten-minute hyperlapse recorded where it is sorted", zone)
            << "VID_20230406_100000" << "2023-04-06 10:10:00" << 40 << confirmed + "2023-04-06 10:00:00";
        // A hyperlapse plays far shorter than it took to record; where it
        // was recorded does not matter.
        zoneRow("hyperlapse recorded two hours east of UTC, dated ten minutes on", zone)
            << "VID_20230406_100000" << "2023-04-06 08:10:00Z" << 40 << confirmed + "2023-04-06 10:00:00";
        // 04:40 UTC is 10:10 at +05:30.
        zoneRow("hyperlapse recorded in a half-hour zone, dated ten minutes on", zone)
            << "VID_20230406_100000" << "2023-04-06 04:40:00Z" << 40 << confirmed + "2023-04-06 10:00:00";
        // 14:10 UTC is 10:10 at -04:00.
        zoneRow("hyperlapse recorded west of UTC, dated ten minutes on", zone)
            << "VID_20230406_100000" << "2023-04-06 14:10:00Z" << 40 << confirmed + "2023-04-06 10:00:00";
        // 09:25 UTC with no length stays unconfirmed at 90, compared in UTC.
        zoneRow("long recording without a length fits no zone", zone)
            << "VID_20230406_100000" << "2023-04-06 09:25:00Z" << 0
            << "ExifTool MediaCreateDate(90)=2023-04-06 09:25:00Z";
        // 21:50:30 UTC minus 1230 s is 21:30:00 UTC, which is 22:30:00 at +01:00, the name's time,
        // so it is confirmed.
        zoneRow("recorded elsewhere, dated at the end of its length", zone)
            << "VID_20220712_223000" << "2022-07-12 21:50:30Z" << 1230 << confirmed + "2022-07-12 22:30:00";
        // The same container without a length has nothing to subtract, and it is not confirmed.
        zoneRow("recorded elsewhere, twenty minutes on without a length", zone)
            << "VID_20220712_223000" << "2022-07-12 21:50:30Z" << 0
            << "ExifTool MediaCreateDate(90)=2022-07-12 21:50:30Z";
        // A local wall clock two minutes before the name is not confirmed.
        zoneRow("container two minutes before the name", zone)
            << "VID_20230406_100000" << "2023-04-06 09:58:00" << 0
            << "ExifTool MediaCreateDate(90)=2023-04-06 09:58:00";
        // 05:52 UTC with no length is expected to stay alone, compared in UTC.
        zoneRow("container that fits no zone in use", zone)
            << "VID_20230406_100000" << "2023-04-06 05:52:00Z" << 0
            << "ExifTool MediaCreateDate(90)=2023-04-06 05:52:00Z";
    }
}

void TestDatesAcrossZones::longRecordings()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, name);
    QFETCH(QString, container);
    QFETCH(int, clipSeconds);
    QFETCH(QString, expected);
    useTimeZone(zone);
    Clock::setNowOverride(utc(2026, 3, 1, 12));

    const std::optional<DateCandidate> named = filenameDateCandidate(name);
    QVERIFY(named);
    QDateTime recorded = QDateTime::fromString(container.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (container.endsWith(QLatin1Char('Z')))
        recorded.setTimeSpec(Qt::UTC);
    DateCandidate fromContainer{recorded.toLocalTime(), QStringLiteral("ExifTool MediaCreateDate"), 90,
                                DateCandidate::Reading::utc};
    // 0 means the container states no running time.
    fromContainer.clipSeconds = clipSeconds;
    CandidateList collected;
    collected.candidates = {fromContainer, *named};
    Options options;
    options.storageIsNetwork = true;
    const DateChoice choice = chooseDate(collected, options, {});
    // An expected text ending in Z compares the chosen instant in UTC; otherwise it compares local
    // text.
    QCOMPARE(candidateText(choice.chosen, expected.endsWith(QLatin1Char('Z'))), expected);
}

// Clips on disk, read by the ExifTool batch ("batch") or by the built-in
// container reader ("native").
void TestDatesAcrossZones::videosOnDisk_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("file");        // relative to the source root
    QTest::addColumn<int>("seconds");         // the clip's length
    QTest::addColumn<QStringList>("metadata"); // "creation_time=" + "local ..." is the wall clock where sorted
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("expected");

    // The "local" marker is rewritten in the test body to the UTC instant of this wall clock in
    // the row's zone.
    const QStringList hereAtTen{QStringLiteral("creation_time=local 2023-04-05 10:11:12")};
    // This instant is the end of a 1230 s clip whose name reads 22:30:00.
    const QStringList endOfLongClip{QStringLiteral("creation_time=2022-07-12T21:50:30Z")};
    // ICRD is the RIFF tag that holds only a day; the AVI rows use it.
    const QStringList riffDay{QStringLiteral("ICRD=2008-08-02")};
    for (const QByteArray &zone : zones()) {
        // AVI rows expect the RIFF day at midnight from either reader, each under its own label.
        zoneRow("AVI dated by its RIFF day alone, batch", zone)
            << "MVI_0042.avi" << 1 << riffDay << "batch" << "ExifTool RIFF:DateCreated 2008-08-02 00:00:00";
        zoneRow("AVI dated by its RIFF day alone, native", zone)
            << "MVI_0042.avi" << 1 << riffDay << "native" << "AVFoundation avi 2008-08-02 00:00:00";
        zoneRow("WhatsApp video recorded where it is sorted, batch", zone)
            << "VID-20230405-WA0001.mp4" << 1 << hereAtTen << "batch"
            << "ExifTool MediaCreateDate+confirmed 2023-04-05 10:11:12";
        zoneRow("WhatsApp video recorded where it is sorted, native", zone)
            << "VID-20230405-WA0001.mp4" << 1 << hereAtTen << "native"
            << "AVFoundation commonCreationDate 2023-04-05 10:11:12";
        // Both readers must trace the end date back by the clip's length to the name's 22:30:00.
        zoneRow("clip dated at the end of its twenty minutes, batch", zone)
            << "VID_20220712_223000.mp4" << 1230 << endOfLongClip << "batch"
            << "ExifTool MediaCreateDate+confirmed 2022-07-12 22:30:00";
        zoneRow("clip dated at the end of its twenty minutes, native", zone)
            << "VID_20220712_223000.mp4" << 1230 << endOfLongClip << "native"
            << "AVFoundation commonCreationDate 2022-07-12 22:30:00";
    }
}

void TestDatesAcrossZones::videosOnDisk()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, file);
    QFETCH(int, seconds);
    QFETCH(QStringList, metadata);
    QFETCH(QString, mode);
    QFETCH(QString, expected);
    // Rows are skipped, not failed, when either tool cannot be found.
    if (exiftoolExecutable().isEmpty() || QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        QSKIP("ExifTool or ffmpeg is not installed");
    useTimeZone(zone);

    const QString localMark = QStringLiteral("creation_time=local ");
    // "local 2023-04-05 10:11:12" is read as local time in the row's zone and written as UTC ISO;
    // in Tokyo it becomes "2023-04-05T01:11:12Z".
    for (QString &item : metadata) {
        if (!item.startsWith(localMark))
            continue;
        const QDateTime here = QDateTime::fromString(item.mid(localMark.size()), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        item = QStringLiteral("creation_time=") + here.toUTC().toString(Qt::ISODate);
    }
    // The temporary folder and the clip are removed when tmp goes out of scope.
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // Files sit under "src" so that, below the root, their relative path is the row's file.
    const QString root = tmp.path() + QStringLiteral("/src");
    const QString path = root + QLatin1Char('/') + file;
    QVERIFY(writeClip(path, seconds, metadata));
    // 5 May 2025 is a file time set apart from every metadata date, so a fall back to it would
    // show in the result.
    QVERIFY(setModificationTime(path, QDateTime(QDate(2025, 5, 5), QTime(5, 5, 5))));

    Options options;
    DecisionContext context;
    context.destinationRoot = tmp.path() + QStringLiteral("/sorted");
    // Only batch rows read through ExifTool; native rows leave context.exif unset.
    if (mode == QLatin1String("batch"))
        context.exif = batchReadExifTool({path}, true, 100, 120);
    // Here the present is a local wall clock, not the UTC moment the candidate-level tests use.
    Clock::setNowOverride(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
    const DecisionResult result = decideFile(path, root, options, context);
    QCOMPARE(kindAndDate(result), expected);
}

void TestDatesAcrossZones::cameraClockInTheContainer_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("container");  // the QuickTime dates, stored as UTC
    QTest::addColumn<QString>("original");     // the zone-less DateTimeOriginal
    QTest::addColumn<QString>("expected");

    // The container holds the instant, written with this zone's offset; DateTimeOriginal holds the
    // camera's zone-less wall clock.
    for (const QByteArray &zone : zones()) {
        zoneRow("MOV with the camera's clock in both", zone)
            << utc(2019, 12, 31, 23, 59, 30) << "2019:12:31 23:59:30" << "ExifTool DateTimeOriginal(90)=2019-12-31 23:59:30";
        // 04:59:30 UTC on 1 January is 23:59:30 on 31 December at UTC-5, the camera's own clock.
        zoneRow("MOV shot at UTC-5", zone)
            << utc(2020, 1, 1, 4, 59, 30) << "2019:12:31 23:59:30" << "ExifTool DateTimeOriginal(90)=2019-12-31 23:59:30";
    }
}

void TestDatesAcrossZones::cameraClockInTheContainer()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, container);
    QFETCH(QString, original);
    QFETCH(QString, expected);
    useTimeZone(zone);

    QJsonObject object;
    // quickTimeText writes the instant with this machine's offset, so the JSON text differs by
    // zone while naming the same moment.
    object.insert(QStringLiteral("MediaCreateDate"), quickTimeText(container));
    object.insert(QStringLiteral("CreateDate"), quickTimeText(container));
    object.insert(QStringLiteral("DateTimeOriginal"), original);
    // true here, unlike the image rows, for this QuickTime object.
    const std::optional<DateCandidate> candidate = exifToolDateCandidate(object, true);
    QVERIFY(candidate);
    // Both rows and all zones expect the camera's 23:59:30 from DateTimeOriginal at score 90.
    QCOMPARE(candidateText(*candidate), expected);
}

// ---- The neighbours' year across New Year ----

void TestDatesAcrossZones::neighbourYearAcrossNewYear_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("modified"); // the file's only date
    QTest::addColumn<int>("siblingYear");
    QTest::addColumn<QString>("expected");   // label(score)=date in UTC

    for (const QByteArray &zone : zones()) {
        // 13:00 on 31 December in New York, 03:00 on 1 January in Tokyo.
        zoneRow("just after New Year UTC", zone)
            << utc(2019, 12, 31, 18) << 2019 << "Sibling-derived Y+FS ModificationDate(30)=2019-12-31 18:00:00Z";
        // 23:30 UTC on 31 December 2020 is 18:30 on the 31st in New York and 08:30 on 1 January in
        // Tokyo; neighbours of 2021 still merge with it.
        zoneRow("just before New Year UTC", zone)
            << utc(2020, 12, 31, 23, 30) << 2021 << "Sibling-derived Y+FS ModificationDate(30)=2020-12-31 23:30:00Z";
        // 8 January 2020 is a week past the neighbours' 2019; the two do not merge, and the
        // neighbours' year stands alone.
        zoneRow("a week into the next year", zone)
            << utc(2020, 1, 8, 12) << 2019 << "Sibling-derived Y(30)=2019-06-15 03:00:00Z";
    }
}

void TestDatesAcrossZones::neighbourYearAcrossNewYear()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, modified);
    QFETCH(int, siblingYear);
    QFETCH(QString, expected);
    useTimeZone(zone);
    Clock::setNowOverride(utc(2026, 3, 1, 12));

    CandidateList collected;
    // The file time at score 20 is the only candidate; the lambda returns the neighbours' year.
    collected.candidates = {DateCandidate{modified.toLocalTime(), QStringLiteral("FS ModificationDate"), 20}};
    const DateChoice choice =
        chooseDate(collected, Options{}, [siblingYear]() -> std::optional<int> { return siblingYear; });
    // 15 June at noon is a local wall clock: compare it where it is one.
    if (choice.chosen.source == QLatin1String("Sibling-derived Y")) {
        // The row's "03:00:00Z" holds only for Tokyo, so this checks the local wall clock and then
        // only the label and score of the expected text.
        QCOMPARE(choice.chosen.date.toLocalTime(), QDateTime(QDate(siblingYear, 6, 15), QTime(12, 0)));
        QVERIFY(expected.startsWith(QLatin1String("Sibling-derived Y(30)=")));
        return;
    }
    // A merged result keeps the file time's instant, so UTC text is the same in every zone.
    QCOMPARE(candidateText(choice.chosen, true), expected);
}

// ---- What the neighbours' year may not do ----

void TestDatesAcrossZones::neighbourYearLimits_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("name");     // the file's name; a date in it is read with month words
    QTest::addColumn<QString>("modified"); // the file's modification time, local wall clock
    QTest::addColumn<int>("siblingYear");
    QTest::addColumn<QString>("expected");

    // Each row lets the name, its file time and the neighbours' year compete.
    for (const QByteArray &zone : zones()) {
        // A file whose time was kept was made by then.
        zoneRow("download saved years before the neighbours' photo", zone)
            << "download (3).jpg" << "2018-03-04 10:00:00" << 2022 << "FS ModificationDate(20)=2018-03-04 10:00:00";
        // Saved at 22:00 on New Year's Eve, with neighbours of the next year, it merges at 30 and
        // keeps its own time.
        zoneRow("saved on New Year's Eve, neighbours of the next year", zone)
            << "download.jpg" << "2021-12-31 22:00:00" << 2022
            << "Sibling-derived Y+FS ModificationDate(30)=2021-12-31 22:00:00";
        // A copy's times are the day it was copied.
        zoneRow("copy dated the day it was copied", zone)
            << "DSC_0042.jpg" << "2024-01-05 09:00:00" << 2019 << "Sibling-derived Y(30)=2019-06-15 12:00:00";
        // A file time inside the neighbours' year merges with it at 30.
        zoneRow("modified in the neighbours' year", zone)
            << "DSC_0042.jpg" << "2022-03-04 10:00:00" << 2022
            << "Sibling-derived Y+FS ModificationDate(30)=2022-03-04 10:00:00";
        // A date in the file's own name.
        zoneRow("day, month word and year in the name", zone)
            << "29 Feb 2016 - snow.jpg" << "2024-01-05 09:00:00" << 2000 << "Filename(60)=2016-02-29 00:00:00";
        // A Spanish month word between day and year is read, at score 60, over both other dates.
        zoneRow("Spanish month word in the name", zone)
            << "3_julio_2019_playa.jpg" << "2024-01-05 09:00:00" << 2000 << "Filename(60)=2019-07-03 00:00:00";
        // "Febx" is no month word, so the neighbours' 2000 beats the 2024 file time.
        zoneRow("month word glued to letters is no date", zone)
            << "29 Febx 2016.jpg" << "2024-01-05 09:00:00" << 2000 << "Sibling-derived Y(30)=2000-06-15 12:00:00";
    }
}

void TestDatesAcrossZones::neighbourYearLimits()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, name);
    QFETCH(QString, modified);
    QFETCH(int, siblingYear);
    QFETCH(QString, expected);
    useTimeZone(zone);
    Clock::setNowOverride(utc(2026, 3, 1, 12));

    Options options;
    options.storageIsNetwork = true; // the name and folder only: no file is read
    // An empty folder and an empty exif map leave the name as the only source here.
    CandidateList collected =
        collectDateCandidates(QStringLiteral("/photos/") + name, MediaKind::image, options, QString(), {});
    // The file time is a local wall clock with no spec, read in the row's zone.
    collected.candidates.append(DateCandidate{QDateTime::fromString(modified, QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                              QStringLiteral("FS ModificationDate"), 20});
    // Default Options are used for the choice itself, unlike the collection above.
    const DateChoice choice =
        chooseDate(collected, Options{}, [siblingYear]() -> std::optional<int> { return siblingYear; });
    QCOMPARE(candidateText(choice.chosen), expected);
}

// ---- A camera clock that was reset to the epoch, and ran on or not ----

void TestDatesAcrossZones::resetClockRunsOn_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QDateTime>("modified"); // the file's modification time
    QTest::addColumn<QString>("expected");

    // The file's own time decides (written here in UTC).
    for (const QByteArray &zone : zones()) {
        zoneRow("at the reset", zone)
            << "IMG_19700101_000000" << utc(2016, 8, 9, 10) << "FS ModificationDate(20)=2016-08-09 10:00:00Z";
        zoneRow("90 s after the reset", zone)
            << "IMG_19700101_000130" << utc(2016, 8, 9, 10) << "FS ModificationDate(20)=2016-08-09 10:00:00Z";
        zoneRow("five minutes after the reset", zone)
            << "IMG_19700101_000500" << utc(2024, 1, 5, 9) << "FS ModificationDate(20)=2024-01-05 09:00:00Z";
        zoneRow("hours after the reset", zone)
            << "IMG_19700101_134500" << utc(2016, 8, 9, 10) << "FS ModificationDate(20)=2016-08-09 10:00:00Z";
        // With the file time also at the epoch, no date is left and the fallback wins at score 10.
        zoneRow("a file stamped with the epoch is no date", zone)
            << "DSC_0042" << QDateTime::fromSecsSinceEpoch(0, Qt::UTC) << "Fallback Now(10)=";
    }
}

void TestDatesAcrossZones::resetClockRunsOn()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, name);
    QFETCH(QDateTime, modified);
    QFETCH(QString, expected);
    useTimeZone(zone);
    Clock::setNowOverride(utc(2026, 3, 1, 12));

    CandidateList collected;
    // A name is added only when it gives a candidate.
    if (const std::optional<DateCandidate> named = filenameDateCandidate(name))
        collected.candidates.append(*named);
    collected.candidates.append(
        DateCandidate{modified.toLocalTime(), QStringLiteral("FS ModificationDate"), 20});
    const DateChoice choice = chooseDate(collected, Options{}, {});
    // The fallback's date is the fixed present, so only its label and score are compared.
    if (expected.endsWith(QLatin1Char('='))) {
        QCOMPARE(choice.chosen.source + QStringLiteral("(%1)=").arg(choice.chosen.score), expected);
        return;
    }
    QCOMPARE(candidateText(choice.chosen, expected.endsWith(QLatin1Char('Z'))), expected);
}

// ---- The hour a zone repeats when daylight saving ends ----

// The C library converts a local time of the repeated hour to either of its
// two moments depending on what it converted before (in any thread): a
// camera date and a name of the same wall clock must still agree.
void TestDatesAcrossZones::repeatedHourConfirms_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("wallClock"); // "yyyy:MM:dd HH:mm:ss"

    for (const QByteArray &zone : zones()) {
        // New York repeats 01:00 to 02:00 on 5 November 2023, Sydney 02:00
        // to 03:00 on 2 April 2023; Tokyo and Kolkata repeat no hour.
        const QString wallClock = zone == "America/New_York" ? QStringLiteral("2023:11:05 01:30:00")
                                                             : QStringLiteral("2023:04:02 02:30:00");
        // For New York and Sydney this wall clock names two instants; for Tokyo and Kolkata it
        // names one.
        zoneRow("camera date and name in the repeated hour", zone) << wallClock;
    }
}

void TestDatesAcrossZones::repeatedHourConfirms()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, wallClock);
    useTimeZone(zone);
    Clock::setNowOverride(utc(2026, 3, 1, 12));

    // The day comes from the first ten characters of the "yyyy:MM:dd HH:mm:ss" text.
    const QDate day = QDate::fromString(wallClock.left(10), QStringLiteral("yyyy:MM:dd"));
    // "2023:11:05 01:30:00" becomes "IMG_20231105_013000", the same wall clock in name form.
    const QString name = QStringLiteral("IMG_") + day.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('_')
                         + wallClock.mid(11).remove(QLatin1Char(':'));
    // Local conversions of dates on either side of the change before each
    // reading, as other files of a run make them.
    const QDateTime beforeChange(day.addDays(-60), QTime(12, 0));
    // Sixty days before and after lie on each side of the change in both zones that have one.
    const QDateTime afterChange(day.addDays(60), QTime(12, 0));
    // In round 0 the earlier date is converted before the camera reading and the later one before
    // the name reading; round 1 swaps them. Each reader then runs once after each side of the
    // change.
    for (int round = 0; round < 2; ++round) {
        (void)(round == 0 ? beforeChange : afterChange).toSecsSinceEpoch();
        QJsonObject object;
        object.insert(QStringLiteral("DateTimeOriginal"), wallClock);
        const std::optional<DateCandidate> camera = exifToolDateCandidate(object, false);
        QVERIFY(camera);
        (void)(round == 0 ? afterChange : beforeChange).toSecsSinceEpoch();
        const std::optional<DateCandidate> named = filenameDateCandidate(name);
        QVERIFY(named);
        // Both readers must land on the same second, whichever instant of the repeated hour they
        // chose.
        QCOMPARE(camera->date.toSecsSinceEpoch(), named->date.toSecsSinceEpoch());
        CandidateList collected;
        collected.candidates = {*camera, *named};
        const DateChoice choice = chooseDate(collected, Options{}, {});
        // Equal instants must merge into the camera's candidate marked +confirmed.
        QCOMPARE(choice.chosen.source, QStringLiteral("ExifTool DateTimeOriginal+confirmed"));
    }
}

// ---- A year folder and a weak date around New Year ----

void TestDatesAcrossZones::yearFolderAcrossNewYear_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("modified"); // the file's modification time, local wall clock
    QTest::addColumn<QString>("expected");

    for (const QByteArray &zone : zones()) {
        // Ten minutes into 2020, still counted with the 2019 folder, it merges at 35 with its own
        // time.
        zoneRow("New Year's Eve party after midnight", zone)
            << "2020-01-01 00:10:00" << "Folder-derived Y+FS ModificationDate(35)=2020-01-01 00:10:00";
        // The afternoon of 31 December 2018, the day before the folder's year, also merges.
        zoneRow("the afternoon before New Year's Eve", zone)
            << "2018-12-31 15:00:00" << "Folder-derived Y+FS ModificationDate(35)=2018-12-31 15:00:00";
        zoneRow("inside the year", zone)
            << "2019-08-09 10:11:12" << "Folder-derived Y+FS ModificationDate(35)=2019-08-09 10:11:12";
        // Two days into 2020 no longer merges, and the folder's mid-year stands.
        zoneRow("two days into the next year", zone)
            << "2020-01-02 00:10:00" << "Folder-derived Y(35)=2019-06-15 12:00:00";
    }
}

void TestDatesAcrossZones::yearFolderAcrossNewYear()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, modified);
    QFETCH(QString, expected);
    useTimeZone(zone);
    Clock::setNowOverride(utc(2026, 3, 1, 12));

    const FolderDate folder = folderDerivedDate(QStringLiteral("Parties/2019"), true);
    // The folder must give a year and count as a date folder, or the rows below test nothing.
    QVERIFY(folder.year && folder.isDateFolder);
    CandidateList collected;
    // This tells the choice that the folder names a date.
    collected.folderIsDate = true;
    // The folder year is given as 15 June at noon, score 35, as the expected texts show.
    collected.candidates = {
        DateCandidate{QDateTime(QDate(*folder.year, 6, 15), QTime(12, 0)), QStringLiteral("Folder-derived Y"), 35},
        DateCandidate{QDateTime::fromString(modified, QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                      QStringLiteral("FS ModificationDate"), 20}};
    const DateChoice choice = chooseDate(collected, Options{}, {});
    QCOMPARE(candidateText(choice.chosen), expected);
}

// ---- Whole decisions from names and folders ----

void TestDatesAcrossZones::namesAndFoldersDecide_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("file"); // relative to the source root
    QTest::addColumn<int>("style");    // NamingStyle
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("dest"); // under the destination root

    // The style goes through the int column and is cast back in the test.
    const int archival = int(NamingStyle::archival);
    const int recommended = int(NamingStyle::recommended);
    for (const QByteArray &zone : zones()) {
        // The archival style gives a day folder under its year, and the day's noon in the file
        // name.
        zoneRow("day folder, archival", zone)
            << "2023/2023-03-05/DSC_0001.jpg" << archival << "Folder-derived Y/M/D 2023-03-05 12:00:00"
            << "2023/2023-03-05/2023-03-05_120000.jpg";
        zoneRow("day inside a party folder", zone)
            << "Y2K party 1999-12-31/DSC_0002.jpg" << archival << "Folder-derived Y/M/D 1999-12-31 12:00:00"
            << "1999/1999-12-31/1999-12-31_120000.jpg";
        zoneRow("import folder year_monthday", zone)
            << "Imports/2023_0412/DSC_0004.jpg" << archival << "Folder-derived Y/M/D 2023-04-12 12:00:00"
            << "2023/2023-04-12/2023-04-12_120000.jpg";
        // The recommended style keeps the source folder's name below the year and month folders.
        zoneRow("Xmas 98", zone) << "Xmas 98/scan.jpg" << recommended << "Folder-derived Y 1998-06-15 12:00:00"
                                 << "1998/06 - June/Xmas 98/1998-06-15_120000_scan.jpg";
        // The model folder gives nothing, so the fixed present becomes the date and names the
        // file.
        zoneRow("phone model folder gives nothing", zone)
            << "Galaxy S21/DSC_0003.jpg" << recommended << "Fallback Now 2026-03-01 12:00:00"
            << "2026/03 - March/Galaxy S21/2026-03-01_120000_DSC_0003.jpg";
        zoneRow("picker id is no date", zone)
            << "1000012345.jpg" << recommended << "Fallback Now 2026-03-01 12:00:00"
            << "2026/03 - March/2026-03-01_120000_1000012345.jpg";
    }
}

void TestDatesAcrossZones::namesAndFoldersDecide()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, file);
    QFETCH(int, style);
    QFETCH(QString, expected);
    QFETCH(QString, dest);
    useTimeZone(zone);
    // The present is a local wall clock, so the "Fallback Now" rows print 12:00 in every zone.
    Clock::setNowOverride(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));

    Options options;
    options.storageIsNetwork = true; // names and folders only: no file is read
    options.namingStyle = NamingStyle(style);
    DecisionContext context;
    context.destinationRoot = QStringLiteral("/sorted");
    const DecisionResult result = decideFile(QStringLiteral("/photos/") + file, QStringLiteral("/photos"), options, context);
    QCOMPARE(kindAndDate(result), expected);
    // The whole destination path is compared, including the renamed file.
    QCOMPARE(result.finalDest, QStringLiteral("/sorted/") + dest);
}

// ---- Scans and exports: typed dates in XMP, the scan's own time ----

void TestDatesAcrossZones::scansAndExports_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("tags");  // ExifTool assignments written into a plain JPEG
    QTest::addColumn<QString>("mode");      // "batch", "native" (no ExifTool batch) or "network"
    QTest::addColumn<QString>("expected");

    // ModifyDate gives each scan a later time of its own, so the typed date must win over it.
    const QStringList photoshopDay{QStringLiteral("-XMP-photoshop:DateCreated=1994:08:01"),
                                   QStringLiteral("-ModifyDate=2018:02:03 10:00:00")};
    const QStringList xmpDay{QStringLiteral("-XMP-xmp:CreateDate=2019:07:04"),
                             QStringLiteral("-ModifyDate=2024:05:06 10:00:00")};
    // ExifTool refuses to write an impossible day: the XMP packet is put in whole.
    const QStringList badDay{QStringLiteral("packet:1994-02-30"), QStringLiteral("-ModifyDate=2018:02:03 10:00:00")};
    // A typed year alone, written through a packet.
    const QStringList typedYear{QStringLiteral("packet:1962"), QStringLiteral("-ModifyDate=2024:01:02 03:04:05")};
    const QStringList typedMonth{QStringLiteral("packet:1962-07"), QStringLiteral("-ModifyDate=2024:01:02 03:04:05")};
    // The file's maker is set to "Exporter", and its capture date exists only as XMP-exif
    // DateTimeOriginal.
    const QStringList export_{QStringLiteral("-Make=Exporter"),
                              QStringLiteral("-XMP-exif:DateTimeOriginal=2015:05:05 10:00:00")};
    const QStringList negatives{QStringLiteral("-ModifyDate=2024:01:02 03:04:05")};
    // The mode decides whether the reading goes through the ExifTool batch, the built-in reader
    // only, or network storage.
    for (const QByteArray &zone : zones()) {
        zoneRow("typed photoshop day, batch", zone) << "Scans" << photoshopDay << "batch"
                                                    << "ExifTool XMP:DateCreated 1994-08-01 00:00:00";
        zoneRow("typed photoshop day, native reader", zone) << "Scans" << photoshopDay << "native"
                                                            << "XMP photoshop:DateCreated 1994-08-01 00:00:00";
        zoneRow("typed photoshop day, network", zone) << "Scans" << photoshopDay << "network"
                                                      << "ExifTool XMP:DateCreated 1994-08-01 00:00:00";
        zoneRow("typed xmp day, batch", zone) << "Scans" << xmpDay << "batch"
                                              << "ExifTool CreateDate 2019-07-04 00:00:00";
        zoneRow("typed xmp day, native reader", zone) << "Scans" << xmpDay << "native"
                                                      << "XMP xmp:CreateDate 2019-07-04 00:00:00";
        // A typed year or month is the middle of it, above the scan time.
        zoneRow("typed year, batch", zone) << "Scans" << typedYear << "batch"
                                           << "ExifTool XMP:DateCreated 1962-06-15 12:00:00";
        // The built-in reader reports the same middle of the year under its XMP label.
        zoneRow("typed year, native reader", zone) << "Scans" << typedYear << "native"
                                                   << "XMP photoshop:DateCreated 1962-06-15 12:00:00";
        zoneRow("typed year, network", zone) << "Scans" << typedYear << "network"
                                             << "ExifTool XMP:DateCreated 1962-06-15 12:00:00";
        // A typed month becomes its 15th at noon.
        zoneRow("typed month, batch", zone) << "Scans" << typedMonth << "batch"
                                            << "ExifTool XMP:DateCreated 1962-07-15 12:00:00";
        zoneRow("typed month, native reader", zone) << "Scans" << typedMonth << "native"
                                                    << "XMP photoshop:DateCreated 1962-07-15 12:00:00";
        // The impossible typed day 1994-02-30 is refused, and the TIFF DateTime from ModifyDate
        // wins.
        zoneRow("impossible typed day is refused", zone) << "Scans" << badDay << "native"
                                                         << "EXIF TIFF DateTime 2018-02-03 10:00:00";
        // The built-in reader takes the XMP capture date as the EXIF DateTimeOriginal.
        zoneRow("export with its capture date only in XMP", zone)
            << "Exports" << export_ << "native" << "EXIF DateTimeOriginal 2015-05-05 10:00:00";
        // The 2024 scan time loses to the folder's first year, 1999, taken at mid-year.
        zoneRow("scan time against a folder year, local", zone)
            << "Negatives 1999-2000" << negatives << "native" << "Folder-derived Y 1999-06-15 12:00:00";
        zoneRow("scan time against a folder year, network", zone)
            << "Negatives 1999-2000" << negatives << "network" << "Folder-derived Y 1999-06-15 12:00:00";
    }
}

void TestDatesAcrossZones::scansAndExports()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, folder);
    QFETCH(QStringList, tags);
    QFETCH(QString, mode);
    QFETCH(QString, expected);
    if (exiftoolExecutable().isEmpty())
        QSKIP("ExifTool is not installed");
    useTimeZone(zone);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString root = tmp.path() + QStringLiteral("/src");
    const QString file = root + QLatin1Char('/') + folder + QStringLiteral("/scan_0042.jpg");
    QVERIFY(writeImage(file));
    // Plain assignments pass through unchanged; only "packet:" entries are rewritten.
    for (QString &tag : tags) {
        if (!tag.startsWith(QLatin1String("packet:")))
            continue;
        const QString packet = tmp.path() + QStringLiteral("/packet.xmp");
        // A whole XMP packet is written with photoshop:DateCreated set to the text after
        // "packet:". mid(7) drops those seven characters, so "packet:1962-07" gives "1962-07".
        QVERIFY(writeText(packet, QByteArray("<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                                             "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                                             "<rdf:Description rdf:about='' "
                                             "xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/' "
                                             "photoshop:DateCreated='")
                                      + tag.mid(7).toUtf8() + "'/></rdf:RDF></x:xmpmeta>"));
        // ExifTool's "-XMP<=file" form sets the XMP block from that file's contents. Each packet
        // row has one packet entry, so the single packet path serves it.
        tag = QStringLiteral("-XMP<=") + packet;
    }
    // All assignments are written in one ExifTool run, replacing the file in place; a failed run
    // fails the row.
    QVERIFY(exiftool(QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original")} + tags
                     + QStringList{file}));
    QVERIFY(setModificationTime(file, QDateTime(QDate(2024, 5, 5), QTime(5, 5, 5))));

    Options options;
    // Only network mode marks storage as network; batch and native both read the file.
    options.storageIsNetwork = mode == QLatin1String("network");
    DecisionContext context;
    context.destinationRoot = tmp.path() + QStringLiteral("/sorted");
    // Network and batch rows both get the batch's results.
    if (mode != QLatin1String("native"))
        context.exif = batchReadExifTool({file}, false, 200, 30);
    Clock::setNowOverride(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
    const DecisionResult result = decideFile(file, root, options, context);
    QCOMPARE(kindAndDate(result), expected);
}

// ---- A PNG's Creation Time text ----

void TestDatesAcrossZones::pngCreationTime_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QByteArray>("chunk"); // "tEXt" or "iTXt"
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("mode");     // "batch", "native" or "network"
    QTest::addColumn<QString>("expected");

    for (const QByteArray &zone : zones()) {
        // Both modes get the same five rows, with labels and the fallback's source set by mode.
        for (const QString &mode : {QStringLiteral("batch"), QStringLiteral("native")}) {
            const QString kind = mode == QLatin1String("batch") ? QStringLiteral("ExifTool PNG:CreationTime ")
                                                               : QStringLiteral("PNG Creation Time ");
            // The mode goes into the row name, so the batch and native rows stay distinct.
            const QByteArray suffix = ", " + mode.toLatin1();
            zoneRow("EXIF form" + suffix, zone) << QByteArray("tEXt") << QByteArray("2023:04:05 10:11:12") << mode
                                                 << kind + "2023-04-05 10:11:12";
            zoneRow("internet form in GMT" + suffix, zone)
                << QByteArray("tEXt") << QByteArray("Wed, 05 Apr 2023 10:11:12 GMT") << mode
                << kind + "2023-04-05 10:11:12";
            // The +02:00 offset is not applied: the expected text keeps 10:11:12 as written.
            zoneRow("ISO form with its offset" + suffix, zone)
                << QByteArray("tEXt") << QByteArray("2023-04-05T10:11:12+02:00") << mode
                << kind + "2023-04-05 10:11:12";
            zoneRow("international text chunk" + suffix, zone)
                << QByteArray("iTXt") << QByteArray("2023-04-05T10:11:12") << mode << kind + "2023-04-05 10:11:12";
            // Text that is no date falls to the file time, reported as FileModifyDate through the
            // batch and as the file system's date otherwise.
            zoneRow("text that is no date" + suffix, zone)
                << QByteArray("tEXt") << QByteArray("sometime in spring") << mode
                << (mode == QLatin1String("batch") ? "ExifTool FileModifyDate 2025-05-05 05:05:05"
                                                   : "FS ModificationDate 2025-05-05 05:05:05");
        }
        // Network rows are checked only for the EXIF form and carry the batch's label.
        zoneRow("EXIF form, network", zone) << QByteArray("tEXt") << QByteArray("2023:04:05 10:11:12") << "network"
                                            << "ExifTool PNG:CreationTime 2023-04-05 10:11:12";
    }
}

void TestDatesAcrossZones::pngCreationTime()
{
    QFETCH(QByteArray, zone);
    QFETCH(QByteArray, chunk);
    QFETCH(QByteArray, text);
    QFETCH(QString, mode);
    QFETCH(QString, expected);
    // Native rows run without ExifTool; the others are skipped when it cannot be found.
    if (mode != QLatin1String("native") && exiftoolExecutable().isEmpty())
        QSKIP("ExifTool is not installed");
    useTimeZone(zone);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString root = tmp.path() + QStringLiteral("/src");
    const QString file = root + QStringLiteral("/Screens/shot.png");
    // writeText writes the PNG's bytes as they are.
    QVERIFY(writeText(file, pngWithCreationTime(chunk, text)));
    QVERIFY(setModificationTime(file, QDateTime(QDate(2025, 5, 5), QTime(5, 5, 5))));

    Options options;
    options.storageIsNetwork = mode == QLatin1String("network");
    DecisionContext context;
    context.destinationRoot = tmp.path() + QStringLiteral("/sorted");
    if (mode != QLatin1String("native"))
        context.exif = batchReadExifTool({file}, false, 200, 30);
    Clock::setNowOverride(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
    const DecisionResult result = decideFile(file, root, options, context);
    QCOMPARE(kindAndDate(result), expected);
}

// ---- A typed day among other dates of the file ----

void TestDatesAcrossZones::typedDayConfirmsAndRefines_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("name");     // the file name, without extension
    QTest::addColumn<int>("score");        // of the typed day (90: XMP CreateDate, 85: DateCreated)
    QTest::addColumn<QString>("modified"); // the file's modification time, local wall clock
    QTest::addColumn<QString>("expected");

    // The typed day 2019-07-04 either stays at midnight or takes its time from a name or a file
    // time of the same day.
    for (const QByteArray &zone : zones()) {
        // A name of the same day at 15:30 confirms the typed day and gives its time, at 98.
        zoneRow("a name with a time confirms the day and gives its time", zone)
            << "IMG_20190704_153000" << 90 << "2024-01-01 10:00:00"
            << "ExifTool CreateDate+confirmed+Filename(98)=2019-07-04 15:30:00";
        // A name of the next day leaves the typed day alone, at midnight and score 90.
        zoneRow("a name of the next day confirms nothing", zone)
            << "IMG_20190705_153000" << 90 << "2024-01-01 10:00:00" << "ExifTool CreateDate(90)=2019-07-04 00:00:00";
        // A file time on the same day adds its 18:45 while the score stays 85.
        zoneRow("the file time of the same day gives the time", zone)
            << "scan_0001" << 85 << "2019-07-04 18:45:00"
            << "ExifTool XMP:DateCreated+FS ModificationDate(85)=2019-07-04 18:45:00";
        // A file time of another day leaves the typed day at midnight.
        zoneRow("a file time of another day leaves midnight", zone)
            << "scan_0001" << 85 << "2024-01-01 10:00:00" << "ExifTool XMP:DateCreated(85)=2019-07-04 00:00:00";
    }
}

void TestDatesAcrossZones::typedDayConfirmsAndRefines()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, name);
    QFETCH(int, score);
    QFETCH(QString, modified);
    QFETCH(QString, expected);
    useTimeZone(zone);
    Clock::setNowOverride(utc(2026, 3, 1, 12));

    // The key follows the score: 90 gives CreateDate, any other score gives DateCreated.
    const QString key = score == 90 ? QStringLiteral("CreateDate") : QStringLiteral("DateCreated");
    QJsonObject object;
    // The date holds no time, so the candidate is a day only.
    object.insert(key, QStringLiteral("2019:07:04"));
    const std::optional<DateCandidate> typed = exifToolDateCandidate(object, false);
    QVERIFY(typed);
    CandidateList collected;
    collected.candidates = {*typed};
    // A name that gives no date, such as scan_0001, is not added.
    if (const std::optional<DateCandidate> named = filenameDateCandidate(name))
        collected.candidates.append(*named);
    collected.candidates.append(DateCandidate{QDateTime::fromString(modified, QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                              QStringLiteral("FS ModificationDate"), 20});
    const DateChoice choice = chooseDate(collected, Options{}, {});
    QCOMPARE(candidateText(choice.chosen), expected);
}

// ---- Files of a family archive: name, folders, tags, file time, neighbours ----

void TestDatesAcrossZones::archiveFilesDecide_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("file");     // relative to the source root
    QTest::addColumn<QByteArray>("json");  // the file's ExifTool object, empty: none
    QTest::addColumn<QString>("modified"); // the file's modification time, local wall clock
    QTest::addColumn<int>("siblingYear");  // the neighbours' year, 0: none
    QTest::addColumn<QString>("expected");

    // An empty object makes the test body skip the tag map.
    const QByteArray none;
    for (const QByteArray &zone : zones()) {
        // Day-first names: the name's date where its order is certain, else
        // the file's time.
        zoneRow("chat export photo", zone) << "Chats/photo_2@03-07-2021_09-15-00.jpg" << none
                                           << "2021-07-03 09:15:02" << 0 << "Filename(70)=2021-07-03 09:15:00";
        // The order is unsure, so the name is not read and the file time wins, even though it
        // matches.
        zoneRow("camera app's day-first name, order unsure", zone)
            << "Camera/03-07-2021_09-15-00.jpg" << none << "2021-07-03 09:15:00" << 0
            << "FS ModificationDate(20)=2021-07-03 09:15:00";
        // The same holds with dots between the parts.
        zoneRow("day-first name with dots, order unsure", zone)
            << "Camera/Foto_03.07.2021_09.15.00.jpg" << none << "2021-07-03 09:15:00" << 0
            << "FS ModificationDate(20)=2021-07-03 09:15:00";
        zoneRow("day-first name, either order", zone)
            << "Camera/05-07-2021_09-15-00.jpg" << none << "2021-07-05 09:15:00" << 0
            << "FS ModificationDate(20)=2021-07-05 09:15:00";
        // 23 fixes the order, so the name's date beats the 2022 file time.
        zoneRow("day-first name with dots, day after the 12th", zone)
            << "Camera/Foto_23.07.2021_09.15.00.jpg" << none << "2022-01-02 03:04:05" << 0
            << "Filename(70)=2021-07-23 09:15:00";
        // Years glued to the sign of a year and a data download's post
        // folders beat the scan's or the export's time.
        zoneRow("post of a data download", zone)
            << "media/posts/202107/17912345678901234.jpg" << none << "2024-02-03 04:05:06" << 0
            << "Folder-derived Y/M(40)=2021-07-15 12:00:00";
        // Month 13 gives no folder date, and the file time stands.
        zoneRow("post folder with no month", zone)
            << "media/posts/202113/17912345678901234.jpg" << none << "2024-02-03 04:05:06" << 0
            << "FS ModificationDate(20)=2024-02-03 04:05:06";
        // A year and month folder gives the 15th at noon, score 40.
        zoneRow("scan in a year and month folder", zone)
            << QString::fromUtf8("Scans/2001年3月 京都/scan_0001.jpg") << none << "2023-11-02 10:00:00" << 0
            << "Folder-derived Y/M(40)=2001-03-15 12:00:00";
        // A season gives only the year, mid-year at score 35.
        zoneRow("scan in a Korean year and season folder", zone)
            << QString::fromUtf8("Scans/2005년 여름/scan_0002.jpg") << none << "2023-11-02 10:00:00" << 0
            << "Folder-derived Y(35)=2005-06-15 12:00:00";
        // A year with its sign gives the same mid-year.
        zoneRow("scan in a year folder", zone)
            << QString::fromUtf8("Scans/2010年/scan_0003.jpg") << none << "2023-11-02 10:00:00" << 0
            << "Folder-derived Y(35)=2010-06-15 12:00:00";
        // 2000D gives no year, and the file time stands.
        zoneRow("camera model folder", zone)
            << "Canon EOS 2000D/IMG_0001.jpg" << none << "2019-04-05 06:07:08" << 0
            << "FS ModificationDate(20)=2019-04-05 06:07:08";
        // A camera clock reset to 1970-01-01 gives way to the file's time.
        zoneRow("camera clock at the reset", zone)
            << "DCIM/DSC_0042.jpg" << QByteArray(R"({"DateTimeOriginal":"1970:01:01 00:00:00"})")
            << "2016-08-09 10:11:12" << 0 << "FS ModificationDate(20)=2016-08-09 10:11:12";
        // DateTimeOriginal 90 s after the reset is refused, and the file time wins.
        zoneRow("camera clock 90 s after the reset", zone)
            << "DCIM/DSC_0043.jpg" << QByteArray(R"({"DateTimeOriginal":"1970:01:01 00:01:30"})")
            << "2016-08-09 10:11:12" << 0 << "FS ModificationDate(20)=2016-08-09 10:11:12";
        // Hours after the reset are refused too.
        zoneRow("camera clock hours after the reset", zone)
            << "DCIM/DSC_0044.jpg" << QByteArray(R"({"DateTimeOriginal":"1970:01:01 13:45:00"})")
            << "2019-05-06 07:08:09" << 0 << "FS ModificationDate(20)=2019-05-06 07:08:09";
        // A year the file states with a day that does not exist beats the
        // neighbours' year.
        zoneRow("impossible day in name and tags, neighbour of another year", zone)
            << "Phone/PHOTO_20230229_101010.jpg" << QByteArray(R"({"DateTimeOriginal":"2023:02:29 10:10:10"})")
            << "2023-03-01 10:10:12" << 2000 << "FS ModificationDate(20)=2023-03-01 10:10:12";
        // The messenger name's day 29 February 2023 does not exist, and neighbours of 2000 do not
        // take over the file time.
        zoneRow("impossible day in a messenger name, neighbour of another year", zone)
            << "Phone/IMG-20230229-WA0003.jpg" << none << "2023-03-01 10:10:12" << 2000
            << "FS ModificationDate(20)=2023-03-01 10:10:12";
        // With neighbours of 2023 and a file time in 2024, the neighbours' 2023 wins at mid-year.
        zoneRow("impossible day in name and tags, neighbours of its year", zone)
            << "Phone/PHOTO_20230229_101010.jpg" << QByteArray(R"({"DateTimeOriginal":"2023:02:29 10:10:10"})")
            << "2024-01-05 09:00:00" << 2023 << "Sibling-derived Y(30)=2023-06-15 12:00:00";
    }
}

void TestDatesAcrossZones::archiveFilesDecide()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, file);
    QFETCH(QByteArray, json);
    QFETCH(QString, modified);
    QFETCH(int, siblingYear);
    QFETCH(QString, expected);
    useTimeZone(zone);
    Clock::setNowOverride(utc(2026, 3, 1, 12));

    const QString root = QStringLiteral("/photos");
    const QString path = root + QLatin1Char('/') + file;
    ExifDateMap exif;
    // No JSON leaves the map empty, so no tag reaches the choice.
    if (!json.isEmpty()) {
        // A candidate from the tags is stored under the file's full path; an object that gives
        // none, such as a reset clock, leaves the map empty.
        if (const std::optional<DateCandidate> tagged =
                exifToolDateCandidate(QJsonDocument::fromJson(json).object(), false))
            exif.insert(path, *tagged);
    }
    Options network;
    network.storageIsNetwork = true; // the map, the name and the folders: no file is read
    // relativeFolderOf gives the path's folder below the root, which the folder dates are read
    // from.
    CandidateList collected =
        collectDateCandidates(path, MediaKind::image, network, relativeFolderOf(path, root), exif);
    collected.candidates.append(DateCandidate{QDateTime::fromString(modified, QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                              QStringLiteral("FS ModificationDate"), 20});
    const DateChoice choice = chooseDate(collected, Options{}, [siblingYear]() -> std::optional<int> {
        // 0 in the row means there are no neighbours, passed on as an empty optional.
        return siblingYear > 0 ? std::optional<int>(siblingYear) : std::nullopt;
    });
    QCOMPARE(candidateText(choice.chosen), expected);
}

// ---- A day that does not exist in the tags of an image on disk ----

void TestDatesAcrossZones::impossibleDayOnDisk_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("useExifTool"); // the run's ExifTool batch besides the built-in reader
    QTest::addColumn<QString>("expected");

    for (const QByteArray &zone : zones()) {
        // With tags alone, the file time is the answer under each reader's label.
        zoneRow("tags alone, built-in reader", zone) << "DSC_0042.jpg" << false
                                                     << "FS ModificationDate 2023-03-01 10:10:12";
        zoneRow("tags alone, with the batch", zone) << "DSC_0042.jpg" << true
                                                    << "ExifTool FileModifyDate 2023-03-01 10:10:12";
        // An impossible day in both name and tags still leaves the file time.
        zoneRow("name and tags, built-in reader", zone) << "PHOTO_20230229_101010.jpg" << false
                                                        << "FS ModificationDate 2023-03-01 10:10:12";
    }
}

void TestDatesAcrossZones::impossibleDayOnDisk()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, name);
    QFETCH(bool, useExifTool);
    QFETCH(QString, expected);
    if (exiftoolExecutable().isEmpty())
        QSKIP("ExifTool is not installed");
    useTimeZone(zone);

    // A phone whose clock took 2023 for a leap year, beside one photo of 2000.
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString root = tmp.path() + QStringLiteral("/src");
    const QString file = root + QStringLiteral("/Phone/") + name;
    // A neighbour in the same folder is stamped with a 2000 date; the expected results keep the
    // file's own time, so that year must not take over.
    const QString neighbour = root + QStringLiteral("/Phone/DSC_0001.jpg");
    QVERIFY(writeImage(file));
    QVERIFY(writeImage(neighbour));
    // Both DateTimeOriginal values are stamped in one call, and the row fails if it does.
    QVERIFY(stampDateTimeOriginal({{file, QStringLiteral("2023:02:29 10:10:10")},
                                   {neighbour, QStringLiteral("2000:05:06 07:08:09")}}));
    // Only the file gets this time, one day after its impossible 29 February.
    QVERIFY(setModificationTime(file, QDateTime(QDate(2023, 3, 1), QTime(10, 10, 12))));

    DecisionContext context;
    context.destinationRoot = tmp.path() + QStringLiteral("/sorted");
    // The batch reads only the file, not the neighbour.
    if (useExifTool)
        context.exif = batchReadExifTool({file}, false, 200, 30);
    Clock::setNowOverride(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
    // Default Options read the file from disk, not from the name and folders alone.
    const DecisionResult result = decideFile(file, root, Options{}, context);
    QCOMPARE(kindAndDate(result), expected);
}

// The test runs with a core application and no GUI; the moc include below is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestDatesAcrossZones)
#include "tst_datesacrosszones.moc"
