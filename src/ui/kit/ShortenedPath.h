#pragma once
// Path texts made short enough for one column of a list.

#include <QString>

// Splits `path` at every "/" (empty pieces kept, so a leading "/" gives an
// empty first piece). With more than three pieces the result is "…/"
// followed by the last two pieces joined with "/"; otherwise `path` comes
// back unchanged. "/Users/me/Pictures/a.jpg" becomes "…/Pictures/a.jpg",
// "/Volumes/Card" stays, and "/Users/me/Pictures/" becomes "…/Pictures/".
QString shortenedPath(const QString &path);

// The part of a planned destination that says where in the dated tree a file
// goes: from its year folder (the earliest of the last five folders whose
// name starts with a year, "2019" or "2019-05-14") to the file name, as in
// "2019/05 - May/Beach/IMG_0001.jpg". A path with no such folder gives
// shortenedPath(path).
QString datedPathTail(const QString &path);

class QFontMetricsF;

// datedPathTail(path) fitted into `width`: whole where it fits; else the
// year and month folders and the whole file name with "…" for the folders
// between ("2019/05 - May/…/IMG_0001.jpg"); else the year and the name; else
// the year and the end of the name ("2019/…0001.jpg"); where even that is
// too wide, the end of the name after "…".
QString elidedDatedPath(const QString &path, const QFontMetricsF &metrics, qreal width);
