/*
 * Splits paths and file names by their text alone, without touching the file system: name and
 * extension, last component, parent folder, and whether one path lies inside another. Trailing
 * slashes are dropped before a path is split, so "/a/b/" acts like "/a/b".
 */
#include "FileName.h"

FileNameParts splitFileName(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // No dot, or only a leading dot (".bashrc"), gives the whole name and no extension; "a.tar.gz"
    // splits at its last dot into "a.tar" and "gz".
    if (dot <= 0)
        return {fileName, QString()};
    return {fileName.left(dot), fileName.mid(dot + 1)};
}

QString lastPathComponent(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? p : p.mid(slash + 1);
}

QString pathExtensionLower(const QString &path)
{
    return splitFileName(lastPathComponent(path)).extension.toLower();
}

bool isPathBelow(const QString &path, const QString &root)
{
    if (root == QLatin1String("/"))
        return path.size() > 1 && path.startsWith(QLatin1Char('/'));
    // The path must go on with a slash right after `root`, so "/ab" is not below "/a", and `root`
    // itself is not below itself.
    return path.size() > root.size() + 1 && path.startsWith(root) && path.at(root.size()) == QLatin1Char('/');
}

QString parentPath(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    // "/a" has "/" as its parent; a name without any slash has an empty parent.
    if (slash == 0)
        return QStringLiteral("/");
    return p.left(slash);
}
