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

// Walks `sources` and forecasts a run over them: the files a run would look
// at (junk names left out), their bytes and estimatedSeconds(). Any thread.
// `isCancelled`, when given, is asked between items; the walk then ends with
// what it has counted. Writes nothing, never fails: an unreadable folder
// counts as empty.
RunEstimate computeEstimate(const QStringList &sources, const Options &options,
                            const std::function<bool()> &isCancelled = {});

// The forecast for a counted walk: fixed per-file costs summed in whole
// milliseconds, plus copy time at 1.2e8 bytes/s unless it is a dry run.
double estimatedSeconds(std::int64_t fileCount, std::int64_t totalBytes, const Options &options);

// "59s", "3m 05s", "1h 01m" (seconds truncated toward zero); "—" for a
// value that is not finite.
QString formatEstimate(double seconds);
