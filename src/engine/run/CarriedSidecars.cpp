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

bool isSortedKind(const QString &path)
{
    return isPhotoOrVideo(path) || hasSidecarExtension(path);
}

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
    RecordEntryCounter counter;
    for (const UndoEntry &entry : entries)
        counter.add(entry);
    return counter.counts();
}

void RecordEntryCounter::add(const UndoEntry &entry)
{
    const QString folder = parentPath(entry.destination) + QLatin1Char('/');
    const QString name = lastPathComponent(entry.destination);
    if (hasSidecarExtension(entry.source)) {
        m_sidecars.append(
            Sidecar{PlannedName::of(folder + splitFileName(name).baseName), entry.op == UndoEntry::OpType::move});
        return;
    }
    ++(entry.op == UndoEntry::OpType::move ? m_moved : m_copied);
    if (isPhotoOrVideo(entry.source)) {
        m_photoNames.insert(PlannedName::of(folder + name));
        m_photoNames.insert(PlannedName::of(folder + splitFileName(name).baseName));
    }
}

RecordCounts RecordEntryCounter::counts() const
{
    RecordCounts counts{m_moved, m_copied, 0};
    for (const Sidecar &sidecar : m_sidecars) {
        if (m_photoNames.contains(sidecar.carriedName))
            ++counts.sidecars;
        else
            ++(sidecar.moved ? counts.moved : counts.copied);
    }
    return counts;
}
