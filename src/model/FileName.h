#pragma once
// Splits a file name into base name and extension at the last dot; every
// place that speaks of a path's extension or base name goes through here.
// Texts only, no file access; any thread.

#include <QString>

struct FileNameParts {
    QString baseName;  // "archive.tar" for "archive.tar.gz"
    QString extension; // "gz"; empty when there is none
};

// Rules: the text after the last dot of the last path component is the
// extension. A name whose only dot is its first character (".hidden") has no
// extension and the whole name is the base name. A trailing dot ("a.") gives
// the base name "a" and an empty extension.
FileNameParts splitFileName(const QString &fileName);

// The last path component of a path ("/a/b.jpg" -> "b.jpg").
QString lastPathComponent(const QString &path);
// The lower-cased extension of a path's last component.
QString pathExtensionLower(const QString &path);
// The path without its last component, without a trailing slash ("/" stays "/").
QString parentPath(const QString &path);
// Whether the cleaned absolute `path` lies strictly below the cleaned
// absolute `root` ("/a/b" is below "/a", "/ab" and "/a" are not).
bool isPathBelow(const QString &path, const QString &root);
