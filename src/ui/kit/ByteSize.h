#pragma once
// The windows' byte-count texts, in one place. Numbers are printed in the C
// locale whatever the user's locale.

#include <QString>

#include <cstdint>

// Decimal units, GB with one decimal from 10^9 bytes up, else whole MB:
// 999,999,999 -> "1000 MB", 1,000,000,000 -> "1.0 GB", 0 -> "0 MB",
// 1,550,000,000 -> "1.6 GB"; a count that would round to less than 1 MB is
// written in whole B or KB (246,000 -> "246 KB", 999,499 -> "999 KB",
// 999,500 -> "1 MB"); a negative count is written in MB with its sign.
QString formatBytesDecimal(std::int64_t bytes);

// A transfer rate in decimal units, rounded like formatBytesDecimal(): whole
// B/s, whole KB/s, then as formatBytesDecimal() followed by "/s"; a figure
// that would round to 1000 moves to the next unit: 420 -> "420 B/s",
// 420,000 -> "420 KB/s", 999,600 -> "1 MB/s", 85,000,000 -> "85 MB/s". A
// rate that is not a number, or below 0, reads "0 B/s".
QString formatRateDecimal(double bytesPerSecond);

// The file-size style of sheets and inspectors: decimal units (1 KB = 1,000
// bytes); "Zero KB" for 0, "1 byte", "N bytes" below 1,000; KB whole, MB with
// one decimal, GB and above with two, trailing zeros dropped:
// 1,500 -> "2 KB", 12,345,678 -> "12.3 MB", 1,000,000,000 -> "1 GB".
QString formatByteCount(std::int64_t bytes);
