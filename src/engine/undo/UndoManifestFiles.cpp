#include "UndoManifestFiles.h"

#include "Clock.h"
#include "DestinationNames.h"
#include "FileName.h"
#include "FileOperations.h"
#include "RunJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QSet>

#include <sys/stat.h>

#include <algorithm>
#include <utility>

namespace {

const QString manifestPrefix = QStringLiteral("_brindell_undo_");
const QString manifestExtension = QStringLiteral("json");

// A second manifest written within the same second as an earlier one gets
// "_2", "_3" ... before the extension, so no run's manifest replaces another.
QString manifestNameWithCounter(const QString &stampedName, int counter)
{
    if (counter < 2)
        return stampedName;
    const FileNameParts parts = splitFileName(stampedName);
    return parts.baseName + QLatin1Char('_') + QString::number(counter) + QLatin1Char('.') + parts.extension;
}

// Whether `name` is a manifest's plain file name: the name a journal gives
// for its manifest is used only then, never as a path to write elsewhere.
bool isManifestFileName(const QString &name)
{
    return name.startsWith(manifestPrefix) && !name.contains(QLatin1Char('/'))
        && splitFileName(name).extension == manifestExtension;
}

// A journal's contents, with the name of its manifest only when that is a
// manifest's plain file name.
std::optional<JournalContents> readLeftJournal(const QString &path)
{
    std::optional<JournalContents> contents = readJournal(path);
    if (contents && contents->manifestName && !isManifestFileName(*contents->manifestName))
        contents->manifestName.reset();
    return contents;
}

// `path`, a temporary copy a journal names, cleaned, when it is one that a
// run of `destRoot` could have made: a temporary copy's name, in a folder of
// the destination. Anything else a journal lists is never removed.
std::optional<QString> temporaryOfDestination(const QString &path, const QString &destRoot)
{
    const QString cleaned = QDir::cleanPath(path);
    if (!QDir::isAbsolutePath(cleaned) || !lastPathComponent(cleaned).endsWith(partialSuffix)
        || !liesWithin(parentPath(cleaned), destRoot))
        return std::nullopt;
    return cleaned;
}

// Orders manifest names by time stamp, then by their same-second counter.
std::pair<QString, int> manifestOrderKey(const QString &name)
{
    const QString base = splitFileName(name).baseName;
    const qsizetype stampEnd = manifestPrefix.size() + 17; // "yyyy-MM-dd_HHmmss"
    bool isNumber = false;
    const int counter = base.size() > stampEnd + 1 && base.at(stampEnd) == QLatin1Char('_')
        ? base.mid(stampEnd + 1).toInt(&isNumber)
        : 0;
    return {base.left(stampEnd), isNumber ? counter : 0};
}

// The manifest file names in `folder`, newest first.
QStringList manifestNamesNewestFirst(const QString &folder)
{
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    QStringList names;
    for (const QString &name : entries) {
        if (name.startsWith(manifestPrefix) && splitFileName(name).extension == manifestExtension)
            names.append(name);
    }
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return manifestOrderKey(a) > manifestOrderKey(b); });
    return names;
}

std::optional<UndoManifest> readManifest(const QString &path)
{
    // Only regular files: a named pipe under a manifest's name would make the
    // open wait for a writer for ever.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return UndoManifest::fromJsonBytes(file.readAll());
}

// When the run of `manifest` placed its last file, in UTC; invalid for a
// manifest without entries.
QDateTime recordedTime(const UndoManifest &manifest)
{
    QDateTime newest;
    for (const UndoEntry &entry : manifest.entries) {
        if (entry.timestamp.isValid() && (!newest.isValid() || entry.timestamp > newest))
            newest = entry.timestamp;
    }
    return newest;
}

} // namespace

QString undoManifestFileName(const QDateTime &when)
{
    return manifestPrefix + QLocale::c().toString(when, QStringLiteral("yyyy-MM-dd_HHmmss")) + QLatin1Char('.')
        + manifestExtension;
}

namespace {

// Writes the manifest's bytes to `path` atomically: complete or absent.
bool writeManifestBytes(const UndoManifest &manifest, const QString &path)
{
    // QSaveFile writes a temporary file beside the target and renames it into
    // place on commit: the manifest is complete or absent, never partial.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = manifest.toJsonBytes();
    // The bytes are buffered: a full disk shows only when they are flushed,
    // and commit() alone would then put an empty file in place as if all
    // were well.
    if (file.write(bytes) != bytes.size() || !file.flush() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

std::optional<QString> writeUndoManifest(const UndoManifest &manifest, const QString &destRoot)
{
    const QString stamped = undoManifestFileName(Clock::now());
    QString name = stamped;
    for (int counter = 2; pathExists(QDir(destRoot).filePath(name)); ++counter)
        name = manifestNameWithCounter(stamped, counter);
    if (!writeManifestBytes(manifest, QDir(destRoot).filePath(name)))
        return std::nullopt;
    return name;
}

bool writeUndoManifestFile(const UndoManifest &manifest, const QString &destRoot, const QString &name)
{
    return writeManifestBytes(manifest, QDir(destRoot).filePath(name));
}

namespace {

// The manifests of `folder` together with the journals of runs that did not
// finish theirs, newest first by the UTC time recorded inside (the names
// only break ties). A journal whose manifest was written already
// stands in that manifest's place (it may hold later changes).
QList<UndoManifest> manifestsWithJournals(const QString &folder, bool newestOnly)
{
    const QDir dir(folder);
    // A journal left by a run that did not finish it: its manifest, under
    // the order key of the manifest it superseded or of its start stamp.
    struct Found {
        std::pair<QString, int> key;
        QString manifestName; // empty for a journal's own record
        std::optional<UndoManifest> fromJournal;
    };
    QList<Found> found;
    QSet<QString> superseded;
    for (const QString &name : journalNames(folder)) {
        const QString path = dir.filePath(name);
        if (journalInUse(path))
            continue;
        std::optional<JournalContents> contents = readLeftJournal(path);
        if (!contents || (contents->manifest.entries.isEmpty() && !contents->manifestName))
            continue;
        std::pair<QString, int> key{manifestPrefix + journalStamp(name), 0};
        if (contents->manifestName) {
            superseded.insert(*contents->manifestName);
            key = manifestOrderKey(*contents->manifestName);
        }
        found.append(Found{key, QString(), std::move(contents->manifest)});
    }
    for (const QString &name : manifestNamesNewestFirst(folder)) {
        if (!superseded.contains(name))
            found.append(Found{manifestOrderKey(name), name, std::nullopt});
    }
    std::stable_sort(found.begin(), found.end(), [](const Found &a, const Found &b) { return a.key > b.key; });

    // The names only break ties: the order is that of the UTC times
    // recorded inside, newest first; manifests without entries come last.
    struct Read {
        UndoManifest manifest;
        QDateTime time;
    };
    QList<Read> read;
    for (Found &item : found) {
        std::optional<UndoManifest> manifest =
            item.fromJournal ? std::move(item.fromJournal) : readManifest(dir.filePath(item.manifestName));
        if (!manifest)
            continue;
        const QDateTime time = recordedTime(*manifest);
        read.append(Read{std::move(*manifest), time});
    }
    std::stable_sort(read.begin(), read.end(), [](const Read &a, const Read &b) {
        if (a.time.isValid() != b.time.isValid())
            return a.time.isValid();
        return a.time.isValid() && a.time > b.time;
    });
    QList<UndoManifest> manifests;
    for (Read &item : read) {
        manifests.append(std::move(item.manifest));
        if (newestOnly)
            break;
    }
    return manifests;
}

} // namespace

QList<UndoManifest> loadUndoManifests(const QString &folder)
{
    return manifestsWithJournals(folder, false);
}

std::optional<UndoManifest> loadNewestUndoManifest(const QString &folder)
{
    QList<UndoManifest> newest = manifestsWithJournals(folder, true);
    if (newest.isEmpty())
        return std::nullopt;
    return std::move(newest.first());
}

void recoverJournals(const QString &destRoot, const std::function<void(const QString &)> &log)
{
    const QDir folder(destRoot);
    for (const QString &name : journalNames(destRoot)) {
        const QString path = folder.filePath(name);
        if (journalInUse(path))
            continue;
        const std::optional<JournalContents> contents = readLeftJournal(path);
        if (!contents)
            continue;
        // Only the run's own temporary copies: each was announced before it
        // was created exclusively, so the name was free then.
        for (const QString &listed : contents->temporaries) {
            const std::optional<QString> temporary = temporaryOfDestination(listed, destRoot);
            if (!temporary)
                continue;
            struct stat status = {};
            if (::lstat(QFile::encodeName(*temporary).constData(), &status) == 0 && S_ISREG(status.st_mode))
                (void)removeFileIfPresent(*temporary);
        }
        bool kept = true;
        if (contents->manifestName) {
            kept = writeUndoManifestFile(contents->manifest, destRoot, *contents->manifestName);
        } else if (!contents->manifest.entries.isEmpty()) {
            const std::optional<QString> written = writeUndoManifest(contents->manifest, destRoot);
            kept = written.has_value();
            if (written && log)
                log(QStringLiteral("Undo manifest of an interrupted run saved: ") + *written);
        }
        if (kept)
            (void)removeFileIfPresent(path);
    }
}
