#include "RawJpegPairing.h"

#include "FileName.h"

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

RawJpegPairing pairRawAndJpeg(const QList<TaggedFile> &files)
{
    // Group key -> indexes into `files`, in list order. The order of the
    // groups themselves does not matter: they do not affect each other.
    QHash<QString, QList<qsizetype>> groups;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString &path = files.at(i).url;
        const QString key =
            parentPath(path) + QLatin1Char('/') + splitFileName(lastPathComponent(path)).baseName.toLower();
        groups[key].append(i);
    }

    RawJpegPairing result;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        const QList<qsizetype> &members = it.value();
        if (members.size() < 2)
            continue;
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
            if (!sidecars.isEmpty())
                result.sidecars.insert(raw, sidecars);
        }
        if (!raws.isEmpty()) {
            for (const QString &jpeg : std::as_const(jpegs))
                result.twins.insert(jpeg, raws);
        }
    }
    return result;
}
