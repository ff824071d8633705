#include "UndoRun.h"

#include "EngineUpdates.h"
#include "FileError.h"
#include "FileHash.h"
#include "FileName.h"
#include "FileOperations.h"
#include "JobContext.h"
#include "Naming.h"
#include "RegularFile.h"
#include "StreamCopy.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

void logLine(const UndoHooks &hooks, const QString &line)
{
    if (hooks.log)
        hooks.log(line);
}

// `path` cleaned, when it is absolute; nothing otherwise.
std::optional<QString> absoluteCleanPath(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return std::nullopt;
    return QDir::cleanPath(path);
}

// Where an entry's destination stands.
enum class Standing {
    missing,     // nothing at the path (or it cannot be looked at)
    fileInside,  // a regular file, below the root after resolving links
    other,       // outside the root, or not a regular file
};

// `path` is the cleaned destination: every later step works on that same
// text, so a ".." can never lead the kernel somewhere else than the checks.
Standing standingOf(const std::optional<QString> &path, const std::optional<QString> &root)
{
    if (!root || !path || !isPathBelow(*path, *root))
        return Standing::other;
    struct stat status {};
    if (FileOperations::current().status(*path, status, false) != 0)
        return Standing::missing;
    if (!S_ISREG(status.st_mode))
        return Standing::other;
    // The folders above may be links; what counts is where the file really is.
    const QString realRoot = QFileInfo(*root).canonicalFilePath();
    const QString realFolder = QFileInfo(parentPath(*path)).canonicalFilePath();
    if (realRoot.isEmpty() || realFolder.isEmpty() || (realFolder != realRoot && !isPathBelow(realFolder, realRoot)))
        return Standing::other;
    return Standing::fileInside;
}

enum class Outcome { reversed, skipped, failed };

// Whether the file at `source` holds the bytes recorded as `digest`, or
// (none recorded) those of `destination`.
bool holdsSameBytes(const QString &source, const QString &destination, const std::optional<QString> &digest)
{
    const std::optional<QString> sourceDigest = sha256OfFile(source);
    const std::optional<QString> expected = digest ? digest : sha256OfFile(destination);
    return sourceDigest && expected && *sourceDigest == *expected;
}

Outcome removeCopy(const QString &destination, const QString &name, const UndoHooks &hooks)
{
    if (const int error = FileOperations::current().removeFile(destination)) {
        logLine(hooks, QStringLiteral("✗ Failed: ") + name + QStringLiteral(" — ") + FileError::posix(error).description);
        return Outcome::failed;
    }
    logLine(hooks, QStringLiteral("✓ Removed copy: ") + destination);
    return Outcome::reversed;
}

Outcome undoOne(const UndoEntry &entry, const std::optional<QString> &root, const UndoHooks &hooks)
{
    const bool isMove = entry.op == UndoEntry::OpType::move;
    const std::optional<QString> source = absoluteCleanPath(entry.source);
    const std::optional<QString> cleaned = absoluteCleanPath(entry.destination);

    const Standing standing = standingOf(cleaned, root);
    if (standing == Standing::other || (isMove && !source)) {
        logLine(hooks, QStringLiteral("⚠ SKIP (not a file inside the destination folder): ") + entry.destination);
        return Outcome::skipped;
    }
    const QString destination = *cleaned;
    const QString name = lastPathComponent(destination);
    // A file that is not there has nothing to compare: it is gone, not
    // changed.
    if (standing == Standing::missing) {
        logLine(hooks, QStringLiteral("⚠ SKIP (already gone): ") + name);
        return Outcome::skipped;
    }
    if (entry.sha256) {
        const std::optional<QString> digest = sha256OfFile(destination);
        if (!digest || *digest != *entry.sha256) {
            logLine(hooks, QStringLiteral("⚠ SKIP (file changed since sort — hash mismatch): ") + name);
            return Outcome::skipped;
        }
    }

    if (!isMove) {
        // A copy goes only while its source is still there as a file of its
        // own: otherwise the copy may be the only one left of the photo.
        if (!source || !isRegularFile(*source)) {
            logLine(hooks, QStringLiteral("⚠ SKIP (source no longer exists, copy kept): ") + destination);
            return Outcome::skipped;
        }
        if (isSameFile(*source, destination)) {
            logLine(hooks, QStringLiteral("⚠ SKIP (copy and source are one file, kept): ") + destination);
            return Outcome::skipped;
        }
        // The source must still hold the bytes that were copied: the
        // recorded digest, or (none recorded) the copy's own bytes. A
        // different photo at the source's path (a card used again) leaves
        // the copy as the only one of the first photo.
        if (!holdsSameBytes(*source, destination, entry.sha256)) {
            logLine(hooks, QStringLiteral("⚠ SKIP (copy differs from source, copy kept): ") + destination);
            return Outcome::skipped;
        }
        return removeCopy(destination, name, hooks);
    }

    // A moved file whose source was never removed (the removal failed, or
    // the run ended in between) still stands at its source: only the copy
    // goes, rather than coming back as a numbered twin beside it.
    struct stat sourceStatus {};
    if (FileOperations::current().status(*source, sourceStatus, false) == 0 && S_ISREG(sourceStatus.st_mode)
        && !isSameFile(*source, destination) && holdsSameBytes(*source, destination, entry.sha256))
        return removeCopy(destination, name, hooks);

    // A failure here shows up as the move's failure.
    (void)makeFolderPath(parentPath(*source));
    // Never onto something that is there again: the next free numbered name.
    const QString target = pathExists(*source) ? uniqueDestination(*source) : *source;
    if (const std::optional<FileError> error = moveFile(destination, target)) {
        logLine(hooks, QStringLiteral("✗ Failed: ") + name + QStringLiteral(" — ") + error->description);
        return Outcome::failed;
    }
    logLine(hooks, QStringLiteral("✓ Restored: ") + name + QStringLiteral(" → ") + target);
    return Outcome::reversed;
}

bool isHiddenName(const QString &path)
{
    return lastPathComponent(path).startsWith(QLatin1Char('.'));
}

} // namespace

QString undoStartText(qsizetype entryCount)
{
    return QStringLiteral("Undoing %1 operations...").arg(entryCount);
}

QString undoSummaryText(const UndoCounts &counts)
{
    return QStringLiteral("Undo complete — reversed: %1  skipped: %2  failed: %3")
        .arg(counts.reversed)
        .arg(counts.skipped)
        .arg(counts.failed);
}

UndoCounts undoEntries(const UndoManifest &manifest, const UndoHooks &hooks)
{
    UndoCounts counts;
    const std::optional<QString> root = absoluteCleanPath(manifest.destRoot);
    const qsizetype total = manifest.entries.size();
    for (qsizetype k = total - 1; k >= 0; --k) {
        if (hooks.stop && hooks.stop())
            break;
        const UndoEntry &entry = manifest.entries.at(k);
        switch (undoOne(entry, root, hooks)) {
        case Outcome::skipped:
            ++counts.skipped;
            continue;
        case Outcome::failed:
            ++counts.failed;
            break;
        case Outcome::reversed:
            ++counts.reversed;
            pruneEmptyFolders(*root, {entry.destination});
            break;
        }
        if (hooks.progress)
            hooks.progress(double(total - k) / double(total));
    }
    return counts;
}

void pruneEmptyFolders(const QString &root, const QStringList &removedFiles)
{
    const std::optional<QString> cleanRoot = absoluteCleanPath(root);
    if (!cleanRoot)
        return;
    QSet<QString> folders;
    for (const QString &file : removedFiles) {
        const std::optional<QString> path = absoluteCleanPath(file);
        if (!path || !isPathBelow(*path, *cleanRoot))
            continue;
        for (QString folder = parentPath(*path); isPathBelow(folder, *cleanRoot); folder = parentPath(folder))
            folders.insert(folder);
    }
    QStringList ordered(folders.cbegin(), folders.cend());
    // Deeper folders have longer paths: children go before their parents, so
    // a chain that held nothing but the removed file goes in one pass.
    std::sort(ordered.begin(), ordered.end(), [](const QString &a, const QString &b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    for (const QString &folder : std::as_const(ordered)) {
        if (isHiddenName(folder))
            continue;
        // rmdir removes only an empty folder (hidden entries count) and never
        // follows a link; any failure leaves the folder where it is.
        (void)::rmdir(QFile::encodeName(folder).constData());
    }
}

QString runUndo(const JobContext &job, const UndoManifest &manifest)
{
    const QString startText = undoStartText(manifest.entries.size());
    job.post([startText](EngineUpdates &engine) {
        engine.setStatusText(startText);
        engine.setProgress(0);
    });
    UndoHooks hooks;
    hooks.log = [&job](const QString &line) { job.log(line); };
    hooks.progress = [&job](double value) { job.post([value](EngineUpdates &engine) { engine.setProgress(value); }); };
    // Nothing cancels an undo; only quitting ends it between two entries.
    hooks.stop = [&job] { return job.isAborted(); };
    const UndoCounts counts = undoEntries(manifest, hooks);
    job.flushLog();
    const QString summary = undoSummaryText(counts);
    job.post([summary](EngineUpdates &engine) {
        engine.setStatusText(summary);
        engine.setProgress(1.0);
    });
    return summary;
}
