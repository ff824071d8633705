#pragma once
// The pre-run forecast: a quick walk that counts files and bytes, and fixed
// per-file costs for the options in use. OrganizerEngine::estimateRun() runs
// the walk off the GUI thread.

#include "Options.h"
#include "Records.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// Walks `sources` and forecasts a run over them: the files a run would take
// (regular files of the kinds the options include; junk names, links and
// special files left out), their bytes and estimatedSeconds(). Any thread.
// `isCancelled`, when given, is asked between items; the walk then ends with
// what it has counted. Writes nothing, never fails: an unreadable folder
// counts as empty.
RunEstimate computeEstimate(const QStringList &sources, const Options &options,
                            const std::function<bool()> &isCancelled = {});

// The forecast for a counted walk, from this engine's measured costs: per
// file the decision, plus the ExifTool reads when either is on, plus the
// copy in a real run; per byte the copy (with its digests) in a real run, or
// the sources' digests in a dry run that hashes for duplicates.
double estimatedSeconds(std::int64_t fileCount, std::int64_t totalBytes, const Options &options);

// "59s", "3m 05s", "1h 01m" (seconds truncated toward zero); "—" for a
// value that is not finite.
QString formatEstimate(double seconds);
