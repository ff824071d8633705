// The headless driver: a dry run over a generated tree end to end, the log
// printed as published and the final status, options set from the command
// line, and the command lines it refuses.

#include "TestFiles.h"
#include "DryRunTestTree.h"

#include "PlanCsv.h"

#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

// Starts the built headless driver as a child process and judges it only by its exit code and the
// lines it prints. A dry run over a generated tree is checked line by line and against the plan
// CSV it writes. Options are set with --set while no session bus can be reached. A table of
// refused command lines must each produce exit code 2 and a message. Undo without a manifest and
// the estimate command's counts are covered too. initTestCase must pass first, since every test
// starts driverPath().
class DriverTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dryRunOverAGeneratedTree();
    void optionsFromTheCommandLineWithoutASessionBus();
    void refusedCommandLines_data();
    void refusedCommandLines();
    void undoWithoutAManifest();
    void estimateCountsTheKindsTheRunTakes();
};

namespace {

struct DriverResult {
    // Stays -1 unless the process ended normally within the timeout, so a crash or hang never
    // matches the expected 0, 1 or 2.
    int exitCode = -1;
    QStringList lines;
    QString errors;
};

// Waits up to 120000 ms; the environment defaults to the test's own, and callers pass a changed
// copy to hide the session bus.
DriverResult runDriver(const QStringList &arguments, const QProcessEnvironment &environment =
                                                         QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(driverPath(), arguments);
    DriverResult result;
    if (process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    QString out = QString::fromUtf8(process.readAllStandardOutput());
    // Dropping one trailing newline makes the last element the last printed line; empty output
    // still splits into one empty string, which refusedCommandLines compares against.
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    result.lines = out.split(QLatin1Char('\n'));
    result.errors = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QStringList entriesUnder(const QString &root)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // Each entry becomes "relative/path size", and the list is sorted, so comparing before and
        // after catches any file added, removed, renamed or resized in the source.
        found.append(QDir(root).relativeFilePath(info.filePath()) + QLatin1Char(' ') + QString::number(info.size()));
    }
    found.sort();
    return found;
}

} // namespace

void DriverTest::initTestCase()
{
    QVERIFY2(QFileInfo(driverPath()).isExecutable(), qPrintable(driverPath()));
}

void DriverTest::dryRunOverAGeneratedTree()
{
    if (!DryRunTree::toolsPresent())
        QSKIP("exiftool and ffmpeg are needed for this test");
    QTemporaryDir work;
    const QString source = work.filePath("src");
    const QString dest = work.filePath("dest");
    QVERIFY(DryRunTree::make(source));
    QVERIFY(QDir().mkpath(dest));
    const QStringList sourceBefore = entriesUnder(source);

    const DriverResult result = runDriver({"run", "--dest", dest, "--set", "includeOther=true", source});
    QCOMPARE(result.exitCode, 0);
    const QStringList &lines = result.lines;
    QCOMPARE(lines.first(), QStringLiteral("⚙ Source 1/1: ") + source);
    QCOMPARE(lines.last(), QStringLiteral("Status: Done"));
    // Exactly one status line, and it is the last one printed.
    QCOMPARE(lines.filter(QRegularExpression("^Status: ")).size(), 1);
    QVERIFY(lines.contains("✓ Found 1 RAW+JPEG pair(s) — will keep together"));
    QVERIFY(lines.contains("Total files: 9"));
    // The video without a container date has its file time.
    QVERIFY(lines.contains("ExifTool batch: 8 dates, 1 cameras from 8 files"));
    // The XMP sidecar goes with its RAW file: planned with it, not decided on its own.
    QCOMPARE(lines.filter(QRegularExpression("^chosen=")).size(), 8);
    const QStringList dry = lines.filter(QRegularExpression("^\\[DRY\\] Copy: "));
    // Nine copy lines for nine files against eight decisions: the ninth is the sidecar.
    QCOMPARE(dry.size(), 9);
    QVERIFY(dry.contains(QStringLiteral("[DRY] Copy: %1/Raw/IMG_0100.CR2 -> %2/2022/03 - March/2022-03-01_080000_IMG_0100.cr2")
                             .arg(source, dest)));
    QVERIFY(dry.contains(QStringLiteral("[DRY] Copy: %1/Clips/clip.mp4 -> %2/2020/05 - May/Clips/2020-05-06_090809_clip.mp4")
                             .arg(source, dest)));
    const QString csvPath = dest + QStringLiteral("/_preview_plan.csv");
    QVERIFY(lines.contains(QStringLiteral("Preview plan written: ") + csvPath));
    // indexOf gives -1 when the heading is missing; summary + 2 skips the line between the heading
    // and the counts.
    const qsizetype summary = lines.indexOf("  PERFORMANCE SUMMARY");
    QVERIFY(summary > 0);
    QCOMPARE(lines.at(summary + 2), QStringLiteral("  Files processed:    9 of 9"));
    QCOMPARE(lines.at(lines.size() - 2), QString()); // the summary's closing empty line

    // Every planned file is a line of the plan CSV, matching the dry lines.
    QFile csv(csvPath);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QStringList csvLines = QString::fromUtf8(csv.readAll()).split('\n', Qt::SkipEmptyParts);
    // One header plus one row per dry copy line; SkipEmptyParts keeps a trailing newline from
    // adding an element.
    QCOMPARE(csvLines.size(), 10);
    QCOMPARE(csvLines.first(), QStringLiteral("source,destination,action,resolved_date,decision"));
    for (const QString &line : dry) {
        const QString planned = line.mid(QStringLiteral("[DRY] Copy: ").size());
        const QString from = planned.section(QStringLiteral(" -> "), 0, 0);
        const QString to = planned.section(QStringLiteral(" -> "), 1);
        // filter matches substrings, so a row needs only to contain "from,to,COPY->to," with
        // resolved_date and decision following.
        QVERIFY2(!csvLines.filter(from + QLatin1Char(',') + to + QStringLiteral(",COPY->") + to + QLatin1Char(','))
                      .isEmpty(),
                 qPrintable(planned));
    }

    // Nothing copied, nothing touched.
    QCOMPARE(QDir(dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"_preview_plan.csv"});
    QCOMPARE(entriesUnder(source), sourceBefore);
}

void DriverTest::optionsFromTheCommandLineWithoutASessionBus()
{
    QTemporaryDir work;
    const QString source = work.filePath("src");
    QVERIFY(QDir().mkpath(source));
    QVERIFY(DryRunTree::writeBytes(source + QStringLiteral("/IMG_20190704_123456.jpg"), "x"));
    QVERIFY(QDir().mkpath(work.filePath("dest")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The address names a socket in the temporary folder that is never created, so no session bus
    // can be reached and the options come only from --set.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + work.filePath("no-bus"));

    const DriverResult result =
        runDriver({"run", "--dest", work.filePath("dest"), "--set", "storageIsNetwork=true", "--set",
                   "moveOriginalsWhenReliable=true", "--set", "conflictPolicy=Skip", "--set", "useExifToolForImages=false",
                   "--", source},
                  environment);
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.lines.contains("⏭ Integrity check skipped — NAS storage mode selected"));
    QVERIFY(result.lines.contains("  Storage mode:       NAS (network)"));
    // The single file gives one move line, and its [DRY] prefix shows the run stayed dry with
    // dryRun left unset.
    QCOMPARE(result.lines.filter(QRegularExpression("^\\[DRY\\] Move: ")).size(), 1);
    QCOMPARE(result.lines.last(), QStringLiteral("Status: Done"));
}

void DriverTest::refusedCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing") << QStringList{} << "no command given";
    QTest::newRow("unknown command") << QStringList{"sort", "--dest", "/d", "/s"} << "unknown command: sort";
    QTest::newRow("no destination") << QStringList{"run", "/s"} << "--dest is required";
    QTest::newRow("no source") << QStringList{"run", "--dest", "/d"} << "at least one source folder is required";
    QTest::newRow("unknown field") << QStringList{"run", "--dest", "/d", "--set", "speed=11", "/s"}
                                   << "unknown option field or value: speed=11";
    QTest::newRow("bad Boolean") << QStringList{"run", "--dest", "/d", "--set", "dryRun=maybe", "/s"}
                                 << "unknown option field or value: dryRun=maybe";
    // "Skip" is accepted in the options test while "skip" is refused here, so a choice must match
    // its text value exactly.
    QTest::newRow("choice by text value only") << QStringList{"run", "--dest", "/d", "--set", "conflictPolicy=skip", "/s"}
                                               << "unknown option field or value: conflictPolicy=skip";
    QTest::newRow("bad number") << QStringList{"run", "--dest", "/d", "--set", "perceptualHashThreshold=four", "/s"}
                                << "unknown option field or value: perceptualHashThreshold=four";
    // --set as the last argument leaves no FIELD=VALUE for it to take.
    QTest::newRow("set without value") << QStringList{"run", "--dest", "/d", "/s", "--set"} << "--set needs FIELD=VALUE";
    QTest::newRow("unknown flag") << QStringList{"run", "--dest", "/d", "--fast", "/s"} << "unknown argument: --fast";
    QTest::newRow("undo with sources") << QStringList{"undo", "--dest", "/d", "/s"} << "undo takes no source folders";
    QTest::newRow("manifest for a run") << QStringList{"run", "--dest", "/d", "--manifest", "/m.json", "/s"}
                                        << "--manifest only applies to undo";
    QTest::newRow("manifest without a file") << QStringList{"undo", "--manifest"} << "--manifest needs a file";
    QTest::newRow("estimate with a destination") << QStringList{"estimate", "--dest", "/d", "/s"}
                                                 << "estimate takes no destination";
    QTest::newRow("estimate without a source") << QStringList{"estimate", "--set", "dryRun=false"}
                                               << "at least one source folder is required";
}

void DriverTest::refusedCommandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const DriverResult result = runDriver(arguments);
    // Refused command lines exit with 2, apart from the 1 of an undo that starts but finds no
    // manifest.
    QCOMPARE(result.exitCode, 2);
    // The message must be the first line on stderr, after the program name, with the usage text
    // somewhere after it.
    QVERIFY2(result.errors.startsWith(QStringLiteral("brindell-driver: ") + message + QLatin1Char('\n')),
             qPrintable(result.errors));
    QVERIFY(result.errors.contains("usage: brindell-driver run --dest DIR"));
    // A list of one empty string is what runDriver returns for empty standard output, so a refusal
    // prints nothing there.
    QCOMPARE(result.lines, QStringList{QString()});
}

void DriverTest::undoWithoutAManifest()
{
    QTemporaryDir dest;
    const DriverResult result = runDriver({"undo", "--dest", dest.path()});
    QCOMPARE(result.exitCode, 1);
    QVERIFY(result.errors.contains("no undo manifest"));
}

void DriverTest::estimateCountsTheKindsTheRunTakes()
{
    QTemporaryDir source;
    for (const char *name : {"a.jpg", "trip/b.jpg", "clip.mov", "notes.txt"})
        QVERIFY(writeFile(source.filePath(QString::fromLatin1(name)), QByteArray(1000, 'x')));
    // With includeVideos=false, only a.jpg and trip/b.jpg are counted; clip.mov and notes.txt are
    // not, giving 2 files and 2 × 1000 = 2000 bytes.
    const DriverResult result = runDriver({"estimate", "--set", "includeVideos=false", source.path()});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.lines.size(), 3);
    QCOMPARE(result.lines.at(0), QStringLiteral("Files: 2"));
    QCOMPARE(result.lines.at(1), QStringLiteral("Bytes: 2000"));
    // Only the third line's prefix is checked, not the estimate it gives.
    QVERIFY2(result.lines.at(2).startsWith(QStringLiteral("Estimate: ")), qPrintable(result.lines.at(2)));
}

QTEST_GUILESS_MAIN(DriverTest)
#include "tst_driver.moc"
