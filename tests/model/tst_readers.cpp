// The native metadata readers on small fixtures made here with Qt, ExifTool,
// heif-enc and ffmpeg.

#include "MetadataReaders.h"

#include "tst_readers_fixtures.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

using namespace fixtures;

namespace {

// The reason strings the image rows expect readImageExifDate to report, one for each EXIF date
// field a result can come from. A row compares them exactly, so a change of wording must also be
// made here.
const QString kOriginal = QStringLiteral("EXIF DateTimeOriginal");
const QString kDigitized = QStringLiteral("EXIF DateTimeDigitized");
const QString kTiffDateTime = QStringLiteral("EXIF TIFF DateTime");

// Builds a date with no zone attached (Qt::LocalTime), which is the form every image row expects.
// imageDate also checks timeSpec, so a zoned value fails even when its wall-clock fields are the
// same.
QDateTime local(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// Builds a UTC date for rows whose container stores creation_time with a trailing Z. videoDate
// compares after toUTC, so 2022-05-06 07:08:09 UTC matches a zoneless result that names the same
// instant.
QDateTime utc(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

} // namespace

// Data-driven tests of readImageExifDate, readVideoCreationDate and readCameraModel. Each slot
// builds its fixture by name from the row, skips when the fixture path comes back empty, and
// compares the reader's answer with the row.
class ReadersTest : public QObject {
    Q_OBJECT

private:
    // One temporary folder serves the whole test case and is removed with the object. Every
    // fixture shares it, so each kind writes under a file name of its own.
    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A plain 64x48 JPEG without any metadata.
    QString plainJpeg(const QString &name)
    {
        const QString file = path(name);
        // An empty path means Qt could not save the image. imageFixture passes it on, and the row
        // then skips.
        if (!writeFlat(file, 64, 48, Qt::blue))
            return {};
        return file;
    }

    // Makes the named fixture and returns its path; skips the test when a
    // tool it needs is missing.
    QString imageFixture(const QString &kind);
    QString videoFixture(const QString &kind);

private slots:
    // Every fixture path depends on this folder, so nothing else can run if the folder was not
    // created.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void imageDate_data();
    void imageDate();
    void videoDate_data();
    void videoDate();
    void videoDateKeepsHowItWasWritten_data();
    void videoDateKeepsHowItWasWritten();
    void cameraModel_data();
    void cameraModel();
};

// Maps a row's fixture name to a file made on demand. An empty return means a tool is missing or
// failed, and imageDate then skips the row. An unknown kind also returns empty, so it shows up as
// a skip rather than a failure.
QString ReadersTest::imageFixture(const QString &kind)
{
    // The path is never written, so the reader meets a file that does not exist.
    if (kind == QLatin1String("missing"))
        return path(QStringLiteral("does-not-exist.jpg"));
    // Plain text under a .jpg name: the reader must go by the content and give no result.
    if (kind == QLatin1String("text")) {
        const QString file = path(QStringLiteral("notes.jpg"));
        writeBytes(file, "not an image at all\n");
        return file;
    }
    if (kind == QLatin1String("plain-jpeg"))
        return plainJpeg(QStringLiteral("plain.jpg"));
    if (kind == QLatin1String("plain-png")) {
        const QString file = path(QStringLiteral("plain.png"));
        return writeFlat(file, 16, 16, Qt::gray) ? file : QString();
    }

    // The kinds from here on need ExifTool to write their tags, and without it they return empty
    // and skip. The four kinds above run everywhere.
    if (!haveTool(QStringLiteral("exiftool")))
        return {};
    // All three date fields hold different values, so 2021-03-04 can only come from
    // DateTimeOriginal. In ExifTool, CreateDate and ModifyDate are the DateTimeDigitized and TIFF
    // DateTime fields.
    if (kind == QLatin1String("original")) {
        const QString file = plainJpeg(QStringLiteral("original.jpg"));
        exiftool(file, {QStringLiteral("-DateTimeOriginal=2021:03:04 05:06:07"),
                        QStringLiteral("-CreateDate=2020:01:01 01:01:01"),
                        QStringLiteral("-ModifyDate=2019:01:01 01:01:01")});
        return file;
    }
    // An unparseable DateTimeOriginal stands next to a valid CreateDate. The row expects
    // 2020-02-03 with the DateTimeDigitized reason, so an invalid first field must fall through
    // rather than end the search.
    if (kind == QLatin1String("bad-original")) {
        const QString file = plainJpeg(QStringLiteral("bad-original.jpg"));
        // "#" writes the text as it stands, month 13 included.
        exiftool(file, {QStringLiteral("-DateTimeOriginal#=2023:13:01 00:00:00"),
                        QStringLiteral("-CreateDate=2020:02:03 04:05:06"),
                        QStringLiteral("-ModifyDate=2019:01:01 01:01:01")});
        return file;
    }
    // A Qt-written TIFF that carries only IFD0 ModifyDate. The row expects 2019-07-08 09:10:11
    // with the TIFF DateTime reason.
    if (kind == QLatin1String("only-datetime-tiff")) {
        const QString file = path(QStringLiteral("only-datetime.tif"));
        writeFlat(file, 32, 24, Qt::green);
        exiftool(file, {QStringLiteral("-IFD0:ModifyDate=2019:07:08 09:10:11")});
        return file;
    }
    // The only date is XMP DateTimeOriginal with a +05:00 offset. The row expects 07:08:09 as
    // zoneless local time, so the offset is dropped rather than applied.
    if (kind == QLatin1String("xmp-png")) {
        const QString file = path(QStringLiteral("xmp-only.png"));
        writeFlat(file, 16, 16, Qt::red);
        exiftool(file, {QStringLiteral("-XMP-exif:DateTimeOriginal=2018:05:06 07:08:09+05:00")});
        return file;
    }
    // The date is written into a JPEG first, and heif-enc carries that EXIF into the HEIC. The row
    // expects the same 2021 date with the DateTimeOriginal reason.
    if (kind == QLatin1String("heic")) {
        if (!haveTool(QStringLiteral("heif-enc")))
            return {};
        const QString source = plainJpeg(QStringLiteral("heic-source.jpg"));
        exiftool(source, {QStringLiteral("-DateTimeOriginal=2021:03:04 05:06:07")});
        const QString file = path(QStringLiteral("with-exif.heic"));
        return heifEncode(source, file) ? file : QString();
    }
    return {};
}

// An invalid expected date means the reader must return std::nullopt, not a result holding an
// invalid date.
void ReadersTest::imageDate_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QDateTime>("date"); // invalid: no result
    QTest::addColumn<QString>("reason");

    QTest::newRow("JPEG DateTimeOriginal wins over the others")
        << "original" << local(2021, 3, 4, 5, 6, 7) << kOriginal;
    QTest::newRow("bad DateTimeOriginal falls to DateTimeDigitized")
        << "bad-original" << local(2020, 2, 3, 4, 5, 6) << kDigitized;
    QTest::newRow("TIFF with only DateTime") << "only-datetime-tiff" << local(2019, 7, 8, 9, 10, 11) << kTiffDateTime;
    QTest::newRow("HEIC whose EXIF only libheif finds") << "heic" << local(2021, 3, 4, 5, 6, 7) << kOriginal;
    QTest::newRow("PNG with the date in XMP, zone dropped")
        << "xmp-png" << local(2018, 5, 6, 7, 8, 9) << kOriginal;
    QTest::newRow("JPEG without metadata") << "plain-jpeg" << QDateTime() << QString();
    QTest::newRow("PNG without metadata") << "plain-png" << QDateTime() << QString();
    QTest::newRow("text file") << "text" << QDateTime() << QString();
    QTest::newRow("missing file") << "missing" << QDateTime() << QString();
}

void ReadersTest::imageDate()
{
    QFETCH(QString, fixture);
    QFETCH(QDateTime, date);
    QFETCH(QString, reason);
    const QString file = imageFixture(fixture);
    // An empty path stands for either a missing tool or an unknown kind, so both end in a skip.
    if (file.isEmpty())
        QSKIP("fixture tool missing or failed");

    const std::optional<ImageEXIFResult> result = readImageExifDate(file);
    if (!date.isValid()) {
        QVERIFY(!result);
        return;
    }
    QVERIFY(result);
    QCOMPARE(result->reason, reason);
    QCOMPARE(result->date, date);
    // QDateTime equality compares instants, so a UTC value for the same moment would pass the line
    // above. The spec is therefore checked separately.
    QCOMPARE(result->date.timeSpec(), Qt::LocalTime);
}

// Same contract as imageFixture: an empty path means skip. Most kinds write creation_time
// 2022-05-06T07:08:09Z through ffmpeg's -metadata option.
QString ReadersTest::videoFixture(const QString &kind)
{
    // 4096 bytes of x under a .mov name: the file exists but holds no container.
    if (kind == QLatin1String("text")) {
        const QString file = path(QStringLiteral("broken.mov"));
        writeBytes(file, QByteArray(4096, 'x'));
        return file;
    }
    if (kind == QLatin1String("missing"))
        return path(QStringLiteral("gone.mp4"));
    if (!haveTool(QStringLiteral("ffmpeg")))
        return {};
    const QString created = QStringLiteral("creation_time=2022-05-06T07:08:09Z");
    QString file;
    bool ok = false;
    if (kind == QLatin1String("mov")) {
        file = path(QStringLiteral("created.mov"));
        ok = writeVideo(file, {created});
    } else if (kind == QLatin1String("mp4")) {
        file = path(QStringLiteral("created.mp4"));
        ok = writeVideo(file, {created});
    } else if (kind == QLatin1String("quicktime-key")) {
        file = path(QStringLiteral("quicktime-key.mov"));
        // Writes both the QuickTime creation-date key with its +0900 offset and creation_time. The
        // use_metadata_tags movflag lets ffmpeg store the arbitrary key. The row expects the key's
        // 12:04:05 wall clock, not the UTC creation_time.
        ok = writeVideo(file, {QStringLiteral("com.apple.quicktime.creationdate=2021-01-02T12:04:05+0900"), created},
                        {QStringLiteral("-movflags"), QStringLiteral("use_metadata_tags")});
    } else if (kind == QLatin1String("date-tag")) {
        file = path(QStringLiteral("date-tag.mp4"));
        // Only a date item, with no creation_time. The row expects zoneless 2020-01-02 03:04:05
        // with score 70.
        ok = writeVideo(file, {QStringLiteral("date=2020:01:02 03:04:05")});
    } else if (kind.startsWith(QLatin1String("container "))) {
        // "container mkv", "container wmv wmv2": an extension, then the video
        // codec that container takes and further output options.
        const QStringList parts = kind.split(QLatin1Char(' '));
        file = path(QStringLiteral("container.") + parts.at(1));
        // "container 3gp h263 -s 176x144" gives the extension 3gp, then -c:v h263, then
        // parts.mid(3), which is -s 176x144. "container mkv" adds no codec options.
        const QStringList codec =
            parts.size() > 2 ? QStringList{QStringLiteral("-c:v"), parts.at(2)} + parts.mid(3) : QStringList();
        // Every container gets both creation_time and a date item, so each row shows which of the
        // two that format's reader reports.
        ok = writeVideo(file, {created, QStringLiteral("date=2020:01:02 03:04:05")}, codec);
    } else if (kind == QLatin1String("unset creation time")) {
        // A QuickTime creation time of 1: one second after 1970 to the demuxer.
        file = path(QStringLiteral("unset-time.mov"));
        // The row expects no result: one second past the epoch counts as unset and must not be
        // reported as a 1970 date.
        ok = writeVideo(file, {QStringLiteral("creation_time=1970-01-01T00:00:01Z")});
    } else if (kind == QLatin1String("none")) {
        file = path(QStringLiteral("undated.mp4"));
        ok = writeVideo(file, {});
    } else if (kind == QLatin1String("video-named-jpg")) {
        file = path(QStringLiteral("really-a-movie.jpg"));
        // A real MOV muxed under a .jpg name, with -f mov overriding the extension. The row
        // expects no result, so the extension alone rules the file out.
        ok = writeVideo(file, {created}, {QStringLiteral("-f"), QStringLiteral("mov")});
    }
    // ok stays false for an unknown kind or a failed ffmpeg run, which gives an empty path and a
    // skipped row.
    return ok ? file : QString();
}

// Each row gives the date, source label and score the reader must report. Rows expecting no result
// carry score 0 and an empty label.
void ReadersTest::videoDate_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QDateTime>("date"); // invalid: no result
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("score");

    const QString common = QStringLiteral("AVFoundation commonCreationDate");
    QTest::newRow("MOV creation_time") << "mov" << utc(2022, 5, 6, 7, 8, 9) << common << 75;
    QTest::newRow("MP4 creation_time") << "mp4" << utc(2022, 5, 6, 7, 8, 9) << common << 75;
    // Its offset is the place where the video was shot: the wall clock is kept.
    QTest::newRow("QuickTime creation-date item comes first, wall clock kept")
        << "quicktime-key" << local(2021, 1, 2, 12, 4, 5) << common << 75;
    // A lone date item is reported with the container's format name in the label and score 70,
    // against 75 for a creation date.
    QTest::newRow("other date-like item, format name in the label")
        << "date-tag" << local(2020, 1, 2, 3, 4, 5) << QStringLiteral("AVFoundation mov") << 70;
    // Every container of the video table is opened.
    QTest::newRow("Matroska") << "container mkv" << utc(2022, 5, 6, 7, 8, 9) << common << 75;
    // WebM is given libvpx, since it does not take writeVideo's default mpeg4 codec.
    QTest::newRow("WebM") << "container webm libvpx" << utc(2022, 5, 6, 7, 8, 9) << common << 75;
    // 3GP is given h263 with a 176x144 frame, a size that codec accepts in place of the 16x16
    // default.
    QTest::newRow("3GP") << "container 3gp h263 -s 176x144" << utc(2022, 5, 6, 7, 8, 9) << common << 75;
    // AVI and WMV expect the zoneless date item under the format names avi and asf, although
    // creation_time was written as well.
    QTest::newRow("AVI: its date item") << "container avi" << local(2020, 1, 2, 3, 4, 5)
                                        << QStringLiteral("AVFoundation avi") << 70;
    QTest::newRow("WMV: its date item") << "container wmv wmv2" << local(2020, 1, 2, 3, 4, 5)
                                        << QStringLiteral("AVFoundation asf") << 70;
    QTest::newRow("creation time 1970-01-01 00:00:01 is unset")
        << "unset creation time" << QDateTime() << QString() << 0;
    QTest::newRow("no date in the container") << "none" << QDateTime() << QString() << 0;
    QTest::newRow("not a video by extension") << "video-named-jpg" << QDateTime() << QString() << 0;
    QTest::newRow("unreadable container") << "text" << QDateTime() << QString() << 0;
    QTest::newRow("missing file") << "missing" << QDateTime() << QString() << 0;
}

void ReadersTest::videoDate()
{
    QFETCH(QString, fixture);
    QFETCH(QDateTime, date);
    QFETCH(QString, source);
    QFETCH(int, score);
    const QString file = videoFixture(fixture);
    if (file.isEmpty())
        QSKIP("fixture tool missing or failed");

    const std::optional<DateCandidate> result = readVideoCreationDate(file);
    if (!date.isValid()) {
        QVERIFY(!result);
        return;
    }
    QVERIFY(result);
    QCOMPARE(result->source, source);
    QCOMPARE(result->score, score);
    // Compared as instants, so utc() rows pass with a zoneless result whatever the test machine's
    // time zone.
    QCOMPARE(result->date.toUTC(), date.toUTC());
    // Every reported date is zoneless, UTC rows included. Whether a date began as UTC is kept in
    // reading, which videoDateKeepsHowItWasWritten checks.
    QCOMPARE(result->date.timeSpec(), Qt::LocalTime);
}

void ReadersTest::videoDateKeepsHowItWasWritten_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("utc"); // the container's UTC time, converted here

    QTest::newRow("creation time in UTC") << "mp4" << true;
    QTest::newRow("creation date with its offset") << "quicktime-key" << false;
    QTest::newRow("date without a zone") << "date-tag" << false;
}

void ReadersTest::videoDateKeepsHowItWasWritten()
{
    // The decision puts a phone's UTC container time on the wall clock of
    // its file name; it must know which dates were UTC.
    QFETCH(QString, fixture);
    QFETCH(bool, utc);
    const QString file = videoFixture(fixture);
    if (file.isEmpty())
        QSKIP("fixture tool missing or failed");
    const std::optional<DateCandidate> result = readVideoCreationDate(file);
    QVERIFY(result);
    // Only Reading::utc counts as true, so any other reading value satisfies the false rows.
    QCOMPARE(result->reading == DateCandidate::Reading::utc, utc);
}

void ReadersTest::cameraModel_data()
{
    QTest::addColumn<QString>("container");   // "jpeg", "heic" (made from the JPEG) or "missing"
    QTest::addColumn<QStringList>("tags");    // ExifTool assignments; empty: a plain JPEG
    QTest::addColumn<QString>("batchCamera"); // the batch's entry for the file; empty: none
    QTest::addColumn<bool>("network");
    QTest::addColumn<QString>("expected");

    // The dash readCameraModel returns when it finds no camera name; the table expects it in those
    // rows.
    const QString dash = QStringLiteral("\u2014");
    const QStringList makeModel{QStringLiteral("-Make=Maker"), QStringLiteral("-Model=TestCam")};
    // The make is in lower case, and the model has a trailing space and the make already in front.
    // The row expects "Canon EOS R5", so the make is not added twice and the model is trimmed.
    const QStringList makeInModel{QStringLiteral("-Make=canon"), QStringLiteral("-Model=Canon EOS R5 ")};
    QTest::newRow("make and model joined") << "jpeg" << makeModel << QString() << false << "Maker TestCam";
    QTest::newRow("model already begins with make, case ignored")
        << "jpeg" << makeInModel << QString() << false << "Canon EOS R5";
    QTest::newRow("model without make")
        << "jpeg" << QStringList{QStringLiteral("-Model=Pocket 3")} << QString() << false << "Pocket 3";
    // A make alone is not enough: the row expects the dash.
    QTest::newRow("make without model")
        << "jpeg" << QStringList{QStringLiteral("-Make=Maker")} << QString() << false << dash;
    QTest::newRow("no tags") << "jpeg" << QStringList() << QString() << false << dash;
    // A batch entry wins over the make and model tags in the file.
    QTest::newRow("batch entry wins") << "jpeg" << makeModel << "Batch Cam" << false << "Batch Cam";
    QTest::newRow("batch entry on network storage") << "jpeg" << makeModel << "Batch Cam" << true << "Batch Cam";
    // With storageIsNetwork set and no batch entry, the file's tags are not read. The dash comes
    // back although the JPEG has a make and model.
    QTest::newRow("network storage never reads the file") << "jpeg" << makeModel << QString() << true << dash;
    QTest::newRow("HEIC camera read through libheif") << "heic" << makeModel << QString() << false << "Maker TestCam";
    QTest::newRow("missing file") << "missing" << QStringList() << QString() << false << dash;
}

void ReadersTest::cameraModel()
{
    QFETCH(QString, container);
    QFETCH(QStringList, tags);
    QFETCH(QString, batchCamera);
    QFETCH(bool, network);
    QFETCH(QString, expected);
    // Files are named after the row's data tag with spaces turned to underscores, so rows don't
    // overwrite one another. For example, "no tags" becomes camera-no_tags.jpg.
    const QString stem = QStringLiteral("camera-%1").arg(QString::fromLatin1(QTest::currentDataTag())).replace(' ', '_');
    QString file = plainJpeg(stem + QStringLiteral(".jpg"));
    QVERIFY(!file.isEmpty());
    // Writing tags needs ExifTool, and REQUIRE_TOOL skips the row without it. With no tags, the
    // plain JPEG is used as it is.
    if (!tags.isEmpty()) {
        REQUIRE_TOOL("exiftool");
        QVERIFY(exiftool(file, tags));
    }
    // heif-enc carries the JPEG's tags into the HEIC, which then takes the JPEG's place.
    if (container == QLatin1String("heic")) {
        REQUIRE_TOOL("heif-enc");
        const QString heic = path(stem + QStringLiteral(".heic"));
        QVERIFY(heifEncode(file, heic));
        file = heic;
    } else if (container == QLatin1String("missing")) {
        // A path that is never written; the JPEG made above is left unused.
        file = path(stem + QStringLiteral("-gone.jpg"));
    }
    QHash<QString, QString> cameras;
    // An entry for another file, so a reader that took any entry regardless of path would fail the
    // rows expecting tags or the dash.
    cameras.insert(path(QStringLiteral("someone-else.jpg")), QStringLiteral("Other"));
    if (!batchCamera.isEmpty())
        cameras.insert(file, batchCamera);
    Options options;
    options.storageIsNetwork = network;
    QCOMPARE(readCameraModel(cameras, file, options), expected);
}

QTEST_GUILESS_MAIN(ReadersTest)
#include "tst_readers.moc"
