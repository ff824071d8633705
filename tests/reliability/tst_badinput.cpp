// Bad input given to the readers, the date decision, the scan and the undo
// manifest reader: awkward file names, names that are not UTF-8, link loops,
// empty and cut-off media files, sidecars that are not XML, named pipes where
// a photo or sidecar is expected, manifests that are not JSON, and folders
// named like photos. Nothing may crash or hang, a file's own bytes are never
// changed, and what can be read is still read.

#include "../engine/EngineTestSupport.h"
#include "DriverSupport.h"
#include "ReliabilityFixtures.h"
#include "TestFiles.h"

#include "DateCandidates.h"
#include "DateDecision.h"
#include "ExifTool.h"
#include "ExifToolBatch.h"
#include "FileHash.h"
#include "FileName.h"
#include "HeicConversion.h"
#include "ImageLoader.h"
#include "MetadataReaders.h"
#include "OrganizerEngine.h"
#include "ParallelExifBatches.h"
#include "RecordProvenance.h"
#include "SourceScan.h"
#include "UndoManifestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace reliability;

// Registers ConflictPolicy with Qt's meta-type system so that QTest::addColumn<ConflictPolicy> and
// QFETCH can carry it in the rows of folderUnderAFinalNameIsNeverReplaced.
Q_DECLARE_METATYPE(ConflictPolicy)

namespace {

// The EXIF text that initTestCase writes into the base JPEG. It must name the same moment as
// exifDate(), because most tests compare a reader's result for a copy of that JPEG against
// exifDate().
const QString exifDateText = QStringLiteral("2021:03:04 05:06:07");

// The moment in exifDateText as a QDateTime with no time zone given. The readers are expected to
// return exactly this value for the base JPEG and every copy of it.
QDateTime exifDate()
{
    return QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7));
}

// Keeps ExifTool out of image and video date reading, so the in-process readers are the ones under
// test. It also keeps the original naming, so that the tests comparing a planned file name with
// the source name can compare them directly.
Options localOptions()
{
    Options options;
    options.namingStyle = NamingStyle::original;
    options.useExifToolForImages = false;
    options.useExifToolForVideo = false;
    return options;
}

// Sets only the destination root on the context. A test that needs the decision's log lines builds
// its own DecisionContext with a log callback instead, as oversizedSidecarsAreNotRead does.
DecisionResult decide(const QString &path, const QString &sourceRoot, const QString &destRoot,
                      const Options &options = localOptions())
{
    DecisionContext context;
    context.destinationRoot = destRoot;
    return decideFile(path, sourceRoot, options, context);
}

// Both sides are cleaned, so "dest/../x" collapses before the prefix test. The added slash keeps a
// sibling from counting as inside: "/tmp/dest2/a.jpg" is not inside "/tmp/dest". The root itself
// also does not count as inside it.
bool isInside(const QString &path, const QString &root)
{
    return QDir::cleanPath(path).startsWith(QDir::cleanPath(root) + QLatin1Char('/'));
}

// Keeps the scan's order. Tests that must not depend on that order sort the list or count entries
// in it.
QStringList scannedPaths(const ScanResult &scan)
{
    QStringList paths;
    for (const TaggedFile &file : scan.files)
        paths.append(file.url);
    return paths;
}

} // namespace

// Each slot that has a _data twin runs once per row. initTestCase builds the shared media in
// m_base, and each test copies from there into its own temporary folders, so the fixtures
// themselves are never damaged or moved.
class BadInputTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void awkwardNamesAreScannedReadAndDecided_data();
    void awkwardNamesAreScannedReadAndDecided();
    void exifToolReadsAwkwardNamesAsFiles();
    void namesThatAreNotUtf8AreReportedAndLeftAlone();
    void linkLoopsEndTheScanAndListEachFileOnce_data();
    void linkLoopsEndTheScanAndListEachFileOnce();

    void damagedMediaAreReadWithoutHarm_data();
    void damagedMediaAreReadWithoutHarm();
    void damagedHeicConversionFailsCleanly_data();
    void damagedHeicConversionFailsCleanly();

    void sidecarsThatAreNotXmlGiveNoDate_data();
    void sidecarsThatAreNotXmlGiveNoDate();
    void namedPipesBesideAPhotoDoNotBlockTheDecision_data();
    void namedPipesBesideAPhotoDoNotBlockTheDecision();
    void namedPipesNamedLikePhotosDoNotBlockTheReaders_data();
    void namedPipesNamedLikePhotosDoNotBlockTheReaders();
    void playlistsNamedLikeVideosOpenNothing_data();
    void playlistsNamedLikeVideosOpenNothing();
    void oversizedSidecarsAreNotRead_data();
    void oversizedSidecarsAreNotRead();
    void oversizedSidecarIsNamedInTheRunLog();
    void specialFilesBesideAPhotoNeverReachExifTool_data();
    void specialFilesBesideAPhotoNeverReachExifTool();
    void oneSlowVideoLosesOnlyItsOwnExifToolReading();

    void manifestsThatAreNotJsonAreLeftOut();
    void manifestTextsThatAreNotManifestsAreRefused_data();
    void manifestTextsThatAreNotManifestsAreRefused();

    void foldersNamedLikePhotosAreEnteredNotRead();

    void awkwardNamesSurviveARealRun_data();
    void awkwardNamesSurviveARealRun();
    void longNamesAreCopiedUnderAShortenedName();
    void folderUnderAFinalNameIsNeverReplaced_data();
    void folderUnderAFinalNameIsNeverReplaced();
    void undoActsOnlyInsideItsDestination();
    void reportsKeepAwkwardNamesIntact();

private:
    // Holds the fixture media for the whole run. The paths in the members below point inside it
    // and are valid only while the test object lives.
    QTemporaryDir m_base;
    QString m_jpeg;  // dated JPEG
    // Stays empty when heif-enc is missing; the HEIC rows check for that and skip.
    QString m_heic;  // HEIC made from it
    // Stays empty when ffmpeg is missing; the video rows and the slow-video test skip then.
    QString m_mp4;   // video with a container date
    // Written by the same call and creation_time tag as m_mp4, with only the container extension
    // differing.
    QString m_mov;
};

void BadInputTest::initTestCase()
{
    // Checked before any path is built from m_base, since filePath on an invalid temporary dir
    // gives no usable folder.
    QVERIFY(m_base.isValid());
    // writeDatedJpeg runs exiftool to set DateTimeOriginal and Model, so no dated fixture can be
    // built without it.
    REQUIRE_TOOL("exiftool");
    m_jpeg = m_base.filePath(QStringLiteral("base.jpg"));
    QVERIFY(writeDatedJpeg(m_jpeg, exifDateText));
    // The HEIC is encoded from the dated JPEG. When the encoder is absent, m_heic stays empty
    // instead of failing the whole case.
    if (fixtures::haveTool(QStringLiteral("heif-enc"))) {
        m_heic = m_base.filePath(QStringLiteral("base.heic"));
        QVERIFY(fixtures::heifEncode(m_jpeg, m_heic));
    }
    if (fixtures::haveTool(QStringLiteral("ffmpeg"))) {
        m_mp4 = m_base.filePath(QStringLiteral("base.mp4"));
        m_mov = m_base.filePath(QStringLiteral("base.mov"));
        // Both videos carry the same creation_time. oneSlowVideoLosesOnlyItsOwnExifToolReading
        // compares its readings against this moment in UTC.
        QVERIFY(fixtures::writeVideo(m_mp4, {QStringLiteral("creation_time=2022-05-06T07:08:09Z")}));
        QVERIFY(fixtures::writeVideo(m_mov, {QStringLiteral("creation_time=2022-05-06T07:08:09Z")}));
    }
}

// ---- File names ----

void BadInputTest::awkwardNamesAreScannedReadAndDecided_data()
{
    // The rows cover characters that break shell quoting, names a command-line tool could read as
    // options, printf and %1 style formats, glob patterns, control characters and Unicode that
    // normalisation would alter.
    QTest::addColumn<QString>("name");
    QTest::newRow("newline") << QStringLiteral("two\nlines.jpg");
    QTest::newRow("carriage return and tab") << QStringLiteral("cr\r\ttab.jpg");
    QTest::newRow("double quotes") << QStringLiteral("say \"cheese\".jpg");
    QTest::newRow("single quotes") << QStringLiteral("it's 'here'.jpg");
    // A leading dash is the case where a tool handed the path as a bare argument would take it for
    // a switch.
    QTest::newRow("leading dash") << QStringLiteral("-rf.jpg");
    QTest::newRow("option of the metadata tool") << QStringLiteral("-overwrite_original.jpg");
    QTest::newRow("double dash") << QStringLiteral("--.jpg");
    QTest::newRow("shell characters") << QStringLiteral("$(touch x); `y` | & ; > <.jpg");
    QTest::newRow("glob characters") << QStringLiteral("[a-z]*?.jpg");
    QTest::newRow("backslash") << QStringLiteral("back\\slash.jpg");
    QTest::newRow("percent formats") << QStringLiteral("%s%n%x%1.jpg");
    // The base name is nothing but blanks, so any trimming step would leave the name as just
    // ".jpg".
    QTest::newRow("only spaces before the dot") << QStringLiteral("   .jpg");
    // "e" followed by a combining acute accent is a decomposed form, so a step that normalised the
    // name would change its bytes. The emoji takes four bytes in UTF-8 but two QChars.
    QTest::newRow("emoji and decomposed accent") << QStringLiteral("caf\u0065\u0301 \U0001F4F7.jpg");
    // 251 + 4 = 255 bytes, the longest single name common Linux file systems accept. The test
    // checks whichever branch maxPlannedFileNameBytes selects for it.
    QTest::newRow("longest name") << (QString(251, QLatin1Char('n')) + QStringLiteral(".jpg"));
}

void BadInputTest::awkwardNamesAreScannedReadAndDecided()
{
    QFETCH(QString, name);
    QTemporaryDir source;
    QTemporaryDir dest;
    // filePath joins the name as one component, so the newline, slashes-free quotes and globs stay
    // literal parts of a single file name.
    const QString path = source.filePath(name);
    QVERIFY(QFile::copy(m_jpeg, path));
    // Read before any reader runs, so the comparison at the end shows that nothing wrote to the
    // file.
    const QByteArray bytes = fixtures::readBytes(path);

    // The scan names the file by its exact path.
    const ScanResult scan = scanSources({source.path()}, localOptions(), {});
    // Exactly one entry, equal to the path: the scan neither dropped, split at the newline nor
    // re-encoded the name.
    QCOMPARE(scannedPaths(scan), QStringList{path});

    // Every reader reaches the file itself.
    const auto exif = readImageExifDate(path);
    QVERIFY(exif);
    QCOMPARE(exif->date, exifDate());
    // The model is the one writeDatedJpeg put in, which proves the camera reader opened this very
    // file.
    QCOMPARE(readCameraModel({}, path, localOptions()), QStringLiteral("Reliability Camera"));
    // sha256OfFile gives hex text. Comparing it with the hash of the bytes read earlier shows it
    // hashed this file. value_or turns a failed read into a mismatch instead of a crash.
    QCOMPARE(sha256OfFile(path).value_or(QString()).toLatin1(), sha256Hex(bytes));
    QVERIFY(perceptualHash(path).has_value());
    QVERIFY(!loadImage(path).isNull());

    // The decision keeps the name and stays inside the destination.
    const DecisionResult result = decide(path, source.path(), dest.path());
    QCOMPARE(result.dateUsed, exifDate());
    QVERIFY(result.isStrongDate);
    QVERIFY2(isInside(result.finalDest, dest.path()), qPrintable(result.finalDest));
    // encodeName gives the name in the local 8-bit encoding, UTF-8 on Linux, which is what the
    // file-system limit counts. The emoji row is longer in bytes than in QChars.
    if (QFile::encodeName(name).size() <= maxPlannedFileNameBytes) {
        QCOMPARE(lastPathComponent(result.finalDest), name);
    } else {
        // Too long to leave room for a number or a temporary suffix: the base
        // name is cut, the extension kept.
        const QString planned = lastPathComponent(result.finalDest);
        // A name over the limit is cut to exactly the limit, not shorter.
        QCOMPARE(QFile::encodeName(planned).size(), maxPlannedFileNameBytes);
        // left() counts QChars, which equal bytes here only because the longest-name row is all
        // ASCII 'n'. The 4 is the length of ".jpg", which is kept whole.
        QCOMPARE(planned, name.left(maxPlannedFileNameBytes - 4) + QStringLiteral(".jpg"));
    }

    // The readers and the decision left the file's bytes as they were.
    QCOMPARE(fixtures::readBytes(path), bytes);
    // The folder holds only the file: no sidecar, temporary file or renamed copy was left by any
    // reader.
    QCOMPARE(QDir(source.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{name});
}

void BadInputTest::exifToolReadsAwkwardNamesAsFiles()
{
    // An empty result means no ExifTool is found.
    if (!exifToolCommand())
        QSKIP("ExifTool is not installed");
    QTemporaryDir source;
    // Several names match real ExifTool switches: "-overwrite_original" writes in place, "-all="
    // deletes every writable tag, and "-@" reads arguments from a file. The others hold a newline,
    // quotes or glob characters.
    const QStringList names{QStringLiteral("two\nlines.jpg"), QStringLiteral("-overwrite_original.jpg"),
                            QStringLiteral("-all=.jpg"), QStringLiteral("say \"cheese\".jpg"),
                            QStringLiteral("[a-z]*?.jpg"), QStringLiteral("-@.jpg")};
    QStringList paths;
    for (const QString &name : names) {
        paths.append(source.filePath(name));
        QVERIFY(QFile::copy(m_jpeg, paths.last()));
    }
    // Only the first file is snapshotted. It is compared again after the strip to show that the
    // batch and the writer left it alone.
    const QByteArray before = fixtures::readBytes(paths.first());

    // Every path must come back as a key of result.dates under the same string, so the batch has
    // to pass each name through unchanged, the embedded newline included.
    const BatchExifResult result = batchReadExifTool(paths, false, 200, 60);
    for (const QString &path : paths) {
        QVERIFY2(result.dates.contains(path), qPrintable(path));
        QCOMPARE(result.dates.value(path).date, exifDate());
    }

    // The writers act on the named file only: a name that reads like an
    // option is still a file.
    const QString named = source.filePath(QStringLiteral("-all=.jpg"));
    QTemporaryDir elsewhere;
    const QString stripped = elsewhere.filePath(QStringLiteral("stripped.jpg"));
    // NewOnly makes the open fail if the file exists, so the output starts empty and whatever it
    // holds afterwards came from the strip.
    QFile output(stripped);
    QVERIFY(output.open(QIODevice::WriteOnly | QIODevice::NewOnly));
    // The source is the file named "-all="; the stripped copy goes to the open descriptor.
    QVERIFY(exifToolStripGPSInto(named, output.handle()));
    output.close();
    // The date survives in the stripped copy. Had "-all=" been taken as a switch, every tag would
    // have been removed, this date among them.
    QCOMPARE(readImageExifDate(stripped).value_or(ImageEXIFResult{}).date, exifDate());
    QCOMPARE(fixtures::readBytes(paths.first()), before);
    // Still one entry per name: no "_original" backup or other file was written beside the
    // sources.
    QCOMPARE(QDir(source.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), names.size());
}

void BadInputTest::namesThatAreNotUtf8AreReportedAndLeftAlone()
{
    // Like awkwardNamesSurviveARealRun, this test uses RawNamesTemporaryDir for a folder that will
    // hold names that are not UTF-8.
    RawNamesTemporaryDir source;
    // The raw POSIX helpers take byte paths, so the folder is encoded once here.
    const QByteArray folder = QFile::encodeName(source.path());
    const QByteArray photo = fixtures::readBytes(m_jpeg);
    // The bytes 0xFF and 0xFE never occur in valid UTF-8.
    const QByteArray badName("bad\xff\xfe name.jpg");
    // 0xE9 is a UTF-8 lead byte that needs two continuation bytes; here '.' follows, so the name
    // is invalid.
    const QByteArray latin1Name("caf\xe9.jpg"); // a Latin-1 name from an old camera card
    QVERIFY(writeRawName(folder, badName, photo));
    QVERIFY(writeRawName(folder, latin1Name, photo));
    QVERIFY(QFile::copy(m_jpeg, source.filePath(QStringLiteral("good.jpg"))));
    // A real file whose name is what a lossy decoding of the bad names gives.
    QVERIFY(QFile::copy(m_jpeg, source.filePath(QStringLiteral("caf\uFFFD.jpg"))));

    QStringList log;
    ScanHooks hooks;
    // Collects every line the scan logs, so the two refusals can be counted.
    hooks.log = [&log](const QString &line) { log.append(line); };
    const ScanResult scan = scanSources({source.path()}, localOptions(), {}, hooks);

    // The two files with a clean name are listed, each once; the others are
    // named in the log, never confused with the file of the decoded name.
    QStringList listed = scannedPaths(scan);
    // Both lists are sorted, since the scan order between the two files is not what is tested.
    listed.sort();
    QStringList expected{source.filePath(QStringLiteral("caf\uFFFD.jpg")), source.filePath(QStringLiteral("good.jpg"))};
    expected.sort();
    QCOMPARE(listed, expected);
    // One line per undecodable name, and nothing else logged.
    QCOMPARE(log.size(), 2);
    for (const QString &line : log)
        QVERIFY2(line.startsWith(QStringLiteral("⏭ Not sorted (name is not valid UTF-8): "))
                     && line.contains(QStringLiteral("\\x")),
                 qPrintable(line));
    // notSorted counts the same two names the log reports.
    QCOMPARE(scan.notSorted, 2);

    // Both raw names are still on disk under their exact bytes.
    QVERIFY(rawNameExists(folder, badName));
    QVERIFY(rawNameExists(folder, latin1Name));
}

void BadInputTest::linkLoopsEndTheScanAndListEachFileOnce_data()
{
    // storageIsNetwork switches the scan to its network path, which per the later data comments
    // does not look at an item's type.
    QTest::addColumn<bool>("network");
    QTest::newRow("local storage") << false;
    QTest::newRow("network storage") << true;
}

void BadInputTest::linkLoopsEndTheScanAndListEachFileOnce()
{
    QFETCH(bool, network);
    QTemporaryDir source;
    const QString root = source.path();
    QVERIFY(QDir().mkpath(root + QStringLiteral("/a/b")));
    QVERIFY(QFile::copy(m_jpeg, root + QStringLiteral("/real.jpg")));
    QVERIFY(QFile::copy(m_jpeg, root + QStringLiteral("/a/b/deep.jpg")));
    // "loop" points at the root itself, so following it would re-enter the root without end.
    QVERIFY(QFile::link(QStringLiteral("."), root + QStringLiteral("/loop")));
    // "a/up" climbs back to the root from one level down.
    QVERIFY(QFile::link(QStringLiteral(".."), root + QStringLiteral("/a/up")));
    // "a/b/back" climbs two levels, again to the root.
    QVERIFY(QFile::link(QStringLiteral("../.."), root + QStringLiteral("/a/b/back")));
    // A link to itself: any stat that follows it fails with a loop error.
    QVERIFY(QFile::link(root + QStringLiteral("/self.jpg"), root + QStringLiteral("/self.jpg")));
    // ping.jpg and pong.jpg point at each other, a cycle of two links.
    QVERIFY(QFile::link(QStringLiteral("ping.jpg"), root + QStringLiteral("/pong.jpg")));
    QVERIFY(QFile::link(QStringLiteral("pong.jpg"), root + QStringLiteral("/ping.jpg")));
    // Points at a name that does not exist.
    QVERIFY(QFile::link(QStringLiteral("nowhere"), root + QStringLiteral("/dangling.jpg")));

    Options options = localOptions();
    options.storageIsNetwork = network;
    QElapsedTimer clock;
    clock.start();
    const ScanResult scan = scanSources({root}, options, {});
    // This catches a scan that ends only after a long walk through the linked folders. One that
    // never ended would hang the test rather than fail here.
    QVERIFY(clock.elapsed() < 60000); // a guard against a loop that never ends

    const QStringList listed = scannedPaths(scan);
    // Each real photo is listed once, although three folder links lead back above it.
    QCOMPARE(listed.count(root + QStringLiteral("/real.jpg")), 1);
    QCOMPARE(listed.count(root + QStringLiteral("/a/b/deep.jpg")), 1);
    // No listed path passes through a folder link.
    for (const QString &path : listed)
        QVERIFY2(!path.contains(QStringLiteral("/loop/")) && !path.contains(QStringLiteral("/up/"))
                     && !path.contains(QStringLiteral("/back/")),
                 qPrintable(path));
    // Only local storage is held to exactly two. The network scan may list the links named like
    // photos.
    if (!network)
        QCOMPARE(listed.size(), 2); // links are not regular files

    // Whatever was listed can be decided without hanging on a loop.
    QTemporaryDir dest;
    // Each listed entry, link or not, still gets a valid date from the decision.
    for (const QString &path : listed)
        QVERIFY(decide(path, root, dest.path(), options).dateUsed.isValid());
}

// ---- Damaged media ----

void BadInputTest::damagedMediaAreReadWithoutHarm_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("damage");
    // 4 kinds × 7 damages = 28 rows.
    for (const char *kind : {"jpg", "heic", "mp4", "mov"}) {
        for (const char *damage : {"empty", "one byte", "header only", "half", "all but the last byte",
                                   "tail zeroed", "random bytes"})
            QTest::addRow("%s %s", kind, damage) << QString::fromLatin1(kind) << QString::fromLatin1(damage);
    }
}

void BadInputTest::damagedMediaAreReadWithoutHarm()
{
    QFETCH(QString, kind);
    QFETCH(QString, damage);
    // The HEIC and video members are empty when their tool is missing; the test skips below in
    // that case.
    const QString original = kind == QLatin1String("jpg")    ? m_jpeg
                             : kind == QLatin1String("heic") ? m_heic
                             : kind == QLatin1String("mp4")  ? m_mp4
                                                             : m_mov;
    if (original.isEmpty())
        QSKIP("the tool that makes this kind of file is not installed");
    const QByteArray whole = fixtures::readBytes(original);
    // Over 64 bytes is needed because "tail zeroed" keeps 64 bytes and zeroes size − 64, and
    // "random bytes" starts changing at 32.
    QVERIFY(whole.size() > 64);
    QByteArray bytes;
    // "empty" matches no branch, so bytes stays empty and a zero-byte file is written.
    if (damage == QLatin1String("one byte"))
        bytes = whole.left(1);
    else if (damage == QLatin1String("header only"))
        bytes = whole.left(16);
    else if (damage == QLatin1String("half"))
        bytes = whole.left(whole.size() / 2);
    else if (damage == QLatin1String("all but the last byte"))
        bytes = whole.left(whole.size() - 1);
    else if (damage == QLatin1String("tail zeroed"))
        bytes = whole.left(64) + QByteArray(whole.size() - 64, '\0');
    else if (damage == QLatin1String("random bytes")) {
        // Bytes 32, 39, 46 and so on take the top byte of a fixed-seed congruential sequence. The
        // damage is therefore the same on every run, and the first 32 bytes, with the file's
        // signature, stay intact.
        bytes = whole;
        quint32 x = 12345;
        for (qsizetype i = 32; i < bytes.size(); i += 7) {
            x = x * 1664525u + 1013904223u;
            bytes[i] = char(x >> 24);
        }
    }

    QTemporaryDir source;
    QTemporaryDir dest;
    const QString path = source.filePath(QStringLiteral("damaged.") + kind);
    QVERIFY(fixtures::writeBytes(path, bytes));
    const Options options = localOptions();

    // A reader may give nothing, but whatever date it does give must be valid.
    if (const auto exif = readImageExifDate(path))
        QVERIFY(exif->date.isValid());
    if (const auto video = readVideoCreationDate(path))
        QVERIFY(video->date.isValid());
    // Non-empty either way: a read model or a fallback text such as unknownCameraText(), which
    // other tests expect for unreadable input.
    QVERIFY(!readCameraModel({}, path, options).isEmpty());
    (void)loadImage(path);
    (void)loadImage(path, ImageLoadOptions{64, true});
    (void)perceptualHash(path);
    // The digest is of the bytes actually written. For the empty row that is the hash of no bytes.
    QCOMPARE(sha256OfFile(path).value_or(QString()).toLatin1(), sha256Hex(bytes));

    // Even with no readable metadata, the decision finds some valid date and plans a path inside
    // the destination.
    const DecisionResult result = decide(path, source.path(), dest.path(), options);
    QVERIFY(result.dateUsed.isValid());
    QVERIFY2(isInside(result.finalDest, dest.path()), qPrintable(result.finalDest));

    // The file is unchanged, and it is still the folder's only entry.
    QCOMPARE(fixtures::readBytes(path), bytes);
    QCOMPARE(QDir(source.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
}

void BadInputTest::damagedHeicConversionFailsCleanly_data()
{
    QTest::addColumn<int>("keep"); // bytes kept of the whole HEIC; -1 all, -2 a folder
    QTest::newRow("empty") << 0;
    QTest::newRow("header only") << 16;
    QTest::newRow("half") << -3;
    QTest::newRow("all but the last byte") << -4;
    QTest::newRow("a folder named like a HEIC") << -2;
}

void BadInputTest::damagedHeicConversionFailsCleanly()
{
    QFETCH(int, keep);
    if (m_heic.isEmpty())
        QSKIP("heif-enc is not installed");
    const QByteArray whole = fixtures::readBytes(m_heic);
    QTemporaryDir folder;
    // The upper-case extension checks that the converter is not limited to ".heic".
    const QString path = folder.filePath(QStringLiteral("IMG_0042.HEIC"));
    QByteArray bytes;
    // -2 puts a folder at the path instead of a file.
    if (keep == -2) {
        QVERIFY(QDir().mkpath(path));
    } else {
        // -3 keeps half, -4 drops only the last byte, and any other value is a byte count for
        // left(): 0 gives an empty file, 16 just the header.
        bytes = keep == -3 ? whole.left(whole.size() / 2) : keep == -4 ? whole.left(whole.size() - 1) : whole.left(keep);
        QVERIFY(fixtures::writeBytes(path, bytes));
    }

    const HeicConversionResult result = convertHeicToJpeg(path);
    // Listed after the call, so the count covers anything the converter wrote beside the input.
    const QStringList left = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    if (result.ok()) {
        // A file cut at its very end may still decode; then it is a real JPEG.
        QVERIFY(!loadImage(result.jpegPath).isNull());
        // Two entries: the HEIC and the JPEG written beside it, nothing else.
        QCOMPARE(left.size(), 2);
    } else {
        // A failure carries the converter's fixed error domain and a description to show the user.
        QCOMPARE(result.error->domain, QStringLiteral("Brindell"));
        QVERIFY(!result.error->description.isEmpty());
        // Only the input remains; no half-written JPEG.
        QCOMPARE(left, QStringList{QStringLiteral("IMG_0042.HEIC")}); // no partial JPEG left behind
    }
    // The folder row has no bytes to compare.
    if (keep != -2)
        QCOMPARE(fixtures::readBytes(path), bytes);
}

// ---- Sidecars and special files ----

void BadInputTest::sidecarsThatAreNotXmlGiveNoDate_data()
{
    QTest::addColumn<QByteArray>("sidecar");
    QTest::addColumn<bool>("givesDate");
    // A CreateDate attribute in otherwise minimal XMP. The rows below damage it or wrap it.
    const QByteArray good("<x:xmpmeta><rdf:Description xmp:CreateDate=\"2019-08-09T10:11:12\"/></x:xmpmeta>");
    QTest::newRow("empty") << QByteArray() << false;
    // The explicit length 12 keeps the NUL bytes, which the char* constructor would otherwise stop
    // at.
    QTest::newRow("binary") << QByteArray("\x00\x01\x02\xff\xfe\x89PNG\r\n\x1a\n", 12) << false;
    // The date text is intact, but the leading bytes make the file invalid UTF-8, and the row
    // expects no date.
    QTest::newRow("not UTF-8 around a date") << (QByteArray("\xff\xfe") + good) << false;
    // Cut just before "T10", so the value ends after the day with no closing quote.
    QTest::newRow("cut in the date") << good.left(good.indexOf("T10")) << false;
    // The 30th of February passes a digit-pattern check but is no calendar day.
    QTest::newRow("day that does not exist")
        << QByteArray("<x:xmpmeta xmp:CreateDate=\"2019-02-30T10:11:12\"/>") << false;
    QTest::newRow("letters for digits")
        << QByteArray("<x:xmpmeta xmp:CreateDate=\"2019-0a-09T10:11:12\"/>") << false;
    // The entities nest 10 × 6 × 6 = 360 characters. Expanded, they would put a run of 'a's where
    // the date belongs; the row expects no date.
    QTest::newRow("entity expansion")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">"
                      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;\">]><x:xmpmeta xmp:CreateDate=\"&c;\"/>")
        << false;
    // Only the tail of the closing tag is cut; the attribute stays complete, so the reader has to
    // find the date without the XML being well-formed.
    QTest::newRow("unclosed XML with a date") << good.left(good.size() - 5) << true;
    // 8 MiB of noise plus the XMP stays under the 16 MiB limit tested in
    // oversizedSidecarsAreNotRead, so the date is still found.
    QTest::newRow("date after 8 MB of noise") << (QByteArray(8 * 1024 * 1024, 'x') + good) << true;
}

void BadInputTest::sidecarsThatAreNotXmlGiveNoDate()
{
    QFETCH(QByteArray, sidecar);
    QFETCH(bool, givesDate);
    QTemporaryDir source;
    QTemporaryDir dest;
    const QString photo = source.filePath(QStringLiteral("IMG_0001.jpg"));
    QVERIFY(QFile::copy(m_jpeg, photo));
    QVERIFY(fixtures::writeBytes(source.filePath(QStringLiteral("IMG_0001.xmp")), sidecar));

    // The sidecar is found from the photo's path by its base name.
    const auto candidate = xmpSidecarDate(photo);
    QCOMPARE(candidate.has_value(), givesDate);
    const DecisionResult result = decide(photo, source.path(), dest.path());
    // A sidecar date overrides the photo's EXIF date. Without one, the EXIF date is used, and
    // either way it counts as strong.
    QCOMPARE(result.dateUsed, givesDate ? QDateTime(QDate(2019, 8, 9), QTime(10, 11, 12)) : exifDate());
    QVERIFY(result.isStrongDate);
}

void BadInputTest::namedPipesBesideAPhotoDoNotBlockTheDecision_data()
{
    QTest::addColumn<QString>("pipeName");
    QTest::addColumn<bool>("photoUndated");
    // The sidecar is read for every photo; the neighbours only for a photo
    // without a date of its own.
    QTest::newRow("pipe named like the sidecar") << QStringLiteral("IMG_0001.xmp") << false;
    // The upper-case name checks that the sidecar lookup also tries .XMP.
    QTest::newRow("pipe named like the upper-case sidecar") << QStringLiteral("IMG_0001.XMP") << false;
    // A neighbour is read only when the photo has no date, so this row writes an undated photo.
    QTest::newRow("pipe named like a neighbour image") << QStringLiteral("neighbour.jpg") << true;
}

void BadInputTest::namedPipesBesideAPhotoDoNotBlockTheDecision()
{
    QFETCH(QString, pipeName);
    QFETCH(bool, photoUndated);
    QTemporaryDir source;
    QTemporaryDir dest;
    const QString photo = source.filePath(QStringLiteral("IMG_0001.jpg"));
    // A flat grey picture with no EXIF, which pushes the decision to look at neighbours.
    if (photoUndated)
        QVERIFY(fixtures::writeFlat(photo, 16, 16, Qt::gray));
    else
        QVERIFY(QFile::copy(m_jpeg, photo));
    // The dated neighbour that the undated photo's date comes from.
    QVERIFY(QFile::copy(m_jpeg, source.filePath(QStringLiteral("dated.jpg"))));
    const QString pipe = source.filePath(pipeName);
    QVERIFY(makeFifo(pipe));

    // The scan never lists the pipe.
    QVERIFY(!scannedPaths(scanSources({source.path()}, localOptions(), {})).contains(pipe));

    DecisionResult result;
    // result is captured by reference. returnsWithoutBlocking joins the thread before returning,
    // so result is filled in when it is read below.
    QVERIFY2(returnsWithoutBlocking([&] { result = decide(photo, source.path(), dest.path()); }, {pipe}),
             "the decision waited on a named pipe");
    QVERIFY(result.dateUsed.isValid());
    if (!photoUndated)
        QCOMPARE(result.dateUsed, exifDate());
    else
        QCOMPARE(result.dateUsed.date().year(), 2021); // from the dated neighbour
}

void BadInputTest::namedPipesNamedLikePhotosDoNotBlockTheReaders_data()
{
    // A scan of network storage does not look at an item's type, so a named
    // pipe with a photo's name reaches the per-file steps there.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reader");
    // 9 rows, one per per-file step. The last two differ only in the options passed to the
    // decision.
    for (const char *reader : {"file digest", "picture hash", "image loader", "image date", "video date", "camera",
                               "HEIC conversion", "decision", "network decision"}) {
        // Each step gets a name of the kind it handles: a video name for the video reader, a HEIC
        // name for conversion, a JPEG name for the rest.
        const char *name = QByteArray(reader).startsWith("video") ? "clip.mp4"
                           : QByteArray(reader).startsWith("HEIC") ? "IMG_0001.heic"
                                                                   : "IMG_20230610_120000.jpg";
        QTest::addRow("%s", reader) << QString::fromLatin1(name) << QString::fromLatin1(reader);
    }
}

void BadInputTest::namedPipesNamedLikePhotosDoNotBlockTheReaders()
{
    QFETCH(QString, name);
    QFETCH(QString, reader);
    QTemporaryDir source;
    QTemporaryDir dest;
    const QString pipe = source.filePath(name);
    QVERIFY(makeFifo(pipe));
    Options network = localOptions();
    // The network row reaches the per-file steps as a real run would, without dry run.
    network.storageIsNetwork = true;
    network.dryRun = false;

    // Each branch overwrites this. A step that got anything out of the pipe leaves it false and
    // fails the test.
    bool gaveNothing = true;
    // All steps run inside one lambda so that returnsWithoutBlocking can time and release
    // whichever one blocks.
    const auto call = [&] {
        if (reader == QLatin1String("file digest"))
            gaveNothing = !sha256OfFile(pipe);
        else if (reader == QLatin1String("picture hash"))
            gaveNothing = !perceptualHash(pipe);
        else if (reader == QLatin1String("image loader"))
            gaveNothing = loadImage(pipe).isNull();
        else if (reader == QLatin1String("image date"))
            gaveNothing = !readImageExifDate(pipe);
        else if (reader == QLatin1String("video date"))
            gaveNothing = !readVideoCreationDate(pipe);
        else if (reader == QLatin1String("camera"))
            gaveNothing = readCameraModel({}, pipe, localOptions()) == unknownCameraText();
        else if (reader == QLatin1String("HEIC conversion"))
            gaveNothing = !convertHeicToJpeg(pipe).ok();
        else if (reader == QLatin1String("decision"))
            gaveNothing = !decide(pipe, source.path(), dest.path()).sha256.has_value();
        else
            gaveNothing = !decide(pipe, source.path(), dest.path(), network).sha256.has_value();
    };
    // Only the pipe needs releasing; it is opened for writing if the step hangs.
    QVERIFY2(returnsWithoutBlocking(call, {pipe}), "waited on a named pipe");
    QVERIFY(gaveNothing);
}

void BadInputTest::playlistsNamedLikeVideosOpenNothing_data()
{
    // Each names "segment.ts", a named pipe beside it: a reader that opened it
    // would wait for a writer for ever.
    QTest::addColumn<QString>("name");
    // The extension says video while the content is a text playlist or list naming segment.ts. %1
    // is replaced only in the first row; the others name it relatively, beside the playlist.
    QTest::addColumn<QByteArray>("content"); // %1: the pipe's absolute path
    QTest::newRow("HLS playlist naming a pipe")
        << QStringLiteral("clip.mp4")
        << QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n%1\n#EXT-X-ENDLIST\n");
    QTest::newRow("HLS playlist naming a pipe by a relative name")
        << QStringLiteral("clip.mov")
        << QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nsegment.ts\n#EXT-X-ENDLIST\n");
    QTest::newRow("concat list naming a pipe")
        << QStringLiteral("clip.mkv") << QByteArray("ffconcat version 1.0\nfile segment.ts\n");
    QTest::newRow("DASH manifest naming a pipe")
        << QStringLiteral("clip.m4v")
        << QByteArray("<?xml version=\"1.0\"?><MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" "
                      "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\" type=\"static\" "
                      "mediaPresentationDuration=\"PT1S\" minBufferTime=\"PT1S\"><Period>"
                      "<AdaptationSet mimeType=\"video/mp4\"><Representation id=\"1\" bandwidth=\"1000\" "
                      "codecs=\"avc1.42c00d\" width=\"16\" height=\"16\"><BaseURL>segment.ts</BaseURL>"
                      "</Representation></AdaptationSet></Period></MPD>\n");
}

void BadInputTest::playlistsNamedLikeVideosOpenNothing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QTemporaryDir source;
    QTemporaryDir dest;
    const QString pipe = source.filePath(QStringLiteral("segment.ts"));
    QVERIFY(makeFifo(pipe));
    const QString video = source.filePath(name);
    // The pipe's absolute path goes in as bytes, encoded the way the file system sees it.
    QVERIFY(fixtures::writeBytes(video, QByteArray(content).replace("%1", QFile::encodeName(pipe))));

    std::optional<DateCandidate> container;
    DecisionResult result;
    QVERIFY2(returnsWithoutBlocking(
                 [&] {
                     container = readVideoCreationDate(video);
                     result = decide(video, source.path(), dest.path());
                 },
                 {pipe}),
             "the video reader opened a file that a playlist names");
    // A playlist is not a video with a container date.
    QVERIFY(!container);
    // The decision still falls back to some valid date.
    QVERIFY(result.dateUsed.isValid());
}

void BadInputTest::oversizedSidecarsAreNotRead_data()
{
    QTest::addColumn<QString>("sidecarName");
    QTest::addColumn<qint64>("size"); // sparse beyond the XMP text
    QTest::addColumn<bool>("read");
    // 16 × 2^20 = 16,777,216 bytes is read; 16,777,217 is not, so the limit is inclusive.
    constexpr qint64 mib = qint64(1) << 20;
    QTest::newRow("16 MiB is read") << QStringLiteral("IMG_0001.xmp") << 16 * mib << true;
    QTest::newRow("16 MiB and one byte is not") << QStringLiteral("IMG_0001.xmp") << 16 * mib + 1 << false;
    // The upper-case name checks that the size limit also covers .XMP.
    QTest::newRow("upper-case name, 64 MiB") << QStringLiteral("IMG_0001.XMP") << 64 * mib << false;
}

void BadInputTest::oversizedSidecarsAreNotRead()
{
    QFETCH(QString, sidecarName);
    QFETCH(qint64, size);
    QFETCH(bool, read);
    QTemporaryDir source;
    QTemporaryDir dest;
    const QString photo = source.filePath(QStringLiteral("IMG_0001.jpg"));
    QVERIFY(QFile::copy(m_jpeg, photo));
    const QString sidecar = source.filePath(sidecarName);
    // The text has no closing tag, which the unclosed-XML row shows still yields the date.
    QVERIFY(fixtures::writeBytes(sidecar, "<x:xmpmeta><rdf:Description xmp:CreateDate=\"2019-08-09T10:11:12\"/>"));
    // resize extends the file with zero bytes after the text, so the size limit, not the content,
    // decides.
    QVERIFY(QFile::resize(sidecar, size));

    QStringList lines;
    DecisionContext context;
    context.destinationRoot = dest.path();
    // Captures the decision's own log.
    context.log = [&lines](const QString &line) { lines.append(line); };
    const DecisionResult result = decideFile(photo, source.path(), localOptions(), context);

    if (read) {
        QCOMPARE(result.dateUsed, QDateTime(QDate(2019, 8, 9), QTime(10, 11, 12)));
        // A sidecar within the limit is read silently.
        QCOMPARE(lines, QStringList());
    } else {
        QCOMPARE(result.dateUsed, exifDate()); // the photo's own date, not the sidecar's
        QCOMPARE(lines.size(), 1);
        // A single warning that ends with the sidecar's full path.
        QVERIFY2(lines.first().startsWith(QStringLiteral("⚠")) && lines.first().endsWith(sidecar),
                 qPrintable(lines.first()));
    }
}

void BadInputTest::oversizedSidecarIsNamedInTheRunLog()
{
    QTemporaryDir source;
    QTemporaryDir dest;
    QVERIFY(QFile::copy(m_jpeg, source.filePath(QStringLiteral("IMG_0001.jpg"))));
    const QString sidecar = source.filePath(QStringLiteral("IMG_0001.xmp"));
    QVERIFY(fixtures::writeBytes(sidecar, "<x:xmpmeta xmp:CreateDate=\"2019-08-09T10:11:12\"/>"));
    // 64 << 20 bytes is 64 MiB.
    QVERIFY(QFile::resize(sidecar, qint64(64) << 20));

    OrganizerEngine engine;
    QVERIFY(EngineTest::runToEnd(engine, {source.path()}, dest.path(), localOptions(), 60000));
    const QStringList log = engine.logLines();
    // The whole run logs the refusal exactly once, with the full line text and path.
    QCOMPARE(EngineTest::linesStartingWith(log, QStringLiteral("⚠ Sidecar larger than 16 MiB, not read: ")),
             QStringList{QStringLiteral("⚠ Sidecar larger than 16 MiB, not read: ") + sidecar});
}

void BadInputTest::specialFilesBesideAPhotoNeverReachExifTool_data()
{
    // On network storage the scan lists whatever has a photo's name. ExifTool
    // reads a device without end, and some versions wait on a named pipe.
    QTest::addColumn<QString>("special"); // "pipe", "link to a pipe", "link to a device"
    for (const char *special : {"pipe", "link to a pipe", "link to a device"})
        QTest::newRow(special) << QString::fromLatin1(special);
}

void BadInputTest::specialFilesBesideAPhotoNeverReachExifTool()
{
    QFETCH(QString, special);
    if (!exifToolCommand())
        QSKIP("ExifTool is not installed");
    QTemporaryDir source;
    const QString good = source.filePath(QStringLiteral("good.jpg"));
    QVERIFY(QFile::copy(m_jpeg, good));
    const QString pipe = source.filePath(QStringLiteral("pipe"));
    QVERIFY(makeFifo(pipe));
    const QString photoName = source.filePath(QStringLiteral("IMG_0001.jpg"));
    if (special == QLatin1String("pipe"))
        QVERIFY(QFile::rename(pipe, photoName) && makeFifo(pipe));
    else
        QVERIFY(QFile::link(special.endsWith(QLatin1String("pipe")) ? pipe : QStringLiteral("/dev/zero"), photoName));

    // A time-out long enough that a blocked read shows as a hang.
    const ParallelExifRequest request{{photoName, good}, {}, 100, 30, 1};
    BatchExifResult result;
    // Ten seconds, with both paths released, whichever one ExifTool might block on.
    QVERIFY2(returnsWithoutBlocking([&] { result = readExifBatchesInParallel(request); }, {pipe, photoName}, 10),
             "ExifTool was given something other than a regular file");
    // The regular file beside them is still read, with full score.
    QCOMPARE(result.dates.value(good).date, exifDate());
    QCOMPARE(result.dates.value(good).score, 100);
    // Zero unread files: the special file was left out before ExifTool, not counted as a failed
    // reading.
    QCOMPARE(result.unreadFiles, 0);
}

void BadInputTest::oneSlowVideoLosesOnlyItsOwnExifToolReading()
{
    if (!exifToolCommand() || m_mp4.isEmpty())
        QSKIP("ExifTool and ffmpeg are needed");
    QTemporaryDir source;
    // An "ftyp" box and then four million empty 8-byte "free" boxes: 32 MB
    // that ExifTool needs far longer than the time-out for.
    const QString slow = source.filePath(QStringLiteral("clip_3.mp4"));
    {
        QByteArray boxes = QByteArray::fromHex("0000001866747970" "69736f6d00000200" "69736f6d69736f32");
        const QByteArray freeBox = QByteArray::fromHex("0000000866726565");
        // 24 + 8 × 4,000,000 = 32,000,024 bytes, reserved up front so the four million appends do
        // not reallocate.
        boxes.reserve(24 + 8 * 4'000'000);
        for (int i = 0; i < 4'000'000; ++i)
            boxes.append(freeBox);
        QVERIFY(fixtures::writeBytes(slow, boxes));
    }
    QStringList videos;
    // Eight clips named clip_0 to clip_7. clip_3 is the slow file already written, so it is not
    // overwritten with a copy.
    for (int i = 0; i < 8; ++i) {
        const QString path = source.filePath(QStringLiteral("clip_%1.mp4").arg(i));
        if (path != slow)
            QVERIFY(QFile::copy(m_mp4, path));
        videos.append(path);
    }

    // The limit is wall-clock time: long enough for ExifTool to start and
    // read seven small clips on a busy machine, far below what the slow one
    // needs (over half a minute of the processor's time).
    const BatchExifResult result = readExifBatchesInParallel(ParallelExifRequest{{}, videos, 8, 20, 1});
    // Exactly one file is lost to the time-out, not the whole batch.
    QCOMPARE(result.unreadFiles, 1);
    QCOMPARE(result.dates.size(), 7);
    QVERIFY(!result.dates.contains(slow));
    for (const QString &video : std::as_const(videos)) {
        if (video != slow)
            QCOMPARE(result.dates.value(video).date.toUTC(), QDateTime(QDate(2022, 5, 6), QTime(7, 8, 9), Qt::UTC));
    }
}

// ---- Undo manifests ----

void BadInputTest::manifestsThatAreNotJsonAreLeftOut()
{
    QTemporaryDir dest;
    UndoManifest good;
    good.runID = QStringLiteral("2024-01-02T09:00:00");
    good.sourceRoot = QStringLiteral("/photos/in");
    good.destRoot = dest.path();
    // A single copy entry with no hash.
    good.entries.append(UndoEntry{UndoEntry::OpType::copy, QStringLiteral("/photos/in/a.jpg"),
                                  dest.filePath(QStringLiteral("2024/01/a.jpg")), std::nullopt,
                                  QDateTime(QDate(2024, 1, 2), QTime(9, 0, 1))});
    // Serialised once; the same bytes are written, noted and cut in half below, and compared after
    // loading.
    const QByteArray goodBytes = good.toJsonBytes();
    QVERIFY(fixtures::writeBytes(dest.filePath(QStringLiteral("_brindell_undo_2024-01-02_090000.json")), goodBytes));
    // This account's own run: the newest run and a resume take only those.
    QVERIFY(RecordProvenance::noteManifest(dest.filePath(QStringLiteral("_brindell_undo_2024-01-02_090000.json")),
                                           goodBytes, {}));
    // Newer names that are not manifests: each must be passed over.
    QVERIFY(fixtures::writeBytes(dest.filePath(QStringLiteral("_brindell_undo_2024-01-03_000000.json")),
                                 QByteArray("not json at all")));
    QVERIFY(fixtures::writeBytes(dest.filePath(QStringLiteral("_brindell_undo_2024-01-04_000000.json")),
                                 goodBytes.left(goodBytes.size() / 2)));
    QVERIFY(fixtures::writeBytes(dest.filePath(QStringLiteral("_brindell_undo_2024-01-05_000000.json")),
                                 QByteArray("\xff\xfe{\x00}", 5)));
    QVERIFY(fixtures::writeBytes(dest.filePath(QStringLiteral("_brindell_undo_2024-01-06_000000.json")), QByteArray()));
    QVERIFY(QDir().mkpath(dest.filePath(QStringLiteral("_brindell_undo_2024-01-07_000000.json"))));
    QVERIFY(makeFifo(dest.filePath(QStringLiteral("_brindell_undo_2024-01-08_000000.json"))));
    const QString pipe = dest.filePath(QStringLiteral("_brindell_undo_2024-01-08_000000.json"));

    QList<UndoManifest> found;
    std::optional<UndoManifest> newest;
    std::optional<ResumeCheck> resume;
    QVERIFY2(returnsWithoutBlocking(
                 [&] {
                     found = loadUndoManifests(dest.path());
                     newest = loadNewestUndoManifest(dest.path());
                     resume = resumeCheckFromNewestManifest(dest.path());
                 },
                 {pipe}),
             "reading the manifests waited on a named pipe");
    QCOMPARE(found.size(), 1);
    // The one manifest loaded round-trips byte for byte.
    QCOMPARE(found.first().toJsonBytes(), goodBytes);
    QVERIFY(newest);
    QCOMPARE(newest->runID, good.runID);
    QVERIFY(resume);
    // The resume check lists the good entry's source.
    QCOMPARE(resume->listedPaths(), QSet<QString>{QStringLiteral("/photos/in/a.jpg")});
}

void BadInputTest::manifestTextsThatAreNotManifestsAreRefused_data()
{
    QTest::addColumn<QByteArray>("text");
    // A valid entry, which each row below breaks in one way.
    const QByteArray entry(R"({"op":"copy","source":"/s/a.jpg","destination":"/d/a.jpg","timestamp":"2024-01-02T09:00:00Z"})");
    // Wraps an entries value in an otherwise valid manifest object.
    const auto manifest = [](const QByteArray &entries) {
        return QByteArray(R"({"runID":"2024-01-02T09:00:00","sourceRoot":"/s","destRoot":"/d","entries":)") + entries
             + "}";
    };
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("array") << QByteArray("[]");
    // An object where a list is expected.
    QTest::newRow("entries not a list") << manifest("{}");
    QTest::newRow("unknown operation") << manifest("[" + QByteArray(entry).replace("\"copy\"", "\"delete\"") + "]");
    // Operation names are matched case-sensitively.
    QTest::newRow("operation in capitals") << manifest("[" + QByteArray(entry).replace("\"copy\"", "\"Copy\"") + "]");
    QTest::newRow("destination missing")
        << manifest("[" + QByteArray(entry).replace(R"("destination":"/d/a.jpg",)", "") + "]");
    QTest::newRow("destination a number") << manifest("[" + QByteArray(entry).replace("\"/d/a.jpg\"", "7") + "]");
    QTest::newRow("time stamp not a date")
        << manifest("[" + QByteArray(entry).replace("2024-01-02T09:00:00Z", "yesterday") + "]");
    QTest::newRow("hash a number")
        << manifest("[" + QByteArray(entry).replace("\"op\":", "\"sha256\":12,\"op\":") + "]");
    // 5000 unclosed brackets: deep and unbalanced at once.
    QTest::newRow("nested without end") << QByteArray(5000, '[');
    // A valid manifest followed by trailing text must still be refused as a whole.
    QTest::newRow("good entry then junk") << (manifest("[" + entry + "]") + "garbage");
}

void BadInputTest::manifestTextsThatAreNotManifestsAreRefused()
{
    QFETCH(QByteArray, text);
    QVERIFY(!UndoManifest::fromJsonBytes(text).has_value());
}

// ---- Folders named like photos ----

void BadInputTest::foldersNamedLikePhotosAreEnteredNotRead()
{
    QTemporaryDir source;
    QTemporaryDir dest;
    const QString folder = source.filePath(QStringLiteral("IMG_0001.jpg"));
    const QString inner = folder + QStringLiteral("/IMG_0002.jpg");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::copy(m_jpeg, inner));
    // Empty folders with a HEIC and a video name.
    QVERIFY(QDir().mkpath(source.filePath(QStringLiteral("IMG_0003.heic"))));
    QVERIFY(QDir().mkpath(source.filePath(QStringLiteral("clip.mp4"))));

    // The scan descends into the folder named like a photo and lists only the photo inside.
    QCOMPARE(scannedPaths(scanSources({source.path()}, localOptions(), {})), QStringList{inner});

    // Every reader gives nothing for a folder, yet the decision still finds a valid date.
    for (const QString &name : {QStringLiteral("IMG_0001.jpg"), QStringLiteral("IMG_0003.heic"),
                                QStringLiteral("clip.mp4")}) {
        const QString path = source.filePath(name);
        QVERIFY(!readImageExifDate(path));
        QVERIFY(!readVideoCreationDate(path));
        QVERIFY(!sha256OfFile(path));
        QVERIFY(!perceptualHash(path));
        QVERIFY(loadImage(path).isNull());
        QCOMPARE(readCameraModel({}, path, localOptions()), unknownCameraText());
        QVERIFY(decide(path, source.path(), dest.path()).dateUsed.isValid());
    }
    const HeicConversionResult conversion = convertHeicToJpeg(source.filePath(QStringLiteral("IMG_0003.heic")));
    QVERIFY(!conversion.ok());

    // The inner photo is decided from its own EXIF; the folder's name may
    // become its event but never its file name.
    const DecisionResult result = decide(inner, source.path(), dest.path());
    QCOMPARE(result.dateUsed, exifDate());
    // The inner photo keeps its own name, not the folder's.
    QCOMPARE(lastPathComponent(result.finalDest), QStringLiteral("IMG_0002.jpg"));
    QVERIFY(isInside(result.finalDest, dest.path()));
}

// ---- Whole runs ----

namespace {

// A real run, not a dry run, with video dates read in-process. Naming and image reading keep their
// defaults.
Options realRun(bool move, ConflictPolicy policy = ConflictPolicy::rename)
{
    Options options;
    options.dryRun = false;
    options.moveOriginalsWhenReliable = move;
    options.conflictPolicy = policy;
    options.useExifToolForVideo = false;
    return options;
}

} // namespace

void BadInputTest::awkwardNamesSurviveARealRun_data()
{
    QTest::addColumn<bool>("move");
    QTest::newRow("copy") << false;
    QTest::newRow("move") << true;
}

void BadInputTest::awkwardNamesSurviveARealRun()
{
    QFETCH(bool, move);
    RawNamesTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("in"));
    const QString dest = work.filePath(QStringLiteral("out"));
    const QStringList names{QStringLiteral("two\nlines.jpg"), QStringLiteral("-rf.jpg"), QStringLiteral("--.jpg"),
                            QStringLiteral("say \"cheese\".jpg"), QStringLiteral("it's.jpg"),
                            QStringLiteral("$(touch x).jpg"), QStringLiteral("[a-z]*?.jpg")};
    QHash<QString, QByteArray> digests;
    int seed = 0;
    for (const QString &name : names) {
        // Names alternate between a folder whose name reads like a switch and one with a newline;
        // seed is 0 for the first name, so it goes into "/new\nline".
        const QString folder = source + (seed % 2 ? QStringLiteral("/-n") : QStringLiteral("/new\nline"));
        QVERIFY(QDir().mkpath(folder));
        // The dated photo with a few bytes after its end, so each differs.
        QVERIFY(fixtures::writeBytes(folder + QLatin1Char('/') + name,
                                     fixtures::readBytes(m_jpeg) + QByteArray::number(++seed)));
        digests.insert(folder + QLatin1Char('/') + name, fileDigest(folder + QLatin1Char('/') + name));
    }
    // A name that is not UTF-8 stays where it is, whatever the mode.
    const QByteArray badName("bad\xff.jpg");
    QVERIFY(writeRawName(QFile::encodeName(source), badName, fixtures::readBytes(m_jpeg)));

    OrganizerEngine engine;
    QVERIFY(EngineTest::runToEnd(engine, {source}, dest, realRun(move), 60000));
    // The name that stays behind is said and counted.
    QCOMPARE(engine.statusText(), QStringLiteral("Done — 1 not sorted"));
    const QStringList log = engine.logLines();
    const QString logText = log.join(QLatin1Char('\n'));
    QVERIFY2(!EngineTest::linesStartingWith(log, QStringLiteral("⏭ Not sorted (name is not valid UTF-8)")).isEmpty(),
             qPrintable(logText));
    // The raw name stays in place even in move mode.
    QVERIFY(rawNameExists(QFile::encodeName(source), badName));

    const DestinationStock stock = destinationStock(dest);
    // No partial files remain in the destination.
    QVERIFY(stock.partials.isEmpty());
    const QHash<QByteArray, int> inDest = digestCounts(stock.finals);
    for (auto it = digests.cbegin(); it != digests.cend(); ++it) {
        // Each source's digest appears exactly once among the placed files: none lost, none
        // doubled.
        QVERIFY2(inDest.value(it.value()) == 1, qPrintable(it.key() + QLatin1Char('\n') + logText));
        // The source is gone only when moving.
        QCOMPARE(QFile::exists(it.key()), !move);
    }
    // Every placed file lies inside the destination under its own name.
    for (auto it = stock.finals.cbegin(); it != stock.finals.cend(); ++it) {
        const QString name = lastPathComponent(it.key());
        // The default naming may put text before the source name, so only the end is compared.
        QVERIFY2(std::any_of(names.cbegin(), names.cend(), [&](const QString &n) { return name.endsWith(n); }),
                 qPrintable(it.key()));
    }
    QCOMPARE(loadUndoManifests(dest).size(), 1);
    // One entry per sorted name; the name that stayed behind has none.
    QCOMPARE(loadUndoManifests(dest).first().entries.size(), names.size());
}

void BadInputTest::longNamesAreCopiedUnderAShortenedName()
{
    // Two photos with one 244-byte name in two folders: the recommended name
    // adds 18 bytes, the second copy a number, the copy a temporary suffix
    // and the GPS strip ExifTool's own. Each lands, under a name cut in the
    // part taken from the source's name.
    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("in"));
    const QString dest = work.filePath(QStringLiteral("out"));
    // 4 + 236 + 4 = 244 bytes.
    const QString name = QStringLiteral("IMG_") + QString(236, QLatin1Char('a')) + QStringLiteral(".jpg");
    QCOMPARE(QFile::encodeName(name).size(), 244);
    for (const QString &folder : {QStringLiteral("/one/"), QStringLiteral("/two/")}) {
        QVERIFY(QDir().mkpath(source + folder));
        // Appending the folder text makes the two copies differ, so they are not treated as
        // duplicates.
        QVERIFY(fixtures::writeBytes(source + folder + name, fixtures::readBytes(m_jpeg) + folder.toUtf8()));
    }
    Options options = realRun(false);
    // The GPS strip runs only where that ExifTool is present.
    options.stripGPS = QFileInfo(QStringLiteral("/usr/bin/exiftool")).isExecutable();
    OrganizerEngine engine;
    QVERIFY(EngineTest::runToEnd(engine, {source}, dest, options, 60000));
    const QStringList log = engine.logLines();
    QVERIFY2(EngineTest::linesStartingWith(log, QStringLiteral("✗")).isEmpty(), qPrintable(log.join('\n')));
    // Both photos were copied despite the long name.
    QCOMPARE(EngineTest::linesStartingWith(log, QStringLiteral("✓ Copied: ")).size(), 2);

    const DestinationStock stock = destinationStock(dest);
    QVERIFY(stock.partials.isEmpty());
    QCOMPARE(stock.finals.size(), 2);
    for (auto it = stock.finals.cbegin(); it != stock.finals.cend(); ++it) {
        const QString placed = lastPathComponent(it.key());
        QVERIFY2(QFile::encodeName(placed).size() <= 255, qPrintable(placed));
        // 244 + 18 = 262 bytes would pass the 255 limit, so the cut falls in the part taken from
        // the source name. Its start, "_IMG_aaaa", must remain.
        QVERIFY2(placed.contains(QStringLiteral("_IMG_aaaa")), qPrintable(placed));
        QVERIFY2(placed.endsWith(QStringLiteral(".jpg")), qPrintable(placed));
    }
}

void BadInputTest::folderUnderAFinalNameIsNeverReplaced_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<ConflictPolicy>("policy");
    // 2 modes × 3 policies = 6 rows, each named by mode and policy text.
    for (bool move : {false, true}) {
        for (ConflictPolicy policy : {ConflictPolicy::skip, ConflictPolicy::rename, ConflictPolicy::overwrite})
            QTest::addRow("%s %s", move ? "move" : "copy", qPrintable(textValue(policy))) << move << policy;
    }
}

void BadInputTest::folderUnderAFinalNameIsNeverReplaced()
{
    QFETCH(bool, move);
    QFETCH(ConflictPolicy, policy);
    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("in"));
    const QString dest = work.filePath(QStringLiteral("out"));
    const QString photo = source + QStringLiteral("/IMG_0001.jpg");
    QVERIFY(QDir().mkpath(source));
    QVERIFY(QFile::copy(m_jpeg, photo));
    const QByteArray digest = fileDigest(photo);

    // Where the photo is headed stands a folder holding someone's photo.
    Options options = realRun(move, policy);
    DecisionContext context;
    context.destinationRoot = dest;
    // The path is planned with the same options the run will use, so the folder stands exactly
    // where the photo is headed.
    const QString finalPath = decideFile(photo, source, options, context).finalDest;
    QVERIFY(QDir().mkpath(finalPath));
    const QString inside = finalPath + QStringLiteral("/keep.jpg");
    QVERIFY(fixtures::writeBytes(inside, QByteArray("a photo in the way")));

    OrganizerEngine engine;
    QVERIFY(EngineTest::runToEnd(engine, {source}, dest, options, 60000));
    const QString logText = engine.logLines().join(QLatin1Char('\n'));

    // Under every policy, overwrite included, the folder and its content survive.
    QVERIFY2(QFileInfo(finalPath).isDir(), qPrintable(logText));
    QCOMPARE(fixtures::readBytes(inside), QByteArray("a photo in the way"));
    const DestinationStock stock = destinationStock(dest);
    QVERIFY(stock.partials.isEmpty());
    const int placed = digestCounts(stock.finals).value(digest);
    // The photo may be placed beside the folder, once at most.
    QVERIFY2(placed <= 1, qPrintable(logText));
    // The photo exists once at least: moved beside the folder or still home.
    QVERIFY2(placed + int(QFile::exists(photo)) >= 1, qPrintable(logText));
    if (!move)
        QCOMPARE(fileDigest(photo), digest);
    // When nothing was placed, the log shows a failure or a skip.
    if (placed == 0)
        QVERIFY2(logText.contains(QStringLiteral("✗")) || logText.contains(QStringLiteral("⚠ Skipped")),
                 qPrintable(logText));
}

void BadInputTest::undoActsOnlyInsideItsDestination()
{
    QTemporaryDir work;
    const QString dest = work.filePath(QStringLiteral("out"));
    const QString outside = work.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(dest + QStringLiteral("/2023/06")));
    // A folder named like a photo, the target of one manifest entry.
    QVERIFY(QDir().mkpath(dest + QStringLiteral("/2023/folder.jpg")));
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("in"))));
    const auto write = [](const QString &path, const QByteArray &bytes) { return fixtures::writeBytes(path, bytes); };
    QVERIFY(write(outside + QStringLiteral("/precious.jpg"), "precious"));
    QVERIFY(write(outside + QStringLiteral("/linked.jpg"), "linked"));
    QVERIFY(write(outside + QStringLiteral("/moved.jpg"), "moved"));
    // A link inside the destination to a file outside it.
    QVERIFY(QFile::link(outside + QStringLiteral("/linked.jpg"), dest + QStringLiteral("/2023/06/link.jpg")));
    // A folder link from inside the destination to outside.
    QVERIFY(QFile::link(outside, dest + QStringLiteral("/2023/away")));
    QVERIFY(write(dest + QStringLiteral("/2023/06/real.jpg"), "a real copy"));
    QVERIFY(write(work.filePath(QStringLiteral("in/real.jpg")), "a real copy"));

    UndoManifest manifest;
    manifest.runID = QStringLiteral("2024-01-02T09:00:00");
    manifest.sourceRoot = work.filePath(QStringLiteral("in"));
    manifest.destRoot = dest;
    const QDateTime when(QDate(2024, 1, 2), QTime(9, 0, 1));
    // Note the order: destination comes before source here, while UndoEntry takes source then
    // destination.
    const auto entry = [&](UndoEntry::OpType op, const QString &destination, const QString &from) {
        manifest.entries.append(UndoEntry{op, from, destination, std::nullopt, when});
    };
    const QString home = work.filePath(QStringLiteral("in/x.jpg"));
    entry(UndoEntry::OpType::copy, outside + QStringLiteral("/precious.jpg"), home);            // outside
    // Starts inside the destination but climbs out with "..".
    entry(UndoEntry::OpType::copy, dest + QStringLiteral("/../elsewhere/precious.jpg"), home);   // climbs out
    entry(UndoEntry::OpType::copy, dest + QStringLiteral("/2023/06/link.jpg"), home);           // link to outside
    entry(UndoEntry::OpType::copy, dest + QStringLiteral("/2023/away/precious.jpg"), home);     // folder link
    entry(UndoEntry::OpType::copy, dest + QStringLiteral("/2023/folder.jpg"), home);            // a folder
    // A relative path, not anchored at the destination root.
    entry(UndoEntry::OpType::copy, QStringLiteral("2023/06/real.jpg"), home);                   // relative
    entry(UndoEntry::OpType::move, outside + QStringLiteral("/moved.jpg"), home);               // move from outside
    entry(UndoEntry::OpType::copy, dest + QStringLiteral("/2023/06/real.jpg"),
          work.filePath(QStringLiteral("in/real.jpg"))); // the one real entry

    OrganizerEngine engine;
    // Undo runs in the background; the returned future yields its summary text.
    QFuture<QString> undo = engine.undoRun(manifest);
    QTRY_VERIFY_WITH_TIMEOUT(undo.isFinished(), 30000);
    // The log is flushed, and the wait below lets the lines arrive, so the failure message shows
    // the whole log.
    engine.flushLog();
    QTRY_VERIFY_WITH_TIMEOUT(!engine.logLines().isEmpty(), 5000);
    const QString logText = engine.logLines().join(QLatin1Char('\n'));
    // One entry reversed and the other seven skipped: all 8 entries are accounted for.
    QVERIFY2(undo.result() == QStringLiteral("Undo incomplete — reversed: 1  skipped: 7  failed: 0"),
             qPrintable(undo.result() + QLatin1Char('\n') + logText));

    QCOMPARE(fixtures::readBytes(outside + QStringLiteral("/precious.jpg")), QByteArray("precious"));
    QCOMPARE(fixtures::readBytes(outside + QStringLiteral("/linked.jpg")), QByteArray("linked"));
    QCOMPARE(fixtures::readBytes(outside + QStringLiteral("/moved.jpg")), QByteArray("moved"));
    // The skipped move put nothing back at its home path.
    QVERIFY(!QFile::exists(home));
    QVERIFY(QFileInfo(dest + QStringLiteral("/2023/folder.jpg")).isDir());
    // Only the real copy was removed, and its source was left as it was.
    QVERIFY(!QFile::exists(dest + QStringLiteral("/2023/06/real.jpg")));
    QCOMPARE(fixtures::readBytes(work.filePath(QStringLiteral("in/real.jpg"))), QByteArray("a real copy"));
}

namespace {

// The records of a CSV text: fields split at commas outside double quotes,
// records at line breaks outside them, doubled quotes inside read as one.
QList<QStringList> parseCsv(const QString &text)
{
    QList<QStringList> records;
    QStringList record;
    QString field;
    // True between an opening quote and its closing quote.
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // A doubled quote inside quotes stands for one quote; the second is consumed.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                // The closing quote. Characters after it are added to the field unquoted.
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            record.append(field);
            field.clear();
        } else if (c == QLatin1Char('\n')) {
            record.append(field);
            records.append(record);
            record.clear();
            field.clear();
        } else if (c != QLatin1Char('\r')) {
            field += c;
        }
    }
    // Keeps a last record that has no final newline. A trailing newline leaves nothing pending and
    // adds no empty record. Example: "a,\"b,c\"\n" gives one record, ["a", "b,c"].
    if (!field.isEmpty() || !record.isEmpty()) {
        record.append(field);
        records.append(record);
    }
    return records;
}

} // namespace

void BadInputTest::reportsKeepAwkwardNamesIntact()
{
    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("in"));
    const QString dest = work.filePath(QStringLiteral("out"));
    // Names with the characters that CSV quoting must carry, each photo
    // twice (in two folders), so the duplicates report lists them too.
    const QStringList names{QStringLiteral("comma, in name.jpg"), QStringLiteral("say \"cheese\".jpg"),
                            QStringLiteral("two\nlines.jpg"), QStringLiteral("=cmd|' -C calc'!A0.jpg")};
    QStringList sources;
    int seed = 0;
    for (const QString &name : names) {
        const QByteArray bytes = fixtures::readBytes(m_jpeg) + QByteArray::number(++seed);
        // The folder names also hold a comma and quotes.
        for (const QString &folder : {QStringLiteral("/a, b"), QStringLiteral("/\"q\"")}) {
            QVERIFY(QDir().mkpath(source + folder));
            QVERIFY(fixtures::writeBytes(source + folder + QLatin1Char('/') + name, bytes));
            sources.append(source + folder + QLatin1Char('/') + name);
        }
    }
    QVERIFY(QDir().mkpath(dest)); // a dry run creates no folder
    Options options = localOptions();
    options.dryRun = true;
    // Hashing is needed for the duplicates report to be written in a dry run.
    options.computeHashForDuplicates = true;
    OrganizerEngine engine;
    QVERIFY(EngineTest::runToEnd(engine, {source}, dest, options, 60000));

    const QList<QStringList> plan = parseCsv(QString::fromUtf8(fixtures::readBytes(dest + QStringLiteral("/_preview_plan.csv"))));
    // A header plus one row per source file.
    QCOMPARE(plan.size(), 1 + sources.size());
    QStringList planned;
    for (qsizetype i = 1; i < plan.size(); ++i) {
        // A comma or newline that escaped the quoting would change a row's field count.
        QCOMPARE(plan.at(i).size(), plan.first().size());
        // The first field is the source path.
        planned.append(plan.at(i).first());
    }
    planned.sort();
    sources.sort();
    QCOMPARE(planned, sources);

    const QList<QStringList> duplicates =
        parseCsv(QString::fromUtf8(fixtures::readBytes(dest + QStringLiteral("/_duplicates_report.csv"))));
    // A header plus one row per name, since each photo exists exactly twice.
    QCOMPARE(duplicates.size(), 1 + names.size());
    for (qsizetype i = 1; i < duplicates.size(); ++i) {
        // Three fields; the two paths share the file name.
        QCOMPARE(duplicates.at(i).size(), 3);
        QCOMPARE(lastPathComponent(duplicates.at(i).at(1)), lastPathComponent(duplicates.at(i).at(2)));
        QVERIFY(names.contains(lastPathComponent(duplicates.at(i).at(1))));
    }
}

// Runs with a QCoreApplication only, with no GUI.
QTEST_GUILESS_MAIN(BadInputTest)
#include "tst_badinput.moc"
