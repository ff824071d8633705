// Placeholder until the duplicate detection is built: no groups, no reports.

#include "DuplicateStages.h"

void runDuplicateStages(RunContext &, RunLoopState &)
{
}
