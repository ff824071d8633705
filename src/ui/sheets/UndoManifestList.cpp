#include "UndoManifestList.h"

#include "RawJpegPairing.h"
#include "UndoFileLoads.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace UndoManifestList {

bool sameManifest(const UndoManifest &a, const UndoManifest &b)
{
    return a.runID == b.runID && a.toJson() == b.toJson();
}

QList<UndoManifest> merged(const QList<UndoManifest> &folder, const QList<UndoManifest> &imported)
{
    QList<UndoManifest> kept;
    for (const QList<UndoManifest> *list : {&folder, &imported}) {
        for (const UndoManifest &manifest : *list) {
            const bool listed = std::any_of(kept.begin(), kept.end(),
                                            [&manifest](const UndoManifest &k) { return sameManifest(k, manifest); });
            if (!listed)
                kept << manifest;
        }
    }
    // Stable, so two manifests of one run ID keep folder-first order.
    std::stable_sort(kept.begin(), kept.end(), [](const UndoManifest &a, const UndoManifest &b) {
        return a.runID.normalized(QString::NormalizationForm_C) > b.runID.normalized(QString::NormalizationForm_C);
    });
    return kept;
}

QString mediumDateFormat(const QLocale &locale)
{
    // The locale's long date without the weekday and with the month name
    // abbreviated: "Jan 15, 2024" in US English, "15. Jan. 2024" in German.
    QString format = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}

QString runLabel(const UndoManifest &manifest)
{
    const QDateTime when = QDateTime::fromString(manifest.runID, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    if (!when.isValid())
        return manifest.runID;
    const QLocale locale;
    return locale.toString(when.date(), mediumDateFormat(locale)) + QStringLiteral(", ")
           + locale.toString(when.time(), QLocale::ShortFormat);
}

EntryCounts entryCounts(const UndoManifest &manifest)
{
    EntryCounts counts;
    for (const UndoEntry &entry : manifest.entries) {
        const QString extension = QFileInfo(entry.source).suffix().toLower();
        if (sidecarExtensions().contains(extension) || extension == QLatin1String("aae"))
            ++counts.sidecars;
        else if (entry.op == UndoEntry::OpType::move)
            ++counts.moved;
        else
            ++counts.copied;
    }
    return counts;
}

QString importErrorText(const QString &path)
{
    return QStringLiteral("Could not read ") + QFileInfo(path).fileName()
           + QStringLiteral(" — is it a valid Brindell undo file?");
}

ReadResult readUndoFile(const QString &path)
{
    const UndoFileLoads::ImportRead read = UndoFileLoads::readImport(path);
    return ReadResult{read.path, read.manifest, read.refusal};
}

QString refusedImportText(const QString &path, const QString &refusal)
{
    static const QString prefix = QStringLiteral("✗ Undo refused: ");
    const QString reason = refusal.startsWith(prefix) ? refusal.mid(prefix.size()) : refusal;
    return QStringLiteral("Cannot undo ") + QFileInfo(path).fileName() + QStringLiteral(": ") + reason;
}

} // namespace UndoManifestList
