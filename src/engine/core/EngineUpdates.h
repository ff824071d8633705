#pragma once
// What a job may change of the engine's published state. The engine
// implements this privately: a job reaches it only through
// JobContext::post(), which applies each update on the GUI thread in the
// order posted, and a window, which holds the engine itself, can read the
// published state but never write it. Every setter emits the engine's change
// signal of its field.

#include "FileName.h"
#include "Records.h"

#include <QList>
#include <QSet>
#include <QString>

// Where a run stands, for windows that show its stages. A run goes
// scanning -> checkingIntegrity (local storage) -> readingMetadata (when
// ExifTool reads are asked for) -> planning (the per-file loop of a dry
// run) or copying (the per-file loop of a real run, copy or move mode)
// -> finishing (undo manifest, duplicates, reports) -> done or
// cancelled. A run that finds no file goes from scanning to done. idle
// before the first run and while an undo runs.
enum class RunPhase {
    idle,
    scanning,
    checkingIntegrity,
    readingMetadata,
    planning,
    copying,
    finishing,
    done,
    cancelled,
};

// The decision text of the plan rows of the sidecars that go with the photo
// at `photo` ("sidecar of IMG_1.CR2"). A run publishes those rows right
// after the photo's row; they read FAILED with it.
inline QString sidecarDecision(const QString &photo)
{
    return QStringLiteral("sidecar of ") + lastPathComponent(photo);
}
// Whether a plan row's decision is that of a sidecar going with its photo:
// such rows are counted apart from the files.
inline bool isSidecarDecision(const QString &decision)
{
    return decision.startsWith(QLatin1String("sidecar of "));
}

class EngineUpdates
{
public:
    // ---- GUI thread only ---------------------------------------------------
    virtual void setStatusText(const QString &text) = 0;
    virtual void setProgress(double progress) = 0;
    virtual void setTotalFilesScanned(qint64 count) = 0;
    virtual void setMediaBreakdown(const MediaBreakdown &breakdown) = 0;
    virtual void setDuplicateDestPaths(const QSet<QString> &paths) = 0;
    virtual void setDuplicateGroups(const QList<DuplicateGroup> &groups) = 0;
    virtual void setLibraryStats(const LibraryStats &stats) = 0;
    virtual void setIntegrityReport(const IntegrityReport &report) = 0;
    virtual void setRawJpegPairs(qint64 count) = 0;
    virtual void setBytesProcessed(qint64 bytes) = 0;
    virtual void setBytesPerSecond(double rate) = 0;
    virtual void incrementVerifyFailures() = 0;
    // Adds to the run's failed files; nothing for 0.
    virtual void addFailedCount(qint64 count) = 0;
    // The run's files put in place so far (see OrganizerEngine::placedCount()).
    virtual void setPlacedCount(qint64 count) = 0;
    // Adds to the run's files that are never sorted (links, special files,
    // names that are not UTF-8) / left out because their kind is off;
    // nothing for 0.
    virtual void addNotSortedCount(qint64 count) = 0;
    virtual void addLeftOutCount(qint64 count) = 0;
    virtual void setRunPhase(RunPhase phase) = 0;

    // The metadata stage's updates: "Reading EXIF metadata… done/total" with
    // progress done / total × 0.15 (nothing when total < 1), and
    // "EXIF complete. Processing files…" with progress 0.15.
    virtual void setMetadataProgress(qint64 done, qint64 total) = 0;
    virtual void setMetadataDone() = 0;

    // Appends plan rows in order until the preview holds its maximum; rows
    // that do not fit are dropped for good and set previewRowsCapped.
    virtual void appendPreviewRows(const QList<PlanRow> &rows) = 0;
    // The file at `source` failed after its plan row was made: its row's
    // action becomes "FAILED->" and the destination, and so do the rows of
    // the sidecars that were to go with it (they stay where they are). A row
    // not published yet is marked as it arrives; nothing for a row that is
    // never published.
    virtual void markPreviewRowFailed(const QString &source) = 0;
    // An undo put the file at `source` back (its copy removed, or the file
    // moved back): while that undo is of the run whose rows are shown, the
    // file's row reads "UNDONE->" and the destination, and a photo no longer
    // counts as placed. Nothing for any other undo or row.
    virtual void markPreviewRowUndone(const QString &source) { Q_UNUSED(source) }

    // The final values of a run: the final status ("Done" or "Cancelled",
    // with what failed or was passed over, then " — " and `note` when one is
    // given; see OrganizerEngine::finalStatusText()), the phase done or
    // cancelled, progress 1.0 unless cancelled, the bytes handled and the
    // rate (0 when elapsed <= 0). Leaves isRunning alone.
    virtual void finishRun(bool cancelled, qint64 bytes, double elapsedSeconds, const QString &note = {}) = 0;

    // The path of the undo manifest the run saved (the watch learns from it
    // what its own run sorted). Reset to empty when a run starts.
    virtual void setSavedUndoManifest(const QString &path) { Q_UNUSED(path) }

    // ---- Any thread ----------------------------------------------------------
    // The activity log: buffers one line / hands the buffered lines to the
    // GUI thread now (see OrganizerEngine::appendLog()).
    virtual void appendLog(const QString &line) = 0;
    virtual void flushLog() = 0;

protected:
    EngineUpdates() = default;
    ~EngineUpdates() = default;
    EngineUpdates(const EngineUpdates &) = delete;
    EngineUpdates &operator=(const EngineUpdates &) = delete;
};
