// The duplicate handling at the end of a run: the run's maps handed to the
// exact-duplicate and near-duplicate steps, their lines sent to the run's
// log and the groups posted to the published state.

#include "DuplicateStages.h"

#include "DuplicateDetection.h"
#include "EngineUpdates.h"
#include "RunContext.h"
#include "RunJournal.h"
#include "RunLoopState.h"

bool runDuplicateStages(RunContext &run, RunLoopState &state)
{
    bool changed = false;
    DuplicateHooks hooks;
    hooks.log = [&run](const QString &line) { run.log(line); };
    hooks.roots = state.placement.roots;
    hooks.writesReports = run.reportsNotWritable.isEmpty();
    hooks.publish = [&run](const QSet<QString> &paths, const QList<DuplicateGroup> &groups) {
        run.post([paths, groups](EngineUpdates &engine) {
            engine.setDuplicateDestPaths(paths);
            engine.setDuplicateGroups(groups);
        });
    };
    // Each move or removal is announced to the journal first, with the
    // file's inode, so that a run killed right after it can be settled.
    hooks.relocating = [&state](const QString &from, const QString &to) {
        if (!state.journal)
            return true;
        const std::optional<DiskIdentity> identity = diskIdentityOf(from);
        return identity && state.journal->noteRelocating(from, to, *identity);
    };
    hooks.dropping = [&state](const QString &path) {
        if (!state.journal)
            return true;
        const std::optional<DiskIdentity> identity = diskIdentityOf(path);
        return identity && state.journal->noteDropping(path, *identity);
    };
    hooks.relocated = [&state, &changed](const QString &from, const QString &to) {
        if (state.journal)
            (void)state.journal->noteRelocated(from, to);
        const qsizetype at = newestEntryAt(state.manifest.entries, from);
        if (at >= 0)
            state.manifest.entries[at].destination = to;
        state.placedFiles.rename(from, to);
        changed = true;
    };
    hooks.dropped = [&state, &changed](const QString &path) {
        if (state.journal)
            (void)state.journal->noteDropped(path);
        const qsizetype at = newestEntryAt(state.manifest.entries, path);
        if (at >= 0)
            state.manifest.entries.removeAt(at);
        state.placedFiles.remove(path);
        --state.placedCount;
        changed = true;
    };
    hooks.origin = [&state](const QString &path) -> std::optional<QString> {
        const qsizetype at = newestEntryAt(state.manifest.entries, path);
        if (at < 0 || state.manifest.entries.at(at).op != UndoEntry::OpType::move)
            return std::nullopt;
        return state.manifest.entries.at(at).source;
    };
    // Into a destination that is gone (another folder may stand at its path)
    // the groups are only reported: no file is moved or removed.
    Options options = run.options();
    if (!state.placement.destinationStands())
        options.duplicateAction = DuplicateAction::log;
    QHash<QString, QDateTime> dates = state.sourceDigests.datesOfShared();
    for (auto it = state.destinationDates.cbegin(); it != state.destinationDates.cend(); ++it)
        dates.insert(it.key(), it.value());
    const DuplicateFindings findings =
        reportDuplicates(state.sourceDigests, dates, state.placedFiles, options, run.dest, hooks);
    state.duplicateDestPaths = findings.duplicatePaths;
    qint64 extraCopies = 0;
    for (const DuplicateGroup &group : findings.groups)
        extraCopies += group.duplicates.size();

    qint64 nearPairs = 0;
    if (options.usePerceptualHash && !state.perceptualHashPaths.isEmpty())
        nearPairs = reportNearDuplicates(state.perceptualHashPaths, options.perceptualHashThreshold, run.dest,
                                         options.dryRun, hooks)
                        .size();

    // The statistics the loop published, completed with what was found here.
    state.stats.duplicateCount = extraCopies;
    state.stats.nearDupCount = nearPairs;
    run.post([stats = state.stats](EngineUpdates &engine) { engine.setLibraryStats(stats); });
    return changed;
}
