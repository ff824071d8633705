#include "UndoManifestList.h"

#include "CarriedSidecars.h"
#include "UndoFileLoads.h"
#include "UndoManifestFiles.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace UndoManifestList {

bool sameManifest(const UndoManifest &a, const UndoManifest &b)
{
    return a.runID == b.runID && a.storesSameAs(b);
}

bool sameRunHeader(const UndoManifest &a, const UndoManifest &b)
{
    return a.runID == b.runID && a.sourceRoot == b.sourceRoot && a.destRoot == b.destRoot && a.undoneAt == b.undoneAt;
}

namespace {

// Where a run stands in the list: by the stamp in its file's name, never by
// the runID written inside it (a claim anyone can make). Runs made in
// memory have no file: their own runID tells.
struct ListPlace {
    int rank = 3; // 0 no file, runID no time stamp; 1 dated; 2 dated after now; 3 no stamp in the name
    QDateTime time;
    int counter = 0;
};

ListPlace placeOf(const UndoManifest &manifest)
{
    if (manifest.origin.file.isEmpty()) {
        const QDateTime when = QDateTime::fromString(manifest.runID, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
        return when.isValid() ? ListPlace{1, when.toUTC(), 0} : ListPlace{0, {}, 0};
    }
    const RunFileOrder order = runFileOrder(QFileInfo(manifest.origin.file).fileName());
    if (!order.time.isValid())
        return ListPlace{3, {}, 0};
    return ListPlace{order.datedAfterNow ? 2 : 1, order.time, order.counter};
}

} // namespace

bool isDatedAfterNow(const UndoManifest &manifest)
{
    return !manifest.origin.file.isEmpty() && runFileOrder(QFileInfo(manifest.origin.file).fileName()).datedAfterNow;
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
    // Stable, so runs of one stamp keep folder-first order and files without
    // a stamp keep the order they came in.
    std::stable_sort(kept.begin(), kept.end(), [](const UndoManifest &a, const UndoManifest &b) {
        const ListPlace pa = placeOf(a);
        const ListPlace pb = placeOf(b);
        if (pa.rank != pb.rank)
            return pa.rank < pb.rank;
        if (pa.rank == 0)
            return a.runID.normalized(QString::NormalizationForm_C) > b.runID.normalized(QString::NormalizationForm_C);
        if (pa.rank == 3)
            return false;
        if (pa.time != pb.time)
            return pa.time > pb.time;
        return pa.counter > pb.counter;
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
    const QLocale locale;
    // Someone else's file may claim any run ID (the newest run, a date far
    // ahead): it is titled by what is known for sure, its file's name and
    // the time the file was last written.
    if (manifest.origin.foreign && !manifest.origin.file.isEmpty()) {
        QString label = QStringLiteral("⚠ Not recorded by this account: ") + QFileInfo(manifest.origin.file).fileName();
        if (manifest.origin.fileModified.isValid()) {
            const QDateTime modified = manifest.origin.fileModified.toLocalTime();
            label += QStringLiteral(" (modified ") + locale.toString(modified.date(), mediumDateFormat(locale))
                + QStringLiteral(", ") + locale.toString(modified.time(), QLocale::ShortFormat) + QLatin1Char(')');
        }
        return label;
    }
    const QDateTime when = QDateTime::fromString(manifest.runID, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    if (!when.isValid())
        return manifest.runID;
    return locale.toString(when.date(), mediumDateFormat(locale)) + QStringLiteral(", ")
           + locale.toString(when.time(), QLocale::ShortFormat);
}

EntryCounts entryCounts(const UndoManifest &manifest)
{
    const RecordCounts counts = countRecordEntries(manifest.entries);
    return EntryCounts{qsizetype(counts.moved), qsizetype(counts.copied), qsizetype(counts.sidecars)};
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
