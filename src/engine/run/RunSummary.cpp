/*
 * Turns a run's figures into the end-of-run text. Byte counts are shown in decimal units and
 * durations as hours, minutes and seconds. The summary derives throughput, files per second and
 * average size from the processed counts and elapsed time. It then lists its lines between
 * box-drawing separators, followed by the date-source and extension breakdowns ordered by count.
 */
#include "RunSummary.h"

#include <QList>
#include <QPair>

#include <algorithm>
#include <cmath>

QString formatBytes(std::int64_t bytes)
{
    if (bytes <= 999)
        return QString::number(bytes) + QStringLiteral(" B");
    // Decimal units, as the windows write them; a figure that would round to
    // 1000 moves up a unit.
    const double k = double(bytes) / 1e3;
    // For example, 999,960 bytes gives k = 999.96, which fails this test and prints "1.0 MB"
    // rather than "1000.0 KB".
    if (k < 999.95)
        return QString::asprintf("%.1f KB", k);
    const double m = k / 1e3;
    if (m < 999.95)
        return QString::asprintf("%.1f MB", m);
    // GB is the largest unit, shown with two decimals, so very large counts only grow the number.
    return QString::asprintf("%.2f GB", m / 1e3);
}

QString formatElapsed(double seconds)
{
    if (std::isnan(seconds))
        seconds = 0;
    // Converting a double outside the int64 range to an integer is undefined, so the value is
    // clamped just inside 2^63 first; infinities are clamped too, and negative values end up as
    // "-5s".
    constexpr double limit = 9.2e18;
    const std::int64_t s = static_cast<std::int64_t>(std::trunc(std::clamp(seconds, -limit, limit)));
    if (s <= 59)
        return QString::number(s) + QLatin1Char('s');
    // %lld needs long long, and std::int64_t need not be that type.
    const auto ll = [](std::int64_t v) { return static_cast<long long>(v); };
    if (s <= 3599)
        return QString::asprintf("%lldm %02llds", ll(s / 60), ll(s % 60));
    // For example, 3725 s prints "1h 02m 05s".
    return QString::asprintf("%lldh %02lldm %02llds", ll(s / 3600), ll((s % 3600) / 60), ll(s % 60));
}

QString summarySeparator()
{
    return QString(43, QChar(0x2550));
}

QString summaryThinSeparator()
{
    return QString(43, QChar(0x2500));
}

namespace {

// Entries by count, largest first; equal counts in key order.
QList<QPair<QString, std::int64_t>> byCountDescending(const QMap<QString, std::int64_t> &counts)
{
    QList<QPair<QString, std::int64_t>> entries;
    entries.reserve(counts.size());
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        entries.append({it.key(), it.value()});
    // The sort is stable, so entries with equal counts keep the QMap's ascending key order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    return entries;
}

} // namespace

QStringList performanceSummaryLines(const RunSummaryFigures &figures)
{
    const double elapsed = figures.elapsedSeconds;
    std::int64_t throughput = 0;
    double filesPerSecond = 0;
    // A zero or negative elapsed time leaves both rates at 0 instead of dividing by it.
    if (elapsed > 0) {
        throughput = static_cast<std::int64_t>(double(figures.bytesReached) / elapsed);
        filesPerSecond = double(figures.filesProcessed) / elapsed;
    }
    // Integer division truncates: 15,005 bytes over 10 files gives 1500, printed "1.5 KB".
    const std::int64_t averageSize =
        figures.filesProcessed > 0 ? figures.bytesReached / figures.filesProcessed : 0;

    QStringList lines;
    lines << QString() << summarySeparator() << QStringLiteral("  PERFORMANCE SUMMARY") << summarySeparator();
    lines << QStringLiteral("  Files processed:    %1 of %2").arg(figures.filesProcessed).arg(figures.fileCount);
    lines << QStringLiteral("  Total data:         ") + formatBytes(figures.bytesReached);
    lines << QStringLiteral("  Elapsed time:       ") + formatElapsed(elapsed);
    lines << QStringLiteral("  Avg throughput:     ") + formatBytes(throughput) + QStringLiteral("/s");
    lines << QStringLiteral("  Avg file size:      ") + formatBytes(averageSize);
    lines << QStringLiteral("  Files/second:       ") + QString::asprintf("%.1f", filesPerSecond);
    if (figures.storageIsNetwork) {
        lines << QStringLiteral("  Storage mode:       NAS (network)")
              << QStringLiteral("  Note: NAS throughput limited by per-file overhead,")
              << QStringLiteral("  metadata lookups, and SMB protocol latency.");
    } else {
        lines << QStringLiteral("  Storage mode:       Local");
    }

    // The breakdowns appear only when the statistics count at least one file.
    if (figures.stats.totalFiles >= 1) {
        lines << summaryThinSeparator() << QStringLiteral("  Date sources:");
        for (const auto &entry : byCountDescending(figures.stats.dateSourceBreakdown))
            lines << QStringLiteral("    %1: %2").arg(entry.first).arg(entry.second);
        lines << QStringLiteral("  File types:");
        const auto types = byCountDescending(figures.stats.byExtension);
        // Only the 10 largest extension counts are listed.
        for (qsizetype i = 0; i < types.size() && i < 10; ++i)
            lines << QStringLiteral("    .%1: %2").arg(types.at(i).first).arg(types.at(i).second);
    }
    return lines;
}
