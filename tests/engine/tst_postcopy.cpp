// The steps that finish a copy while it is still the run's private
// temporary: digests and the check against the source (with the decision's
// digest reused), date sync, HEIC to JPEG and the metadata strips (also when
// they cannot happen), alone and in one run.

#include "EngineTestSupport.h"
#include "ExternalTools.h"
#include "TestFiles.h"
#include "ExifTool.h"
#include "FileHash.h"
#include "FileName.h"
#include "FileOperations.h"
#include "PostCopySteps.h"
#include "StreamCopy.h"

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
    std::function<void(const QString &)> log() { return [this](const QString &line) { lines.append(line); }; }
};

// The private temporary copy a run makes of `source` beside `destination`
// (mode 0600 until it is finished): its path and the source's mode.
TemporaryCopy privateCopyOf(const QString &source, const QString &destination)
{
    return copyToNewTemporary(source, destination, {}, {}, CopySource{{}, false, true});
}

// The permission bits of `path`.
mode_t modeOf(const QString &path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 0777 : 0;
}

// What stands in `folder`, hidden names and links included.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class PostCopyTest : public QObject
{
    Q_OBJECT

private slots:
    void digestsAndVerification_data();
    void digestsAndVerification();
    void failureLinesShowDigestHeads();
    void dateSyncSetsTheModificationTime();
    void heicCopyBecomesAPrivateJpeg();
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
    void runPlacesNoCopyItCouldNotStrip_data();
    void runPlacesNoCopyItCouldNotStrip();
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
    std::optional<QString> decided;
    if (known == QLatin1String("right"))
        decided = sha256OfFile(source);
    else if (known == QLatin1String("wrong"))
        decided = sha256Empty;

    const CopyDigests digests = takeCopyDigests(source, copy, decided, options);
    QCOMPARE(digests.mismatch(), failed);
    if (copyDigest)
        QCOMPARE(digests.copy, sha256OfFile(copy));
    else
        QVERIFY(!digests.copy);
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

// A HEIC copy turned into a JPEG while it is private: the JPEG is a new
// private file beside the name it is meant for, finished with the source's
// mode and the chosen date; the HEIC copy goes, and nothing takes a name
// in the library (the run places the JPEG afterwards).
void PostCopyTest::heicCopyBecomesAPrivateJpeg()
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
    QVERIFY(QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                              | QFileDevice::ReadOther));
    const QString folder = dir.filePath(QStringLiteral("dst"));
    QVERIFY(QDir().mkpath(folder));
    const TemporaryCopy copy = privateCopyOf(source, folder + QStringLiteral("/IMG_5.HEIC"));
    QVERIFY(!copy.error);
    QCOMPARE(modeOf(copy.path), mode_t(0600));

    Options options;
    options.convertHEICToJPEG = true;
    options.syncFSDates = true;
    options.computeHashForDuplicates = true;
    DecisionResult decision;
    decision.dateUsed = QDateTime(QDate(2022, 2, 2), QTime(8, 0));
    Collected collected;
    const FinishedCopy finished = finishPrivateCopy(source, copy.path, copy.sourceMode,
                                                    folder + QStringLiteral("/IMG_5.HEIC"), decision, options,
                                                    collected.log(), sha256OfFile(copy.path));
    QCOMPARE(int(finished.outcome), int(FinishedCopy::Outcome::ready));
    QVERIFY(finished.converted && finished.rewritten);
    QCOMPARE(finished.name, folder + QStringLiteral("/IMG_5.jpg"));
    QCOMPARE(collected.lines, QStringList{QStringLiteral("  ↳ HEIC→JPEG: IMG_5.jpg")});
    QCOMPARE(entriesOf(folder), QStringList{lastPathComponent(finished.temporary)});
    QVERIFY(finished.temporary.endsWith(QLatin1String(".__partial")));
    QImage jpeg;
    QVERIFY(jpeg.loadFromData(readFile(finished.temporary), "JPEG"));
    QCOMPARE(modeOf(finished.temporary), mode_t(0644));
    // The record's digest is the JPEG's: an undo finds the file it left.
    QCOMPARE(finished.digest, sha256OfFile(finished.temporary));
    QCOMPARE(QFileInfo(finished.temporary).lastModified(), decision.dateUsed);
    QVERIFY(QFileInfo::exists(source));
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
    const QString folder = dir.filePath(QStringLiteral("dst"));
    QVERIFY(QDir().mkpath(folder));
    const TemporaryCopy copy = privateCopyOf(source, folder + QStringLiteral("/IMG_6.HEIC"));
    QVERIFY(!copy.error);

    Options options;
    options.convertHEICToJPEG = true;
    Collected collected;
    const FinishedCopy finished = finishPrivateCopy(source, copy.path, copy.sourceMode,
                                                    folder + QStringLiteral("/IMG_6.HEIC"), DecisionResult{}, options,
                                                    collected.log(), std::nullopt);
    QCOMPARE(int(finished.outcome), int(FinishedCopy::Outcome::ready));
    QVERIFY(!finished.converted && !finished.rewritten);
    QCOMPARE(finished.temporary, copy.path);
    QCOMPARE(finished.name, folder + QStringLiteral("/IMG_6.HEIC"));
    QCOMPARE(collected.lines,
             QStringList{QStringLiteral("  ⚠ HEIC kept, not converted: \u201CIMG_6.HEIC\u201D states 19000 \u00D7 19000 "
                                        "pixels, more than the 200 megapixels this app decodes.")});
    QCOMPARE(readFile(finished.temporary), bytes);
    QCOMPARE(modeOf(finished.temporary), copy.sourceMode);
    QCOMPARE(entriesOf(folder), QStringList{lastPathComponent(copy.path)});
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
    const QDateTime copied(QDate(2011, 2, 3), QTime(4, 5, 6));
    {
        QFile file(source);
        QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(copied, QFileDevice::FileModificationTime));
    }
    QVERIFY(QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                              | QFileDevice::ReadOther));
    const QString folder = dir.filePath(QStringLiteral("dst"));
    QVERIFY(QDir().mkpath(folder));
    const TemporaryCopy copy = privateCopyOf(source, folder + QStringLiteral("/IMG_2.jpg"));
    QVERIFY(!copy.error);

    Options options;
    options.stripAllMetadata = stripAll;
    options.stripGPS = stripGPS;
    options.syncFSDates = sync;
    options.verifyAfterCopy = true;
    DecisionResult decision;
    decision.dateUsed = QDateTime(QDate(2010, 6, 1), QTime(10, 11, 12));
    Collected collected;
    const FinishedCopy finished =
        finishPrivateCopy(source, copy.path, copy.sourceMode, folder + QStringLiteral("/IMG_2.jpg"), decision,
                          options, collected.log(), sha256OfFile(copy.path));
    QCOMPARE(int(finished.outcome), int(FinishedCopy::Outcome::ready));
    QVERIFY(collected.lines.isEmpty());
    QCOMPARE(finished.name, folder + QStringLiteral("/IMG_2.jpg"));
    QCOMPARE(finished.stripped, stripAll ? MetadataStrip::all : stripGPS ? MetadataStrip::gps : MetadataStrip::none);
    // One file is left: the finished one (the copy it was made from is gone).
    QCOMPARE(entriesOf(folder), QStringList{lastPathComponent(finished.temporary)});
    const QJsonObject tags = readTags(finished.temporary);
    QCOMPARE(tags.contains(QStringLiteral("Make")), makeKept);
    QCOMPARE(tags.contains(QStringLiteral("GPSLatitude")), gpsKept);
    QCOMPARE(finished.digest, sha256OfFile(finished.temporary));
    QCOMPARE(QFileInfo(finished.temporary).lastModified(), sync ? decision.dateUsed : copied);
    QCOMPARE(modeOf(finished.temporary), mode_t(0644));
    QVERIFY(readTags(source).contains(QStringLiteral("GPSLatitude")));
}

void PostCopyTest::cancelEndsAHungStrip()
{
    // A stand-in ExifTool that hangs on every write: a cancel of the run
    // reaches the strip under way, and nothing of the copy is left to be
    // placed.
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("IMG_1.jpg"));
    const QString folder = dir.filePath(QStringLiteral("out"));
    QVERIFY(writeJpeg(source));
    QVERIFY(QDir().mkpath(folder));
    const TemporaryCopy copy = privateCopyOf(source, folder + QStringLiteral("/IMG_1.jpg"));
    QVERIFY(!copy.error);
    overrideExifToolCommand(ExifToolCommand{QStringLiteral("/usr/bin/perl"),
                                            {QStringLiteral("-e"), QStringLiteral("sleep 1 while 1"),
                                             QStringLiteral("--")}});
    Options options;
    options.stripGPS = true;
    Collected collected;
    QElapsedTimer clock;
    clock.start();
    const FinishedCopy finished =
        finishPrivateCopy(source, copy.path, copy.sourceMode, folder + QStringLiteral("/IMG_1.jpg"),
                          DecisionResult{}, options, collected.log(), std::nullopt,
                          [&clock] { return clock.elapsed() > 300; });
    const qint64 elapsedMs = clock.elapsed();
    clearExifToolCommandOverride();

    // Stopped at all, not how soon: the limit only guards against a hang.
    QVERIFY2(elapsedMs < 60000, qPrintable(QString::number(elapsedMs)));
    QCOMPARE(int(finished.outcome), int(FinishedCopy::Outcome::cancelled));
    QVERIFY(finished.temporary.isEmpty());
    QVERIFY(collected.lines.isEmpty());
    QCOMPARE(entriesOf(folder), QStringList());
}

void PostCopyTest::stripThatDoesNotHappenIsReported_data()
{
    QTest::addColumn<bool>("stripAll");
    QTest::addColumn<bool>("toolPresent"); // else the locator looks in an empty folder
    QTest::addColumn<QString>("line");
    QTest::newRow("GPS strip without ExifTool")
        << false << false << "✗ GPS not stripped, not copied: IMG_3.jpg (ExifTool not found)";
    QTest::newRow("full strip without ExifTool")
        << true << false << "✗ Metadata not stripped, not copied: IMG_3.jpg (ExifTool not found)";
    QTest::newRow("ExifTool refuses a damaged JPEG")
        << false << true << "✗ GPS not stripped, not copied: IMG_3.jpg (ExifTool could not rewrite the file)";
}

// A strip that does not happen ends the copy: nothing is left to be placed,
// neither the copy (which may hold what the user asked to remove) nor a
// half-written file, and the line says so.
void PostCopyTest::stripThatDoesNotHappenIsReported()
{
    QFETCH(bool, stripAll);
    QFETCH(bool, toolPresent);
    QFETCH(QString, line);
    if (toolPresent && !haveTool(QStringLiteral("exiftool")))
        QSKIP("exiftool is not installed");
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("src/IMG_3.jpg"));
    const QString folder = dir.filePath(QStringLiteral("dst"));
    // A JPEG start marker followed by nothing a reader can use.
    const QByteArray damaged = QByteArray("\xff\xd8\xff\xe1\x00\x10", 6) + QByteArray("damaged").repeated(20);
    QVERIFY(writeFile(source, damaged));
    QVERIFY(QDir().mkpath(folder));
    const TemporaryCopy copy = privateCopyOf(source, folder + QStringLiteral("/IMG_3.jpg"));
    QVERIFY(!copy.error);
    QTemporaryDir empty;
    if (!toolPresent)
        overrideExifToolCommand(locateExifTool(empty.path(), {}));

    Options options;
    options.stripAllMetadata = stripAll;
    options.stripGPS = !stripAll;
    Collected collected;
    const FinishedCopy finished =
        finishPrivateCopy(source, copy.path, copy.sourceMode, folder + QStringLiteral("/IMG_3.jpg"),
                          DecisionResult{}, options, collected.log(), std::nullopt);
    clearExifToolCommandOverride();
    QCOMPARE(int(finished.outcome), int(FinishedCopy::Outcome::failed));
    QCOMPARE(finished.line, line);
    QVERIFY(collected.lines.isEmpty());
    QCOMPARE(entriesOf(folder), QStringList());
}

void PostCopyTest::stripWritesOnlyIntoTheFileItCreated_data()
{
    QTest::addColumn<bool>("stripAll");
    QTest::addColumn<QString>("meddle"); // when links to a file elsewhere are put at the new file's names
    QTest::addColumn<bool>("stripped");
    QTest::newRow("GPS, nobody meddles") << false << "" << true;
    QTest::newRow("all, nobody meddles") << true << "" << true;
    // A name taken first is passed over for another.
    QTest::newRow("GPS, link there before the file is made") << false << "announced" << true;
    QTest::newRow("GPS, link at every name before the file is made") << false << "every name" << false;
    QTest::newRow("GPS, link put there as the tool starts") << false << "tool starts" << false;
    QTest::newRow("all, link put there as the tool starts") << true << "tool starts" << false;
}

// Someone who can write in the copy's folder puts a dangling link at the
// name of the strip's new file, before it is made (at one name, or at every
// name the step tries) or once the tool runs. Nothing is ever written
// through it (the file it points to never appears) and the copy stays as it
// was; a name taken first is passed over for another, so only taking every
// name stops the strip, and the refusal says what it is. A strip that
// happens gives its result the mode it was asked for and leaves the copy
// for the caller to remove.
void PostCopyTest::stripWritesOnlyIntoTheFileItCreated()
{
    QFETCH(bool, stripAll);
    QFETCH(QString, meddle);
    QFETCH(bool, stripped);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("dst"));
    const QString source = dir.filePath(QStringLiteral("IMG_6.jpg"));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.jpg"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeFile(source, "the copy's bytes"));
    const TemporaryCopy copy = privateCopyOf(source, folder + QStringLiteral("/IMG_6.jpg"));
    QVERIFY(!copy.error);
    struct stat made = {};
    QCOMPARE(::lstat(QFile::encodeName(copy.path).constData(), &made), 0);
    // A stand-in ExifTool that, when told, puts the link in place of any
    // temporary in the folder but the copy after any look of its own, then
    // writes to its standard output as the real one.
    overrideExifToolCommand(ExifToolCommand{
        QStringLiteral("/usr/bin/perl"),
        {QStringLiteral("-e"),
         QStringLiteral("my ($folder, $target, $meddle, $copy) = (q{%1}, q{%2}, %3, q{%4});"
                        "if ($meddle) { for (glob(qq{$folder/*.__partial})) { next if $_ eq $copy; unlink $_; "
                        "symlink $target, $_; } }"
                        "print 'stripped'; exit 0;")
             .arg(folder, elsewhere, meddle == QLatin1String("tool starts") ? QStringLiteral("1") : QStringLiteral("0"),
                  copy.path),
         QStringLiteral("--")}});
    int announced = 0;
    TemporaryDue due = [&](const QString &temporary) {
        if ((meddle == QLatin1String("announced") && ++announced == 1) || meddle == QLatin1String("every name"))
            (void)QFile::link(elsewhere, temporary);
        return true;
    };
    Options options;
    options.stripAllMetadata = stripAll;
    options.stripGPS = !stripAll;
    const StripOutcome outcome =
        stripPrivateCopy(copy.path, made, folder + QStringLiteral("/IMG_6.jpg"), options, 0640, {}, due);
    clearExifToolCommandOverride();

    QCOMPARE(outcome.kind, stripped ? StripOutcome::Kind::stripped : StripOutcome::Kind::failed);
    QVERIFY(!QFileInfo::exists(elsewhere));
    QCOMPARE(readFile(copy.path), QByteArray("the copy's bytes"));
    QStringList links;
    for (const QString &name : entriesOf(folder)) {
        if (QFileInfo(folder + QLatin1Char('/') + name).isSymLink())
            links.append(name);
    }
    if (stripped) {
        QCOMPARE(readFile(outcome.result.path), QByteArray("stripped"));
        QVERIFY(!QFileInfo(outcome.result.path).isSymLink());
        QCOMPARE(modeOf(outcome.result.path), mode_t(0640));
        QCOMPARE(entriesOf(folder).size(), 2 + links.size());
    } else {
        // Only the copy is left beside the links this step did not make.
        QCOMPARE(entriesOf(folder).size(), 1 + links.size());
        if (meddle == QLatin1String("every name"))
            QCOMPARE(outcome.reason, QStringLiteral("its temporary file could not be made: File exists"));
    }
}

void PostCopyTest::stripReadsOnlyTheCopyItChecked_data()
{
    QTest::addColumn<bool>("stripAll");
    QTest::addColumn<QString>("meddle");
    QTest::addColumn<QString>("reason"); // empty: stripped
    QTest::newRow("GPS, name swapped for a link while the tool runs") << false << "link" << "";
    QTest::newRow("all, name swapped for a link while the tool runs") << true << "link" << "";
    QTest::newRow("GPS, a named pipe at the name as the new file is made")
        << false << "pipe" << "the copy changed while it was stripped";
    QTest::newRow("all, another file at the name before the step")
        << true << "other file" << "the copy changed while it was stripped";
}

// Someone who can write in the copy's folder puts something else at the
// copy's name: while the tool runs a link to a private photo of the user's
// (put back once the tool ends), as the new file is made a named pipe, or
// before the step a file of their own. The tool reads the copy the run made
// or nothing: the private photo never reaches the library, the pipe is never
// waited on, and a strip whose copy is not the one it read leaves nothing.
void PostCopyTest::stripReadsOnlyTheCopyItChecked()
{
    QFETCH(bool, stripAll);
    QFETCH(QString, meddle);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("library"));
    const QString source = dir.filePath(QStringLiteral("card/IMG_8.jpg"));
    const QString held = folder + QStringLiteral("/held");
    const QString decoy = dir.filePath(QStringLiteral("private.jpg"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeFile(source, "the card photo"));
    QVERIFY(writeFile(decoy, "the user's private photo"));
    const TemporaryCopy made = privateCopyOf(source, folder + QStringLiteral("/IMG_8.jpg"));
    QVERIFY(!made.error);
    const QString copy = made.path;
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
    TemporaryDue due;
    if (meddle == QLatin1String("pipe")) {
        due = [&](const QString &) {
            if (QFile::rename(copy, held))
                (void)::mkfifo(QFile::encodeName(copy).constData(), 0644);
            return true;
        };
    } else if (meddle == QLatin1String("other file")) {
        QVERIFY(QFile::rename(copy, held));
        QVERIFY(writeFile(copy, "someone else's file"));
    }
    Options options;
    options.stripAllMetadata = stripAll;
    options.stripGPS = !stripAll;
    const StripOutcome outcome =
        stripPrivateCopy(copy, placed, folder + QStringLiteral("/IMG_8.jpg"), options, 0644, {}, due);
    clearExifToolCommandOverride();

    QCOMPARE(outcome.reason, reason);
    QCOMPARE(outcome.kind, reason.isEmpty() ? StripOutcome::Kind::stripped : StripOutcome::Kind::failed);
    // The private photo is untouched and nothing in the library holds it.
    QCOMPARE(readFile(decoy), QByteArray("the user's private photo"));
    if (reason.isEmpty())
        QCOMPARE(readFile(outcome.result.path), QByteArray("stripped: the card photo"));
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden)) {
        QFile file(QDir(folder).filePath(name));
        if (file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            QVERIFY2(!file.readAll().contains("private"), qPrintable(name));
    }
    // A strip that gave up leaves no file of its own.
    if (!reason.isEmpty())
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*.__partial")}, QDir::Files).size(),
                 meddle == QLatin1String("other file") ? 1 : 0);
}

void PostCopyTest::runPlacesNoCopyItCouldNotStrip_data()
{
    QTest::addColumn<bool>("toolPresent"); // else the locator looks in an empty folder
    QTest::addColumn<int>("photosPlaced");
    QTest::addColumn<int>("failed");
    QTest::addColumn<QString>("status");
    // The photos stay on the card: nothing reaches the library with its GPS.
    QTest::newRow("no ExifTool") << false << 0 << 2 << QStringLiteral("Done — 2 failed");
    // A text carried with OTHER files on is no photo: copied as it is, no failure.
    QTest::newRow("ExifTool there") << true << 2 << 0 << QStringLiteral("Done");
}

// A run with Strip GPS places only what it stripped: a photo whose strip
// cannot happen (no ExifTool) is named and counted, never placed with its
// position; a file that is no photo or video is carried as it is.
void PostCopyTest::runPlacesNoCopyItCouldNotStrip()
{
    QFETCH(bool, toolPresent);
    QFETCH(int, photosPlaced);
    QFETCH(int, failed);
    QFETCH(QString, status);
    if (toolPresent && !haveTool(QStringLiteral("exiftool")))
        QSKIP("exiftool is not installed");
    QTemporaryDir source;
    QTemporaryDir dest;
    QTemporaryDir empty;
    for (const QString &name : {QStringLiteral("IMG_20200115_120000.jpg"), QStringLiteral("IMG_20200116_120000.jpg")}) {
        QVERIFY(writeJpeg(source.filePath(name)));
        if (haveTool(QStringLiteral("exiftool")))
            QVERIFY(runTool(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                         QStringLiteral("-GPSLatitude=48.5"),
                                                         QStringLiteral("-GPSLatitudeRef=N"), source.filePath(name)}));
    }
    QVERIFY(writeFile(source.filePath(QStringLiteral("README")), "notes on the trip"));
    if (!toolPresent)
        overrideExifToolCommand(locateExifTool(empty.path(), {}));
    const auto restore = qScopeGuard([] { clearExifToolCommandOverride(); });
    OrganizerEngine engine;
    Options options = EngineTest::copyOptions();
    options.stripGPS = true;
    options.includeOther = true;
    QVERIFY(EngineTest::runToEnd(engine, {source.path()}, dest.path(), options));

    const QStringList lines = engine.logLines();
    int photos = 0;
    int notes = 0;
    QDirIterator it(dest.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName().startsWith(QLatin1Char('_')))
            continue;
        QVERIFY2(!path.endsWith(QLatin1String(".__partial")), qPrintable(path));
        if (readFile(path) == "notes on the trip") {
            ++notes;
            continue;
        }
        ++photos;
        if (haveTool(QStringLiteral("exiftool")))
            QVERIFY2(!readTags(path).contains(QStringLiteral("GPSLatitude")), qPrintable(path));
    }
    QCOMPARE(photos, photosPlaced);
    QCOMPARE(notes, 1);
    QCOMPARE(EngineTest::linesStartingWith(lines, QStringLiteral("✗ GPS not stripped, not copied: ")).size(), failed);
    QCOMPARE(EngineTest::linesStartingWith(lines, QStringLiteral("✓ Copied: ")).size(), photosPlaced + 1);
    QCOMPARE(lines.contains(QStringLiteral("  Strip failures:     2")), failed == 2);
    QCOMPARE(engine.failedCount(), failed);
    QCOMPARE(engine.statusText(), status);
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
