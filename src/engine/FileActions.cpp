// Placeholder until the copy and move step is built: a real run plans every
// file and leaves it where it is.

#include "FileActions.h"

void performFileAction(RunContext &, RunLoopState &, const TaggedFile &, const DecisionResult &)
{
}
