// Runs that must not sort what they should leave alone, nor leave alone
// what they should sort: a source replaced by a link after the scan, a
// folder given as both source and destination, photos whose names begin
// like this program's own reports, a plan that cannot be written, and
// sidecars that go with their photos (copied once, counted with the photo,
// named in the plan).

#include "EngineTestSupport.h"
#include "TestFiles.h"

#include "DateCandidates.h"
#include "FileName.h"
#include "FileOperations.h"
#include "OrganizerEngine.h"
#include "UndoManifestFiles.h"

#include <QDirIterator>
#include <QFuture>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

using EngineTest::linesStartingWith;
using EngineTest::runToEnd;

using NameMap = QMap<QString, QString>;

namespace {

Options realRun(bool move)
{
    Options options;
    options.dryRun = false;
    options.moveOriginalsWhenReliable = move;
    options.namingStyle = NamingStyle::original;
    options.useExifToolForImages = false;
    options.useExifToolForVideo = false;
    return options;
}

QStringList logOf(OrganizerEngine &engine)
{
    engine.flushLog();
    return engine.logLines();
}

// Every file below `root` (reports and journals included) by its path
// relative to `root`, with its bytes.
QMap<QString, QByteArray> filesBelow(const QString &root)
{
    QMap<QString, QByteArray> found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        found.insert(QDir(root).relativeFilePath(path), readFile(path));
    }
    return found;
}

// The photos below `root`: its files less the runs' own records and
// reports (names beginning with "_").
QMap<QString, QByteArray> photosBelow(const QString &root)
{
    QMap<QString, QByteArray> found = filesBelow(root);
    found.removeIf([](const auto &item) { return lastPathComponent(item.key()).startsWith(QLatin1Char('_')); });
    return found;
}

// The source at `victim` is swapped between the run's look at it and the
// open that copies it: when the run asks who writes the file (it has just
// looked at it), the file is moved aside and a symbolic link to `target`
// (or, without a target, another file) takes its name.
class SwappedAfterTheCheck : public FileOperations
{
public:
    SwappedAfterTheCheck(QString victim, QString target) : m_victim(std::move(victim)), m_target(std::move(target))
    {
        struct stat status = {};
        if (::stat(QFile::encodeName(m_victim).constData(), &status) == 0)
            m_inode = status.st_ino;
    }

    int probeReadLease(int fd) override
    {
        struct stat status = {};
        if (!m_swapped && ::fstat(fd, &status) == 0 && status.st_ino == m_inode) {
            m_swapped = true;
            const QByteArray victim = QFile::encodeName(m_victim);
            if (::rename(victim.constData(), QFile::encodeName(m_victim + QStringLiteral(".moved-aside")).constData())
                != 0)
                return EIO;
            if (m_target.isEmpty())
                writeFile(m_victim, distinctPhotoBytes(QStringLiteral("someone else's file")));
            else if (::symlink(QFile::encodeName(m_target).constData(), victim.constData()) != 0)
                return EIO;
        }
        return FileOperations::probeReadLease(fd);
    }

private:
    const QString m_victim;
    const QString m_target;
    ino_t m_inode = 0;
    std::atomic<bool> m_swapped{false};
};

// The run's source folder goes away (a card pulled out) as the first file
// is read.
class SourceFolderPulled : public FileOperations
{
public:
    explicit SourceFolderPulled(QString folder) : m_folder(std::move(folder)) {}
    qint64 read(int fd, char *buffer, qint64 size, int &error) override
    {
        if (!m_pulled.exchange(true))
            QDir(m_folder).removeRecursively();
        return FileOperations::read(fd, buffer, size, error);
    }

private:
    const QString m_folder;
    std::atomic<bool> m_pulled{false};
};

} // namespace

class RunFaultsTest : public QObject
{
    Q_OBJECT

private slots:
    void replacedSourceIsNotSorted_data();
    void replacedSourceIsNotSorted();
    void destinationThatIsASourceIsRefused_data();
    void destinationThatIsASourceIsRefused();
    void photosNamedLikeReportsAreSorted();
    void unwrittenPlanIsSaid();
    void sidecarsGoWithTheirPhoto_data();
    void sidecarsGoWithTheirPhoto();
    void planShowsTheNameTheRunWrites_data();
    void planShowsTheNameTheRunWrites();
    void sourceFolderThatGoesAwayStopsTheRun_data();
    void sourceFolderThatGoesAwayStopsTheRun();
    void sidecarUnderTheWholeNameDatesItsPhoto_data();
    void sidecarUnderTheWholeNameDatesItsPhoto();
};

// ---- A source replaced after the scan -------------------------------------------

void RunFaultsTest::replacedSourceIsNotSorted_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("verify");
    QTest::addColumn<bool>("byLink");
    for (const bool move : {false, true}) {
        for (const bool verify : {false, true}) {
            const char *mode = move ? "move" : "copy";
            const char *check = verify ? "verified" : "unverified";
            QTest::addRow("%s, %s: a link to another file", mode, check) << move << verify << true;
        }
        QTest::addRow("%s: another file under the name", move ? "move" : "copy") << move << false << false;
    }
}

// A photo in a shared source replaced by a link (to any file the user can
// read) or by another file between the run's look at it and its copy: the
// run copies neither, says so and counts it as passed over.
void RunFaultsTest::replacedSourceIsNotSorted()
{
    QFETCH(bool, move);
    QFETCH(bool, verify);
    QFETCH(bool, byLink);
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("shared"));
    const QString dst = dir.filePath(QStringLiteral("library"));
    const QString secret = dir.filePath(QStringLiteral("private/keys.txt"));
    QVERIFY(writeFile(secret, "not a photo, and not for the library"));
    const QString victim = src + QStringLiteral("/IMG_20200115_120000.jpg");
    const QByteArray photo = distinctPhotoBytes(QStringLiteral("the photo"));
    QVERIFY(writeFile(victim, photo));
    const QString other = src + QStringLiteral("/IMG_20200116_120000.jpg");
    QVERIFY(writeFile(other, distinctPhotoBytes(QStringLiteral("another photo"))));

    Options options = realRun(move);
    options.verifyAfterCopy = verify;
    OrganizerEngine engine;
    SwappedAfterTheCheck swapper(victim, byLink ? secret : QString());
    {
        ScopedFileOperations installed(swapper);
        QVERIFY(runToEnd(engine, {src}, dst, options));
    }
    const QStringList log = logOf(engine);
    QVERIFY2(log.contains(QStringLiteral("⚠ ") + victim + QStringLiteral(" was replaced during the run, not sorted")),
             qPrintable(log.join('\n')));
    QVERIFY(linesStartingWith(log, QStringLiteral("✗ VERIFY FAILED")).isEmpty());
    // Only the other photo reached the library.
    QCOMPARE(photosBelow(dst).keys(), QStringList{QStringLiteral("2020/01/IMG_20200116_120000.jpg")});
    QCOMPARE(readFile(victim + QStringLiteral(".moved-aside")), photo);
    QCOMPARE(QFileInfo(victim).isSymLink(), byLink);
    QCOMPARE(engine.notSortedCount(), qint64(1));
    QCOMPARE(engine.statusText(), QStringLiteral("Done — 1 not sorted"));
}

// ---- A destination that is a source -----------------------------------------------

void RunFaultsTest::destinationThatIsASourceIsRefused_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("throughLink"); // the destination is given through a link to the source
    QTest::addColumn<bool>("dryRun");
    QTest::newRow("copy") << false << false << false;
    QTest::newRow("move") << true << false << false;
    QTest::newRow("dry run") << false << false << true;
    QTest::newRow("copy, destination through a link") << false << true << false;
}

// Sorting a folder into itself would sort its own dated tree again on every
// later run (a new layer of dated names each time): the run is refused, as
// a watch refuses it, and nothing is touched.
void RunFaultsTest::destinationThatIsASourceIsRefused()
{
    QFETCH(bool, move);
    QFETCH(bool, throughLink);
    QFETCH(bool, dryRun);
    QTemporaryDir dir;
    const QString library = dir.filePath(QStringLiteral("library"));
    QVERIFY(writeFile(library + QStringLiteral("/IMG_20200115_120000.jpg"), distinctPhotoBytes(QStringLiteral("a"))));
    QVERIFY(writeFile(library + QStringLiteral("/2019/05/IMG_20190501_080000.jpg"),
                      distinctPhotoBytes(QStringLiteral("sorted before"))));
    const QMap<QString, QByteArray> before = filesBelow(library);
    QString dest = library;
    if (throughLink) {
        dest = dir.filePath(QStringLiteral("link-to-library"));
        QVERIFY(QFile::link(library, dest));
    }
    Options options = realRun(move);
    options.dryRun = dryRun;
    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {library}, dest, options));
    const QStringList log = logOf(engine);
    QVERIFY2(log.contains(QStringLiteral("✗ Not sorting: the destination is the source folder ") + library
                          + QStringLiteral(" itself; choose a destination outside it")),
             qPrintable(log.join('\n')));
    QCOMPARE(engine.statusText(), QStringLiteral("Done — stopped: the destination is a source folder"));
    QCOMPARE(filesBelow(library), before);
    QVERIFY(engine.previewRows().isEmpty());
}

// ---- Names like the program's own files --------------------------------------------

// The reports, manifests and journals that runs left in a folder are never
// sorted, and each one is said; a photo whose name merely begins like them
// is sorted like any photo.
void RunFaultsTest::photosNamedLikeReportsAreSorted()
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("old library"));
    const QString dst = dir.filePath(QStringLiteral("new library"));
    const QStringList photos{QStringLiteral("_preview_plan_beach_20200115_120000.jpg"),
                             QStringLiteral("_brindell_undo_party_20200115_120000.jpg"),
                             QStringLiteral("_duplicates_report_20200115_120000.png")};
    const QStringList records{QStringLiteral("_preview_plan.csv"), QStringLiteral("_duplicates_report_2.csv"),
                              QStringLiteral("_brindell_undo_2024-01-01_000000.json"),
                              QStringLiteral("_brindell_journal_2024-01-01_000000_77.jsonl"),
                              QStringLiteral("IMG_20200115_120000.jpg.77-3.__partial")};
    for (const QString &name : photos + records)
        QVERIFY(writeFile(src + QLatin1Char('/') + name, distinctPhotoBytes(name)));
    Options options = realRun(false);
    options.includeOther = true;
    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {src}, dst, options));
    const QStringList log = logOf(engine);
    const QStringList sorted = filesBelow(dst).keys();
    for (const QString &name : photos) {
        QVERIFY2(std::any_of(sorted.cbegin(), sorted.cend(),
                             [&name](const QString &path) { return lastPathComponent(path) == name; }),
                 qPrintable(name + '\n' + log.join('\n')));
    }
    for (const QString &name : records) {
        QVERIFY2(log.contains(QStringLiteral("⏭ Not sorted (left by an earlier run): ") + src + QLatin1Char('/') + name),
                 qPrintable(name));
        QVERIFY(QFile::exists(src + QLatin1Char('/') + name));
    }
    QCOMPARE(engine.notSortedCount(), qint64(records.size()));
}

// ---- The plan of a dry run ---------------------------------------------------------

// A plan that cannot be written is said with its cause, and the run does
// not end on a plain "Done" (here the destination is not there, nor the
// folder it would be made in).
void RunFaultsTest::unwrittenPlanIsSaid()
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("card"));
    const QString dst = dir.filePath(QStringLiteral("not there/not made yet"));
    QVERIFY(writeFile(src + QStringLiteral("/IMG_20200115_120000.jpg"), distinctPhotoBytes(QStringLiteral("a"))));
    Options options = realRun(false);
    options.dryRun = true;
    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {src}, dst, options));
    const QStringList log = logOf(engine);
    QVERIFY2(log.contains(QStringLiteral("✗ ") + dst
                          + QStringLiteral(": the destination folder is not there — the plan is shown here, but "
                                           "_preview_plan.csv and the reports cannot be written there")),
             qPrintable(log.join('\n')));
    QVERIFY(linesStartingWith(log, QStringLiteral("Preview plan written: ")).isEmpty());
    QCOMPARE(engine.statusText(),
             QStringLiteral("Done — preview plan not written: the destination folder is not there"));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("not there"))));
}

// ---- Sidecars --------------------------------------------------------------------------

void RunFaultsTest::sidecarsGoWithTheirPhoto_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("includeOther");
    QTest::addColumn<bool>("renamed"); // photos named by their date, else their own name kept
    QTest::addColumn<QStringList>("card");
    // Where each file of the card ends up (relative to the destination);
    // files not listed stay on the card.
    QTest::addColumn<NameMap>("placed");
    // The photo each sidecar is planned with.
    QTest::addColumn<NameMap>("plannedWith");
    QTest::addColumn<QString>("status");

    const QString raw = QStringLiteral("IMG_20200115_120000.CR2");
    const QString dng = QStringLiteral("IMG_20200115_120000.DNG");
    const QString xmp = QStringLiteral("IMG_20200115_120000.xmp");
    const QString jpeg = QStringLiteral("IMG_20200116_090000.jpg");
    const QString jpegXmp = QStringLiteral("IMG_20200116_090000.jpg.xmp");
    const QString at = QStringLiteral("2020/01/");
    const QString datedAt = QStringLiteral("2020/01 - January/");
    using Map = NameMap;

    QTest::newRow("copy, other files on: the sidecar is copied once, beside its RAW")
        << false << true << false << QStringList{raw, xmp} << Map{{raw, at + raw}, {xmp, at + xmp}}
        << Map{{xmp, raw}} << "Done";
    QTest::newRow("copy, a sidecar of two RAW files goes with the first")
        << false << true << false << QStringList{raw, dng, xmp}
        << Map{{raw, at + raw}, {dng, at + dng}, {xmp, at + xmp}} << Map{{xmp, raw}} << "Done";
    QTest::newRow("copy, other files off: the sidecar is copied all the same")
        << false << false << false << QStringList{raw, xmp} << Map{{raw, at + raw}, {xmp, at + xmp}}
        << Map{{xmp, raw}} << "Done";
    QTest::newRow("move, other files off: the sidecar moves and is not left out")
        << true << false << false << QStringList{raw, xmp} << Map{{raw, at + raw}, {xmp, at + xmp}}
        << Map{{xmp, raw}} << "Done";
    QTest::newRow("move, a sidecar of two RAW files goes with the first")
        << true << true << false << QStringList{raw, dng, xmp}
        << Map{{raw, at + raw}, {dng, at + dng}, {xmp, at + xmp}} << Map{{xmp, raw}} << "Done";
    QTest::newRow("move, a sidecar under the photo's whole name")
        << true << false << false << QStringList{jpeg, jpegXmp} << Map{{jpeg, at + jpeg}, {jpegXmp, at + jpegXmp}}
        << Map{{jpegXmp, jpeg}} << "Done";
    QTest::newRow("copy, a sidecar under the RAW file's whole name")
        << false << true << false << QStringList{raw, raw + QStringLiteral(".xmp")}
        << Map{{raw, at + raw}, {raw + QStringLiteral(".xmp"), at + raw + QStringLiteral(".xmp")}}
        << Map{{raw + QStringLiteral(".xmp"), raw}} << "Done";
    // Renamed photos: each sidecar takes its photo's new name, whatever
    // mode, whether other files are sorted or not (a JPEG's XMP and AAE
    // too, never sorted on their own by a date of their own).
    const QString newRaw = QStringLiteral("2020-01-15_120000_IMG_20200115_120000");
    const QString newJpeg = QStringLiteral("2020-01-16_090000_IMG_20200116_090000");
    const QString jpegSideXmp = QStringLiteral("IMG_20200116_090000.xmp");
    const QString aae = QStringLiteral("IMG_20200116_090000.AAE");
    for (const bool move : {false, true}) {
        for (const bool includeOther : {false, true}) {
            QTest::addRow("%s, other files %s, renamed: sidecars take the new names", move ? "move" : "copy",
                          includeOther ? "on" : "off")
                << move << includeOther << true << QStringList{raw, xmp, jpeg, jpegSideXmp, aae}
                << Map{{raw, datedAt + newRaw + QStringLiteral(".cr2")},
                       {xmp, datedAt + newRaw + QStringLiteral(".xmp")},
                       {jpeg, datedAt + newJpeg + QStringLiteral(".jpg")},
                       {jpegSideXmp, datedAt + newJpeg + QStringLiteral(".xmp")},
                       {aae, datedAt + newJpeg + QStringLiteral(".AAE")}}
                << Map{{xmp, raw}, {jpegSideXmp, jpeg}, {aae, jpeg}} << "Done";
        }
    }
}

// A sidecar that goes with its photo is placed once, beside the photo under
// its name, is never sorted again on its own (by its own file date into
// today's folder), is not counted as left out, the plan names its photo,
// and the undo takes it back with the photo.
void RunFaultsTest::sidecarsGoWithTheirPhoto()
{
    QFETCH(bool, move);
    QFETCH(bool, includeOther);
    QFETCH(bool, renamed);
    QFETCH(QStringList, card);
    QFETCH(NameMap, placed);
    QFETCH(NameMap, plannedWith);
    QFETCH(QString, status);
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("card"));
    const QString dst = dir.filePath(QStringLiteral("library"));
    QVERIFY(QDir().mkpath(dst));
    QMap<QString, QByteArray> bytes;
    for (const QString &name : card) {
        bytes.insert(name, distinctPhotoBytes(name, 600));
        QVERIFY(writeFile(src + QLatin1Char('/') + name, bytes.value(name)));
    }
    Options options = realRun(move);
    options.includeOther = includeOther;
    options.moveSidecars = true;
    options.keepRawJpegPairs = true;
    if (renamed)
        options.namingStyle = NamingStyle::recommended;

    // The plan of a dry run, then the run itself.
    for (const bool dryRun : {true, false}) {
        options.dryRun = dryRun;
        OrganizerEngine engine;
        QVERIFY(runToEnd(engine, {src}, dst, options));
        const QStringList log = logOf(engine);
        QCOMPARE(engine.statusText(), status);
        QMap<QString, QStringList> rowsOf;
        for (const PlanRow &row : engine.previewRows())
            rowsOf[lastPathComponent(row.source)].append(row.decision);
        for (auto it = plannedWith.cbegin(); it != plannedWith.cend(); ++it)
            QCOMPARE(rowsOf.value(it.key()), QStringList{QStringLiteral("sidecar of ") + it.value()});
        for (const QString &name : card) {
            if (!plannedWith.contains(name))
                QCOMPARE(rowsOf.value(name).size(), qsizetype(placed.contains(name) ? 1 : 0));
        }
        if (dryRun)
            continue;
        QMap<QString, QByteArray> expected;
        for (auto it = placed.cbegin(); it != placed.cend(); ++it)
            expected.insert(it.value(), bytes.value(it.key()));
        const QMap<QString, QByteArray> found = photosBelow(dst);
        QCOMPARE(found.keys(), expected.keys());
        QVERIFY(found == expected);
        for (const QString &name : card) {
            const bool stays = !move || !placed.contains(name);
            QCOMPARE(QFile::exists(src + QLatin1Char('/') + name), stays);
        }
        QVERIFY2(!log.join('\n').contains(QStringLiteral("other files are off")) || status.contains("left out"),
                 qPrintable(log.join('\n')));

        const std::optional<UndoManifest> manifest = loadNewestUndoManifest(dst);
        QVERIFY(manifest);
        QFuture<QString> undo = engine.undoRun(*manifest);
        QVERIFY(QTest::qWaitFor([&] { return undo.isFinished(); }, 60000));
        QCOMPARE(photosBelow(dst), (QMap<QString, QByteArray>{}));
        for (const QString &name : card)
            QCOMPARE(readFile(src + QLatin1Char('/') + name), bytes.value(name));
    }
}

void RunFaultsTest::planShowsTheNameTheRunWrites_data()
{
    QTest::addColumn<bool>("convert");
    QTest::addColumn<bool>("move");
    QTest::addColumn<QString>("name");
    QTest::newRow("HEIC to JPEG") << true << false << "IMG_20200115_120000.jpg";
    QTest::newRow("HEIC kept") << false << false << "IMG_20200115_120000.heic";
    QTest::newRow("a move converts nothing") << true << true << "IMG_20200115_120000.heic";
}

// A HEIC photo copied with HEIC to JPEG on is written as a JPEG: the plan,
// its row and its dry-run line name the JPEG, as the run will write it.
void RunFaultsTest::planShowsTheNameTheRunWrites()
{
    QFETCH(bool, convert);
    QFETCH(bool, move);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("card"));
    const QString dst = dir.filePath(QStringLiteral("library"));
    const QString photo = src + QStringLiteral("/IMG_20200115_120000.heic");
    QVERIFY(writeFile(photo, distinctPhotoBytes(QStringLiteral("a heic"))));
    Options options = realRun(move);
    options.dryRun = true;
    options.convertHEICToJPEG = convert;
    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {src}, dst, options));
    const QList<PlanRow> rows = engine.previewRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(lastPathComponent(rows.first().destination), name);
    QVERIFY(rows.first().action.endsWith(QStringLiteral("->") + rows.first().destination));
    QVERIFY(logOf(engine).contains(QStringLiteral("[DRY] ") + (move ? QStringLiteral("Move") : QStringLiteral("Copy"))
                                   + QStringLiteral(": ") + photo + QStringLiteral(" -> ") + rows.first().destination));
}

void RunFaultsTest::sourceFolderThatGoesAwayStopsTheRun_data()
{
    QTest::addColumn<bool>("move");
    QTest::newRow("copy") << false;
    QTest::newRow("move") << true;
}

// A source folder that goes away during a run (a card pulled out) stops the
// run with one line, rather than one failure line per file left.
void RunFaultsTest::sourceFolderThatGoesAwayStopsTheRun()
{
    QFETCH(bool, move);
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("card"));
    const QString dst = dir.filePath(QStringLiteral("library"));
    for (int i = 0; i < 30; ++i) {
        const QString name = QStringLiteral("IMG_20200115_1200%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        QVERIFY(writeFile(src + QLatin1Char('/') + name, distinctPhotoBytes(name)));
    }
    Options options = realRun(move);
    options.computeHashForDuplicates = false;
    options.verifyAfterCopy = false;
    OrganizerEngine engine;
    SourceFolderPulled pulled(src);
    {
        ScopedFileOperations installed(pulled);
        QVERIFY(runToEnd(engine, {src}, dst, options));
    }
    const QStringList log = logOf(engine);
    QCOMPARE(linesStartingWith(log, QStringLiteral("✗ The source folder ") + src + QStringLiteral(" is gone")).size(), 1);
    QVERIFY2(linesStartingWith(log, QStringLiteral("✗ Source missing")).size() <= 1, qPrintable(log.join('\n')));
    QVERIFY2(engine.statusText().contains(QStringLiteral("stopped")), qPrintable(engine.statusText()));
}

void RunFaultsTest::sidecarUnderTheWholeNameDatesItsPhoto_data()
{
    QTest::addColumn<QStringList>("sidecars"); // beside "scan.jpg", each dated by its own year
    QTest::addColumn<int>("year");
    QTest::newRow("NAME.xmp") << QStringList{QStringLiteral("scan.xmp")} << 2011;
    QTest::newRow("NAME.EXT.xmp") << QStringList{QStringLiteral("scan.jpg.xmp")} << 2012;
    QTest::newRow("NAME.EXT.XMP") << QStringList{QStringLiteral("scan.jpg.XMP")} << 2013;
    QTest::newRow("both: NAME.xmp wins") << QStringList{QStringLiteral("scan.jpg.xmp"), QStringLiteral("scan.xmp")}
                                         << 2011;
}

// The Linux photo tools name a photo's sidecar after its whole name
// ("scan.jpg.xmp"): its date is the photo's evidence as NAME.xmp's is.
void RunFaultsTest::sidecarUnderTheWholeNameDatesItsPhoto()
{
    QFETCH(QStringList, sidecars);
    QFETCH(int, year);
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("scan.jpg"));
    QVERIFY(writeFile(photo, distinctPhotoBytes(QStringLiteral("a scan"))));
    for (const QString &name : sidecars) {
        const int own = name == QLatin1String("scan.xmp") ? 2011 : name.endsWith(QLatin1String(".XMP")) ? 2013 : 2012;
        const QByteArray xml = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                               "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                               "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:CreateDate=\""
            + QByteArray::number(own) + "-07-04T10:30:00\"/></rdf:RDF></x:xmpmeta>";
        QVERIFY(writeFile(dir.filePath(name), xml));
    }
    const std::optional<DateCandidate> found = xmpSidecarDate(photo);
    QVERIFY(found);
    QCOMPARE(found->date.date(), QDate(year, 7, 4));
}

QTEST_GUILESS_MAIN(RunFaultsTest)
#include "tst_runfaults.moc"
