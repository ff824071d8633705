// Stages 8 to 12 of a run: RAW+JPEG pairing and sidecars, the loop set-up
// with the ExifTool batches, the per-file loop and the end of the run.

#include "RunStages.h"

#include "CarriedSidecars.h"
#include "Clock.h"
#include "DestinationNames.h"
#include "FileName.h"
#include "EngineUpdates.h"
#include "FileActions.h"
#include "FileOperations.h"
#include "Naming.h"
#include "NetworkVolume.h"
#include "ParallelExifBatches.h"
#include "PlanCsv.h"
#include "RawJpegPairing.h"
#include "RecordedSorts.h"
#include "RecordProvenance.h"
#include "RunContext.h"
#include "RunFileStages.h"
#include "RunJournal.h"
#include "RunLoopState.h"
#include "UndoManifestFiles.h"

#include <QDir>
#include <QThread>

#include <algorithm>
#include <atomic>

#include <sys/stat.h>

#include <memory>

namespace {

// Chunk sizes and time-outs of the ExifTool reads: network storage gets
// smaller chunks and more time per chunk. Each process start costs a tenth
// of a second of processor time, which a dry run of a few thousand files
// feels: on local storage a chunk takes up to 250 files.
constexpr int localChunkSize = 250;
constexpr double localTimeoutSeconds = 30;
constexpr int networkChunkSize = 100;
constexpr double networkTimeoutSeconds = 120;

// Starting ExifTool costs about as much as reading this many files, so no
// chunk is made smaller.
constexpr int smallestChunk = 50;

// Chunks of at most `maxChunk` files, as many as the processes can take in
// whole rounds: 3,000 files on 8 processes make 16 chunks of 188 rather than
// 12 of 250, whose second round would leave 4 processes idle.
int evenChunkSize(qsizetype files, int maxChunk, int processes)
{
    if (files <= 0)
        return maxChunk;
    const qsizetype chunks = (files + maxChunk - 1) / maxChunk;
    const qsizetype rounds = (chunks + processes - 1) / processes;
    const qsizetype evenChunks = rounds * processes;
    const qsizetype even = (files + evenChunks - 1) / evenChunks;
    return int(std::clamp<qsizetype>(even, std::min(smallestChunk, maxChunk), maxChunk));
}

std::atomic<bool> overlapLoop{true};
std::atomic<double> exifReadTimeOut{0};
std::atomic<int> chunkingProcesses{0};
std::atomic<int> chunkingSize{0};

// While the reads are under way the loop's lines are held; beyond this many
// (a few MB: the lines of some 2,500 files) the loop waits for the reads to
// end, so that the held lines stay small however large the run.
constexpr qsizetype defaultMostHeldLines = 5000;
std::atomic<qsizetype> mostHeldLines{defaultMostHeldLines};

QStringList exifSummaryLines(const BatchExifResult &result, qint64 total)
{
    QStringList lines{QStringLiteral("ExifTool batch: %1 dates, %2 cameras from %3 files")
                          .arg(result.dates.size())
                          .arg(result.cameras.size())
                          .arg(total)};
    lines += exifTimeOutLines(result);
    if (result.unreadFiles > 0)
        lines.append(QStringLiteral("⚠ ExifTool gave no reading for %1 of %2 files (time-out or failure); "
                                    "they are dated from other evidence")
                         .arg(result.unreadFiles)
                         .arg(total));
    return lines;
}

ParallelExifRequest exifRequest(const RunContext &run)
{
    const Options &options = run.options();
    ParallelExifRequest request;
    QStringList allPaths;
    allPaths.reserve(run.files.size());
    for (const TaggedFile &file : std::as_const(run.files)) {
        allPaths.append(file.url);
        const MediaKind kind = mediaKind(file.url);
        if (kind == MediaKind::image && options.useExifToolForImages)
            request.images.append(file.url);
        else if (kind == MediaKind::video && options.useExifToolForVideo)
            request.videos.append(file.url);
    }
    const bool network = options.storageIsNetwork || isNetworkVolume(allPaths);
    const qint64 total = request.images.size() + request.videos.size();
    request.maxProcesses = std::max(1, QThread::idealThreadCount());
    request.chunkSize = evenChunkSize(total, network ? networkChunkSize : localChunkSize, request.maxProcesses);
    const double timeOut = exifReadTimeOut.load();
    request.timeoutSeconds = timeOut > 0 ? timeOut : network ? networkTimeoutSeconds : localTimeoutSeconds;
    if (const int processes = chunkingProcesses.load(); processes > 0)
        request.maxProcesses = processes;
    if (const int size = chunkingSize.load(); size > 0)
        request.chunkSize = size;
    request.roots = run.roots;
    return request;
}

// The chunk of every file of the list (as exifRequest() puts them into
// the lists), and of every RAW+JPEG twin, for waitForExifReadings().
void noteExifChunks(const RunContext &run, RunLoopState &state)
{
    const Options &options = run.options();
    const ExifReadAhead &reads = *state.exifReads;
    state.exifChunkOfFile.assign(std::size_t(run.files.size()), -1);
    qsizetype images = 0;
    qsizetype videos = 0;
    for (qsizetype i = 0; i < run.files.size(); ++i) {
        const MediaKind kind = mediaKind(run.files.at(i).url);
        if (kind == MediaKind::image && options.useExifToolForImages)
            state.exifChunkOfFile[std::size_t(i)] = qint32(reads.chunkOf(images++, false));
        else if (kind == MediaKind::video && options.useExifToolForVideo)
            state.exifChunkOfFile[std::size_t(i)] = qint32(reads.chunkOf(videos++, true));
    }
    // Only the twins need a look-up by path.
    const QHash<QString, QStringList> &twins = state.decisionContext.rawJpegTwins;
    if (twins.isEmpty())
        return;
    QHash<QString, qint32> &chunkOfTwin = state.exifChunkOfTwin;
    for (const QStringList &group : twins) {
        for (const QString &twin : group)
            chunkOfTwin.insert(twin, -1);
    }
    for (qsizetype i = 0; i < run.files.size(); ++i) {
        const auto twin = chunkOfTwin.find(run.files.at(i).url);
        if (twin != chunkOfTwin.end())
            twin.value() = state.exifChunkOfFile[std::size_t(i)];
    }
}

void readExifBatches(RunContext &run, RunLoopState &state)
{
    run.postPhase(RunPhase::readingMetadata);
    run.postStatus(QStringLiteral("Reading EXIF metadata…"));

    const ParallelExifRequest request = exifRequest(run);
    state.exifTotal = request.images.size() + request.videos.size();
    // A run stopped by a destination that went away reads no further chunk.
    const auto isCancelled = [&run, stopped = state.readsStopped] { return run.isCancelled() || stopped->load(); };
    const auto progress = [&run](qint64 done, qint64 all) {
        run.post([done, all](EngineUpdates &engine) { engine.setMetadataProgress(done, all); });
    };
    if (overlapLoop.load()) {
        run.holdLog();
        state.exifReads = std::make_unique<ExifReadAhead>(request, isCancelled, progress);
        noteExifChunks(run, state);
        return;
    }
    BatchExifResult result = readExifBatchesInParallel(request, isCancelled, progress);
    for (const QString &line : exifSummaryLines(result, state.exifTotal))
        run.log(line);
    state.decisionContext.exif = std::move(result);
    run.post([](EngineUpdates &engine) { engine.setMetadataDone(); });
}

// Opens this run's own journal (what runs before this one left unfinished
// was settled before the scan), which records everything it does from here on, and notes the
// destination folder that every placement checks. A move whose journal
// cannot be made removes no source: the run stops before its first file.
void openJournal(RunContext &run, RunLoopState &state)
{
    const Options &options = run.options();
    // A run that needs its destination to exist never creates it: one that
    // went away since the run began is a drive that was unplugged, and its
    // bare mount point is no place for the library. Neither is a folder
    // this account sorted into before. Any other run makes it only as a new
    // library's folder (see destinationPresence()).
    if (!run.destinationMustExist)
        (void)makeNewDestination(run.dest);
    // The folders the run opened before its scan; opened here only by a
    // caller that started the run's stages without them.
    if (!run.roots || !run.roots->destination().isOpen())
        run.roots = std::make_shared<const RunRoots>(run.dest, run.sources);
    PlacementGuard &guard = state.placement;
    guard.roots = run.roots;
    // Created in the destination folder the run opened, never through a
    // link put at its path.
    int error = 0;
    state.journal = RunJournal::create(destinationFolder(guard.roots, run.dest), state.manifest, &error);
    guard.destRoot = run.dest;
    guard.journal = state.journal.get();
    guard.journalRequired = options.moveOriginalsWhenReliable;
    guard.readsStopped = state.readsStopped;
    // Every placement first looks whether the destination's path still
    // leads to the folder the run opened.
    if (const FolderHandle &opened = guard.roots->destination(); opened.isOpen()) {
        guard.known = true;
        guard.device = qint64(opened.device());
        guard.inode = qint64(opened.inode());
    }
    if (state.journal) {
        if (state.journal->isNoted())
            return;
        const QString name = lastPathComponent(state.journal->path());
        const QString records = RecordProvenance::recordsFolder();
        // A move whose journal counts as someone else's could not be put
        // right after a crash: it moves nothing.
        if (options.moveOriginalsWhenReliable) {
            run.log(QStringLiteral("✗ Could not note the undo journal ") + name
                    + QStringLiteral(" as this run's own in this account's records (") + records
                    + QStringLiteral("); no file was moved, so that nothing is moved that cannot be undone"));
            state.stopReason = QStringLiteral("this account's records could not be written");
            guard.journal = nullptr;
            state.journal->discard();
            state.journal.reset();
            return;
        }
        run.log(QStringLiteral("⚠ Could not note the undo journal ") + name
                + QStringLiteral(" as this run's own in this account's records (") + records
                + QStringLiteral("): if the run is interrupted, its journal is left as it is for the next run"));
        return;
    }
    const QString why = FileError::posix(error).description;
    if (options.moveOriginalsWhenReliable) {
        run.log(QStringLiteral("✗ Could not create the undo journal in ") + run.dest + QStringLiteral(" (") + why
                + QStringLiteral("); no file was moved, so that nothing is moved that cannot be undone"));
        state.stopReason = QStringLiteral("the undo journal could not be created");
    } else {
        run.log(QStringLiteral("⚠ Could not create the undo journal in ") + run.dest + QStringLiteral(" (") + why
                + QStringLiteral("); this run's undo record is the manifest saved at its end"));
    }
}

} // namespace

void setExifReadsOverlapLoop(bool overlap, qsizetype mostHeld)
{
    overlapLoop.store(overlap);
    mostHeldLines.store(mostHeld > 0 ? mostHeld : defaultMostHeldLines);
}

void setExifReadTimeOut(double seconds)
{
    exifReadTimeOut.store(seconds > 0 ? seconds : 0);
}

void setExifReadChunking(int processes, int chunkSize)
{
    chunkingProcesses.store(std::max(0, processes));
    chunkingSize.store(std::max(0, chunkSize));
}

void waitForExifReadings(RunContext &run, RunLoopState &state, qsizetype index, const QString &path)
{
    if (!state.exifReads)
        return;
    BatchExifResult &maps = state.decisionContext.exif;
    state.exifReads->waitFor(state.exifChunkOfFile.at(std::size_t(index)), maps);
    for (const QString &twin : state.decisionContext.rawJpegTwins.value(path))
        state.exifReads->waitFor(state.exifChunkOfTwin.value(twin, -1), maps);
    if (state.exifReads->done() || run.heldLines() > mostHeldLines.load())
        endExifReads(run, state);
}

void endExifReads(RunContext &run, RunLoopState &state)
{
    if (!state.exifReads)
        return;
    state.exifReads->finish(state.decisionContext.exif);
    state.exifReads.reset();
    state.exifChunkOfFile = {};
    state.exifChunkOfTwin = {};
    run.releaseLog(exifSummaryLines(state.decisionContext.exif, state.exifTotal));
    run.post([](EngineUpdates &engine) { engine.setMetadataDone(); });
}

void forgetExifReadings(const RunContext &run, RunLoopState &state, qsizetype end)
{
    if (state.exifReads)
        return;
    BatchExifResult &maps = state.decisionContext.exif;
    if (state.exifForgottenBefore == 0)
        state.exifEntriesAtSqueeze = maps.dates.size() + maps.cameras.size();
    end = std::min(end, run.files.size());
    for (; state.exifForgottenBefore < end; ++state.exifForgottenBefore) {
        const QString &path = run.files.at(state.exifForgottenBefore).url;
        maps.dates.remove(path);
        maps.cameras.remove(path);
    }
    const qsizetype entries = maps.dates.size() + maps.cameras.size();
    if (state.exifEntriesAtSqueeze > 0 && entries <= state.exifEntriesAtSqueeze / 4 * 3) {
        maps.dates.squeeze();
        maps.cameras.squeeze();
        state.exifEntriesAtSqueeze = entries;
    }
}

void runPairingStage(RunContext &run, RunLoopState &state)
{
    const Options &options = run.options();
    if (!options.keepRawJpegPairs && !options.moveSidecars)
        return;
    RawJpegPairing pairing = pairRawAndJpeg(run.files);
    state.rawJpegPairs = pairing.pairCount;
    state.sidecars = std::move(pairing.sidecars);
    if (options.keepRawJpegPairs)
        state.decisionContext.rawJpegTwins = std::move(pairing.twins);
    const qint64 pairs = state.rawJpegPairs;
    run.post([pairs](EngineUpdates &engine) { engine.setRawJpegPairs(pairs); });
    if (pairs >= 1)
        run.log(QStringLiteral("✓ Found %1 RAW+JPEG pair(s) — will keep together").arg(pairs));
}

void runLoopSetUp(RunContext &run, RunLoopState &state)
{
    const Options &options = run.options();
    state.fileCount = run.files.size();
    run.log(QStringLiteral("Total files: %1").arg(state.fileCount));

    state.loopClock.start();
    // A real run's ID is its own: no other run of this account, not even
    // one killed a moment ago, took that second. It may lie ahead of the
    // clock, so the run's records keep when it began by the clock too.
    const QDateTime now = Clock::now();
    state.manifest.runID = formatDate(options.dryRun ? now : RecordProvenance::takeRunTime(now),
                                      QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    state.manifest.origin.runStarted = now.toUTC();
    state.manifest.sourceRoot = run.sources.join(QLatin1Char('|'));
    state.manifest.destRoot = run.dest;
    state.manifest.entries.clear();
    state.stats = LibraryStats{};
    state.decisionContext.destinationRoot = QDir::cleanPath(run.dest);
    if (!options.dryRun)
        openJournal(run, state);
    // A dry run reads its sources and writes its reports through the
    // folders it opened as well.
    if (!state.placement.roots)
        state.placement.roots = run.roots ? run.roots : std::make_shared<const RunRoots>(run.dest, run.sources);
    // After the journals left by earlier runs became manifests.
    state.recordedSorts = RecordedSorts::of(run.dest);
    // The sidecars beside each photo go with it, moved or copied, under its
    // new name (whether other files are sorted or not).
    if (options.moveSidecars) {
        state.travellingSidecars = run.travellingSidecars.isEmpty()
            ? carriedSidecarsOnly(sidecarsBesidePhotos(run.files), options)
            : std::move(run.travellingSidecars);
        run.travellingSidecars = {};
        for (const QStringList &sidecars : std::as_const(state.travellingSidecars)) {
            for (const QString &sidecar : sidecars)
                state.sidecarsWithPhotos.insert(sidecar);
        }
    }
    {
        // Probed in the destination folder the run opened.
        const WorkFolder destination = destinationFolder(state.placement.roots, run.dest);
        const WorkFolderAnchors anchored(destination);
        state.destinationNames = probeNameFolding(run.dest, !options.dryRun);
    }
    state.decisionContext.log = [&run](const QString &line) { run.log(line); };

    // A run that may place nothing (see openJournal()) reads nothing either.
    if ((options.useExifToolForImages || options.useExifToolForVideo) && state.stopReason.isEmpty())
        readExifBatches(run, state);

    // The rules as they stood when the run was started: rules changed during
    // a run never apply to it.
    state.decisionContext.renameRules = run.renameRules;
}

void performFileStages(RunContext &run)
{
    run.keepFileSizesOnly();
    RunLoopState state;
    runPairingStage(run, state);
    runLoopSetUp(run, state);
    // A dry run keeps every planned row for its plan CSV; the published
    // preview holds only the first rows.
    std::unique_ptr<PlanCsvSpool> planCsv;
    if (run.options().dryRun)
        planCsv = std::make_unique<PlanCsvSpool>();
    runFileLoop(run, state, planCsv.get());
    runEndStage(run, state, planCsv.get());
}
