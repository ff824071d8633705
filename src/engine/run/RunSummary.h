#pragma once
// The texts of a run's end: byte counts and durations in short form and the
// performance summary with its breakdowns. Pure texts; any thread.

#include "Records.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// Decimal units, as the windows use them (1 KB = 1,000 bytes): "999 B",
// "1.5 KB", "1.0 MB", "5.00 GB" (no larger unit: 2 TB gives "2000.00 GB");
// counts of 999 and below, negative ones included, are plain bytes.
QString formatBytes(std::int64_t bytes);

// Whole seconds, cut toward zero: "59s", "2m 05s", "1h 02m 05s". A value that
// is not a number counts as 0.
QString formatElapsed(double seconds);

// What the summary is made from.
struct RunSummaryFigures {
    std::int64_t filesProcessed = 0;
    std::int64_t fileCount = 0;
    std::int64_t bytesReached = 0;
    double elapsedSeconds = 0;
    bool storageIsNetwork = false;
    LibraryStats stats;
};

// The summary lines from the empty line before the first separator to the
// storage mode, then, when the statistics count a file, the date-source and
// file-type breakdowns (largest counts first; equal counts by key; at most
// 10 file types).
QStringList performanceSummaryLines(const RunSummaryFigures &figures);

// The separators of the summary: 43 times "═" and 43 times "─".
QString summarySeparator();
QString summaryThinSeparator();
