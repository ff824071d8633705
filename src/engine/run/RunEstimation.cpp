#include "RunEstimation.h"

#include "CarriedSidecars.h"
#include "DirectoryWalk.h"
#include "FileActions.h"
#include "FileName.h"
#include "RawJpegPairing.h"
#include "ScopedAccess.h"
#include "SourceScan.h"

#include <QDir>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// This engine's own costs, measured with brindell-driver over bench/'s
// corpus (bench/README.md, "The estimate"). Per-file costs in whole
// microseconds, so that sums are exact.

// Scan, date decision, plan row and log lines of one file.
constexpr std::int64_t decisionCostUs = 500;
// The ExifTool batch reads, per file read (they run on every core).
constexpr std::int64_t exifToolCostUs = 2500;
// A real run's temporary copy, its flush, the rename and the undo entry.
constexpr std::int64_t copyCostUs = 650;
// A real run's bytes: copied, flushed and, as the options ask, hashed for
// the check and for duplicates (the digests run beside the copies).
constexpr double copyBytesPerSecond = 600'000'000.0;
// A dry run's bytes: the sources' SHA-256 for duplicates, on every core.
constexpr double digestBytesPerSecond = 2'000'000'000.0;

bool takesKind(const Options &options, MediaKind kind)
{
    switch (kind) {
    case MediaKind::image:
        return options.includeImages;
    case MediaKind::video:
        return options.includeVideos;
    case MediaKind::other:
        return options.includeOther;
    }
    return false;
}

// The sidecars beside a photo the run takes are counted as the run treats
// them (by the run's own rule, sidecarsBesidePhotos()): apart from the
// files, going with their photo, when sidecars are on; not at all when they
// are off (the run leaves them where they are). Either way none of them is
// one of the other files the run sorts on its own. A copy that strips
// metadata carries only the sidecars it can strip (carriesSidecar()): the
// others it would have carried, with their photo or on their own, are
// counted as held back.
void countSidecarsBesidePhotos(RunEstimate &estimate, const QHash<QString, qint64> &sidecars,
                               const QSet<QString> &folders, const Options &options)
{
    if (sidecars.isEmpty())
        return;
    QList<TaggedFile> photos;
    for (const QString &folder : folders) {
        const QStringList names = QDir(folder).entryList(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot);
        for (const QString &name : names) {
            const MediaKind kind = mediaKind(name);
            if ((kind == MediaKind::image || kind == MediaKind::video) && takesKind(options, kind)
                && !isJunkItem(name.toLower(), pathExtensionLower(name)))
                photos.append(TaggedFile{folder + QLatin1Char('/') + name, QString(), {}});
        }
    }
    const QHash<QString, QStringList> beside = sidecarsBesidePhotos(photos);
    QSet<QString> counted;
    for (const QStringList &own : beside) {
        for (const QString &sidecar : own) {
            const auto found = sidecars.constFind(sidecar);
            if (found == sidecars.cend() || counted.contains(sidecar))
                continue;
            counted.insert(sidecar);
            if (options.includeOther) {
                --estimate.fileCount;
                estimate.totalBytes -= found.value();
            }
            if (options.moveSidecars && !carriesSidecar(sidecar, options)) {
                ++estimate.heldBackSidecarCount;
            } else if (options.moveSidecars) {
                ++estimate.sidecarCount;
                estimate.totalBytes += found.value();
            }
        }
    }
    // Sidecars sorted on their own as other files: not those held back.
    if (holdsSidecarsBack(options) && options.includeOther) {
        for (auto it = sidecars.cbegin(); it != sidecars.cend(); ++it) {
            if (counted.contains(it.key()) || carriesSidecar(it.key(), options))
                continue;
            --estimate.fileCount;
            estimate.totalBytes -= it.value();
            ++estimate.heldBackSidecarCount;
        }
    }
}

} // namespace

double estimatedSeconds(std::int64_t fileCount, std::int64_t totalBytes, const Options &options)
{
    std::int64_t perFileUs = decisionCostUs;
    if (options.useExifToolForImages || options.useExifToolForVideo)
        perFileUs += exifToolCostUs;
    if (!options.dryRun)
        perFileUs += copyCostUs;
    double seconds = double(perFileUs * fileCount) / 1e6;
    if (!options.dryRun)
        seconds += double(totalBytes) / copyBytesPerSecond;
    else if (options.computeHashForDuplicates)
        seconds += double(totalBytes) / digestBytesPerSecond;
    return seconds;
}

RunEstimate computeEstimate(const QStringList &sources, const Options &options, const std::function<bool()> &isCancelled)
{
    RunEstimate estimate;
    // Sidecar files seen (path -> bytes) and the folders they lie in: those
    // beside a photo of the run go with it or, with sidecars off, stay.
    QHash<QString, qint64> sidecars;
    QSet<QString> sidecarFolders;
    // A source given twice, or inside another, is walked as the run's scan
    // walks it, so that each file counts once, as the run sorts it once.
    SourceOverlap overlap(sources);
    WalkHandlers handlers;
    handlers.entry = [&](const WalkEntry &entry) {
        if (entry.type != WalkEntry::Type::regular)
            return;
        const QString extension = pathExtensionLower(entry.name);
        if (isJunkItem(entry.name.toLower(), extension))
            return;
        if (sidecarExtensions().contains(extension) || extension == QLatin1String("aae")) {
            sidecars.insert(entry.path, entry.size);
            sidecarFolders.insert(parentPath(entry.path));
        }
        // Only the kinds the run takes: a clip with videos off costs no time.
        if (!takesKind(options, mediaKind(entry.name)))
            return;
        ++estimate.fileCount;
        estimate.totalBytes += entry.size;
    };
    handlers.stop = isCancelled;
    handlers.skipFolder = [&overlap](const QString &folder) {
        return overlap.skip(folder) != SourceOverlap::Skip::none;
    };
    for (qsizetype index = 0; index < sources.size(); ++index) {
        if (isCancelled && isCancelled())
            break;
        if (overlap.coveringSource(index))
            continue;
        const QString &source = sources.at(index);
        const bool access = ScopedAccess::start(source);
        walkTree(source, handlers);
        if (access)
            ScopedAccess::stop(source);
        overlap.noteWalked(index);
    }
    countSidecarsBesidePhotos(estimate, sidecars, sidecarFolders, options);
    estimate.estimatedSeconds = estimatedSeconds(estimate.fileCount + estimate.sidecarCount, estimate.totalBytes,
                                                 options);
    return estimate;
}

QString formatEstimate(double seconds)
{
    if (!std::isfinite(seconds))
        return QStringLiteral("—");
    // Whole seconds, cut toward zero; values beyond the 64-bit range are held at its ends.
    constexpr double limit = 9.2e18;
    const std::int64_t s = static_cast<std::int64_t>(std::trunc(std::clamp(seconds, -limit, limit)));
    if (s <= 59)
        return QString::number(s) + QLatin1Char('s');
    if (s <= 3599)
        return QString::asprintf("%lldm %02llds", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
    return QString::asprintf("%lldh %02lldm", static_cast<long long>(s / 3600),
                             static_cast<long long>((s % 3600) / 60));
}
