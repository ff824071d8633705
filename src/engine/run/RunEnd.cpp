// The end of a run: undo manifest, duplicates and plan CSV unless the run
// was cancelled, then for every run the performance summary and the final
// status, and for a finished run the completion notification.

#include "CompletionNotification.h"
#include "DestinationWrite.h"
#include "DuplicateStages.h"
#include "EngineUpdates.h"
#include "PlanCsv.h"
#include "RecordProvenance.h"
#include "RunContext.h"
#include "RunFileStages.h"
#include "RunJournal.h"
#include "RunLoopState.h"
#include "RunSummary.h"
#include "UndoManifestFiles.h"

#include <QDir>

namespace {

// The dry run's plan, "_preview_plan.csv" in the destination; never through
// a link or other non-regular file at that name (that is left alone and the
// plan goes under another name, with a "⚠" line). False (with a "✗" line)
// when it could not be written.
bool writePlanCsvReport(const RunContext &run, const RunLoopState &state, PlanCsvSpool &planCsv)
{
    const QString name = QStringLiteral("_preview_plan.csv");
    const std::optional<DestinationFile::Placed> placed =
        planCsv.commit(destinationFolder(state.placement.roots, run.dest), name);
    if (!placed) {
        run.log(QStringLiteral("✗ Could not write the preview plan ") + name + QStringLiteral(" in ") + run.dest);
        return false;
    }
    if (placed->wishedNameTaken)
        run.log(nameLeftAloneLine(name, placed->name));
    run.log(QStringLiteral("Preview plan written: ") + QDir(run.dest).filePath(placed->name));
    return true;
}

} // namespace

void runEndStage(RunContext &run, RunLoopState &state, PlanCsvSpool *planCsv)
{
    const Options &options = run.options();
    if (!state.cancelled)
        run.postPhase(RunPhase::finishing);
    // Every real run that placed a file leaves its manifest, also when it was
    // cancelled: its files are where the run put them.
    std::optional<QString> manifestName;
    bool planWritten = true;
    // Whether the manifest on disk holds everything the run did; until then
    // the journal is the run's only full record.
    bool manifestComplete = false;
    // A manifest this account's records do not vouch for (the records
    // folder full or gone): its undo takes it for a file from elsewhere.
    bool manifestNotNoted = false;
    const auto saveManifest = [&] {
        // Never into a folder that took the place of a destination that is
        // gone: the journal, which went with the destination, keeps the record.
        if (options.dryRun || state.manifest.entries.isEmpty() || !state.placement.destinationStands())
            return;
        // Always under a name nothing held before: a run ending in the same
        // second as another never replaces that run's manifest.
        bool noted = false;
        // The journal hears of the manifest before it takes its name: a run
        // killed before it noted the name still has one manifest, not a
        // second one written from its journal.
        const auto announce = [&state](const QString &stampedName, const QString &sha256) {
            if (state.journal)
                (void)state.journal->noteManifestDue(stampedName, sha256);
        };
        manifestName = writeUndoManifest(state.manifest, destinationFolder(state.placement.roots, run.dest), &noted,
                                         announce);
        manifestComplete = manifestName.has_value();
        if (manifestName) {
            run.log(QStringLiteral("Undo manifest saved: ") + *manifestName);
            manifestNotNoted = !noted;
            if (!noted)
                run.log(QStringLiteral("⚠ Could not note ") + *manifestName
                        + QStringLiteral(" as this run's own in this account's records (")
                        + RecordProvenance::recordsFolder()
                        + QStringLiteral("): its undo will ask to confirm the folders it names, as for a file "
                                         "from elsewhere"));
            if (state.journal)
                (void)state.journal->noteManifestSaved(*manifestName);
        } else {
            run.log(QStringLiteral("✗ Could not save undo manifest in ") + run.dest);
        }
    };
    if (state.cancelled) {
        run.log(QStringLiteral("Cancelled before post-processing."));
        saveManifest();
    } else {
        saveManifest();
        // The duplicate actions move or remove placed files: the manifest
        // follows them, so that an undo reverses them too.
        if (runDuplicateStages(run, state) && manifestName) {
            manifestComplete =
                rewriteUndoManifest(state.manifest, destinationFolder(state.placement.roots, run.dest), *manifestName)
                    .has_value();
            if (!manifestComplete)
                run.log(QStringLiteral("✗ Could not update undo manifest ") + *manifestName);
        }
        // A plan is never put where the destination was (the mount point
        // of a drive not plugged in).
        if (options.dryRun && planCsv)
            planWritten = run.reportsNotWritable.isEmpty() && writePlanCsvReport(run, state, *planCsv);
    }
    if (manifestName && manifestComplete) {
        const QString saved = QDir(run.dest).filePath(*manifestName);
        run.post([saved](EngineUpdates &engine) { engine.setSavedUndoManifest(saved); });
    }
    // Whether what the run placed can be undone from a record on the disk:
    // the manifest, or else the journal it leaves (whole) for the next run.
    bool recorded = options.dryRun || state.manifest.entries.isEmpty() || manifestComplete;
    if (state.journal) {
        if (manifestComplete || state.manifest.entries.isEmpty())
            state.journal->discard();
        else
            recorded = state.journal->flush();
        // Otherwise the journal stays: it is the only full record of the
        // run's files, and the next run into this destination writes the
        // manifest.
        state.journal.reset();
    }
    QStringList notes;
    if (!state.stopReason.isEmpty())
        notes.append(QStringLiteral("stopped: ") + state.stopReason);
    if (!recorded)
        notes.append(QStringLiteral("no undo record saved"));
    else if (manifestNotNoted)
        notes.append(QStringLiteral("undo manifest not noted as this account's own: its undo asks to confirm "
                                    "the folders it names"));
    if (!planWritten)
        notes.append(run.reportsNotWritable.isEmpty()
                         ? QStringLiteral("preview plan not written")
                         : QStringLiteral("preview plan not written: ") + run.reportsNotWritable);
    if (run.leftForLaterFiles >= 1)
        notes.append(QStringLiteral("%1 left for later (still being written)").arg(run.leftForLaterFiles));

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
    if (state.stripFailures >= 1)
        run.log(QStringLiteral("  Strip failures:     %1").arg(state.stripFailures));
    if (state.alreadySorted >= 1)
        run.log(QStringLiteral("  Already sorted:     %1").arg(state.alreadySorted));
    if (run.failedFiles >= 1)
        run.log(QStringLiteral("  Failed files:       %1").arg(run.failedFiles));
    if (run.notSortedFiles >= 1)
        run.log(QStringLiteral("  Not sorted:         %1").arg(run.notSortedFiles));
    if (run.leftOutFiles >= 1)
        run.log(QStringLiteral("  Left out:           %1").arg(run.leftOutFiles));
    if (run.leftForLaterFiles >= 1)
        run.log(QStringLiteral("  Left for later:     %1").arg(run.leftForLaterFiles));
    run.log(summarySeparator());
    run.log(QString());
    run.flushLog();

    const bool cancelled = state.cancelled;
    const qint64 bytes = state.bytesReached;
    const double elapsed = figures.elapsedSeconds;
    const QString note = notes.join(QStringLiteral("; "));
    const qint64 placed = state.placedCount;
    // A cancelled run keeps the share of its files it finished, not the
    // last published step of the progress.
    const double done = state.fileCount > 0 ? double(state.filesProcessed) / double(state.fileCount) : 0.0;
    run.post([=](EngineUpdates &engine) {
        engine.setPlacedCount(placed);
        if (cancelled)
            engine.setProgress(done);
        engine.finishRun(cancelled, bytes, elapsed, note);
    });

    if (!cancelled)
        postCompletionNotification(state.fileCount, options.dryRun, run.failedFiles);
    run.releaseAccesses();
}
