#include "OrganizerEngine.h"

#include "DirectoryWalk.h"
#include "EngineLink.h"
#include "FileWorkPool.h"
#include "JobContext.h"
#include "PrintableText.h"
#include "RecordedSorts.h"
#include "RunContext.h"
#include "RunEstimation.h"
#include "RunStages.h"
#include "UndoGuards.h"
#include "UndoManifestFiles.h"
#include "UndoRun.h"

#include <QDir>
#include <QMetaObject>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QtGlobal>

namespace {
// How long the destructor waits for an active job to stop.
constexpr int quitWaitMs = 3000;
} // namespace

struct OrganizerEngine::Job {
    JobKind kind;
    std::shared_ptr<JobContext> context;
};

OrganizerEngine::OrganizerEngine(QObject *parent)
    : QObject(parent),
      m_worker(std::make_unique<QThreadPool>()),
      m_link(std::make_shared<EngineLink>(this, static_cast<EngineUpdates *>(this)))
{
    m_worker->setMaxThreadCount(1);
}

OrganizerEngine::~OrganizerEngine()
{
    // From here on the job reaches nothing of this object.
    m_link->detach();
    if (m_currentJob)
        m_currentJob->context->abort();
    for (QFuture<RunEstimate> &estimate : m_estimates)
        estimate.cancel();
    if (!m_worker->waitForDone(quitWaitMs)) {
        qWarning("OrganizerEngine: a job is still running at exit; it ends with the process");
        // Never destroy a thread that still runs: leave the pool to the process.
        (void)m_worker.release();
    }
}

// ---- Published state --------------------------------------------------------

void OrganizerEngine::setIsRunning(bool running)
{
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    emit isRunningChanged(running);
}

void OrganizerEngine::setStatusText(const QString &text)
{
    if (m_statusText == text)
        return;
    m_statusText = text;
    emit statusTextChanged(text);
}

void OrganizerEngine::setProgress(double progress)
{
    if (m_progress == progress)
        return;
    m_progress = progress;
    emit progressChanged(progress);
}

void OrganizerEngine::setTotalFilesScanned(qint64 count)
{
    if (m_totalFilesScanned == count)
        return;
    m_totalFilesScanned = count;
    emit totalFilesScannedChanged(count);
}

void OrganizerEngine::setMediaBreakdown(const MediaBreakdown &breakdown)
{
    m_mediaBreakdown = breakdown;
    emit mediaBreakdownChanged();
}

void OrganizerEngine::setDuplicateDestPaths(const QSet<QString> &paths)
{
    m_duplicateDestPaths = paths;
    emit duplicateDestPathsChanged();
}

void OrganizerEngine::setDuplicateGroups(const QList<DuplicateGroup> &groups)
{
    m_duplicateGroups = groups;
    emit duplicateGroupsChanged();
}

void OrganizerEngine::setLibraryStats(const LibraryStats &stats)
{
    m_libraryStats = stats;
    emit libraryStatsChanged();
}

void OrganizerEngine::setIntegrityReport(const IntegrityReport &report)
{
    m_integrityReport = report;
    emit integrityReportChanged();
}

void OrganizerEngine::setRawJpegPairs(qint64 count)
{
    if (m_rawJpegPairs == count)
        return;
    m_rawJpegPairs = count;
    emit rawJpegPairsChanged(count);
}

void OrganizerEngine::setBytesProcessed(qint64 bytes)
{
    if (m_bytesProcessed == bytes)
        return;
    m_bytesProcessed = bytes;
    emit bytesProcessedChanged(bytes);
}

void OrganizerEngine::setBytesPerSecond(double rate)
{
    if (m_bytesPerSecond == rate)
        return;
    m_bytesPerSecond = rate;
    emit bytesPerSecondChanged(rate);
}

void OrganizerEngine::incrementVerifyFailures()
{
    ++m_verifyFailures;
    emit verifyFailuresChanged(m_verifyFailures);
}

void OrganizerEngine::addFailedCount(qint64 count)
{
    if (count == 0)
        return;
    m_failedCount += count;
    emit failedCountChanged(m_failedCount);
}

void OrganizerEngine::setPlacedCount(qint64 count)
{
    if (m_placedCount == count)
        return;
    m_placedCount = count;
    emit placedCountChanged(count);
}

void OrganizerEngine::addNotSortedCount(qint64 count)
{
    if (count == 0)
        return;
    m_notSortedCount += count;
    emit notSortedCountChanged(m_notSortedCount);
}

void OrganizerEngine::addLeftOutCount(qint64 count)
{
    if (count == 0)
        return;
    m_leftOutCount += count;
    emit leftOutCountChanged(m_leftOutCount);
}

void OrganizerEngine::setRunPhase(RunPhase phase)
{
    if (m_runPhase == phase)
        return;
    m_runPhase = phase;
    emit runPhaseChanged(phase);
}

void OrganizerEngine::setMetadataProgress(qint64 done, qint64 total)
{
    if (total < 1)
        return;
    setStatusText(QStringLiteral("Reading EXIF metadata… %1/%2").arg(done).arg(total));
    setProgress(double(done) / double(total) * 0.15);
}

void OrganizerEngine::setMetadataDone()
{
    setStatusText(QStringLiteral("EXIF complete. Processing files…"));
    setProgress(0.15);
}

void OrganizerEngine::appendPreviewRows(const QList<PlanRow> &rows)
{
    const qsizetype room = maxPreviewRows - m_previewRows.size();
    const qsizetype taken = room > 0 ? std::min(room, rows.size()) : 0;
    if (taken > 0) {
        m_previewRows.reserve(m_previewRows.size() + taken);
        // The sidecar rows right after a photo that failed stayed with it.
        QString failedPhotoSidecars;
        for (qsizetype i = 0; i < taken; ++i) {
            PlanRow row = rows.at(i);
            const bool carried = !failedPhotoSidecars.isEmpty() && row.decision == failedPhotoSidecars;
            if (!carried)
                failedPhotoSidecars.clear();
            if (m_failedBeforeShown.remove(row.source) || carried)
                row.action = failedAction(row.destination);
            if (!carried && row.action.startsWith(QStringLiteral("FAILED->")))
                failedPhotoSidecars = sidecarDecision(row.source);
            m_previewRowBySource.insert(row.source, m_previewRows.size());
            m_previewRows.append(std::move(row));
        }
        emit previewRowsAppended(taken);
        emit previewRowsChanged();
    }
    if ((room <= 0 || taken < rows.size()) && !m_previewRowsCapped) {
        m_previewRowsCapped = true;
        emit previewRowsCappedChanged(true);
    }
    // Once the preview is full no row comes any more to be marked.
    if (m_previewRowsCapped)
        m_failedBeforeShown.clear();
}

QString OrganizerEngine::failedAction(const QString &destination)
{
    return QStringLiteral("FAILED->") + destination;
}

void OrganizerEngine::markPreviewRowFailed(const QString &source)
{
    const auto at = m_previewRowBySource.constFind(source);
    if (at == m_previewRowBySource.cend()) {
        // Its row is still on its way (rows are published in batches).
        if (!m_previewRowsCapped)
            m_failedBeforeShown.insert(source);
        return;
    }
    const qsizetype position = at.value();
    // The row, and the rows of the sidecars that were to go with it (they
    // follow it and stayed where they were).
    const QString sidecars = sidecarDecision(source);
    bool changed = false;
    for (qsizetype i = position; i < m_previewRows.size(); ++i) {
        PlanRow &row = m_previewRows[i];
        if (i > position && row.decision != sidecars)
            break;
        const QString action = failedAction(row.destination);
        if (row.action == action)
            continue;
        row.action = action;
        changed = true;
        emit previewRowChanged(i);
    }
    if (changed)
        emit previewRowsChanged();
}

QString OrganizerEngine::undoneAction(const QString &destination)
{
    return QStringLiteral("UNDONE->") + destination;
}

void OrganizerEngine::markPreviewRowUndone(const QString &source)
{
    if (!m_undoingShownRun)
        return;
    const auto at = m_previewRowBySource.constFind(source);
    if (at == m_previewRowBySource.cend())
        return;
    PlanRow &row = m_previewRows[at.value()];
    // Only a file the run put in place: a skipped or failed one went nowhere.
    if (!row.action.startsWith(QLatin1String("COPY")) && !row.action.startsWith(QLatin1String("MOVE")))
        return;
    row.action = undoneAction(row.destination);
    emit previewRowChanged(at.value());
    emit previewRowsChanged();
    // Sidecars are not counted among the files placed.
    if (!isSidecarDecision(row.decision) && m_placedCount > 0)
        setPlacedCount(m_placedCount - 1);
}

void OrganizerEngine::resetRunState()
{
    m_savedUndoManifest.clear();
    m_runNote.clear();
    if (m_shownRunUndone) {
        m_shownRunUndone = false;
        emit shownRunUndoneChanged(false);
    }
    m_logLines.clear();
    emit logLinesReset();
    emit logLinesChanged();
    clearRunResults();
    setProgress(0);
    setStatusText(QStringLiteral("Scanning..."));
    setBytesPerSecond(0);
    setRunPhase(RunPhase::scanning);
}

void OrganizerEngine::clearRunResults()
{
    m_previewRows.clear();
    m_previewRowBySource.clear();
    m_failedBeforeShown.clear();
    emit previewRowsReset();
    emit previewRowsChanged();
    if (m_previewRowsCapped) {
        m_previewRowsCapped = false;
        emit previewRowsCappedChanged(false);
    }
    setTotalFilesScanned(0);
    setMediaBreakdown({});
    setDuplicateDestPaths({});
    setDuplicateGroups({});
    setLibraryStats({});
    setIntegrityReport({});
    if (m_verifyFailures != 0) {
        m_verifyFailures = 0;
        emit verifyFailuresChanged(0);
    }
    setRawJpegPairs(0);
    setBytesProcessed(0);
    if (m_failedCount != 0) {
        m_failedCount = 0;
        emit failedCountChanged(0);
    }
    if (m_notSortedCount != 0) {
        m_notSortedCount = 0;
        emit notSortedCountChanged(0);
    }
    if (m_leftOutCount != 0) {
        m_leftOutCount = 0;
        emit leftOutCountChanged(0);
    }
    setPlacedCount(0);
}

void OrganizerEngine::markShownRunUndone()
{
    m_savedUndoManifest.clear();
    clearRunResults();
    setBytesPerSecond(0);
    if (!m_shownRunUndone) {
        m_shownRunUndone = true;
        emit shownRunUndoneChanged(true);
    }
}

QString OrganizerEngine::finalStatusText(bool cancelled, qint64 failedCount, qint64 notSortedCount,
                                         qint64 leftOutCount, const QString &note)
{
    QStringList passedOver;
    if (failedCount > 0)
        passedOver.append(QStringLiteral("%1 failed").arg(failedCount));
    if (notSortedCount > 0)
        passedOver.append(QStringLiteral("%1 not sorted").arg(notSortedCount));
    if (leftOutCount > 0)
        passedOver.append(QStringLiteral("%1 left out").arg(leftOutCount));
    QString text = cancelled ? QStringLiteral("Cancelled") : QStringLiteral("Done");
    if (!passedOver.isEmpty())
        text += QStringLiteral(" — ") + passedOver.join(QStringLiteral(", "));
    if (!note.isEmpty())
        text += QStringLiteral(" — ") + note;
    return text;
}

void OrganizerEngine::finishRun(bool cancelled, qint64 bytes, double elapsedSeconds, const QString &note)
{
    m_runNote = note;
    setStatusText(finalStatusText(cancelled, m_failedCount, m_notSortedCount, m_leftOutCount, note));
    setRunPhase(cancelled ? RunPhase::cancelled : RunPhase::done);
    if (!cancelled)
        setProgress(1.0);
    setBytesProcessed(bytes);
    setBytesPerSecond(elapsedSeconds > 0 ? double(bytes) / elapsedSeconds : 0.0);
}

// ---- Activity log -------------------------------------------------------------

void OrganizerEngine::appendLog(const QString &line)
{
    // Names in a line come from strangers' folders: a newline in one must not
    // forge a line of its own, nor an escape reach a terminal.
    QString printable = printableText(line);
    bool flushNow = false;
    bool armTimer = false;
    {
        QMutexLocker lock(&m_logMutex);
        m_logBuffer.append(std::move(printable));
        if (m_logBuffer.size() >= logFlushBatch) {
            flushNow = true;
        } else if (!m_logFlushPending) {
            m_logFlushPending = true;
            armTimer = true;
        }
    }
    if (flushNow)
        flushLog();
    else if (armTimer)
        armLogFlushTimer();
}

void OrganizerEngine::armLogFlushTimer()
{
    const auto arm = [this] { QTimer::singleShot(m_logFlushDelayMs, this, [this] { flushLog(); }); };
    if (QThread::currentThread() == thread())
        arm();
    else
        QMetaObject::invokeMethod(this, arm, Qt::QueuedConnection);
}

void OrganizerEngine::flushLog()
{
    QMutexLocker lock(&m_logMutex);
    if (m_logBuffer.isEmpty())
        return;
    QStringList batch;
    batch.swap(m_logBuffer);
    // A pending delayed flush is forgotten: when it fires it publishes
    // whatever has been buffered by then, possibly nothing.
    m_logFlushPending = false;
    // Posted while the lock is held, so that batches reach the GUI thread in
    // the order in which they were taken, whichever threads flush them.
    QMetaObject::invokeMethod(
        this, [this, batch = std::move(batch)] { publishLogLines(batch); }, Qt::QueuedConnection);
}

void OrganizerEngine::publishLogLines(const QStringList &batch)
{
    if (batch.isEmpty())
        return;
    // Keep the newest maxLogLines: drop old lines first, then (when the batch
    // alone is larger than the cap) the batch's own oldest lines.
    const qsizetype overflow = m_logLines.size() + batch.size() - maxLogLines;
    const qsizetype dropOld = overflow > 0 ? std::min(overflow, m_logLines.size()) : 0;
    const qsizetype skipNew = overflow > 0 ? overflow - dropOld : 0;
    if (dropOld > 0) {
        m_logLines.remove(0, dropOld);
        emit logLinesDropped(dropOld);
    }
    const qsizetype added = batch.size() - skipNew;
    m_logLines.append(skipNew > 0 ? batch.mid(skipNew) : batch);
    emit logLinesAppended(added);
    emit logLinesChanged();
}

// ---- Jobs ------------------------------------------------------------------------

bool OrganizerEngine::startJob(JobKind kind, std::shared_ptr<JobContext> context, std::function<void()> body)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_currentJob || m_isRunning)
        return false;
    auto job = std::make_shared<Job>(Job{kind, std::move(context)});
    m_currentJob = job;
    // The reset and the running flag reach the windows in one step.
    if (kind == JobKind::run)
        resetRunState();
    else
        setRunPhase(RunPhase::idle);
    setIsRunning(true);
    m_worker->start([this, job, link = m_link, body = std::move(body)] {
        body();
        link->flushLog();
        // Runs on the GUI thread, and only while the engine exists: the link
        // drops it once the engine has detached.
        link->post([this, job](EngineUpdates &) { jobEnded(job); });
    });
    return true;
}

void OrganizerEngine::jobEnded(const std::shared_ptr<Job> &job)
{
    if (m_currentJob != job)
        return;
    m_currentJob.reset();
    setIsRunning(false);
}

std::optional<OrganizerEngine::JobKind> OrganizerEngine::activeJobKind() const
{
    if (!m_currentJob)
        return std::nullopt;
    return m_currentJob->kind;
}

void OrganizerEngine::startRun(const QStringList &sources, const QString &dest, const Options &options,
                               const QSet<QString> &passOver, bool destinationMustExist)
{
    if (m_currentJob || m_isRunning) {
        if (m_currentJob && m_currentJob->kind == JobKind::undo)
            appendLog(QStringLiteral("⚠ Run not started: an undo is in progress"));
        return;
    }
    QStringList sourcePaths;
    sourcePaths.reserve(sources.size());
    for (const QString &source : sources)
        sourcePaths.append(trimTrailingSlashes(source));
    auto run = std::make_shared<RunContext>(m_link, sourcePaths, trimTrailingSlashes(dest), options, m_renameRules);
    run->passOver = passOver;
    run->destinationMustExist = destinationMustExist;
    m_runInputs = RunInputs{sourcePaths, run->dest, options, m_renameRules};
    emit runInputsChanged();
    startJob(JobKind::run, run, [run] { performRun(*run); });
}

void OrganizerEngine::cancelRun()
{
    // An undo notices it only while it waits for its destination.
    if (m_currentJob)
        m_currentJob->context->cancel();
    QMetaObject::invokeMethod(
        this, [this] { setStatusText(QStringLiteral("Cancelling...")); }, Qt::QueuedConnection);
}

// ---- Undo ------------------------------------------------------------------------

namespace {

// Whether two manifest paths name the same file, by their text: the window
// lists manifests from the destination the run was given.
bool isSameManifestFile(const QString &a, const QString &b)
{
    return !a.isEmpty() && !b.isEmpty() && QDir::cleanPath(a) == QDir::cleanPath(b);
}

} // namespace

QFuture<QString> OrganizerEngine::undoRun(const UndoManifest &manifest, const std::optional<UndoPlan> &confirmedPlan)
{
    if (m_currentJob || m_isRunning) {
        appendLog(activeJobKind() == JobKind::undo ? QStringLiteral("⚠ Undo not started: an undo is already in progress")
                                                   : QStringLiteral("⚠ Undo not started: a run is in progress"));
        return QtFuture::makeReadyFuture(QString());
    }
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> future = promise->future();
    auto job = std::make_shared<JobContext>(m_link, Options{});
    // The manifest of the run whose results are shown, when it is the one
    // being undone; checked again at the end, as a run may have replaced it.
    const QString shownManifest = isSameManifestFile(manifest.origin.file, m_savedUndoManifest)
                                      ? m_savedUndoManifest
                                      : QString();
    m_undoingShownRun = !shownManifest.isEmpty();
    startJob(JobKind::undo, job, [this, job, promise, manifest, confirmedPlan, shownManifest] {
        const QString summary = runUndo(*job, manifest, confirmedPlan ? &*confirmedPlan : nullptr);
        const bool complete = undoEndOf(summary) == UndoEnd::complete;
        // The engine publishes the job's end (isRunning cleared) right after
        // this body returns; the second hop lands behind that, so whoever
        // waits on the future sees the engine idle again. Both hops run on
        // the GUI thread, and only while the engine exists.
        job->post([this, promise, summary, complete, shownManifest](EngineUpdates &) {
            QMetaObject::invokeMethod(
                this,
                [this, promise, summary, complete, shownManifest] {
                    m_undoingShownRun = false;
                    if (complete && !shownManifest.isEmpty() && shownManifest == m_savedUndoManifest && !m_isRunning)
                        markShownRunUndone();
                    promise->addResult(summary);
                    promise->finish();
                },
                Qt::QueuedConnection);
        });
    });
    return future;
}

QFuture<void> OrganizerEngine::settleKilledLeftovers(const QString &destRoot)
{
    if (m_currentJob || m_isRunning || destRoot.isEmpty())
        return QtFuture::makeReadyFuture();
    return QtConcurrent::run(m_worker.get(), [link = m_link, destRoot] {
        ::settleKilledLeftovers(destRoot, [&link](const QString &line) { link->appendLog(line); });
        link->flushLog();
    });
}

// ---- Estimate and undo manifest files ------------------------------------------------

QFuture<OrganizerEngine::RunEstimate> OrganizerEngine::estimateRun(const QStringList &sources,
                                                                   const Options &options, const QString &dest)
{
    m_estimates.removeIf([](const QFuture<RunEstimate> &future) { return future.isFinished(); });
    QFuture<RunEstimate> future =
        QtConcurrent::run(&fileWorkPool(), [sources, options, dest](QPromise<RunEstimate> &promise) {
        RunEstimate estimate = computeEstimate(sources, options, [&promise] { return promise.isCanceled(); });
        estimate.destinationGone = !options.dryRun && !dest.isEmpty() && destinationIsGone(dest);
        promise.addResult(estimate);
    });
    m_estimates.append(future);
    return future;
}

void OrganizerEngine::saveUndoManifest(const UndoManifest &manifest, const QString &destRoot)
{
    if (const std::optional<QString> name = writeUndoManifest(manifest, destRoot))
        appendLog(QStringLiteral("Undo manifest saved: ") + *name);
}
