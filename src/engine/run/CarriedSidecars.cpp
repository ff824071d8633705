/*
 * Decides by extension which files a run sorts and which sidecars it carries, and finds the
 * carried sidecars in an undo record. The option checks all rest on holdsSidecarsBack(): with
 * neither strip option on, or with moveOriginalsWhenReliable, every sidecar is carried. In a
 * record, each photo or video entry adds its destination folder plus whole name and plus base
 * name. A sidecar entry counts as carried when its folder plus base name is among these.
 * carriedSidecarFlags() works in two passes over a whole list; RecordEntryCounter takes entries
 * one at a time and settles only in counts().
 */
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

bool hasSidecarName(const QString &path)
{
    return hasSidecarExtension(path);
}

bool holdsSidecarsBack(const Options &options)
{
    return (options.stripAllMetadata || options.stripGPS) && !options.moveOriginalsWhenReliable;
}

bool carriesSidecar(const QString &path, const Options &options)
{
    if (!holdsSidecarsBack(options))
        return true;
    // Once sidecars are held back, Strip all metadata carries none, and Strip GPS alone carries
    // only files whose extension is "xmp".
    return !options.stripAllMetadata && pathExtensionLower(path) == QLatin1String("xmp");
}

QString heldBackSidecarsReason(const Options &options)
{
    return options.stripAllMetadata ? QStringLiteral("Strip all metadata is on")
                                    : QStringLiteral("Strip GPS is on and only an XMP sidecar's GPS can be removed");
}

QHash<QString, QStringList> carriedSidecarsOnly(QHash<QString, QStringList> beside, const Options &options,
                                                QSet<QString> *held)
{
    if (!holdsSidecarsBack(options))
        return beside;
    // Each photo's list is filtered in place, and a photo whose sidecars are all held is erased,
    // so the result holds no empty lists; erase() already returns the next position, so the loop
    // advances only otherwise.
    for (auto it = beside.begin(); it != beside.end();) {
        it.value().removeIf([&](const QString &sidecar) {
            const bool carried = carriesSidecar(sidecar, options);
            if (!carried && held)
                held->insert(sidecar);
            return !carried;
        });
        it = it.value().isEmpty() ? beside.erase(it) : std::next(it);
    }
    return beside;
}

QList<bool> carriedSidecarFlags(const QList<UndoEntry> &entries)
{
    // Folder + "/" + name a sidecar of each photo entry would carry before
    // its own extension: the copy's base name and its whole name.
    QSet<QString> photoNames;
    for (const UndoEntry &entry : entries) {
        // A file with a sidecar extension is never a photo here, even when mediaKind() would call
        // it one; e.g. a destination /d/IMG_1.CR2 adds /d/IMG_1.CR2 and /d/IMG_1.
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
        // A sidecar at /d/IMG_1.xmp has base name IMG_1 and so matches the photo above; with no
        // photo names at all, every flag stays false.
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
    // A sidecar is kept rather than counted, because the photo that would carry it may come later
    // in the record.
    if (hasSidecarExtension(entry.source)) {
        m_sidecars.append(
            Sidecar{PlannedName::of(folder + splitFileName(name).baseName), entry.op == UndoEntry::OpType::move});
        return;
    }
    // Every entry that is not a sidecar counts as moved or copied right away, photo or not.
    ++(entry.op == UndoEntry::OpType::move ? m_moved : m_copied);
    if (isPhotoOrVideo(entry.source)) {
        m_photoNames.insert(PlannedName::of(folder + name));
        m_photoNames.insert(PlannedName::of(folder + splitFileName(name).baseName));
    }
}

RecordCounts RecordEntryCounter::counts() const
{
    RecordCounts counts{m_moved, m_copied, 0};
    // A sidecar whose name no photo entry gave counts as an ordinary moved or copied entry; the
    // others count only as sidecars.
    for (const Sidecar &sidecar : m_sidecars) {
        if (m_photoNames.contains(sidecar.carriedName))
            ++counts.sidecars;
        else
            ++(sidecar.moved ? counts.moved : counts.copied);
    }
    return counts;
}
