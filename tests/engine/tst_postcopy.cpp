// The steps after a copy stands in place: digests and the check against the
// source (with the decision's digest reused), date sync, HEIC to
// JPEG and the metadata strips (also when they cannot happen), alone and in
// one run.

#include "EngineTestSupport.h"
#include "TestFiles.h"
#include "ExifTool.h"
#include "FileHash.h"
#include "FileName.h"
#include "ExifTool.h"
#include "FileOperations.h"
#include "PostCopySteps.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

bool haveTool(const QString &name)
{
    return !QStandardPaths::findExecutable(name).isEmpty();
}

bool runTool(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

// The tags ExifTool reads from `path` ("Make", "GPSLatitude", ...).
QJsonObject readTags(const QString &path)
{
    QByteArray output;
    if (!runTool(QStringLiteral("exiftool"), {QStringLiteral("-j"), QStringLiteral("-Make"),
                                              QStringLiteral("-GPSLatitude"), path},
                 &output))
        return {};
    return QJsonDocument::fromJson(output).array().first().toObject();
}

bool writeJpeg(const QString &path)
{
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image.save(path, "JPEG", 90);
}

const QString sha256Empty = QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

struct Collected {
    QStringList lines;
    int verifyFailures = 0;
    std::function<void(const QString &)> log() { return [this](const QString &line) { lines.append(line); }; }
    std::function<void()> failed() { return [this] { ++verifyFailures; }; }
};

} // namespace

class PostCopyTest : public QObject
{
    Q_OBJECT

private slots:
    void digestsAndVerification_data();
    void digestsAndVerification();
    void failureLinesShowDigestHeads();
    void dateSyncSetsTheModificationTime();
    void heicCopyIsReplacedByItsJpeg();
    void heicAboveTheDecodeBudgetIsKeptWithALine();
    void cancelEndsAHungStrip();
    void stripRunsOneToolAndKeepsTheSyncedDate_data();
    void stripRunsOneToolAndKeepsTheSyncedDate();
    void stripThatDoesNotHappenIsReported_data();
    void stripThatDoesNotHappenIsReported();
    void stripWritesOnlyIntoTheFileItCreated_data();
    void stripWritesOnlyIntoTheFileItCreated();
    void stripReadsOnlyTheCopyItChecked_data();
    void stripReadsOnlyTheCopyItChecked();
    void runWithAFailedStripDoesNotSayPlainDone();
    void runStripsOnlyTheCardsPhotos();
};

void PostCopyTest::digestsAndVerification_data()
{
    QTest::addColumn<bool>("verify");
    QTest::addColumn<bool>("hash");
    QTest::addColumn<QString>("known");      // "none", "right" or "wrong": the decision's digest
    QTest::addColumn<bool>("damagedCopy");
    QTest::addColumn<bool>("copyDigest");    // the result carries the copy's digest
    QTest::addColumn<bool>("failed");

    QTest::newRow("verify, source read again") << true << false << "none" << false << true << false;
    QTest::newRow("verify, decision digest reused") << true << true << "right" << false << true << false;
    QTest::newRow("verify, damaged copy") << true << false << "none" << true << true << true;
    // The decision's digest is the one compared: a wrong one shows it was
    // used instead of reading the source.
    QTest::newRow("verify, decision digest differs") << true << true << "wrong" << false << true << true;
    QTest::newRow("hash only, never compared") << false << true << "wrong" << true << true << false;
    QTest::newRow("neither") << false << false << "right" << true << false << false;
}

void PostCopyTest::digestsAndVerification()
{
    QFETCH(bool, verify);
    QFETCH(bool, hash);
    QFETCH(QString, known);
    QFETCH(bool, damagedCopy);
    QFETCH(bool, copyDigest);
    QFETCH(bool, failed);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("src/IMG_1.jpg"));
    const QString copy = dir.filePath(QStringLiteral("dst/IMG_1.jpg"));
    QVERIFY(writeFile(source, "original bytes"));
    QVERIFY(writeFile(copy, damagedCopy ? "damaged bytes" : "original bytes"));

    Options options;
    options.verifyAfterCopy = verify;
    options.computeHashForDuplicates = hash;
    options.moveSidecars = false;
    DecisionResult decision;
    if (known == QLatin1String("right"))
        decision.sha256 = sha256OfFile(source);
    else if (known == QLatin1String("wrong"))
        decision.sha256 = sha256Empty;

    Collected collected;
    const PostCopyResult result =
        runPostCopySteps(source, copy, decision, options, collected.log(), collected.failed());
    QCOMPARE(result.finalPath, copy);
    QCOMPARE(result.verifyFailed, failed);
    QCOMPARE(collected.verifyFailures, failed ? 1 : 0);
    QCOMPARE(collected.lines.size(), failed ? 2 : 0);
    if (copyDigest)
        QCOMPARE(result.digest, sha256OfFile(copy));
    else
        QVERIFY(!result.digest);
    QVERIFY(QFileInfo::exists(copy)); // the copy stays in copy mode, checked or not
    QCOMPARE(readFile(source), QByteArray("original bytes"));
}

void PostCopyTest::failureLinesShowDigestHeads()
{
    CopyDigests digests;
    digests.source = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    digests.copy = sha256Empty;
    QCOMPARE(verificationFailureLines(QStringLiteral("/in/2020/IMG_7.HEIC"), digests),
             (QStringList{QStringLiteral("✗ VERIFY FAILED — copy may be corrupted: IMG_7.HEIC"),
                          QStringLiteral("  src=0123456789abcdef… dst=e3b0c44298fc1c14…")}));
    digests.copy.reset();
    QCOMPARE(verificationFailureLines(QStringLiteral("a.jpg"), digests).last(),
             QStringLiteral("  src=0123456789abcdef… dst=unreadable"));
}

void PostCopyTest::dateSyncSetsTheModificationTime()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.jpg"));
    QVERIFY(writeFile(file, "x"));
    const QDateTime chosen(QDate(1998, 12, 31), QTime(23, 59, 58));
    QVERIFY(syncFileDates(file, chosen));
    QCOMPARE(QFileInfo(file).lastModified(), chosen);
    QVERIFY(!syncFileDates(dir.filePath(QStringLiteral("missing.jpg")), chosen));
    QVERIFY(!syncFileDates(file, QDateTime()));
}

void PostCopyTest::heicCopyIsReplacedByItsJpeg()
{
    if (!haveTool(QStringLiteral("heif-enc")))
        QSKIP("heif-enc is not installed");
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("in.png"));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkYellow);
    QVERIFY(image.save(png));
    const QString source = dir.filePath(QStringLiteral("src/IMG_5.HEIC"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("src"))));
    QVERIFY(runTool(QStringLiteral("heif-enc"), {png, QStringLiteral("-o"), source}));
    const QString copy = dir.filePath(QStringLiteral("dst/IMG_5.HEIC"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("dst"))));
    QVERIFY(QFile::copy(source, copy));

    Options options;
    options.convertHEICToJPEG = true;
    options.syncFSDates = true;
    DecisionResult decision;
    decision.dateUsed = QDateTime(QDate(2022, 2, 2), QTime(8, 0));
    Collected collected;
    const PostCopyResult result =
        runPostCopySteps(source, copy, decision, options, collected.log(), collected.failed());
    const QString jpeg = dir.filePath(QStringLiteral("dst/IMG_5.jpg"));
    QCOMPARE(result.finalPath, jpeg);
    QCOMPARE(collected.lines, QStringList{QStringLiteral("  ↳ HEIC→JPEG: IMG_5.jpg")});
    QVERIFY(!QFileInfo::exists(copy));
    QVERIFY(QFileInfo::exists(source));
    QVERIFY(!QImage(jpeg).isNull());
    // The undo entry's digest is the JPEG's: an undo finds the file it left.
    QCOMPARE(result.digest, sha256OfFile(jpeg));
    QCOMPARE(QFileInfo(jpeg).lastModified(), decision.dateUsed);
    QVERIFY(!result.verifyFailed);
}

// A HEIC whose header states 19000 by 19000 pixels (361 megapixels) around a
// tiny picture: nothing is decoded, the HEIC copy stays and the log says why.
void PostCopyTest::heicAboveTheDecodeBudgetIsKeptWithALine()
{
    if (!haveTool(QStringLiteral("heif-enc")))
        QSKIP("heif-enc is not installed");
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("in.png"));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkYellow);
    QVERIFY(image.save(png));
    const QString source = dir.filePath(QStringLiteral("IMG_6.HEIC"));
    QVERIFY(runTool(QStringLiteral("heif-enc"), {png, QStringLiteral("-o"), source}));
    QFile file(source);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const QByteArray stated("ispe\0\0\0\0\0\0\0\x40\0\0\0\x30", 16);
    const qsizetype at = bytes.indexOf(stated);
    QVERIFY(at >= 0);
    bytes.replace(at, stated.size(), QByteArray("ispe\0\0\0\0\0\0\x4a\x38\0\0\x4a\x38", 16));
    QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
    file.close();
    const QString copy = dir.filePath(QStringLiteral("dst/IMG_6.HEIC"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("dst"))));
    QVERIFY(QFile::copy(source, copy));

    Options options;
    options.convertHEICToJPEG = true;
    Collected collected;
    const PostCopyResult result =
        runPostCopySteps(source, copy, DecisionResult{}, options, collected.log(), collected.failed());
    QCOMPARE(result.finalPath, copy);
    QCOMPARE(collected.lines,
             QStringList{QStringLiteral("  ⚠ HEIC kept, not converted: \u201CIMG_6.HEIC\u201D states 19000 \u00D7 19000 "
                                        "pixels, more than the 200 megapixels this app decodes.")});
    QVERIFY(QFileInfo::exists(copy));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("dst/IMG_6.jpg"))));
    QVERIFY(!result.verifyFailed);
}

void PostCopyTest::stripRunsOneToolAndKeepsTheSyncedDate_data()
{
    QTest::addColumn<bool>("stripAll");
    QTest::addColumn<bool>("stripGPS");
    QTest::addColumn<bool>("makeKept");
    QTest::addColumn<bool>("gpsKept");
    QTest::addColumn<bool>("sync"); // else the copy keeps the time it had
    QTest::newRow("both on: only the full strip") << true << true << false << false << true;
    QTest::newRow("GPS only") << false << true << true << false << true;
    QTest::newRow("neither") << false << false << true << true << true;
    QTest::newRow("GPS only, no date sync") << false << true << true << false << false;
    QTest::newRow("full strip, no date sync") << true << false << false << false << false;
}

void PostCopyTest::stripRunsOneToolAndKeepsTheSyncedDate()
{
    QFETCH(bool, stripAll);
    QFETCH(bool, stripGPS);
    QFETCH(bool, makeKept);
    QFETCH(bool, gpsKept);
    QFETCH(bool, sync);
    if (!haveTool(QStringLiteral("exiftool")))
        QSKIP("exiftool is not installed");
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("src/IMG_2.jpg"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("src"))));
    QVERIFY(writeJpeg(source));
    QVERIFY(runTool(QStringLiteral("exiftool"),
                    {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-Make=Brand"),
                     QStringLiteral("-GPSLatitude=48.5"), QStringLiteral("-GPSLatitudeRef=N"), source}));
    const QString copy = dir.filePath(QStringLiteral("dst/IMG_2.jpg"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("dst"))));
    QVERIFY(QFile::copy(source, copy));
    const QDateTime copied(QDate(2011, 2, 3), QTime(4, 5, 6));
    {
        QFile file(copy);
        QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(copied, QFileDevice::FileModificationTime));
    }

    Options options;
    options.stripAllMetadata = stripAll;
    options.stripGPS = stripGPS;
    options.syncFSDates = sync;
    options.verifyAfterCopy = true;
    DecisionResult decision;
    decision.dateUsed = QDateTime(QDate(2010, 6, 1), QTime(10, 11, 12));
    Collected collected;
    const PostCopyResult result =
        runPostCopySteps(source, copy, decision, options, collected.log(), collected.failed());
    QVERIFY(!result.verifyFailed); // checked before the strip changed the copy
    QVERIFY(collected.lines.isEmpty());
    const QJsonObject tags = readTags(copy);
    QCOMPARE(tags.contains(QStringLiteral("Make")), makeKept);
    QCOMPARE(tags.contains(QStringLiteral("GPSLatitude")), gpsKept);
    QCOMPARE(result.digest, sha256OfFile(copy));
    QCOMPARE(QFileInfo(copy).lastModified(), sync ? decision.dateUsed : copied);
    QVERIFY(readTags(source).contains(QStringLiteral("GPSLatitude")));
}

void PostCopyTest::cancelEndsAHungStrip()
{
    // A stand-in ExifTool that hangs on every write: a cancel of the run
    // reaches the strip under way, and the copy stays as it was.
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("IMG_1.jpg"));
    const QString copy = dir.filePath(QStringLiteral("out/IMG_1.jpg"));
    QVERIFY(writeJpeg(source));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("out"))));
    QVERIFY(QFile::copy(source, copy));
    overrideExifToolCommand(ExifToolCommand{QStringLiteral("/usr/bin/perl"),
                                            {QStringLiteral("-e"), QStringLiteral("sleep 1 while 1"),
                                             QStringLiteral("--")}});
    Options options;
    options.stripGPS = true;
    Collected collected;
    QElapsedTimer clock;
    clock.start();
    const PostCopyResult result =
        runPostCopySteps(source, copy, DecisionResult{}, options, collected.log(), collected.failed(),
                         std::nullopt, [&clock] { return clock.elapsed() > 300; });
    const qint64 elapsedMs = clock.elapsed();
    clearExifToolCommandOverride();

    // Stopped at all, not how soon: the limit only guards against a hang.
    QVERIFY2(elapsedMs < 60000, qPrintable(QString::number(elapsedMs)));
    QCOMPARE(result.finalPath, copy);
    QCOMPARE(sha256OfFile(copy), sha256OfFile(source));
    // The strip that did not happen is reported like any other.
    QVERIFY(result.stripFailed);
    QCOMPARE(collected.lines, QStringList{QStringLiteral("⚠ GPS not stripped: IMG_1.jpg (ExifTool could not rewrite the file)")});
}

void PostCopyTest::stripThatDoesNotHappenIsReported_data()
{
    QTest::addColumn<bool>("stripAll");
    QTest::addColumn<bool>("toolPresent"); // else the locator looks in an empty folder
    QTest::addColumn<QString>("line");
    QTest::newRow("GPS strip without ExifTool")
        << false << false << "⚠ GPS not stripped: IMG_3.jpg (ExifTool not found)";
    QTest::newRow("full strip without ExifTool")
        << true << false << "⚠ Metadata not stripped: IMG_3.jpg (ExifTool not found)";
    QTest::newRow("ExifTool refuses a damaged JPEG")
        << false << true << "⚠ GPS not stripped: IMG_3.jpg (ExifTool could not rewrite the file)";
}

void PostCopyTest::stripThatDoesNotHappenIsReported()
{
    QFETCH(bool, stripAll);
    QFETCH(bool, toolPresent);
    QFETCH(QString, line);
    if (toolPresent && !haveTool(QStringLiteral("exiftool")))
        QSKIP("exiftool is not installed");
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("src/IMG_3.jpg"));
    const QString copy = dir.filePath(QStringLiteral("dst/IMG_3.jpg"));
    // A JPEG start marker followed by nothing a reader can use.
    const QByteArray damaged = QByteArray("\xff\xd8\xff\xe1\x00\x10", 6) + QByteArray("damaged").repeated(20);
    QVERIFY(writeFile(source, damaged));
    QVERIFY(writeFile(copy, damaged));
    QTemporaryDir empty;
    if (!toolPresent)
        overrideExifToolCommand(locateExifTool(empty.path(), {}));

    Options options;
    options.stripAllMetadata = stripAll;
    options.stripGPS = !stripAll;
    Collected collected;
    const PostCopyResult result =
        runPostCopySteps(source, copy, DecisionResult{}, options, collected.log(), collected.failed());
    clearExifToolCommandOverride();
    QVERIFY(result.stripFailed);
    QCOMPARE(collected.lines, QStringList{line});
    QCOMPARE(result.finalPath, copy);
    QVERIFY(!result.verifyFailed);
}

void PostCopyTest::stripWritesOnlyIntoTheFileItCreated_data()
{
    QTest::addColumn<bool>("stripAll");
    QTest::addColumn<QString>("meddle"); // when a link to a file elsewhere is put at the new file's name
    QTest::addColumn<bool>("stripped");
    QTest::newRow("GPS, nobody meddles") << false << "" << true;
    QTest::newRow("all, nobody meddles") << true << "" << true;
    QTest::newRow("GPS, link there before the file is made") << false << "announced" << false;
    QTest::newRow("GPS, link put there as the tool starts") << false << "tool starts" << false;
    QTest::newRow("all, link put there as the tool starts") << true << "tool starts" << false;
}

// Someone who can write in the copy's folder puts a dangling link at the
// name of the strip's new file, before it is made or once the tool runs.
// Nothing is ever written through it (the file it points to never
// appears), the copy stays as it was and is never replaced by the link; a
// strip nobody meddles with gives its result the copy's mode and leaves no
// temporary.
void PostCopyTest::stripWritesOnlyIntoTheFileItCreated()
{
    QFETCH(bool, stripAll);
    QFETCH(QString, meddle);
    QFETCH(bool, stripped);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("dst"));
    const QString copy = folder + QStringLiteral("/IMG_6.jpg");
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.jpg"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeFile(copy, "the copy's bytes"));
    QVERIFY(QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    // A stand-in ExifTool that, when told, puts the link at its output's
    // name (or, writing to its standard output, in place of any temporary in
    // the folder) after any look of its own, then writes as the real one.
    overrideExifToolCommand(ExifToolCommand{
        QStringLiteral("/usr/bin/perl"),
        {QStringLiteral("-e"),
         QStringLiteral("my ($folder, $target, $meddle) = (q{%1}, q{%2}, %3); my %a = @ARGV[-3, -2];"
                        "my $out = $a{'-o'};"
                        "if ($meddle && $out eq '-') { for (glob(qq{$folder/*.__partial})) { unlink $_; "
                        "symlink $target, $_; } }"
                        "elsif ($meddle) { symlink $target, $out; }"
                        "if ($out eq '-') { print 'stripped'; exit 0; }"
                        "open my $t, '>', $out or die; print $t 'stripped'; close $t;")
             .arg(folder, elsewhere, meddle == QLatin1String("tool starts") ? QStringLiteral("1") : QStringLiteral("0")),
         QStringLiteral("--")}});
    RewriteSteps steps;
    if (meddle == QLatin1String("announced"))
        steps.temporaryDue = [&](const QString &temporary) { (void)QFile::link(elsewhere, temporary); };
    Options options;
    options.stripAllMetadata = stripAll;
    options.stripGPS = !stripAll;
    const StripOutcome outcome = stripCopyMetadata(copy, options, {}, steps);
    clearExifToolCommandOverride();

    QCOMPARE(outcome.kind, stripped ? StripOutcome::Kind::stripped : StripOutcome::Kind::failed);
    QVERIFY(!QFileInfo::exists(elsewhere));
    QVERIFY(!QFileInfo(copy).isSymLink());
    QFile result(copy);
    QVERIFY(result.open(QIODevice::ReadOnly));
    QCOMPARE(result.readAll(), stripped ? QByteArray("stripped") : QByteArray("the copy's bytes"));
    QCOMPARE(result.permissions() & (QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser
                                     | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                     | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
             QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup);
    // The only thing left beside the copy is a link this step did not make.
    const QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden
                                                    | QDir::NoDotAndDotDot);
    QCOMPARE(left.size(), meddle == QLatin1String("announced") ? 2 : 1);
}

void PostCopyTest::stripReadsOnlyTheCopyItChecked_data()
{
    QTest::addColumn<bool>("stripAll");
    QTest::addColumn<QString>("meddle");
    QTest::addColumn<QString>("line"); // empty: stripped
    QTest::newRow("GPS, name swapped for a link while the tool runs") << false << "link" << "";
    QTest::newRow("all, name swapped for a link while the tool runs") << true << "link" << "";
    QTest::newRow("GPS, a named pipe at the name as the copy is opened")
        << false << "pipe" << "⚠ GPS not stripped: IMG_8.jpg (the copy changed while it was stripped)";
    QTest::newRow("all, another file at the name before the step")
        << true << "other file" << "⚠ Metadata not stripped: IMG_8.jpg (the copy changed while it was stripped)";
}

// Someone who can write in the copy's folder puts something else at the
// copy's name: while the tool runs a link to a private photo of the user's
// (put back once the tool ends), as the copy is opened a named pipe, or
// before the step a file of their own. The tool reads the copy the run
// placed or nothing: the private photo never reaches the library, the
// pipe is refused at once rather than waited on until the time limit, and
// a failed strip leaves the copy as it was.
void PostCopyTest::stripReadsOnlyTheCopyItChecked()
{
    QFETCH(bool, stripAll);
    QFETCH(QString, meddle);
    QFETCH(QString, line);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("library"));
    const QString copy = folder + QStringLiteral("/IMG_8.jpg");
    const QString held = folder + QStringLiteral("/held");
    const QString decoy = dir.filePath(QStringLiteral("private.jpg"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeFile(copy, "the card photo"));
    QVERIFY(writeFile(decoy, "the user's private photo"));
    struct stat placed = {};
    QCOMPARE(::lstat(QFile::encodeName(copy).constData(), &placed), 0);
    // A stand-in ExifTool that, asked to swap, moves the copy aside, puts a
    // link to the private photo at its name, writes what it reads from the
    // file it was given (as a strip that finds nothing to remove would) and
    // puts the copy back before it ends.
    overrideExifToolCommand(ExifToolCommand{
        QStringLiteral("/usr/bin/perl"),
        {QStringLiteral("-e"),
         QStringLiteral("my ($copy, $held, $decoy, $swap) = (q{%1}, q{%2}, q{%3}, %4);"
                        "if ($swap) { rename $copy, $held or die; symlink $decoy, $copy or die; }"
                        "open my $in, '<', $ARGV[-1] or die; local $/; my $bytes = <$in>; close $in;"
                        "if ($swap) { unlink $copy; rename $held, $copy or die; }"
                        "print 'stripped: ', $bytes; exit 0;")
             .arg(copy, held, decoy, meddle == QLatin1String("link") ? QStringLiteral("1") : QStringLiteral("0")),
         QStringLiteral("--")}});
    RewriteSteps steps;
    if (meddle == QLatin1String("pipe")) {
        steps.temporaryDue = [&](const QString &) {
            QVERIFY(QFile::rename(copy, held));
            QCOMPARE(::mkfifo(QFile::encodeName(copy).constData(), 0644), 0);
        };
    } else if (meddle == QLatin1String("other file")) {
        QVERIFY(QFile::rename(copy, held));
        QVERIFY(writeFile(copy, "someone else's file"));
    }
    Options options;
    options.stripAllMetadata = stripAll;
    options.stripGPS = !stripAll;
    const StripOutcome outcome = stripCopyMetadata(copy, options, {}, steps, &placed);
    clearExifToolCommandOverride();

    QCOMPARE(outcome.line, line);
    QCOMPARE(outcome.kind, line.isEmpty() ? StripOutcome::Kind::stripped : StripOutcome::Kind::failed);
    // The private photo is untouched and nothing in the library holds it.
    QFile kept(decoy);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("the user's private photo"));
    const QString card = meddle == QLatin1String("link") || line.isEmpty() ? copy : held;
    QFile result(card);
    QVERIFY(result.open(QIODevice::ReadOnly));
    QCOMPARE(result.readAll(), line.isEmpty() ? QByteArray("stripped: the card photo") : QByteArray("the card photo"));
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden)) {
        QFile file(QDir(folder).filePath(name));
        if (file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            QVERIFY2(!file.readAll().contains("private"), qPrintable(name));
    }
    QVERIFY(!QFileInfo::exists(temporaryPathFor(copy)));
}

void PostCopyTest::runWithAFailedStripDoesNotSayPlainDone()
{
    QTemporaryDir source;
    QTemporaryDir dest;
    QTemporaryDir empty;
    QVERIFY(writeJpeg(source.filePath(QStringLiteral("IMG_4.jpg"))));
    QVERIFY(writeJpeg(source.filePath(QStringLiteral("IMG_5.jpg"))));
    overrideExifToolCommand(locateExifTool(empty.path(), {}));
    OrganizerEngine engine;
    Options options;
    options.dryRun = false;
    options.stripGPS = true;
    const bool ended = EngineTest::runToEnd(engine, {source.path()}, dest.path(), options);
    clearExifToolCommandOverride();
    QVERIFY(ended);

    const QStringList lines = engine.logLines();
    QCOMPARE(EngineTest::linesStartingWith(lines, QStringLiteral("⚠ GPS not stripped: ")).size(), 2);
    QCOMPARE(EngineTest::linesStartingWith(lines, QStringLiteral("✓ Copied: ")).size(), 2);
    QVERIFY(lines.contains(QStringLiteral("  Strip failures:     2")));
    QCOMPARE(engine.failedCount(), 2);
    QCOMPARE(engine.statusText(), QStringLiteral("Done — 2 failed"));
}

// A copy run with the GPS strip into a library someone else can write in:
// while each strip runs, that account swaps every photo in the library for
// a link to the user's private photo and puts them back when the tool
// ends. The library ends up holding the card's photos (stripped), the
// private photo is untouched and in no copy, and the record holds the
// digests of the files the library holds.
void PostCopyTest::runStripsOnlyTheCardsPhotos()
{
    if (!QFileInfo(QStringLiteral("/usr/bin/perl")).isExecutable())
        QSKIP("perl is needed for the ExifTool stand-in");
    QTemporaryDir source;
    QTemporaryDir dest;
    QTemporaryDir home;
    QStringList cardDigests;
    for (int i = 0; i < 3; ++i) {
        const QString photo = source.filePath(QStringLiteral("IMG_2020010%1_120000.jpg").arg(i + 1));
        QVERIFY(writeJpeg(photo));
        QFile file(photo);
        QVERIFY(file.open(QIODevice::Append));
        file.write(QByteArray("card ") + QByteArray::number(i));
        file.close();
        cardDigests.append(*sha256OfFile(photo));
    }
    const QString decoy = home.filePath(QStringLiteral("private.jpg"));
    QVERIFY(writeFile(decoy, "the user's private photo"));
    overrideExifToolCommand(ExifToolCommand{
        QStringLiteral("/usr/bin/perl"),
        {QStringLiteral("-e"),
         QStringLiteral("use File::Find; my ($library, $decoy) = (q{%1}, q{%2}); my @swapped;"
                        "find(sub { push @swapped, $File::Find::name if -f $_ && !-l $_ && /\\.jpg$/ }, $library);"
                        "for (@swapped) { rename $_, qq{$_.held} or die; symlink $decoy, $_ or die; }"
                        "open my $in, '<', $ARGV[-1] or die; local $/; my $bytes = <$in>; close $in;"
                        "for (@swapped) { unlink $_; rename qq{$_.held}, $_ or die; }"
                        "print $bytes, 'stripped'; exit 0;")
             .arg(dest.path(), decoy),
         QStringLiteral("--")}});
    const auto restore = qScopeGuard([] { clearExifToolCommandOverride(); });
    OrganizerEngine engine;
    Options options;
    options.dryRun = false;
    options.stripGPS = true;
    options.computeHashForDuplicates = true;
    options.useExifToolForImages = false;
    QVERIFY(EngineTest::runToEnd(engine, {source.path()}, dest.path(), options));

    QFile kept(decoy);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("the user's private photo"));
    const QStringList lines = engine.logLines();
    QCOMPARE(EngineTest::linesStartingWith(lines, QStringLiteral("✓ Copied: ")).size(), 3);
    QVERIFY2(EngineTest::linesStartingWith(lines, QStringLiteral("⚠ GPS not stripped: ")).isEmpty(),
             qPrintable(lines.join(QLatin1Char('\n'))));
    QSet<QString> libraryDigests;
    QDirIterator it(dest.path(), {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories);
    int photos = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray bytes = readFile(path);
        QVERIFY2(!bytes.contains("private"), qPrintable(path));
        QVERIFY2(bytes.endsWith("stripped"), qPrintable(path));
        libraryDigests.insert(*sha256OfFile(path));
        ++photos;
    }
    QCOMPARE(photos, 3);
    std::optional<UndoManifest> manifest;
    for (const QFileInfo &info :
         QDir(dest.path()).entryInfoList({QStringLiteral("_brindell_undo_*.json")}, QDir::Files, QDir::Name)) {
        QFile file(info.filePath());
        if (file.open(QIODevice::ReadOnly))
            manifest = UndoManifest::fromJsonBytes(file.readAll());
    }
    QVERIFY(manifest);
    QCOMPARE(manifest->entries.size(), 3);
    for (const UndoEntry &entry : manifest->entries) {
        QVERIFY(entry.sha256);
        QVERIFY2(libraryDigests.contains(*entry.sha256), qPrintable(entry.destination));
        QVERIFY(entry.sourceDigest() && cardDigests.contains(*entry.sourceDigest()));
    }
}

QTEST_GUILESS_MAIN(PostCopyTest)
#include "tst_postcopy.moc"
