#include "RunEstimation.h"

#include "DirectoryWalk.h"
#include "FileName.h"
#include "ScopedAccess.h"
#include "SourceScan.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Per-file costs in whole milliseconds, so that sums are exact.
constexpr std::int64_t baseCostMs = 50;
constexpr std::int64_t exifToolCostMs = 80;
constexpr std::int64_t nameDatesCostMs = 5;
constexpr std::int64_t monthWordsCostMs = 2;
constexpr std::int64_t hashCostMs = 30;
constexpr double copyBytesPerSecond = 120'000'000.0;

} // namespace

double estimatedSeconds(std::int64_t fileCount, std::int64_t totalBytes, const Options &options)
{
    std::int64_t perFileMs = baseCostMs;
    if (options.useExifToolForImages || options.useExifToolForVideo)
        perFileMs += exifToolCostMs;
    if (options.parseNameDates)
        perFileMs += nameDatesCostMs;
    if (options.parseMonthWords)
        perFileMs += monthWordsCostMs;
    if (options.computeHashForDuplicates)
        perFileMs += hashCostMs;
    double seconds = double(perFileMs * fileCount) / 1000.0;
    if (!options.dryRun)
        seconds += double(totalBytes) / copyBytesPerSecond;
    return seconds;
}

RunEstimate computeEstimate(const QStringList &sources, const Options &options, const std::function<bool()> &isCancelled)
{
    RunEstimate estimate;
    // A source given twice, or inside another, is walked as the run's scan
    // walks it, so that each file counts once, as the run sorts it once.
    SourceOverlap overlap(sources);
    WalkHandlers handlers;
    handlers.entry = [&](const WalkEntry &entry) {
        if (entry.type != WalkEntry::Type::regular)
            return;
        if (isJunkItem(entry.name.toLower(), pathExtensionLower(entry.name)))
            return;
        ++estimate.fileCount;
        estimate.totalBytes += entry.size;
    };
    handlers.stop = isCancelled;
    handlers.skipFolder = [&overlap](const QString &folder) {
        return overlap.skip(folder) != SourceOverlap::Skip::none;
    };
    for (qsizetype index = 0; index < sources.size(); ++index) {
        if (isCancelled && isCancelled())
            break;
        if (overlap.coveringSource(index))
            continue;
        const QString &source = sources.at(index);
        const bool access = ScopedAccess::start(source);
        walkTree(source, handlers);
        if (access)
            ScopedAccess::stop(source);
        overlap.noteWalked(index);
    }
    estimate.estimatedSeconds = estimatedSeconds(estimate.fileCount, estimate.totalBytes, options);
    return estimate;
}

QString formatEstimate(double seconds)
{
    if (!std::isfinite(seconds))
        return QStringLiteral("—");
    // Whole seconds, cut toward zero; values beyond the 64-bit range are held at its ends.
    constexpr double limit = 9.2e18;
    const std::int64_t s = static_cast<std::int64_t>(std::trunc(std::clamp(seconds, -limit, limit)));
    if (s <= 59)
        return QString::number(s) + QLatin1Char('s');
    if (s <= 3599)
        return QString::asprintf("%lldm %02llds", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
    return QString::asprintf("%lldh %02lldm", static_cast<long long>(s / 3600),
                             static_cast<long long>((s % 3600) / 60));
}
