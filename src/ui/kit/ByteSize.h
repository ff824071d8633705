#pragma once
// The windows' byte-count texts, in one place. Numbers are printed in the C
// locale whatever the user's locale.

#include <QString>

#include <cstdint>

// Decimal units, GB with one decimal from 10^9 bytes up, else whole MB:
// 999,999,999 -> "1000 MB", 1,000,000,000 -> "1.0 GB", 0 -> "0 MB",
// 1,550,000,000 -> "1.6 GB"; a negative count is written in MB with its sign.
QString formatBytesDecimal(std::int64_t bytes);

// The file-size style of sheets and inspectors: decimal units (1 KB = 1,000
// bytes); "Zero KB" for 0, "1 byte", "N bytes" below 1,000; KB whole, MB with
// one decimal, GB and above with two, trailing zeros dropped:
// 1,500 -> "2 KB", 12,345,678 -> "12.3 MB", 1,000,000,000 -> "1 GB".
QString formatByteCount(std::int64_t bytes);
