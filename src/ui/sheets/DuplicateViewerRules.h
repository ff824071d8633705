#pragma once
// What the duplicate viewer shows, as plain functions: the search filter over
// the engine's groups, the plan's destination-to-source map, each file
// panel's paths and detail rows, and where a reveal points. Only
// readFileAttributes() and revealTarget() touch the disk; they may run on any
// thread.

#include "OrganizerEngine.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <optional>

// The groups whose canonical path or any duplicate path contains the search
// text, ignoring case (the whole path, spaces count), in the engine's order;
// an empty search keeps every group.
QList<DuplicateGroup> filterDuplicateGroups(const QList<DuplicateGroup> &groups, const QString &searchText);

// Each plan row's destination to its source; the first row wins for a
// destination that several rows share.
QHash<QString, QString> sourceByDestination(const QList<PlanRow> &rows);

// One file panel of the selected group.
struct DuplicatePanelInfo {
    QString label;                   // "KEEP" or "DUPLICATE n"
    bool keep = false;
    QString path;                    // the group's (destination) path
    std::optional<QString> sourcePath;
    // The file the thumbnail, size and date come from: the source when the
    // plan knows it, else the path itself.
    QString displayPath() const { return sourcePath.value_or(path); }
    bool operator==(const DuplicatePanelInfo &) const = default;
};
QList<DuplicatePanelInfo> duplicatePanels(const DuplicateGroup &group, const QHash<QString, QString> &sources);

// Size and modification time of a file, each when it can be had; both empty
// when the file cannot be read (missing, no permission).
struct FileAttributes {
    std::optional<std::int64_t> size;
    std::optional<QDateTime> modified;
    bool operator==(const FileAttributes &) const = default;
};
FileAttributes readFileAttributes(const QString &path);

// The rows of a panel's detail card as (label, value): File, Dest, Source
// (when known), Size and Modified (when `attributes` carries them; nothing
// while they are being read).
QList<QPair<QString, QString>> duplicateDetailRows(const DuplicatePanelInfo &panel,
                                                   const std::optional<FileAttributes> &attributes);

// `preferred` while something exists at that path, otherwise `fallback`
// (not tested): where the file of a panel is now.
QString revealTarget(const std::optional<QString> &preferred, const QString &fallback);
