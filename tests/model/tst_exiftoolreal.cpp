// The ExifTool runners, writers and batch reader against the installed
// ExifTool, on small files made here. Skipped when ExifTool (or, for videos,
// ffmpeg) is not installed.

#include "ExifTool.h"
#include "ExifToolBatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

namespace {

const QString kExifTool = QStringLiteral("/usr/bin/exiftool");
const QString kFfmpeg = QStringLiteral("/usr/bin/ffmpeg");

bool makeJpeg(const QString &path)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return image.save(path, "JPEG");
}

// A 0.1 s black video with its container dates set to `creationTimeUtc`
// ("2021-07-04T10:00:00Z"), as a phone would write them, and the further
// ffmpeg output arguments `extra`.
bool makeVideo(const QString &path, const QString &creationTimeUtc, const QStringList &extra = {})
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(kFfmpeg, QStringList{"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                      "color=c=black:s=16x16:d=0.1", "-metadata", "creation_time=" + creationTimeUtc}
                              + extra + QStringList{path});
    return ffmpeg.waitForFinished(30000) && ffmpeg.exitStatus() == QProcess::NormalExit
           && ffmpeg.exitCode() == 0;
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Every tag of the file, each key with its group ("XMP-exif:GPSLatitude").
QJsonObject allTags(const QString &path)
{
    const std::optional<QList<QJsonObject>> objects =
        runExifToolJSON({QStringLiteral("-a"), QStringLiteral("-G1"), path}, 30);
    return objects && objects->size() == 1 ? objects->first() : QJsonObject();
}

QStringList locationKeys(const QJsonObject &tags)
{
    QStringList keys;
    for (auto it = tags.begin(); it != tags.end(); ++it) {
        if (it.key().contains(QLatin1String("GPS"), Qt::CaseInsensitive)
            || it.key().contains(QLatin1String("Location"), Qt::CaseInsensitive))
            keys.append(it.key());
    }
    return keys;
}

} // namespace

class TestExifToolReal : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void imageDateAndCamera();
    void impossibleDatesAreRefused_data();
    void impossibleDatesAreRefused();
    void stripGPS_data();
    void stripGPS();
    void stripAll();
    void stripIntoNewFile_data();
    void stripIntoNewFile();
    void unsupportedFileFails();
    void videoDates_data();
    void videoDates();

private:
    QTemporaryDir m_dir;
};

void TestExifToolReal::initTestCase()
{
    // A zone with an offset from UTC, so that a video date read as UTC shows.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    if (!QFileInfo(kExifTool).isExecutable())
        QSKIP("ExifTool is not installed");
    QVERIFY(m_dir.isValid());
    overrideExifToolCommand(ExifToolCommand{kExifTool, {}});
}

void TestExifToolReal::cleanupTestCase()
{
    clearExifToolCommandOverride();
}

void TestExifToolReal::imageDateAndCamera()
{
    const QString jpeg = m_dir.filePath("dated.jpg");
    const QString plain = m_dir.filePath("plain.jpg");
    const QString xmpOnly = m_dir.filePath("xmp-only.jpg");
    QVERIFY(makeJpeg(jpeg));
    QVERIFY(makeJpeg(plain));
    QVERIFY(makeJpeg(xmpOnly));
    QVERIFY(runExifTool({"-XMP:DateCreated=2016:05:06 07:08:09", "-overwrite_original", xmpOnly}));
    QVERIFY(runExifTool({"-DateTimeOriginal=2019:03:02 11:12:13", "-overwrite_original", jpeg}));
    QVERIFY(runExifTool({"-Make=Canon", "-Model=Canon EOS 90D", "-overwrite_original", jpeg}));
    // The plain file has only its file date.
    const QDateTime modified(QDate(2022, 8, 9), QTime(10, 11, 12));
    {
        QFile f(plain);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }

    QList<QPair<int, int>> reports;
    const BatchExifResult result = batchReadExifTool(
        {jpeg, plain, xmpOnly}, false, 200, 30, {},
        [&](int handled, int total) { reports.append({handled, total}); });

    QCOMPARE(reports, (QList<QPair<int, int>>{{3, 3}}));
    QCOMPARE(result.dates.value(jpeg).source, QStringLiteral("ExifTool DateTimeOriginal"));
    QCOMPARE(result.dates.value(jpeg).score, 100);
    QCOMPARE(result.dates.value(jpeg).date, QDateTime(QDate(2019, 3, 2), QTime(11, 12, 13)));
    QCOMPARE(result.cameras.value(jpeg), QStringLiteral("Canon EOS 90D"));

    QCOMPARE(result.dates.value(plain).source, QStringLiteral("ExifTool FileModifyDate"));
    QCOMPARE(result.dates.value(plain).score, 20);
    QCOMPARE(result.dates.value(plain).date, modified);
    QVERIFY(!result.cameras.contains(plain));

    // A date only in XMP is found under the key ExifTool prints for it.
    QCOMPARE(result.dates.value(xmpOnly).source, QStringLiteral("ExifTool XMP:DateCreated"));
    QCOMPARE(result.dates.value(xmpOnly).score, 85);
    QCOMPARE(result.dates.value(xmpOnly).date, QDateTime(QDate(2016, 5, 6), QTime(7, 8, 9)));
}

void TestExifToolReal::impossibleDatesAreRefused_data()
{
    QTest::addColumn<QString>("original"); // DateTimeOriginal exactly as written
    QTest::addColumn<QString>("label");
    QTest::addColumn<QDateTime>("date");

    const QDateTime created(QDate(2019, 1, 2), QTime(3, 4, 5));
    // Formatted by ExifTool these roll over into real dates (2021-03-03
    // 02:02:01, 2024-01-01) that would win at the top score.
    QTest::newRow("30 February, hour 25, minute and second 61")
        << "2021:02:30 25:61:61" << "ExifTool CreateDate" << created;
    QTest::newRow("30 February") << "2021:02:30 10:00:00" << "ExifTool CreateDate" << created;
    QTest::newRow("month 13") << "2023:13:01 00:00:00" << "ExifTool CreateDate" << created;
    QTest::newRow("a real date is kept")
        << "2021:02:28 23:59:59" << "ExifTool DateTimeOriginal" << QDateTime(QDate(2021, 2, 28), QTime(23, 59, 59));
}

void TestExifToolReal::impossibleDatesAreRefused()
{
    QFETCH(QString, original);
    QFETCH(QString, label);
    QFETCH(QDateTime, date);

    const QString path =
        m_dir.filePath(QStringLiteral("impossible-%1.jpg").arg(QTest::currentDataTag()).replace(' ', '_'));
    QVERIFY(makeJpeg(path));
    // "#" writes the text as it stands.
    QVERIFY(runExifTool({"-DateTimeOriginal#=" + original, "-CreateDate=2019:01:02 03:04:05", "-overwrite_original",
                         path}));

    const BatchExifResult result = batchReadExifTool({path}, false, 200, 30);
    QCOMPARE(result.dates.value(path).source, label);
    QCOMPARE(result.dates.value(path).date, date);
}

void TestExifToolReal::stripGPS_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("gpsTags");
    QTest::addColumn<QString>("keptTag"); // a tag that must survive

    QTest::newRow("JPEG with EXIF and XMP positions")
        << "photo.jpg"
        << QStringList{"-GPSLatitude=48.1", "-GPSLatitudeRef=N", "-GPSLongitude=11.5", "-GPSLongitudeRef=E",
                       "-XMP-exif:GPSLatitude=48.1 N", "-XMP-exif:GPSLongitude=11.5 E",
                       "-DateTimeOriginal=2019:03:02 11:12:13"}
        << "ExifIFD:DateTimeOriginal";
    QTest::newRow("MP4 with Keys and UserData positions")
        << "clip.mp4" << QStringList{"-Keys:GPSCoordinates=48.1, 11.5", "-UserData:GPSCoordinates=48.1, 11.5"}
        << "QuickTime:CreateDate";
    QTest::newRow("MOV with Keys and UserData positions")
        << "clip.mov" << QStringList{"-Keys:GPSCoordinates=48.1, 11.5", "-UserData:GPSCoordinates=48.1, 11.5"}
        << "QuickTime:CreateDate";
}

void TestExifToolReal::stripGPS()
{
    QFETCH(QString, fileName);
    QFETCH(QStringList, gpsTags);
    QFETCH(QString, keptTag);

    const QString path = m_dir.filePath(fileName);
    if (fileName.endsWith(".jpg")) {
        QVERIFY(makeJpeg(path));
    } else {
        if (!QFileInfo(kFfmpeg).isExecutable())
            QSKIP("ffmpeg is not installed");
        QVERIFY(makeVideo(path, "2021-07-04T10:00:00Z"));
    }
    QVERIFY(runExifTool(gpsTags + QStringList{"-overwrite_original", path}));
    const QJsonObject before = allTags(path);
    QVERIFY2(locationKeys(before).size() >= 2, qPrintable(locationKeys(before).join(", ")));
    QVERIFY(before.contains(keptTag));

    const QString stripped = path + ".stripped";
    QFile output(stripped);
    QVERIFY(output.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(exifToolStripGPSInto(path, output.handle()));
    output.close();

    const QJsonObject after = allTags(stripped);
    QVERIFY(!after.isEmpty());
    QCOMPARE(locationKeys(after), QStringList());
    QCOMPARE(after.value(keptTag), before.value(keptTag));
}

void TestExifToolReal::stripAll()
{
    const QString path = m_dir.filePath("everything.jpg");
    QVERIFY(makeJpeg(path));
    QVERIFY(runExifTool({"-DateTimeOriginal=2019:03:02 11:12:13", "-GPSLatitude=48.1", "-GPSLatitudeRef=N",
                         "-Make=Canon", "-overwrite_original", path}));
    QVERIFY(allTags(path).contains("IFD0:Make"));

    const QString stripped = path + ".stripped";
    QFile output(stripped);
    QVERIFY(output.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(exifToolStripAllInto(path, output.handle()));
    output.close();

    const QJsonObject after = allTags(stripped);
    QVERIFY(!after.isEmpty());
    QVERIFY(!after.contains("IFD0:Make"));
    QVERIFY(!after.contains("ExifIFD:DateTimeOriginal"));
    QCOMPARE(locationKeys(after), QStringList());
    QVERIFY(allTags(path).contains("IFD0:Make")); // the photo itself as it was
}

void TestExifToolReal::stripIntoNewFile_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("all");        // strip all, else strip GPS
    QTest::addColumn<QString>("keptTag"); // a tag that must survive ("" for none)
    QTest::addColumn<QString>("goneTag"); // a tag that must go besides the positions ("" for none)

    QTest::newRow("JPEG, GPS") << "photo.jpg" << false << "IFD0:Make" << "";
    QTest::newRow("JPEG, all") << "photo.jpg" << true << "" << "IFD0:Make";
    QTest::newRow("HEIC, GPS") << "photo.heic" << false << "IFD0:Make" << "";
    QTest::newRow("HEIC, all") << "photo.heic" << true << "" << "IFD0:Make";
    QTest::newRow("MP4, GPS") << "clip.mp4" << false << "QuickTime:CreateDate" << "";
    QTest::newRow("MOV, all") << "clip.mov" << true << "" << "";
    QTest::newRow("DNG, GPS") << "raw.dng" << false << "IFD0:Make" << "";
    QTest::newRow("DNG, all") << "raw.dng" << true << "" << "";
}

// The strips as a run uses them: the tool writes the file's new form to
// the descriptor it is given ("-o -"). That is the whole file, byte for byte
// what the tool writes into a named new file, without a word of its summary,
// and the photo itself stays as it was.
void TestExifToolReal::stripIntoNewFile()
{
    QFETCH(QString, fileName);
    QFETCH(bool, all);
    QFETCH(QString, keptTag);
    QFETCH(QString, goneTag);

    QTemporaryDir dir;
    const QString path = dir.filePath(fileName);
    QStringList tags{"-GPSLatitude=48.1", "-GPSLatitudeRef=N", "-GPSLongitude=11.5", "-GPSLongitudeRef=E",
                     "-Make=Canon"};
    if (fileName.endsWith(".jpg")) {
        QVERIFY(makeJpeg(path));
    } else if (fileName.endsWith(".heic")) {
        const QString heifEnc = QStringLiteral("/usr/bin/heif-enc");
        if (!QFileInfo(heifEnc).isExecutable())
            QSKIP("heif-enc is not installed");
        const QString png = dir.filePath("photo.png");
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QVERIFY(image.save(png));
        QCOMPARE(QProcess::execute(heifEnc, {png, "-o", path}), 0);
    } else if (!QFileInfo(kFfmpeg).isExecutable()) {
        QSKIP("ffmpeg is not installed");
    } else if (fileName.endsWith(".dng")) {
        // A TIFF-based raw file: the DNG's own structure.
        QCOMPARE(QProcess::execute(kFfmpeg, {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                             "color=c=black:s=16x16", "-frames:v", "1", "-f", "image2",
                                             "-c:v", "tiff", path}),
                 0);
    } else {
        QVERIFY(makeVideo(path, "2021-07-04T10:00:00Z"));
        tags = QStringList{"-Keys:GPSCoordinates=48.1, 11.5", "-UserData:GPSCoordinates=48.1, 11.5"};
    }
    QVERIFY(runExifTool(tags + QStringList{"-overwrite_original", path}));
    const QJsonObject before = allTags(path);
    QVERIFY2(!locationKeys(before).isEmpty(), qPrintable(QStringList(before.keys()).join(", ")));
    const QByteArray original = contentsOf(path);
    const QString named = dir.filePath("named-" + fileName);
    QVERIFY(runExifTool((all ? QStringList{"-all="} : exifToolStripGPSArgs) + QStringList{"-o", named, path}));

    const QString output = dir.filePath("output-" + fileName);
    QFile written(output);
    QVERIFY(written.open(QIODevice::WriteOnly | QIODevice::NewOnly));
    QVERIFY(all ? exifToolStripAllInto(path, written.handle()) : exifToolStripGPSInto(path, written.handle()));
    written.close();

    QCOMPARE(contentsOf(path), original);
    QCOMPARE(contentsOf(output), contentsOf(named));
    const QJsonObject after = allTags(output);
    QVERIFY(!after.isEmpty());
    QCOMPARE(locationKeys(after), QStringList());
    if (!keptTag.isEmpty())
        QCOMPARE(after.value(keptTag), before.value(keptTag));
    if (!goneTag.isEmpty())
        QVERIFY(!after.contains(goneTag));
}

void TestExifToolReal::unsupportedFileFails()
{
    const QString path = m_dir.filePath("notes.txt");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("hello\n");
    f.close();
    // A refusal is told by the tool's exit status.
    QFile output(m_dir.filePath("notes-stripped.txt"));
    QVERIFY(output.open(QIODevice::WriteOnly | QIODevice::NewOnly));
    QVERIFY(!exifToolStripGPSInto(path, output.handle()));
    QVERIFY(!exifToolStripAllInto(path, output.handle()));
}

void TestExifToolReal::videoDates_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("creationTimeUtc");
    QTest::addColumn<QStringList>("extra"); // further ffmpeg output arguments
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("score");
    QTest::addColumn<QDateTime>("date");

    // QuickTime dates alone are stored in UTC: the wall-clock time of this
    // machine's zone, not the stored UTC time.
    QTest::newRow("summer")
        << "summer.mp4" << "2021-07-04T10:00:00Z" << QStringList() << "ExifTool MediaCreateDate" << 90
        << QDateTime(QDate(2021, 7, 4), QTime(10, 0), Qt::UTC).toLocalTime();
    QTest::newRow("new year's eve, late evening")
        << "eve.mp4" << "2020-12-31T23:30:00Z" << QStringList() << "ExifTool MediaCreateDate" << 90
        << QDateTime(QDate(2020, 12, 31), QTime(23, 30), Qt::UTC).toLocalTime();
    // Matroska's date is in UTC and is converted.
    QTest::newRow("matroska") << "clip.mkv" << "2010-02-03T21:17:48Z" << QStringList() << "ExifTool DateTimeOriginal"
                              << 85 << QDateTime(QDate(2010, 2, 3), QTime(22, 17, 48));
    // A phone's MOV: MediaCreateDate in UTC and CreationDate with the offset
    // of the place where it was shot (+09:00). The zoned date wins with its
    // wall clock, as a photo's EXIF date of the same moment would.
    QTest::newRow("phone video shot at +09:00")
        << "phone.mov" << "2023-12-31T15:05:00Z"
        << QStringList{"-metadata", "com.apple.quicktime.creationdate=2024-01-01T00:05:00+0900", "-movflags",
                       "use_metadata_tags"}
        << "ExifTool CreationDate" << 90 << QDateTime(QDate(2024, 1, 1), QTime(0, 5));
}

void TestExifToolReal::videoDates()
{
    QFETCH(QString, name);
    QFETCH(QString, creationTimeUtc);
    QFETCH(QStringList, extra);
    QFETCH(QString, label);
    QFETCH(int, score);
    QFETCH(QDateTime, date);
    if (!QFileInfo(kFfmpeg).isExecutable())
        QSKIP("ffmpeg is not installed");

    const QString path = m_dir.filePath(name);
    QVERIFY(makeVideo(path, creationTimeUtc, extra));

    const BatchExifResult result = batchReadExifTool({path}, true, 100, 120);
    QVERIFY(result.dates.contains(path));
    QCOMPARE(result.dates.value(path).source, label);
    QCOMPARE(result.dates.value(path).score, score);
    QCOMPARE(result.dates.value(path).date, date);
    QCOMPARE(result.dates.value(path).date.time(), date.time());
}

QTEST_GUILESS_MAIN(TestExifToolReal)
#include "tst_exiftoolreal.moc"
