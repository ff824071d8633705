// The end of a run: byte and duration texts, the performance summary, the
// plan CSV (every row, quoted only where needed), the end of a cancelled
// run, and an undo manifest that cannot be written.

#include "TestFiles.h"
#include "EngineTestSupport.h"

#include "FileOperations.h"
#include "PlanCsv.h"
#include "RunSummary.h"
#include "UndoManifestFiles.h"

#include <QScopeGuard>
#include <QTemporaryDir>

#include <csignal>

#include <sys/resource.h>

using namespace EngineTest;

// Checks what a run leaves at its end, both through the engine's free formatting helpers and
// through whole runs of OrganizerEngine. Each *_data table feeds its slot one row at a time, and
// the slot compares a helper's result with the row's text. The other slots build folders in
// QTemporaryDir, start a run, and read its log lines, status text, preview rows and destination
// folder. Real-run cases share plainRealRun, and those that touch this account's records point
// XDG_STATE_HOME at a temporary folder and restore it through a scope guard. FileSizeLimit and
// RecordsLostAtTheFirstRemoval make writes fail at a chosen point, so the run's reports on what it
// could not save can be checked.
class RunEndTest : public QObject
{
    Q_OBJECT

private slots:
    void bytes_data();
    void bytes();
    void elapsed_data();
    void elapsed();
    void summaryLines();
    void summaryOfANetworkRunWithoutFiles();
    void summaryListsTenFileTypes();
    void csvFields_data();
    void csvFields();
    void planCsvFileBytes();
    void spoolWritesEveryRowAndLeavesNothingOnFailure();
    void cancelBeforeTheFirstFile();
    void cancelDuringTheLoopKeepsWhatWasDecided();
    void manifestThatCannotBeWrittenIsReported_data();
    void manifestThatCannotBeWrittenIsReported();
    void recordThatCannotBeWrittenIsSaid_data();
    void recordThatCannotBeWrittenIsSaid();
    void recordsFolderLostDuringAMoveEndsWithItsReason();
};

void RunEndTest::bytes_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("text");
    // Zero and negative counts stay in plain bytes and keep their sign.
    QTest::newRow("zero") << qint64(0) << "0 B";
    QTest::newRow("negative") << qint64(-5) << "-5 B";
    // Decimal units under the names the windows give them.
    QTest::newRow("999") << qint64(999) << "999 B";
    // 1000 bytes already make a KB, and 1536 / 1000 = 1.536 is shown as 1.5, so each unit is 1000
    // of the one below it.
    QTest::newRow("1000") << qint64(1000) << "1.0 KB";
    QTest::newRow("1024") << qint64(1024) << "1.0 KB";
    QTest::newRow("1536") << qint64(1536) << "1.5 KB";
    QTest::newRow("246 KB") << qint64(246'000) << "246.0 KB";
    // 999 999 / 1000 would read 1000.0 KB but is shown as 1.0 MB, so the unit steps up before the
    // rounded figure reaches 1000.
    QTest::newRow("just below a MB") << qint64(999'999) << "1.0 MB";
    QTest::newRow("1 MB") << qint64(1'000'000) << "1.0 MB";
    QTest::newRow("1 MiB") << qint64(1048576) << "1.0 MB";
    // Gigabytes take two decimals, so 1 073 741 824 bytes = 1.0737 GB is shown as 1.07 GB.
    QTest::newRow("1 GB") << qint64(1'000'000'000) << "1.00 GB";
    QTest::newRow("1 GiB") << qint64(1) * 1024 * 1024 * 1024 << "1.07 GB";
    QTest::newRow("5 GB") << qint64(5'000'000'000) << "5.00 GB";
    // There is no unit above GB, so 2 000 000 000 000 bytes read 2000.00 GB.
    QTest::newRow("2 TB") << qint64(2'000'000'000'000) << "2000.00 GB";
}

void RunEndTest::bytes()
{
    QFETCH(qint64, count);
    QFETCH(QString, text);
    QCOMPARE(formatBytes(count), text);
}

void RunEndTest::elapsed_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "0s";
    // Fractions are cut, not rounded, so 59.9 gives 59s.
    QTest::newRow("59.9") << 59.9 << "59s";
    // From a minute on, seconds are padded to two digits: 125 = 2 min 5 s gives 2m 05s.
    QTest::newRow("60") << 60.0 << "1m 00s";
    QTest::newRow("125") << 125.0 << "2m 05s";
    QTest::newRow("3599") << 3599.0 << "59m 59s";
    QTest::newRow("3600") << 3600.0 << "1h 00m 00s";
    QTest::newRow("3725") << 3725.0 << "1h 02m 05s";
    // Hours are not folded into days.
    QTest::newRow("100 hours") << 360000.0 << "100h 00m 00s";
    // A negative time is cut toward zero and keeps its sign: -3.5 gives -3s.
    QTest::newRow("negative") << -3.5 << "-3s";
    // NaN reads as zero seconds.
    QTest::newRow("not a number") << std::nan("") << "0s";
}

void RunEndTest::elapsed()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(formatElapsed(seconds), text);
}

void RunEndTest::summaryLines()
{
    RunSummaryFigures figures;
    figures.filesProcessed = 4;
    figures.fileCount = 5;
    figures.bytesReached = 4'000'000 + 3; // decimal units, as the windows show them
    figures.elapsedSeconds = 2.0;
    figures.stats.totalFiles = 4;
    figures.stats.dateSourceBreakdown = {{"Filename", 1}, {"ExifTool DateTimeOriginal", 3}};
    figures.stats.byExtension = {{"jpg", 3}, {"mov", 1}};
    const QString line = summarySeparator();
    // The heavy separator is 43 characters long and frames the heading above and below it, while a
    // thin separator sets the figures apart from the breakdowns.
    QCOMPARE(line.size(), 43);
    // The summary opens with a blank line. 4 000 003 bytes over 2 s give 2.0 MB/s, the same bytes
    // over the 4 processed files give about 1.0 MB each, and 4 files over 2 s give 2.0
    // files/second. Extensions are listed with a leading dot.
    QCOMPARE(performanceSummaryLines(figures),
             (QStringList{QString(), line, "  PERFORMANCE SUMMARY", line, "  Files processed:    4 of 5",
                          "  Total data:         4.0 MB", "  Elapsed time:       2s",
                          "  Avg throughput:     2.0 MB/s", "  Avg file size:      1.0 MB",
                          "  Files/second:       2.0", "  Storage mode:       Local", summaryThinSeparator(),
                          "  Date sources:", "    ExifTool DateTimeOriginal: 3", "    Filename: 1",
                          "  File types:", "    .jpg: 3", "    .mov: 1"}));
}

void RunEndTest::summaryOfANetworkRunWithoutFiles()
{
    RunSummaryFigures figures;
    figures.fileCount = 12;
    figures.elapsedSeconds = 0;
    figures.storageIsNetwork = true;
    const QStringList lines = performanceSummaryLines(figures);
    // mid(4) skips the blank line, the two separators and the heading. With zero elapsed seconds
    // the rates read 0 B/s and 0.0 instead of dividing by zero, and with no file processed the
    // average size reads 0 B. Network storage adds a two-line note, and with the stats left at
    // their defaults no thin separator or breakdown follows.
    QCOMPARE(lines.mid(4), (QStringList{"  Files processed:    0 of 12", "  Total data:         0 B",
                                        "  Elapsed time:       0s", "  Avg throughput:     0 B/s",
                                        "  Avg file size:      0 B", "  Files/second:       0.0",
                                        "  Storage mode:       NAS (network)",
                                        "  Note: NAS throughput limited by per-file overhead,",
                                        "  metadata lookups, and SMB protocol latency."}));
}

void RunEndTest::summaryListsTenFileTypes()
{
    RunSummaryFigures figures;
    figures.stats.totalFiles = 100;
    // Twelve extensions are made, from e00 counted once up to e11 counted 12 times.
    for (int i = 0; i < 12; ++i)
        figures.stats.byExtension.insert(QStringLiteral("e%1").arg(i, 2, 10, QLatin1Char('0')), i + 1);
    const QStringList lines = performanceSummaryLines(figures);
    const qsizetype types = lines.indexOf(QStringLiteral("  File types:"));
    QVERIFY(types > 0);
    // Only ten follow the heading, highest count first, from e11 with 12 down to e02 with 3, so
    // e00 and e01, the two smallest, are left out.
    QCOMPARE(lines.size() - types - 1, 10);
    QCOMPARE(lines.at(types + 1), QStringLiteral("    .e11: 12"));
    QCOMPARE(lines.last(), QStringLiteral("    .e02: 3"));
    // No date source counted: the heading stands alone.
    QCOMPARE(lines.at(types - 1), QStringLiteral("  Date sources:"));
}

void RunEndTest::csvFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("written");
    // A space alone does not call for quotes.
    QTest::newRow("plain") << "/a/b c/IMG_1.jpg" << "/a/b c/IMG_1.jpg";
    QTest::newRow("single quotes and semicolons stay")
        << "kind=Filename; strong=Y; first='x'" << "kind=Filename; strong=Y; first='x'";
    QTest::newRow("empty") << "" << "";
    // A comma, a double quote, a line feed or a carriage return wraps the whole field in double
    // quotes, and each double quote inside it is doubled.
    QTest::newRow("comma") << "/a/Smith, John/1.jpg" << "\"/a/Smith, John/1.jpg\"";
    QTest::newRow("double quote") << "/a/\"best\".jpg" << "\"/a/\"\"best\"\".jpg\"";
    QTest::newRow("line feed") << "/a/two\nlines.jpg" << "\"/a/two\nlines.jpg\"";
    QTest::newRow("carriage return") << "/a/x\ry.jpg" << "\"/a/x\ry.jpg\"";
    // Non-ASCII text passes through unchanged.
    QTest::newRow("non-ASCII") << "/Fotos/Café ☕.jpg" << "/Fotos/Café ☕.jpg";
}

void RunEndTest::csvFields()
{
    QFETCH(QString, field);
    QFETCH(QString, written);
    QCOMPARE(planCsvField(field), written);
}

void RunEndTest::planCsvFileBytes()
{
    QTemporaryDir dir;
    // The row's leading QUuid and its seventh text ("Cam", "—") are not among the five written
    // columns.
    PlanRow plain{QUuid::createUuid(), "/s/a.jpg", "/d/a.jpg", "COPY->/d/a.jpg", "2020-01-02 03:04:05",
                  "kind=Filename; strong=Y", "Cam"};
    PlanRow awkward{QUuid::createUuid(), "/s/a,b.jpg", "/d/\"q\".jpg", "MOVE->/d/\"q\".jpg", "2020-01-02 03:04:05",
                    "kind=X; dest='/d/a,b'", "—"};
    const QString path = dir.filePath("_preview_plan.csv");
    QVERIFY(writePlanCSV({plain, awkward}, path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file holds the header and one line per row, each ending in a bare line feed. In the
    // second row every field with a comma or a double quote is quoted, and the date stays bare.
    QCOMPARE(file.readAll(),
             QByteArray("source,destination,action,resolved_date,decision\n"
                        "/s/a.jpg,/d/a.jpg,COPY->/d/a.jpg,2020-01-02 03:04:05,kind=Filename; strong=Y\n"
                        "\"/s/a,b.jpg\",\"/d/\"\"q\"\".jpg\",\"MOVE->/d/\"\"q\"\".jpg\",2020-01-02 03:04:05,"
                        "\"kind=X; dest='/d/a,b'\"\n"));
    // A missing folder is not created, so the write reports failure.
    QVERIFY(!writePlanCSV({plain}, dir.filePath("missing/folder/plan.csv")));
}

void RunEndTest::spoolWritesEveryRowAndLeavesNothingOnFailure()
{
    QTemporaryDir dir;
    PlanCsvSpool spool;
    // The expected bytes are built from planCsvHeader and planCsvLine, so the spool must write
    // exactly those: the header first, then the rows in the order they were added.
    QByteArray expected = planCsvHeader();
    for (int i = 0; i < 12000; ++i) {
        PlanRow row;
        row.source = QStringLiteral("/s/%1.jpg").arg(i);
        row.destination = QStringLiteral("/d/%1.jpg").arg(i);
        row.action = QStringLiteral("COPY->") + row.destination;
        row.resolvedDate = QStringLiteral("2020-01-01 00:00:00");
        row.decision = QStringLiteral("kind=Fallback Now");
        spool.add(row);
        expected += planCsvLine(row);
    }
    QCOMPARE(spool.rowCount(), 12000);
    // A commit into a missing folder fails, and the spool still holds all 12000 rows for the next
    // commit.
    QVERIFY(!spool.commit(dir.filePath("absent/_preview_plan.csv")));
    const QString path = dir.filePath("_preview_plan.csv");
    // An older 10-byte plan already stands at the target, and a successful commit replaces it
    // whole.
    QVERIFY(makeFile(dir.path(), "_preview_plan.csv", 10)); // replaced
    QVERIFY(spool.commit(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), expected);
    // Only the plan file remains, so neither commit, the failed or the successful one, leaves a
    // partial or temporary file in this folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"_preview_plan.csv"});
}

void RunEndTest::cancelBeforeTheFirstFile()
{
    QTemporaryDir source;
    QTemporaryDir dest;
    QVERIFY(makeFiles(source.path(), {"a.jpg", "b/c.jpg", "b/d.mov"}));
    OrganizerEngine engine;
    Options options;
    options.useExifToolForImages = false;
    options.useExifToolForVideo = false;
    engine.startRun({source.path()}, dest.path(), options);
    engine.cancelRun(); // seen by the integrity check, then at the head of the loop
    // The spy is made after the cancel and catches isRunningChanged as the run ends, because
    // wait() returns only on an emission that comes after the spy was made.
    QSignalSpy ended(&engine, &OrganizerEngine::isRunningChanged);
    QVERIFY(ended.wait(30000));

    const QStringList log = engine.logLines();
    const qsizetype stop = log.indexOf("Cancellation requested. Stopping...");
    QVERIFY(stop > 0);
    // The walk finishes its count before the cancel is acted on, so the line just before the
    // cancel notice is the file total.
    QCOMPARE(log.at(stop - 1), QStringLiteral("Total files: 3"));
    // After the notice come the post-processing notice and a summary that opens with a blank line
    // and reports no file processed.
    QCOMPARE(log.mid(stop + 1, 6), (QStringList{"Cancelled before post-processing.", QString(), summarySeparator(),
                                                "  PERFORMANCE SUMMARY", summarySeparator(),
                                                "  Files processed:    0 of 3"}));
    QVERIFY(log.contains("  Avg file size:      0 B"));
    // No breakdowns without a decided file; the closing separator follows.
    const qsizetype storage = log.indexOf("  Storage mode:       Local");
    QCOMPARE(log.mid(storage + 1), (QStringList{summarySeparator(), QString()}));
    // Nothing is placed: there are no preview rows, no counted files and no entry in the
    // destination.
    QCOMPARE(engine.statusText(), QStringLiteral("Cancelled"));
    QVERIFY(engine.previewRows().isEmpty());
    QCOMPARE(engine.libraryStats().totalFiles, 0);
    QVERIFY(QDir(dest.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

void RunEndTest::cancelDuringTheLoopKeepsWhatWasDecided()
{
    QTemporaryDir source;
    QTemporaryDir dest;
    // 3000 one-byte files are made, 500 in each of the six folders f0 to f5.
    for (int i = 0; i < 3000; ++i)
        QVERIFY(makeFile(source.path(), QStringLiteral("f%1/IMG_%2.jpg").arg(i / 500).arg(i), 1));
    OrganizerEngine engine;
    Options options;
    options.useExifToolForImages = false;
    // These options leave the run dry, as the "[DRY] Copy: " lines below show.
    options.computeHashForDuplicates = false;
    // Cancel once, as soon as the first rows are published.
    bool cancelled = false;
    // std::exchange returns the old flag and sets it, so only the first publication of rows calls
    // cancelRun and every later one does nothing.
    connect(&engine, &OrganizerEngine::previewRowsAppended, &engine, [&engine, &cancelled] {
        if (!std::exchange(cancelled, true))
            engine.cancelRun();
    });
    QVERIFY(runToEnd(engine, {source.path()}, dest.path(), options, 60000));

    const QStringList log = engine.logLines();
    // The single cancel gives exactly one notice.
    QCOMPARE(log.count("Cancellation requested. Stopping..."), 1);
    QCOMPARE(engine.statusText(), QStringLiteral("Cancelled"));
    const qint64 decided = engine.libraryStats().totalFiles;
    // Between 100 and 2999 files are decided, so the run stopped inside its loop. The preview
    // rows, the dry-run copy lines and the summary all count that same number.
    QVERIFY(decided >= 100 && decided < 3000);
    QCOMPARE(engine.previewRows().size(), decided);
    QCOMPARE(linesStartingWith(log, "[DRY] Copy: ").size(), decided);
    QVERIFY(log.contains(QStringLiteral("  Files processed:    %1 of 3000").arg(decided)));
    // The ring and the counter show what was done, not the last published step.
    QCOMPARE(engine.progress(), double(decided) / 3000.0);
    // The placed counter matches the decided files.
    QCOMPARE(engine.placedCount(), decided);
    QVERIFY(log.contains("Cancelled before post-processing."));
    // A cancelled run writes no preview plan, neither as a log line nor as _preview_plan.csv in
    // the destination.
    QVERIFY(linesStartingWith(log, "Preview plan written: ").isEmpty());
    QVERIFY(!QFile::exists(dest.filePath("_preview_plan.csv")));
}

void RunEndTest::manifestThatCannotBeWrittenIsReported_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<QString>("status");
    // Copy mode copies and says that no undo record was saved; move mode
    // moves nothing, since no move of it could be undone.
    QTest::newRow("copy") << false << "Done — no undo record saved";
    QTest::newRow("move") << true << "Done — stopped: the undo journal could not be created";
}

namespace {

// Lowers this process's largest file size for the object's life: writing
// beyond it fails with EFBIG, as on a full disk, whoever runs the test.
class FileSizeLimit
{
public:
    // m_ok turns true only when the current limit was read and the lowered one set. Only the soft
    // limit is lowered; the hard one stays as it was.
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_ok = ::getrlimit(RLIMIT_FSIZE, &m_previous) == 0;
        // SIGXFSZ is ignored while the limit holds, so a write past it returns an error instead of
        // ending the process. The old handler is kept so it can be put back.
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_previous;
        lowered.rlim_cur = bytes;
        m_ok = m_ok && ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    // Puts back the limit, then the signal handler.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    // Not copyable, since each copy would restore the limit and the handler again.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool ok() const { return m_ok; }

private:
    // The limit as found, restored by the destructor.
    rlimit m_previous{};
    // The SIGXFSZ handler as found, restored by the destructor.
    void (*m_previousHandler)(int) = nullptr;
    bool m_ok = false;
};

// A real run without ExifTool and without hashing for duplicates.
const QString notNotedNote =
    QStringLiteral("undo manifest not noted as this account's own: its undo asks to confirm the folders it names");

// dryRun is off, so files are really placed, and move sets moveOriginalsWhenReliable.
Options plainRealRun(bool move)
{
    Options options;
    options.dryRun = false;
    options.moveOriginalsWhenReliable = move;
    options.useExifToolForImages = false;
    options.useExifToolForVideo = false;
    options.computeHashForDuplicates = false;
    return options;
}

} // namespace

// The photo fits, the manifest does not: the run must say so instead of
// ending as if its moves could be undone.
void RunEndTest::manifestThatCannotBeWrittenIsReported()
{
    QFETCH(bool, move);
    QFETCH(QString, status);
    QTemporaryDir source;
    QTemporaryDir dest;
    QVERIFY(makeFile(source.path(), QStringLiteral("IMG_20230610_120000.jpg"), 8));
    OrganizerEngine engine;
    const Options options = plainRealRun(move);
    {
        FileSizeLimit limit(64); // the photo's 8 bytes fit, no manifest does
        QVERIFY(limit.ok());
        // The limit is lifted at the end of this block, before the log is flushed and read.
        QVERIFY(runToEnd(engine, {source.path()}, dest.path(), options));
    }
    engine.flushLog();
    const QStringList log = engine.logLines();
    // In copy mode the single photo is copied; in move mode nothing is moved.
    QCOMPARE(linesStartingWith(log, move ? QStringLiteral("✓ Moved: ") : QStringLiteral("✓ Copied: ")).size(),
             move ? 0 : 1);
    QCOMPARE(linesStartingWith(log, QStringLiteral("Undo manifest saved: ")), QStringList());
    // Only copy mode logs the failed manifest, naming the destination, while move mode reports
    // through its status text.
    QCOMPARE(linesStartingWith(log, QStringLiteral("✗ Could not save undo manifest")),
             move ? QStringList() : QStringList{QStringLiteral("✗ Could not save undo manifest in ") + dest.path()});
    QCOMPARE(engine.statusText(), status);
    // The source photo stays in both modes.
    QVERIFY(QFile::exists(source.filePath(QStringLiteral("IMG_20230610_120000.jpg"))));
    QVERIFY(loadUndoManifests(dest.path()).isEmpty());
    // No undo file, hidden or not, is left in the destination.
    QCOMPARE(QDir(dest.path()).entryList({QStringLiteral("_brindell_undo_*")}, QDir::AllEntries | QDir::Hidden),
             QStringList());
}

void RunEndTest::recordThatCannotBeWrittenIsSaid_data()
{
    QTest::addColumn<bool>("move");
    QTest::newRow("copy") << false;
    QTest::newRow("move") << true;
}

// This account's records of the run's journal and manifest cannot be
// written (a file stands where their folder belongs), and the run says so
// at its start. A copy still saves its manifest, said to be taken for
// someone else's; a move moves nothing, since after a crash its journal
// would be someone else's too.
void RunEndTest::recordThatCannotBeWrittenIsSaid()
{
    QFETCH(bool, move);
    QTemporaryDir state;
    QTemporaryDir source;
    QTemporaryDir dest;
    // A 4-byte file named brindell stands where the records folder's parent belongs, so
    // state/brindell/records cannot be made.
    QVERIFY(makeFile(state.path(), QStringLiteral("brindell"), 4));
    const QByteArray stateHome = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    // The guard restores XDG_STATE_HOME on every way out of the test, including a failed check.
    const auto restore = qScopeGuard([&] { qputenv("XDG_STATE_HOME", stateHome); });
    QVERIFY(makeFile(source.path(), QStringLiteral("IMG_20230610_120000.jpg"), 8));
    OrganizerEngine engine;
    const Options options = plainRealRun(move);
    QVERIFY(runToEnd(engine, {source.path()}, dest.path(), options));
    engine.flushLog();
    const QStringList log = engine.logLines();
    // This is the records folder the run names, under the redirected state folder.
    const QString records = state.path() + QStringLiteral("/brindell/records");
    // A move refuses to start: the source stays, nothing is moved, the destination stays empty and
    // the status is not a plain "Done".
    if (move) {
        QCOMPARE(linesStartingWith(log, QStringLiteral("✗ Not sorting: ")),
                 QStringList{QStringLiteral("✗ Not sorting: this account's records folder ") + records
                             + QStringLiteral(" cannot be written, and a move needs it to keep its undo record as its "
                                              "own. Make that folder writable, or sort in copy mode.")});
        QVERIFY(QFileInfo::exists(source.filePath(QStringLiteral("IMG_20230610_120000.jpg"))));
        QCOMPARE(linesStartingWith(log, QStringLiteral("✓ Moved: ")).size(), 0);
        QCOMPARE(QDir(dest.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        QVERIFY(engine.statusText() != QStringLiteral("Done"));
        return;
    }
    // A copy goes ahead after warning at its start.
    QCOMPARE(linesStartingWith(log, QStringLiteral("⚠ This account's records folder ")),
             QStringList{QStringLiteral("⚠ This account's records folder ") + records
                         + QStringLiteral(" cannot be written: this run's undo record will count as a file from "
                                          "elsewhere, and its undo will ask to confirm the folders it names")});
    const QStringList saved = linesStartingWith(log, QStringLiteral("Undo manifest saved: "));
    QCOMPARE(saved.size(), 1);
    // The manifest's name is the text after the saved prefix, and the line about the failed note
    // must name that same file.
    const QString name = saved.first().mid(QStringLiteral("Undo manifest saved: ").size());
    QCOMPARE(linesStartingWith(log, QStringLiteral("⚠ Could not note ") + name),
             QStringList{QStringLiteral("⚠ Could not note ") + name
                         + QStringLiteral(" as this run's own in this account's records (") + records
                         + QStringLiteral("): its undo will ask to confirm the folders it names, as for a file from "
                                          "elsewhere")});
    // The journal's name is not known here, so only the end of its line is compared.
    const QStringList journalLines = linesStartingWith(log, QStringLiteral("⚠ Could not note the undo journal "));
    QCOMPARE(journalLines.size(), 1);
    QVERIFY2(journalLines.first().endsWith(QStringLiteral(" as this run's own in this account's records (") + records
                                           + QStringLiteral("): if the run is interrupted, its journal is left as it "
                                                            "is for the next run")),
             qPrintable(journalLines.first()));
    QCOMPARE(linesStartingWith(log, QStringLiteral("✓ Copied: ")).size(), 1);
    const QList<UndoManifest> manifests = loadUndoManifests(dest.path());
    QCOMPARE(manifests.size(), 1);
    // The saved manifest is marked as foreign, as a file from elsewhere would be.
    QVERIFY(manifests.first().origin.foreign);
    QCOMPARE(engine.statusText(), QStringLiteral("Done — ") + notNotedNote);
}

namespace {

// Takes this account's records folder away (a file stands in its place, as
// a full or lost disk leaves it unusable) the first time a source is
// removed: the run's journal was noted as its own before, its manifest
// cannot be.
class RecordsLostAtTheFirstRemoval : public FileOperations
{
public:
    // Removals under this folder set off the loss.
    QString sources;
    // The records folder that is taken away.
    QString records;
    // Set once the folder has been renamed and a file written in its place; until then each
    // removal under sources tries again.
    bool lost = false;
    int removeFile(const QString &path) override
    {
        // The trailing slash keeps a sibling folder whose name only starts with the same text from
        // matching.
        if (!lost && path.startsWith(sources + QLatin1Char('/'))) {
            lost = QDir().rename(records, records + QStringLiteral(".lost")) && writeFile(records, "full");
        }
        // The removal itself still goes to the base operations, after the loss.
        return FileOperations::removeFile(path);
    }
};

} // namespace

// A move whose records folder is lost while it runs saves its manifest, but
// that manifest is no longer this account's own by its records, and its undo
// will ask as for a file from elsewhere: the run ends amber with that reason,
// never plain "Done".
void RunEndTest::recordsFolderLostDuringAMoveEndsWithItsReason()
{
    QTemporaryDir state;
    QTemporaryDir source;
    QTemporaryDir dest;
    const QByteArray stateHome = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    const auto restore = qScopeGuard([&] { qputenv("XDG_STATE_HOME", stateHome); });
    QVERIFY(makeFile(source.path(), QStringLiteral("IMG_20230610_120000.jpg"), 8));
    // A second photo is removed after the loss, and both still end up moved.
    QVERIFY(makeFile(source.path(), QStringLiteral("IMG_20230611_120000.jpg"), 9));
    RecordsLostAtTheFirstRemoval operations;
    operations.sources = source.path();
    operations.records = state.path() + QStringLiteral("/brindell/records");
    OrganizerEngine engine;
    {
        // The replacement operations are in use only within this block.
        ScopedFileOperations installed(operations);
        QVERIFY(runToEnd(engine, {source.path()}, dest.path(), plainRealRun(true)));
    }
    // Confirms that the loss took place during the run.
    QVERIFY(operations.lost);
    engine.flushLog();
    const QStringList log = engine.logLines();
    QCOMPARE(linesStartingWith(log, QStringLiteral("✓ Moved: ")).size(), 2);
    QCOMPARE(linesStartingWith(log, QStringLiteral("Undo manifest saved: ")).size(), 1);
    // Only the manifest's note fails, since the journal was noted before the loss.
    QCOMPARE(linesStartingWith(log, QStringLiteral("⚠ Could not note ")).size(), 1);
    QCOMPARE(engine.statusText(), QStringLiteral("Done — ") + notNotedNote);
    // runNote holds the same text that follows "Done — " in the status.
    QCOMPARE(engine.runNote(), notNotedNote);
    const QList<UndoManifest> manifests = loadUndoManifests(dest.path());
    QCOMPARE(manifests.size(), 1);
    QVERIFY(manifests.first().origin.foreign);
}

// Runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(RunEndTest)
#include "tst_runend.moc"
