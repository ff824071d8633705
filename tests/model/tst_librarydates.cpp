// The date decision on files as users keep them: phone and messenger names,
// day and month folders, edited exports and scans, videos from trips across
// time zones, RAW+JPEG pairs, neighbours of the same year, and a clock that
// is behind. Runs with TZ=Europe/Berlin unless a row names another zone.

#include "Clock.h"
#include "DateDecision.h"
#include "DateParsing.h"
#include "ExifToolBatch.h"
#include "tst_decision_fixtures.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

using namespace fixtures;

namespace {

// "Now" of every test here: Sunday 10 March 2024, noon in Berlin.
QDateTime pinnedNow()
{
    return local(2024, 3, 10, 12, 0, 0);
}

QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

void useTimeZone(const QByteArray &zone)
{
    qputenv("TZ", zone);
    tzset();
}

QString chosenText(const DateCandidate &c)
{
    return QStringLiteral("%1(%2)=%3").arg(c.source).arg(c.score).arg(dateText(c.date));
}

// The kind and date of a decision text: "kind=K; strong=S; date=D; ...".
QString kindAndDate(const DecisionResult &result)
{
    return result.decision.section(QStringLiteral("; "), 0, 0).mid(5) + QLatin1Char(' ')
           + result.decision.section(QStringLiteral("; "), 2, 2).mid(5);
}

bool toolsPresent(bool video)
{
    return !exiftoolExecutable().isEmpty()
           && (!video || !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty());
}

// A 0.1 s clip whose container dates are the UTC time `creationTimeUtc`
// ("2022-07-12T21:30:00Z"), as phones write them.
bool writeClip(const QString &path, const QString &creationTimeUtc)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "color=c=black:s=16x16:d=0.1",
                  "-metadata", "creation_time=" + creationTimeUtc, "-pix_fmt", "yuv420p", path});
    return ffmpeg.waitForFinished(60'000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

} // namespace

class TestLibraryDates : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void confirmedDateAgainstFolderYear_data();
    void confirmedDateAgainstFolderYear();
    void editAndScanTimes_data();
    void editAndScanTimes();
    void phoneVideoWallClock_data();
    void phoneVideoWallClock();
    void phoneVideoOnDisk_data();
    void phoneVideoOnDisk();
    void rawTwinsLandTogether_data();
    void rawTwinsLandTogether();
    void weakDatesInsideTheirYear_data();
    void weakDatesInsideTheirYear();
    void dateAfterTheClock_data();
    void dateAfterTheClock();
};

void TestLibraryDates::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestLibraryDates::cleanup()
{
    Clock::setNowOverride(QDateTime());
    useTimeZone("Europe/Berlin");
}

// ---- A file name confirms a camera date; a folder year does not undo that ----

void TestLibraryDates::confirmedDateAgainstFolderYear_data()
{
    QTest::addColumn<QString>("file");      // relative to the source root
    QTest::addColumn<QDateTime>("camera");  // the ExifTool date of the file
    QTest::addColumn<QString>("expected");  // kind and date of the decision

    const QDateTime july2013 = local(2013, 7, 4, 12, 0, 0);
    QTest::newRow("name confirms the camera date in a year folder")
        << "2015/IMG_20130704_120000.jpg" << july2013 << "ExifTool DateTimeOriginal+confirmed 2013-07-04 12:00:00";
    QTest::newRow("name a few seconds after the camera date")
        << "2015/IMG_20130704_120002.jpg" << july2013 << "ExifTool DateTimeOriginal+confirmed 2013-07-04 12:00:00";
    QTest::newRow("a name that gives the day alone confirms within the day")
        << "2015/IMG-20130704-WA0001.jpg" << july2013 << "ExifTool DateTimeOriginal+confirmed 2013-07-04 12:00:00";
    // A name five hours off confirms nothing, so the folder year holds.
    QTest::newRow("a name hours away confirms nothing")
        << "2015/IMG_20130704_170000.jpg" << july2013 << "Folder-derived Y 2015-06-15 12:00:00";
    QTest::newRow("a lone camera date is still suspect")
        << "2015/IMG_0001.jpg" << july2013 << "Folder-derived Y 2015-06-15 12:00:00";
}

void TestLibraryDates::confirmedDateAgainstFolderYear()
{
    QFETCH(QString, file);
    QFETCH(QDateTime, camera);
    QFETCH(QString, expected);

    const QString root = QStringLiteral("/photos");
    const QString path = root + QLatin1Char('/') + file;
    Options options;
    options.storageIsNetwork = true; // the map and the names only: no file is read
    DecisionContext context;
    context.destinationRoot = QStringLiteral("/sorted");
    context.exif.dates.insert(path, DateCandidate{camera, QStringLiteral("ExifTool DateTimeOriginal"), 100});
    Clock::setNowOverride(pinnedNow());
    const DecisionResult result = decideFile(path, root, options, context);
    QCOMPARE(kindAndDate(result), expected);
}

// ---- Edit and scan times ----

void TestLibraryDates::editAndScanTimes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("tags"); // ExifTool assignments written into a plain JPEG
    QTest::addColumn<bool>("useExifTool"); // the run's ExifTool batch
    QTest::addColumn<QString>("expected");

    const QStringList edited{QStringLiteral("-ModifyDate=2023:03:01 10:00:00")};
    const QStringList scanned{QStringLiteral("-ModifyDate=2018:02:03 10:00:00"),
                              QStringLiteral("-XMP:DateCreated=1994:08:15 00:00:00")};
    QTest::newRow("export named by its shot, batch") << "IMG_20190704_120000.jpg" << edited << true
                                                     << "Filename 2019-07-04 12:00:00";
    QTest::newRow("export named by its shot, native reader only")
        << "IMG_20190704_120000.jpg" << edited << false << "Filename 2019-07-04 12:00:00";
    QTest::newRow("scan with an XMP creation date") << "scan_0042.jpg" << scanned << true
                                                    << "ExifTool XMP:DateCreated 1994-08-15 00:00:00";
    // Where the edit time is the only date, it is still used.
    QTest::newRow("edit time alone") << "DSC_0001.jpg" << edited << true << "EXIF TIFF DateTime 2023-03-01 10:00:00";
}

void TestLibraryDates::editAndScanTimes()
{
    QFETCH(QString, name);
    QFETCH(QStringList, tags);
    QFETCH(bool, useExifTool);
    QFETCH(QString, expected);
    if (!toolsPresent(false))
        QSKIP("ExifTool is not installed");

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString file = tmp.path() + QStringLiteral("/Exports/") + name;
    QVERIFY(writeImage(file));
    QVERIFY(exiftool(QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original")} + tags + QStringList{file}));
    QVERIFY(setModificationTime(file, local(2023, 5, 5, 5, 5, 5)));

    DecisionContext context;
    context.destinationRoot = tmp.path() + QStringLiteral("/sorted");
    if (useExifTool)
        context.exif = batchReadExifTool({file}, false, 200, 30);
    Clock::setNowOverride(local(2024, 3, 10, 12, 0, 0));
    const DecisionResult result = decideFile(file, tmp.path(), Options{}, context);
    QCOMPARE(kindAndDate(result), expected);
}

// ---- Phone videos: the name is the wall clock where the video was shot ----

void TestLibraryDates::phoneVideoWallClock_data()
{
    QTest::addColumn<QByteArray>("zone");      // the sorting machine's zone
    QTest::addColumn<QString>("name");         // the file name without extension
    QTest::addColumn<QDateTime>("container");  // the container's UTC date
    QTest::addColumn<QString>("label");        // of the container candidate
    QTest::addColumn<int>("score");
    QTest::addColumn<QString>("chosen");

    const QDateTime lisbon = utc(2022, 7, 12, 21, 30); // shot at 22:30 in Lisbon
    const QDateTime tokyo = utc(2020, 1, 1, 4, 0);     // shot at 13:00 in Tokyo
    const QString media = QStringLiteral("ExifTool MediaCreateDate");
    QTest::newRow("Lisbon clip sorted in New York")
        << QByteArray("America/New_York") << "VID_20220712_223000" << lisbon << media << 90
        << "ExifTool MediaCreateDate+confirmed(98)=2022-07-12 22:30:00";
    QTest::newRow("Lisbon clip sorted in Tokyo")
        << QByteArray("Asia/Tokyo") << "VID_20220712_223000" << lisbon << media << 90
        << "ExifTool MediaCreateDate+confirmed(98)=2022-07-12 22:30:00";
    QTest::newRow("Lisbon clip sorted in Berlin")
        << QByteArray("Europe/Berlin") << "VID_20220712_223000" << lisbon << media << 90
        << "ExifTool MediaCreateDate+confirmed(98)=2022-07-12 22:30:00";
    QTest::newRow("Tokyo clip sorted in New York stays in its year")
        << QByteArray("America/New_York") << "20200101_130000" << tokyo << media << 90
        << "ExifTool MediaCreateDate+confirmed(98)=2020-01-01 13:00:00";
    QTest::newRow("native container date")
        << QByteArray("America/New_York") << "VID_20220712_223000" << lisbon
        << "AVFoundation commonCreationDate" << 75 << "AVFoundation commonCreationDate(75)=2022-07-12 22:30:00";
    QTest::newRow("Nepal's quarter-hour zone")
        << QByteArray("Europe/Berlin") << "VID_20220713_031500" << lisbon << media << 90
        << "ExifTool MediaCreateDate+confirmed(98)=2022-07-13 03:15:00";
    // A name with the container's own digits is the wall clock of a camera
    // that writes its local time as UTC; a name without a time keeps its day
    // and reads the container in this machine's zone, which is on that day.
    QTest::newRow("name equal to the UTC digits")
        << QByteArray("America/New_York") << "VID_20220712_213000" << lisbon << media << 90
        << "ExifTool MediaCreateDate+confirmed(98)=2022-07-12 21:30:00";
    QTest::newRow("name without a time")
        << QByteArray("America/New_York") << "VID-20220712-WA0003" << lisbon << media << 90
        << "ExifTool MediaCreateDate+confirmed(98)=2022-07-12 17:30:00";
    // Off any zone: the conversion to this machine's zone stands, and only a
    // name to the minute confirms.
    QTest::newRow("name seven minutes off the hour")
        << QByteArray("America/New_York") << "VID_20220712_223700" << lisbon << media << 90
        << "ExifTool MediaCreateDate(90)=2022-07-12 17:30:00";
    QTest::newRow("name more than 14 hours away")
        << QByteArray("America/New_York") << "VID_20220713_120000" << lisbon << media << 90
        << "ExifTool MediaCreateDate(90)=2022-07-12 17:30:00";
}

void TestLibraryDates::phoneVideoWallClock()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, name);
    QFETCH(QDateTime, container);
    QFETCH(QString, label);
    QFETCH(int, score);
    QFETCH(QString, chosen);

    useTimeZone(zone);
    const std::optional<DateCandidate> named = filenameDateCandidate(name);
    QVERIFY(named);
    CandidateList collected;
    collected.candidates = {DateCandidate{container.toLocalTime(), label, score, DateCandidate::Reading::utc}, *named};
    Options options;
    options.storageIsNetwork = true;
    const DateChoice choice = chooseDate(collected, options, {});
    QCOMPARE(chosenText(choice.chosen), chosen);
}

void TestLibraryDates::phoneVideoOnDisk_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<bool>("network");
    QTest::addColumn<bool>("useExifTool");
    QTest::addColumn<QString>("expected");

    const QString batch = QStringLiteral("ExifTool MediaCreateDate+confirmed 2022-07-12 22:30:00");
    QTest::newRow("sorted in Berlin") << QByteArray("Europe/Berlin") << false << true << batch;
    QTest::newRow("sorted in New York") << QByteArray("America/New_York") << false << true << batch;
    QTest::newRow("sorted in Tokyo, network storage") << QByteArray("Asia/Tokyo") << true << true << batch;
    QTest::newRow("sorted in New York, container read without ExifTool")
        << QByteArray("America/New_York") << false << false << "AVFoundation commonCreationDate 2022-07-12 22:30:00";
}

void TestLibraryDates::phoneVideoOnDisk()
{
    QFETCH(QByteArray, zone);
    QFETCH(bool, network);
    QFETCH(bool, useExifTool);
    QFETCH(QString, expected);
    if (!toolsPresent(true))
        QSKIP("ExifTool or ffmpeg is not installed");

    // Shot at 22:30 in Lisbon: the container holds 21:30 UTC.
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString clip = tmp.path() + QStringLiteral("/Camera/VID_20220712_223000.mp4");
    QVERIFY(writeClip(clip, QStringLiteral("2022-07-12T21:30:00Z")));

    useTimeZone(zone);
    Options options;
    options.storageIsNetwork = network;
    DecisionContext context;
    context.destinationRoot = tmp.path() + QStringLiteral("/sorted");
    if (useExifTool)
        context.exif = batchReadExifTool({clip}, true, 100, 120);
    Clock::setNowOverride(local(2024, 3, 10, 12, 0, 0));
    const DecisionResult result = decideFile(clip, tmp.path(), options, context);
    QCOMPARE(kindAndDate(result), expected);
    QVERIFY2(result.finalDest.endsWith(QStringLiteral("/2022/07 - July/2022-07-12_223000_VID_20220712_223000.mp4")),
             qPrintable(result.finalDest));
}

// ---- RAW+JPEG pairs ----

void TestLibraryDates::rawTwinsLandTogether_data()
{
    QTest::addColumn<QString>("order");   // "jpeg first", "raw first" or "raw moved first"
    QTest::addColumn<bool>("keepPairs");  // the decisions know the pair
    QTest::addColumn<QString>("raw");     // kind and date of the RAW file
    QTest::addColumn<QString>("jpeg");    // kind and date of the JPEG

    const QString camera = QStringLiteral("ExifTool DateTimeOriginal 2018-05-05 10:00:00");
    const QString twin = QStringLiteral("RAW twin 2018-05-05 10:00:00");
    QTest::newRow("JPEG decided first") << "jpeg first" << true << camera << twin;
    QTest::newRow("RAW decided first") << "raw first" << true << camera << twin;
    QTest::newRow("RAW moved away before the JPEG") << "raw moved first" << true << camera << twin;
    // Without the pair the JPEG gets the neighbours' year.
    QTest::newRow("pair not kept together") << "jpeg first" << false << camera
                                            << "Sibling-derived Y 2018-06-15 12:00:00";
}

void TestLibraryDates::rawTwinsLandTogether()
{
    QFETCH(QString, order);
    QFETCH(bool, keepPairs);
    QFETCH(QString, raw);
    QFETCH(QString, jpeg);
    if (!toolsPresent(false))
        QSKIP("ExifTool is not installed");

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString card = tmp.path() + QStringLiteral("/Card");
    const QString rawFile = card + QStringLiteral("/IMG_1.CR2");
    const QString jpegFile = card + QStringLiteral("/IMG_1.JPG");
    QVERIFY(writeText(rawFile, "raw bytes the readers do not know"));
    QVERIFY(writeImage(jpegFile));
    QVERIFY(writeImage(card + QStringLiteral("/IMG_2.JPG")));
    QVERIFY(writeImage(card + QStringLiteral("/IMG_3.JPG")));
    QVERIFY(stampDateTimeOriginal({{card + QStringLiteral("/IMG_2.JPG"), QStringLiteral("2018:09:01 10:00:00")},
                                   {card + QStringLiteral("/IMG_3.JPG"), QStringLiteral("2018:09:02 10:00:00")}}));
    for (const QString &file : {rawFile, jpegFile})
        QVERIFY(setModificationTime(file, local(2021, 1, 1, 8, 0, 0)));

    DecisionContext context;
    context.destinationRoot = tmp.path() + QStringLiteral("/sorted");
    // The RAW file's EXIF as the run's ExifTool batch read it.
    context.exif.dates.insert(rawFile, DateCandidate{local(2018, 5, 5, 10, 0, 0),
                                                     QStringLiteral("ExifTool DateTimeOriginal"), 100});
    if (keepPairs)
        context.rawJpegTwins = {{rawFile, {jpegFile}}, {jpegFile, {rawFile}}};
    Clock::setNowOverride(pinnedNow());
    const Options options;

    DecisionResult rawResult;
    DecisionResult jpegResult;
    if (order == QLatin1String("jpeg first")) {
        jpegResult = decideFile(jpegFile, tmp.path(), options, context);
        rawResult = decideFile(rawFile, tmp.path(), options, context);
    } else {
        rawResult = decideFile(rawFile, tmp.path(), options, context);
        if (order == QLatin1String("raw moved first")) {
            QVERIFY(QFile::remove(rawFile));
            context.exif.dates.remove(rawFile); // the map holds nothing a move would keep valid
        }
        jpegResult = decideFile(jpegFile, tmp.path(), options, context);
    }
    QCOMPARE(kindAndDate(rawResult), raw);
    QCOMPARE(kindAndDate(jpegResult), jpeg);
    QCOMPARE(jpegResult.isStrongDate, keepPairs);
}

// ---- Weak dates inside the year of their folder or of their neighbours ----

void TestLibraryDates::weakDatesInsideTheirYear_data()
{
    QTest::addColumn<QString>("folder");           // of the file, relative to the source root
    QTest::addColumn<QDateTime>("modified");       // the file's modification time
    QTest::addColumn<QStringList>("neighbours");   // EXIF dates of JPEGs beside it
    QTest::addColumn<QString>("expected");         // kind and date
    QTest::addColumn<QString>("month");            // the month folder under the destination root
    QTest::addColumn<QString>("name");             // the destination's file name

    const QDateTime july21 = local(2019, 7, 21, 12, 0, 0);
    const QDateTime july4 = local(2019, 7, 4, 15, 0, 0);
    const QDateTime other = local(2021, 1, 1, 8, 0, 0);
    const QStringList neighbours2019{QStringLiteral("2019:07:04 10:00:00"), QStringLiteral("2019:07:04 11:00:00")};

    QTest::newRow("year folder, file date inside the year")
        << "2019 Summer Trip" << july21 << QStringList() << "Folder-derived Y+FS ModificationDate 2019-07-21 12:00:00"
        << "2019/07 - July" << "2019-07-21_120000_notes.png";
    QTest::newRow("year folder, file date of another year")
        << "2019 Summer Trip" << other << QStringList() << "Folder-derived Y 2019-06-15 12:00:00"
        << "2019/06 - June" << "2019-06-15_120000_notes.png";
    QTest::newRow("day folder, file date on its day")
        << "2019/2019-07-04" << july4 << QStringList() << "Folder-derived Y/M/D+FS ModificationDate 2019-07-04 15:00:00"
        << "2019/07 - July" << "2019-07-04_150000_notes.png";
    // A folder that states its day gives that day, never a guessed one.
    QTest::newRow("day folder, file date of another month")
        << "2019/2019-07-04" << local(2019, 9, 1, 8, 0, 0) << QStringList() << "Folder-derived Y/M/D 2019-07-04 12:00:00"
        << "2019/07 - July" << "2019-07-04_120000_notes.png";
    QTest::newRow("day folder, file date of another day of its month")
        << "2019/2019-07-04" << local(2019, 7, 20, 8, 0, 0) << QStringList() << "Folder-derived Y/M/D 2019-07-04 12:00:00"
        << "2019/07 - July" << "2019-07-04_120000_notes.png";
    QTest::newRow("day folder and an event") << "2019-08-04 Maya's birthday" << other << QStringList()
                                             << "Folder-derived Y/M/D 2019-08-04 12:00:00"
                                             << "2019/08 - August" << "2019-08-04_120000_notes.png";
    QTest::newRow("sorted month folder") << "2019/07 - July/Lisbon" << other << QStringList()
                                         << "Folder-derived Y/M 2019-07-15 12:00:00"
                                         << "2019/07 - July" << "2019-07-15_120000_notes.png";
    // A folder named after a phone gives no year to beat the file's own time.
    QTest::newRow("phone model folder") << "iPhone 14 Pro" << july4 << QStringList()
                                        << "FS ModificationDate 2019-07-04 15:00:00"
                                        << "2019/07 - July" << "2019-07-04_150000_notes.png";
    QTest::newRow("neighbours of the same year") << "Screens" << july4 << neighbours2019
                                                 << "Sibling-derived Y+FS ModificationDate 2019-07-04 15:00:00"
                                                 << "2019/07 - July" << "2019-07-04_150000_notes.png";
    QTest::newRow("neighbours of another year") << "Screens" << other << neighbours2019
                                                << "Sibling-derived Y 2019-06-15 12:00:00"
                                                << "2019/06 - June" << "2019-06-15_120000_notes.png";
}

void TestLibraryDates::weakDatesInsideTheirYear()
{
    QFETCH(QString, folder);
    QFETCH(QDateTime, modified);
    QFETCH(QStringList, neighbours);
    QFETCH(QString, expected);
    QFETCH(QString, month);
    QFETCH(QString, name);
    if (!neighbours.isEmpty() && !toolsPresent(false))
        QSKIP("ExifTool is not installed");

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString root = tmp.path() + QStringLiteral("/src");
    const QString dir = root + QLatin1Char('/') + folder;
    const QString file = dir + QStringLiteral("/notes.png");
    QVERIFY(writeImage(file));
    QVERIFY(setModificationTime(file, modified));
    QList<QPair<QString, QString>> stamps;
    for (qsizetype i = 0; i < neighbours.size(); ++i) {
        const QString photo = dir + QStringLiteral("/DSC_%1.jpg").arg(i);
        QVERIFY(writeImage(photo));
        stamps.append({photo, neighbours.at(i)});
    }
    if (!stamps.isEmpty())
        QVERIFY(stampDateTimeOriginal(stamps));

    DecisionContext context;
    context.destinationRoot = tmp.path() + QStringLiteral("/sorted");
    Clock::setNowOverride(pinnedNow());
    const DecisionResult result = decideFile(file, root, Options{}, context);
    QCOMPARE(kindAndDate(result), expected);
    QVERIFY2(result.finalDest.startsWith(context.destinationRoot + QLatin1Char('/') + month + QLatin1Char('/')),
             qPrintable(result.finalDest));
    QCOMPARE(QFileInfo(result.finalDest).fileName(), name);
}

// ---- A clock behind the shots ----

void TestLibraryDates::dateAfterTheClock_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("note"); // empty: none

    // Now is 2024-03-10 12:00:00.
    QTest::newRow("shot tomorrow morning")
        << "IMG_20240311_090000.jpg" << "Filename 2024-03-11 09:00:00"
        << "⚠ clock: IMG_20240311_090000.jpg is dated 2024-03-11 09:00:00, after this computer's clock "
           "(2024-03-10 12:00:00); the date is kept";
    QTest::newRow("shot a day and a half ahead")
        << "IMG_20240311_235959.jpg" << "Filename 2024-03-11 23:59:59"
        << "⚠ clock: IMG_20240311_235959.jpg is dated 2024-03-11 23:59:59, after this computer's clock "
           "(2024-03-10 12:00:00); the date is kept";
    QTest::newRow("two days ahead is no date") << "IMG_20240312_120000.jpg" << "Fallback Now 2024-03-10 12:00:00"
                                               << "";
    QTest::newRow("shot before now") << "IMG_20240310_115959.jpg" << "Filename 2024-03-10 11:59:59" << "";
}

void TestLibraryDates::dateAfterTheClock()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QFETCH(QString, note);

    Options options;
    options.storageIsNetwork = true; // the name alone
    DecisionContext context;
    context.destinationRoot = QStringLiteral("/sorted");
    Clock::setNowOverride(pinnedNow());
    const DecisionResult result = decideFile(QStringLiteral("/card/") + name, QStringLiteral("/card"), options, context);
    QCOMPARE(kindAndDate(result), expected);
    QCOMPARE(result.clockNote, note);
}

QTEST_GUILESS_MAIN(TestLibraryDates)
#include "tst_librarydates.moc"
