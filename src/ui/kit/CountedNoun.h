#pragma once
// Counts written with their noun, in one place: "1 file", "2 files",
// "0 files". The count in plain decimal digits (no grouping, C locale), the
// singular only for exactly one.

#include <QString>

// `plural` defaults to the singular followed by "s".
QString countedNoun(qint64 count, const QString &singular, const QString &plural = {});
