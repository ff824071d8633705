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
    hooks.publish = [&run](const QSet<QString> &paths, const QList<DuplicateGroup> &groups) {
        run.post([paths, groups](EngineUpdates &engine) {
            engine.setDuplicateDestPaths(paths);
            engine.setDuplicateGroups(groups);
        });
    };
    hooks.relocated = [&state, &changed](const QString &from, const QString &to) {
        if (state.journal)
            state.journal->noteRelocated(from, to);
        const qsizetype at = newestEntryAt(state.manifest.entries, from);
        if (at >= 0)
            state.manifest.entries[at].destination = to;
        state.placedFiles.insert(to, state.placedFiles.take(from));
        changed = true;
    };
    hooks.dropped = [&state, &changed](const QString &path) {
        if (state.journal)
            state.journal->noteDropped(path);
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
    const Options &options = run.options();
    const DuplicateFindings findings = reportDuplicates(state.sourceDigests, state.destinationDates,
                                                        state.placedFiles, options, run.dest, hooks);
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
