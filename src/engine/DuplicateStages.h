#pragma once
// The duplicate handling at the end of a run that was not cancelled.

class RunContext;
struct RunLoopState;

// Exact duplicates from state.sourceDigests and state.destinationDates (groups
// logged and published, then the report of a dry run or the duplicate action
// of a real run, touching only files in state.placedFiles), then, when
// usePerceptualHash is on and state.perceptualHashPaths holds a hash, the
// near-duplicates. Fills state.duplicateDestPaths with the set it published.
// Returns when everything is done; never throws.
void runDuplicateStages(RunContext &run, RunLoopState &state);
