// The front of a run: folder access, reset, diagnostic lines, the scan and
// the integrity check. The stages after it live in performFileStages().

#include "IntegrityCheck.h"
#include "RunStages.h"

#include "DestinationLock.h"
#include "EngineUpdates.h"
#include "RunContext.h"
#include "ScopedAccess.h"
#include "SourceScan.h"

#include <QFileInfo>

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

void openAccesses(RunContext &run)
{
    for (const QString &source : run.sources)
        run.sourceAccesses.append(SourceAccess{source, ScopedAccess::start(source)});
    run.destAccess = ScopedAccess::start(run.dest);
}

// Whether `path` or a folder holding it is in `set`.
bool isPassedOver(const QSet<QString> &set, const QString &path)
{
    QString current = path;
    for (;;) {
        if (set.contains(current))
            return true;
        const qsizetype slash = current.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return false;
        current.truncate(slash);
    }
}

void logDiagnostics(const RunContext &run)
{
    const qsizetype n = run.sourceAccesses.size();
    for (qsizetype i = 0; i < n; ++i) {
        const SourceAccess &access = run.sourceAccesses.at(i);
        run.log(QStringLiteral("⚙ Source %1/%2: ").arg(i + 1).arg(n) + access.path);
        run.log(QStringLiteral("  scoped access: ") + boolText(access.granted) + QStringLiteral("  exists: ")
                + boolText(QFileInfo::exists(access.path)));
    }
    run.log(QStringLiteral("⚙ Dest URL:   ") + run.dest);
    run.log(QStringLiteral("⚙ Dest   scoped access granted: ") + boolText(run.destAccess));
}

} // namespace

void runScanStage(RunContext &run)
{
    std::optional<ResumeCheck> resume;
    if (run.options().resumeFromManifest)
        resume = resumeCheckFromNewestManifest(run.dest, [&run](const QString &line) { run.log(line); });
    ScanHooks hooks;
    if (resume) {
        hooks.alreadyDone = [&resume](const QString &path, qint64 size) { return resume->alreadyDone(path, size); };
    }
    hooks.log = [&run](const QString &line) { run.log(line); };
    hooks.progress = [&run](qsizetype count) {
        run.postStatus(QStringLiteral("Scanning… %1 files found").arg(count));
    };
    // A cancel lets the scan run to its end; only quitting stops it early.
    hooks.stop = [&run] { return run.isAborted(); };
    if (!run.passOver.isEmpty())
        hooks.passOver = [&run](const QString &path) { return isPassedOver(run.passOver, path); };
    // Copies placed below a source must never be sorted again.
    hooks.excludedFolder = run.dest;
    ScanResult scan = scanSources(run.sources, run.options(), {}, hooks);
    // Only files whose copy from the last run still holds their bytes are
    // passed over; the count says how many that were.
    if (resume)
        run.log(QStringLiteral("Resuming: skipping %1 already-processed files from last run").arg(scan.resumed));
    if (scan.unreadable > 0) {
        run.failedFiles += scan.unreadable;
        const qint64 unreadable = scan.unreadable;
        run.post([unreadable](EngineUpdates &engine) { engine.addFailedCount(unreadable); });
    }
    // What the scan passed over is said and counted, so that the run never
    // ends on a plain "Done" while files stay behind.
    for (const QString &line : leftOutLines(scan.leftOut))
        run.log(line);
    run.notSortedFiles = scan.notSorted;
    run.leftOutFiles = scan.leftOut.images + scan.leftOut.videos + scan.leftOut.other;
    const qint64 notSorted = run.notSortedFiles;
    const qint64 leftOut = run.leftOutFiles;
    if (notSorted > 0 || leftOut > 0) {
        run.post([notSorted, leftOut](EngineUpdates &engine) {
            engine.addNotSortedCount(notSorted);
            engine.addLeftOutCount(leftOut);
        });
    }
    run.files = std::move(scan.files);
    run.sizeMap = std::move(scan.sizes);
    run.kindCounts = scan.counts;
}

void runIntegrityStage(RunContext &run)
{
    if (run.options().storageIsNetwork) {
        run.log(QStringLiteral("⏭ Integrity check skipped — NAS storage mode selected"));
        return;
    }
    run.postPhase(RunPhase::checkingIntegrity);
    run.postStatus(QStringLiteral("Checking integrity..."));
    QStringList paths;
    paths.reserve(run.files.size());
    for (const TaggedFile &file : std::as_const(run.files))
        paths.append(file.url);
    const IntegrityReport report = checkIntegrity(paths, run.sizeMap, run.dest, run.options(),
                                                                   [&run] { return run.isCancelled(); });
    run.post([report](EngineUpdates &engine) { engine.setIntegrityReport(report); });
    for (const QString &line : integrityLogLines(report))
        run.log(line);
}

void performRun(RunContext &run)
{
    run.clock.start();
    // The published state was reset by startRun(), together with isRunning.
    openAccesses(run);
    logDiagnostics(run);
    // Two real runs of this account (or a run and an undo) never work in
    // one destination at once: the second waits here, before its scan.
    DestinationLock jobLock;
    if (!run.options().dryRun) {
        jobLock = DestinationLock::takeForJob(
            run.dest, [&run] { run.log(waitingForDestinationLine()); },
            [&run] { return run.isCancelled() || run.isAborted(); });
    }
    run.postStatus(QStringLiteral("Scanning…"));

    runScanStage(run);
    if (run.isAborted()) {
        run.releaseAccesses();
        return;
    }
    if (run.files.isEmpty()) {
        // Nothing to do still ends with a final status, so that no window
        // keeps showing a scan.
        run.log(QStringLiteral("No files found under %1 source folder(s)").arg(run.sources.size()));
        run.flushLog();
        run.postFinish(false, 0);
        run.releaseAccesses();
        return;
    }
    const MediaBreakdown counts = run.kindCounts;
    const qint64 total = run.files.size();
    run.post([counts, total](EngineUpdates &engine) {
        engine.setMediaBreakdown(counts);
        engine.setTotalFilesScanned(total);
    });

    runIntegrityStage(run);
    if (run.isAborted()) {
        run.releaseAccesses();
        return;
    }
    performFileStages(run);
    run.releaseAccesses();
}
