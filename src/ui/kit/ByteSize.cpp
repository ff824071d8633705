#include "ByteSize.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace {

QString printf1(const char *format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return QString::fromLatin1(buffer);
}

QString dropTrailingZeros(QString text)
{
    if (!text.contains(QLatin1Char('.')))
        return text;
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

} // namespace

QString formatBytesDecimal(std::int64_t bytes)
{
    const double b = double(bytes);
    // Less than what rounds to a whole MB reads in B or KB, so that a small
    // size never reads as nothing.
    if (bytes > 0 && bytes < 1000)
        return printf1("%.0f B", b);
    if (bytes > 0 && bytes < 999'500)
        return printf1("%.0f KB", b / 1e3);
    if (b / 1e9 >= 1)
        return printf1("%.1f GB", b / 1e9);
    return printf1("%.0f MB", b / 1e6);
}

QString formatRateDecimal(double rate)
{
    if (!(rate >= 0) || !std::isfinite(rate))
        rate = 0;
    // A figure that would round up to 1000 is written in the next unit.
    if (rate < 999.5)
        return printf1("%.0f B/s", rate);
    if (rate < 999'500)
        return printf1("%.0f KB/s", rate / 1e3);
    return formatBytesDecimal(std::int64_t(rate)) + QStringLiteral("/s");
}

QString formatByteCount(std::int64_t bytes)
{
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    const std::int64_t magnitude = bytes < 0 ? -bytes : bytes;
    if (magnitude == 1)
        return QString::number(bytes) + QStringLiteral(" byte");
    if (magnitude < 1000)
        return QString::number(bytes) + QStringLiteral(" bytes");
    struct Unit { const char *name; double size; int decimals; };
    static constexpr std::array<Unit, 5> units{{{"KB", 1e3, 0}, {"MB", 1e6, 1}, {"GB", 1e9, 2},
                                                {"TB", 1e12, 2}, {"PB", 1e15, 2}}};
    std::size_t i = 0;
    // Move up a unit once the rounded figure would reach 1,000.
    while (i + 1 < units.size()) {
        const double scaled = double(magnitude) / units[i].size;
        const double factor = std::pow(10.0, units[i].decimals);
        if (std::round(scaled * factor) / factor < 1000)
            break;
        ++i;
    }
    const double value = double(bytes) / units[i].size;
    const QString number = dropTrailingZeros(
        printf1(units[i].decimals == 0 ? "%.0f" : units[i].decimals == 1 ? "%.1f" : "%.2f", value));
    return number + QLatin1Char(' ') + QLatin1String(units[i].name);
}
