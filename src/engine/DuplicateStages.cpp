// The duplicate handling at the end of a run: the run's maps handed to the
// exact-duplicate and near-duplicate steps, their lines sent to the run's
// log and the groups posted to the published state.

#include "DuplicateStages.h"

#include "DuplicateDetection.h"
#include "OrganizerEngine.h"
#include "RunContext.h"
#include "RunLoopState.h"

void runDuplicateStages(RunContext &run, RunLoopState &state)
{
    DuplicateHooks hooks;
    hooks.log = [&run](const QString &line) { run.log(line); };
    hooks.publish = [&run](const QSet<QString> &paths, const QList<DuplicateGroup> &groups) {
        run.post([paths, groups](OrganizerEngine &engine) {
            engine.setDuplicateDestPaths(paths);
            engine.setDuplicateGroups(groups);
        });
    };
    const Options &options = run.options();
    const DuplicateFindings findings = reportDuplicates(state.sourceDigests, state.destinationDates,
                                                        state.placedFiles, options, run.dest, hooks);
    state.duplicateDestPaths = findings.duplicatePaths;

    if (options.usePerceptualHash && !state.perceptualHashPaths.isEmpty())
        reportNearDuplicates(state.perceptualHashPaths, options.perceptualHashThreshold, run.dest, options.dryRun,
                             hooks);
}
