#include "CarriedSidecars.h"

#include "FileName.h"
#include "Options.h"
#include "RawJpegPairing.h"

#include <QSet>

namespace {

bool hasSidecarExtension(const QString &path)
{
    const QString extension = pathExtensionLower(path);
    return sidecarExtensions().contains(extension) || extension == QLatin1String("aae");
}

bool isPhotoOrVideo(const QString &path)
{
    const MediaKind kind = mediaKind(path);
    return kind == MediaKind::image || kind == MediaKind::video;
}

} // namespace

QList<bool> carriedSidecarFlags(const QList<UndoEntry> &entries)
{
    // Folder + "/" + name a sidecar of each photo entry would carry before
    // its own extension: the copy's base name and its whole name.
    QSet<QString> photoNames;
    for (const UndoEntry &entry : entries) {
        if (hasSidecarExtension(entry.source) || !isPhotoOrVideo(entry.source))
            continue;
        const QString folder = parentPath(entry.destination) + QLatin1Char('/');
        const QString name = lastPathComponent(entry.destination);
        photoNames.insert(folder + name);
        photoNames.insert(folder + splitFileName(name).baseName);
    }
    QList<bool> flags;
    flags.reserve(entries.size());
    for (const UndoEntry &entry : entries) {
        bool carried = false;
        if (hasSidecarExtension(entry.source) && !photoNames.isEmpty()) {
            const QString name = lastPathComponent(entry.destination);
            carried = photoNames.contains(parentPath(entry.destination) + QLatin1Char('/')
                                          + splitFileName(name).baseName);
        }
        flags.append(carried);
    }
    return flags;
}

RecordCounts countRecordEntries(const QList<UndoEntry> &entries)
{
    RecordCounts counts;
    const QList<bool> carried = carriedSidecarFlags(entries);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (carried.at(i))
            ++counts.sidecars;
        else if (entries.at(i).op == UndoEntry::OpType::move)
            ++counts.moved;
        else
            ++counts.copied;
    }
    return counts;
}
