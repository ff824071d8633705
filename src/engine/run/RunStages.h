#pragma once
// The body of a run and its stages, in the order in which they execute on
// the worker thread. Every published change goes through the context's
// post(), every log line through its log().
//
//   1  folder access                       performRun (RunStart.cpp)
//   2  reset of the published state        startRun, with isRunning
//   3  diagnostic lines                    performRun
//   4  scan with resume and kind filters   runScanStage (RunStart.cpp)
//   5  an empty file list ends the run     performRun
//   6  breakdown by kind, file count       performRun
//   7  integrity check (local storage)     runIntegrityStage (RunStart.cpp)
//   8-12  pairing, ExifTool batches, the per-file loop and the end of the
//         run (reports, undo manifest, summary, finishRun)
//                                          performFileStages
//
// isRunning is set by startRun() (after the reset, in the same step on the
// GUI thread) before the body begins and cleared after the
// body has returned and its last change has been published; the folder
// accesses are released by the context when the body has not done so.

class RunContext;

// The whole run. Returns when the run has ended, normally, cancelled or early.
void performRun(RunContext &run);

// Stage 4: fills run.sizeMap (until the loop keeps only run.fileSizes),
// run.files and run.kindCounts; counts the items it cannot read as failed
// files.
void runScanStage(RunContext &run);

// Stage 7: the integrity check and its log lines, or the skip line on
// network storage.
void runIntegrityStage(RunContext &run);

// Stages 8 to 12, entered with a non-empty file list after the integrity
// check (which may have seen a cancellation: the loop tests for it first).
// They end with run.postFinish() and run.releaseAccesses().
void performFileStages(RunContext &run);
