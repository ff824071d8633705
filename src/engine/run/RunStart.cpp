// The front of a run: folder access, reset, diagnostic lines, the scan and
// the integrity check. The stages after it live in performFileStages().

#include "IntegrityCheck.h"
#include "RunStages.h"

#include "CarriedSidecars.h"
#include "DestinationLock.h"
#include "EngineUpdates.h"
#include "FileActions.h"
#include "FileOperations.h"
#include "RecordProvenance.h"
#include "RecordedSorts.h"
#include "RunContext.h"
#include "RunFolders.h"
#include "ScopedAccess.h"
#include "SourceScan.h"
#include "UndoManifestFiles.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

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

// The first source that is the destination folder itself (the same folder
// on disk, however either path leads to it); empty when none is. Every run
// into it would sort its own dated tree again, a new layer each time.
QString sourceThatIsDestination(const RunContext &run)
{
    struct stat dest = {};
    if (::stat(QFile::encodeName(run.dest).constData(), &dest) != 0 || !S_ISDIR(dest.st_mode))
        return {};
    for (const QString &source : run.sources) {
        struct stat folder = {};
        if (::stat(QFile::encodeName(source).constData(), &folder) == 0 && S_ISDIR(folder.st_mode)
            && folder.st_dev == dest.st_dev && folder.st_ino == dest.st_ino)
            return source;
    }
    return {};
}

QString destinationIsSourceLine(const QString &source)
{
    return QStringLiteral("✗ Not sorting: the destination is the source folder ") + source
        + QStringLiteral(" itself; choose a destination outside it");
}

// A watch's run never creates the destination root it was given: one that
// is not there was renamed, removed or is on a drive that is not mounted
// (its bare mount point is no folder of the library). Logs why and returns
// false.
bool destinationIsThere(const RunContext &run)
{
    struct stat status = {};
    QString why;
    if (::stat(QFile::encodeName(run.dest).constData(), &status) != 0) {
        const int error = errno;
        why = error == ENOENT || error == ENOTDIR ? QStringLiteral("it does not exist")
                                                  : QString::fromLocal8Bit(::strerror(error));
    } else if (!S_ISDIR(status.st_mode)) {
        why = QStringLiteral("it is not a folder");
    } else {
        return true;
    }
    run.log(QStringLiteral("✗ The destination ") + run.dest + QStringLiteral(" is not there (") + why
            + QStringLiteral(") — nothing was sorted. Connect its drive, or choose the destination again."));
    return false;
}

// Whether a real run may go on as far as this account's records go (the
// folder where it notes its journal and manifest as its own): said at the
// start when they cannot be written. A move then moves nothing, since after
// a crash its journal would count as someone else's and nothing could put
// it right; a copy goes on, its undo record counting as from elsewhere.
bool recordsAllowRun(const RunContext &run)
{
    if (run.options().dryRun || RecordProvenance::canWriteRecords())
        return true;
    const QString records = RecordProvenance::recordsFolder();
    if (run.options().moveOriginalsWhenReliable) {
        run.log(QStringLiteral("✗ Not sorting: this account's records folder ") + records
                + QStringLiteral(" cannot be written, and a move needs it to keep its undo record as its own. "
                                 "Make that folder writable, or sort in copy mode."));
        return false;
    }
    run.log(QStringLiteral("⚠ This account's records folder ") + records
            + QStringLiteral(" cannot be written: this run's undo record will count as a file from elsewhere, and "
                             "its undo will ask to confirm the folders it names"));
    return true;
}

} // namespace

void runScanStage(RunContext &run)
{
    std::optional<ResumeCheck> resume;
    if (run.options().resumeFromManifest)
        resume = resumeCheckFromNewestManifest(run.dest, [&run](const QString &line) { run.log(line); });
    ScanHooks hooks;
    if (resume) {
        resume->requireStrip(stripAsked(run.options()));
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
    hooks.roots = run.roots.get();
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
    // Sidecars that go with their photos (moved or copied beside them) are
    // not left out, even when other files are off: they are counted with
    // their photo.
    const Options &options = run.options();
    // A copy that strips metadata carries only the sidecars it can strip
    // (carriesSidecar()); the others stay beside their photos.
    QSet<QString> heldBeside;
    if (options.moveSidecars) {
        run.travellingSidecars = carriedSidecarsOnly(sidecarsBesidePhotos(scan.files), options, &heldBeside);
        for (const QStringList &sidecars : std::as_const(run.travellingSidecars)) {
            for (const QString &sidecar : sidecars) {
                if (scan.leftOutSidecars.remove(sidecar))
                    --scan.leftOut.other;
            }
        }
    }
    // With sidecars off, a sidecar beside a photo of the run is not sorted
    // as an other file of its own: dated by itself it would land in another
    // month than its photo. It stays where it is, said and counted.
    qint64 sidecarsLeft = 0;
    if (!options.moveSidecars && options.includeOther)
        sidecarsLeft = leaveOutSidecarsBesidePhotos(scan, sidecarsBesidePhotos(scan.files));
    // Nor is such a sidecar sorted on its own as an other file.
    qint64 sidecarsHeld = 0;
    if (holdsSidecarsBack(options))
        sidecarsHeld = holdBackSidecars(scan, heldBeside, options);
    // What the scan passed over is said and counted, so that the run never
    // ends on a plain "Done" while files stay behind.
    for (const QString &line : leftOutLines(scan.leftOut))
        run.log(line);
    if (sidecarsLeft > 0)
        run.log(leftOutSidecarsLine(sidecarsLeft));
    if (sidecarsHeld > 0)
        run.log(heldBackSidecarsLine(sidecarsHeld, options));
    run.notSortedFiles = scan.notSorted;
    run.leftOutFiles = scan.leftOut.images + scan.leftOut.videos + scan.leftOut.other + sidecarsLeft + sidecarsHeld;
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
                                                  [&run] { return run.isCancelled(); }, run.roots);
    run.post([report](EngineUpdates &engine) { engine.setIntegrityReport(report); });
    for (const QString &line : integrityLogLines(report))
        run.log(line);
}

namespace {

// A dry run puts its plan and reports in the destination. A new library's
// folder (see destinationPresence()) is made for them; for a destination
// that is gone or not there the cause is said before the scan, and the run
// ends saying the plan was not written and why.
void prepareDryRunDestination(RunContext &run)
{
    switch (destinationPresence(run.dest)) {
    case DestinationPresence::stands:
        return;
    case DestinationPresence::canBeMade:
        if (makeNewDestination(run.dest)) {
            run.log(QStringLiteral("Made the destination folder ") + run.dest
                    + QStringLiteral(" (a new library) for the preview plan"));
            return;
        }
        run.reportsNotWritable = QStringLiteral("the destination folder could not be made");
        break;
    case DestinationPresence::gone:
        run.reportsNotWritable = QStringLiteral("the destination is gone (a drive not connected?)");
        break;
    case DestinationPresence::missing:
        run.reportsNotWritable = QStringLiteral("the destination folder is not there");
        break;
    }
    run.log(QStringLiteral("✗ ") + run.dest + QStringLiteral(": ") + run.reportsNotWritable
            + QStringLiteral(" — the plan is shown here, but _preview_plan.csv and the reports cannot be written "
                             "there"));
}

// A real run makes its destination's folder only where a dry run would
// make it (a new library's folder, see destinationPresence()): a
// destination below a missing or empty folder, or in a folder drives are
// mounted in, is a drive that is not plugged in, and nothing is put on the
// disk beneath it. Says why and returns false when the run cannot go on.
bool prepareRealRunDestination(RunContext &run, QString *status)
{
    switch (destinationPresence(run.dest)) {
    case DestinationPresence::stands:
        return true;
    case DestinationPresence::canBeMade: {
        int error = 0;
        if (makeNewDestination(run.dest, &error)) {
            run.log(QStringLiteral("Made the destination folder ") + run.dest + QStringLiteral(" (a new library)"));
            return true;
        }
        // (another run may have made it a moment ago)
        if (destinationPresence(run.dest) == DestinationPresence::stands)
            return true;
        run.log(QStringLiteral("✗ The destination folder ") + run.dest + QStringLiteral(" could not be made")
                + (error != 0 ? QStringLiteral(" (") + QString::fromLocal8Bit(::strerror(error)) + QLatin1Char(')')
                              : QString())
                + QStringLiteral(" — nothing was sorted"));
        *status = QStringLiteral("Not started — the destination folder could not be made");
        return false;
    }
    case DestinationPresence::gone:
        run.log(goneDestinationLine(run.dest));
        *status = QStringLiteral("Not started — the destination folder is gone");
        return false;
    case DestinationPresence::missing:
        run.log(notThereDestinationLine(run.dest));
        *status = QStringLiteral("Not started — the destination folder is not there");
        return false;
    }
    return false;
}

} // namespace

void performRun(RunContext &run)
{
    run.clock.start();
    // The published state was reset by startRun(), together with isRunning.
    openAccesses(run);
    logDiagnostics(run);
    if (run.destinationMustExist && !destinationIsThere(run)) {
        run.flushLog();
        run.post([](EngineUpdates &engine) {
            engine.setStatusText(QStringLiteral("Not started — the destination folder is not there"));
            engine.setRunPhase(RunPhase::cancelled);
        });
        run.releaseAccesses();
        return;
    }
    // A destination this account sorted into that is gone now is a drive
    // that is not plugged in: the run makes nothing in its place (on the
    // internal disk) and sorts nothing. A dry run only plans.
    if (!run.options().dryRun && destinationIsGone(run.dest)) {
        run.log(goneDestinationLine(run.dest));
        run.flushLog();
        run.post([](EngineUpdates &engine) {
            engine.setStatusText(QStringLiteral("Not started — the destination folder is gone"));
            engine.setRunPhase(RunPhase::cancelled);
        });
        run.releaseAccesses();
        return;
    }
    QString notStarted;
    if (!run.options().dryRun && !run.destinationMustExist && !prepareRealRunDestination(run, &notStarted)) {
        run.flushLog();
        run.post([notStarted](EngineUpdates &engine) {
            engine.setStatusText(notStarted);
            engine.setRunPhase(RunPhase::cancelled);
        });
        run.releaseAccesses();
        return;
    }
    if (run.options().dryRun)
        prepareDryRunDestination(run);
    const QString sameFolder = sourceThatIsDestination(run);
    if (!sameFolder.isEmpty()) {
        // Refused as a watch refuses it: nothing is scanned or placed.
        run.log(destinationIsSourceLine(sameFolder));
        run.flushLog();
        run.postFinish(false, 0, QStringLiteral("stopped: the destination is a source folder"));
        run.releaseAccesses();
        return;
    }
    // Two real runs of this account (or a run and an undo) never work in
    // one destination at once: the second waits here, before its scan. The
    // lock is named after the destination folder, which stands by now (made
    // above when it was a new library's): two first runs into one new
    // folder find the same one. A dry run copies and moves nothing (it only
    // puts its reports in place, each written whole) and takes no lock.
    DestinationLock jobLock;
    if (!run.options().dryRun) {
        jobLock = DestinationLock::takeForJob(
            run.dest, [&run] { run.log(waitingForDestinationLine()); },
            [&run] { return run.isCancelled() || run.isAborted(); });
        if (!jobLock.refusal().isEmpty())
            run.log(jobLock.refusal());
    }
    if (!recordsAllowRun(run)) {
        run.flushLog();
        run.postFinish(false, 0, QStringLiteral("stopped: this account's records cannot be written"));
        run.releaseAccesses();
        return;
    }
    // The run's folders are opened once, here: what earlier runs left is
    // settled, the sources are scanned and read, and every file is placed
    // through them, never through a link put on the way meanwhile.
    run.roots = std::make_shared<const RunRoots>(run.dest, run.sources);
    if (!run.options().dryRun)
        run.folderLock = std::make_shared<const RunFolderLock>(run.dest);
    // What runs before this one left unfinished is settled before the scan:
    // a move finished now leaves no source behind for this run to meet
    // again, and a resume reads the manifest made from a left journal. The
    // manifests are written into the destination just opened, and only
    // while its path still leads there.
    if (!run.options().dryRun && run.roots->destination().isOpen()) {
        if (!run.roots->destinationStands()) {
            run.log(destinationGoneLine(run.dest));
            run.flushLog();
            run.postFinish(false, 0, QStringLiteral("stopped: the destination is gone"));
            run.releaseAccesses();
            return;
        }
        recoverJournals(destinationFolder(run.roots, run.dest), [&run](const QString &line) { run.log(line); });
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
