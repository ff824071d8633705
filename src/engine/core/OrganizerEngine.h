#pragma once
// The one engine object of the application. It lives on the GUI thread, owns
// every field that the windows draw (the published run state) and announces
// each change with a signal; nothing polls. Runs and undos execute on one
// worker thread, one after another; they never write a published field
// themselves but post each change to the GUI thread (see JobContext and
// EngineUpdates.h, the only way to write the published state), so the
// windows see the changes in the order in which the run made them.

#include "EngineUpdates.h"
#include "Options.h"
#include "Records.h"
#include "UndoPlan.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class EngineLink;
class JobContext;
class QThreadPool;

class OrganizerEngine final : public QObject, private EngineUpdates
{
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(bool previewRowsCapped READ previewRowsCapped NOTIFY previewRowsCappedChanged)
    Q_PROPERTY(qint64 totalFilesScanned READ totalFilesScanned NOTIFY totalFilesScannedChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(QStringList logLines READ logLines NOTIFY logLinesChanged)
    Q_PROPERTY(QList<PlanRow> previewRows READ previewRows NOTIFY previewRowsChanged)
    Q_PROPERTY(MediaBreakdown mediaBreakdown READ mediaBreakdown NOTIFY mediaBreakdownChanged)
    Q_PROPERTY(QSet<QString> duplicateDestPaths READ duplicateDestPaths NOTIFY duplicateDestPathsChanged)
    Q_PROPERTY(QList<DuplicateGroup> duplicateGroups READ duplicateGroups NOTIFY duplicateGroupsChanged)
    Q_PROPERTY(LibraryStats libraryStats READ libraryStats NOTIFY libraryStatsChanged)
    Q_PROPERTY(IntegrityReport integrityReport READ integrityReport NOTIFY integrityReportChanged)
    Q_PROPERTY(qint64 verifyFailures READ verifyFailures NOTIFY verifyFailuresChanged)
    Q_PROPERTY(qint64 rawJpegPairs READ rawJpegPairs NOTIFY rawJpegPairsChanged)
    Q_PROPERTY(qint64 bytesProcessed READ bytesProcessed NOTIFY bytesProcessedChanged)
    Q_PROPERTY(double bytesPerSecond READ bytesPerSecond NOTIFY bytesPerSecondChanged)
    Q_PROPERTY(qint64 failedCount READ failedCount NOTIFY failedCountChanged)
    Q_PROPERTY(qint64 placedCount READ placedCount NOTIFY placedCountChanged)
    Q_PROPERTY(qint64 notSortedCount READ notSortedCount NOTIFY notSortedCountChanged)
    Q_PROPERTY(qint64 leftOutCount READ leftOutCount NOTIFY leftOutCountChanged)
    Q_PROPERTY(RunPhase runPhase READ runPhase NOTIFY runPhaseChanged)
    Q_PROPERTY(bool shownRunUndone READ shownRunUndone NOTIFY shownRunUndoneChanged)

public:
    using RunEstimate = ::RunEstimate;

    // The published log and the plan preview keep at most this many entries.
    static constexpr qsizetype maxLogLines = 5000;
    static constexpr qsizetype maxPreviewRows = 5000;
    // Buffered log lines are published at the latest this long after the
    // first of a batch, or at once when this many have piled up.
    static constexpr int logFlushDelayMs = 500;
    static constexpr qsizetype logFlushBatch = 200;

    enum class JobKind { run, undo };

    // Where a run stands (see EngineUpdates.h).
    using RunPhase = ::RunPhase;

    // What a run was started with.
    struct RunInputs {
        QStringList sources; // folder paths, in order, without trailing slashes
        QString dest;        // without a trailing slash
        Options options;
        QList<FolderRenameRule> renameRules; // the rules the run copied
    };

    // Sets every field to its starting value; no file access, no thread work.
    explicit OrganizerEngine(QObject *parent = nullptr);
    // Cancels an active job and waits a bounded time for the worker to stop.
    // A job that does not stop in time is left to end with the process; it
    // no longer reaches this object.
    ~OrganizerEngine() override;

    // ---- Published state: read and written on the GUI thread only ----------
    bool isRunning() const { return m_isRunning; }
    bool previewRowsCapped() const { return m_previewRowsCapped; }
    qint64 totalFilesScanned() const { return m_totalFilesScanned; }
    double progress() const { return m_progress; }
    QString statusText() const { return m_statusText; }
    QStringList logLines() const { return m_logLines; }
    QList<PlanRow> previewRows() const { return m_previewRows; }
    MediaBreakdown mediaBreakdown() const { return m_mediaBreakdown; }
    QSet<QString> duplicateDestPaths() const { return m_duplicateDestPaths; }
    QList<DuplicateGroup> duplicateGroups() const { return m_duplicateGroups; }
    LibraryStats libraryStats() const { return m_libraryStats; }
    IntegrityReport integrityReport() const { return m_integrityReport; }
    qint64 verifyFailures() const { return m_verifyFailures; }
    qint64 rawJpegPairs() const { return m_rawJpegPairs; }
    qint64 bytesProcessed() const { return m_bytesProcessed; }
    double bytesPerSecond() const { return m_bytesPerSecond; }
    // Files of the current (or last) run that failed: items the scan could
    // not read, copies, moves and verifications that failed, and metadata
    // strips that did not happen.
    qint64 failedCount() const { return m_failedCount; }
    // Files of the current (or last) run put in place, copied or moved; in a
    // dry run, the files its plan would put in place (every decided file it
    // does not skip). Published with the progress and at the end of the run.
    qint64 placedCount() const { return m_placedCount; }
    // Files of the current (or last) run that its scan passed over: never
    // sorted (symbolic links, special files, names that are not valid
    // UTF-8), and left out because their kind is off.
    qint64 notSortedCount() const { return m_notSortedCount; }
    qint64 leftOutCount() const { return m_leftOutCount; }
    RunPhase runPhase() const { return m_runPhase; }
    // What the last finished run left undone, as its final status says it
    // after "Done" or "Cancelled" ("preview plan not written: …", "no undo
    // record saved", "stopped: …"); empty for a run that left nothing undone
    // and while a run goes on. Set with the final status (statusTextChanged).
    QString runNote() const { return m_runNote; }
    // The inputs of the current (or last) run; nothing before the first run.
    // Set by startRun() in the same step as the reset of the published state.
    const std::optional<RunInputs> &runInputs() const { return m_runInputs; }
    // The undo manifest the current (or last) run saved, by its path; empty
    // when it saved none.
    QString savedUndoManifest() const { return m_savedUndoManifest; }
    // Whether the run whose results are published was undone since: set when
    // an undo of the manifest that run saved completes, in the same step as
    // its results (plan rows, duplicates, counts, breakdown, library and
    // integrity figures) are emptied, so that no window goes on showing files
    // that are no longer where the run put them. The log, the status (the
    // undo's summary), the progress and the run's inputs stay. Cleared when
    // the next run starts.
    bool shownRunUndone() const { return m_shownRunUndone; }

    // The action of a plan row whose file failed: "FAILED->" and the
    // destination it was meant for.
    static QString failedAction(const QString &destination);
    // The action of a plan row whose file an undo put back (the undo of the
    // run shown did not reverse every entry): "UNDONE->" and the destination
    // it had.
    static QString undoneAction(const QString &destination);

    // "Done" or "Cancelled", followed by " — " and what failed or was passed
    // over, in this order and joined with ", ": "N failed", "N not sorted",
    // "N left out" ("Done — 2 failed, 11 left out"), then by " — " and `note`
    // when one is given (a run that stopped early, or one that saved no undo
    // record). A run that failed or passed over a file never ends on a plain
    // "Done".
    static QString finalStatusText(bool cancelled, qint64 failedCount, qint64 notSortedCount = 0,
                                   qint64 leftOutCount = 0, const QString &note = {});

    // ---- Activity log: callable from any thread ----------------------------
    // Buffers one line, its control and bidirectional characters escaped
    // (printableText()). The 200th buffered line publishes the buffer at once;
    // otherwise the first line of a batch arms a 0.5 s single-shot timer on
    // the GUI thread that publishes whatever is buffered then.
    void appendLog(const QString &line) override;
    // Hands every buffered line to the GUI thread now (without waiting).
    // Batches are published in the order of their flushes.
    void flushLog() override;
    // How long the first line of a batch waits for the timer (GUI thread,
    // before lines are logged); logFlushDelayMs unless a test changes it.
    void setLogFlushDelay(int ms) { m_logFlushDelayMs = ms; }

    // ---- Runs (GUI thread) --------------------------------------------------
    // Starts one run over `sources` (folder paths, in order) into `dest` with a
    // copy of `options`. Does nothing while a job exists or isRunning is set;
    // otherwise resets the published state (resetRunState()) and sets
    // isRunning in the same step, so two quick starts never both run and no
    // window sees a running engine with the last run's values.
    // The scan leaves out every file in `passOver` and everything under a
    // folder in it (the watch uses this for what it has already sorted).
    // With `destinationMustExist`, a destination that is not a folder when
    // the run begins is refused with a "✗" line and never created.
    void startRun(const QStringList &sources, const QString &dest, const Options &options,
                  const QSet<QString> &passOver = {}, bool destinationMustExist = false);
    // Cancels the current run, if any, and in every case posts the status
    // "Cancelling...". The run notices it at its cancellation points; an
    // undo only while it waits for another run or undo of its destination
    // (it then stops before it begins), never once it works.
    void cancelRun();
    // True from a job's start until its end has been published.
    bool hasActiveJob() const { return m_currentJob != nullptr; }

    // Starts `body` on the worker thread as a job of the given kind, with
    // `context` as its context. Refused (false, nothing started) while a job
    // exists or isRunning is set; otherwise isRunning is set at once. When the
    // body returns the log is flushed and, on the GUI thread, the job is
    // forgotten and isRunning cleared, after every change the job posted.
    bool startJob(JobKind kind, std::shared_ptr<JobContext> context, std::function<void()> body);

    // The kind of the active job; nothing when there is none.
    std::optional<JobKind> activeJobKind() const;

    // ---- Undo (GUI thread) -----------------------------------------------------
    // Reverses the run that `manifest` records, as a job on the worker thread
    // (see UndoRun.h): status "Undoing N operations...", one log line per
    // entry, progress, then the summary as status. Refused while a run or
    // another undo is active: a "⚠ Undo not started: ..." log line, and the
    // future is finished at once with an empty text. Otherwise the future
    // carries the summary and finishes after the undo's end has been
    // published (isRunning cleared). A run no record of this account vouches
    // for is undone only by the plan the user confirmed (`confirmedPlan`,
    // planUndo() of this manifest), and only as far as it goes.
    QFuture<QString> undoRun(const UndoManifest &manifest, const std::optional<UndoPlan> &confirmedPlan = std::nullopt);
    // For a window's undo sheet that has read `destRoot`: what runs and
    // undos killed there left half-done goes (settleKilledLeftovers(),
    // UndoGuards.h) on the worker thread, one line in the log per file
    // removed, the way an undo says it. It is no job: the running flag, the
    // status and the rest of the published state stay as they are, and a
    // run or undo started meanwhile waits for it on the worker. Nothing
    // while a job exists (a run's start settles the same). The future
    // finishes once its lines were handed to the GUI thread.
    QFuture<void> settleKilledLeftovers(const QString &destRoot);

    // The folder-rename rules of the next run; a run copies them at its start.
    QList<FolderRenameRule> renameRules() const { return m_renameRules; }
    void setRenameRules(const QList<FolderRenameRule> &rules) { m_renameRules = rules; }

    // ---- Estimate ------------------------------------------------------------
    // Walks the sources off the GUI thread and forecasts a run (see
    // computeEstimate() in RunEstimation.h); the future carries the result.
    // With `dest`, a real run's estimate also says whether that destination
    // is gone (destinationIsGone() in RecordedSorts.h). Cancelling the
    // future stops the walk early, and so does the engine's destruction.
    // GUI thread.
    QFuture<RunEstimate> estimateRun(const QStringList &sources, const Options &options,
                                     const QString &dest = QString());

    // ---- Undo manifest files ---------------------------------------------------
    // writeUndoManifest() (UndoManifestFiles.h) and, on success, the log line
    // "Undo manifest saved: " and the file name. Any thread.
    void saveUndoManifest(const UndoManifest &manifest, const QString &destRoot);

signals:
    void isRunningChanged(bool running);
    void previewRowsCappedChanged(bool capped);
    void totalFilesScannedChanged(qint64 count);
    void progressChanged(double progress);
    void statusTextChanged(const QString &text);
    // Every change of logLines. Before it: logLinesReset() when the list was
    // emptied, or logLinesDropped() (oldest lines removed, first) and
    // logLinesAppended() (the last `count` lines are new) for a batch.
    void logLinesChanged();
    void logLinesReset();
    void logLinesDropped(qsizetype count);
    void logLinesAppended(qsizetype count);
    // Every change of previewRows; previewRowsReset() when emptied,
    // previewRowsAppended() when the last `count` rows are new,
    // previewRowChanged() when the row at `position` changed (its file
    // failed after the row was shown).
    void previewRowsChanged();
    void previewRowsReset();
    void previewRowsAppended(qsizetype count);
    void previewRowChanged(qsizetype position);
    void mediaBreakdownChanged();
    void duplicateDestPathsChanged();
    void duplicateGroupsChanged();
    void libraryStatsChanged();
    void integrityReportChanged();
    void verifyFailuresChanged(qint64 count);
    void rawJpegPairsChanged(qint64 count);
    void bytesProcessedChanged(qint64 bytes);
    void bytesPerSecondChanged(double rate);
    void failedCountChanged(qint64 count);
    void placedCountChanged(qint64 count);
    void runInputsChanged();
    void notSortedCountChanged(qint64 count);
    void leftOutCountChanged(qint64 count);
    void runPhaseChanged(OrganizerEngine::RunPhase phase);
    void shownRunUndoneChanged(bool undone);

private:
    // Tests set the published state directly, as a job's updates would.
    friend class EngineTestAccess;
    struct Job;

    // ---- Updates of the published state (GUI thread) -----------------------
    // A job reaches these through JobContext::post(); see EngineUpdates.h.
    void setStatusText(const QString &text) override;
    void setProgress(double progress) override;
    void setTotalFilesScanned(qint64 count) override;
    void setMediaBreakdown(const MediaBreakdown &breakdown) override;
    void setDuplicateDestPaths(const QSet<QString> &paths) override;
    void setDuplicateGroups(const QList<DuplicateGroup> &groups) override;
    void setLibraryStats(const LibraryStats &stats) override;
    void setIntegrityReport(const IntegrityReport &report) override;
    void setRawJpegPairs(qint64 count) override;
    void setBytesProcessed(qint64 bytes) override;
    void setBytesPerSecond(double rate) override;
    void incrementVerifyFailures() override;
    void addFailedCount(qint64 count) override;
    void setPlacedCount(qint64 count) override;
    void addNotSortedCount(qint64 count) override;
    void addLeftOutCount(qint64 count) override;
    void setRunPhase(RunPhase phase) override;
    void setMetadataProgress(qint64 done, qint64 total) override;
    void setMetadataDone() override;
    void appendPreviewRows(const QList<PlanRow> &rows) override;
    void markPreviewRowFailed(const QString &source) override;
    void markPreviewRowUndone(const QString &source) override;
    void finishRun(bool cancelled, qint64 bytes, double elapsedSeconds, const QString &note = {}) override;
    void setSavedUndoManifest(const QString &path) override { m_savedUndoManifest = path; }

    // Set by startJob() and cleared once a job's end is published.
    void setIsRunning(bool running);
    // The reset at the start of a run: empties the log, the preview and the
    // results (the failed, placed, not-sorted and left-out counts included),
    // sets "Scanning..." and the phase
    // scanning. Leaves isRunning, the rename rules and the log buffer alone:
    // lines buffered before the reset appear after it.
    void resetRunState();
    // Empties the results of the shown run and sets shownRunUndone.
    void markShownRunUndone();
    // Empties the plan rows, duplicates and counts (the part of
    // resetRunState() that a run's results are).
    void clearRunResults();

    void publishLogLines(const QStringList &batch);
    void armLogFlushTimer();
    void jobEnded(const std::shared_ptr<Job> &job);
    std::shared_ptr<EngineLink> link() const { return m_link; }

    // Published state (GUI thread only).
    bool m_isRunning = false;
    bool m_previewRowsCapped = false;
    qint64 m_totalFilesScanned = 0;
    double m_progress = 0;
    QString m_statusText;
    QStringList m_logLines;
    QList<PlanRow> m_previewRows;
    // The position of each published plan row by its source, and the sources
    // that failed before their row was published (marked as it arrives).
    QHash<QString, qsizetype> m_previewRowBySource;
    QSet<QString> m_failedBeforeShown;
    MediaBreakdown m_mediaBreakdown;
    QSet<QString> m_duplicateDestPaths;
    QList<DuplicateGroup> m_duplicateGroups;
    LibraryStats m_libraryStats;
    IntegrityReport m_integrityReport;
    qint64 m_verifyFailures = 0;
    qint64 m_rawJpegPairs = 0;
    qint64 m_bytesProcessed = 0;
    double m_bytesPerSecond = 0;
    qint64 m_failedCount = 0;
    qint64 m_placedCount = 0;
    qint64 m_notSortedCount = 0;
    qint64 m_leftOutCount = 0;
    RunPhase m_runPhase = RunPhase::idle;
    std::optional<RunInputs> m_runInputs;
    QString m_savedUndoManifest;
    QString m_runNote;
    bool m_shownRunUndone = false;
    // An undo of the run whose results are shown is under way (its rows
    // follow what it puts back).
    bool m_undoingShownRun = false;

    // GUI thread only.
    QList<FolderRenameRule> m_renameRules;
    std::shared_ptr<Job> m_currentJob;
    QList<QFuture<RunEstimate>> m_estimates; // cancelled when the engine goes away

    // The worker: one thread, jobs strictly one after another.
    std::unique_ptr<QThreadPool> m_worker;
    std::shared_ptr<EngineLink> m_link;

    int m_logFlushDelayMs = logFlushDelayMs;
    QMutex m_logMutex;
    // State below is protected by m_logMutex.
    QStringList m_logBuffer;
    bool m_logFlushPending = false;
};
