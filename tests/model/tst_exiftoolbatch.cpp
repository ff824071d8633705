// The ExifTool batch reader: the JSON-to-maps step as tables, chunking,
// progress and cancellation with an injected runner, and one end-to-end run
// through a fake tool that checks the whole command line of a chunk.

#include "ExifTool.h"
#include "ExifToolBatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <cerrno>
#include <csignal>

using JsonResult = std::optional<QList<QJsonObject>>;

namespace {

// Tests the ExifTool batch reader from both ends. Table-driven cases feed single JSON objects to
// the date, camera and map-building functions. The batch tests give batchReadExifTool a runner
// lambda that records each chunk's arguments and returns canned objects or nullopt, so chunk
// sizes, progress reports, cancel polling and retry counts are checked without starting a process.
// The remaining tests replace the command with a perl script through overrideExifToolCommand and
// then call clearExifToolCommandOverride, so later tests get the normal command again.
QJsonObject object(const QByteArray &json)
{
    // A text that is not a JSON object yields an empty QJsonObject, the same value objectsIntoMaps
    // passes in directly to check that such entries are skipped.
    return QJsonDocument::fromJson(json).object();
}

// Expected dates are in the machine's local zone. For example, a zoneless ExifTool text of
// 2019:03:02 11:12:13 must compare equal to local(2019, 3, 2, 11, 12, 13).
QDateTime local(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// The paths never have to exist, because the injected runners never touch the disk. The index is
// padded to four digits, so i = 7 gives /photos/IMG_0007.jpg and the names stay distinct and in
// sorted order.
QStringList fileList(int count)
{
    QStringList files;
    for (int i = 0; i < count; ++i)
        files.append(QStringLiteral("/photos/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
    return files;
}

// The paths of one chunk: the arguments after the tag arguments.
QStringList chunkPaths(const QStringList &args, bool isVideo)
{
    // The runner's arguments begin with exactly the tag arguments for the same isVideo, as
    // chunksAndProgress checks, so skipping that many leaves only the paths.
    return args.mid(exifToolBatchTagArguments(isVideo).size());
}

// An answer with a date and a camera for every path of the chunk.
QList<QJsonObject> answerFor(const QStringList &paths)
{
    // Each object echoes its path as SourceFile and carries a zoneless DateTimeOriginal and a
    // Model. Every file handed in therefore comes back with both a date and a camera, keyed by the
    // path it was given.
    QList<QJsonObject> objects;
    for (const QString &path : paths)
        objects.append(QJsonObject{{"SourceFile", path},
                                   {"DateTimeOriginal", "2020:01:02 03:04:05"},
                                   {"Model", "Cam"}});
    return objects;
}

} // namespace

// Each slot is one Qt Test case. A slot with a _data twin runs once per row added there, reading
// the columns back with QFETCH.
class TestExifToolBatch : public QObject {
    Q_OBJECT

private slots:
    void dateCandidate_data();
    void dateCandidate();
    void videoCaptureDate_data();
    void videoCaptureDate();
    void cameraName_data();
    void cameraName();
    void objectsIntoMaps();

    // These batch tests pass an injected runner, so no process is started.
    void chunksAndProgress();
    void cancelledBeforeSecondChunk();
    void failedChunkStillCounts();
    void failedChunkIsReadAgainInHalves_data();
    void failedChunkIsReadAgainInHalves();
    void onlyRegularFilesReachTheTool();
    void emptyListRunsNothing();
    void mapsShareTheTextsTheyRepeat();

    // commandLineThroughFakeTool and the three tests after stuckFileCostsAtMostTwoTimeOuts run
    // perl as the tool and skip where /usr/bin/perl is missing.
    void commandLineThroughFakeTool_data();
    void commandLineThroughFakeTool();

    void stuckFileCostsAtMostTwoTimeOuts_data();
    void stuckFileCostsAtMostTwoTimeOuts();
    void stuckFileThroughFakeTool();
    void cancelStopsTheRunningTool();
    void linkSwappedInWhileTheToolRunsIsNotRead_data();
    void linkSwappedInWhileTheToolRunsIsNotRead();
};

void TestExifToolBatch::dateCandidate_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("isVideo");
    QTest::addColumn<QString>("label"); // empty: no candidate
    QTest::addColumn<int>("score");
    QTest::addColumn<QDateTime>("date");

    // The label names the key that won and the score is its rank. DateTimeOriginal wins with 100
    // even though CreateDate is present.
    QTest::newRow("DateTimeOriginal")
        << QByteArray(R"({"SourceFile":"/a","DateTimeOriginal":"2019:03:02 11:12:13","CreateDate":"2018:01:01 00:00:00"})")
        << false << "ExifTool DateTimeOriginal" << 100 << local(2019, 3, 2, 11, 12, 13);
    // An unparsable value does not end the search: the next key in the table is tried.
    QTest::newRow("unreadable DateTimeOriginal falls to CreateDate")
        << QByteArray(R"({"DateTimeOriginal":"garbage","CreateDate":"2018:05:06 07:08:09"})")
        << false << "ExifTool CreateDate" << 90 << local(2018, 5, 6, 7, 8, 9);
    QTest::newRow("zero date falls to the next key")
        << QByteArray(R"({"DateTimeOriginal":"0000:00:00 00:00:00","DateTimeDigitized":"2017:02:03 04:05:06"})")
        << false << "ExifTool DateTimeDigitized" << 90 << local(2017, 2, 3, 4, 5, 6);
    // FileModifyDate is taken only when nothing better exists, scoring 20.
    QTest::newRow("only FileModifyDate")
        << QByteArray(R"({"FileModifyDate":"2021:11:12 13:14:15"})")
        << false << "ExifTool FileModifyDate" << 20 << local(2021, 11, 12, 13, 14, 15);
    // ExifTool prints a tag asked for with its group under the tag name alone.
    QTest::newRow("image: table order over JSON order")
        << QByteArray(R"({"FileModifyDate":"2021:11:12 13:14:15","DateCreated":"2016:01:01 10:00:00"})")
        << false << "ExifTool XMP:DateCreated" << 85 << local(2016, 1, 1, 10, 0, 0);
    QTest::newRow("XMP DateCreated alone")
        << QByteArray(R"({"SourceFile":"/a.jpg","DateCreated":"2014:04:04 04:04:04"})")
        << false << "ExifTool XMP:DateCreated" << 85 << local(2014, 4, 4, 4, 4, 4);
    // Only bare tag names are looked up, so a group-prefixed key in the JSON yields no candidate
    // at all.
    QTest::newRow("a key spelled with its group is not ExifTool's")
        << QByteArray(R"({"EXIF:DateTimeOriginal":"2014:04:04 04:04:04"})") << false << "" << 0 << QDateTime();
    // An image date before 1970 is passed over just like the zero date.
    QTest::newRow("image: date before 1970 falls to the next key")
        << QByteArray(R"({"DateTimeOriginal":"1904:01:01 00:00:00","CreateDate":"2018:05:06 07:08:09"})")
        << false << "ExifTool CreateDate" << 90 << local(2018, 5, 6, 7, 8, 9);
    QTest::newRow("key in other case does not match")
        << QByteArray(R"({"datetimeoriginal":"2014:04:04 04:04:04"})") << false << "" << 0 << QDateTime();
    // Neither a number under DateTimeOriginal nor an array under CreateDate is read as a date.
    // Compare this with the numeric XMP year two rows below, which is accepted for DateCreated.
    QTest::newRow("number instead of text")
        << QByteArray(R"({"DateTimeOriginal":2019,"CreateDate":["2019:01:01 00:00:00"]})")
        << false << "" << 0 << QDateTime();
    // XMP may type a year alone (printed as a number) or a year and month:
    // the middle of it, below any later full date but the file's own time.
    QTest::newRow("typed XMP year")
        << QByteArray(R"({"DateCreated":1962,"FileModifyDate":"2024:01:02 03:04:05"})")
        << false << "ExifTool XMP:DateCreated" << 35 << local(1962, 6, 15, 12, 0, 0);
    // With the previous row: 1962 alone becomes 15 June 1962 at noon with score 35, and 1962:07
    // becomes 15 July at noon with 40. Both outrank FileModifyDate's 20.
    QTest::newRow("typed XMP year and month")
        << QByteArray(R"({"DateCreated":"1962:07","FileModifyDate":"2024:01:02 03:04:05"})")
        << false << "ExifTool XMP:DateCreated" << 40 << local(1962, 7, 15, 12, 0, 0);
    // CreateDate holding the bare number 1985 is not used, and the full XMP DateCreated wins with
    // its usual 85.
    QTest::newRow("typed XMP year gives way to a later full XMP date")
        << QByteArray(R"({"CreateDate":1985,"DateCreated":"1985:07:04 10:00:00"})")
        << false << "ExifTool XMP:DateCreated" << 85 << local(1985, 7, 4, 10, 0, 0);
    // Month 13 gives no candidate even though the year alone would be valid.
    QTest::newRow("typed month that does not exist")
        << QByteArray(R"({"DateCreated":"1962:13"})") << false << "" << 0 << QDateTime();
    // A zoneless CreationDate listed first still loses to MediaCreateDate at 90. For videos the
    // table order decides, not the JSON order.
    QTest::newRow("video: MediaCreateDate over CreationDate listed first")
        << QByteArray(R"({"CreationDate":"2020:06:01 09:00:00","MediaCreateDate":"2020:06:01 10:00:00"})")
        << true << "ExifTool MediaCreateDate" << 90 << local(2020, 6, 1, 10, 0, 0);
    // The key spelled QuickTime:CreateDate is ignored like any group-prefixed key, so
    // TrackCreateDate wins with 85.
    QTest::newRow("video: TrackCreateDate before QuickTime:CreateDate")
        << QByteArray(R"({"QuickTime:CreateDate":"2020:06:01 08:00:00","TrackCreateDate":"2020:06:01 07:00:00"})")
        << true << "ExifTool TrackCreateDate" << 85 << local(2020, 6, 1, 7, 0, 0);
    QTest::newRow("video: only ModifyDate")
        << QByteArray(R"({"ModifyDate":"2020:06:01 08:00:00"})")
        << true << "ExifTool ModifyDate" << 30 << local(2020, 6, 1, 8, 0, 0);
    QTest::newRow("video: DateTimeOriginal before ModifyDate")
        << QByteArray(R"({"ModifyDate":"2021:06:01 08:00:00","DateTimeOriginal":"2020:06:01 08:00:00"})")
        << true << "ExifTool DateTimeOriginal" << 85 << local(2020, 6, 1, 8, 0, 0);
    // The AVI RIFF date holds only a day here, so the expected time is midnight. Its score of 80
    // beats the file's own time.
    QTest::newRow("video: AVI's RIFF day before the file's own time")
        << QByteArray(R"({"FileModifyDate":"2021:06:01 08:00:00","DateCreated":"2008:08:02"})")
        << true << "ExifTool RIFF:DateCreated" << 80 << local(2008, 8, 2, 0, 0, 0);
    QTest::newRow("video: AVI's RIFF date and time")
        << QByteArray(R"({"DateCreated":"2008:08:02 10:11:12"})")
        << true << "ExifTool RIFF:DateCreated" << 80 << local(2008, 8, 2, 10, 11, 12);
    // DateTimeDigitized is read for images only, so a video holding nothing else has no candidate.
    QTest::newRow("video ignores image-only keys")
        << QByteArray(R"({"DateTimeDigitized":"2020:06:01 08:00:00"})") << true << "" << 0 << QDateTime();
    // Zones (the tests run in Berlin).
    QTest::newRow("video: AVCHD clip with an offset keeps its wall clock")
        << QByteArray(R"({"SourceFile":"/c/00001.MTS","DateTimeOriginal":"2008:12:31 23:16:24+01:00"})")
        << true << "ExifTool DateTimeOriginal" << 85 << local(2008, 12, 31, 23, 16, 24);
    // With the row above: the offset in the text is dropped and the digits are kept as the local
    // wall clock, whether the offset is +01:00 or -08:00.
    QTest::newRow("video: offset far from here keeps its wall clock")
        << QByteArray(R"({"DateTimeOriginal":"2008:12:31 23:16:24-08:00"})")
        << true << "ExifTool DateTimeOriginal" << 85 << local(2008, 12, 31, 23, 16, 24);
    // A trailing Z is converted. 21:17:48 UTC in February is 22:17:48 in Berlin at +01:00.
    QTest::newRow("video: Matroska date in UTC is converted")
        << QByteArray(R"({"DateTimeOriginal":"2010:02:03 21:17:48Z"})")
        << true << "ExifTool DateTimeOriginal" << 85 << local(2010, 2, 3, 22, 17, 48);
    // MediaCreateDate 16:05+01:00 and CreationDate 00:05+09:00 on the next day are both 15:05 UTC.
    // The zoned CreationDate wins and keeps its own wall clock, 00:05 on 1 January.
    QTest::newRow("video: zoned CreationDate beats UTC MediaCreateDate of the same moment")
        << QByteArray(R"({"MediaCreateDate":"2023:12:31 16:05:00+01:00","CreationDate":"2024:01:01 00:05:00+09:00"})")
        << true << "ExifTool CreationDate" << 90 << local(2024, 1, 1, 0, 5, 0);
    // Here MediaCreateDate is 15:25 UTC, twenty minutes after CreationDate's 15:05 UTC. The
    // earlier zoned time still wins.
    QTest::newRow("video: zoned start of a recording beats its UTC end")
        << QByteArray(R"({"MediaCreateDate":"2023:12:31 16:25:00+01:00","CreationDate":"2024:01:01 00:05:00+09:00"})")
        << true << "ExifTool CreationDate" << 90 << local(2024, 1, 1, 0, 5, 0);
    // A CreationDate half a year before the container date still wins at 90.
    QTest::newRow("video: zoned capture long before the container's date wins")
        << QByteArray(R"({"MediaCreateDate":"2023:12:31 16:05:00+01:00","CreationDate":"2023:06:01 00:05:00+09:00"})")
        << true << "ExifTool CreationDate" << 90 << local(2023, 6, 1, 0, 5, 0);
    // Without a CreationDate, MediaCreateDate wins. Its 16:05+01:00 is already Berlin winter time,
    // so the digits stay 16:05.
    QTest::newRow("video: QuickTime dates alone keep their local time")
        << QByteArray(R"({"MediaCreateDate":"2023:12:31 16:05:00+01:00","CreateDate":"2023:12:31 16:05:00+01:00"})")
        << true << "ExifTool MediaCreateDate" << 90 << local(2023, 12, 31, 16, 5, 0);
    // The zero MediaCreateDate is skipped. CreationDate then wins with 80, where beside a readable
    // MediaCreateDate it scored 90.
    QTest::newRow("video: zero MediaCreateDate beside a good CreationDate")
        << QByteArray(R"({"MediaCreateDate":"0000:00:00 00:00:00","CreationDate":"2022:08:09 10:11:12+02:00"})")
        << true << "ExifTool CreationDate" << 80 << local(2022, 8, 9, 10, 11, 12);
    // The 1904 QuickTime epoch counts as no date, just like the zero date in the row above.
    QTest::newRow("video: QuickTime epoch beside a good CreationDate")
        << QByteArray(R"({"MediaCreateDate":"1904:01:01 00:00:00Z","CreationDate":"2022:08:09 10:11:12+02:00"})")
        << true << "ExifTool CreationDate" << 80 << local(2022, 8, 9, 10, 11, 12);
    // MediaCreateDate is read for videos only.
    QTest::newRow("image ignores video keys")
        << QByteArray(R"({"MediaCreateDate":"2020:06:01 08:00:00"})") << false << "" << 0 << QDateTime();
}

void TestExifToolBatch::dateCandidate()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, isVideo);
    QFETCH(QString, label);
    QFETCH(int, score);
    QFETCH(QDateTime, date);

    const std::optional<DateCandidate> candidate = exifToolDateCandidate(object(json), isVideo);
    // An empty label in the row means no candidate is expected. The fields are compared only when
    // one exists.
    QCOMPARE(candidate.has_value(), !label.isEmpty());
    if (candidate) {
        QCOMPARE(candidate->source, label);
        QCOMPARE(candidate->score, score);
        QCOMPARE(candidate->date, date);
    }
}

void TestExifToolBatch::videoCaptureDate_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("score");
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<bool>("utc"); // the date is a container's UTC time

    // QuickTime dates arrive in this machine's zone (Berlin, +02:00 in
    // summer); they are stored in UTC.
    QTest::newRow("trimmed phone clip: the capture beats the export")
        << QByteArray(R"({"MediaCreateDate":"2021:08:10 14:00:00+02:00","CreateDate":"2021:08:10 14:00:00+02:00",)"
                      R"("CreationDate":"2021:07:04 18:22:05-04:00"})")
        << "ExifTool CreationDate" << 90 << local(2021, 7, 4, 18, 22, 5) << false;
    // CreationDate 18:30 lies four and a half hours after MediaCreateDate's 14:00 at the same
    // +02:00, so it is not taken as the capture. The container's reading wins with utc set.
    QTest::newRow("zoned date hours after the container's is no capture")
        << QByteArray(R"({"MediaCreateDate":"2021:08:10 14:00:00+02:00","CreationDate":"2021:08:10 18:30:00+02:00"})")
        << "ExifTool MediaCreateDate" << 90 << local(2021, 8, 10, 14, 0, 0) << true;
    // A camera's DateTimeOriginal without zone is its wall clock: used when
    // it lies whole quarter hours from the UTC reading.
    QTest::newRow("camera clip shot at 11:00 in Los Angeles")
        << QByteArray(R"({"MediaCreateDate":"2021:07:04 20:00:00+02:00","DateTimeOriginal":"2021:07:04 11:00:00"})")
        << "ExifTool DateTimeOriginal" << 90 << local(2021, 7, 4, 11, 0, 0) << false;
    // MediaCreateDate 08:00+02:00 is 06:00 UTC. The zoneless 11:45 differs from it by 5:45, a
    // whole number of quarter hours (23), so it is taken as the camera's wall clock.
    QTest::newRow("camera clip shot in Kathmandu")
        << QByteArray(R"({"MediaCreateDate":"2021:07:04 08:00:00+02:00","DateTimeOriginal":"2021:07:04 11:45:00"})")
        << "ExifTool DateTimeOriginal" << 90 << local(2021, 7, 4, 11, 45, 0) << false;
    // A camera that writes its local time into the container as if it were
    // UTC: the same digits are its wall clock.
    QTest::newRow("camera clock equal to the UTC reading")
        << QByteArray(R"({"MediaCreateDate":"2021:07:04 13:00:00+02:00","DateTimeOriginal":"2021:07:04 11:00:00"})")
        << "ExifTool DateTimeOriginal" << 90 << local(2021, 7, 4, 11, 0, 0) << false;
    // 20:00+02:00 is 18:00 UTC, and 11:07 is 6:53 away from it, which is not a multiple of fifteen
    // minutes. The container's UTC reading is used instead.
    QTest::newRow("camera clock off any zone")
        << QByteArray(R"({"MediaCreateDate":"2021:07:04 20:00:00+02:00","DateTimeOriginal":"2021:07:04 11:07:00"})")
        << "ExifTool MediaCreateDate" << 90 << local(2021, 7, 4, 20, 0, 0) << true;
    // 18:00 UTC on the 4th and 09:00 on the 5th are fifteen hours apart, beyond the fourteen
    // allowed, so the camera clock is rejected.
    QTest::newRow("camera clock more than 14 hours away")
        << QByteArray(R"({"MediaCreateDate":"2021:07:04 20:00:00+02:00","DateTimeOriginal":"2021:07:05 09:00:00"})")
        << "ExifTool MediaCreateDate" << 90 << local(2021, 7, 4, 20, 0, 0) << true;
    // The file's own time stands in for a container without dates.
    QTest::newRow("file time alone")
        << QByteArray(R"({"FileModifyDate":"2021:07:04 20:00:00+02:00"})") << "ExifTool FileModifyDate" << 20
        << local(2021, 7, 4, 20, 0, 0) << false;
    // An earlier FileModifyDate does not displace the container date the way an earlier zoned
    // CreationDate does in the first row.
    QTest::newRow("file time is no capture date")
        << QByteArray(R"({"MediaCreateDate":"2021:07:04 20:00:00+02:00","FileModifyDate":"2021:07:01 10:00:00+02:00"})")
        << "ExifTool MediaCreateDate" << 90 << local(2021, 7, 4, 20, 0, 0) << true;
}

void TestExifToolBatch::videoCaptureDate()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, label);
    QFETCH(int, score);
    QFETCH(QDateTime, date);
    QFETCH(bool, utc);

    // Every row expects a candidate, so isVideo is fixed to true. The kind of reading is checked
    // as well: utc only where the container's UTC time was chosen.
    const std::optional<DateCandidate> candidate = exifToolDateCandidate(object(json), true);
    QVERIFY(candidate);
    QCOMPARE(candidate->source, label);
    QCOMPARE(candidate->score, score);
    QCOMPARE(candidate->date, date);
    QCOMPARE(candidate->reading == DateCandidate::Reading::utc, utc);
}

void TestExifToolBatch::cameraName_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("camera"); // empty: none

    // The make is dropped when the model already starts with it, compared without regard to case.
    QTest::newRow("model begins with make, case ignored")
        << QByteArray(R"({"Make":"CANON","Model":"Canon EOS 90D"})") << "Canon EOS 90D";
    // Only the whole make counts as a prefix. NIKON is not NIKON CORPORATION, so both parts are
    // kept.
    QTest::newRow("model begins with part of the make only")
        << QByteArray(R"({"Make":"NIKON CORPORATION","Model":"NIKON Z 6"})") << "NIKON CORPORATION NIKON Z 6";
    QTest::newRow("make and model joined") << QByteArray(R"({"Make":"Apple","Model":"iPhone 12"})")
                                           << "Apple iPhone 12";
    QTest::newRow("model without make") << QByteArray(R"({"Model":"DMC-GX80"})") << "DMC-GX80";
    QTest::newRow("model with empty make") << QByteArray(R"({"Make":"","Model":"DMC-GX80"})") << "DMC-GX80";
    QTest::newRow("make without model") << QByteArray(R"({"Make":"FUJIFILM"})") << "FUJIFILM";
    QTest::newRow("make with empty model") << QByteArray(R"({"Make":"FUJIFILM","Model":""})") << "FUJIFILM";
    // A non-string Model counts as missing, leaving the make alone.
    QTest::newRow("numeric model counts as absent") << QByteArray(R"({"Make":"Leica","Model":5})") << "Leica";
    QTest::newRow("neither") << QByteArray(R"({"Make":"","Model":""})") << "";
    QTest::newRow("no tags") << QByteArray(R"({"SourceFile":"/a"})") << "";
}

void TestExifToolBatch::cameraName()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, camera);
    const std::optional<QString> name = exifToolCameraName(object(json));
    // An empty expected name stands for nullopt. The has_value check below keeps a present but
    // empty string from passing.
    QCOMPARE(name.value_or(QString()), camera);
    QCOMPARE(name.has_value(), !camera.isEmpty());
}

void TestExifToolBatch::objectsIntoMaps()
{
    BatchExifResult result;
    // One call with a mixed list. Objects without a string SourceFile are dropped, /b.jpg gets a
    // camera without a date, and /c.jpg ends with the second object's DateTimeOriginal and camera.
    // The last /a.jpg object has nothing readable and leaves Sony and 2019 in place.
    addExifToolObjects(
        {
            object(R"({"SourceFile":"/a.jpg","DateTimeOriginal":"2019:01:01 10:00:00","Make":"Sony","Model":"ILCE-7M3"})"),
            QJsonObject(),                                                       // empty: skipped
            object(R"({"DateTimeOriginal":"2019:01:01 10:00:00","Model":"X"})"), // no SourceFile
            object(R"({"SourceFile":7,"DateTimeOriginal":"2019:01:01 10:00:00"})"),
            object(R"({"SourceFile":"/b.jpg","DateTimeOriginal":"bad","Model":"Pixel 7"})"), // camera only
            object(R"({"SourceFile":"/c.jpg","CreateDate":"2018:01:01 00:00:00"})"),
            object(R"({"SourceFile":"/c.jpg","DateTimeOriginal":"2017:01:01 00:00:00","Model":"Later"})"),
            object(R"({"SourceFile":"/a.jpg","DateTimeOriginal":"nope"})"), // replaces nothing
        },
        false, result);

    // Only /a.jpg and /c.jpg have dates, because /b.jpg's only date text is unreadable.
    QCOMPARE(result.dates.size(), 2);
    QCOMPARE(result.dates.value("/a.jpg").date, local(2019, 1, 1, 10, 0, 0));
    QCOMPARE(result.dates.value("/c.jpg").source, QStringLiteral("ExifTool DateTimeOriginal"));
    QCOMPARE(result.dates.value("/c.jpg").date, local(2017, 1, 1, 0, 0, 0));
    QVERIFY(!result.dates.contains("/b.jpg"));

    // /b.jpg keeps its camera without a date. Sony ILCE-7M3 shows the make and the model joined.
    QCOMPARE(result.cameras.size(), 3);
    QCOMPARE(result.cameras.value("/a.jpg"), QStringLiteral("Sony ILCE-7M3"));
    QCOMPARE(result.cameras.value("/b.jpg"), QStringLiteral("Pixel 7"));
    QCOMPARE(result.cameras.value("/c.jpg"), QStringLiteral("Later"));
}

void TestExifToolBatch::chunksAndProgress()
{
    const QStringList files = fileList(450);
    QList<QStringList> chunks;
    QList<QStringList> prefixes;
    QList<double> timeouts;
    QList<QPair<int, int>> reports;

    // 450 files at a chunk size of 200 must run as chunks of 200, 200 and 50, each with the
    // 30-second limit. Progress is reported once per chunk with the running count.
    const BatchExifResult result = batchReadExifTool(
        files, false, 200, 30.0, [] { return false; },
        [&](int handled, int total) { reports.append({handled, total}); },
        [&](const QStringList &args, double timeout) -> JsonResult {
            // Records each chunk's leading arguments, to check below that every chunk starts with
            // the same tag arguments.
            prefixes.append(args.first(exifToolBatchTagArguments(false).size()));
            chunks.append(chunkPaths(args, false));
            timeouts.append(timeout);
            return answerFor(chunks.last());
        });

    QCOMPARE(chunks.size(), 3);
    QCOMPARE(chunks.at(0).size(), 200);
    QCOMPARE(chunks.at(1).size(), 200);
    QCOMPARE(chunks.at(2).size(), 50);
    QCOMPARE(chunks.at(0) + chunks.at(1) + chunks.at(2), files); // in order, each once
    for (const QStringList &prefix : prefixes)
        QCOMPARE(prefix, exifToolBatchTagArguments(false));
    QCOMPARE(timeouts, (QList<double>{30.0, 30.0, 30.0}));
    QCOMPARE(reports, (QList<QPair<int, int>>{{200, 450}, {400, 450}, {450, 450}}));
    QCOMPARE(result.dates.size(), 450);
    QCOMPARE(result.cameras.size(), 450);
    QCOMPARE(result.dates.value(files.last()).source, QStringLiteral("ExifTool DateTimeOriginal"));
}

void TestExifToolBatch::cancelledBeforeSecondChunk()
{
    const QStringList files = fileList(450);
    int runs = 0;
    int asked = 0;
    QList<QPair<int, int>> reports;

    // The predicate counts its calls and turns true on the second. The test expects exactly two
    // calls and one run, so the cancel is seen before the second chunk and no further report
    // follows.
    const BatchExifResult result = batchReadExifTool(
        files, true, 200, 120.0, [&] { return ++asked >= 2; },
        [&](int handled, int total) { reports.append({handled, total}); },
        [&](const QStringList &args, double) -> JsonResult {
            ++runs;
            return answerFor(chunkPaths(args, true));
        });

    QCOMPARE(runs, 1);
    QCOMPARE(asked, 2);
    QCOMPARE(reports, (QList<QPair<int, int>>{{200, 450}}));
    QCOMPARE(result.cameras.size(), 200);
    QVERIFY(result.cameras.contains(files.at(199)));
    QVERIFY(!result.cameras.contains(files.at(200)));
    QCOMPARE(result.dates.size(), 200);
    QVERIFY(!result.dates.contains(files.at(200)));
}

void TestExifToolBatch::failedChunkStillCounts()
{
    const QStringList files = fileList(450);
    int runs = 0;
    QList<QPair<int, int>> reports;

    // The second chunk times out once; its two halves are read again.
    const BatchExifResult result = batchReadExifTool(
        files, false, 200, 30.0, {}, [&](int handled, int total) { reports.append({handled, total}); },
        [&](const QStringList &args, double) -> JsonResult {
            // Only the second call fails. That chunk of 200 is then read again as two halves of
            // 100, so there are 5 runs in all: 200, the failed 200, 100, 100 and 50.
            if (++runs == 2)
                return std::nullopt; // timed out
            return answerFor(chunkPaths(args, false));
        });

    QCOMPARE(runs, 5);
    // The halves add no reports of their own; progress still moves by whole chunks.
    QCOMPARE(reports, (QList<QPair<int, int>>{{200, 450}, {400, 450}, {450, 450}}));
    QCOMPARE(result.dates.size(), 450);
    // Every file of the failed chunk was read by its halves, so nothing is left unread.
    QCOMPARE(result.unreadFiles, 0);
    QVERIFY(result.dates.contains(files.at(200)));
    QVERIFY(result.dates.contains(files.at(400)));
}

void TestExifToolBatch::failedChunkIsReadAgainInHalves_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("batchSize");
    QTest::addColumn<QList<int>>("bad");   // files that every read holding them fails on
    QTest::addColumn<int>("cancelAfterRuns"); // 0: never cancelled
    QTest::addColumn<int>("unread");
    QTest::addColumn<int>("maxRuns");

    // maxRuns bounds the runner calls. For one bad file among 16, the first read of 16 fails, then
    // each level of halves (8, 4, 2, 1) costs one failed and one good read: 1 + 4 × 2 = 9.
    QTest::newRow("slow file first of 16") << 16 << 16 << QList<int>{0} << 0 << 1 << 9;
    QTest::newRow("slow file in the middle of 16") << 16 << 16 << QList<int>{7} << 0 << 1 << 9;
    QTest::newRow("slow file last of 16") << 16 << 16 << QList<int>{15} << 0 << 1 << 9;
    QTest::newRow("slow file in the second chunk of 200") << 450 << 200 << QList<int>{337} << 0 << 1 << 19;
    QTest::newRow("two slow files in one chunk") << 200 << 200 << QList<int>{3, 150} << 0 << 2 << 31;
    // With chunks of one file there is nothing to halve, so the bad file costs a single run.
    QTest::newRow("a chunk of one slow file") << 3 << 1 << QList<int>{1} << 0 << 1 << 3;
    // A tool that fails on everything does not start a process per file.
    QTest::newRow("every read fails") << 200 << 200 << QList<int>{-1} << 0 << 200 << 60;
    // The cancel turns true after the first, failed read. That read is not split, and all 16 files
    // stay unread.
    QTest::newRow("cancelled after the failed read: no retry") << 16 << 16 << QList<int>{4} << 1 << 16 << 1;
}

void TestExifToolBatch::failedChunkIsReadAgainInHalves()
{
    QFETCH(int, files);
    QFETCH(int, batchSize);
    QFETCH(QList<int>, bad);
    QFETCH(int, cancelAfterRuns);
    QFETCH(int, unread);
    QFETCH(int, maxRuns);

    const QStringList paths = fileList(files);
    QStringList badPaths;
    // Index -1 becomes an empty path, which the runner below treats as failing every read. This is
    // the every-read-fails row, where 200 files must cost at most 60 runs.
    for (int index : bad)
        badPaths.append(index < 0 ? QString() : paths.at(index));
    int runs = 0;
    QList<QPair<int, int>> reports;
    // The predicate only turns true once runs has reached cancelAfterRuns, so it is seen after a
    // read has already failed.
    const BatchExifResult result = batchReadExifTool(
        paths, true, batchSize, 30.0, [&] { return cancelAfterRuns > 0 && runs >= cancelAfterRuns; },
        [&](int handled, int total) { reports.append({handled, total}); },
        [&](const QStringList &args, double) -> JsonResult {
            ++runs;
            const QStringList chunk = chunkPaths(args, true);
            for (const QString &badPath : std::as_const(badPaths)) {
                // A chunk holding a bad path fails as a whole, as a tool stuck on one file would
                // make it.
                if (badPath.isEmpty() || chunk.contains(badPath))
                    return std::nullopt; // timed out on that file
            }
            return answerFor(chunk);
        });

    // Only an upper bound is fixed, so the actual count is printed on failure.
    QVERIFY2(runs <= maxRuns, qPrintable(QString::number(runs)));
    QCOMPARE(result.unreadFiles, unread);
    QCOMPARE(result.dates.size(), files - unread);
    for (const QString &path : paths) {
        // A file is expected to have no date if it is bad, if every read fails, or if the run was
        // cancelled. Every other file must have one.
        const bool lost = badPaths.contains(path) || badPaths.contains(QString()) || cancelAfterRuns > 0;
        QVERIFY2(result.dates.contains(path) != lost, qPrintable(path));
    }
    // Even with unread files or a cancel, the last report counts every file as handled.
    QCOMPARE(reports.last(), (QPair<int, int>{files, files}));
}

void TestExifToolBatch::onlyRegularFilesReachTheTool()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString photo = dir.filePath("photo.jpg");
    const QString pipe = dir.filePath("fifo.jpg");
    const QString link = dir.filePath("link.jpg");
    const QString folder = dir.filePath("folder.jpg");
    const QString missing = dir.filePath("missing.jpg");
    QFile file(photo);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // A named pipe, which a reader opening it would block on until a writer appears.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    // A symbolic link to the photo, placed beside it.
    QVERIFY(QFile::link(photo, link));
    // A directory with a photo's name.
    QVERIFY(QDir().mkpath(folder));

    QStringList asked;
    QList<QPair<int, int>> reports;
    // The pipe comes first in the input. Only the regular file and the missing path may reach the
    // runner, and they keep their relative order.
    const BatchExifResult result = batchReadExifTool(
        {pipe, photo, link, folder, missing}, false, 200, 30.0, {},
        [&](int handled, int total) { reports.append({handled, total}); },
        [&](const QStringList &args, double) -> JsonResult {
            asked += chunkPaths(args, false);
            return answerFor(chunkPaths(args, false));
        });

    // A missing path costs nothing to ask about; the others are never handed
    // to ExifTool, which would follow the link or wait on the pipe.
    QCOMPARE(asked, (QStringList{photo, missing}));
    // Skipped paths still count toward progress: a single report covers all five.
    QCOMPARE(reports, (QList<QPair<int, int>>{{5, 5}}));
    QVERIFY(result.dates.contains(photo));
    // Files skipped for their type are not counted as unread.
    QCOMPARE(result.unreadFiles, 0);
}

void TestExifToolBatch::emptyListRunsNothing()
{
    int calls = 0;
    // Every callback bumps one shared counter, so a count of 0 shows that cancel, progress and the
    // runner are never called for an empty list. The comma operator still returns the required
    // false and empty list.
    const BatchExifResult result = batchReadExifTool(
        {}, false, 200, 30.0, [&] { return ++calls, false; }, [&](int, int) { ++calls; },
        [&](const QStringList &, double) -> JsonResult { return ++calls, QList<QJsonObject>(); });
    QCOMPARE(calls, 0);
    QVERIFY(result.dates.isEmpty() && result.cameras.isEmpty());
}

void TestExifToolBatch::mapsShareTheTextsTheyRepeat()
{
    // One file per chunk; the tool reports the second path in another
    // spelling, which keys the maps as reported, exactly as before.
    // Texts made at run time, as a scan makes them (a literal is never shared).
    const QStringList files{QString::fromLatin1("/photos/a.jpg"), QString::fromLatin1("/photos/b.jpg"),
                            QString::fromLatin1("/photos/c.jpg")};
    const QString otherSpelling = QStringLiteral("/photos/./b.jpg");
    const BatchExifResult result =
        batchReadExifTool(files, false, 1, 30.0, {}, {}, [&](const QStringList &args, double) -> JsonResult {
            QList<QJsonObject> objects = answerFor(chunkPaths(args, false));
            // The second file's answer is given a differently spelled path, which must then key
            // both maps in place of the caller's text.
            if (objects.first().value("SourceFile").toString() == files.at(1))
                objects.first().insert("SourceFile", otherSpelling);
            return objects;
        });

    QCOMPARE(result.dates.size(), 3);
    QCOMPARE(result.cameras.size(), 3);
    QVERIFY(!result.dates.contains(files.at(1)) && !result.cameras.contains(files.at(1)));
    QCOMPARE(result.dates.value(otherSpelling).date, local(2020, 1, 2, 3, 4, 5));
    QCOMPARE(result.cameras.value(otherSpelling), QStringLiteral("Cam"));
    for (const QString &file : {files.at(0), files.at(2)}) {
        // Keys are the caller's own path texts, not copies of them.
        QVERIFY(result.dates.find(file).key().isSharedWith(file));
        QVERIFY(result.cameras.find(file).key().isSharedWith(file));
    }
    // One text per camera name and per label, across chunks.
    QVERIFY(result.cameras.value(files.at(0)).isSharedWith(result.cameras.value(files.at(2))));
    QVERIFY(result.cameras.value(files.at(0)).isSharedWith(result.cameras.value(otherSpelling)));
    QVERIFY(result.dates.value(files.at(0)).source.isSharedWith(result.dates.value(files.at(2)).source));
}

void TestExifToolBatch::commandLineThroughFakeTool_data()
{
    QTest::addColumn<bool>("isVideo");
    QTest::addColumn<QStringList>("tagArgs");
    QTest::addColumn<QString>("label");

    // The # suffix asks ExifTool for a tag's raw value rather than its printed form; Make and
    // Model are asked for as printed. The fake tool sends both CreateDate and MediaCreateDate, so
    // images expect the CreateDate label.
    QTest::newRow("images ask for raw dates")
        << false
        << QStringList{"-DateTimeOriginal#", "-CreateDate#", "-DateTimeDigitized#", "-EXIF:DateTimeOriginal#",
                       "-EXIF:CreateDate#", "-Sony:DateTimeOriginal#", "-Canon:DateTimeOriginal#",
                       "-Nikon:DateTimeOriginal#", "-Panasonic:DateTimeOriginal#", "-XMP:CreateDate#",
                       "-XMP:DateCreated#", "-PNG:CreationTime#", "-FileModifyDate#", "-Make", "-Model"}
        << "ExifTool CreateDate";
    // Videos add -api QuickTimeUTC=1 so ExifTool reads QuickTime times as UTC, and also ask for
    // Duration. With both dates present, MediaCreateDate wins.
    QTest::newRow("videos ask for raw dates with their zones")
        << true
        << QStringList{"-api", "QuickTimeUTC=1", "-MediaCreateDate#", "-CreateDate#", "-QuickTime:CreateDate#",
                       "-TrackCreateDate#", "-ModifyDate#", "-CreationDate#", "-DateTimeOriginal#",
                       "-RIFF:DateCreated#", "-FileModifyDate#", "-Duration#", "-Make", "-Model"}
        << "ExifTool MediaCreateDate";
}

void TestExifToolBatch::commandLineThroughFakeTool()
{
    QFETCH(bool, isVideo);
    QFETCH(QStringList, tagArgs);
    QFETCH(QString, label);

    // Skips rather than fails where perl is not installed at that path.
    if (!QFileInfo(QStringLiteral("/usr/bin/perl")).isExecutable())
        QSKIP("perl is needed for the fake tool");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString log = dir.filePath("args");
    // Records its arguments and answers for every absolute path it was given.
    const QString code = QStringLiteral(
        "open my $f, '>', q{%1} or die; print $f join(qq{\\0}, @ARGV); close $f;"
        "my @o = map { qq{{\"SourceFile\":\"$_\",\"CreateDate\":\"2020:02:03 04:05:06\","
        "\"MediaCreateDate\":\"2020:02:03 04:05:06\",\"Make\":\"Acme\"}} } grep { m{^/} } @ARGV;"
        "print '[', join(',', @o), ']';")
                             .arg(log);
    // The override puts perl -e <script> -- before the batch arguments. The -- keeps perl from
    // taking the later arguments as its own options, so @ARGV holds exactly what the batch passes.
    overrideExifToolCommand(ExifToolCommand{"/usr/bin/perl", {"-e", code, "--"}});

    QStringList files;
    // Three empty files and a chunk size of 2 give two runs. The log is rewritten on each run, so
    // it ends up holding the second chunk of one file.
    for (const char *name : {"a.file", "b.file", "c.file"}) {
        files.append(dir.filePath(QString::fromLatin1(name)));
        QFile file(files.last());
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Called without a runner, so the real process runner launches the overridden command.
    const BatchExifResult result = batchReadExifTool(files, isVideo, 2, 30.0);
    // Cleared straight away so no later test runs this script.
    clearExifToolCommandOverride();

    QFile recorded(log);
    QVERIFY(recorded.open(QIODevice::ReadOnly));
    // The log holds the second (last) chunk, whose file the tool reaches
    // through the descriptor this process opened, under a name that keeps
    // its extension.
    const QStringList expected = QStringList{"-api", "LargeFileSupport=1", "-json"} + tagArgs;
    // The script joined the arguments with NUL, which no argument holds, so splitting on it
    // restores them exactly. The path comes last.
    const QStringList given = QString::fromUtf8(recorded.readAll()).split(QChar(0));
    // Everything except the path must match the fixed leading options and the row's tag list, in
    // order.
    QCOMPARE(given.mid(0, given.size() - 1), expected);
    // The pattern looks like /proc/123/fd/7/4.file: a descriptor directory, then a numeric name
    // that keeps the .file extension.
    QVERIFY2(QRegularExpression(QStringLiteral("^/proc/[0-9]+/fd/[0-9]+/[0-9]+\\.file$")).match(given.last()).hasMatch(),
             qPrintable(given.last()));
    // All three files have dates even though the tool saw only descriptor paths, so the answers
    // are mapped back to the caller's paths.
    QCOMPARE(result.dates.size(), 3);
    QCOMPARE(result.dates.value(files.at(0)).source, label);
    QCOMPARE(result.dates.value(files.at(1)).date, local(2020, 2, 3, 4, 5, 6));
    QCOMPARE(result.cameras.value(files.at(2)), QStringLiteral("Acme"));
}

// A reader standing in for ExifTool that reads the files of a part in order
// and gets stuck on the slow ones: the read then runs into its time limit
// with that file open.
void TestExifToolBatch::stuckFileCostsAtMostTwoTimeOuts_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<QList<int>>("slow");

    QTest::newRow("slow file first of 200") << 200 << QList<int>{0};
    QTest::newRow("slow file in the middle of 200") << 200 << QList<int>{117};
    QTest::newRow("slow file last of 200") << 200 << QList<int>{199};
    QTest::newRow("two slow files side by side") << 200 << QList<int>{40, 41};
    QTest::newRow("three slow files far apart") << 200 << QList<int>{3, 90, 180};
}

void TestExifToolBatch::stuckFileCostsAtMostTwoTimeOuts()
{
    QFETCH(int, files);
    QFETCH(QList<int>, slow);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList paths;
    QHash<QString, ExifToolFileIdentity> identities;
    for (int i = 0; i < files; ++i) {
        const QString path = dir.filePath(QStringLiteral("clip_%1.mp4").arg(i, 3, 10, QLatin1Char('0')));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The device and inode of each file are kept so the runner can name the stuck file the way
        // a real read reports it, by identity among its open files.
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
        identities.insert(path, ExifToolFileIdentity{quint64(status.st_dev), quint64(status.st_ino)});
        paths.append(path);
    }
    QStringList slowPaths;
    for (int index : slow)
        slowPaths.append(paths.at(index));

    int reads = 0;
    QHash<QString, int> timeOutsOn;
    const BatchExifResult result = batchReadExifTool(
        paths, true, files, 30.0, {}, {}, [&](const QStringList &args, const ExifToolRunLimits &limits) {
            ++reads;
            ExifToolJSONRead read;
            for (const QString &path : chunkPaths(args, true)) {
                // At the first slow path the read stops as timed out. It lists an identity that
                // matches no file beside the slow file's, so the batch has to pick out the stuck
                // file by identity.
                if (slowPaths.contains(path)) {
                    ++timeOutsOn[path];
                    read.timedOut = true;
                    read.openFiles = {ExifToolFileIdentity{1, 1}, identities.value(path)};
                    return read;
                }
            }
            // QCOMPARE returns from the function it is written in on failure, so it is wrapped in
            // a lambda to return from there and not from this runner, which must return a read.
            [&] { QCOMPARE(limits.timeoutSeconds, 30.0); }();
            read.objects = answerFor(chunkPaths(args, true));
            return read;
        });

    QCOMPARE(result.unreadFiles, slow.size());
    QCOMPARE(result.dates.size(), files - slow.size());
    QStringList given;
    // One entry per unread slow file. Its waited time is 30 seconds for each timed-out read that
    // stopped on it, so two time-outs make 60.
    for (const BatchExifResult::TimeOut &timeOut : result.timeOuts) {
        given.append(timeOut.path);
        QVERIFY2(timeOut.waitedSeconds <= 60.0, qPrintable(timeOut.path));
        QCOMPARE(timeOut.waitedSeconds, 30.0 * timeOutsOn.value(timeOut.path));
    }
    // The time-outs are listed in file order, one for each slow file.
    QCOMPARE(given, slowPaths);
    for (auto it = timeOutsOn.cbegin(); it != timeOutsOn.cend(); ++it)
        QVERIFY2(it.value() <= 2, qPrintable(it.key()));
    // Each slow file: its time-out or two, and a read of what lies before it
    // and of what follows it.
    QVERIFY2(reads <= 1 + 3 * slow.size(), qPrintable(QString::number(reads)));
}

namespace {

// A fake ExifTool in perl: notes each file it begins in `log`, answers with a
// date for every absolute path, and for a file that holds SLOW holds it open
// and sleeps ("stuck" in the log).
QString stuckTool(const QString &log, int sleepSeconds)
{
    // %1 and %2 take the log path and the sleep time. The script opens each absolute argument in
    // turn, so it blocks with the SLOW file open, and it writes a pid line for every process
    // started.
    return QStringLiteral(
               "sub note { open my $l, '>>', q{%1} or die; print $l @_, qq{\n}; close $l; }"
               "note(qq{pid $$});"
               "my @o; for my $f (grep { m{^/} } @ARGV) {"
               "  open my $h, '<', $f or die; my $c = <$h> // '';"
               "  if ($c =~ /SLOW/) { note(qq{stuck $f}); sleep %2; note(qq{woke}); }"
               "  push @o, qq{{\"SourceFile\":\"$f\",\"CreateDate\":\"2020:02:03 04:05:06\"}}; }"
               "print '[', join(',', @o), ']';")
        .arg(log)
        .arg(sleepSeconds);
}

// Returns no lines while the log does not exist yet, which the cancel predicate relies on before
// the tool has written anything.
QStringList logLines(const QString &path, const QString &prefix)
{
    QFile file(path);
    QStringList lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // The prefix is compared as UTF-8 bytes, the form the script wrote.
        if (line.startsWith(prefix.toUtf8()))
            lines.append(QString::fromUtf8(line));
    }
    return lines;
}

} // namespace

// The same through a real process: the file the tool is stuck on is found
// among the files it holds open when its time runs out.
void TestExifToolBatch::stuckFileThroughFakeTool()
{
    if (!QFileInfo(QStringLiteral("/usr/bin/perl")).isExecutable())
        QSKIP("perl is needed for the fake tool");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList files;
    for (int i = 0; i < 12; ++i) {
        // File 7 of 12 holds the text SLOW, the marker the script sleeps on.
        const QString path = dir.filePath(i == 7 ? QStringLiteral("SLOW.mp4") : QStringLiteral("clip_%1.mp4").arg(i));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (i == 7)
            file.write("SLOW");
        file.close();
        files.append(path);
    }
    const QString log = dir.filePath("log");
    // A sleep of 600 seconds outlasts any limit here, so only the time-out ends each stuck
    // process.
    overrideExifToolCommand(ExifToolCommand{"/usr/bin/perl", {"-e", stuckTool(log, 600), "--"}});
    // The other reads take a few milliseconds; the limit leaves a loaded
    // machine room to start the tool and reach the slow file.
    const BatchExifResult result = batchReadExifTool(files, false, 12, 10.0);
    clearExifToolCommandOverride();

    // Halving would have timed out on it four times (12, 6, 3 and 1 files).
    QCOMPARE(logLines(log, "stuck").size(), 2);
    // Four processes: the two that stuck on the file, plus, as in the bound of the test above, one
    // read of the files before it and one of the files after.
    QCOMPARE(logLines(log, "pid").size(), 4);
    QCOMPARE(result.unreadFiles, 1);
    QCOMPARE(result.dates.size(), 11);
    QVERIFY(!result.dates.contains(files.at(7)));
    QCOMPARE(result.timeOuts.size(), 1);
    QCOMPARE(result.timeOuts.first().path, files.at(7));
    // Two time-outs of 10 seconds each add up to 20.
    QCOMPARE(result.timeOuts.first().waitedSeconds, 20.0);
}

// A run that is cancelled while ExifTool reads ends the tool at once instead
// of letting it finish its chunk.
void TestExifToolBatch::cancelStopsTheRunningTool()
{
    if (!QFileInfo(QStringLiteral("/usr/bin/perl")).isExecutable())
        QSKIP("perl is needed for the fake tool");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString slow = dir.filePath(QStringLiteral("SLOW.mov"));
    QFile file(slow);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("SLOW");
    file.close();
    const QString log = dir.filePath("log");
    // The script sleeps only 20 seconds, so a woke line would appear if the tool were left to
    // finish.
    overrideExifToolCommand(ExifToolCommand{"/usr/bin/perl", {"-e", stuckTool(log, 20), "--"}});
    // Cancelled once the tool is stuck; no time limit.
    const auto stuck = [&] { return !logLines(log, "stuck").isEmpty(); };
    // The slow file is listed first, so the tool is stuck before it reaches other.mov. The cancel
    // turns true as soon as the log holds a stuck line.
    const BatchExifResult result = batchReadExifTool({slow, dir.filePath("other.mov")}, true, 200, 0, stuck);
    clearExifToolCommandOverride();

    QVERIFY(stuck());
    QVERIFY2(logLines(log, "woke").isEmpty(), "the tool ran on after the cancel");
    // Both files count as unread after the cancel, including the one never reached.
    QCOMPARE(result.unreadFiles, 2);
    QVERIFY(result.dates.isEmpty());
    const QStringList pids = logLines(log, "pid");
    QCOMPARE(pids.size(), 1);
    // The line reads pid N, so the number starts at index 4.
    const pid_t pid = pids.first().mid(4).toInt();
    QVERIFY(pid > 0);
    // kill with signal 0 only checks whether the process exists. ESRCH shows it has ended and been
    // reaped, not merely been signalled.
    QVERIFY(::kill(pid, 0) != 0 && errno == ESRCH);
}

void TestExifToolBatch::linkSwappedInWhileTheToolRunsIsNotRead_data()
{
    QTest::addColumn<bool>("isVideo");
    QTest::newRow("image") << false;
    QTest::newRow("video") << true;
}

// Someone who can write in a source folder swaps a photo's name for a link
// to another file once ExifTool has started, and puts the photo back when
// it ends. The tool reads the photo this process opened, never the file
// the link leads to, and the reading goes under the photo's own path.
void TestExifToolBatch::linkSwappedInWhileTheToolRunsIsNotRead()
{
    QFETCH(bool, isVideo);
    if (!QFileInfo(QStringLiteral("/usr/bin/perl")).isExecutable())
        QSKIP("perl is needed for the fake tool");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The file sits in its own card folder, next to the held name the script renames it to and
    // back from.
    const QString photo = dir.filePath(isVideo ? QStringLiteral("card/CLIP.mov") : QStringLiteral("card/IMG.jpg"));
    const QString held = dir.filePath(QStringLiteral("card/held"));
    const QString other = dir.filePath(QStringLiteral("private.jpg"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("card"))));
    // Each file's content is the date text the script will report, so the date that comes back
    // shows which file was actually opened.
    for (const auto &[path, text] : {std::pair{photo, "2020:02:03 04:05:06"}, std::pair{other, "1999:09:09 09:09:09"}}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // A stand-in ExifTool whose every date is the text of the file it opens.
    overrideExifToolCommand(ExifToolCommand{
        "/usr/bin/perl",
        {"-e",
         QStringLiteral("my ($photo, $held, $other) = (q{%1}, q{%2}, q{%3});"
                        "rename $photo, $held or die; symlink $other, $photo or die; my @o;"
                        "for my $f (grep { m{^/} } @ARGV) { open my $h, '<', $f or next; my $d = <$h>;"
                        "  push @o, qq{{\"SourceFile\":\"$f\",\"CreateDate\":\"$d\",\"MediaCreateDate\":\"$d\"}}; }"
                        "unlink $photo; rename $held, $photo or die; print '[', join(',', @o), ']';")
             .arg(photo, held, other),
         "--"}});
    // Before reading, the script moves the photo aside and links its name to private.jpg, and it
    // restores the photo afterwards. A date of 1999 would mean the link was followed.
    const BatchExifResult result = batchReadExifTool({photo}, isVideo, 200, 30.0);
    clearExifToolCommandOverride();

    // The only key is the photo's own path, not the path the tool was handed.
    QCOMPARE(result.dates.keys(), QList<QString>{photo});
    // The 2020 date comes from the photo itself.
    QCOMPARE(result.dates.value(photo).date.date(), QDate(2020, 2, 3));
    QCOMPARE(result.unreadFiles, 0);
}

// Runs the tests without a GUI application. The moc include below supplies the meta-object, since
// the class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestExifToolBatch)
#include "tst_exiftoolbatch.moc"
