// The ExifTool reads of a run go on while its first files are decided,
// hashed and copied. What the run says and leaves must be exactly what it
// says and leaves when the reads end before the first decision: the same log
// lines in the same order, the same plan rows, plan file, undo entries and
// copies. The fixture mixes files whose only date is one that ExifTool alone
// reads (spread over several ExifTool chunks), RAW+JPEG pairs whose RAW takes
// its twin's date, exact duplicates, name clashes and an undated image.

#include "EngineTestSupport.h"
#include "TestFiles.h"

#include "Clock.h"
#include "FileName.h"
#include "OrganizerEngine.h"
#include "RunFileStages.h"
#include "UndoManifestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace EngineTest;

namespace {

QString exiftoolPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("exiftool"));
}

bool exiftool(const QStringList &args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(exiftoolPath(), args);
    if (!process.waitForFinished(120'000))
        return false;
    process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A small JPEG whose pixels differ with `seed`, without metadata.
bool writeJpeg(const QString &path, int seed)
{
    QDir().mkpath(parentPath(path));
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(seed * 37 % 256, seed * 11 % 256, seed * 5 % 256));
    image.setPixel(seed % 24, seed / 24 % 16, qRgb(255, 255, 255));
    return image.save(path, "JPG");
}

// The fixture below `root`; false when it could not be made.
bool makeMixedLibrary(const QString &root)
{
    const QString boxA = root + QStringLiteral("/Scans/Box A");
    const QString boxB = root + QStringLiteral("/Scans/Box B");
    const QString card = root + QStringLiteral("/Card/100CANON");
    // Ahead of the pairs in the list, so that on a machine of four cores or
    // more (chunks of 50 files) one RAW file is the last of a chunk and its
    // JPEG twin the first of the next.
    const QString album = root + QStringLiteral("/Album");
    for (int i = 0; i < 37; ++i) {
        if (!writeJpeg(album + QStringLiteral("/photo_%1.jpg").arg(i, 2, 10, QLatin1Char('0')), 300 + i))
            return false;
    }
    for (int i = 0; i < 70; ++i) {
        if (!writeJpeg(boxA + QStringLiteral("/scan_%1.jpg").arg(i, 3, 10, QLatin1Char('0')), i)
            || !writeJpeg(boxB + QStringLiteral("/scan_%1.jpg").arg(i, 3, 10, QLatin1Char('0')), 100 + i))
            return false;
    }
    for (int i = 0; i < 12; ++i) {
        const QString base = card + QStringLiteral("/IMG_%1").arg(4100 + i);
        if (!writeJpeg(base + QStringLiteral(".JPG"), 200 + i) || !writeFile(base + QStringLiteral(".CR2"),
                                                                             QByteArray("raw ").repeated(100 + i)))
            return false;
    }
    // Dates that only ExifTool reads, one per folder.
    if (!exiftool({QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                   QStringLiteral("-XMP:DateCreated=1994:08:15 09:30:00"), boxA})
        || !exiftool({QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                      QStringLiteral("-XMP:DateCreated=1996:02:03 14:00:00"), boxB})
        || !exiftool({QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                      QStringLiteral("-XMP:DateCreated=2001:05:06 07:08:09"), album})
        || !exiftool({QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-ext"),
                      QStringLiteral("JPG"), QStringLiteral("-XMP:DateCreated=2019:07:04 12:00:00"), card}))
        return false;
    // Exact duplicates and name clashes: copies of a few scans in a folder
    // of their own, and an undated image.
    const QString again = root + QStringLiteral("/Scans/Again");
    QDir().mkpath(again);
    for (int i = 0; i < 70; i += 9) {
        const QString name = QStringLiteral("/scan_%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
        if (!QFile::copy(boxA + name, again + name))
            return false;
    }
    return writeJpeg(root + QStringLiteral("/Misc/notes.jpg"), 999);
}

// What one run said and left, with the lines that time it taken out.
struct RunRecord {
    QStringList log;
    QStringList planRows;
    QByteArray planCsv;
    QStringList undoEntries;
    QStringList placedFiles; // relative path and digest of every file left in the destination

    bool operator==(const RunRecord &) const = default;
};

QStringList untimed(const QStringList &lines)
{
    static const QStringList timed{QStringLiteral("  Elapsed time:"), QStringLiteral("  Avg throughput:"),
                                   QStringLiteral("  Files/second:")};
    QStringList kept;
    for (const QString &line : lines) {
        if (std::none_of(timed.cbegin(), timed.cend(), [&line](const QString &t) { return line.startsWith(t); }))
            kept.append(line);
    }
    return kept;
}

QStringList filesBelow(const QString &root)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("unreadable: ") + path};
        const QString name = path.mid(root.size() + 1);
        // The undo manifest's and journal's names carry the run's time.
        if (name.startsWith(QLatin1String("_brindell_")))
            continue;
        found.append(name + QLatin1Char(' ') + QString::number(qHash(file.readAll())));
    }
    found.sort();
    return found;
}

RunRecord recordRun(const QString &source, const QString &dest, const Options &options, bool overlap,
                    qsizetype mostHeld = 0)
{
    RunRecord record;
    QDir(dest).removeRecursively();
    QDir().mkpath(dest);
    setExifReadsOverlapLoop(overlap, mostHeld);
    OrganizerEngine engine;
    const bool ended = runToEnd(engine, {source}, dest, options);
    setExifReadsOverlapLoop(true);
    if (!ended)
        return record;
    engine.flushLog();
    record.log = untimed(engine.logLines());
    for (const PlanRow &row : engine.previewRows())
        record.planRows.append(QStringList{row.source, row.action, row.resolvedDate, row.decision, row.cameraModel,
                                           row.decisionLog}
                                   .join(QLatin1Char('|')));
    QFile csv(dest + QStringLiteral("/_preview_plan.csv"));
    if (csv.open(QIODevice::ReadOnly))
        record.planCsv = csv.readAll();
    if (const std::optional<UndoManifest> manifest = loadNewestUndoManifest(dest)) {
        for (const UndoEntry &entry : manifest->entries)
            record.undoEntries.append(QString::fromUtf8(QJsonDocument(entry.toJson()).toJson(QJsonDocument::Compact)));
    }
    record.placedFiles = filesBelow(dest);
    return record;
}

void compareLists(const QStringList &overlapped, const QStringList &sequential, const char *what)
{
    for (qsizetype i = 0; i < std::min(overlapped.size(), sequential.size()); ++i)
        QVERIFY2(overlapped.at(i) == sequential.at(i),
                 qPrintable(QStringLiteral("%1, line %2:\n  with the overlap:    %3\n  without it:         %4")
                                .arg(QLatin1String(what))
                                .arg(i + 1)
                                .arg(overlapped.at(i), sequential.at(i))));
    QCOMPARE(overlapped.size(), sequential.size());
}

} // namespace

class ReadOverlapTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void overlapChangesNothingARunSaysOrLeaves_data();
    void overlapChangesNothingARunSaysOrLeaves();

private:
    QTemporaryDir m_dir;
    QString m_source;
};

void ReadOverlapTest::initTestCase()
{
    if (exiftoolPath().isEmpty())
        QSKIP("ExifTool is not installed");
    QVERIFY(m_dir.isValid());
    m_source = m_dir.filePath(QStringLiteral("library"));
    QVERIFY(makeMixedLibrary(m_source));
    Clock::setNowOverride(QDateTime(QDate(2024, 3, 10), QTime(12, 0)));
}

void ReadOverlapTest::cleanupTestCase()
{
    Clock::setNowOverride(QDateTime());
}

void ReadOverlapTest::overlapChangesNothingARunSaysOrLeaves_data()
{
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<bool>("pairs");
    QTest::addColumn<int>("mostHeld"); // held lines that make the loop wait for the reads (0: the default)
    QTest::newRow("dry run") << true << true << 0;
    QTest::newRow("copy with verification") << false << true << 0;
    QTest::newRow("copy, pairs not kept together") << false << false << 0;
    QTest::newRow("dry run that stops holding lines part-way") << true << true << 30;
    QTest::newRow("copy that stops holding lines part-way") << false << true << 30;
}

void ReadOverlapTest::overlapChangesNothingARunSaysOrLeaves()
{
    QFETCH(bool, dryRun);
    QFETCH(bool, pairs);
    QFETCH(int, mostHeld);
    Options options;
    options.dryRun = dryRun;
    options.keepRawJpegPairs = pairs;
    options.verifyAfterCopy = true;
    options.useExifToolForImages = true;
    options.useExifToolForVideo = true;
    const QString dest = m_dir.filePath(QStringLiteral("sorted"));

    const RunRecord sequential = recordRun(m_source, dest, options, false);
    const RunRecord overlapped = recordRun(m_source, dest, options, true, mostHeld);
    // The fixture is read by ExifTool and its dates land in the plan.
    QCOMPARE(linesStartingWith(sequential.log, QStringLiteral("ExifTool batch: ")).size(), 1);
    QVERIFY(linesStartingWith(sequential.log, QStringLiteral("ExifTool batch: ")).first().endsWith(" from 210 files"));
    QVERIFY(!linesStartingWith(sequential.log, QStringLiteral("chosen=ExifTool XMP:DateCreated")).isEmpty());
    QCOMPARE(sequential.planRows.size(), 210);

    compareLists(overlapped.log, sequential.log, "log");
    compareLists(overlapped.planRows, sequential.planRows, "plan rows");
    QCOMPARE(overlapped.planCsv, sequential.planCsv);
    compareLists(overlapped.undoEntries, sequential.undoEntries, "undo entries");
    compareLists(overlapped.placedFiles, sequential.placedFiles, "destination");
    QCOMPARE(sequential.planCsv.isEmpty(), !dryRun);
    QCOMPARE(sequential.undoEntries.isEmpty(), dryRun);
}

QTEST_GUILESS_MAIN(ReadOverlapTest)

#include "tst_readoverlap.moc"
