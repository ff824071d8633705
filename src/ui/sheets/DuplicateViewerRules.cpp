/*
 * Pure helpers behind the duplicate viewer: filtering groups, mapping plan destinations back to
 * sources, building a group's KEEP and DUPLICATE panels and their detail rows, and two stat()
 * calls. The sheet chains them. sourceByDestination() feeds duplicatePanels(), and each panel's
 * paths go to revealTarget() and then readFileAttributes() off the GUI thread. The results end in
 * duplicateDetailRows().
 */
#include "DuplicateViewerRules.h"

#include "ByteSize.h"
#include "PreRunTexts.h"
#include "SharedTables.h"

#include <QFile>

#include <sys/stat.h>

QList<DuplicateGroup> filterDuplicateGroups(const QList<DuplicateGroup> &groups, const QString &searchText)
{
    if (searchText.isEmpty())
        return groups;
    // The query is lowered once; each path is lowered per comparison.
    const QString query = searchText.toLower();
    QList<DuplicateGroup> result;
    for (const DuplicateGroup &group : groups) {
        bool match = group.canonical.toLower().contains(query);
        // The loop stops at the first duplicate that matches, and a canonical match skips it
        // entirely.
        for (qsizetype i = 0; !match && i < group.duplicates.size(); ++i)
            match = group.duplicates.at(i).toLower().contains(query);
        if (match)
            result.append(group);
    }
    return result;
}

QHash<QString, QString> sourceByDestination(const QList<PlanRow> &rows)
{
    QHash<QString, QString> map;
    map.reserve(rows.size());
    for (const PlanRow &row : rows) {
        // Checking before inserting keeps the first row: for rows a→x then b→x, x maps back to a.
        if (!map.contains(row.destination))
            map.insert(row.destination, row.source);
    }
    return map;
}

QList<DuplicatePanelInfo> duplicatePanels(const DuplicateGroup &group, const QHash<QString, QString> &sources)
{
    const auto sourceOf = [&sources](const QString &path) -> std::optional<QString> {
        const auto it = sources.constFind(path);
        return it == sources.constEnd() ? std::nullopt : std::optional<QString>(*it);
    };
    QList<DuplicatePanelInfo> panels;
    // KEEP is always first, then the duplicates numbered from 1 in group order: a group with two
    // duplicates gives KEEP, DUPLICATE 1, DUPLICATE 2.
    panels.append({QStringLiteral("KEEP"), true, group.canonical, sourceOf(group.canonical)});
    for (qsizetype i = 0; i < group.duplicates.size(); ++i) {
        const QString &path = group.duplicates.at(i);
        panels.append({QStringLiteral("DUPLICATE ") + QString::number(i + 1), false, path, sourceOf(path)});
    }
    return panels;
}

FileAttributes readFileAttributes(const QString &path)
{
    FileAttributes attributes;
    struct stat info {};
    // An empty path or a failed stat() leaves both fields empty, which duplicateDetailRows() shows
    // as no Size and no Modified row.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return attributes;
    attributes.size = std::int64_t(info.st_size);
    // Whole seconds plus nanoseconds cut down to milliseconds: 5 s and 999,999,999 ns gives 5999
    // ms.
    const qint64 ms = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    attributes.modified = QDateTime::fromMSecsSinceEpoch(ms);
    return attributes;
}

QList<QPair<QString, QString>> duplicateDetailRows(const DuplicatePanelInfo &panel,
                                                   const std::optional<FileAttributes> &attributes)
{
    QList<QPair<QString, QString>> rows;
    rows.append({QStringLiteral("File"), lastPathComponentOf(panel.path)});
    rows.append({QStringLiteral("Dest"), panel.path});
    if (panel.sourcePath)
        rows.append({QStringLiteral("Source"), *panel.sourcePath});
    // The optional is tested, not its value, so a size of 0 still gets a row.
    if (attributes && attributes->size)
        rows.append({QStringLiteral("Size"), formatByteCount(*attributes->size)});
    if (attributes && attributes->modified)
        rows.append({QStringLiteral("Modified"), modifiedDateText(*attributes->modified)});
    return rows;
}

QString revealTarget(const std::optional<QString> &preferred, const QString &fallback)
{
    struct stat info {};
    // Only existence is tested; the entry may be a directory or any other kind.
    if (preferred && !preferred->isEmpty() && ::stat(QFile::encodeName(*preferred).constData(), &info) == 0)
        return *preferred;
    return fallback;
}
