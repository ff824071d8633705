/*
 * Turns library statistics into the summary card texts and the bar sections, and supplies the
 * percent and bar-width arithmetic the bars use. Every section's longest bar is scaled to the
 * largest count in its whole map, including rows cut off by the limit.
 */
#include "LibraryStatsRules.h"

#include "ByteSize.h"

#include <algorithm>
#include <cmath>

namespace {

// The section's rows: by count from largest (equal counts keep the map's
// ascending key order) or by key, then cut to `limit` (negative: all).
StatSection section(const char *icon, const char *title, const char *color, const QMap<QString, std::int64_t> &map,
                    bool byCount, qsizetype limit, const QString &labelPrefix = {})
{
    // The scale uses the largest count before any cut, or 1 for an empty map.
    StatSection result{QString::fromLatin1(icon), QString::fromLatin1(title), QString::fromLatin1(color), {},
                       largestCount(map).value_or(1)};
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        result.rows.append({it.key(), labelPrefix + it.key(), it.value()});
    if (byCount) {
        std::stable_sort(result.rows.begin(), result.rows.end(),
                         [](const StatBarEntry &a, const StatBarEntry &b) { return a.count > b.count; });
    }
    if (limit >= 0 && result.rows.size() > limit)
        result.rows.resize(limit);
    return result;
}

} // namespace

std::optional<std::int64_t> largestCount(const QMap<QString, std::int64_t> &map)
{
    if (map.isEmpty())
        return std::nullopt;
    return *std::max_element(map.cbegin(), map.cend());
}

std::int64_t percentOfTotal(std::int64_t count, std::int64_t total)
{
    if (total < 1)
        return 0;
    // Integer division truncates: 1 of 3 gives 33.
    return count * 100 / total;
}

double barFillWidth(double available, std::int64_t count, std::int64_t maxCount)
{
    const double width = available * double(count) / double(maxCount);
    // Zero over zero, such as an empty count against a zero maximum, is NaN and falls back to the
    // minimum.
    if (std::isnan(width))
        return 2;
    // Bars are never thinner than two pixels, so small counts stay visible.
    return std::max(2.0, width);
}

QList<StatCardText> librarySummaryCards(const LibraryStats &stats)
{
    return {{QStringLiteral("TOTAL FILES"), QString::number(stats.totalFiles)},
            {QStringLiteral("TOTAL SIZE"), formatByteCount(stats.totalBytes)},
            {QStringLiteral("DUPLICATES"), QString::number(stats.duplicateCount)},
            {QStringLiteral("CAMERAS"), QString::number(stats.byCamera.size())}};
}

QList<StatSection> librarySections(const LibraryStats &stats)
{
    // Years keep ascending key order and show all rows. Cameras keep the top 10 and file types the
    // top 12, with the labels prefixed by "." and the keys left bare.
    return {section("calendar", "BY YEAR", "F5C518", stats.byYear, false, -1),
            section("camera", "BY CAMERA", "5B9BD5", stats.byCamera, true, 10),
            section("calendar.badge.clock", "DATE SOURCE CONFIDENCE", "3D8B5E", stats.dateSourceBreakdown, true, -1),
            section("doc", "FILE TYPES", "909088", stats.byExtension, true, 12, QStringLiteral("."))};
}
