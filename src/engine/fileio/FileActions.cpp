// The copy and move step of a real run. A file is copied beside its
// destination under a temporary name, flushed to the disk, and only then put
// under a final name that the conflict policy chooses, never replacing a file
// there unless the policy says so and never a folder. A copy that is to be
// stripped or converted stays the run's private file (mode 0600) until those
// steps are done and takes its name only then: a name in the library is
// never seen holding what the user asked to remove, and a copy whose strip
// did not happen never takes one. Each attempt to put a
// file in place is announced to the run's journal first, and the result is
// recorded as soon as it stands. A source that is still being written, or
// that changed while it was copied, is left alone, in both modes. In move
// mode the copy is checked against the source (when verification is on)
// before it is placed, its record is durable and the rename flushed before
// the source is removed, and a source that is its own destination is never
// touched.
//
// A move removes its source only when nothing can still be writing it: the
// kernel grants a read lease on it (nobody holds it open for writing), or
// it is this account's own file on a volume without leases that held still
// across its copy and until right before it goes, and that none of this
// account's own processes holds open for writing (their descriptors are
// looked at; a paused transfer still holds its file). Another account's
// file has writers nobody can ask (a lease is granted to the owner only,
// and that account's processes cannot be looked into): its writer may
// pause for any length of time and then go on through the descriptor it
// holds, into a file that a removal would have taken away. So such a file,
// and this account's own file when one of its processes could not be
// looked at, is copied and stays where it is, whatever its age, recorded as
// a copy and said with a "⚠" line, its sidecars copied beside the copy as
// copy mode copies them: the user gets the photo in the library and its
// writer keeps the original, as copy mode would leave it.
//
// Every copy a move leaves in the library is recorded: a source that
// another program takes after its copy appeared (before the run's look at
// it, or between the run's record of the move and its last look) leaves
// the copy as the photo's copy, recorded as moved, so that an undo puts it
// back where the photo was.

#include "FileActions.h"

#include "Clock.h"
#include "DestinationLock.h"
#include "DestinationNames.h"
#include "EngineUpdates.h"
#include "FileHash.h"
#include "FileName.h"
#include "FileOperations.h"
#include "Naming.h"
#include "PostCopySteps.h"
#include "RawJpegPairing.h"
#include "RunFolders.h"
#include "RunContext.h"
#include "RunLoopState.h"
#include "StreamCopy.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

bool isAccessible(const QString &path, int mode)
{
    return ::access(QFile::encodeName(path).constData(), mode) == 0;
}

bool isFolder(const QString &path)
{
    struct stat status = {};
    return FileOperations::current().status(path, status, true) == 0 && S_ISDIR(status.st_mode);
}

bool isRegularFile(const QString &path)
{
    struct stat status = {};
    return FileOperations::current().status(path, status, false) == 0 && S_ISREG(status.st_mode);
}

// Whether `path` lies inside one of the run's source folders, however it is
// reached: a destination given through a link to a source folder, or to a
// folder inside one, is still inside it.
bool insideSourceFolder(const RunContext &run, const QString &path)
{
    const QString cleaned = QDir::cleanPath(path);
    for (const QString &source : run.sources) {
        if (isPathBelow(cleaned, QDir::cleanPath(source)) || liesWithin(parentPath(cleaned), source)
            || liesWithinPhysically(parentPath(cleaned), source))
            return true;
    }
    return false;
}

// ---- Lines --------------------------------------------------------------------

// Refuses a file that is its own destination (a destination sorted again, a
// watch whose destination is its source): placing a copy there, and in move
// mode removing the "source" afterwards, would destroy the only copy.
QString sameFileLine(const QString &source)
{
    return QStringLiteral("⚠ Skipped (source and destination are the same file): ") + lastPathComponent(source);
}

// The line of a source that another program is still writing. It is left
// alone and counted as failed: a copy of it now would keep only the part
// written so far, and a move would lose the rest.
QString stillWrittenLine(const QString &source)
{
    return QStringLiteral("✗ Still being written by another program, not sorted: ") + source;
}

// The line of a source whose writers cannot be told (another user's file, a
// network volume) and that kept changing while it was watched.
QString unsettledLine(const QString &source)
{
    return QStringLiteral("⚠ Could not tell whether ") + lastPathComponent(source)
        + QStringLiteral(" is still being written; left in place");
}

// The line of a moved source that belongs to another account whose writers
// cannot be told: its copy stays, recorded as a copy, and so does the file.
QString unseenWriterLine(const QString &source)
{
    return QStringLiteral("⚠ Source belongs to another account, which may still be writing it; copied, left in "
                          "place: ")
        + source;
}

// The line of a moved source of this account's own on a volume without
// leases, when not every program of this account could be looked at for a
// writer: its copy stays, recorded as a copy, and so does the file.
QString untoldWriterLine(const QString &source)
{
    return QStringLiteral("⚠ Could not tell whether another program is still writing the source; copied, left in "
                          "place: ")
        + source;
}

// The line of a moved source that stays, with its copy recorded as a copy,
// for what its writers are (never `none`).
QString keptForWritersLine(const QString &source, RemovalWriters writers)
{
    switch (writers) {
    case RemovalWriters::unseen:
        return unseenWriterLine(source);
    case RemovalWriters::untold:
        return untoldWriterLine(source);
    case RemovalWriters::none:
    case RemovalWriters::writing:
        break;
    }
    return QStringLiteral("⚠ Source opened for writing during the move, left in place: ") + source;
}

// The line of a source that is no longer the file the scan listed (a link
// or another file put at its name since): it is not sorted, since its bytes
// may come from anywhere.
QString replacedLine(const QString &source)
{
    return QStringLiteral("⚠ ") + source + QStringLiteral(" was replaced during the run, not sorted");
}

// The line of a copy dropped because the run was cancelled before the copy
// was finished (its strip or its conversion still to come, or under way).
QString cancelledBeforeFinishedLine(const QString &source)
{
    return QStringLiteral("⏭ Cancelled before it was finished, not copied: ") + lastPathComponent(source);
}

// Tells the run's journal of each private temporary before it is made, so
// that whatever a kill leaves is removed by the next run.
TemporaryDue announcingTo(RunJournal *journal)
{
    if (!journal)
        return {};
    return [journal](const QString &temporary) {
        (void)journal->noteTemporary(temporary);
        return true;
    };
}

} // namespace

QString folderChangedLine(const QString &source, const QString &folder)
{
    return QStringLiteral("⚠ ") + lastPathComponent(source) + QStringLiteral(" in ") + folder
        + QStringLiteral(": the folder changed during the run, not sorted");
}

QString destinationGoneLine(const QString &dest)
{
    return QStringLiteral("✗ The destination is gone: ") + dest
        + QStringLiteral(" (removed, renamed or unmounted); the run stops");
}

namespace {

const QString destinationGoneReason = QStringLiteral("the destination is gone");
const QString journalFailedReason = QStringLiteral("the undo journal could not be written");

QString journalFailedLine(const QString &source)
{
    return QStringLiteral("✗ Could not write the undo journal; left in place: ") + source;
}

QString linkedFolderLine(const QString &folder, bool leadsOut)
{
    return leadsOut ? QStringLiteral("✗ Not placed: the folder leads out of the destination (a link): ") + folder
                    : QStringLiteral("✗ Not placed: the folder is reached through a link, which an undo does not "
                                     "follow: ")
            + folder;
}

// Whether every folder from `root` down to `folder` (cleaned paths, `folder`
// at or below `root`) is a real folder, not a link: one lstat() per
// folder below the root, where resolving both paths costs one readlink() per
// folder of each path from "/". False when any of them is not a folder or
// cannot be looked up (the caller then resolves the paths).
bool realFoldersBelow(const QString &folder, const QString &root)
{
    struct stat status = {};
    if (folder == root)
        return ::stat(QFile::encodeName(root).constData(), &status) == 0 && S_ISDIR(status.st_mode);
    if (!isPathBelow(folder, root))
        return false;
    qsizetype end = root.size() + (root.endsWith(QLatin1Char('/')) ? 0 : 1);
    for (;;) {
        end = folder.indexOf(QLatin1Char('/'), end);
        const QString step = end < 0 ? folder : folder.left(end);
        if (::lstat(QFile::encodeName(step).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
            return false;
        if (end < 0)
            return true;
        ++end;
    }
}

// Whether something other than a folder or a link (a file) stands on the way
// from below `root` down to `folder`.
bool fileOnTheWay(const QString &folder, const QString &root)
{
    const QString cleaned = QDir::cleanPath(folder);
    const QString top = QDir::cleanPath(root);
    for (QString step = cleaned; step != top && isPathBelow(step, top); step = parentPath(step)) {
        struct stat status = {};
        if (::lstat(QFile::encodeName(step).constData(), &status) == 0 && !S_ISDIR(status.st_mode)
            && !S_ISLNK(status.st_mode))
            return true;
    }
    return false;
}

// Whether `folder`, at or below `root`, is reached from `root` through real
// folders only. An undo never follows a link below the destination, so a
// file placed through one could not be brought back. (A chain of real
// folders below the root resolves to the root's own resolved path and the
// same names; anything else is settled by resolving both paths.)
bool reachedWithoutLinks(const QString &folder, const QString &root)
{
    if (realFoldersBelow(QDir::cleanPath(folder), QDir::cleanPath(root)))
        return true;
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    const QString below = QDir::cleanPath(folder).mid(QDir::cleanPath(root).size());
    return !realRoot.isEmpty() && realFolder == realRoot + below;
}

// The line that refuses `folder` (or the folder standing above it, `standing`)
// when it is reached through a link; nothing when it is not.
std::optional<QString> linkRefusal(const QString &folder, const QString &standing, const QString &root)
{
    if (reachedWithoutLinks(standing, root))
        return std::nullopt;
    return linkedFolderLine(folder, !liesWithinPhysically(standing, root));
}

// The lines of a destination folder that cannot be made.
QStringList folderFailureLines(const RunContext &run, const QString &folder, const FileError &error)
{
    return {fileErrorLine(QStringLiteral("✗ Cannot create dest dir "), folder, error),
            QStringLiteral("  destExists=") + boolText(isFolder(folder)) + QStringLiteral(" destWritable=")
                + boolText(isAccessible(run.dest, W_OK))};
}

QStringList copyFailureLines(const QString &source, const QString &dest, const FileError &error)
{
    return {fileErrorLine(QStringLiteral("✗ Copy failed "), lastPathComponent(source), error),
            QStringLiteral("  exists=") + boolText(fileExists(source)) + QStringLiteral(" readable=")
                + boolText(isAccessible(source, R_OK)) + QStringLiteral(" destParentWritable=")
                + boolText(isAccessible(parentPath(dest), W_OK))};
}

void logCopyFailure(const RunContext &run, const QString &source, const QString &dest, const FileError &error)
{
    for (const QString &line : copyFailureLines(source, dest, error))
        run.log(line);
}

void logMoveFailure(const RunContext &run, const QString &source, const QString &dest, const FileError &error)
{
    run.log(QStringLiteral("✗ Move failed [") + source + QStringLiteral("] → [") + dest + QStringLiteral("]: ")
            + error.description);
}

void logAll(const RunContext &run, const QStringList &lines)
{
    for (const QString &line : lines)
        run.log(line);
}

// ---- The destination folder -------------------------------------------------

// What making the folder of one destination came to.
struct FolderOutcome {
    QStringList lines;      // the failure's lines; empty when the folder stands
    QStringList created;    // the folders made, the topmost first
    bool destinationGone = false;
    bool changed = false;   // (with lines) a folder on the way changed: not sorted
    WorkFolder folder;      // the destination's folder, open, when it stands
};

// The run's open folders; made here when the run has none (a caller that
// did not set them up).
std::shared_ptr<const RunRoots> rootsOf(const RunContext &run, const PlacementGuard &guard)
{
    if (guard.roots)
        return guard.roots;
    return std::make_shared<const RunRoots>(run.dest, run.sources);
}

// `folder` or the nearest folder above it that stands, up to `root`.
QString deepestStandingFolder(const QString &folder, const QString &root)
{
    QString current = QDir::cleanPath(folder);
    const QString top = QDir::cleanPath(root);
    while (current != top && isPathBelow(current, top) && !isFolder(current))
        current = parentPath(current);
    return current;
}

// Makes the folder of `dest` below the run's destination, which must still
// be the folder the run started with, with the run's shared lock on the
// destination handed to `held`; a folder reached through a link (to another
// disk, or to another folder of the destination) is refused, since an undo
// could not bring back what was put there.
FolderOutcome makeDestinationFolder(const RunContext &run, const PlacementGuard &guard, const QString &dest,
                                    DestinationLock &held)
{
    FolderOutcome outcome;
    if (!guard.destinationStands()) {
        outcome.destinationGone = true;
        outcome.lines.append(destinationGoneLine(run.dest));
        return outcome;
    }
    const QString folder = parentPath(dest);
    // Held until the file's temporary copy stands in the folder: an undo
    // into this destination does not remove the folder in between.
    held = run.folderLock ? run.folderLock->take() : lockForRunFolder(run.dest);
    // Walked from the open destination, one folder at a time, making what is
    // missing (or the folder the run holds open there already, while its
    // path still leads to it). The walk follows no link, so nothing is made
    // through one, and a folder it reaches is reached through real folders
    // only, as an undo reaches it; the paths are looked at only to say why a
    // walk failed.
    int error = 0;
    outcome.folder = openWorkFolder(rootsOf(run, guard), dest, true, true, error, &outcome.created);
    if (!outcome.folder.isOpen()) {
        if ((error != ENOTDIR && error != EINVAL) || fileOnTheWay(folder, run.dest))
            outcome.lines = folderFailureLines(run, folder, FileError::posix(error));
        else if (const std::optional<QString> refused = linkRefusal(folder, deepestStandingFolder(folder, run.dest),
                                                                    run.dest))
            outcome.lines.append(*refused);
        else {
            // A link on the way that is gone again by now.
            outcome.changed = true;
            outcome.lines.append(folderChangedLine(dest, folder));
        }
        return outcome;
    }
    return outcome;
}

// ---- Putting a temporary copy in place ----------------------------------------

struct Placement {
    enum class Outcome { placed, skipped, failed, journalFailed };
    Outcome outcome = Outcome::failed;
    QString finalPath;
    FileError error;
};

Placement placed(const QString &path)
{
    return Placement{Placement::Outcome::placed, path, {}};
}

Placement failedWith(int errnum)
{
    return Placement{Placement::Outcome::failed, {}, FileError::posix(errnum)};
}

Placement journalFailed()
{
    return Placement{Placement::Outcome::journalFailed, {}, FileError::posix(EIO)};
}

// Puts one finished temporary copy under a final name. Each attempt is
// announced to the journal first (an intent naming the copy's inode), so that
// a run killed right after the rename leaves what settles it.
class Placer
{
public:
    Placer(const PlacementGuard &guard, QString temporary, UndoEntry entry)
        : m_guard(guard), m_temporary(std::move(temporary)), m_entry(std::move(entry))
    {
    }

    // 0, EEXIST when the name is taken, another errno, or -1 when the
    // journal could not take the intent (nothing was attempted then).
    int tryName(const QString &candidate)
    {
        if (!announce(candidate))
            return -1;
        return placeWithoutReplacing(m_temporary, candidate, claimHook(), intentHook());
    }
    // Replaces whatever file is at `dest` (the policy "overwrite").
    int replaceAt(const QString &dest)
    {
        if (!announce(dest))
            return -1;
        return FileOperations::current().rename(m_temporary, dest);
    }

private:
    bool announce(const QString &candidate)
    {
        RunJournal *journal = m_guard.journal;
        if (!journal)
            return true;
        m_entry.destination = candidate;
        const std::optional<DiskIdentity> identity = diskIdentityOf(m_temporary);
        const bool written = identity && journal->notePlacing(m_entry, m_temporary, *identity);
        return written || !m_guard.journalRequired;
    }
    PlacementClaimHook claimHook() const
    {
        if (!m_guard.journal)
            return {};
        return [journal = m_guard.journal, required = m_guard.journalRequired](const QString &to,
                                                                                  const struct stat &created) {
            const DiskIdentity identity{qint64(created.st_dev), qint64(created.st_ino), 0};
            // On the disk before any byte is copied under the final name.
            return (journal->noteClaimed(to, identity) && journal->flush()) || !required;
        };
    }
    // The intent on the disk before the final name is created at all: a run
    // killed in between leaves an empty file that the journal accounts for.
    PlacementIntentHook intentHook() const
    {
        if (!m_guard.journal)
            return {};
        return [journal = m_guard.journal, required = m_guard.journalRequired,
                temporary = m_temporary](const QString &to) {
            return (journal->noteClaiming(to, temporary) && journal->flush()) || !required;
        };
    }

    const PlacementGuard &m_guard;
    const QString m_temporary;
    UndoEntry m_entry;
};

// Renames `temp` onto the first free numbered variant of `dest`. Each attempt
// refuses to replace, so a name taken meanwhile only moves it to the next.
Placement placeUnderFreeName(Placer &placer, const QString &dest)
{
    constexpr int attempts = 100;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const QString candidate = uniqueDestination(dest);
        const int error = placer.tryName(candidate);
        if (error == 0)
            return placed(candidate);
        if (error < 0)
            return journalFailed();
        if (error != EEXIST)
            return failedWith(error);
    }
    return failedWith(EEXIST);
}

// Puts the finished temporary copy in place under the decision's policy.
Placement placeTemporary(const RunContext &run, Placer &placer, const QString &dest, ConflictPolicy policy)
{
    const int error = placer.tryName(dest);
    if (error == 0)
        return placed(dest);
    if (error < 0)
        return journalFailed();
    if (error != EEXIST)
        return failedWith(error);

    switch (policy) {
    case ConflictPolicy::skip:
        return Placement{Placement::Outcome::skipped, {}, {}};
    case ConflictPolicy::rename:
        return placeUnderFreeName(placer, dest);
    case ConflictPolicy::overwrite:
        break;
    }
    // A run never replaces a file in its own source folders: that file may be
    // a photo the run has yet to sort, or one that copy mode promises to leave
    // alone. It keeps its place and the copy takes a numbered name.
    if (insideSourceFolder(run, dest)) {
        run.log(QStringLiteral("⚠ Not overwriting a file in a source folder: ") + lastPathComponent(dest));
        return placeUnderFreeName(placer, dest);
    }
    // One atomic replace: there is no moment without a file at `dest`, and a
    // folder there is never replaced (the rename fails).
    const int replaced = placer.replaceAt(dest);
    if (replaced < 0)
        return journalFailed();
    if (replaced != 0)
        return failedWith(replaced);
    return placed(dest);
}

// ---- Records ----------------------------------------------------------------------

// An undo entry for a file put in place at `destination` (empty for an
// intent, whose place is not known yet). `sourceDigest` is the source's
// digest where a post-copy step changed the copy's bytes; undo and resume
// then compare the source with it.
UndoEntry undoEntry(UndoEntry::OpType op, const QString &source, const QString &destination,
                    const std::optional<QString> &digest, const std::optional<QString> &sourceDigest = std::nullopt)
{
    UndoEntry entry;
    entry.op = op;
    entry.source = source;
    entry.destination = destination;
    entry.sha256 = digest;
    entry.sourceSha256 = sourceDigest;
    // What an undo compares when there is no digest.
    struct stat placed = {};
    if (!destination.isEmpty() && FileOperations::current().status(destination, placed, false) == 0) {
        entry.size = qint64(placed.st_size);
        entry.modified = QDateTime::fromSecsSinceEpoch(placed.st_mtim.tv_sec, Qt::UTC);
    }
    // What a moved file gets back when it is undone: the permissions and
    // group it has in its own folder, not those of the library.
    struct stat original = {};
    if (op == UndoEntry::OpType::move && FileOperations::current().status(source, original, false) == 0
        && S_ISREG(original.st_mode)) {
        entry.sourceMode = std::uint16_t(original.st_mode & 0777);
        entry.sourceGroup = std::uint32_t(original.st_gid);
    }
    entry.timestamp = Clock::now();
    return entry;
}

// Writes `entry` to the journal; with `durable`, flushed to the disk before
// the call returns. True when written (or when the run has no journal).
bool journalEntry(RunLoopState &state, const UndoEntry &entry, bool durable)
{
    RunJournal *journal = state.placement.journal;
    if (!journal)
        return true;
    return journal->addEntry(entry) && (!durable || journal->flush());
}

// Records a file put in place in the manifest under construction and the
// placed files; a photo (not a sidecar that travelled with it) also counts
// as a file the run sorted.
void rememberPlaced(RunLoopState &state, const UndoEntry &entry, bool countsAsSorted = true)
{
    state.manifest.entries.append(entry);
    state.placedFiles.insert(entry.destination, entry.sha256.value_or(QString()));
    if (countsAsSorted)
        ++state.placedCount;
}

void countVerifyFailure(RunContext &run, RunLoopState &state, const QString &source)
{
    run.noteFailedFile(source);
    ++state.verifyFailures;
    run.post([](EngineUpdates &engine) { engine.incrementVerifyFailures(); });
}

void stopRun(RunLoopState &state, const QString &reason)
{
    if (state.stopReason.isEmpty())
        state.stopReason = reason;
}

// In copy mode a journal that failed does not stop the run (no source is
// removed), but it is said once: the undo then rests on the manifest.
void warnOfBrokenJournal(const RunContext &run, RunLoopState &state)
{
    RunJournal *journal = state.placement.journal;
    if (!journal || state.journalWarned || journal->intact())
        return;
    state.journalWarned = true;
    run.log(QStringLiteral("⚠ The undo journal could not be written; this run's undo record is the manifest "
                           "saved at its end"));
}

// ---- The temporary copy -----------------------------------------------------------

// Even without a digest a copy must be as long as its source, and the
// source must not have changed while it was read (a file still being
// written): `before` is the source's stamp taken before the copy began.
bool copiedWhole(const std::optional<FileStamp> &before, const QString &source, const QString &copy)
{
    const std::optional<FileStamp> copyStamp = stampOf(copy);
    const std::optional<FileStamp> after = stampOf(source);
    return before && after && copyStamp && *before == *after && copyStamp->size == after->size;
}

// Copies `source` into a new temporary file beside `dest`, announced to the
// journal before it is created. Nothing that is already there is ever
// opened or removed. On a failure the partial copy is removed; a source that
// changed since `before` (a file still being written) fails too, with "The
// source changed while it was copied".
TemporaryCopy copyToTemporary(const RunContext &run, const PlacementGuard &guard, const QString &source,
                              const QString &dest, const std::optional<FileStamp> &before,
                              const CopySource &checks = {})
{
    bool announced = true;
    const auto announce = [&guard, &announced](const QString &path) {
        if (guard.journal && !guard.journal->noteTemporary(path) && guard.journalRequired)
            announced = false;
    };
    TemporaryCopy copied = copyToNewTemporary(
        source, dest, announce, [&run, &announced] { return !announced || run.isAborted(); }, checks);
    if (!announced) {
        if (!copied.path.isEmpty())
            removeFileIfPresent(copied.path);
        return TemporaryCopy{QString(), FileError::brindell(0, journalFailedReason)};
    }
    if (!copied.error && !copiedWhole(before, source, copied.path)) {
        removeFileIfPresent(copied.path);
        copied = TemporaryCopy{QString(), FileError::brindell(int(StreamCopyError::readError),
                                                              QStringLiteral("The source changed while it was copied"))};
    }
    return copied;
}

// A failure of copyToTemporary() that came from the journal.
bool isJournalFailure(const FileError &error)
{
    return error.domain == brindellErrorDomain && error.code == 0;
}

// Whether the file at `source`, its name not followed, is still the file
// the scan listed (when the scan saw one).
bool isScannedFile(const QString &source, const ScannedIdentity &scanned)
{
    if (!scanned.known)
        return true;
    struct stat status = {};
    return FileOperations::current().status(source, status, false) == 0 && S_ISREG(status.st_mode)
        && quint64(status.st_dev) == scanned.device && quint64(status.st_ino) == scanned.inode
        && (scanned.size < 0 || qint64(status.st_size) == scanned.size);
}

// What the checks of a source before its copy came to.
struct SourceCheck {
    QStringList lines;         // empty when it may be copied
    bool failed = true;        // (with lines) the file counts as failed
    bool replaced = false;     // (with lines) not the scanned file: passed over
    bool busy = false;         // (with lines) it may still be written: left where it is
    std::optional<FileStamp> stamp;
};

// The checks of a source before it is copied: it exists, it is the file
// the scan listed, it is not its own destination, and no writer is at work
// on it.
SourceCheck checkSource(const QString &source, const ScannedIdentity &scanned, const QString &dest, bool move)
{
    SourceCheck check;
    // One look at the name, not followed, serves every check below while
    // it holds a regular file (a link there is looked at as before).
    FileOperations &ops = FileOperations::current();
    struct stat found = {};
    const bool plain = ops.status(source, found, false) == 0 && S_ISREG(found.st_mode);
    const auto isSourceAt = [&](const QString &other) {
        if (!plain)
            return isSameFile(source, other);
        struct stat there = {};
        return QDir::cleanPath(source) == QDir::cleanPath(other)
            || (ops.status(other, there, true) == 0 && there.st_dev == found.st_dev && there.st_ino == found.st_ino);
    };
    const bool scannedFile = plain ? !scanned.known
            || (quint64(found.st_dev) == scanned.device && quint64(found.st_ino) == scanned.inode
                && (scanned.size < 0 || qint64(found.st_size) == scanned.size))
                                   : isScannedFile(source, scanned);
    if (!plain && !fileExists(source)) {
        if (move)
            check.lines = {QStringLiteral("✗ Source missing, skipping: ") + source};
        else
            check.lines = {QStringLiteral("✗ Source missing: exists=false readable=")
                           + boolText(isAccessible(source, R_OK)) + QStringLiteral(" path=") + source};
        return check;
    }
    if (!scannedFile) {
        check.failed = false;
        check.replaced = true;
        check.lines = {replacedLine(source)};
        return check;
    }
    if (isSourceAt(dest) || isSourceAt(dest + partialSuffix)) {
        check.failed = false;
        check.lines = {sameFileLine(source)};
        return check;
    }
    switch (checkWriteFinished(source, &check.stamp)) {
    case WriteCheck::finished:
        break;
    case WriteCheck::writing:
        check.lines = {stillWrittenLine(source)};
        check.busy = true;
        break;
    case WriteCheck::unsettled:
        check.lines = {unsettledLine(source)};
        check.busy = true;
        break;
    }
    return check;
}

// Counts a file passed over because it is not the file the scan listed, or
// because a folder it was worked in changed.
void noteReplaced(RunContext &run)
{
    run.noteNotSortedFile();
}

// What opening a source's folder came to.
struct SourceFolder {
    WorkFolder folder;     // open when the source may be looked at
    QStringList lines;     // otherwise why not
    bool replaced = false; // (with lines) not sorted rather than failed
};

// The folder of `source`, walked from the source folder it lies in without
// following a link: the scan listed the file through real folders only, so
// a link on the way now is a folder swapped since. A source outside every
// open source folder (one given as a file) is reached as it was given.
SourceFolder openSourceFolder(const std::shared_ptr<const RunRoots> &roots, const QString &source,
                              const QString &dest, bool move)
{
    SourceFolder opened;
    int error = 0;
    if (roots && roots->sourceOf(parentPath(source))) {
        opened.folder = openWorkFolder(roots, source, false, false, error);
    } else {
        FolderHandle folder = FolderHandle::openRoot(parentPath(source), error);
        if (folder.isOpen()) {
            opened.folder.folder = std::make_shared<const FolderHandle>(std::move(folder));
            opened.folder.root = opened.folder.folder.get();
            opened.folder.roots = roots;
        }
    }
    if (opened.folder.isOpen())
        return opened;
    if (error == ENOTDIR || error == EINVAL) {
        opened.replaced = true;
        opened.lines = {folderChangedLine(source, parentPath(source))};
    } else if (error == ENOENT) {
        opened.lines = {move ? QStringLiteral("✗ Source missing, skipping: ") + source
                             : QStringLiteral("✗ Source missing: exists=false readable=false path=") + source};
    } else if (move) {
        opened.lines = {QStringLiteral("✗ Move failed [") + source + QStringLiteral("]: ")
                        + FileError::posix(error).description};
    } else {
        opened.lines = copyFailureLines(source, dest, FileError::posix(error));
    }
    return opened;
}

// ---- Move mode ----------------------------------------------------------------------

// The two folders a move works in, open and anchored for the whole move.
struct MoveFolders {
    WorkFolder source;
    WorkFolder destination;
};

// The free name a sidecar takes beside its photo's copy: the copy's base
// name with the sidecar's own extension.
QString sidecarTarget(const QString &sidecar, const QString &photoCopy)
{
    const QString extension = splitFileName(lastPathComponent(sidecar)).extension;
    const QString base = splitFileName(lastPathComponent(photoCopy)).baseName;
    return parentPath(photoCopy) + QLatin1Char('/') + base
        + (extension.isEmpty() ? QString() : QLatin1Char('.') + extension);
}

// Removes a source whose copy stands recorded at its final name, once the
// rename is durable and only while the source is still the file that was
// copied. Returns the reason it stays, or nothing when it was removed.
std::optional<QString> removeCopiedSource(const QString &source, const QString &finalPath,
                                          const std::optional<FileStamp> &before)
{
    if (const std::optional<FileError> unsynced = syncFolder(parentPath(finalPath)))
        return unsynced->description;
    if (!(stampOf(source) == before))
        return QStringLiteral("it changed");
    switch (writersBeforeRemoval(source)) {
    case RemovalWriters::none:
        break;
    case RemovalWriters::writing:
        return QStringLiteral("it is open for writing");
    case RemovalWriters::unseen:
        return QStringLiteral("it belongs to another account, which may still be writing it");
    case RemovalWriters::untold:
        return QStringLiteral("it could not be told whether another program is still writing it");
    }
    if (const std::optional<FileError> failed = removeFileIfPresent(source))
        return failed->description;
    return std::nullopt;
}

// Moves one sidecar beside its photo's copy at `photoCopy`, under the copy's
// base name. A sidecar that cannot follow stays where it is, said and
// counted.
void moveSidecar(RunContext &run, RunLoopState &state, const QString &sidecar, const QString &photo,
                 const QString &photoCopy)
{
    const QString name = lastPathComponent(sidecar);
    if (!isRegularFile(sidecar))
        return; // gone meanwhile, or not a plain file
    const QString target = travellingSidecarTarget(sidecar, photo, photoCopy);
    const auto leftInPlace = [&](const QString &why) {
        run.log(QStringLiteral("⚠ Sidecar left in place (") + why + QStringLiteral("): ") + sidecar);
        run.noteFailedFile(sidecar);
    };
    const std::optional<FileStamp> before = stampOf(sidecar);
    const TemporaryCopy copied = copyToTemporary(run, state.placement, sidecar, target, before);
    if (copied.error) {
        if (isJournalFailure(*copied.error))
            stopRun(state, journalFailedReason);
        leftInPlace(copied.error->description);
        return;
    }
    const UndoEntry entry = undoEntry(UndoEntry::OpType::move, sidecar, target, std::nullopt);
    Placer placer(state.placement, copied.path, entry);
    const int error = placer.tryName(target);
    if (error != 0) {
        removeFileIfPresent(copied.path);
        if (error < 0) {
            stopRun(state, journalFailedReason);
            leftInPlace(journalFailedReason);
        } else {
            leftInPlace(error == EEXIST ? QStringLiteral("its name is taken") : FileError::posix(error).description);
        }
        return;
    }
    if (!journalEntry(state, entry, true)) {
        removeFileIfPresent(target);
        stopRun(state, journalFailedReason);
        leftInPlace(journalFailedReason);
        return;
    }
    rememberPlaced(state, entry, false);
    if (const std::optional<QString> kept = removeCopiedSource(sidecar, target, before)) {
        run.log(QStringLiteral("⚠ Could not delete sidecar after move: ") + *kept + QStringLiteral(": ") + sidecar);
        return;
    }
    run.log(QStringLiteral("  ↳ Sidecar: ") + name + QStringLiteral(" → ") + target);
}

// Copies one sidecar beside its photo's copy at `photoCopy`, under the
// copy's name, and records it for undo and resume (copy mode). A sidecar
// whose name is taken there by other bytes stays where it is, said and
// counted; one that is there already with its bytes is left as it is. With
// Strip GPS on, the sidecar (an XMP written by a geotagger or a RAW editor
// holds the same position as its photo) loses its GPS the same way as the
// photo, while its copy is still private; one whose GPS could not be
// removed is not carried, said and counted.
void copySidecar(RunContext &run, RunLoopState &state, const QString &sidecar, const QString &photo,
                 const QString &photoCopy)
{
    if (!isRegularFile(sidecar))
        return; // gone meanwhile, or not a plain file
    const Options &options = run.options();
    const QString name = lastPathComponent(sidecar);
    const QString target = travellingSidecarTarget(sidecar, photo, photoCopy);
    const auto notCopied = [&](const QString &why) {
        run.log(QStringLiteral("⚠ Sidecar not copied (") + why + QStringLiteral("): ") + sidecar);
        run.noteFailedFile(sidecar);
    };
    const bool strip = stripApplies(target, options);
    const std::optional<FileStamp> before = stampOf(sidecar);
    const TemporaryCopy copied =
        copyToTemporary(run, state.placement, sidecar, target, before, CopySource{{}, false, strip});
    if (copied.error) {
        notCopied(copied.error->description);
        return;
    }
    QString temporary = copied.path;
    std::optional<QString> digest = digestOfFile(temporary);
    std::optional<QString> sourceDigest;
    MetadataStrip stripped = MetadataStrip::none;
    if (strip) {
        // A sidecar is small: its strip runs to its end also in a run being
        // cancelled, so that a photo placed is never left without it.
        struct stat made = {};
        const bool stands = FileOperations::current().status(temporary, made, false) == 0;
        const StripOutcome outcome =
            stands ? stripPrivateCopy(temporary, made, target, options, copied.sourceMode, {},
                                      announcingTo(state.placement.journal))
                   : StripOutcome{StripOutcome::Kind::failed, {}, QStringLiteral("its copy is gone")};
        removeFileIfPresent(temporary);
        if (outcome.kind != StripOutcome::Kind::stripped) {
            notCopied(QStringLiteral("GPS not stripped: ") + outcome.reason);
            return;
        }
        temporary = outcome.result.path;
        // The sidecar's own time, as an unstripped copy keeps it.
        (void)setModificationTime(temporary, made.st_mtim);
        sourceDigest = digest;
        digest = digestOfFile(temporary);
        stripped = stripAsked(options);
    }
    UndoEntry intent = undoEntry(UndoEntry::OpType::copy, sidecar, QString(), digest, sourceDigest);
    intent.stripped = stripped;
    Placer placer(state.placement, temporary, intent);
    const int error = placer.tryName(target);
    if (error != 0) {
        removeFileIfPresent(temporary);
        if (error == EEXIST && (strip ? digest && digestOfFile(target) == digest : holdsSameBytes(target, sidecar, digest)))
            return;
        notCopied(error == EEXIST ? QStringLiteral("its name is taken") : error < 0 ? journalFailedReason
                                                                                    : FileError::posix(error).description);
        return;
    }
    UndoEntry entry = undoEntry(UndoEntry::OpType::copy, sidecar, target, digest, sourceDigest);
    entry.stripped = stripped;
    (void)journalEntry(state, entry, false);
    rememberPlaced(state, entry, false);
    run.log(QStringLiteral("  ↳ Sidecar: ") + name + QStringLiteral(" → ") + target);
}

// The source vanished after its copy was placed: another run moved it (or
// another program took it), before the run's own look at it or between the
// record of the move (`recorded`, already in the journal) and the last look
// before the removal. When the name the file was planned under holds the
// same bytes already (that run's copy), this run's copy is a second one and
// goes again; otherwise it is the file's only copy and is recorded as moved,
// so that an undo puts it back where the photo was.
void settleVanishedSource(RunContext &run, RunLoopState &state, const QString &source, const DecisionResult &decision,
                          const QString &finalPath, const std::optional<QString> &digest,
                          const UndoEntry *recorded = nullptr)
{
    run.log(QStringLiteral("⏭ Moved by another run: ") + lastPathComponent(source));
    const QString &planned = decision.finalDest;
    if (planned != finalPath && holdsSameBytes(planned, finalPath, digest)) {
        removeFileIfPresent(finalPath);
        if (RunJournal *journal = state.placement.journal; journal && recorded)
            (void)journal->noteDropped(finalPath);
        return;
    }
    if (recorded) {
        rememberPlaced(state, *recorded);
        return;
    }
    const UndoEntry entry = undoEntry(UndoEntry::OpType::move, source, finalPath, digest);
    if (!journalEntry(state, entry, true))
        stopRun(state, journalFailedReason);
    rememberPlaced(state, entry);
}

// The digest of a move's copy checked against its source (verification on):
// nothing and the failure lines when they differ or cannot be taken.
std::optional<QString> verifiedMoveDigest(RunContext &run, RunLoopState &state, const QString &source,
                                          const QString &temp, const std::optional<QString> &sourceDigest,
                                          bool &failed)
{
    CopyDigests digests;
    digests.copy = digestOfFile(temp);
    digests.source = sourceDigest;
    failed = !digests.copy || !digests.source || *digests.copy != *digests.source;
    if (failed) {
        removeFileIfPresent(temp);
        logAll(run, verificationFailureLines(source, digests));
        countVerifyFailure(run, state, source);
        return std::nullopt;
    }
    return digests.copy;
}

// Places a move's verified temporary copy; the final path, or nothing when
// it was not placed (logged, counted, the temporary removed).
std::optional<QString> placeMoveCopy(RunContext &run, RunLoopState &state, const QString &source,
                                     const QString &temp, const DecisionResult &decision,
                                     const std::optional<QString> &digest, const MoveFolders &folders)
{
    for (const WorkFolder *folder : {&folders.destination, &folders.source}) {
        if (!folder->stands()) {
            removeFileIfPresent(temp);
            run.log(folderChangedLine(source, folder->path()));
            noteReplaced(run);
            return std::nullopt;
        }
    }
    Placer placer(state.placement, temp, undoEntry(UndoEntry::OpType::move, source, QString(), digest));
    const Placement placement = placeTemporary(run, placer, decision.finalDest, decision.conflictPolicy);
    if (placement.outcome == Placement::Outcome::placed)
        return placement.finalPath;
    removeFileIfPresent(temp);
    switch (placement.outcome) {
    case Placement::Outcome::skipped:
        run.log(QStringLiteral("⚠ Skipped (conflict): ") + lastPathComponent(source));
        break;
    case Placement::Outcome::journalFailed:
        run.log(journalFailedLine(source));
        run.noteFailedFile(source);
        stopRun(state, journalFailedReason);
        break;
    default:
        logMoveFailure(run, source, decision.finalDest, placement.error);
        run.noteFailedFile(source);
    }
    return std::nullopt;
}

// A photo a move copied and leaves where it is on purpose, since its
// writers cannot be told (unseen, untold): the library gets its sidecars as
// a copy run gives them, copied under the copy's name, their originals
// staying beside the photo.
void copySidecarsOfKeptSource(RunContext &run, RunLoopState &state, const QString &source, const QString &finalPath,
                              RemovalWriters writers)
{
    if (!run.options().moveSidecars || (writers != RemovalWriters::unseen && writers != RemovalWriters::untold))
        return;
    for (const QString &sidecar : state.travellingSidecars.value(source))
        copySidecar(run, state, sidecar, source, finalPath);
}

// Whether a move's source may go: it still is the file that was copied,
// nobody holds it open to write more, and its writers can be told (not
// another account's file, nor this account's own on a volume without
// leases with a program that could not be looked at: writersBeforeRemoval()).
// Otherwise its copy stays, recorded as a copy, and the line says why.
bool sourceStillAsCopied(RunContext &run, RunLoopState &state, const QString &source, const QString &finalPath,
                         const std::optional<QString> &digest, const std::optional<FileStamp> &before,
                         const std::optional<FileStamp> &now)
{
    const bool changed = !(now == before);
    const RemovalWriters writers = changed ? RemovalWriters::none : writersBeforeRemoval(source);
    if (!changed && writers == RemovalWriters::none)
        return true;
    const UndoEntry entry = undoEntry(UndoEntry::OpType::copy, source, finalPath, digest);
    (void)journalEntry(state, entry, false);
    rememberPlaced(state, entry);
    if (changed)
        run.log(QStringLiteral("⚠ Source changed during the move, left in place: ") + source);
    else
        run.log(keptForWritersLine(source, writers));
    copySidecarsOfKeptSource(run, state, source, finalPath, writers);
    return false;
}

// Whether a move's source may go once its copy stands at `finalPath`: the
// rename is on the disk and the source is still there, unchanged and closed.
// Otherwise the copy stays, recorded as a copy (or as the move of a source
// another run took), and a line says why.
bool sourceMayGo(RunContext &run, RunLoopState &state, const QString &source, const DecisionResult &decision,
                 const QString &finalPath, const std::optional<QString> &digest,
                 const std::optional<FileStamp> &before, const WorkFolder &sourceFolder)
{
    // The source goes only from the folder it was copied from, and only while
    // that folder still stands at its path: the copy stays, as a copy.
    if (!sourceFolder.stands()) {
        const UndoEntry entry = undoEntry(UndoEntry::OpType::copy, source, finalPath, digest);
        (void)journalEntry(state, entry, false);
        rememberPlaced(state, entry);
        run.log(folderChangedLine(source, sourceFolder.path()));
        noteReplaced(run);
        return false;
    }
    // The new name must survive a power cut before the old file goes.
    if (const std::optional<FileError> unsynced = syncFolder(parentPath(finalPath))) {
        const UndoEntry entry = undoEntry(UndoEntry::OpType::copy, source, finalPath, digest);
        (void)journalEntry(state, entry, false);
        rememberPlaced(state, entry);
        run.log(QStringLiteral("⚠ Could not delete source after move: ") + unsynced->description);
        return false;
    }
    const std::optional<FileStamp> now = stampOf(source);
    if (!now) {
        settleVanishedSource(run, state, source, decision, finalPath, digest);
        return false;
    }
    return sourceStillAsCopied(run, state, source, finalPath, digest, before, now);
}

// What becomes of a move's source once its copy stands at its final path.
void finishMove(RunContext &run, RunLoopState &state, const QString &source, const DecisionResult &decision,
                const QString &finalPath, std::optional<QString> digest, const std::optional<FileStamp> &before,
                const WorkFolder &sourceFolder)
{
    const QString name = lastPathComponent(source);
    if (!digest && run.options().computeHashForDuplicates)
        digest = digestOfFile(finalPath);
    if (!sourceMayGo(run, state, source, decision, finalPath, digest, before, sourceFolder))
        return;
    // Recorded, and the record on the disk, before the source goes: a run
    // killed after the removal still leaves the entry that brings it back.
    const UndoEntry entry = undoEntry(UndoEntry::OpType::move, source, finalPath, digest);
    if (!journalEntry(state, entry, true)) {
        removeFileIfPresent(finalPath);
        run.log(journalFailedLine(source));
        run.noteFailedFile(source);
        stopRun(state, journalFailedReason);
        return;
    }
    // Looked at once more right before it goes: a writer that paused longer
    // than any wait and resumed meanwhile keeps its file, and the copy stays
    // as a copy. A source taken by another program since the record leaves
    // the copy as the photo's copy, recorded as the move the journal holds.
    const std::optional<FileStamp> last = stampOf(source);
    if (!last) {
        settleVanishedSource(run, state, source, decision, finalPath, digest, &entry);
        return;
    }
    const bool changed = !(last == before);
    const RemovalWriters writers = changed ? RemovalWriters::none : writersBeforeRemoval(source);
    if (changed || writers != RemovalWriters::none) {
        if (RunJournal *journal = state.placement.journal)
            (void)journal->noteDropped(finalPath);
        const UndoEntry copy = undoEntry(UndoEntry::OpType::copy, source, finalPath, digest);
        (void)journalEntry(state, copy, false);
        rememberPlaced(state, copy);
        run.log(changed ? QStringLiteral("⚠ Source changed during the move, left in place: ") + source
                        : keptForWritersLine(source, writers));
        copySidecarsOfKeptSource(run, state, source, finalPath, writers);
        return;
    }
    rememberPlaced(state, entry);
    const std::optional<FileError> kept = removeFileIfPresent(source);
    if (kept)
        run.log(QStringLiteral("⚠ Could not delete source after move: ") + kept->description);
    else
        state.decisionContext.siblingYears->noteChanged(source);
    run.log(QStringLiteral("✓ Moved: ") + name + QStringLiteral(" → ") + finalPath);
    if (!kept && run.options().moveSidecars) {
        for (const QString &sidecar : state.travellingSidecars.value(source))
            moveSidecar(run, state, sidecar, source, finalPath);
    }
}

// The move of one file whose destination folder stands.
void performMove(RunContext &run, RunLoopState &state, const TaggedFile &file, const DecisionResult &decision,
                 const MoveFolders &folders)
{
    const QString &source = file.url;
    const QString &dest = decision.finalDest;
    const SourceCheck check = checkSource(source, file.scanned, dest, true);
    if (!check.lines.isEmpty()) {
        logAll(run, check.lines);
        if (check.replaced)
            noteReplaced(run);
        else if (check.busy)
            run.noteBusyFile(source);
        else if (check.failed)
            run.noteFailedFile(source);
        return;
    }
    const std::optional<FileStamp> &before = check.stamp;
    const bool verify = run.options().verifyAfterCopy;
    const TemporaryCopy copied = copyToTemporary(run, state.placement, source, dest, before,
                                                 CopySource{file.scanned, verify && !decision.sha256});
    if (copied.error) {
        if (isSourceReplaced(*copied.error)) {
            run.log(replacedLine(source));
            noteReplaced(run);
            return;
        }
        if (isJournalFailure(*copied.error)) {
            run.log(journalFailedLine(source));
            stopRun(state, journalFailedReason);
        } else {
            logMoveFailure(run, source, dest, *copied.error);
        }
        run.noteFailedFile(source);
        return;
    }
    const QString &temp = copied.path;

    // The source goes only after its copy has been read back and matched.
    std::optional<QString> digest;
    if (verify) {
        bool mismatch = false;
        digest = verifiedMoveDigest(run, state, source, temp, decision.sha256 ? decision.sha256 : copied.sourceDigest,
                                    mismatch);
        if (mismatch)
            return;
    }
    const std::optional<QString> finalPath = placeMoveCopy(run, state, source, temp, decision, digest, folders);
    if (!finalPath)
        return;
    state.decisionContext.siblingYears->noteChanged(*finalPath);
    finishMove(run, state, source, decision, *finalPath, digest, before, folders.source);
}

// Whether the file went to a final name: the folders made for it stay.
bool leavesFolders(const RunLoopState &state, qsizetype entriesBefore)
{
    return state.manifest.entries.size() > entriesBefore;
}

} // namespace

bool PlacementGuard::destinationStands() const
{
    if (!known)
        return true;
    struct stat status = {};
    const bool stands = FileOperations::current().status(destRoot, status, true) == 0 && S_ISDIR(status.st_mode)
        && qint64(status.st_dev) == device && qint64(status.st_ino) == inode;
    if (!stands && readsStopped)
        readsStopped->store(true);
    return stands;
}

bool holdsSameBytes(const QString &candidate, const QString &source, const std::optional<QString> &sourceDigest)
{
    struct stat there = {};
    struct stat here = {};
    FileOperations &ops = FileOperations::current();
    if (ops.status(candidate, there, false) != 0 || !S_ISREG(there.st_mode) || ops.status(source, here, true) != 0
        || there.st_size != here.st_size)
        return false;
    const std::optional<QString> wanted = sourceDigest ? sourceDigest : digestOfFile(source);
    const std::optional<QString> found = digestOfFile(candidate);
    return wanted && found && *wanted == *found;
}

PreparedCopy prepareCopy(const RunContext &run, const QString &source, const DecisionResult &decision,
                         const PlacementGuard &guard, const ScannedIdentity &scanned)
{
    const Options &options = run.options();
    const QString &dest = decision.finalDest;
    PreparedCopy prepared;

    // Held until the temporary copy stands in the folder.
    DestinationLock held;
    FolderOutcome folder = makeDestinationFolder(run, guard, dest, held);
    prepared.createdFolders = std::move(folder.created);
    if (!folder.lines.isEmpty()) {
        prepared.lines = std::move(folder.lines);
        prepared.destinationGone = folder.destinationGone;
        prepared.replaced = folder.changed;
        prepared.failed = !folder.destinationGone && !folder.changed;
        return prepared;
    }
    prepared.destinationFolder = folder.folder;
    SourceFolder sourceFolder = openSourceFolder(rootsOf(run, guard), source, dest, false);
    if (!sourceFolder.folder.isOpen()) {
        prepared.lines = std::move(sourceFolder.lines);
        prepared.replaced = sourceFolder.replaced;
        prepared.failed = !sourceFolder.replaced;
        return prepared;
    }
    prepared.sourceFolder = sourceFolder.folder;
    // From here on every look at the source and every act on the copy goes
    // through the two folders' descriptors.
    const WorkFolderAnchors anchored(prepared.sourceFolder, prepared.destinationFolder);
    SourceCheck check = checkSource(source, scanned, dest, false);
    if (!check.lines.isEmpty()) {
        prepared.lines = std::move(check.lines);
        prepared.failed = check.failed;
        prepared.replaced = check.replaced;
        prepared.busy = check.busy;
        return prepared;
    }
    prepared.failed = false;
    // A file still being written is not copied half-way (the copy fails):
    // its digest, taken before the copy began, would match the copy all the
    // same. The source's digest for the check is read through the
    // descriptor the copy read.
    // A copy that is still to be stripped or converted stays private until
    // it is finished: nobody else reads what it holds before then.
    prepared.privateCopy = rewriteDue(dest, options);
    const TemporaryCopy copied =
        copyToTemporary(run, guard, source, dest, check.stamp,
                        CopySource{scanned, options.verifyAfterCopy && !decision.sha256, prepared.privateCopy});
    if (copied.error) {
        if (isSourceReplaced(*copied.error)) {
            prepared.lines = {replacedLine(source)};
            prepared.replaced = true;
            return prepared;
        }
        prepared.lines = copyFailureLines(source, dest, *copied.error);
        prepared.failed = true;
        return prepared;
    }
    prepared.temporary = copied.path;
    prepared.sourceMode = copied.sourceMode;
    // The copy is checked under its temporary name, before it replaces or
    // joins anything.
    prepared.digests = takeCopyDigests(source, copied.path, decision.sha256 ? decision.sha256 : copied.sourceDigest,
                                       options);
    // A source whose writers cannot be told is taken only when it held
    // still across its copy and the check of the copy.
    if (!(stampOf(source) == check.stamp)) {
        removeFileIfPresent(copied.path);
        prepared.lines = copyFailureLines(
            source, dest,
            FileError::brindell(int(StreamCopyError::readError), QStringLiteral("The source changed while it was copied")));
        prepared.failed = true;
        return prepared;
    }
    prepared.copyDigest = prepared.digests.copy;
    prepared.ready = true;
    return prepared;
}

namespace {

// Puts a finished JPEG made from a HEIC copy in place. The conflict policy
// is met at the name the HEIC was planned under (`planned`): with "skip" a
// file there keeps the copy out, as for any other photo. The JPEG then takes
// the first free name of `jpegName` and its numbered variants, never
// replacing a file (a JPEG of another photo of the run, or of an earlier
// run, may stand there).
Placement placeConvertedCopy(Placer &placer, const QString &planned, const QString &jpegName,
                             ConflictPolicy policy)
{
    if (policy == ConflictPolicy::skip && pathExists(planned))
        return Placement{Placement::Outcome::skipped, {}, {}};
    return placeUnderFreeName(placer, jpegName);
}

void finishPlacedCopy(RunContext &run, RunLoopState &state, const QString &source, const DecisionResult &decision,
                      const QString &finalPath, const FinishedCopy &finished,
                      const std::optional<QString> &sourceDigest);

// The second half of a copy that is ready: the check, the steps that
// finish the copy while it is private, the placing and the record. False
// when the copy was not placed.
bool placeCopy(RunContext &run, RunLoopState &state, const QString &source, const DecisionResult &decision,
               const PreparedCopy &prepared)
{
    const Options &options = run.options();
    const QString &temp = prepared.temporary;
    const CopyDigests &digests = prepared.digests;
    if (options.verifyAfterCopy && (!digests.copy || !digests.source || digests.mismatch())) {
        // A copy that does not match its source is never placed.
        removeFileIfPresent(temp);
        logAll(run, verificationFailureLines(source, digests));
        countVerifyFailure(run, state, source);
        return false;
    }
    // The copy goes in place only in the folder it was made in, and only
    // while that folder still stands at its path.
    if (!prepared.destinationFolder.stands()) {
        removeFileIfPresent(temp);
        run.log(folderChangedLine(source, prepared.destinationFolder.path()));
        noteReplaced(run);
        return false;
    }
    // The source's digest beside the copy's: a strip or a conversion changes
    // the copy's bytes. (The copy's digest taken before those steps is the
    // source's too.)
    const std::optional<QString> sourceDigest =
        digests.source ? digests.source : decision.sha256 ? decision.sha256 : digests.copy;

    FinishedCopy finished;
    finished.temporary = temp;
    finished.name = decision.finalDest;
    finished.digest = digests.copy;
    if (prepared.privateCopy) {
        // A cancelled run finishes no copy that still holds what the user
        // asked to remove (or is still to be converted): it is dropped.
        if (run.isCancelled()) {
            removeFileIfPresent(temp);
            run.log(cancelledBeforeFinishedLine(source));
            return false;
        }
        finished = finishPrivateCopy(source, temp, prepared.sourceMode, decision.finalDest, decision, options,
                                     [&run](const QString &line) { run.log(line); }, digests.copy,
                                     [&run] { return run.isCancelled(); }, announcingTo(state.placement.journal));
        switch (finished.outcome) {
        case FinishedCopy::Outcome::ready:
            break;
        case FinishedCopy::Outcome::cancelled:
            run.log(cancelledBeforeFinishedLine(source));
            return false;
        case FinishedCopy::Outcome::failed:
            // Never placed: the copy may still hold what the user asked to
            // remove.
            run.log(finished.line);
            if (finished.stripFailed)
                ++state.stripFailures;
            run.noteFailedFile(source);
            return false;
        }
    } else if (options.syncFSDates) {
        syncFileDates(temp, decision.dateUsed);
    }

    // The intent names the finished file with everything the record will
    // hold of it, so that a run killed right after the rename leaves a
    // complete entry.
    UndoEntry intent =
        undoEntry(UndoEntry::OpType::copy, source, QString(), finished.digest,
                  finished.rewritten ? sourceDigest : std::nullopt);
    intent.stripped = finished.stripped;
    Placer placer(state.placement, finished.temporary, intent);
    const Placement placement =
        finished.converted ? placeConvertedCopy(placer, decision.finalDest, finished.name, decision.conflictPolicy)
                           : placeTemporary(run, placer, decision.finalDest, decision.conflictPolicy);
    if (placement.outcome != Placement::Outcome::placed) {
        removeFileIfPresent(finished.temporary);
        if (placement.outcome == Placement::Outcome::skipped) {
            run.log(QStringLiteral("⚠ Skipped (conflict): ") + lastPathComponent(source));
        } else {
            logCopyFailure(run, source, finished.name, placement.error);
            run.noteFailedFile(source);
        }
        return false;
    }
    finishPlacedCopy(run, state, source, decision, placement.finalPath, finished, sourceDigest);
    return true;
}

// A finished copy that stands at `finalPath`: its record, then its sidecars.
void finishPlacedCopy(RunContext &run, RunLoopState &state, const QString &source, const DecisionResult &decision,
                      const QString &finalPath, const FinishedCopy &finished,
                      const std::optional<QString> &sourceDigest)
{
    const Options &options = run.options();
    // A copy whose bytes a step changed keeps the source's digest beside its
    // own: an undo and a resumed run still know which photo it is.
    UndoEntry placed = undoEntry(UndoEntry::OpType::copy, source, finalPath, finished.digest,
                                 finished.rewritten ? sourceDigest : std::nullopt);
    placed.stripped = finished.stripped;
    (void)journalEntry(state, placed, false);
    state.decisionContext.siblingYears->noteChanged(finalPath);
    if (finalPath != decision.finalDest)
        state.reserve(finalPath);
    rememberPlaced(state, placed);
    run.log(QStringLiteral("✓ Copied: ") + lastPathComponent(source) + QStringLiteral(" → ") + finalPath);
    if (options.moveSidecars) {
        for (const QString &sidecar : state.travellingSidecars.value(source))
            copySidecar(run, state, sidecar, source, finalPath);
    }
}

} // namespace

namespace {

// The source folder of the run that holds `source`, when that folder is
// gone (a card pulled out, a share unmounted): every later file of it would
// fail on its own, so the run stops with one line instead. Empty otherwise.
QString goneSourceFolder(const RunContext &run, const QString &source)
{
    if (fileExists(source))
        return {};
    const QString cleaned = QDir::cleanPath(source);
    for (const QString &folder : run.sources) {
        struct stat status = {};
        if (isPathBelow(cleaned, QDir::cleanPath(folder))
            && (::stat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode)))
            return folder;
    }
    return {};
}

// Stops the run for a source folder that is gone; false when it stands.
bool stopForGoneSource(RunContext &run, RunLoopState &state, const QString &source)
{
    const QString gone = goneSourceFolder(run, source);
    if (gone.isEmpty())
        return false;
    run.log(QStringLiteral("✗ The source folder ") + gone
            + QStringLiteral(" is gone (a card or drive removed?) — the run stops; nothing after this file was sorted"));
    stopRun(state, QStringLiteral("the source folder is gone"));
    return true;
}

} // namespace

void finishCopy(RunContext &run, RunLoopState &state, const QString &source, const DecisionResult &decision,
                const PreparedCopy &prepared)
{
    // The folders the copy was made in, on this thread too.
    const WorkFolderAnchors anchored(prepared.sourceFolder, prepared.destinationFolder);
    if (!state.stopReason.isEmpty()) {
        // Made ahead before the run stopped: never placed, and not said file
        // by file.
        if (prepared.ready)
            removeFileIfPresent(prepared.temporary);
        state.foldersToPrune.append(prepared.createdFolders);
        return;
    }
    if (!prepared.destinationGone && !state.placement.destinationStands()) {
        // Gone while the copy was made ahead (it may have failed for that
        // very reason): the run stops here.
        if (prepared.ready)
            removeFileIfPresent(prepared.temporary);
        run.log(destinationGoneLine(run.dest));
        stopRun(state, destinationGoneReason);
        state.foldersToPrune.append(prepared.createdFolders);
        return;
    }
    if (!prepared.ready && stopForGoneSource(run, state, source)) {
        state.foldersToPrune.append(prepared.createdFolders);
        return;
    }
    logAll(run, prepared.lines);
    bool placedIt = false;
    if (prepared.destinationGone)
        stopRun(state, destinationGoneReason);
    else if (prepared.ready)
        placedIt = placeCopy(run, state, source, decision, prepared);
    else if (prepared.replaced)
        noteReplaced(run);
    else if (prepared.busy)
        run.noteBusyFile(source);
    else if (prepared.failed)
        run.noteFailedFile(source);
    if (!placedIt)
        state.foldersToPrune.append(prepared.createdFolders);
    warnOfBrokenJournal(run, state);
}

QHash<QString, QStringList> sidecarsBesidePhotos(const QList<TaggedFile> &files)
{
    // Folder -> lower-cased base name -> the sidecar files there (regular
    // files only: a link is never moved).
    QHash<QString, QHash<QString, QStringList>> byFolder;
    const auto sidecarsOf = [&byFolder](const QString &folder) -> const QHash<QString, QStringList> & {
        auto found = byFolder.find(folder);
        if (found != byFolder.end())
            return *found;
        QHash<QString, QStringList> groups;
        const QStringList names =
            QDir(folder).entryList(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &name : names) {
            const FileNameParts parts = splitFileName(name);
            const QString extension = parts.extension.toLower();
            if (sidecarExtensions().contains(extension) || extension == QLatin1String("aae"))
                groups[parts.baseName.toLower()].append(folder + QLatin1Char('/') + name);
        }
        return *byFolder.insert(folder, std::move(groups));
    };
    const auto isXmp = [](const QString &path) { return pathExtensionLower(path) == QLatin1String("xmp"); };
    QHash<QString, QStringList> result;
    QSet<QString> given;
    // RAW files first: a sidecar describes the RAW file of a RAW+JPEG pair.
    for (const bool raws : {true, false}) {
        for (const TaggedFile &file : files) {
            const QString extension = pathExtensionLower(file.url);
            const MediaKind kind = mediaKind(file.url);
            if (rawExtensions().contains(extension) != raws || (kind != MediaKind::image && kind != MediaKind::video))
                continue;
            const QString name = lastPathComponent(file.url);
            const QHash<QString, QStringList> &groups = sidecarsOf(parentPath(file.url));
            QStringList own = groups.value(splitFileName(name).baseName.toLower());
            // Without NAME.xmp, the XMP sidecar under the photo's whole name
            // (NAME.EXT.xmp) goes with it.
            if (std::none_of(own.cbegin(), own.cend(), isXmp)) {
                for (const QString &sidecar : groups.value(name.toLower())) {
                    if (isXmp(sidecar)) {
                        own.append(sidecar);
                        break;
                    }
                }
            }
            for (const QString &sidecar : std::as_const(own)) {
                if (!given.contains(sidecar)) {
                    given.insert(sidecar);
                    result[file.url].append(sidecar);
                }
            }
        }
    }
    return result;
}

QString travellingSidecarTarget(const QString &sidecar, const QString &photo, const QString &photoCopy)
{
    const QString sidecarName = lastPathComponent(sidecar);
    // A sidecar under the photo's whole name keeps that form beside the
    // copy ("IMG_1.CR2.xmp" beside "2021-05-06_IMG_1.CR2").
    const FileNameParts parts = splitFileName(sidecarName);
    if (parts.baseName.compare(lastPathComponent(photo), Qt::CaseInsensitive) == 0)
        return photoCopy + QLatin1Char('.') + parts.extension;
    return sidecarTarget(sidecar, photoCopy);
}

void reserveCreatedNames(const RunContext &run, RunLoopState &state, const QString &source,
                         const QString &destination)
{
    const Options &options = run.options();
    // Sidecars follow the photo's new name, moved or copied.
    if (options.moveSidecars) {
        for (const QString &sidecar : state.travellingSidecars.value(source))
            state.reserve(travellingSidecarTarget(sidecar, source, destination));
    }
    // A move converts nothing.
    if (options.moveOriginalsWhenReliable || !options.convertHEICToJPEG)
        return;
    const QString extension = pathExtensionLower(destination);
    if (extension == QLatin1String("heic") || extension == QLatin1String("heif")) {
        const FileNameParts parts = splitFileName(lastPathComponent(destination));
        const QString jpeg = parentPath(destination) + QLatin1Char('/') + parts.baseName + QStringLiteral(".jpg");
        state.reserve(jpeg);
        if (options.moveSidecars) {
            for (const QString &sidecar : state.travellingSidecars.value(source))
                state.reserve(travellingSidecarTarget(sidecar, source, jpeg));
        }
    }
}

void performFileAction(RunContext &run, RunLoopState &state, const TaggedFile &file, const DecisionResult &decision)
{
    if (!run.options().moveOriginalsWhenReliable) {
        finishCopy(run, state, file.url, decision, prepareCopy(run, file.url, decision, state.placement, file.scanned));
        return;
    }
    if (stopForGoneSource(run, state, file.url))
        return;
    if (!decision.isStrongDate) {
        // Left where it is on purpose, and no folder is made for it: an
        // empty dated folder would claim a photo that is not there.
        run.log(QStringLiteral("⚠ Skipped move (weak date score): ") + lastPathComponent(file.url));
        return;
    }
    DestinationLock held; // see prepareCopy()
    FolderOutcome folder = makeDestinationFolder(run, state.placement, decision.finalDest, held);
    const qsizetype entriesBefore = state.manifest.entries.size();
    if (!folder.lines.isEmpty()) {
        logAll(run, folder.lines);
        if (folder.destinationGone)
            stopRun(state, destinationGoneReason);
        else if (folder.changed)
            noteReplaced(run);
        else
            run.noteFailedFile(file.url);
    } else {
        const SourceFolder sourceFolder =
            openSourceFolder(rootsOf(run, state.placement), file.url, decision.finalDest, true);
        if (!sourceFolder.folder.isOpen()) {
            logAll(run, sourceFolder.lines);
            if (sourceFolder.replaced)
                noteReplaced(run);
            else
                run.noteFailedFile(file.url);
        } else {
            // Every look at the source and its sidecars and every act on them
            // and on the copy goes through the two folders' descriptors.
            const MoveFolders folders{sourceFolder.folder, folder.folder};
            const WorkFolderAnchors anchored(folders.source, folders.destination);
            performMove(run, state, file, decision, folders);
        }
    }
    if (!leavesFolders(state, entriesBefore))
        state.foldersToPrune.append(folder.created);
}
