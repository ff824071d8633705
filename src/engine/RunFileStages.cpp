// Stages 8 to 12 of a run: RAW+JPEG pairing and sidecars, the ExifTool
// batches, the per-file loop (decision, plan rows, copy or move) and the end
// of the run (duplicates, reports, undo manifest, summary).
//
// Until those stages are built the run ends here, right after the integrity
// check, the way it ends after an empty per-file loop: the final status and
// the release of the folder accesses. Replace this body with the stages.

#include "RunStages.h"

#include "RunContext.h"

void performFileStages(RunContext &run)
{
    run.flushLog();
    run.postFinish(run.isCancelled(), 0);
    run.releaseAccesses();
}
