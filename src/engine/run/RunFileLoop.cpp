// The per-file loop of a run: for every file of the list, in order, the date
// decision, the collision guard, the statistics, the plan row, the duplicate
// maps and then the dry-run line or the file's action.

#include "DateCandidates.h"
#include "DateDecision.h"
#include "DestinationNames.h"
#include "FilePrefetcher.h"
#include "EngineUpdates.h"
#include "FileActions.h"
#include "FileHash.h"
#include "FileName.h"
#include "FileOperations.h"
#include "Naming.h"
#include "PlanCsv.h"
#include "PostCopySteps.h"
#include "RunContext.h"
#include "RunEstimation.h"
#include "RunFileStages.h"
#include "RunLoopState.h"
#include "RunFolders.h"

#include <QDir>
#include <QFuture>
#include <QList>
#include <QPair>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <deque>

namespace {

// Progress is published once per this many files; the estimate looks at the
// last etaWindow samples.
constexpr qint64 progressEvery = 200;
constexpr qsizetype etaWindow = 10;
// Plan rows reach the published preview in batches of this size.
constexpr qsizetype previewBatchSize = 100;

struct EtaSample {
    qint64 position;
    double seconds; // since the loop clock started
};

double estimateSecondsLeft(const QList<EtaSample> &samples, qint64 position, qint64 count, double elapsed)
{
    if (samples.size() < 2) {
        const double left = elapsed / double(position) * double(count - position);
        return left < 0 ? 0 : left;
    }
    const EtaSample &first = samples.first();
    const EtaSample &last = samples.last();
    const double dt = last.seconds - first.seconds;
    const double dn = double(last.position - first.position);
    if (dt > 0 && dn / dt > 0)
        return double(count - position) / (dn / dt);
    return 0;
}

void countIntoStats(LibraryStats &stats, const QString &path, const DecisionResult &decision, qint64 size)
{
    stats.byYear[decision.resolvedDateStr.left(4)] += 1;
    if (!decision.cameraModel.isEmpty() && decision.cameraModel != QStringLiteral("—"))
        stats.byCamera[decision.cameraModel] += 1;
    const QString extension = pathExtensionLower(path);
    if (!extension.isEmpty())
        stats.byExtension[extension] += 1;
    QString source = decision.decision.section(QLatin1Char(';'), 0, 0);
    source.remove(QStringLiteral("kind="));
    if (!source.isEmpty())
        stats.dateSourceBreakdown[source] += 1;
    if (size >= 0)
        stats.totalBytes += size;
    stats.totalFiles += 1;
}

// Whether `inner` is `outer` or lies below it, on the disk (links and other
// spellings of one folder count as that folder).
bool isAtOrBelow(const QString &inner, const QString &outer)
{
    const QString a = QDir::cleanPath(inner);
    const QString b = QDir::cleanPath(outer);
    return a == b || isPathBelow(a, b) || liesWithin(a, b);
}

// Whether the copies of a real run may be made ahead of the files before
// them. Only in copy mode (a move removes sources, which later decisions may
// look at), and only when the destination and the sources do not overlap, so
// that nothing a copy creates can change another file's decision.
bool copiesMayRunAhead(const RunContext &run)
{
    const Options &options = run.options();
    if (options.dryRun || options.moveOriginalsWhenReliable)
        return false;
    for (const QString &source : run.sources) {
        if (isAtOrBelow(source, run.dest) || isAtOrBelow(run.dest, source))
            return false;
    }
    return true;
}

// Why the run will leave a decided file where it is, as the plan row's
// action says it ("SKIP (reason)->" and the destination); nothing when it
// will copy or move it. The copy and move step makes the same tests again
// when it gets to the file.
// `sameFile`, when known, says whether the source is the destination (as
// isSameFile() found it for this destination a moment before).
std::optional<QString> skipReason(const Options &options, const QString &source, const DecisionResult &decision,
                                  const QString &destination, std::optional<bool> sameFile)
{
    if (sameFile ? *sameFile : isSameFile(source, destination))
        return QStringLiteral("same file");
    if (options.moveOriginalsWhenReliable && !decision.isStrongDate)
        return QStringLiteral("weak date");
    if (decision.conflictPolicy == ConflictPolicy::skip && pathExists(destination))
        return QStringLiteral("exists");
    return std::nullopt;
}

// The name `planned` would take as its n-th numbered variant ("IMG_1 (2).jpg"),
// as uniqueDestination() forms it.
QString numberedVariant(const QString &planned, int n)
{
    const FileNameParts parts = splitFileName(lastPathComponent(planned));
    const QString dotExtension = parts.extension.isEmpty() ? QString() : QLatin1Char('.') + parts.extension;
    return parentPath(planned) + QLatin1Char('/') + parts.baseName + QStringLiteral(" (") + QString::number(n)
        + QLatin1Char(')') + dotExtension;
}

// The planned name or one of its numbered variants (up to the first name
// that is free) holding the source's bytes, looked at through the planned
// folder walked from the run's open destination; names this run placed
// itself are passed over.
std::optional<QString> sortedUnderPlannedName(const RunLoopState &state, const QString &source,
                                              const QString &planned, const std::optional<QString> &sourceDigest)
{
    const std::shared_ptr<const RunRoots> &roots = state.placement.roots;
    int error = 0;
    const WorkFolder folder = openWorkFolder(roots, planned, true, false, error);
    if (!folder.isOpen() && roots)
        return std::nullopt;
    const WorkFolderAnchors anchored(folder);
    constexpr int mostVariants = 1000;
    for (int n = 0; n <= mostVariants; ++n) {
        const QString candidate = n == 0 ? planned : numberedVariant(planned, n);
        if (!pathExists(candidate))
            break;
        if (!state.isPlanned(candidate) && holdsSameBytes(candidate, source, sourceDigest))
            return candidate;
    }
    return std::nullopt;
}

// Where the destination already holds the file: the planned name or one of
// its numbered variants (up to the first name that is free) holding its
// bytes, or else a copy that this account's earlier runs recorded for a
// source with its digest, though a step after the copy changed its bytes
// (a strip, a conversion to JPEG, a date correction). Names this run placed
// itself are passed over. A card sorted a second time, or a watch started
// again over a sorted folder, then adds nothing.
// The source is read through its folder walked from the run's open source
// folder, the names in the destination looked at through theirs: a folder
// on either way swapped for a link finds nothing sorted (the copy step then
// says the folder changed).
//
// Where the run strips what it copies, a name holding the source's own
// bytes proves nothing (a copy placed without the strip holds them too):
// only this account's records of a copy stripped at least as far as the
// run strips count.
std::optional<QString> sortedCopyOf(const RunLoopState &state, const QString &source, const QString &planned,
                                    const std::optional<QString> &sourceDigest, const Options &options)
{
    const MetadataStrip asked = stripApplies(planned, options) ? stripAsked(options) : MetadataStrip::none;
    if (asked == MetadataStrip::none) {
        if (std::optional<QString> named = sortedUnderPlannedName(state, source, planned, sourceDigest))
            return named;
    }
    if (state.recordedSorts.isEmpty())
        return std::nullopt;
    const std::optional<QString> digest = sourceDigest ? sourceDigest : digestOfFile(source);
    if (!digest)
        return std::nullopt;
    for (const QString &copy : state.recordedSorts.copiesStanding(*digest, asked)) {
        if (!state.isPlanned(copy) && !isSameFile(source, copy))
            return copy;
    }
    return std::nullopt;
}

std::optional<QString> alreadySortedAt(const RunLoopState &state, const QString &source, const QString &planned,
                                       const std::optional<QString> &sourceDigest, const Options &options)
{
    std::optional<QString> found;
    readInSourceFolder(state.placement.roots, source,
                       [&] { found = sortedCopyOf(state, source, planned, sourceDigest, options); });
    return found;
}

// The SHA-256 of a source file, read through its folder walked from the
// run's open source folder (RunFolders.h); nothing when that folder changed.
std::optional<QString> sourceDigestOf(const std::shared_ptr<const RunRoots> &roots, const QString &path)
{
    std::optional<QString> digest;
    readInSourceFolder(roots, path, [&] { digest = digestOfFile(path); });
    return digest;
}

// A source file's own evidence (sidecar, tags, file times), read through its
// folder as sourceDigestOf() reads it; none when that folder changed.
OwnEvidence sourceEvidenceOf(const std::shared_ptr<const RunRoots> &roots, const QString &path,
                             const Options &options)
{
    OwnEvidence own;
    readInSourceFolder(roots, path, [&] {
        const QString through = pathThroughFolder(path);
        own = readOwnEvidence(through, mediaKind(path), options);
        if (through == path)
            return;
        // Lines name the file's folder as the user knows it.
        const QString shown = parentPath(through) + QLatin1Char('/');
        const QString folder = parentPath(QDir::cleanPath(path)) + QLatin1Char('/');
        for (QString &line : own.warnings)
            line.replace(shown, folder);
    });
    return own;
}

// Lists and reads the source folder `folder` for the neighbour rule as the
// run reads its files: through the folder walked from the run's open source
// folder (RunFolders.h), never through a folder swapped for a link after the
// scan. False when it cannot be reached that way.
bool readSourceFolder(const std::shared_ptr<const RunRoots> &roots, const QString &folder,
                      const std::function<void(const QString &reached)> &read)
{
    // Any name in the folder names the folder to reach.
    const QString inside = QDir::cleanPath(folder + QStringLiteral("/_"));
    return readInSourceFolder(roots, inside, [&] { read(parentPath(pathThroughFolder(inside))); });
}

// Under the policy "rename", the name the real run will take for a file
// whose planned name already holds another file: the first numbered variant
// that is free on disk and not planned, checked against the destination as
// it stands. `sameFile`: whether the source is the planned name.
QString landingName(const RunLoopState &state, const DecisionResult &decision, bool sameFile)
{
    const QString &planned = decision.finalDest;
    if (decision.conflictPolicy != ConflictPolicy::rename || state.isPlanned(planned) || !pathExists(planned)
        || sameFile)
        return planned;
    return uniqueDestination(planned, [&state](const QString &path) { return state.isPlanned(path); });
}

void publishPreviewBatch(const RunContext &run, QList<PlanRow> &batch)
{
    if (batch.isEmpty())
        return;
    run.post([rows = std::move(batch)](EngineUpdates &engine) { engine.appendPreviewRows(rows); });
    batch = QList<PlanRow>();
}

// Progress and ETA: once per progressEvery files, the fraction done, the
// bytes reached and their rate, and "N of M — ETA ..." from the pace of the
// last etaWindow samples.
class LoopProgress
{
public:
    explicit LoopProgress(qint64 count) : m_count(count) {}

    void reached(const RunContext &run, const RunLoopState &state, qint64 position)
    {
        if (position % progressEvery != 0)
            return;
        const double elapsed = double(state.loopClock.nsecsElapsed()) / 1e9;
        m_samples.append(EtaSample{position, elapsed});
        if (m_samples.size() > etaWindow)
            m_samples.removeFirst();
        const double left = estimateSecondsLeft(m_samples, position, m_count, elapsed);
        const double rate = elapsed > 0 ? double(state.bytesReached) / elapsed : 0.0;
        const double fraction = double(position) / double(m_count);
        const qint64 bytes = state.bytesReached;
        const qint64 placed = state.placedCount;
        const QString status =
            QStringLiteral("%1 of %2 — ETA %3").arg(position).arg(m_count).arg(formatEstimate(left));
        run.post([=](EngineUpdates &engine) {
            engine.setProgress(fraction);
            engine.setBytesProcessed(bytes);
            engine.setBytesPerSecond(rate);
            engine.setStatusText(status);
            engine.setPlacedCount(placed);
        });
    }

private:
    const qint64 m_count;
    QList<EtaSample> m_samples;
};

// The copy dispatch of a real run. Copies that may run ahead (see
// copiesMayRunAhead()) are made on the pool, up to `lookahead` files ahead,
// and finished in file order on the run's thread; the lines the loop wrote
// for such a file wait with it, so that the log reads in file order.
// Otherwise each file's action runs at once.
class CopyDispatch
{
public:
    CopyDispatch(RunContext &run, RunLoopState &state, QThreadPool &pool, qsizetype lookahead)
        : m_run(run), m_state(state), m_guard(state.placement), m_pool(pool), m_lookahead(lookahead),
          m_ahead(copiesMayRunAhead(run))
    {
    }

    // Writes a line of the current file: now, or after the files before it.
    void log(const QString &line)
    {
        if (m_ahead)
            m_current.lines.append(line);
        else
            m_run.log(line);
    }

    // Starts the next file's lines.
    void beginFile() { m_current = PendingCopy(); }

    // Copies or moves the decided file at `position` of the list.
    void dispatch(const TaggedFile &file, DecisionResult decision, qint64 position)
    {
        if (!m_ahead) {
            performFileAction(m_run, m_state, file, decision);
            m_state.filesProcessed = position;
            return;
        }
        m_current.file = &file;
        m_current.position = position;
        m_current.prepared =
            QtConcurrent::run(&m_pool, [&run = m_run, &guard = m_guard, source = file.url, scanned = file.scanned,
                                        decision] { return prepareCopy(run, source, decision, guard, scanned); });
        m_current.decision = std::move(decision);
        m_current.hasAction = true;
        push();
    }

    // A decided file at `position` that needs no action (its lines are
    // written in file order all the same).
    void passOver(qint64 position)
    {
        if (!m_ahead) {
            m_state.filesProcessed = position;
            return;
        }
        m_current.position = position;
        push();
    }

    // Finishes every copy still pending, in file order.
    void finishAll()
    {
        while (!m_pending.empty())
            finishOldest();
    }

private:
    // A file whose copy is being made on the pool.
    struct PendingCopy {
        const TaggedFile *file = nullptr;
        DecisionResult decision;
        QStringList lines; // the loop's own lines for this file, written before the copy's
        qint64 position = 0;
        bool hasAction = false; // false: only the lines
        QFuture<PreparedCopy> prepared;
    };

    void push()
    {
        m_pending.push_back(std::move(m_current));
        m_current = PendingCopy();
        // Write out what is done; wait only when the window is full.
        while (!m_pending.empty() && (!m_pending.front().hasAction || m_pending.front().prepared.isFinished()
                                      || qsizetype(m_pending.size()) > m_lookahead))
            finishOldest();
    }

    void finishOldest()
    {
        PendingCopy &oldest = m_pending.front();
        for (const QString &line : std::as_const(oldest.lines))
            m_run.log(line);
        // Copies made ahead after the run stopped are dropped, not processed.
        const bool stopped = !m_state.stopReason.isEmpty();
        if (oldest.hasAction)
            finishCopy(m_run, m_state, oldest.file->url, oldest.decision, oldest.prepared.result());
        if (!stopped)
            m_state.filesProcessed = oldest.position;
        m_pending.pop_front();
    }

    RunContext &m_run;
    RunLoopState &m_state;
    const PlacementGuard &m_guard;
    QThreadPool &m_pool;
    const qsizetype m_lookahead;
    const bool m_ahead;
    PendingCopy m_current;
    std::deque<PendingCopy> m_pending;
};

// The collision guard: two files of one run never get one path. The later
// one takes the next name that is free on disk and not planned for another
// file; the copies pending before it are finished first, so that the earlier
// files stand where they end up before the free name is chosen. Reserves the
// destination (and the names the file's action will create beside it) and
// returns it.
QString guardCollision(RunContext &run, RunLoopState &state, CopyDispatch &copies, const QString &source,
                       const QString &planned)
{
    QString destination = planned;
    if (state.isPlanned(destination)) {
        copies.finishAll();
        destination =
            uniqueDestination(destination, [&state](const QString &path) { return state.isPlanned(path); });
        copies.log(QStringLiteral("⚠ Path collision — renaming to avoid overwrite: ") + lastPathComponent(destination));
    }
    state.reserve(destination);
    reserveCreatedNames(run, state, source, destination);
    return destination;
}

// Whether the loop ends before the next file: a cancel, or a run that must
// place nothing more (state.stopReason). The copies under way are finished.
bool loopEnds(const RunContext &run, RunLoopState &state, CopyDispatch &copies)
{
    if (!state.stopReason.isEmpty()) {
        state.readsStopped->store(true);
        copies.finishAll();
        return true;
    }
    if (!run.isCancelled())
        return false;
    copies.finishAll();
    run.log(QStringLiteral("Cancellation requested. Stopping..."));
    state.cancelled = true;
    return true;
}

// Fixes the destination of a decided file: the name that holds its bytes
// already (true is returned; the file is not placed again), or else the
// name the run will take under its conflict policy, kept apart from every
// other file of the run. `sameFile` is set to whether the source is its
// destination when that was looked up for the name it ends with.
bool settleDestination(RunContext &run, RunLoopState &state, CopyDispatch &copies, const QString &source,
                       DecisionResult &decision, std::optional<bool> &sameFile)
{
    const QString planned = decision.finalDest;
    const bool same = isSameFile(source, planned);
    std::optional<QString> sortedAt;
    if (!same)
        sortedAt = alreadySortedAt(state, source, planned, decision.sha256, run.options());
    if (sortedAt) {
        decision.finalDest = *sortedAt;
        state.reserve(*sortedAt);
        return true;
    }
    decision.finalDest = landingName(state, decision, same);
    decision.finalDest = guardCollision(run, state, copies, source, decision.finalDest);
    if (decision.finalDest == planned)
        sameFile = same;
    return false;
}

// The name a copy ends up under: a HEIC photo copied while HEIC to JPEG is
// on is written as a JPEG beside its planned name (a move converts nothing).
QString writtenName(const Options &options, const QString &destination)
{
    if (!options.convertHEICToJPEG || options.moveOriginalsWhenReliable)
        return destination;
    const QString extension = pathExtensionLower(destination);
    if (extension != QLatin1String("heic") && extension != QLatin1String("heif"))
        return destination;
    return parentPath(destination) + QLatin1Char('/') + splitFileName(lastPathComponent(destination)).baseName
        + QStringLiteral(".jpg");
}

// The plan row of a decided file: "COPY->"/"MOVE->" or "SKIP (reason)->"
// and the destination, with the decision's texts.
PlanRow planRow(const QString &source, const DecisionResult &decision, const std::optional<QString> &skip,
                const QString &actionPrefix)
{
    PlanRow row;
    row.source = source;
    row.destination = decision.finalDest;
    row.action = skip ? QStringLiteral("SKIP (") + *skip + QStringLiteral(")->") + decision.finalDest
                      : actionPrefix + decision.finalDest;
    row.resolvedDate = decision.resolvedDateStr;
    row.decision = decision.decision;
    row.cameraModel = decision.cameraModel;
    row.decisionLog = decision.decisionLog;
    return row;
}

// The sidecars that go with the photo at `source` (moveSidecars on: those
// beside it), each with the path it takes beside the photo's destination.
QList<QPair<QString, QString>> sidecarsGoingWith(const Options &options, const RunLoopState &state,
                                                 const QString &source, const QString &destination)
{
    QList<QPair<QString, QString>> going;
    if (!options.moveSidecars)
        return going;
    for (const QString &sidecar : state.travellingSidecars.value(source))
        going.append({sidecar, travellingSidecarTarget(sidecar, source, destination)});
    return going;
}

// The plan row of a sidecar that goes with its photo: the photo's action
// and date, and a decision text that names the photo.
PlanRow sidecarPlanRow(const QString &sidecar, const QString &target, const PlanRow &photoRow,
                       const QString &photo, const std::optional<QString> &skip, const QString &actionPrefix)
{
    PlanRow row;
    row.source = sidecar;
    row.destination = target;
    row.action = skip ? QStringLiteral("SKIP (") + *skip + QStringLiteral(")->") + target : actionPrefix + target;
    row.resolvedDate = photoRow.resolvedDate;
    row.decision = sidecarDecision(photo);
    return row;
}

// What the duplicate stages need of a decided file: its chosen date, its
// source digest and, for an image, its perceptual hash.
void noteForDuplicates(const Options &options, RunLoopState &state, const QString &source,
                       const DecisionResult &decision)
{
    const QString &destination = decision.finalDest;
    if (decision.sha256)
        state.noteSourceDigest(*decision.sha256, destination, decision.dateUsed);
    if (options.usePerceptualHash && !options.storageIsNetwork && mediaKind(source) == MediaKind::image) {
        std::optional<std::uint64_t> hash;
        readInSourceFolder(state.placement.roots, source, [&] { hash = perceptualHash(pathThroughFolder(source)); });
        if (hash)
            state.perceptualHashPaths[*hash].append(PlannedImage{source, destination});
    }
}

// Lets go of the paths of the files the loop is done with: once a file is
// finished (its copy put in place, or passed over), its ExifTool readings are
// dropped and the reads ahead have gone past it, nothing reads its entry
// of the list again. The list keeps its length, so indexes stay as they
// were; a list shared with another holder is left whole.
void releaseFinishedPaths(RunContext &run, RunLoopState &state, qsizetype readsNext)
{
    if (!run.files.isDetached())
        return;
    const qsizetype end =
        std::min({qsizetype(state.filesProcessed), state.exifForgottenBefore, readsNext, run.files.size()});
    for (; state.pathsReleasedBefore < end; ++state.pathsReleasedBefore)
        run.files[state.pathsReleasedBefore].url = QString();
}

} // namespace

void runFileLoop(RunContext &run, RunLoopState &state, PlanCsvSpool *planCsv)
{
    const Options &options = run.options();
    const qint64 count = run.files.size();
    const bool move = options.moveOriginalsWhenReliable;
    const QString actionPrefix = move ? QStringLiteral("MOVE->") : QStringLiteral("COPY->");
    const QString dryVerb = move ? QStringLiteral("Move") : QStringLiteral("Copy");
    LoopProgress progress(count);
    QList<PlanRow> previewBatch;
    run.postPhase(options.dryRun ? RunPhase::planning : RunPhase::copying);

    // Digests and copies run on a pool of their own; network storage gets
    // two workers, local storage one per core.
    QThreadPool pool;
    const int workers = options.storageIsNetwork ? 2 : std::max(2, QThread::idealThreadCount());
    pool.setMaxThreadCount(workers);
    const qsizetype lookahead = 2 * qsizetype(workers);

    // Every source is read through its folder walked from the run's open
    // source folder, never through a folder swapped for a link meanwhile.
    const std::shared_ptr<const RunRoots> roots = state.placement.roots;
    std::optional<FilePrefetcher<QString>> digests;
    if (wantsSourceDigest(options)) {
        digests.emplace(run.files, pool, lookahead,
                        [roots](const QString &path) { return sourceDigestOf(roots, path); });
        state.decisionContext.sourceDigest = [&digests](const QString &path) { return digests->take(path); };
    }
    // Each file's own evidence (sidecar, tags, file dates) is read ahead too,
    // unless the run moves files: a sidecar that travels with an earlier photo
    // must be gone when a later file of the same name is decided.
    std::optional<FilePrefetcher<OwnEvidence>> evidence;
    if (options.dryRun || !move) {
        evidence.emplace(run.files, pool, lookahead, [roots, &options](const QString &path) {
            return std::optional<OwnEvidence>(sourceEvidenceOf(roots, path, options));
        });
        state.decisionContext.ownEvidence = [&evidence](const QString &path) { return evidence->take(path); };
    }
    state.decisionContext.readEvidence = [roots, &options](const QString &path) {
        return sourceEvidenceOf(roots, path, options);
    };
    // The neighbours of a file are read in its folder as the run opened it.
    state.decisionContext.siblingYears->setFolderReader(
        [roots](const QString &folder, const std::function<void(const QString &)> &read) {
            return readSourceFolder(roots, folder, read);
        });
    const auto readsNext = [&] {
        return std::min(digests ? digests->nextIndex() : run.files.size(),
                        evidence ? evidence->nextIndex() : run.files.size());
    };
    CopyDispatch copies(run, state, pool, lookahead);

    state.cancelled = false;
    qint64 position = 0;
    for (const TaggedFile &file : std::as_const(run.files)) {
        if (loopEnds(run, state, copies))
            break;
        releaseFinishedPaths(run, state, readsNext());
        const qint64 size = run.fileSize(position);
        ++position;
        if (size >= 0)
            state.bytesReached += size;
        progress.reached(run, state, position);

        copies.beginFile();
        // A sidecar that moves with its photo is not sorted on its own.
        if (state.sidecarsWithPhotos.contains(file.url)) {
            copies.passOver(position);
            continue;
        }
        waitForExifReadings(run, state, position - 1, file.url);
        DecisionResult decision = decideFile(file.url, file.sourceRoot, options, state.decisionContext);
        forgetExifReadings(run, state, position);
        copies.log(decision.decisionLog);
        if (!decision.clockNote.isEmpty())
            copies.log(decision.clockNote);
        std::optional<bool> sameFile;
        const bool alreadySorted = settleDestination(run, state, copies, file.url, decision, sameFile);
        const QString &destination = decision.finalDest;

        countIntoStats(state.stats, file.url, decision, size);

        const std::optional<QString> skip =
            alreadySorted ? QStringLiteral("already sorted")
                          : skipReason(options, file.url, decision, destination, sameFile);
        PlanRow row = planRow(file.url, decision, skip, actionPrefix);
        // What the plan shows is what the run writes (not for a file left
        // where it is or already sorted, whose name stays as it is).
        if (!skip) {
            row.destination = writtenName(options, destination);
            row.action = actionPrefix + row.destination;
        }
        // A sidecar goes with its photo and is planned with it, once.
        QList<PlanRow> sidecarRows;
        const QList<QPair<QString, QString>> sidecars = sidecarsGoingWith(options, state, file.url, writtenName(options, destination));
        for (const auto &[sidecar, target] : sidecars)
            sidecarRows.append(sidecarPlanRow(sidecar, target, row, file.url, skip, actionPrefix));
        if (planCsv)
            planCsv->add(row);
        previewBatch.append(std::move(row));
        for (PlanRow &sidecarRow : sidecarRows) {
            if (planCsv)
                planCsv->add(sidecarRow);
            previewBatch.append(std::move(sidecarRow));
        }
        if (previewBatch.size() >= previewBatchSize)
            publishPreviewBatch(run, previewBatch);

        noteForDuplicates(options, state, file.url, decision);

        if (alreadySorted)
            ++state.alreadySorted;
        if (options.dryRun) {
            const QString verb = skip ? QStringLiteral("Skip (") + *skip + QLatin1Char(')') : dryVerb;
            run.log(QStringLiteral("[DRY] ") + verb + QStringLiteral(": ") + file.url + QStringLiteral(" -> ")
                    + (skip ? destination : writtenName(options, destination)));
            // Its sidecars right after it (the plan rows name the photo).
            for (const auto &[sidecar, target] : sidecars)
                run.log(QStringLiteral("[DRY] ") + verb + QStringLiteral(": ") + sidecar + QStringLiteral(" -> ")
                        + target);
            if (!skip)
                ++state.placedCount;
            state.filesProcessed = position;
        } else if (alreadySorted) {
            // Not placed again; in move mode the source stays.
            copies.log(QStringLiteral("⏭ Already in the destination: ") + lastPathComponent(file.url));
            copies.passOver(position);
        } else {
            copies.dispatch(file, std::move(decision), position);
        }
    }
    copies.finishAll();
    // A cancel that came while the last files were finished (a strip under
    // way, copies made ahead) ends the run as cancelled all the same: those
    // of its copies still to be stripped or converted were dropped.
    if (!state.cancelled && state.stopReason.isEmpty() && run.isCancelled()) {
        run.log(QStringLiteral("Cancellation requested. Stopping..."));
        state.cancelled = true;
    }
    endExifReads(run, state);
    // Folders made for files that were then not placed go again when empty.
    removeEmptyFolders(state.foldersToPrune,
                       state.placement.roots ? &state.placement.roots->destination() : nullptr);
    state.foldersToPrune.clear();
    state.decisionContext.sourceDigest = nullptr;
    state.decisionContext.ownEvidence = nullptr;
    state.decisionContext.readEvidence = nullptr;
    // The ExifTool maps serve only the decisions.
    state.decisionContext.exif = {};

    publishPreviewBatch(run, previewBatch);
    run.flushLog();
    run.post([stats = state.stats](EngineUpdates &engine) { engine.setLibraryStats(stats); });
}
