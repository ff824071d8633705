#include "RawJpegPairing.h"

#include "FileName.h"

#include <QSet>

#include <algorithm>

const QStringList &rawExtensions()
{
    static const QStringList extensions = {
        QStringLiteral("arw"), QStringLiteral("cr2"), QStringLiteral("cr3"), QStringLiteral("nef"),
        QStringLiteral("orf"), QStringLiteral("raf"), QStringLiteral("rw2"), QStringLiteral("dng"),
        QStringLiteral("raw"), QStringLiteral("rwl"), QStringLiteral("srw"), QStringLiteral("x3f"),
    };
    return extensions;
}

const QStringList &jpegExtensions()
{
    static const QStringList extensions = {QStringLiteral("jpg"), QStringLiteral("jpeg")};
    return extensions;
}

const QStringList &sidecarExtensions()
{
    static const QStringList extensions = {QStringLiteral("xmp"), QStringLiteral("pp3"), QStringLiteral("dop"),
                                           QStringLiteral("cos"), QStringLiteral("on1")};
    return extensions;
}

namespace {

bool isXmp(const QString &path)
{
    return pathExtensionLower(path) == QLatin1String("xmp");
}

// The group key of `path`: its folder (case kept), "/" and its lower-cased
// base name.
QString groupKey(const QString &path)
{
    return parentPath(path) + QLatin1Char('/') + splitFileName(lastPathComponent(path)).baseName.toLower();
}

} // namespace

RawJpegPairing pairRawAndJpeg(const QList<TaggedFile> &files)
{
    // Group key -> indexes into `files`, in list order. The order of the
    // groups themselves does not matter: they do not affect each other.
    QHash<QString, QList<qsizetype>> groups;
    for (qsizetype i = 0; i < files.size(); ++i)
        groups[groupKey(files.at(i).url)].append(i);

    RawJpegPairing result;
    // Each sidecar goes with one photo only: the first RAW file (in list
    // order) of its group, so it is copied once and its plan names that
    // photo.
    QSet<QString> given;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        const QList<qsizetype> &members = it.value();
        QStringList raws;
        QStringList jpegs;
        QStringList sidecars;
        for (qsizetype index : members) {
            const QString &path = files.at(index).url;
            const QString extension = pathExtensionLower(path);
            if (rawExtensions().contains(extension))
                raws.append(path);
            else if (jpegExtensions().contains(extension))
                jpegs.append(path);
            else if (sidecarExtensions().contains(extension))
                sidecars.append(path);
        }
        for (const QString &raw : std::as_const(raws)) {
            if (!jpegs.isEmpty()) {
                ++result.pairCount;
                result.twins.insert(raw, jpegs);
            }
            QStringList own;
            for (const QString &sidecar : std::as_const(sidecars)) {
                if (!given.contains(sidecar))
                    own.append(sidecar);
            }
            // Without NAME.xmp, the XMP sidecar may carry the photo's whole
            // name: NAME.EXT.xmp ("IMG_1.CR2.xmp").
            if (std::none_of(sidecars.cbegin(), sidecars.cend(), isXmp)) {
                const auto named = groups.constFind(groupKey(raw + QStringLiteral(".xmp")));
                if (named != groups.cend()) {
                    for (qsizetype index : *named) {
                        const QString &path = files.at(index).url;
                        if (isXmp(path) && !given.contains(path)
                            && splitFileName(lastPathComponent(path)).baseName.compare(
                                   lastPathComponent(raw), Qt::CaseInsensitive) == 0) {
                            own.append(path);
                            break;
                        }
                    }
                }
            }
            if (own.isEmpty())
                continue;
            for (const QString &sidecar : std::as_const(own))
                given.insert(sidecar);
            result.sidecars.insert(raw, own);
        }
        if (!raws.isEmpty()) {
            for (const QString &jpeg : std::as_const(jpegs))
                result.twins.insert(jpeg, raws);
        }
    }
    return result;
}
