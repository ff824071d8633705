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
// The folders of datedPathTail(path), each followed by "/"
// ("2019/05 - May/Beach/"); empty for a path with no year folder.
QString datedFolders(const QString &path);

class QFontMetricsF;

// datedPathTail(path) fitted into `width`. The folders say where a file
// goes, so the file name is cut first, in its middle, keeping at least its
// first and last five characters: "2019/05 - May/Beach/IM…0001.jpg", at
// least "2019/05 - May/Beach/I…1.jpg", else the folders alone
// ("2019/05 - May/Beach/…"). Where they do not fit, the folders after the
// month are cut in their middle ("2019/05 - May/Be…ch/…"); then they give
// way to the name ("2019/05 - May/…/IM…0001.jpg"), then the month does
// ("2019/…/IM…0001.jpg"); where even that is too wide, the end of the path
// after "…".
QString elidedDatedPath(const QString &path, const QFontMetricsF &metrics, qreal width);
