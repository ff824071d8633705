#pragma once
// Path texts made short enough for one column of a list.

#include <QString>

// Splits `path` at every "/" (empty pieces kept, so a leading "/" gives an
// empty first piece). With more than three pieces the result is "…/"
// followed by the last two pieces joined with "/"; otherwise `path` comes
// back unchanged. "/Users/me/Pictures/a.jpg" becomes "…/Pictures/a.jpg",
// "/Volumes/Card" stays, and "/Users/me/Pictures/" becomes "…/Pictures/".
QString shortenedPath(const QString &path);
