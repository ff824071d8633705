#pragma once
// The stages of a run after the integrity check, in the order in which
// performFileStages() runs them on the run's worker thread.

#include <QString>
#include <QtGlobal>

class PlanCsvSpool;
class RunContext;
struct RunLoopState;

// RAW+JPEG pairing and sidecars (when keepRawJpegPairs or moveSidecars is
// on): fills state.rawJpegPairs and state.sidecars (and, with keepRawJpegPairs,
// the decisions' twins), publishes the pair count and logs the found-pairs
// line.
void runPairingStage(RunContext &run, RunLoopState &state);

// The "Total files: " line, the loop clock, the undo manifest under
// construction, the decision context and, when asked, the ExifTool batches
// with their statuses and their summary line. The batches are read while the
// loop goes on (see waitForExifReadings()); the log lines written meanwhile
// are held and follow the summary line, so that the log reads as if the
// reads had ended first.
void runLoopSetUp(RunContext &run, RunLoopState &state);

// Makes sure the ExifTool readings of `path`, the file at `index` of the
// run's list, and of its RAW+JPEG twins are in the decision context before
// it is decided; ends the reads when all are in (see endExifReads()).
void waitForExifReadings(RunContext &run, RunLoopState &state, qsizetype index, const QString &path);

// Waits for the ExifTool reads still under way, writes their summary lines
// and then the lines held meanwhile. Nothing when no reads are under way.
void endExifReads(RunContext &run, RunLoopState &state);

// Drops the ExifTool readings of the files before `end` of the run's list,
// which the loop has decided or passed over: a decided file's reading is not
// looked at again (a RAW+JPEG twin decided before is known by its chosen
// date). Nothing while reads are under way, whose summary counts the
// readings. The maps are made smaller each time they have lost a quarter of
// their entries, so that the room of the readings goes to the destinations
// the loop adds.
void forgetExifReadings(const RunContext &run, RunLoopState &state, qsizetype end);

// Whether the loop may begin before the ExifTool reads have ended (on unless
// a test turned it off to compare a run without the overlap), and how many
// held lines make it wait for their end (0: the default of a few MB).
void setExifReadsOverlapLoop(bool overlap, qsizetype mostHeld = 0);

// The time limit of each ExifTool process of a run's reads, in seconds, in
// place of those of local and network storage (0: those again). For tests,
// whose fake tool gets stuck on purpose.
void setExifReadTimeOut(double seconds);
// How many ExifTool processes the reads of a run keep going at once, and how
// many files each reads; 0 leaves the figure to the run (the cores, and
// chunks sized to the number of files). Tests hold a run's reads to small
// chunks read one after another.
void setExifReadChunking(int processes, int chunkSize);

// The per-file loop: decision, collision guard, statistics, plan rows (also
// into `planCsv` when given), the duplicate maps, then the dry-run line or the
// file action. Ends with the last plan rows, a log flush and the statistics.
void runFileLoop(RunContext &run, RunLoopState &state, PlanCsvSpool *planCsv);

// The end of the run: undo manifest, duplicate stages and plan CSV (unless
// cancelled), the performance summary, the final status, the completion
// notification (unless cancelled) and the release of the folder accesses.
void runEndStage(RunContext &run, RunLoopState &state, PlanCsvSpool *planCsv);
