#pragma once
// The duplicate handling at the end of a run that was not cancelled, on the
// run's worker thread.

class RunContext;
struct RunLoopState;

// Exact duplicates from state.sourceDigests and their dates (groups
// logged and published, then the report of a dry run or the duplicate action
// of a real run, touching only files in state.placedFiles), then, when
// usePerceptualHash is on and state.perceptualHashPaths holds a hash, the
// near-duplicates. Fills state.duplicateDestPaths with the set it published,
// sets the statistics' duplicateCount (extra copies in exact groups) and
// nearDupCount (near-duplicate pairs) and publishes the statistics again.
// Every placed file the duplicate action moves or removes is written to the
// journal and changed in state.manifest, so that an undo reverses the action;
// in a move run a duplicate that "skip" would remove goes back to its source
// instead. Returns whether state.manifest changed; never throws.
bool runDuplicateStages(RunContext &run, RunLoopState &state);
