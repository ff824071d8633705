#pragma once
// What the library statistics sheet shows, as plain values computed from a
// LibraryStats record: the four summary cards and the four bar sections with
// their sorting, limits, shares and bar widths. No widgets here.

#include "Records.h"

#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>
#include <optional>

// One bar of a section.
struct StatBarEntry {
    QString key;   // the map key (rows are identified by it)
    QString label; // what the row shows: the key, or "." and the key for file types
    std::int64_t count = 0;
    bool operator==(const StatBarEntry &) const = default;
};

// One section: its header and its rows, already sorted and cut.
struct StatSection {
    QString icon;
    QString title;
    QString colorHex;           // bar colour (drawn at 60 % opacity)
    QList<StatBarEntry> rows;
    std::int64_t maxCount = 1;  // the largest count of the whole map; 1 for an empty map
};

// One summary card.
struct StatCardText {
    QString label;
    QString value;
    bool operator==(const StatCardText &) const = default;
};

// The largest count in `map`; nothing for an empty map.
std::optional<std::int64_t> largestCount(const QMap<QString, std::int64_t> &map);
// count × 100 / total in whole numbers, the fraction dropped; 0 when total < 1.
std::int64_t percentOfTotal(std::int64_t count, std::int64_t total);
// available × count / maxCount, never below 2 (also when the quotient is not
// a number).
double barFillWidth(double available, std::int64_t count, std::int64_t maxCount);

// "TOTAL FILES", "TOTAL SIZE", "DUPLICATES", "CAMERAS", in that order.
QList<StatCardText> librarySummaryCards(const LibraryStats &stats);
// BY YEAR (all, by ascending key), BY CAMERA (the 10 largest), DATE SOURCE
// CONFIDENCE (all), FILE TYPES (the 12 largest); counts descending with
// equal counts by ascending key.
QList<StatSection> librarySections(const LibraryStats &stats);
