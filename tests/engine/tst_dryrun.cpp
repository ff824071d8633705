// Dry runs through the engine: a mixed tree read with ExifTool from the
// pairing to the end (statuses, plan rows, plan CSV, summary, nothing
// copied, the running flag cleared last), a run larger than the published
// preview, the collision guard, the move texts and the files a run will
// leave where they are.

#include "DryRunTestTree.h"
#include "TestFiles.h"
#include "EngineTestSupport.h"

#include "Clock.h"
#include "ExifTool.h"
#include "PlanCsv.h"
#include "RunEstimation.h"
#include "RunSummary.h"

#include <QDirIterator>
#include <QProcess>
#include <QScopeGuard>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <unistd.h>

using namespace EngineTest;

class DryRunTest : public QObject
{
    Q_OBJECT

private slots:
    void mixedTreeFromPairingToEnd();
    void largeRunWritesEveryRowToTheCsv();
    void collisionGuard_data();
    void collisionGuard();
    void moveModeOnlyChangesTheTexts();
    void filesWithoutExifToolReadingAreLogged();
    void filesTheRunWillLeaveArePlannedAsSkips_data();
    void filesTheRunWillLeaveArePlannedAsSkips();
    void dateAfterTheClockIsKeptAndSaid();
    void csvDecisionPathsUseSlashes();
    void rawJpegTwinsLandTogether_data();
    void rawJpegTwinsLandTogether();
    void reportsNeverFollowALinkAtTheirNames();
    void destinationNotThere_data();
    void destinationNotThere();
    void goneDrivesMountPointGetsNoReport();
    void sidecarsAreCountedAsTheRunTreatsThem_data();
    void sidecarsAreCountedAsTheRunTreatsThem();
};

namespace {

class Recorder : public QObject
{
public:
    explicit Recorder(OrganizerEngine &engine)
    {
        connect(&engine, &OrganizerEngine::statusTextChanged, this,
                [this](const QString &text) { events.append(QStringLiteral("status: ") + text); });
        connect(&engine, &OrganizerEngine::isRunningChanged, this,
                [this](bool running) { events.append(QStringLiteral("running: %1").arg(running)); });
    }
    QStringList statuses() const
    {
        QStringList out;
        for (const QString &event : events) {
            if (event.startsWith(QLatin1String("status: ")))
                out.append(event.mid(8));
        }
        return out;
    }
    QStringList events;
};

// Relative path -> size and modification time of every entry under `root`.
QMap<QString, QString> snapshot(const QString &root)
{
    QMap<QString, QString> found;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        found.insert(QDir(root).relativeFilePath(info.filePath()),
                     QStringLiteral("%1 %2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch()));
    }
    return found;
}

QList<QByteArray> csvLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the last line ends with a line feed too
    return lines;
}

Options quickOptions()
{
    Options options;
    options.useExifToolForImages = false;
    options.useExifToolForVideo = false;
    options.computeHashForDuplicates = false;
    return options;
}

} // namespace

void DryRunTest::mixedTreeFromPairingToEnd()
{
    if (!DryRunTree::toolsPresent())
        QSKIP("exiftool and ffmpeg are needed for this test");
    QTemporaryDir work;
    const QString source = work.filePath("src");
    const QString dest = work.filePath("dest");
    QVERIFY(DryRunTree::make(source));
    QVERIFY(QDir().mkpath(dest));
    const QMap<QString, QString> sourceBefore = snapshot(source);

    OrganizerEngine engine;
    Recorder recorder(engine);
    Options options;
    options.includeOther = true; // the XMP sidecar is a file of the run too
    QVERIFY(runToEnd(engine, {source}, dest, options, 120000));

    // Statuses: the two ExifTool lists finish in either order.
    QStringList statuses = recorder.statuses();
    QCOMPARE(statuses.size(), 8);
    QVERIFY2(statuses.at(4) == QStringLiteral("Reading EXIF metadata… 6/8")
                 || statuses.at(4) == QStringLiteral("Reading EXIF metadata… 2/8"),
             qPrintable(statuses.at(4)));
    statuses[4] = QStringLiteral("(first list)");
    QCOMPARE(statuses, (QStringList{"Scanning...", "Scanning…", "Checking integrity...", "Reading EXIF metadata…",
                                    "(first list)", "Reading EXIF metadata… 8/8",
                                    "EXIF complete. Processing files…", "Done"}));
    // The reset's status reaches the windows before the running flag.
    QCOMPARE(recorder.events.mid(0, 2),
             (QStringList{QStringLiteral("status: Scanning..."), QStringLiteral("running: 1")}));
    QCOMPARE(recorder.events.last(), QStringLiteral("running: 0"));
    QCOMPARE(recorder.events.at(recorder.events.size() - 2), QStringLiteral("status: Done"));
    QCOMPARE(engine.progress(), 1.0);
    QCOMPARE(engine.rawJpegPairs(), 1);

    // Plan rows: source -> destination, date, chosen kind.
    struct Expected {
        QString destination;
        QString date;
        QString kind;
    };
    const QMap<QString, Expected> expected = {
        {"Holiday/DSC_0001.jpg",
         {"2021/07 - July/Holiday/2021-07-04_101112_DSC_0001.jpg", "2021-07-04 10:11:12", "ExifTool DateTimeOriginal"}},
        {"Holiday/DSC_0002.jpg",
         {"2021/07 - July/Holiday/2021-07-05_090000_DSC_0002.jpg", "2021-07-05 09:00:00", "ExifTool DateTimeOriginal"}},
        {"Raw/IMG_0100.CR2", {"2022/03 - March/2022-03-01_080000_IMG_0100.cr2", "2022-03-01 08:00:00", "XMP Sidecar"}},
        {"Raw/IMG_0100.JPG",
         {"2022/03 - March/2022-03-01_080000_IMG_0100.jpg", "2022-03-01 08:00:00", "ExifTool DateTimeOriginal"}},
        // The sidecar goes with its RAW file, under the RAW file's new name,
        // and is not decided (nor counted) on its own.
        {"Raw/IMG_0100.xmp", {"2022/03 - March/2022-03-01_080000_IMG_0100.xmp", "2022-03-01 08:00:00", QString()}},
        {"Clips/clip.mp4",
         {"2020/05 - May/Clips/2020-05-06_090809_clip.mp4", "2020-05-06 09:08:09", "ExifTool MediaCreateDate"}},
        {"Phone/IMG_20190704_123456.jpg",
         {"2019/07 - July/Phone/2019-07-04_123456_IMG_20190704_123456.jpg", "2019-07-04 12:34:56", "Filename"}},
        {"Phone/VID_20180102_030405.mp4",
         {"2018/01 - January/Phone/2018-01-02_030405_VID_20180102_030405.mp4", "2018-01-02 03:04:05", "Filename"}},
        {"Misc/scan.png",
         {"2015/03 - March/Misc/2015-03-04_050607_scan.png", "2015-03-04 05:06:07", "ExifTool FileModifyDate"}},
    };
    const QList<PlanRow> rows = engine.previewRows();
    QCOMPARE(rows.size(), expected.size());
    QSet<QString> seen;
    for (const PlanRow &row : rows) {
        const QString relative = QDir(source).relativeFilePath(row.source);
        QVERIFY2(expected.contains(relative), qPrintable(relative));
        seen.insert(relative);
        const Expected &want = expected.value(relative);
        QCOMPARE(row.destination, dest + QLatin1Char('/') + want.destination);
        QCOMPARE(row.action, QStringLiteral("COPY->") + row.destination);
        QCOMPARE(row.resolvedDate, want.date);
        if (want.kind.isEmpty()) {
            QCOMPARE(row.decision, QStringLiteral("sidecar of IMG_0100.CR2"));
            continue;
        }
        QVERIFY2(row.decision.startsWith(QStringLiteral("kind=") + want.kind + QStringLiteral("; ")),
                 qPrintable(row.decision));
        QVERIFY(row.decision.endsWith(QStringLiteral("dest='") + row.destination + QStringLiteral("'")));
    }
    QCOMPARE(seen.size(), expected.size());
    const auto camera = std::find_if(rows.cbegin(), rows.cend(),
                                     [](const PlanRow &row) { return row.source.endsWith("DSC_0001.jpg"); });
    QCOMPARE(camera->cameraModel, QStringLiteral("Canon EOS 5D"));
    QVERIFY(!engine.previewRowsCapped());

    // The plan CSV holds every row in loop order, and nothing else was written.
    const QString csvPath = dest + QStringLiteral("/_preview_plan.csv");
    const QList<QByteArray> lines = csvLines(csvPath);
    QCOMPARE(lines.size(), rows.size() + 1);
    QCOMPARE(lines.first() + '\n', planCsvHeader());
    for (qsizetype i = 0; i < rows.size(); ++i)
        QCOMPARE(lines.at(i + 1) + '\n', planCsvLine(rows.at(i)));
    QCOMPARE(QDir(dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"_preview_plan.csv"});
    QCOMPARE(snapshot(source), sourceBefore);

    // The log: pairing, set-up, one decision and one dry line per file, the
    // report line and the summary.
    const QStringList log = engine.logLines();
    QVERIFY(log.contains("✓ Found 1 RAW+JPEG pair(s) — will keep together"));
    QCOMPARE(log.indexOf("Total files: 9"), log.indexOf("✓ Found 1 RAW+JPEG pair(s) — will keep together") + 1);
    // Every file ExifTool can open has a date: the videos too have their
    // file time.
    QCOMPARE(log.at(log.indexOf("Total files: 9") + 1), QStringLiteral("ExifTool batch: 8 dates, 1 cameras from 8 files"));
    const QStringList dryLines = linesStartingWith(log, "[DRY] Copy: ");
    QCOMPARE(dryLines.size(), 9);
    for (const PlanRow &row : rows) {
        const bool sidecar = row.decision.startsWith(QStringLiteral("sidecar of "));
        const QString dry = QStringLiteral("[DRY] Copy: ") + row.source + QStringLiteral(" -> ") + row.destination;
        const qsizetype at = log.indexOf(dry);
        QVERIFY2(at > 0, qPrintable(dry));
        // A sidecar's line follows its photo's.
        QVERIFY(log.at(at - 1).startsWith(sidecar ? QStringLiteral("[DRY] Copy: ") : QStringLiteral("chosen=")));
    }
    QVERIFY(log.contains(QStringLiteral("Preview plan written: ") + csvPath));
    const qsizetype summary = log.indexOf("  PERFORMANCE SUMMARY");
    QVERIFY(summary > 2);
    QCOMPARE(log.at(summary - 2), QString());
    QCOMPARE(log.at(summary + 2), QStringLiteral("  Files processed:    9 of 9"));
    QVERIFY(log.at(summary + 3).startsWith("  Total data:         "));
    QCOMPARE(log.at(summary + 8), QStringLiteral("  Storage mode:       Local"));
    QCOMPARE(log.mid(summary + 9),
             (QStringList{summaryThinSeparator(), "  Date sources:", "    ExifTool DateTimeOriginal: 3",
                          "    Filename: 2", "    ExifTool FileModifyDate: 1", "    ExifTool MediaCreateDate: 1",
                          "    XMP Sidecar: 1", "  File types:", "    .jpg: 4", "    .mp4: 2", "    .cr2: 1",
                          "    .png: 1", summarySeparator(), QString()}));

    const LibraryStats stats = engine.libraryStats();
    QCOMPARE(stats.totalFiles, 8);
    QCOMPARE(stats.byCamera, (QMap<QString, std::int64_t>{{"Canon EOS 5D", 1}}));
    QCOMPARE(stats.byYear.value("2021"), 2);
    QCOMPARE(stats.byYear.value("2022"), 2);
    QCOMPARE(stats.duplicateCount, 0);
}

void DryRunTest::largeRunWritesEveryRowToTheCsv()
{
    constexpr int count = 5100;
    QTemporaryDir work;
    const QString source = work.filePath("src");
    const QString dest = work.filePath("dest");
    for (int i = 0; i < count; ++i)
        QVERIFY(makeFile(source, QStringLiteral("d%1/IMG_%2.jpg").arg(i / 1000).arg(i), 1));
    QVERIFY(QDir().mkpath(dest));

    OrganizerEngine engine;
    Recorder recorder(engine);
    QSignalSpy capped(&engine, &OrganizerEngine::previewRowsCappedChanged);
    QVERIFY(runToEnd(engine, {source}, dest, quickOptions(), 120000));

    QCOMPARE(engine.previewRows().size(), OrganizerEngine::maxPreviewRows);
    QVERIFY(engine.previewRowsCapped());
    QCOMPARE(capped.count(), 1);

    const QList<QByteArray> lines = csvLines(dest + QStringLiteral("/_preview_plan.csv"));
    QCOMPARE(lines.size(), count + 1);
    const QList<PlanRow> rows = engine.previewRows();
    for (qsizetype i = 0; i < rows.size(); ++i)
        QCOMPARE(lines.at(i + 1) + '\n', planCsvLine(rows.at(i)));
    QSet<QString> sources;
    for (qsizetype i = 1; i < lines.size(); ++i)
        sources.insert(QString::fromUtf8(lines.at(i).left(lines.at(i).indexOf(','))));
    QCOMPARE(sources.size(), count);
    QVERIFY(sources.contains(source + QStringLiteral("/d5/IMG_5099.jpg")));

    // Progress once per 200 files, the estimate in each status.
    QList<int> positions;
    const QRegularExpression progress(QStringLiteral("^(\\d+) of 5100 — ETA \\S+"));
    for (const QString &status : recorder.statuses()) {
        const QRegularExpressionMatch match = progress.match(status);
        if (match.hasMatch())
            positions.append(match.captured(1).toInt());
    }
    QList<int> expectedPositions;
    for (int p = 200; p <= count; p += 200)
        expectedPositions.append(p);
    QCOMPARE(positions, expectedPositions);
    QCOMPARE(engine.statusText(), QStringLiteral("Done"));
    QCOMPARE(engine.bytesProcessed(), count);
    QVERIFY(engine.logLines().contains(QStringLiteral("  Files processed:    5100 of 5100")));
}

void DryRunTest::collisionGuard_data()
{
    QTest::addColumn<bool>("takenOnDisk");
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<QString>("secondName");
    QTest::addColumn<bool>("collision"); // the second file meets a name planned for the first
    // The first file's name is free on disk but planned already: a plan never
    // sends two files to one path.
    QTest::newRow("free on disk: next unplanned name")
        << false << "2019-07-04_123456_IMG_20190704_123456.jpg" << "2019-07-04_123456_IMG_20190704_123456 (1).jpg"
        << true;
    // Taken by another file on disk: each row names where the real run puts
    // the file under the policy "rename", the first and the second free name.
    QTest::newRow("taken on disk: next free names")
        << true << "2019-07-04_123456_IMG_20190704_123456 (1).jpg" << "2019-07-04_123456_IMG_20190704_123456 (2).jpg"
        << false;
}

void DryRunTest::collisionGuard()
{
    QFETCH(bool, takenOnDisk);
    QFETCH(QString, firstName);
    QFETCH(QString, secondName);
    QFETCH(bool, collision);
    QTemporaryDir work;
    const QString name = QStringLiteral("IMG_20190704_123456.jpg");
    QVERIFY(makeFile(work.filePath("one"), name, 1));
    QVERIFY(makeFile(work.filePath("two"), name, 2));
    const QString folder = work.filePath("dest/2019/07 - July");
    if (takenOnDisk)
        QVERIFY(makeFile(folder, QStringLiteral("2019-07-04_123456_") + name, 3));

    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {work.filePath("one"), work.filePath("two")}, work.filePath("dest"), quickOptions()));
    const QList<PlanRow> rows = engine.previewRows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).destination, folder + QLatin1Char('/') + firstName);
    QCOMPARE(rows.at(1).destination, folder + QLatin1Char('/') + secondName);
    QCOMPARE(rows.at(1).action, QStringLiteral("COPY->") + rows.at(1).destination);
    QCOMPARE(linesStartingWith(engine.logLines(), QStringLiteral("⚠ Path collision")),
             collision ? QStringList{QStringLiteral("⚠ Path collision — renaming to avoid overwrite: ") + secondName}
                       : QStringList());
    QVERIFY(engine.logLines().contains(QStringLiteral("[DRY] Copy: ") + rows.at(1).source + QStringLiteral(" -> ")
                                       + rows.at(1).destination));
}

void DryRunTest::moveModeOnlyChangesTheTexts()
{
    QTemporaryDir work;
    QVERIFY(makeFiles(work.filePath("src"), {"IMG_20190704_123456.jpg", "IMG_20200101_000000.jpg"}));
    QVERIFY(QDir().mkpath(work.filePath("dest")));
    Options options = quickOptions();
    options.moveOriginalsWhenReliable = true;
    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {work.filePath("src")}, work.filePath("dest"), options));

    const QList<PlanRow> rows = engine.previewRows();
    QCOMPARE(rows.size(), 2);
    for (const PlanRow &row : rows) {
        QCOMPARE(row.action, QStringLiteral("MOVE->") + row.destination);
        QVERIFY(engine.logLines().contains(QStringLiteral("[DRY] Move: ") + row.source + QStringLiteral(" -> ")
                                           + row.destination));
        QVERIFY(QFile::exists(row.source));
    }
    QCOMPARE(QDir(work.filePath("dest")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"_preview_plan.csv"});
}

void DryRunTest::filesWithoutExifToolReadingAreLogged()
{
    // A stand-in ExifTool whose answer is no JSON: the batch reads nothing,
    // and the log says how many files went without a reading.
    QTemporaryDir work;
    const QString source = work.filePath("src");
    const QString dest = work.filePath("dest");
    QVERIFY(makeFiles(source, {"a.jpg", "b.jpg", "Trip/c.mov", "notes.txt"}));
    QVERIFY(QDir().mkpath(dest));
    overrideExifToolCommand(ExifToolCommand{QStringLiteral("/bin/sh"), {QStringLiteral("-c"),
                                                                      QStringLiteral("echo 'Error: busy'"),
                                                                      QStringLiteral("stand-in")}});
    OrganizerEngine engine;
    Options options;
    options.dryRun = true;
    options.includeOther = true;
    const bool ended = runToEnd(engine, {source}, dest, options);
    clearExifToolCommandOverride();
    QVERIFY(ended);

    const QStringList log = engine.logLines();
    const qsizetype batch = log.indexOf("ExifTool batch: 0 dates, 0 cameras from 3 files");
    QVERIFY2(batch >= 0, qPrintable(log.join('\n')));
    QCOMPARE(log.value(batch + 1),
             QStringLiteral("⚠ ExifTool gave no reading for 3 of 3 files (time-out or failure); "
                            "they are dated from other evidence"));
}

void DryRunTest::filesTheRunWillLeaveArePlannedAsSkips_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<int>("policy");
    // "", "taken" (the dated file's destination exists) or "linked" (its
    // destination is the dated file itself, under a second name)
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("datedAction");    // action of IMG_20190704_123456.jpg, before "->"
    QTest::addColumn<QString>("undatedAction");  // action of holiday.jpg (a weak date)
    QTest::newRow("move mode: weak date stays")
        << true << int(ConflictPolicy::rename) << "" << "MOVE" << "SKIP (weak date)";
    QTest::newRow("skip policy: destination taken")
        << false << int(ConflictPolicy::skip) << "taken" << "SKIP (exists)" << "COPY";
    QTest::newRow("rename policy: destination taken")
        << false << int(ConflictPolicy::rename) << "taken" << "COPY" << "COPY";
    QTest::newRow("file is its own destination")
        << false << int(ConflictPolicy::overwrite) << "linked" << "SKIP (same file)" << "COPY";
}

void DryRunTest::filesTheRunWillLeaveArePlannedAsSkips()
{
    QFETCH(bool, move);
    QFETCH(int, policy);
    QFETCH(QString, setup);
    QFETCH(QString, datedAction);
    QFETCH(QString, undatedAction);
    QTemporaryDir work;
    const QString dated = QStringLiteral("IMG_20190704_123456.jpg");
    const QString undated = QStringLiteral("holiday.jpg");
    const QString source = work.filePath("src");
    const QString dest = work.filePath("dest");
    QVERIFY(makeFiles(source, {dated, undated}));
    QVERIFY(makeFile(dest, QStringLiteral("keep.txt")));
    QVERIFY(DryRunTree::setModified(source + QLatin1Char('/') + undated, QDateTime::currentDateTime().addDays(-9)));
    Options options = quickOptions();
    options.moveOriginalsWhenReliable = move;
    options.conflictPolicy = ConflictPolicy(policy);
    OrganizerEngine engine;

    if (!setup.isEmpty()) {
        // Where the dated photo is planned to go.
        QVERIFY(runToEnd(engine, {source}, dest, options));
        const QString planned = engine.previewRows().first().source.endsWith(dated)
            ? engine.previewRows().first().destination
            : engine.previewRows().last().destination;
        QVERIFY(QDir().mkpath(QFileInfo(planned).absolutePath()));
        if (setup == QLatin1String("taken"))
            QVERIFY(makeFile(QFileInfo(planned).absolutePath(), QFileInfo(planned).fileName(), 5));
        else
            QCOMPARE(::link(QFile::encodeName(source + QLatin1Char('/') + dated).constData(),
                            QFile::encodeName(planned).constData()),
                     0);
    }
    QVERIFY(runToEnd(engine, {source}, dest, options));

    QMap<QString, QString> actions;
    for (const PlanRow &row : engine.previewRows()) {
        const QString name = QFileInfo(row.source).fileName();
        actions.insert(name, row.action.section(QStringLiteral("->"), 0, 0));
        QCOMPARE(row.action.section(QStringLiteral("->"), 1), row.destination);
        const QString verb = row.action.startsWith(QLatin1String("SKIP"))
            ? QStringLiteral("Skip") + row.action.mid(4).section(QStringLiteral("->"), 0, 0)
            : (move ? QStringLiteral("Move") : QStringLiteral("Copy"));
        QVERIFY2(engine.logLines().contains(QStringLiteral("[DRY] ") + verb + QStringLiteral(": ") + row.source
                                            + QStringLiteral(" -> ") + row.destination),
                 qPrintable(verb));
    }
    QCOMPARE(actions.value(dated), datedAction);
    QCOMPARE(actions.value(undated), undatedAction);
    // The plan CSV carries the same action texts.
    const QList<QByteArray> lines = csvLines(dest + QStringLiteral("/_preview_plan.csv"));
    QCOMPARE(lines.size(), 3);
    for (const PlanRow &row : engine.previewRows())
        QVERIFY(lines.contains((row.source + QLatin1Char(',') + row.destination + QLatin1Char(',') + row.action
                                + QLatin1Char(',') + row.resolvedDate + QLatin1Char(',') + row.decision)
                                   .toUtf8()));
}

// The folders a file's date and event came from are written into the plan
// CSV's decision as a path of this system, with "/" between them.
void DryRunTest::csvDecisionPathsUseSlashes()
{
    QTemporaryDir work;
    const QString source = work.filePath("src");
    const QString dest = work.filePath("dest");
    QVERIFY(makeFiles(source, {"Summer Trip/Beach/IMG_20240311_090000.jpg"}));
    QVERIFY(QDir().mkpath(dest));
    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {source}, dest, quickOptions()));
    const QList<QByteArray> lines = csvLines(dest + QStringLiteral("/_preview_plan.csv"));
    QCOMPARE(lines.size(), 2);
    const QString line = QString::fromUtf8(lines.at(1));
    QVERIFY2(line.contains(QStringLiteral("tail='Summer Trip/Beach'")), qPrintable(line));
    QVERIFY2(!line.contains(QLatin1Char('\\')), qPrintable(line));
}

void DryRunTest::dateAfterTheClockIsKeptAndSaid()
{
    // The machine's clock is a day behind the camera: a photo shot
    // "tomorrow" keeps its date, and the log says why.
    QTemporaryDir work;
    const QString source = work.filePath("src");
    const QString dest = work.filePath("dest");
    QVERIFY(makeFiles(source, {"IMG_20240311_090000.jpg"}));
    QVERIFY(QDir().mkpath(dest));
    Clock::setNowOverride(QDateTime(QDate(2024, 3, 10), QTime(12, 0)));
    OrganizerEngine engine;
    const bool ended = runToEnd(engine, {source}, dest, quickOptions());
    Clock::setNowOverride(QDateTime());
    QVERIFY(ended);

    const QList<PlanRow> rows = engine.previewRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().resolvedDate, QStringLiteral("2024-03-11 09:00:00"));
    const QStringList log = engine.logLines();
    const qsizetype note = log.indexOf(QStringLiteral("⚠ clock: IMG_20240311_090000.jpg is dated 2024-03-11 09:00:00, "
                                                      "after this computer's clock (2024-03-10 12:00:00); the date "
                                                      "is kept"));
    QVERIFY2(note > 0, qPrintable(log.join('\n')));
    QVERIFY(log.at(note - 1).startsWith(QStringLiteral("chosen=Filename(70)")));
    QVERIFY(log.at(note + 1).startsWith(QStringLiteral("[DRY] Copy: ")));
}

void DryRunTest::rawJpegTwinsLandTogether_data()
{
    QTest::addColumn<bool>("keepPairs");
    QTest::addColumn<QString>("jpegDate");
    QTest::addColumn<QString>("jpegKind");

    QTest::newRow("pairs kept together") << true << "2018-05-05 10:00:00" << "RAW twin";
    QTest::newRow("pairs not kept") << false << "2018-06-15 12:00:00" << "Sibling-derived Y";
}

void DryRunTest::rawJpegTwinsLandTogether()
{
    QFETCH(bool, keepPairs);
    QFETCH(QString, jpegDate);
    QFETCH(QString, jpegKind);
    if (!DryRunTree::toolsPresent())
        QSKIP("ExifTool or ffmpeg is not installed");

    // A RAW file with its EXIF date, its JPEG twin without one, and two
    // photos of the same card from later in the year.
    QTemporaryDir work;
    const QString source = work.filePath("src");
    const QString dest = work.filePath("dest");
    const QString card = source + QStringLiteral("/Card");
    QVERIFY(QDir().mkpath(card));
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    QVERIFY(picture.save(card + QStringLiteral("/IMG_1.DNG"), "TIFF"));
    QVERIFY(DryRunTree::exifDate(card + QStringLiteral("/IMG_1.DNG"), QStringLiteral("2018:05:05 10:00:00")));
    QVERIFY(DryRunTree::writeJpeg(card + QStringLiteral("/IMG_1.JPG"), Qt::gray));
    QVERIFY(DryRunTree::writeJpeg(card + QStringLiteral("/IMG_2.JPG"), Qt::red));
    QVERIFY(DryRunTree::exifDate(card + QStringLiteral("/IMG_2.JPG"), QStringLiteral("2018:09:01 10:00:00")));
    QVERIFY(DryRunTree::writeJpeg(card + QStringLiteral("/IMG_3.JPG"), Qt::blue));
    QVERIFY(DryRunTree::exifDate(card + QStringLiteral("/IMG_3.JPG"), QStringLiteral("2018:09:02 10:00:00")));
    for (const QString &name : {QStringLiteral("IMG_1.DNG"), QStringLiteral("IMG_1.JPG")})
        QVERIFY(DryRunTree::setModified(card + QLatin1Char('/') + name, QDateTime(QDate(2021, 1, 1), QTime(8, 0))));
    QVERIFY(QDir().mkpath(dest));

    Options options;
    options.keepRawJpegPairs = keepPairs;
    options.moveSidecars = false;
    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {source}, dest, options, 120000));

    QMap<QString, PlanRow> rows;
    for (const PlanRow &row : engine.previewRows())
        rows.insert(QFileInfo(row.source).fileName(), row);
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.value("IMG_1.DNG").resolvedDate, QStringLiteral("2018-05-05 10:00:00"));
    QCOMPARE(rows.value("IMG_1.JPG").resolvedDate, jpegDate);
    QVERIFY2(rows.value("IMG_1.JPG").decision.startsWith(QStringLiteral("kind=") + jpegKind + QStringLiteral("; ")),
             qPrintable(rows.value("IMG_1.JPG").decision));
    const bool together = QFileInfo(rows.value("IMG_1.JPG").destination).path()
                          == QFileInfo(rows.value("IMG_1.DNG").destination).path();
    QCOMPARE(together, keepPairs);
    QCOMPARE(engine.logLines().contains(QStringLiteral("✓ Found 1 RAW+JPEG pair(s) — will keep together")), keepPairs);
}

// Links planted under the reports' names in the destination, pointing at
// the user's files: a dry run leaves both the links and their targets
// alone and writes each report under another name, saying so.
void DryRunTest::reportsNeverFollowALinkAtTheirNames()
{
    QTemporaryDir base;
    const QString source = base.filePath(QStringLiteral("card"));
    const QString dest = base.filePath(QStringLiteral("dest"));
    const QString victim = base.filePath(QStringLiteral("victim"));
    QVERIFY(QDir().mkpath(source) && QDir().mkpath(dest) && QDir().mkpath(victim));
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    // Two files with the same bytes: an exact and a near duplicate, and a
    // name a shell would run.
    for (const QString &name : {QStringLiteral("IMG_20200115_120000.jpg"), QStringLiteral("$(touch PWNED).jpg")})
        QVERIFY(image.save(source + QLatin1Char('/') + name, "JPEG"));
    const QStringList reports{QStringLiteral("_preview_plan.csv"), QStringLiteral("_duplicates_report.csv"),
                              QStringLiteral("_near_duplicates_report.csv")};
    for (const QString &report : reports) {
        QVERIFY(writeFile(victim + QLatin1Char('/') + report, "the user's own file"));
        QVERIFY(QFile::link(QStringLiteral("../victim/") + report, dest + QLatin1Char('/') + report));
    }
    Options options = copyOptions();
    options.dryRun = true;
    options.computeHashForDuplicates = true;
    options.usePerceptualHash = true;
    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {source}, dest, options));

    const QStringList log = engine.logLines();
    for (const QString &report : reports) {
        QCOMPARE(readFile(victim + QLatin1Char('/') + report), QByteArray("the user's own file"));
        QVERIFY(QFileInfo(dest + QLatin1Char('/') + report).isSymLink());
        const QString other = report.left(report.size() - 4) + QStringLiteral("_2.csv");
        QVERIFY2(log.contains(QStringLiteral("⚠ ") + report + QStringLiteral(" in the destination is not a regular file; "
                                                                          "left alone, written as ")
                              + other + QStringLiteral(" instead")),
                 qPrintable(log.join(QLatin1Char('\n'))));
        QVERIFY2(QFileInfo(dest + QLatin1Char('/') + other).isFile(), qPrintable(other));
    }
    QVERIFY(log.contains(QStringLiteral("Preview plan written: ") + dest + QStringLiteral("/_preview_plan_2.csv")));
}

// A dry run into a destination that is not there: a new library's folder is
// made for its plan; a folder below one that is not there, or below an empty
// folder (the mount point of a drive not plugged in), and a destination this
// account sorted into that is gone are never made, and the run's end says
// the plan was not written and why.
void DryRunTest::destinationNotThere_data()
{
    QTest::addColumn<QString>("dest");       // below the temporary folder
    QTest::addColumn<bool>("sortedBefore");  // a real run sorted into it, then it went
    QTest::addColumn<bool>("made");
    QTest::addColumn<QString>("status");
    QTest::newRow("new library") << "Library" << false << true << "Done";
    QTest::newRow("folder above not there") << "nowhere/Library" << false << false
                                            << "Done — preview plan not written: the destination folder is not there";
    QTest::newRow("empty folder above") << "mnt/Library" << false << false
                                        << "Done — preview plan not written: the destination folder is not there";
    QTest::newRow("sorted into, now gone")
        << "Library" << true << false
        << "Done — preview plan not written: the destination is gone (a drive not connected?)";
}

void DryRunTest::destinationNotThere()
{
    QFETCH(QString, dest);
    QFETCH(bool, sortedBefore);
    QFETCH(bool, made);
    QFETCH(QString, status);
    QTemporaryDir base;
    const QString source = base.filePath(QStringLiteral("card"));
    const QString destination = base.filePath(dest);
    QVERIFY(QDir().mkpath(source) && QDir().mkpath(base.filePath(QStringLiteral("mnt"))));
    QVERIFY(writeFile(source + QStringLiteral("/IMG_20200115_120000.jpg"), "a photo"));
    OrganizerEngine engine;
    if (sortedBefore) {
        QVERIFY(runToEnd(engine, {source}, destination, copyOptions()));
        QVERIFY(QFileInfo(destination).isDir());
        QVERIFY(QDir(destination).removeRecursively());
    }
    Options options = copyOptions();
    options.dryRun = true;
    QVERIFY(runToEnd(engine, {source}, destination, options));
    QCOMPARE(engine.previewRows().size(), 1);
    QCOMPARE(engine.statusText(), status);
    QCOMPARE(QFileInfo(destination).isDir(), made);
    QCOMPARE(QFileInfo::exists(destination + QStringLiteral("/_preview_plan.csv")), made);
    QCOMPARE(QDir(base.filePath(QStringLiteral("mnt"))).isEmpty(), true);
}

// A drive sorted into and then unplugged leaves its empty mount point (here
// an empty folder of another file system): a dry run then finds the
// duplicates among its sources, but writes neither plan nor report there.
void DryRunTest::goneDrivesMountPointGetsNoReport()
{
    QTemporaryDir base;
    const QString source = base.filePath(QStringLiteral("card"));
    const QString destination = base.filePath(QStringLiteral("Drive"));
    const QString otherVolume = base.filePath(QStringLiteral("other"));
    QVERIFY(QDir().mkpath(source) && QDir().mkpath(otherVolume));
    QVERIFY(writeFile(source + QStringLiteral("/IMG_20200115_120000.jpg"), "the same photo"));
    QVERIFY(writeFile(source + QStringLiteral("/IMG_20200115_120001.jpg"), "the same photo"));
    OrganizerEngine engine;
    Options options = copyOptions();
    options.computeHashForDuplicates = true;
    QVERIFY(runToEnd(engine, {source}, destination, options));
    QVERIFY(QDir(destination).removeRecursively() && QDir().mkpath(destination));
    QProcess mount;
    mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                           QStringLiteral("size=1m"), QStringLiteral("tmpfs"), destination});
    if (!mount.waitForFinished(10000) || mount.exitCode() != 0)
        QSKIP("mounting a file system needs the right to mount");
    const auto unmount = qScopeGuard([&destination] { QProcess::execute(QStringLiteral("umount"), {destination}); });

    options.dryRun = true;
    QVERIFY(runToEnd(engine, {source}, destination, options));
    QCOMPARE(engine.statusText(),
             QStringLiteral("Done — preview plan not written: the destination is gone (a drive not connected?)"));
    QCOMPARE(engine.duplicateGroups().size(), 1);
    QVERIFY(QDir(destination).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

// A RAW file with its XMP sidecar, an Apple edit sidecar beside a JPEG,
// the JPEG, an XMP sidecar of no photo and a text file. The estimate
// counts what the plan lists: the files alike, the sidecars that go with
// their photos apart. With sidecars off and other files on, a sidecar
// beside a photo is not filed as an other file of its own (dated by itself,
// in another month than its photo): it stays, said and counted as left
// out. A copy that strips metadata carries only the sidecars it can strip:
// with Strip GPS the XMP ones, with Strip all none, beside a photo or on its
// own; the others stay, said once and counted as left out.
void DryRunTest::sidecarsAreCountedAsTheRunTreatsThem_data()
{
    QTest::addColumn<bool>("sidecarsOn");
    QTest::addColumn<bool>("otherOn");
    QTest::addColumn<QString>("strip"); // "", "GPS" or "all"
    QTest::addColumn<int>("files");    // estimated, and planned rows that are files
    QTest::addColumn<int>("sidecars"); // estimated apart, and planned as going with the photo
    QTest::addColumn<int>("heldBack"); // estimated apart, and said as not carried
    QTest::addColumn<QString>("status");
    QTest::newRow("sidecars on, other off") << true << false << "" << 2 << 2 << 0 << "Done — 2 left out";
    QTest::newRow("sidecars on, other on") << true << true << "" << 4 << 2 << 0 << "Done";
    QTest::newRow("sidecars off, other on") << false << true << "" << 4 << 0 << 0 << "Done — 2 left out";
    QTest::newRow("sidecars off, other off") << false << false << "" << 2 << 0 << 0 << "Done — 4 left out";
    QTest::newRow("Strip GPS, sidecars on, other on") << true << true << "GPS" << 4 << 1 << 1 << "Done — 1 left out";
    QTest::newRow("Strip GPS, sidecars on, other off") << true << false << "GPS" << 2 << 1 << 1
                                                       << "Done — 3 left out";
    QTest::newRow("Strip all, sidecars on, other on") << true << true << "all" << 3 << 0 << 3 << "Done — 3 left out";
    QTest::newRow("Strip all, sidecars on, other off") << true << false << "all" << 2 << 0 << 2
                                                       << "Done — 4 left out";
    QTest::newRow("Strip all, sidecars off, other on") << false << true << "all" << 3 << 0 << 1
                                                       << "Done — 3 left out";
}

void DryRunTest::sidecarsAreCountedAsTheRunTreatsThem()
{
    QFETCH(bool, sidecarsOn);
    QFETCH(bool, otherOn);
    QFETCH(QString, strip);
    QFETCH(int, files);
    QFETCH(int, sidecars);
    QFETCH(int, heldBack);
    QFETCH(QString, status);
    QTemporaryDir base;
    const QString source = base.filePath(QStringLiteral("card"));
    const QString dest = base.filePath(QStringLiteral("dest"));
    QVERIFY(QDir().mkpath(dest));
    QVERIFY(writeFile(source + QStringLiteral("/IMG_0001.CR2"), QByteArray(4000, 'r')));
    QVERIFY(writeFile(source + QStringLiteral("/IMG_0001.xmp"),
                      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:Description xmp:CreateDate=\"2019-07-04T10:00:00\"/>"
                      "</x:xmpmeta>"));
    QVERIFY(writeFile(source + QStringLiteral("/IMG_20190704_120000.jpg"), QByteArray(3000, 'j')));
    QVERIFY(writeFile(source + QStringLiteral("/IMG_20190704_120000.aae"), "<plist><dict/></plist>"));
    QVERIFY(writeFile(source + QStringLiteral("/old edits.xmp"), "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>"));
    QVERIFY(writeFile(source + QStringLiteral("/notes.txt"), "notes"));
    Options options = copyOptions();
    options.dryRun = true;
    options.moveSidecars = sidecarsOn;
    options.includeOther = otherOn;
    options.stripGPS = strip == QLatin1String("GPS");
    options.stripAllMetadata = strip == QLatin1String("all");

    const RunEstimate estimate = computeEstimate({source}, options);
    QCOMPARE(estimate.fileCount, files);
    QCOMPARE(estimate.sidecarCount, sidecars);
    QCOMPARE(estimate.heldBackSidecarCount, heldBack);

    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {source}, dest, options));
    int fileRows = 0;
    int sidecarRows = 0;
    for (const PlanRow &row : engine.previewRows()) {
        if (row.decision.startsWith(QLatin1String("sidecar of ")))
            ++sidecarRows;
        else
            ++fileRows;
        // A sidecar beside a photo never lands on its own, away from it.
        if (row.source.endsWith(QLatin1String("IMG_0001.xmp")) && !row.decision.startsWith(QLatin1String("sidecar of ")))
            QFAIL(qPrintable(QStringLiteral("sidecar filed on its own: ") + row.destination));
    }
    QCOMPARE(fileRows, files);
    QCOMPARE(sidecarRows, sidecars);
    QCOMPARE(engine.statusText(), status);
    const QStringList lines = engine.logLines();
    const bool leftSaid =
        lines.contains(QStringLiteral("⏭ 2 sidecar files not sorted: sidecars are off (each stays beside its photo)"));
    QCOMPARE(leftSaid, !sidecarsOn && otherOn);
    const QString reason = strip == QLatin1String("all")
        ? QStringLiteral("Strip all metadata is on")
        : QStringLiteral("Strip GPS is on and only an XMP sidecar's GPS can be removed");
    const QString heldSaid = heldBack == 1 ? QStringLiteral("⏭ 1 sidecar not carried: ") + reason
                                           : QStringLiteral("⏭ %1 sidecars not carried: ").arg(heldBack) + reason;
    QCOMPARE(lines.contains(heldSaid), heldBack > 0);
    QCOMPARE(linesStartingWith(lines, QStringLiteral("⏭ ")).filter(QStringLiteral("not carried")).size(),
             heldBack > 0 ? 1 : 0);
}

QTEST_GUILESS_MAIN(DryRunTest)
#include "tst_dryrun.moc"
