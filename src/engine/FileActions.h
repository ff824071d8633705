#pragma once
// The real-run action for one decided file: copy or move into place with
// the conflict policy, then (copy mode) verification and the post-copy steps.

class RunContext;
struct RunLoopState;
struct TaggedFile;
struct DecisionResult;

// Carries out one file of a real run (never called in a dry run).
// `decision.finalDest` is the file's destination after the loop's collision
// guard. Appends to state.manifest.entries and state.placedFiles for a file
// put in place, raises state.verifyFailures (and posts the published counter)
// on a failed verification, and reports every change inside a source folder
// to state.decisionContext.siblingYears. Never throws; failures become log
// lines.
void performFileAction(RunContext &run, RunLoopState &state, const TaggedFile &file, const DecisionResult &decision);
