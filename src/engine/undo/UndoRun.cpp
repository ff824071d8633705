#include "UndoRun.h"

#include "AccountGroup.h"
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
#include "RunFolders.h"
#include "StreamCopy.h"
#include "CarriedSidecars.h"
#include "UndoGuards.h"
#include "UndoManifestFiles.h"
#include "UndoPlan.h"

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <map>
#include <memory>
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

// Whether only this account (or the system) can write in the open folder
// `fd`: someone else's record never puts a file where another account could
// take it, nor removes a copy whose only other copy lies there. Neither its
// group nor others may write in it, unless its group is the account's own
// private group (AccountGroup.h): a 0775 or 2775 folder shared with a group
// is not private.
bool isPrivateFolder(int fd)
{
    struct stat status {};
    if (FileOperations::current().fileStatus(fd, status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    if (status.st_uid != ::geteuid() && status.st_uid != 0)
        return false;
    return !otherAccountsMayWrite(status, ::geteuid());
}

// The path of the open folder `fd` as the system names it (where the walk
// actually got to, whatever links the path it was given went through);
// `fallback` when it cannot be told.
QString openedFolderPath(int fd, const QString &fallback)
{
    const QByteArray link = QFile::encodeName(descriptorPath(fd));
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t size = ::readlink(link.constData(), target.data(), std::size_t(target.size()));
    if (size <= 0 || size >= target.size() || target.at(0) != '/')
        return fallback;
    target.truncate(size);
    // A folder removed meanwhile is named "... (deleted)": no place to show.
    if (target.endsWith(" (deleted)"))
        return fallback;
    return QFile::decodeName(target);
}

bool hasExecuteBit(const struct stat &status)
{
    return (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

// This process's umask, read without setting it (umask() would change it
// for every thread at once); 022 where the system does not tell.
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (!line.startsWith("Umask:"))
                continue;
            bool ok = false;
            const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok)
                return mode_t(value & 0777);
        }
    }
    return 022;
}

// The group and permission bits a file put back into a folder of the user's
// is to have there.
struct ReturnAttributes {
    gid_t group = 0;
    mode_t mode = 0;
    bool noExecute = false; // someone else's record: never an execute bit
};

// Gives the open file `fd` the group it is to have in the folder `folder`
// and returns what it is to have there: the group and permission bits the
// run recorded at its source (this account's own record), else those a new
// file of this account's gets there (the folder's group where the folder
// passes its group on, else the account's own; 0666 less the umask), and
// then group or others write in it only where they write in the folder
// (the group: that same group). The library's group and permissions are
// never kept. A recorded group the account is no longer in cannot be given:
// the file then takes a new file's group, and its recorded permissions are
// held to the folder's as above. Someone else's record is no record of
// anything: its file gets what a new file gets, without an execute bit.
ReturnAttributes takeReturnGroup(int fd, const UndoEntry &entry, const struct stat &folder, bool ownRecord)
{
    FileOperations &ops = FileOperations::current();
    const gid_t newFileGroup = (folder.st_mode & S_ISGID) ? folder.st_gid : ::getegid();
    ReturnAttributes given;
    given.noExecute = !ownRecord;
    const bool recorded = ownRecord && entry.sourceMode && entry.sourceGroup;
    if (recorded && ops.setFileGroup(fd, gid_t(*entry.sourceGroup)) == 0) {
        given.group = gid_t(*entry.sourceGroup);
        given.mode = mode_t(*entry.sourceMode) & 0777;
        return given;
    }
    given.group = newFileGroup;
    (void)ops.setFileGroup(fd, newFileGroup);
    given.mode = recorded ? mode_t(*entry.sourceMode) & 0777 : 0666 & ~currentUmask();
    if (!(folder.st_mode & S_IWGRP) || folder.st_gid != given.group)
        given.mode &= ~mode_t(S_IWGRP);
    if (!(folder.st_mode & S_IWOTH))
        given.mode &= ~mode_t(S_IWOTH);
    if (given.noExecute)
        given.mode &= ~mode_t(S_IXUSR | S_IXGRP | S_IXOTH);
    return given;
}

// Whether the file `status` describes lets no one write in it beyond what
// `given` grants (whatever the file system let be set), and has no execute
// bit where none may be.
bool isWritableOnlyAsGiven(const struct stat &status, const ReturnAttributes &given)
{
    if ((status.st_mode & S_IWOTH) && !(given.mode & S_IWOTH))
        return false;
    if ((status.st_mode & S_IWGRP) && (!(given.mode & S_IWGRP) || status.st_gid != given.group))
        return false;
    return !given.noExecute || (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0;
}

// Who else reaches the open file `fd` (its status `status`).
enum class Reach {
    alone,    // its one name, and nobody holds it open for writing
    notAlone, // another name (a hard link someone made), or its writers cannot be told
    writing,  // some process holds it open for writing
};
Reach reachOf(int fd, const struct stat &status)
{
    if (status.st_nlink != 1)
        return Reach::notAlone;
    switch (FileOperations::current().probeReadLease(fd)) {
    case 0:
        return Reach::alone;
    case EAGAIN:
        return Reach::writing;
    default:
        return Reach::notAlone; // a volume without leases: no one can tell
    }
}

// Gives the file at `path` (this account's own, in an anchored folder) the
// group and permissions it is to have in `folder` (takeReturnGroup()); false
// when they did not take.
bool giveReturnAttributes(const QString &path, const UndoEntry &entry, const struct stat &folder, bool ownRecord)
{
    FileOperations &ops = FileOperations::current();
    int fd = -1;
    if (ops.openForReading(path, fd) != 0)
        return false;
    const ReturnAttributes given = takeReturnGroup(fd, entry, folder, ownRecord);
    (void)ops.setFileMode(fd, given.mode);
    struct stat status {};
    const bool taken = ops.fileStatus(fd, status) == 0 && status.st_uid == ::geteuid()
        && isWritableOnlyAsGiven(status, given);
    (void)ops.close(fd);
    return taken;
}

enum class Outcome { reversed, skipped, skippedForNow, failed, stopped };

// One undo's walk over its manifest's entries.
class UndoWalk
{
public:
    // `planning`: nothing is acted on, each entry's outcome goes into the
    // plan instead. `following`: only what the plan holds is done.
    // `root`: the destination folder the undo opened; else the walk opens
    // the scope's root itself.
    UndoWalk(const UndoManifest &manifest, const UndoScope &scope, const UndoHooks &hooks,
             UndoPlan *planning = nullptr, const UndoPlan *following = nullptr, const WorkFolder *root = nullptr)
        : m_manifest(manifest), m_scope(scope), m_hooks(hooks), m_temporaries(scope.root, scope.sourceRoots),
          m_madeSince(scope.madeSince), m_planning(planning), m_following(following)
    {
        int error = 0;
        m_root = root && root->isOpen() ? root->folder
                                        : std::make_shared<const FolderHandle>(FolderHandle::openRoot(scope.root, error));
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
    // The entry at `k` as the plan being followed says.
    Outcome followPlan(qsizetype k, const UndoEntry &entry, const QHash<qsizetype, const UndoPlanStep *> &planned);
    Outcome undoCopy(const UndoEntry &entry, const QString &source, const QString &sourceRoot,
                     const QString &destination, const CheckedFile &checked);
    Outcome undoMove(const UndoEntry &entry, const QString &source, const QString &sourceRoot,
                     const QString &destination, const CheckedFile &checked);
    Outcome removeCopy(const QString &destination, const CheckedFile &checked);
    Outcome placeBack(const UndoEntry &entry, const QString &destination, const QString &target,
                      const FolderHandle *folder, const CheckedFile &checked);
    // Whether the planned step being followed is still what the walk found:
    // the same action on the same file, to the same target in the same folder.
    bool matchesExpected(UndoPlanStep::Action action, const CheckedFile &checked, const QString &target = QString(),
                         const FolderHandle *folder = nullptr) const;
    // Takes the execute permission off the checked file before someone
    // else's record puts it back; false when it cannot be taken off.
    bool clearExecuteBits(const QString &destination, const CheckedFile &checked);
    // Puts the checked file at `from` back at the free name `to` in the open
    // (anchored) folder `folder`: the very file where no one else reaches it,
    // else a fresh copy of the checked bytes; either with the group and
    // permissions it is to have there (ReturnAttributes).
    Outcome giveBack(const UndoEntry &entry, const QString &from, const QString &to, const FolderHandle &folder,
                     const CheckedFile &checked);
    // The fresh copy: made beside `to` (announced in the undo's journal
    // first), checked against the checked bytes, given its group and
    // permissions, placed, made durable, and only then is `from` removed.
    Outcome copyBack(const UndoEntry &entry, const QString &from, const QString &to, const struct stat &folder,
                     const CheckedFile &checked);
    void prune(const QString &removed, int waitMs);
    Outcome skip(const QString &line, Outcome outcome = Outcome::skipped)
    {
        m_step.line = line;
        logLine(m_hooks, line);
        return outcome;
    }
    Outcome fail(const QString &line)
    {
        m_step.line = line;
        logLine(m_hooks, line);
        return Outcome::failed;
    }
    Outcome changedSinceConfirmed(const QString &destination)
    {
        return skip(QStringLiteral("⚠ SKIP (changed since the undo was confirmed): ") + destination);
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
    std::shared_ptr<const FolderHandle> m_root;
    std::map<QString, FolderHandle> m_sourceRootHandles;
    QHash<QString, FolderIdentity> m_sourceRoots; // as they were when the undo began
    UndoTemporaries m_temporaries;
    std::optional<QDateTime> m_madeSince;
    QStringList m_notPruned; // removed while a run held the destination
    UndoPlan *m_planning = nullptr;
    const UndoPlan *m_following = nullptr;
    UndoPlanStep m_step;                       // the entry being walked, as a plan records it
    const UndoPlanStep *m_expected = nullptr; // the planned step being followed
};

UndoCounts UndoWalk::run()
{
    UndoCounts counts;
    const qsizetype total = m_manifest.entries.size();
    QHash<qsizetype, const UndoPlanStep *> planned;
    if (m_following) {
        for (const UndoPlanStep &step : m_following->steps)
            planned.insert(step.entry, &step);
    }
    for (qsizetype k = total - 1; k >= 0; --k) {
        if (m_hooks.stop && m_hooks.stop()) {
            counts.stopped = true;
            break;
        }
        const UndoEntry &entry = m_manifest.entries.at(k);
        m_step = UndoPlanStep{};
        m_step.entry = k;
        const Outcome outcome = m_following ? followPlan(k, entry, planned) : undoOne(entry);
        if (m_planning) {
            // A planned step that would act says so itself (removeCopy(),
            // placeBack()); everything else is a skip with its line.
            if (outcome != Outcome::reversed) {
                m_step.action = UndoPlanStep::Action::skip;
                m_step.forNow = outcome == Outcome::skippedForNow;
            }
            m_planning->steps.append(m_step);
            if (m_hooks.progress)
                m_hooks.progress(double(total - k) / double(total));
            continue;
        }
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
            if (m_hooks.reversed)
                m_hooks.reversed(entry);
            if (const std::optional<QString> destination = m_scope.destinationOf(entry.destination))
                prune(*destination, pruneWaitMs);
        }
        if (m_hooks.progress)
            m_hooks.progress(double(total - k) / double(total));
    }
    if (m_planning) {
        m_planning->cancelled = counts.stopped;
        return counts;
    }
    for (const QString &removed : std::exchange(m_notPruned, {}))
        prune(removed, finalPruneWaitMs);
    m_temporaries.finish();
    return counts;
}

Outcome UndoWalk::followPlan(qsizetype k, const UndoEntry &entry,
                             const QHash<qsizetype, const UndoPlanStep *> &planned)
{
    const UndoPlanStep *step = planned.value(k);
    if (!step)
        return skip(QStringLiteral("⚠ SKIP (not in the confirmed plan): ") + entry.destination);
    if (step->action == UndoPlanStep::Action::skip)
        return skip(step->line, step->forNow ? Outcome::skippedForNow : Outcome::skipped);
    m_expected = step;
    const Outcome outcome = undoOne(entry);
    m_expected = nullptr;
    return outcome;
}

bool UndoWalk::matchesExpected(UndoPlanStep::Action action, const CheckedFile &checked, const QString &target,
                               const FolderHandle *folder) const
{
    if (!m_expected)
        return true;
    const UndoPlanStep &step = *m_expected;
    if (step.action != action || step.fileDevice != quint64(checked.status.st_dev)
        || step.fileInode != quint64(checked.status.st_ino))
        return false;
    if (action != UndoPlanStep::Action::moveBack)
        return true;
    if (step.target != target)
        return false;
    // A folder the plan would have made is made now; one it found must be
    // the very same folder.
    if (step.folderDevice == 0 && step.folderInode == 0)
        return true;
    return folder && folder->isOpen() && quint64(folder->device()) == step.folderDevice
        && quint64(folder->inode()) == step.folderInode;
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
        at = destinationAt(*m_root, *mapped);
    if (at.standing == Standing::other || (isMove && !source))
        return skip(QStringLiteral("⚠ SKIP (not a file inside the destination folder): ") + entry.destination);
    const std::optional<QString> sourceRoot = source ? m_scope.sourceRootOf(*source) : std::nullopt;
    if (!sourceRoot)
        return skip(m_scope.noSourceFolderLine(entry.source));
    const QString &destination = *mapped;
    const QString name = lastPathComponent(destination);
    // Someone else's record puts back only what a sort could have taken:
    // photos, videos and their sidecars, each with the digest and size it
    // had, so the undo can tell it is that very file.
    if (m_scope.foreign && (!isSortedKind(destination) || !isSortedKind(*source)))
        return skip(QStringLiteral("⚠ SKIP (not a photo, video or sidecar): ") + entry.source);
    if (m_scope.foreign && (!entry.sha256 || !entry.size))
        return skip(QStringLiteral("⚠ SKIP (no digest and size recorded for it): ") + name);
    // A file that is not there has nothing to compare: it is gone, not
    // changed.
    if (at.standing == Standing::missing)
        return skip(QStringLiteral("⚠ SKIP (already gone): ") + name);
    // From here on the file is reached through its folder's descriptor.
    const FolderAnchor anchor(at.folder);
    const std::optional<CheckedFile> checked = checkThrough(destination, entry.sha256.has_value());
    if (entry.sha256) {
        // Someone else's record must also give the size the file has.
        if (!checked || !checked->digest || *checked->digest != *entry.sha256
            || (m_scope.foreign && qint64(checked->status.st_size) != *entry.size))
            return skip(QStringLiteral("⚠ SKIP (file changed since sort — hash mismatch): ") + name);
    } else if (!checked || !matchesRecordedStamp(entry, *checked)) {
        return skip(QStringLiteral("⚠ SKIP (file changed since sort — size or time differs): ") + name);
    }
    if (!isMove)
        return undoCopy(entry, *source, *sourceRoot, destination, *checked);
    return undoMove(entry, *source, *sourceRoot, destination, *checked);
}

Outcome UndoWalk::undoCopy(const UndoEntry &entry, const QString &source, const QString &sourceRoot,
                           const QString &destination, const CheckedFile &checked)
{
    // A copy goes only while its source is still there as a file of its
    // own: otherwise the copy may be the only one left of the photo.
    if (!isRegularFile(source))
        return skip(QStringLiteral("⚠ SKIP (source no longer exists, copy kept): ") + destination,
                    Outcome::skippedForNow);
    // Under someone else's record the source that is to stay must lie where
    // no other account can take it away once the copy is gone.
    if (m_scope.foreign) {
        const auto handle = m_sourceRootHandles.find(sourceRoot);
        int error = 0;
        const FolderHandle folder = handle != m_sourceRootHandles.end() && handle->second.isOpen()
            ? handle->second.walkTo(parentPath(source), false, error)
            : FolderHandle();
        if (!folder.isOpen() || !isPrivateFolder(folder.fd()))
            return skip(QStringLiteral("⚠ SKIP (its source lies in a folder other accounts can write, copy kept): ")
                        + destination);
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
    if (!noted.present || handle == m_sourceRootHandles.end() || !handle->second.isOpen())
        return skip(QStringLiteral("⚠ SKIP (source folder not there, file kept): ") + destination,
                    Outcome::skippedForNow);
    // A source folder that went away (an unmounted card) or was replaced
    // since the undo began: nothing is made in its place.
    if (!(identityOfFolder(sourceRoot) == noted)) {
        skip(QStringLiteral("✗ The source folder is gone or was replaced: ") + sourceRoot
             + QStringLiteral(" — undo stopped"));
        return Outcome::stopped;
    }
    const FolderHandle &root = handle->second;
    const QString folderPath = parentPath(source);
    // The source's folder, reached from the source folder one folder at a
    // time: nothing is looked at or made through a link.
    int error = 0;
    FolderHandle folder = root.walkTo(folderPath, false, error);
    // Someone else's record never makes a folder outside the destination,
    // nor puts a file where another account could take it.
    if (m_scope.foreign && !folder.isOpen() && error == ENOENT)
        return skip(QStringLiteral("⚠ SKIP (its folder does not exist; nothing is made outside the destination): ")
                    + folderPath);
    if (m_scope.foreign && folder.isOpen() && !isPrivateFolder(folder.fd()))
        return skip(QStringLiteral("⚠ SKIP (its folder can be written by other accounts): ") + folderPath);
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
        // A plan makes nothing: the folder would be made, the name is free.
        if (m_planning)
            return placeBack(entry, destination, source, nullptr, checked);
        folder = root.walkTo(folderPath, true, error);
    }
    if (!folder.isOpen())
        return fail(QStringLiteral("✗ Failed: ") + name + QStringLiteral(" — ") + FileError::posix(error).description);
    const FolderAnchor sourceAnchor(folder);
    // Never onto something that is there again: the next free numbered name.
    const QString target = pathExists(source)
        ? uniqueDestination(source, [](const QString &path) { return pathExists(path); })
        : source;
    return placeBack(entry, destination, target, &folder, checked);
}

Outcome UndoWalk::placeBack(const UndoEntry &entry, const QString &destination, const QString &target,
                            const FolderHandle *folder, const CheckedFile &checked)
{
    const QString name = lastPathComponent(destination);
    // Only this account's own file goes back into its folders: a file of
    // another account with the right bytes is still that account's file,
    // which it may go on writing through a descriptor it holds. It stays in
    // the library, where the user can look at it (the owner of the status
    // read through the descriptor the file was checked by).
    if (checked.status.st_uid != ::geteuid())
        return skip(QStringLiteral("⚠ SKIP (the file there belongs to another account, left in the library): ")
                    + destination);
    // Someone else's file never comes back with an execute permission: it is
    // taken off first, and a file whose permission cannot be changed (not
    // this account's) stays.
    if (m_scope.foreign && hasExecuteBit(checked.status) && checked.status.st_uid != ::geteuid())
        return skip(QStringLiteral("⚠ SKIP (its execute permission cannot be taken off): ") + name);
    if (m_planning) {
        m_step.action = UndoPlanStep::Action::moveBack;
        m_step.file = destination;
        m_step.target = target;
        m_step.fileDevice = quint64(checked.status.st_dev);
        m_step.fileInode = quint64(checked.status.st_ino);
        if (folder) {
            m_step.folderDevice = quint64(folder->device());
            m_step.folderInode = quint64(folder->inode());
            m_step.folder = openedFolderPath(folder->fd(), parentPath(target));
        }
        return Outcome::reversed;
    }
    if (!matchesExpected(UndoPlanStep::Action::moveBack, checked, target, folder))
        return changedSinceConfirmed(destination);
    if (!stillStands(destination, checked))
        return replacedWhileChecked(destination);
    if (m_scope.foreign && !clearExecuteBits(destination, checked))
        return skip(QStringLiteral("⚠ SKIP (its execute permission cannot be taken off): ") + name);
    if (!folder || !folder->isOpen())
        return fail(QStringLiteral("✗ Failed: ") + name + QStringLiteral(" — ") + FileError::posix(ENOENT).description);
    return giveBack(entry, destination, target, *folder, checked);
}

bool UndoWalk::clearExecuteBits(const QString &destination, const CheckedFile &checked)
{
    if (!hasExecuteBit(checked.status))
        return true;
    FileOperations &ops = FileOperations::current();
    int fd = -1;
    if (ops.openForReading(destination, fd) != 0)
        return false;
    struct stat status {};
    bool cleared = ops.fileStatus(fd, status) == 0 && status.st_dev == checked.status.st_dev
        && status.st_ino == checked.status.st_ino
        && ops.setFileMode(fd, status.st_mode & (S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) == 0
        && ops.fileStatus(fd, status) == 0 && !hasExecuteBit(status);
    (void)ops.close(fd);
    return cleared;
}

Outcome UndoWalk::removeCopy(const QString &destination, const CheckedFile &checked)
{
    if (m_planning) {
        m_step.action = UndoPlanStep::Action::removeCopy;
        m_step.file = destination;
        m_step.fileDevice = quint64(checked.status.st_dev);
        m_step.fileInode = quint64(checked.status.st_ino);
        return Outcome::reversed;
    }
    if (!matchesExpected(UndoPlanStep::Action::removeCopy, checked))
        return changedSinceConfirmed(destination);
    if (!stillStands(destination, checked))
        return replacedWhileChecked(destination);
    if (const int error = FileOperations::current().removeFile(destination))
        return fail(QStringLiteral("✗ Failed: ") + lastPathComponent(destination) + QStringLiteral(" — ")
                    + FileError::posix(error).description);
    logLine(m_hooks, QStringLiteral("✓ Removed copy: ") + destination);
    return Outcome::reversed;
}

Outcome UndoWalk::giveBack(const UndoEntry &entry, const QString &from, const QString &to,
                           const FolderHandle &folder, const CheckedFile &checked)
{
    FileOperations &ops = FileOperations::current();
    const QString name = lastPathComponent(from);
    struct stat folderStatus {};
    if (const int error = ops.fileStatus(folder.fd(), folderStatus))
        return fail(QStringLiteral("✗ Failed: ") + name + QStringLiteral(" — ") + FileError::posix(error).description);
    int fd = -1;
    if (ops.openForReading(from, fd) != 0)
        return replacedWhileChecked(from);
    const auto done = qScopeGuard([&ops, fd] { (void)ops.close(fd); });
    struct stat status {};
    if (ops.fileStatus(fd, status) != 0 || status.st_dev != checked.status.st_dev
        || status.st_ino != checked.status.st_ino)
        return replacedWhileChecked(from);
    // The very file goes back only where no one else reaches it: its one
    // name, and nobody holding it open for writing. Closed to every other
    // account first (its group given back, no write for group or others),
    // then looked at again: nobody can have opened it for writing since.
    // Anything else, and a file going to another volume, goes back as a
    // fresh copy; the file in the library is then left as it is.
    ReturnAttributes given;
    Reach reach = reachOf(fd, status);
    if (reach == Reach::alone && status.st_dev == folder.device()) {
        given = takeReturnGroup(fd, entry, folderStatus, !m_scope.foreign);
        (void)ops.setFileMode(fd, given.mode & ~mode_t(S_IWGRP | S_IWOTH));
        reach = ops.fileStatus(fd, status) == 0 && isWritableOnlyAsGiven(status, given) ? reachOf(fd, status)
                                                                                       : Reach::notAlone;
    } else if (reach == Reach::alone) {
        reach = Reach::notAlone;
    }
    if (reach == Reach::writing)
        return skip(QStringLiteral("⚠ SKIP (the file there is open for writing, left in the library): ") + from);
    if (reach == Reach::alone) {
        if (!stillStands(from, checked))
            return replacedWhileChecked(from);
        const int placed = placeWithoutReplacing(from, to);
        if (placed == 0) {
            // Its permissions as they are to be, now that it is in its own
            // folder (a shared one may let its group write in it).
            (void)ops.setFileMode(fd, given.mode);
            logLine(m_hooks, QStringLiteral("✓ Restored: ") + name + QStringLiteral(" → ") + to);
            return Outcome::reversed;
        }
        if (placed != EXDEV)
            return fail(QStringLiteral("✗ Failed: ") + name + QStringLiteral(" — ") + FileError::posix(placed).description);
    }
    return copyBack(entry, from, to, folderStatus, checked);
}

Outcome UndoWalk::copyBack(const UndoEntry &entry, const QString &from, const QString &to,
                           const struct stat &folder, const CheckedFile &checked)
{
    FileOperations &ops = FileOperations::current();
    const QString name = lastPathComponent(from);
    const auto failed = [this, &name](const FileError &error) {
        return fail(QStringLiteral("✗ Failed: ") + name + QStringLiteral(" — ") + error.description);
    };
    bool announced = true;
    const TemporaryCopy temporary = copyToNewTemporary(
        from, to, [this, &announced](const QString &path) { announced = m_temporaries.announce(path) && announced; });
    if (temporary.error)
        return failed(*temporary.error);
    const QString &partial = temporary.path;
    // A copy nobody could find again after a kill is not made.
    if (!announced) {
        (void)removeFileIfPresent(partial);
        return failed(FileError::brindell(int(StreamCopyError::writeError),
                                          QStringLiteral("The undo's journal could not be written in ") + m_scope.root));
    }
    // The bytes that were checked, not whatever a writer left there since.
    const std::optional<QString> original = checked.digest ? checked.digest : digestThrough(from);
    const std::optional<QString> copy = digestThrough(partial);
    if (!original || !copy || *original != *copy) {
        (void)removeFileIfPresent(partial);
        return failed(FileError::posix(EIO));
    }
    if (!giveReturnAttributes(partial, entry, folder, !m_scope.foreign)) {
        (void)removeFileIfPresent(partial);
        return skip(QStringLiteral("⚠ SKIP (its group and permissions cannot be set as they were, left in the "
                                   "library): ")
                    + from);
    }
    if (const int moved = placeWithoutReplacing(partial, to)) {
        (void)removeFileIfPresent(partial);
        return failed(FileError::posix(moved));
    }
    // The copy stands at `to`; the original stays as well until that is
    // on the disk.
    if (std::optional<FileError> unsynced = syncFolder(parentPath(to)))
        return failed(*unsynced);
    // The library's name goes only while it still names the file checked.
    if (stillStands(from, checked)) {
        if (const int removed = ops.removeFile(from))
            return failed(FileError::posix(removed));
    }
    logLine(m_hooks, QStringLiteral("✓ Restored: ") + name + QStringLiteral(" → ") + to);
    return Outcome::reversed;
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
    return entryCount == 1 ? QStringLiteral("Undoing 1 operation...")
                           : QStringLiteral("Undoing %1 operations...").arg(entryCount);
}

namespace {

const QString undoCompleteText = QStringLiteral("Undo complete");
const QString undoIncompleteText = QStringLiteral("Undo incomplete");
const QString nothingUndoneText = QStringLiteral("Nothing undone");
const QString undoStoppedText = QStringLiteral("Undo stopped");
const QString undoFailedText = QStringLiteral("Undo finished with failures");

} // namespace

QString undoSummaryText(const UndoCounts &counts)
{
    QString head = undoCompleteText;
    if (counts.stopped)
        head = undoStoppedText;
    else if (counts.failed > 0)
        head = undoFailedText;
    else if (counts.skipped > 0)
        head = counts.reversed == 0 ? nothingUndoneText : undoIncompleteText;
    return QStringLiteral("%1 — reversed: %2  skipped: %3  failed: %4")
        .arg(head)
        .arg(counts.reversed)
        .arg(counts.skipped)
        .arg(counts.failed);
}

std::optional<UndoEnd> undoEndOf(const QString &statusText)
{
    const auto is = [&statusText](const QString &head) {
        return statusText.startsWith(head + QStringLiteral(" — reversed: "));
    };
    if (is(undoCompleteText))
        return UndoEnd::complete;
    if (is(undoIncompleteText) || is(nothingUndoneText) || is(undoStoppedText))
        return UndoEnd::incomplete;
    if (is(undoFailedText))
        return UndoEnd::failed;
    return std::nullopt;
}

std::optional<UndoCounts> undoCountsOf(const QString &statusText)
{
    if (!undoEndOf(statusText))
        return std::nullopt;
    static const QRegularExpression counts(
        QStringLiteral(" — reversed: (\\d+)  skipped: (\\d+)  failed: (\\d+)$"));
    const QRegularExpressionMatch match = counts.match(statusText);
    if (!match.hasMatch())
        return std::nullopt;
    UndoCounts read;
    read.reversed = match.captured(1).toLongLong();
    read.skipped = match.captured(2).toLongLong();
    read.failed = match.captured(3).toLongLong();
    return read;
}

UndoCounts undoEntries(const UndoManifest &manifest, const UndoScope &scope, const UndoHooks &hooks,
                       const UndoPlan *plan, const WorkFolder *root)
{
    UndoWalk walk(manifest, scope, hooks, nullptr, plan, root);
    return walk.run();
}

QString undoRefusalOf(const UndoManifest &manifest)
{
    if (manifest.undoneAt)
        return alreadyUndoneLine(manifest);
    UndoManifest asConfirmed = manifest;
    asConfirmed.origin.foreignConfirmed = true;
    const std::variant<UndoScope, QString> resolved = undoScopeOf(asConfirmed);
    const auto *refused = std::get_if<QString>(&resolved);
    return refused ? *refused : QString();
}

UndoPlan planUndo(const UndoManifest &manifest, const UndoHooks &hooks)
{
    UndoPlan plan;
    plan.manifestFile = manifest.origin.file;
    plan.manifestDigest = manifestDigest(manifest);
    plan.foreign = manifest.origin.foreign;
    if (manifest.undoneAt) {
        plan.refusal = alreadyUndoneLine(manifest);
        return plan;
    }
    // Someone else's run as its undo would go once confirmed.
    UndoManifest asConfirmed = manifest;
    asConfirmed.origin.foreignConfirmed = true;
    const std::variant<UndoScope, QString> resolved = undoScopeOf(asConfirmed);
    if (const auto *refused = std::get_if<QString>(&resolved)) {
        plan.refusal = *refused;
        return plan;
    }
    const UndoScope &scope = std::get<UndoScope>(resolved);
    plan.root = scope.root;
    plan.recordedRoot = scope.recordedRoot;
    UndoHooks quiet;
    quiet.progress = hooks.progress;
    quiet.stop = hooks.stop;
    UndoWalk walk(asConfirmed, scope, quiet, &plan);
    (void)walk.run();
    return plan;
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

namespace {

// The undo's log written out, then its summary published as the status,
// progress full; returns the summary.
QString publishUndoEnd(const JobContext &job, const UndoCounts &counts)
{
    job.flushLog();
    const QString summary = undoSummaryText(counts);
    job.post([summary](EngineUpdates &engine) {
        engine.setStatusText(summary);
        engine.setProgress(1.0);
    });
    return summary;
}

} // namespace

QString runUndo(const JobContext &job, const UndoManifest &manifest, const UndoPlan *confirmed)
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
    // The destination, open from here on: the walk reaches every entry from
    // it and the mark of the undone run is written through it, wherever its
    // path leads meanwhile.
    int rootError = 0;
    const WorkFolder destination = openFolderAsGiven(scope.root, rootError);
    // What the user confirmed is what happens: someone else's run goes only
    // by the plan shown for this very manifest.
    if (scope.foreign && (!confirmed || !confirmed->isOf(manifest) || !confirmed->refusal.isEmpty()))
        return refuse(unconfirmedForeignLine(manifest));
    const UndoPlan *following = scope.foreign ? confirmed : nullptr;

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
    // The plan rows of the run shown follow what is put back.
    hooks.reversed = [&job](const UndoEntry &entry) {
        job.post([source = entry.source](EngineUpdates &engine) { engine.markPreviewRowUndone(source); });
    };
    // Never at the same time as a run or another undo of this account in
    // the same destination. The wait for it, before anything is done, ends
    // on a cancel too (and on a request to end the process): the undo then
    // stops without having touched a file.
    const DestinationLock jobLock = DestinationLock::takeForJob(
        scope.root, [&job] { job.log(waitingForDestinationLine()); },
        [&job] { return job.isCancelled() || job.isAborted(); });
    if (!jobLock.isHeld() && jobLock.wasBusy()) {
        job.log(QStringLiteral("⚠ Undo stopped before it began: another run or undo of this destination was still "
                               "working in it"));
        UndoCounts none;
        none.stopped = true;
        return publishUndoEnd(job, none);
    }
    if (!jobLock.refusal().isEmpty())
        job.log(jobLock.refusal());
    sweepUndoTemporaries(scope.root, hooks.log);
    // An unfinished run is settled as the next run's start would settle it:
    // its unfinished copies into a final name and its temporary copies go
    // before the walk, so none of them is left behind or taken for a photo.
    // Someone else's journal never makes an undo remove a file.
    // A copy whose strip never finished is gone with them: nothing of it is
    // left to reverse.
    UndoManifest settled = manifest;
    // The run's journal as this undo settled it.
    std::optional<JournalContents> journal;
    if (lock.journal() && !scope.foreign) {
        settleLeftCopies(*lock.journal(), scope.root, hooks.log);
        const FolderHandle none;
        dropUnfinishedStrips(settled.entries, destination.isOpen() ? *destination.folder : none);
        // A move it recorded and had not finished (its source still there)
        // is finished first, while the copy holds the source's bytes: the
        // undo then puts the photo back in its one place. A move it had not
        // recorded yet reads as a copy, and its undo removes only the copy.
        JournalContents unfinished = *lock.journal();
        unfinished.unfinishedMoves.removeIf([&manifest](const UnfinishedMove &move) {
            const qsizetype at = newestEntryAt(manifest.entries, move.destination);
            return at < 0 || manifest.entries.at(at).op != UndoEntry::OpType::move;
        });
        finishInterruptedMoves(unfinished, scope.root, hooks.log);
        journal = *lock.journal();
        journal->manifest.entries = settled.entries;
    }
    removeJournalsWithoutEntries(scope.root, manifest, hooks.log);
    const UndoCounts counts = undoEntries(settled, scope, hooks, following, &destination);
    // Marked only once every entry was reversed: a run of which something
    // was kept or failed stays listed as not undone. A journal the run left
    // goes either way once the undo went to its end: its record is then the
    // run's manifest.
    if (!counts.stopped && counts.failed == 0 && counts.skipped == 0)
        markUndone(manifest, destination, lock);
    else if (!counts.stopped && journal)
        settleUndoneJournal(*journal, destination, lock, hooks.log);
    return publishUndoEnd(job, counts);
}
