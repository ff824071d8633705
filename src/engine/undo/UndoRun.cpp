#include "UndoRun.h"

#include "DestinationLock.h"
#include "DestinationNames.h"
#include "EngineUpdates.h"
#include "FileError.h"
#include "FileHash.h"
#include "FileName.h"
#include "FileOperations.h"
#include "JobContext.h"
#include "PathWalk.h"
#include "Naming.h"
#include "RegularFile.h"
#include "StreamCopy.h"
#include "UndoGuards.h"
#include "UndoManifestFiles.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <map>
#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long an undo waits for runs writing into the destination before it
// leaves emptied folders for the end of the walk.
constexpr int pruneWaitMs = 200;
constexpr int finalPruneWaitMs = 3000;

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
    missing,    // nothing at the path (or a folder on the way is missing)
    fileInside, // a regular file, every folder from the root to it a real folder
    other,      // a link on the way, or not a regular file
};

// The folder of an entry's destination, walked from the undo's root one
// folder at a time without following a link, and what stands in it under
// the entry's name. Every later step on the file acts through this folder's
// descriptor, so swapping a folder on the way for a link after this look
// changes nothing about which file is acted on.
struct DestinationAt {
    Standing standing = Standing::missing;
    FolderHandle folder;
};

DestinationAt destinationAt(const FolderHandle &root, const QString &path)
{
    DestinationAt at;
    if (!root.isOpen())
        return at;
    int error = 0;
    at.folder = root.walkTo(parentPath(path), false, error);
    if (!at.folder.isOpen()) {
        at.standing = error == ENOTDIR || error == EINVAL ? Standing::other : Standing::missing;
        return at;
    }
    const FolderAnchor anchor(at.folder);
    struct stat status {};
    if (FileOperations::current().status(path, status, false) != 0)
        return at;
    at.standing = S_ISREG(status.st_mode) ? Standing::fileInside : Standing::other;
    return at;
}

// A file as it was checked: the status of the descriptor it was read
// through and, when asked, the SHA-256 of what was read.
struct CheckedFile {
    struct stat status {};
    std::optional<QString> digest;
};

// Opens the file at `path` through the file operations (in an anchored
// folder: without following a link, and only a regular file, never waiting
// on a pipe) and, with `hash`, reads it whole for its SHA-256. Nothing when
// it cannot be opened or read to its end.
std::optional<CheckedFile> checkThrough(const QString &path, bool hash)
{
    FileOperations &ops = FileOperations::current();
    int fd = -1;
    if (ops.openForReading(path, fd) != 0)
        return std::nullopt;
    CheckedFile checked;
    bool ok = ops.fileStatus(fd, checked.status) == 0 && S_ISREG(checked.status.st_mode);
    if (ok && hash) {
        Sha256 sha;
        QByteArray buffer(int(streamCopyBlockSize), Qt::Uninitialized);
        for (;;) {
            int error = 0;
            const qint64 got = ops.read(fd, buffer.data(), buffer.size(), error);
            if (got < 0) {
                ok = false;
                break;
            }
            if (got == 0)
                break;
            sha.add(buffer.constData(), got);
        }
        if (ok) {
            checked.digest = sha.hex();
            ok = checked.digest.has_value();
        }
    }
    (void)ops.close(fd);
    if (!ok)
        return std::nullopt;
    return checked;
}

std::optional<QString> digestThrough(const QString &path)
{
    const std::optional<CheckedFile> checked = checkThrough(path, true);
    return checked ? checked->digest : std::nullopt;
}

// Whether the file at `path` is still the one that was checked: the same
// device and inode, a regular file.
bool stillStands(const QString &path, const CheckedFile &checked)
{
    struct stat status {};
    return FileOperations::current().status(path, status, false) == 0 && S_ISREG(status.st_mode)
        && status.st_dev == checked.status.st_dev && status.st_ino == checked.status.st_ino;
}

// Whether the checked file still has the size and modification time the run
// recorded (where it recorded them).
bool matchesRecordedStamp(const UndoEntry &entry, const CheckedFile &checked)
{
    if (entry.size && qint64(checked.status.st_size) != *entry.size)
        return false;
    return !entry.modified || qint64(checked.status.st_mtim.tv_sec) == entry.modified->toSecsSinceEpoch();
}

// Whether the file at `source` holds the bytes recorded as `digest`, or
// (none recorded) those of `destination`.
bool holdsSameBytes(const QString &source, const QString &destination, const std::optional<QString> &digest)
{
    const std::optional<QString> sourceDigest = digestThrough(source);
    const std::optional<QString> expected = digest ? digest : digestThrough(destination);
    return sourceDigest && expected && *sourceDigest == *expected;
}

// A folder's identity, to tell when it was replaced or unmounted.
struct FolderIdentity {
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const FolderIdentity &other) const
    {
        return present == other.present && device == other.device && inode == other.inode;
    }
};

FolderIdentity identityOfFolder(const QString &folder)
{
    struct stat status {};
    if (::stat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return {};
    return FolderIdentity{true, status.st_dev, status.st_ino};
}

enum class Outcome { reversed, skipped, skippedForNow, failed, stopped };

// One undo's walk over its manifest's entries.
class UndoWalk
{
public:
    UndoWalk(const UndoManifest &manifest, const UndoScope &scope, const UndoHooks &hooks)
        : m_manifest(manifest), m_scope(scope), m_hooks(hooks), m_temporaries(scope.root, scope.sourceRoots),
          m_madeSince(scope.madeSince)
    {
        int error = 0;
        m_root = FolderHandle::openRoot(scope.root, error);
        for (const QString &root : scope.sourceRoots) {
            FolderHandle handle = FolderHandle::openRoot(root, error);
            m_sourceRoots.insert(root, handle.isOpen()
                                           ? FolderIdentity{true, handle.device(), handle.inode()}
                                           : FolderIdentity{});
            m_sourceRootHandles.emplace(root, std::move(handle));
        }
    }

    UndoCounts run();

private:
    Outcome undoOne(const UndoEntry &entry);
    Outcome undoCopy(const UndoEntry &entry, const QString &source, const QString &destination,
                     const CheckedFile &checked);
    Outcome undoMove(const UndoEntry &entry, const QString &source, const QString &sourceRoot,
                     const QString &destination, const CheckedFile &checked);
    Outcome removeCopy(const QString &destination, const CheckedFile &checked);
    std::optional<FileError> moveBack(const QString &from, const QString &to);
    void prune(const QString &removed, int waitMs);
    Outcome skip(const QString &line)
    {
        logLine(m_hooks, line);
        return Outcome::skipped;
    }
    Outcome replacedWhileChecked(const QString &destination)
    {
        return skip(QStringLiteral("⚠ SKIP (file replaced while it was checked): ") + lastPathComponent(destination));
    }

    const UndoManifest &m_manifest;
    const UndoScope &m_scope;
    const UndoHooks &m_hooks;
    // The destination and source folders, open from the start: every entry
    // is reached from these, one folder at a time.
    FolderHandle m_root;
    std::map<QString, FolderHandle> m_sourceRootHandles;
    QHash<QString, FolderIdentity> m_sourceRoots; // as they were when the undo began
    UndoTemporaries m_temporaries;
    std::optional<QDateTime> m_madeSince;
    QStringList m_notPruned; // removed while a run held the destination
};

UndoCounts UndoWalk::run()
{
    UndoCounts counts;
    const qsizetype total = m_manifest.entries.size();
    for (qsizetype k = total - 1; k >= 0; --k) {
        if (m_hooks.stop && m_hooks.stop()) {
            counts.stopped = true;
            break;
        }
        const UndoEntry &entry = m_manifest.entries.at(k);
        const Outcome outcome = undoOne(entry);
        if (outcome == Outcome::stopped) {
            counts.stopped = true;
            break;
        }
        if (outcome == Outcome::skipped || outcome == Outcome::skippedForNow) {
            ++counts.skipped;
            counts.worthRetrying = counts.worthRetrying || outcome == Outcome::skippedForNow;
            continue;
        }
        if (outcome == Outcome::failed) {
            ++counts.failed;
        } else {
            ++counts.reversed;
            if (const std::optional<QString> destination = m_scope.destinationOf(entry.destination))
                prune(*destination, pruneWaitMs);
        }
        if (m_hooks.progress)
            m_hooks.progress(double(total - k) / double(total));
    }
    for (const QString &removed : std::exchange(m_notPruned, {}))
        prune(removed, finalPruneWaitMs);
    m_temporaries.finish();
    return counts;
}

Outcome UndoWalk::undoOne(const UndoEntry &entry)
{
    const bool isMove = entry.op == UndoEntry::OpType::move;
    const std::optional<QString> source = absoluteCleanPath(entry.source);
    const std::optional<QString> mapped = m_scope.destinationOf(entry.destination);
    // The run's own files (this manifest, a journal, a report) are never
    // an entry's file.
    const QString mappedName = mapped ? lastPathComponent(*mapped) : QString();
    DestinationAt at;
    at.standing = Standing::other;
    if (mapped && !isRunOwnFileName(mappedName) && !isUndoJournalName(mappedName))
        at = destinationAt(m_root, *mapped);
    if (at.standing == Standing::other || (isMove && !source))
        return skip(QStringLiteral("⚠ SKIP (not a file inside the destination folder): ") + entry.destination);
    const std::optional<QString> sourceRoot = source ? m_scope.sourceRootOf(*source) : std::nullopt;
    if (!sourceRoot)
        return skip(QStringLiteral("⚠ SKIP (source outside the run's source folders): ") + entry.source);
    const QString &destination = *mapped;
    const QString name = lastPathComponent(destination);
    // A file that is not there has nothing to compare: it is gone, not
    // changed.
    if (at.standing == Standing::missing)
        return skip(QStringLiteral("⚠ SKIP (already gone): ") + name);
    // From here on the file is reached through its folder's descriptor.
    const FolderAnchor anchor(at.folder);
    const std::optional<CheckedFile> checked = checkThrough(destination, entry.sha256.has_value());
    if (entry.sha256) {
        if (!checked || !checked->digest || *checked->digest != *entry.sha256)
            return skip(QStringLiteral("⚠ SKIP (file changed since sort — hash mismatch): ") + name);
    } else if (!checked || !matchesRecordedStamp(entry, *checked)) {
        return skip(QStringLiteral("⚠ SKIP (file changed since sort — size or time differs): ") + name);
    }
    if (!isMove)
        return undoCopy(entry, *source, destination, *checked);
    return undoMove(entry, *source, *sourceRoot, destination, *checked);
}

Outcome UndoWalk::undoCopy(const UndoEntry &entry, const QString &source, const QString &destination,
                           const CheckedFile &checked)
{
    // A copy goes only while its source is still there as a file of its
    // own: otherwise the copy may be the only one left of the photo.
    if (!isRegularFile(source)) {
        skip(QStringLiteral("⚠ SKIP (source no longer exists, copy kept): ") + destination);
        return Outcome::skippedForNow;
    }
    if (isSameFile(source, destination))
        return skip(QStringLiteral("⚠ SKIP (copy and source are one file, kept): ") + destination);
    // The source must still hold the bytes that were copied: the recorded
    // digest of the source, or (none recorded) the copy's own bytes. A
    // different photo at the source's path (a card used again) leaves the
    // copy as the only one of the first photo.
    if (!holdsSameBytes(source, destination, entry.sourceDigest()))
        return skip(QStringLiteral("⚠ SKIP (copy differs from source, copy kept): ") + destination);
    return removeCopy(destination, checked);
}

Outcome UndoWalk::undoMove(const UndoEntry &entry, const QString &source, const QString &sourceRoot,
                           const QString &destination, const CheckedFile &checked)
{
    const QString name = lastPathComponent(destination);
    const FolderIdentity noted = m_sourceRoots.value(sourceRoot);
    const auto handle = m_sourceRootHandles.find(sourceRoot);
    if (!noted.present || handle == m_sourceRootHandles.end() || !handle->second.isOpen()) {
        skip(QStringLiteral("⚠ SKIP (source folder not there, file kept): ") + destination);
        return Outcome::skippedForNow;
    }
    // A source folder that went away (an unmounted card) or was replaced
    // since the undo began: nothing is made in its place.
    if (!(identityOfFolder(sourceRoot) == noted)) {
        logLine(m_hooks, QStringLiteral("✗ The source folder is gone or was replaced: ") + sourceRoot
                             + QStringLiteral(" — undo stopped"));
        return Outcome::stopped;
    }
    const FolderHandle &root = handle->second;
    const QString folderPath = parentPath(source);
    // The source's folder, reached from the source folder one folder at a
    // time: nothing is looked at or made through a link.
    int error = 0;
    FolderHandle folder = root.walkTo(folderPath, false, error);
    if (folder.isOpen()) {
        const FolderAnchor sourceAnchor(folder);
        // A moved file whose source was never removed (the removal failed,
        // or the run ended in between) still stands at its source: only the
        // copy goes, rather than coming back as a numbered twin beside it.
        struct stat sourceStatus {};
        if (FileOperations::current().status(source, sourceStatus, false) == 0 && S_ISREG(sourceStatus.st_mode)
            && !isSameFile(source, destination) && holdsSameBytes(source, destination, entry.sourceDigest()))
            return removeCopy(destination, checked);
    } else if (error == ENOENT) {
        folder = root.walkTo(folderPath, true, error);
    }
    if (!folder.isOpen()) {
        logLine(m_hooks, QStringLiteral("✗ Failed: ") + name + QStringLiteral(" — ")
                             + FileError::posix(error).description);
        return Outcome::failed;
    }
    const FolderAnchor sourceAnchor(folder);
    // Never onto something that is there again: the next free numbered name.
    const QString target = pathExists(source)
        ? uniqueDestination(source, [](const QString &path) { return pathExists(path); })
        : source;
    if (!stillStands(destination, checked))
        return replacedWhileChecked(destination);
    if (const std::optional<FileError> failed = moveBack(destination, target)) {
        logLine(m_hooks, QStringLiteral("✗ Failed: ") + name + QStringLiteral(" — ") + failed->description);
        return Outcome::failed;
    }
    logLine(m_hooks, QStringLiteral("✓ Restored: ") + name + QStringLiteral(" → ") + target);
    return Outcome::reversed;
}

Outcome UndoWalk::removeCopy(const QString &destination, const CheckedFile &checked)
{
    if (!stillStands(destination, checked))
        return replacedWhileChecked(destination);
    if (const int error = FileOperations::current().removeFile(destination)) {
        logLine(m_hooks, QStringLiteral("✗ Failed: ") + lastPathComponent(destination) + QStringLiteral(" — ")
                             + FileError::posix(error).description);
        return Outcome::failed;
    }
    logLine(m_hooks, QStringLiteral("✓ Removed copy: ") + destination);
    return Outcome::reversed;
}

// Moves the file at `from` onto the free name `to` the way a run places a
// file (placeWithoutReplacing(): a rename that refuses to replace, else a
// hard link, else an exclusive copy, so volumes without the first two work
// too); across volumes a copy through a temporary file beside `to`
// (announced in the undo's journal before it is made), checked by SHA-256,
// placed the same way and made durable before the original goes. Both
// folders are anchored by the caller.
std::optional<FileError> UndoWalk::moveBack(const QString &from, const QString &to)
{
    FileOperations &ops = FileOperations::current();
    const int placed = placeWithoutReplacing(from, to);
    if (placed == 0)
        return std::nullopt;
    if (placed != EXDEV)
        return FileError::posix(placed);
    bool announced = true;
    const TemporaryCopy temporary = copyToNewTemporary(
        from, to, [this, &announced](const QString &path) { announced = m_temporaries.announce(path) && announced; });
    if (temporary.error)
        return temporary.error;
    const QString &partial = temporary.path;
    // A copy nobody could find again after a kill is not made.
    if (!announced) {
        (void)removeFileIfPresent(partial);
        return FileError::brindell(int(StreamCopyError::writeError),
                                   QStringLiteral("The undo's journal could not be written in ") + m_scope.root);
    }
    const std::optional<QString> original = digestThrough(from);
    const std::optional<QString> copy = digestThrough(partial);
    if (!original || !copy || *original != *copy) {
        (void)removeFileIfPresent(partial);
        return FileError::posix(EIO);
    }
    if (const int moved = placeWithoutReplacing(partial, to)) {
        (void)removeFileIfPresent(partial);
        return FileError::posix(moved);
    }
    if (std::optional<FileError> failed = syncFolder(parentPath(to)))
        return failed; // the copy stands at `to`; the original stays as well
    if (const int removed = ops.removeFile(from))
        return FileError::posix(removed);
    return std::nullopt;
}

void UndoWalk::prune(const QString &removed, int waitMs)
{
    if (!m_scope.pruneFolders)
        return;
    const DestinationLock lock = DestinationLock::take(m_scope.root, DestinationLock::Mode::exclusive, waitMs);
    if (!lock.isHeld() && lock.wasBusy()) {
        m_notPruned.append(removed); // a run is writing into the destination
        return;
    }
    pruneEmptyFolders(m_scope.root, {removed}, m_madeSince);
}

bool isHiddenName(const QString &path)
{
    return lastPathComponent(path).startsWith(QLatin1Char('.'));
}

// Whether the folder `name` in the open folder `parentFd` may go: made no
// earlier than `madeSince` where the file system tells.
bool madeSince(int parentFd, const QByteArray &name, const std::optional<QDateTime> &since)
{
    if (!since)
        return true;
    struct statx status {};
    if (::statx(parentFd, name.constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &status) != 0
        || !(status.stx_mask & STATX_BTIME))
        return true;
    return qint64(status.stx_btime.tv_sec) >= since->toSecsSinceEpoch();
}

// Removes the empty folder at `folder` below `root`, reaching it from the
// root without following links.
void removeEmptyFolder(const QString &root, const QString &folder, const std::optional<QDateTime> &since)
{
    int parentFd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const QStringList parts = folder.mid(root.size() + 1).split(QLatin1Char('/'));
    for (qsizetype i = 0; parentFd >= 0 && i + 1 < parts.size(); ++i) {
        const int next = ::openat(parentFd, QFile::encodeName(parts.at(i)).constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(parentFd);
        parentFd = next;
    }
    if (parentFd < 0)
        return;
    const QByteArray name = QFile::encodeName(parts.last());
    // unlinkat() removes only an empty folder (hidden entries count) and
    // never follows a link; any failure leaves the folder where it is.
    if (madeSince(parentFd, name, since))
        (void)::unlinkat(parentFd, name.constData(), AT_REMOVEDIR);
    ::close(parentFd);
}

} // namespace

QString undoStartText(qsizetype entryCount)
{
    return QStringLiteral("Undoing %1 operations...").arg(entryCount);
}

QString undoSummaryText(const UndoCounts &counts)
{
    return QStringLiteral("%1 — reversed: %2  skipped: %3  failed: %4")
        .arg(counts.stopped       ? QStringLiteral("Undo stopped")
             : counts.failed > 0 ? QStringLiteral("Undo finished with failures")
                                 : QStringLiteral("Undo complete"))
        .arg(counts.reversed)
        .arg(counts.skipped)
        .arg(counts.failed);
}

UndoCounts undoEntries(const UndoManifest &manifest, const UndoScope &scope, const UndoHooks &hooks)
{
    UndoWalk walk(manifest, scope, hooks);
    return walk.run();
}

UndoCounts undoEntries(const UndoManifest &manifest, const UndoHooks &hooks)
{
    const std::variant<UndoScope, QString> scope = undoScopeOf(manifest);
    if (const auto *refused = std::get_if<QString>(&scope)) {
        logLine(hooks, *refused);
        return {};
    }
    return undoEntries(manifest, std::get<UndoScope>(scope), hooks);
}

void pruneEmptyFolders(const QString &root, const QStringList &removedFiles, const std::optional<QDateTime> &madeSince)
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
        if (!isHiddenName(folder))
            removeEmptyFolder(*cleanRoot, folder, madeSince);
    }
}

QString runUndo(const JobContext &job, const UndoManifest &manifest)
{
    const auto refuse = [&job](const QString &line) {
        job.log(line);
        job.flushLog();
        job.post([line](EngineUpdates &engine) { engine.setStatusText(line); });
        return line;
    };
    const std::variant<UndoScope, QString> resolved = undoScopeOf(manifest);
    if (const auto *refused = std::get_if<QString>(&resolved))
        return refuse(*refused);
    std::variant<UndoRecordLock, QString> locked = UndoRecordLock::take(manifest);
    if (const auto *refused = std::get_if<QString>(&locked))
        return refuse(*refused);
    const UndoScope &scope = std::get<UndoScope>(resolved);
    const UndoRecordLock &lock = std::get<UndoRecordLock>(locked);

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
    // Never at the same time as a run or another undo of this account in
    // the same destination.
    const DestinationLock jobLock = DestinationLock::takeForJob(
        scope.root, [&job] { job.log(waitingForDestinationLine()); }, [&job] { return job.isAborted(); });
    if (!jobLock.refusal().isEmpty())
        job.log(jobLock.refusal());
    sweepUndoTemporaries(scope.root, hooks.log);
    // An unfinished run is settled as the next run's start would settle it:
    // its unfinished copies into a final name and its temporary copies go
    // before the walk, so none of them is left behind or taken for a photo.
    // Someone else's journal never makes an undo remove a file.
    if (lock.journal() && !scope.foreign)
        settleLeftCopies(*lock.journal(), scope.root);
    removeJournalsWithoutEntries(scope.root, manifest);
    const UndoCounts counts = undoEntries(manifest, scope, hooks);
    // Marked once there is nothing left that undoing again could reverse.
    if (!counts.stopped && counts.failed == 0 && !counts.worthRetrying)
        markUndone(manifest, scope.root, lock);
    job.flushLog();
    const QString summary = undoSummaryText(counts);
    job.post([summary](EngineUpdates &engine) {
        engine.setStatusText(summary);
        engine.setProgress(1.0);
    });
    return summary;
}
