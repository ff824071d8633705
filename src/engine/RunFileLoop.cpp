// The per-file loop of a run: for every file of the list, in order, the date
// decision, the collision guard, the statistics, the plan row, the duplicate
// maps and then the dry-run line or the file's action.

#include "DateDecision.h"
#include "DestinationNames.h"
#include "DigestPrefetcher.h"
#include "FileActions.h"
#include "FileHash.h"
#include "FileName.h"
#include "FileOperations.h"
#include "Naming.h"
#include "OrganizerEngine.h"
#include "PlanCsv.h"
#include "RunContext.h"
#include "RunEstimation.h"
#include "RunFileStages.h"
#include "RunLoopState.h"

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

void countIntoStats(LibraryStats &stats, const QString &path, const DecisionResult &decision,
                    const QHash<QString, qint64> &sizes)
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
    const auto size = sizes.constFind(path);
    if (size != sizes.cend())
        stats.totalBytes += size.value();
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

// A file whose copy is being made on the pool; it is finished, in file order,
// on the run's thread.
struct PendingCopy {
    const TaggedFile *file = nullptr;
    DecisionResult decision;
    QStringList lines; // the loop's own lines for this file, written before the copy's
    qint64 position = 0;
    QFuture<PreparedCopy> prepared;
};

// Why the run will leave a decided file where it is, as the plan row's
// action says it ("SKIP (reason)->" and the destination); nothing when it
// will copy or move it. The copy and move step makes the same tests again
// when it gets to the file.
std::optional<QString> skipReason(const Options &options, const QString &source, const DecisionResult &decision,
                                  const QString &destination)
{
    if (isSameFile(source, destination))
        return QStringLiteral("same file");
    if (options.moveOriginalsWhenReliable && !decision.isStrongDate)
        return QStringLiteral("weak date");
    if (decision.conflictPolicy == ConflictPolicy::skip && pathExists(destination))
        return QStringLiteral("exists");
    return std::nullopt;
}

void publishPreviewBatch(const RunContext &run, QList<PlanRow> &batch)
{
    if (batch.isEmpty())
        return;
    run.post([rows = std::move(batch)](OrganizerEngine &engine) { engine.appendPreviewRows(rows); });
    batch = QList<PlanRow>();
}

} // namespace

void runFileLoop(RunContext &run, RunLoopState &state, PlanCsvSpool *planCsv)
{
    const Options &options = run.options();
    const qint64 count = run.files.size();
    const bool move = options.moveOriginalsWhenReliable;
    const QString actionPrefix = move ? QStringLiteral("MOVE->") : QStringLiteral("COPY->");
    const QString dryVerb = move ? QStringLiteral("Move") : QStringLiteral("Copy");
    QList<EtaSample> etaSamples;
    QList<PlanRow> previewBatch;
    run.postPhase(options.dryRun ? OrganizerEngine::RunPhase::planning : OrganizerEngine::RunPhase::copying);

    // Digests and copies run on a pool of their own; network storage gets
    // two workers, local storage one per core.
    QThreadPool pool;
    const int workers = options.storageIsNetwork ? 2 : std::max(2, QThread::idealThreadCount());
    pool.setMaxThreadCount(workers);
    const qsizetype lookahead = 2 * qsizetype(workers);

    std::optional<DigestPrefetcher> digests;
    if (wantsSourceDigest(options)) {
        QStringList paths;
        paths.reserve(run.files.size());
        for (const TaggedFile &file : std::as_const(run.files))
            paths.append(file.url);
        digests.emplace(std::move(paths), pool, lookahead);
        state.decisionContext.sourceDigest = [&digests](const QString &path) { return digests->take(path); };
    }

    const bool copiesAhead = copiesMayRunAhead(run);
    RunJournal *const journal = state.journal.get();
    std::deque<PendingCopy> pending;
    const auto finishOldest = [&] {
        PendingCopy &oldest = pending.front();
        for (const QString &line : std::as_const(oldest.lines))
            run.log(line);
        finishCopy(run, state, oldest.file->url, oldest.decision, oldest.prepared.result());
        state.filesProcessed = oldest.position;
        pending.pop_front();
    };
    const auto finishAll = [&] {
        while (!pending.empty())
            finishOldest();
    };

    state.cancelled = false;
    qint64 position = 0;
    for (const TaggedFile &file : std::as_const(run.files)) {
        if (run.isCancelled()) {
            finishAll();
            run.log(QStringLiteral("Cancellation requested. Stopping..."));
            state.cancelled = true;
            break;
        }
        ++position;
        const auto size = run.sizeMap.constFind(file.url);
        if (size != run.sizeMap.cend())
            state.bytesReached += size.value();

        if (position % progressEvery == 0) {
            const double elapsed = double(state.loopClock.nsecsElapsed()) / 1e9;
            etaSamples.append(EtaSample{position, elapsed});
            if (etaSamples.size() > etaWindow)
                etaSamples.removeFirst();
            const double left = estimateSecondsLeft(etaSamples, position, count, elapsed);
            const double rate = elapsed > 0 ? double(state.bytesReached) / elapsed : 0.0;
            const double fraction = double(position) / double(count);
            const qint64 bytes = state.bytesReached;
            const QString status = QStringLiteral("%1 of %2 — ETA %3")
                                       .arg(position)
                                       .arg(count)
                                       .arg(formatEstimate(left));
            run.post([=](OrganizerEngine &engine) {
                engine.setProgress(fraction);
                engine.setBytesProcessed(bytes);
                engine.setBytesPerSecond(rate);
                engine.setStatusText(status);
            });
        }

        // While copies run ahead, this file's lines wait for the files
        // before it, so that the log reads in file order.
        PendingCopy current;
        const auto log = [&](const QString &line) {
            if (copiesAhead)
                current.lines.append(line);
            else
                run.log(line);
        };

        DecisionResult decision = decideFile(file.url, file.sourceRoot, options, state.decisionContext);
        log(decision.decisionLog);

        // Two files of one run never get one path: the later one takes the
        // next name that is free on disk and not planned for another file.
        QString destination = decision.finalDest;
        if (state.isPlanned(destination)) {
            // The earlier files must stand where they end up before the
            // free name is chosen.
            finishAll();
            destination = uniqueDestination(
                destination, [&state](const QString &path) { return state.isPlanned(path); });
            log(QStringLiteral("⚠ Path collision — renaming to avoid overwrite: ") + lastPathComponent(destination));
        }
        state.reserve(destination);
        reserveCreatedNames(run, state, file.url, destination);
        decision.finalDest = destination;

        countIntoStats(state.stats, file.url, decision, run.sizeMap);

        const std::optional<QString> skip = skipReason(options, file.url, decision, destination);
        PlanRow row;
        row.source = file.url;
        row.destination = destination;
        row.action = skip ? QStringLiteral("SKIP (") + *skip + QStringLiteral(")->") + destination
                          : actionPrefix + destination;
        row.resolvedDate = decision.resolvedDateStr;
        row.decision = decision.decision;
        row.cameraModel = decision.cameraModel;
        row.decisionLog = decision.decisionLog;
        if (planCsv)
            planCsv->add(row);
        previewBatch.append(std::move(row));
        if (previewBatch.size() >= previewBatchSize)
            publishPreviewBatch(run, previewBatch);

        state.destinationDates.insert(destination, decision.dateUsed);
        if (decision.sha256)
            state.noteSourceDigest(*decision.sha256, destination);
        if (options.usePerceptualHash && !options.storageIsNetwork && mediaKind(file.url) == MediaKind::image) {
            if (const std::optional<std::uint64_t> hash = perceptualHash(file.url))
                state.perceptualHashPaths[*hash].append(PlannedImage{file.url, destination});
        }

        if (options.dryRun) {
            const QString verb = skip ? QStringLiteral("Skip (") + *skip + QLatin1Char(')') : dryVerb;
            run.log(QStringLiteral("[DRY] ") + verb + QStringLiteral(": ") + file.url + QStringLiteral(" -> ")
                    + destination);
            state.filesProcessed = position;
        } else if (copiesAhead) {
            current.file = &file;
            current.position = position;
            current.prepared = QtConcurrent::run(&pool, [&run, journal, source = file.url, decision] {
                return prepareCopy(run, source, decision, journal);
            });
            current.decision = std::move(decision);
            pending.push_back(std::move(current));
            // Write out what is done; wait only when the window is full.
            while (!pending.empty() && (pending.front().prepared.isFinished() || qsizetype(pending.size()) > lookahead))
                finishOldest();
        } else {
            performFileAction(run, state, file, decision);
            state.filesProcessed = position;
        }
    }
    finishAll();
    state.decisionContext.sourceDigest = nullptr;
    // The ExifTool maps serve only the decisions.
    state.decisionContext.exif = {};

    publishPreviewBatch(run, previewBatch);
    run.flushLog();
    run.post([stats = state.stats](OrganizerEngine &engine) { engine.setLibraryStats(stats); });
}
