// The end of a run: undo manifest, duplicates and plan CSV unless the run
// was cancelled, then for every run the performance summary and the final
// status, and for a finished run the completion notification.

#include "CompletionNotification.h"
#include "DuplicateStages.h"
#include "OrganizerEngine.h"
#include "PlanCsv.h"
#include "RunContext.h"
#include "RunFileStages.h"
#include "RunLoopState.h"
#include "RunSummary.h"

#include <QDir>

void runEndStage(RunContext &run, RunLoopState &state, PlanCsvSpool *planCsv)
{
    const Options &options = run.options();
    if (state.cancelled) {
        // The manifest of a cancelled run is dropped with it, entries and all.
        run.log(QStringLiteral("Cancelled before post-processing."));
    } else {
        if (!options.dryRun && !state.manifest.entries.isEmpty()) {
            if (const std::optional<QString> name = OrganizerEngine::writeUndoManifest(state.manifest, run.dest))
                run.log(QStringLiteral("Undo manifest saved: ") + *name);
            else
                run.log(QStringLiteral("✗ Could not save undo manifest in ") + run.dest);
        }
        runDuplicateStages(run, state);
        if (options.dryRun && planCsv) {
            const QString path = QDir(run.dest).filePath(QStringLiteral("_preview_plan.csv"));
            if (planCsv->commit(path))
                run.log(QStringLiteral("Preview plan written: ") + path);
        }
    }

    RunSummaryFigures figures;
    figures.filesProcessed = state.filesProcessed;
    figures.fileCount = state.fileCount;
    figures.bytesReached = state.bytesReached;
    figures.elapsedSeconds = state.loopClock.isValid() ? double(state.loopClock.nsecsElapsed()) / 1e9 : 0.0;
    figures.storageIsNetwork = options.storageIsNetwork;
    figures.stats = state.stats;
    for (const QString &line : performanceSummaryLines(figures))
        run.log(line);
    if (!state.duplicateDestPaths.isEmpty())
        run.log(QStringLiteral("  Duplicates found:   %1").arg(state.duplicateDestPaths.size()));
    if (state.verifyFailures >= 1)
        run.log(QStringLiteral("  Verify failures:    %1").arg(state.verifyFailures));
    run.log(summarySeparator());
    run.log(QString());
    run.flushLog();

    const bool cancelled = state.cancelled;
    const qint64 bytes = state.bytesReached;
    const double elapsed = figures.elapsedSeconds;
    run.post([=](OrganizerEngine &engine) { engine.finishRun(cancelled, bytes, elapsed); });

    if (!cancelled)
        postCompletionNotification(state.fileCount, options.dryRun);
    run.releaseAccesses();
}
