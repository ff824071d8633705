// The date candidates of one file: their sources and order, the XMP sidecar
// reader and the test that marks file-system dates as unreliable.

#include "Clock.h"
#include "DateCandidates.h"
#include "DateDecision.h"
#include "FileName.h"
#include "tst_decision_fixtures.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace fixtures;

namespace {

// The two file-system items of a file as they must appear, read through
// QFileInfo.
QString expectedFsItems(const QString &path)
{
    // Builds the text that listText should give for the file-system candidates, reading the same
    // times the collector reads so the row data never has to hard-code them.
    const QFileInfo info(path);
    const QDateTime modified = info.lastModified();
    // With no birth time on this file system, only the modification item is expected, at its full
    // score of 20.
    if (!hasBirthTime(path))
        return QStringLiteral("FS ModificationDate(20)=%1").arg(dateText(modified));
    // A birth time after the last change is a copy's: the earlier time counts.
    const QDateTime born = std::min(info.birthTime(), modified);
    // 15'552'000 s is 180 days. Only a gap strictly larger than that marks both items suspect and
    // lowers both scores to 5, as the boundary rows of suspectFileDates show. For example, a birth
    // time 181 days before the modification time gives "(5)" twice, while a gap of exactly 180
    // days keeps 15 and 20.
    const bool suspect = std::llabs(born.secsTo(modified)) > 15'552'000;
    // The creation item comes before the modification item, joined by the same " | " separator
    // that listText uses.
    return QStringLiteral("FS CreationDate(%1)=%2 | FS ModificationDate(%3)=%4")
        .arg(suspect ? 5 : 15)
        .arg(dateText(born))
        .arg(suspect ? 5 : 20)
        .arg(dateText(modified));
}

// Joins the expected head and the file-system items. An empty side is dropped so that a row with
// only one of them gets no stray separator; with both empty the result is empty, as for the
// missing file.
QString joined(const QString &head, const QString &tail)
{
    if (head.isEmpty())
        return tail;
    if (tail.isEmpty())
        return head;
    return head + QStringLiteral(" | ") + tail;
}

} // namespace

// Checks how one file's date candidates are gathered, how XMP sidecars are read and where
// file-system dates turn suspect. Each case builds real files in a temporary folder, so birth and
// modification times come from the host file system.
class TestCandidates : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void collect_data();
    void collect();
    void xmpSidecar_data();
    void xmpSidecar();
    void suspectFileDates_data();
    void suspectFileDates();
    void copiedFileKeepsItsDate();
    void modificationTimeThatIsNoDate_data();
    void modificationTimeThatIsNoDate();
};

void TestCandidates::initTestCase()
{
    // Test mode makes QStandardPaths use test locations, so no case reads or writes the user's
    // real folders.
    QStandardPaths::setTestModeEnabled(true);
    // Fixes the year bounds of the folder-name reader; never before the
    // times of the files made here.
    Clock::setNowOverride(std::max(local(2026, 1, 15, 12, 0, 0), QDateTime::currentDateTime().addDays(1)));
}

void TestCandidates::collect_data()
{
    QTest::addColumn<QString>("folder");      // relative to the source root
    QTest::addColumn<QString>("name");        // the file; empty: no file is made
    QTest::addColumn<QString>("exifDate");    // DateTimeOriginal written with ExifTool; empty: none
    QTest::addColumn<QByteArray>("sidecar");  // content of <base>.xmp; empty: no sidecar
    QTest::addColumn<QString>("mapLabel");    // ExifTool map entry for the file; empty: none
    QTest::addColumn<QDateTime>("modified");  // modification time to set
    QTest::addColumn<bool>("network");
    QTest::addColumn<bool>("parseNames");
    QTest::addColumn<QString>("expectedHead"); // every candidate before the file-system ones
    QTest::addColumn<bool>("dateFolder"); // the folder candidate may cast doubt on other dates

    // Carries only xmp:CreateDate, so the sidecar item shows 09:15, distinct from the 18:22:05
    // written into EXIF and the name.
    const QByteArray sidecar = "<rdf:Description xmp:CreateDate=\"2019-07-04T09:15:00\"/>";
    // Set as the modification time of the first three rows. It lies years before the birth time of
    // a file made now, so any file-system items in those rows come out suspect.
    const QDateTime summer = local(2019, 7, 5, 8, 0, 0);
    // Close to the birth time of a file made now: not suspect.
    const QDateTime recent = QDateTime::currentDateTime().addDays(-10);

    // Every source present, in the order expected: sidecar, ExifTool map, embedded EXIF, file
    // name, folder. A folder naming only a year is shown as 15 June 12:00 of that year.
    QTest::newRow("image on local storage: every source, in order")
        << "2019/Summer Trip" << "IMG_20190704_182205.jpg" << "2019:07:04 18:22:05" << sidecar
        << "ExifTool DateTimeOriginal" << summer << false << true
        << "XMP Sidecar(97)=2019-07-04 09:15:00 | ExifTool DateTimeOriginal(100)=2019-07-04 18:22:05 | "
           "EXIF DateTimeOriginal(95)=2019-07-04 18:22:05 | Filename(70)=2019-07-04 18:22:05 | "
           "Folder-derived Y(35)=2019-06-15 12:00:00"
        << true;
    // On network storage the sidecar and embedded EXIF are not read. collect also expects no
    // file-system items here.
    QTest::newRow("image on network storage: map, name and folder only")
        << "2019/Summer Trip" << "IMG_20190704_182205.jpg" << "2019:07:04 18:22:05" << sidecar
        << "ExifTool DateTimeOriginal" << summer << true << true
        << "ExifTool DateTimeOriginal(100)=2019-07-04 18:22:05 | Filename(70)=2019-07-04 18:22:05 | "
           "Folder-derived Y(35)=2019-06-15 12:00:00"
        << true;
    // No folder, so there is no folder item and dateFolder is false. The map's 2019 date and the
    // name's 2020 date are both listed, unmerged.
    QTest::newRow("video never reads a sidecar")
        << "" << "VID_20200101_101010.mp4" << "" << sidecar << "ExifTool MediaCreateDate" << summer << false << true
        << "ExifTool MediaCreateDate(100)=2019-07-04 18:22:05 | Filename(70)=2020-01-01 10:10:10" << false;
    // A file of another kind still gets a name date. A year/month folder gives the 15th of that
    // month at noon.
    QTest::newRow("other kind in 2023/06")
        << "2023/06" << "IMG_20230614_210507.dat" << "" << sidecar << "" << recent << false << true
        << "Filename(70)=2023-06-14 21:05:07 | Folder-derived Y/M(40)=2023-06-15 12:00:00" << true;
    // With parseNameDates off, only the Filename item disappears; the folder item stays.
    QTest::newRow("file-name dates switched off")
        << "2023/06" << "IMG_20230614_210507.dat" << "" << QByteArray() << "" << recent << false << false
        << "Folder-derived Y/M(40)=2023-06-15 12:00:00" << true;
    // A phone-model folder name gives no folder item and a plain name gives no name item, so only
    // file-system items are expected.
    QTest::newRow("image without metadata, phone model folder")
        << "iPhone 12" << "photo.jpg" << "" << QByteArray() << "" << recent << false << true << "" << false;
    // An empty name makes the path absent.bin, which is never created, so no item at all is
    // expected.
    QTest::newRow("missing file: no file-system dates")
        << "Misc" << "" << "" << QByteArray() << "" << QDateTime() << false << true << "" << false;
}

void TestCandidates::collect()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, exifDate);
    QFETCH(QByteArray, sidecar);
    QFETCH(QString, mapLabel);
    QFETCH(QDateTime, modified);
    QFETCH(bool, network);
    QFETCH(bool, parseNames);
    QFETCH(QString, expectedHead);
    QFETCH(bool, dateFolder);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // An empty folder puts the file straight into the temporary directory.
    const QString dir = folder.isEmpty() ? tmp.path() : tmp.path() + QLatin1Char('/') + folder;
    QVERIFY(QDir().mkpath(dir));
    const QString file = dir + QLatin1Char('/') + (name.isEmpty() ? QStringLiteral("absent.bin") : name);
    if (!name.isEmpty()) {
        // Only .jpg names get a real image, because ExifTool needs one to stamp DateTimeOriginal;
        // every other name gets plain text.
        if (name.endsWith(QLatin1String(".jpg"))) {
            QVERIFY(writeImage(file));
            if (!exifDate.isEmpty()) {
                // Skips rather than fails where ExifTool is absent, since the expected EXIF item
                // could not be written.
                if (exiftoolExecutable().isEmpty())
                    QSKIP("ExifTool is not installed");
                QVERIFY(stampDateTimeOriginal({{file, exifDate}}));
            }
        } else {
            QVERIFY(writeText(file, "not a media file"));
        }
        // Must run before the sidecar is written and before expectedFsItems reads the times back.
        QVERIFY(setModificationTime(file, modified));
        // The sidecar is named after the base name with ".xmp", as the collector looks for it
        // beside the file.
        if (!sidecar.isEmpty())
            QVERIFY(writeText(dir + QLatin1Char('/') + splitFileName(name).baseName + QStringLiteral(".xmp"), sidecar));
    }

    // An entry under another path, dated 2001, must never show up, so a match in the map has to be
    // by the file's own path.
    ExifDateMap map;
    map.insert(tmp.path() + QStringLiteral("/elsewhere.jpg"),
               DateCandidate{local(2001, 1, 1), QStringLiteral("ExifTool DateTimeOriginal"), 100});
    if (!mapLabel.isEmpty())
        map.insert(file, DateCandidate{local(2019, 7, 4, 18, 22, 5), mapLabel, 100});

    Options options;
    options.storageIsNetwork = network;
    options.parseNameDates = parseNames;
    // The folder is passed as a relative text, not derived from the file's path, so the folder
    // rules see only "2019/Summer Trip" and similar names.
    const CandidateList result = collectDateCandidates(file, mediaKind(file), options, folder, map);

    // Network rows and the missing file expect no file-system items; all other rows append them
    // after the head.
    const QString fsItems = (network || name.isEmpty()) ? QString() : expectedFsItems(file);
    QCOMPARE(listText(result.candidates), joined(expectedHead, fsItems));
    QCOMPARE(result.folderIsDate, dateFolder);
}

void TestCandidates::xmpSidecar_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<QByteArray>>("contents");
    QTest::addColumn<QString>("expected");

    // Matches the base name of IMG_0001.JPG, the path every row looks up.
    const QString exact = QStringLiteral("IMG_0001.xmp");
    QTest::newRow("xmp:CreateDate attribute")
        << QStringList{exact} << QList<QByteArray>{"<x xmp:CreateDate=\"2023-06-14T10:11:12\"/>"}
        << "XMP Sidecar(97)=2023-06-14 10:11:12";
    QTest::newRow("exif:DateTimeOriginal attribute only")
        << QStringList{exact} << QList<QByteArray>{"<x exif:DateTimeOriginal=\"2023-06-14T10:11:12\"/>"}
        << "XMP Sidecar(97)=2023-06-14 10:11:12";
    QTest::newRow("xmp:CreateDate element")
        << QStringList{exact} << QList<QByteArray>{"<xmp:CreateDate>2023-06-14T10:11:12</xmp:CreateDate>"}
        << "XMP Sidecar(97)=2023-06-14 10:11:12";
    QTest::newRow("exif:DateTimeOriginal element")
        << QStringList{exact}
        << QList<QByteArray>{"<exif:DateTimeOriginal>2023-06-14T10:11:12</exif:DateTimeOriginal>"}
        << "XMP Sidecar(97)=2023-06-14 10:11:12";
    // Both attributes in one element: xmp:CreateDate is taken even though exif:DateTimeOriginal
    // stands first.
    QTest::newRow("both attributes: xmp:CreateDate wins wherever it stands")
        << QStringList{exact}
        << QList<QByteArray>{"<x exif:DateTimeOriginal=\"2020-01-01T01:01:01\" "
                             "xmp:CreateDate=\"2023-06-14T10:11:12\"/>"}
        << "XMP Sidecar(97)=2023-06-14 10:11:12";
    // Attributes are searched before elements, so the later exif:DateTimeOriginal attribute beats
    // the earlier xmp:CreateDate element.
    QTest::newRow("an attribute beats an element")
        << QStringList{exact}
        << QList<QByteArray>{"<xmp:CreateDate>2020-01-01T01:01:01</xmp:CreateDate>"
                             "<x exif:DateTimeOriginal=\"2023-06-14T10:11:12\"/>"}
        << "XMP Sidecar(97)=2023-06-14 10:11:12";
    // A day that does not exist does not end the search; the reader moves on to the element
    // pattern.
    QTest::newRow("30 February leads on to the next pattern")
        << QStringList{exact}
        << QList<QByteArray>{"<x xmp:CreateDate=\"2023-02-30T10:00:00\"/>"
                             "<exif:DateTimeOriginal>2023-03-01T10:00:00</exif:DateTimeOriginal>"}
        << "XMP Sidecar(97)=2023-03-01 10:00:00";
    // The +05:00 is not applied; the wall-clock text is kept as local time.
    QTest::newRow("a zone after the time is not read: local time")
        << QStringList{exact} << QList<QByteArray>{"<x xmp:CreateDate=\"2023-06-14T10:11:12+05:00\"/>"}
        << "XMP Sidecar(97)=2023-06-14 10:11:12";
    QTest::newRow("prefixes are case-sensitive")
        << QStringList{exact} << QList<QByteArray>{"<x XMP:CreateDate=\"2023-06-14T10:11:12\"/>"} << "";
    QTest::newRow("upper-case extension is found")
        << QStringList{QStringLiteral("IMG_0001.XMP")}
        << QList<QByteArray>{"<x xmp:CreateDate=\"2023-06-14T10:11:12\"/>"} << "XMP Sidecar(97)=2023-06-14 10:11:12";
    // With both spellings present, the exact-case name is read and the upper-case one is ignored.
    QTest::newRow("exact name comes first")
        << QStringList{QStringLiteral("IMG_0001.XMP"), exact}
        << QList<QByteArray>{"<x xmp:CreateDate=\"2020-01-01T01:01:01\"/>",
                             "<x xmp:CreateDate=\"2023-06-14T10:11:12\"/>"}
        << "XMP Sidecar(97)=2023-06-14 10:11:12";
    // A sidecar named with the full image name plus ".xmp" is found as well.
    QTest::newRow("name with the image extension is its sidecar too")
        << QStringList{QStringLiteral("IMG_0001.JPG.xmp")}
        << QList<QByteArray>{"<x xmp:CreateDate=\"2023-06-14T10:11:12\"/>"} << "XMP Sidecar(97)=2023-06-14 10:11:12";
    // Trailing bytes that are not valid UTF-8 make the whole sidecar give nothing, even though the
    // date before them is readable.
    QTest::newRow("not UTF-8")
        << QStringList{exact} << QList<QByteArray>{"<x xmp:CreateDate=\"2023-06-14T10:11:12\"/>\xff\xfe"} << "";
    QTest::newRow("no sidecar") << QStringList{} << QList<QByteArray>{} << "";
}

void TestCandidates::xmpSidecar()
{
    QFETCH(QStringList, names);
    QFETCH(QList<QByteArray>, contents);
    QFETCH(QString, expected);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    for (qsizetype i = 0; i < names.size(); ++i)
        QVERIFY(writeText(tmp.path() + QLatin1Char('/') + names[i], contents[i]));
    // IMG_0001.JPG itself is never created, so the reader finds sidecars by name alone.
    const std::optional<DateCandidate> result = xmpSidecarDate(tmp.path() + QStringLiteral("/IMG_0001.JPG"));
    // No result is shown as an empty text, matching the "" rows.
    QCOMPARE(result ? listText({*result}) : QString(), expected);
}

void TestCandidates::suspectFileDates_data()
{
    QTest::addColumn<QDateTime>("creation");
    QTest::addColumn<QDateTime>("modification");
    QTest::addColumn<bool>("suspect");

    // Fixed to UTC so that day offsets are not shifted by a daylight-saving change.
    const QDateTime c = QDateTime(QDate(2022, 1, 10), QTime(8, 0), Qt::UTC);
    QTest::newRow("181 days apart") << c << c.addDays(181) << true;
    // Exactly 180 days is not suspect; the bound is exclusive.
    QTest::newRow("exactly 180 days apart") << c << c.addSecs(15'552'000) << false;
    QTest::newRow("180 days and 1 s apart") << c << c.addSecs(15'552'001) << true;
    // The gap is measured either way round, so a modification long before the creation counts too.
    QTest::newRow("modified long before creation") << c << c.addDays(-400) << true;
    // A missing date on either side never makes the pair suspect.
    QTest::newRow("only a creation date") << c << QDateTime() << false;
    QTest::newRow("only a modification date") << QDateTime() << c.addDays(-400) << false;
}

void TestCandidates::suspectFileDates()
{
    QFETCH(QDateTime, creation);
    QFETCH(QDateTime, modification);
    QFETCH(bool, suspect);
    // Turns the invalid dates of the last two rows into an absent value, which fsDatesSuspect
    // takes as "no date".
    auto opt = [](const QDateTime &d) { return d.isValid() ? std::optional<QDateTime>(d) : std::nullopt; };
    QCOMPARE(fsDatesSuspect(opt(creation), opt(modification)), suspect);
}

void TestCandidates::copiedFileKeepsItsDate()
{
    // A clip last changed in 2015 and copied to this disk today: its birth
    // time is the copy's. Its creation date is the earlier modification time,
    // so the choice files it under 2015, not today.
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString file = tmp.filePath(QStringLiteral("clip.mp4"));
    QVERIFY(writeText(file, "no container"));
    if (!hasBirthTime(file))
        QSKIP("this file system records no birth time");
    // The birth time is the moment of writing, so it lies after this modification time.
    QVERIFY(setModificationTime(file, local(2015, 3, 1, 10, 0, 0)));

    // The birth time is later than the modification time, so creation takes the 2015 time. With a
    // zero gap the pair is not suspect, and the scores stay at 15 and 20.
    const CandidateList collected = collectDateCandidates(file, MediaKind::video, Options{}, QString(), {});
    QCOMPARE(listText(collected.candidates),
             QStringLiteral("FS CreationDate(15)=2015-03-01 10:00:00 | FS ModificationDate(20)=2015-03-01 10:00:00"));
    // Default options and an empty third argument; the rows show the creation item beating the
    // modification item on this date.
    const DateChoice choice = chooseDate(collected, Options{}, {});
    QCOMPARE(dateText(choice.chosen.date), QStringLiteral("2015-03-01 10:00:00"));
}

void TestCandidates::modificationTimeThatIsNoDate_data()
{
    QTest::addColumn<QDateTime>("modified");

    // Tools that lose a file's time write the epoch; a broken clock writes
    // the far future. Neither stands in for the birth time.
    QTest::newRow("the epoch") << QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    // A wall-clock time in 2099, far past the "now" fixed in initTestCase.
    QTest::newRow("the far future") << local(2099, 1, 1, 0, 0, 0);
}

void TestCandidates::modificationTimeThatIsNoDate()
{
    QFETCH(QDateTime, modified);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString file = tmp.filePath(QStringLiteral("notes.dat"));
    QVERIFY(writeText(file, "x"));
    if (!hasBirthTime(file))
        QSKIP("this file system records no birth time");
    QVERIFY(setModificationTime(file, modified));
    // Read after writing, so this is the time the collector sees.
    const QDateTime born = QFileInfo(file).birthTime();

    // Expected listing: the birth time as creation and the set time as modification, at scores 15
    // and 20, whatever the gap between them.
    const CandidateList collected = collectDateCandidates(file, MediaKind::other, Options{}, QString(), {});
    QCOMPARE(listText(collected.candidates),
             QStringLiteral("FS CreationDate(15)=%1 | FS ModificationDate(20)=%2").arg(dateText(born), dateText(modified)));
    // The same name at every run: the birth time, not the current time.
    const DateChoice choice = chooseDate(collected, Options{}, [] { return std::optional<int>(); });
    // The choice must fall on the creation item, not on the implausible modification time.
    QCOMPARE(choice.chosen.source, QStringLiteral("FS CreationDate"));
    QCOMPARE(dateText(choice.chosen.date), dateText(born));
}

QTEST_GUILESS_MAIN(TestCandidates)
#include "tst_candidates.moc"
