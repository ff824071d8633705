// The copy and move step of a real run. A file is copied beside its
// destination under a temporary name, flushed to the disk, and only then
// renamed onto a final name that the conflict policy chooses; nothing is ever
// renamed over a folder. A source that changed while it was copied (a file
// still being written) fails, in both modes. In move mode the copy is checked
// against the source (when verification is on) before it is placed, the
// rename is made durable before the source is removed, and a source that is
// its own destination is never touched.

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
#include "RunContext.h"
#include "RunLoopState.h"
#include "StreamCopy.h"

#include <QDir>
#include <QFile>

#include <cerrno>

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

// Whether `path` lies inside one of the run's source folders, however it is
// reached: a destination given through a link to a source folder is still
// that folder.
bool insideSourceFolder(const RunContext &run, const QString &path)
{
    const QString cleaned = QDir::cleanPath(path);
    for (const QString &source : run.sources) {
        if (isPathBelow(cleaned, QDir::cleanPath(source)) || liesWithin(parentPath(cleaned), source))
            return true;
    }
    return false;
}

struct Placement {
    enum class Outcome { placed, skipped, failed };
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

// Renames `temp` onto the first free numbered variant of `dest`. Each attempt
// refuses to replace, so a name taken meanwhile only moves it to the next.
Placement placeUnderFreeName(const QString &temp, const QString &dest)
{
    constexpr int attempts = 100;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const QString candidate = uniqueDestination(dest);
        const int error = FileOperations::current().renameNoReplace(temp, candidate);
        if (error == 0)
            return placed(candidate);
        if (error != EEXIST)
            return failedWith(error);
    }
    return failedWith(EEXIST);
}

// Puts the finished temporary copy in place under the decision's policy.
Placement placeTemporary(const RunContext &run, const QString &temp, const QString &dest, ConflictPolicy policy)
{
    FileOperations &ops = FileOperations::current();
    const int error = ops.renameNoReplace(temp, dest);
    if (error == 0)
        return placed(dest);
    if (error != EEXIST)
        return failedWith(error);

    switch (policy) {
    case ConflictPolicy::skip:
        return Placement{Placement::Outcome::skipped, {}, {}};
    case ConflictPolicy::rename:
        return placeUnderFreeName(temp, dest);
    case ConflictPolicy::overwrite:
        break;
    }
    // A run never replaces a file in its own source folders: that file may be
    // a photo the run has yet to sort, or one that copy mode promises to leave
    // alone. It keeps its place and the copy takes a numbered name.
    if (insideSourceFolder(run, dest)) {
        run.log(QStringLiteral("⚠ Not overwriting a file in a source folder: ") + lastPathComponent(dest));
        return placeUnderFreeName(temp, dest);
    }
    // One atomic replace: there is no moment without a file at `dest`, and a
    // folder there is never replaced (the rename fails).
    if (const int replaced = ops.rename(temp, dest))
        return failedWith(replaced);
    return placed(dest);
}

// Refuses a file that is its own destination (a destination sorted again, a
// watch whose destination is its source): placing a copy there, and in move
// mode removing the "source" afterwards, would destroy the only copy.
QString sameFileLine(const QString &source)
{
    return QStringLiteral("⚠ Skipped (source and destination are the same file): ") + lastPathComponent(source);
}

bool isOwnDestination(const QString &source, const QString &dest)
{
    return isSameFile(source, dest) || isSameFile(source, dest + partialSuffix);
}

// The line of a source that another program is still writing. It is left
// alone and counted as failed: a copy of it now would keep only the part
// written so far, and a move would lose the rest.
QString stillWrittenLine(const QString &source)
{
    return QStringLiteral("✗ Still being written by another program, not sorted: ") + source;
}

bool skipSameFile(const RunContext &run, const QString &source, const QString &dest)
{
    if (!isOwnDestination(source, dest))
        return false;
    run.log(sameFileLine(source));
    return true;
}

// The lines of a destination folder that cannot be made.
QStringList folderFailureLines(const RunContext &run, const QString &folder, const FileError &error)
{
    return {fileErrorLine(QStringLiteral("✗ Cannot create dest dir "), folder, error),
            QStringLiteral("  destExists=") + boolText(isFolder(folder)) + QStringLiteral(" destWritable=")
                + boolText(isAccessible(run.dest, W_OK))};
}

// Records a file put in place: in the manifest under construction, in the
// placed files and, before anything else happens to it, in the journal.
void recordPlaced(RunLoopState &state, UndoEntry::OpType op, const QString &source, const QString &finalPath,
                  const std::optional<QString> &digest, const std::optional<QString> &sourceDigest = std::nullopt)
{
    UndoEntry entry;
    entry.op = op;
    entry.source = source;
    entry.destination = finalPath;
    entry.sha256 = digest;
    entry.sourceSha256 = sourceDigest;
    // What an undo compares when there is no digest.
    struct stat placed = {};
    if (FileOperations::current().status(finalPath, placed, false) == 0) {
        entry.size = qint64(placed.st_size);
        entry.modified = QDateTime::fromSecsSinceEpoch(placed.st_mtim.tv_sec, Qt::UTC);
    }
    entry.timestamp = Clock::now();
    if (state.journal)
        state.journal->addEntry(entry);
    state.manifest.entries.append(entry);
    state.placedFiles.insert(finalPath, digest.value_or(QString()));
    ++state.placedCount;
}

void countVerifyFailure(RunContext &run, RunLoopState &state)
{
    run.noteFailedFile();
    ++state.verifyFailures;
    run.post([](EngineUpdates &engine) { engine.incrementVerifyFailures(); });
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

// What identifies a file's contents without reading them: a different size,
// modification time or inode means it was changed or replaced.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified = {};

    bool operator==(const FileIdentity &other) const
    {
        return device == other.device && inode == other.inode && size == other.size
            && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

std::optional<FileIdentity> identityOf(const QString &path)
{
    struct stat status = {};
    if (FileOperations::current().status(path, status, true) != 0)
        return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino, status.st_size, status.st_mtim};
}

// Even without a digest a copy must be as long as its source, and the
// source must not have changed while it was read (a file still being
// written): `before` is the source's identity taken before the copy began.
bool copiedWhole(const std::optional<FileIdentity> &before, const QString &source, const QString &copy)
{
    const std::optional<FileIdentity> copyIdentity = identityOf(copy);
    const std::optional<FileIdentity> after = identityOf(source);
    return before && after && copyIdentity && *before == *after && copyIdentity->size == after->size;
}

// Copies `source` into a new temporary file beside `dest`, announced to the
// journal before it is created. Nothing that is already there is ever
// opened or removed. On a failure the partial copy is removed; a source that
// changed while it was read (a file still being written) fails too, with
// "The source changed while it was copied". `before`, when given, gets the
// source's identity from before the copy began.
TemporaryCopy copyToTemporary(const RunContext &run, RunJournal *journal, const QString &source, const QString &dest,
                              std::optional<FileIdentity> *before = nullptr)
{
    const auto announce = [journal](const QString &path) {
        if (journal)
            journal->noteTemporary(path);
    };
    const std::optional<FileIdentity> start = identityOf(source);
    if (before)
        *before = start;
    TemporaryCopy copied = copyToNewTemporary(source, dest, announce, [&run] { return run.isAborted(); });
    if (!copied.error && !copiedWhole(start, source, copied.path)) {
        removeFileIfPresent(copied.path);
        copied = TemporaryCopy{QString(), FileError::brindell(int(StreamCopyError::readError),
                                                              QStringLiteral("The source changed while it was copied"))};
    }
    return copied;
}

using FailureLogger = void (*)(const RunContext &, const QString &source, const QString &dest, const FileError &);

// Puts the temporary copy onto the decision's destination under the run's
// conflict policy. When it is not placed, the temporary is removed and the
// skip or the failure is logged (a failure also counted); the result is then
// empty.
std::optional<QString> placeOrReport(RunContext &run, const QString &source, const QString &temp,
                                     const DecisionResult &decision, FailureLogger logFailure)
{
    const QString &dest = decision.finalDest;
    const Placement placement = placeTemporary(run, temp, dest, decision.conflictPolicy);
    if (placement.outcome == Placement::Outcome::placed)
        return placement.finalPath;
    removeFileIfPresent(temp);
    if (placement.outcome == Placement::Outcome::skipped) {
        run.log(QStringLiteral("⚠ Skipped (conflict): ") + lastPathComponent(source));
    } else {
        logFailure(run, source, dest, placement.error);
        run.noteFailedFile();
    }
    return std::nullopt;
}

void performMove(RunContext &run, RunLoopState &state, const QString &source, const DecisionResult &decision)
{
    const Options &options = run.options();
    const QString &dest = decision.finalDest;
    const QString name = lastPathComponent(source);

    if (!decision.isStrongDate) {
        run.log(QStringLiteral("⚠ Skipped move (weak date score): ") + name);
        return;
    }
    if (!fileExists(source)) {
        run.log(QStringLiteral("✗ Source missing, skipping: ") + source);
        run.noteFailedFile();
        return;
    }
    if (skipSameFile(run, source, dest))
        return;
    if (isOpenForWriting(source)) {
        run.log(stillWrittenLine(source));
        run.noteFailedFile();
        return;
    }
    std::optional<FileIdentity> before;
    const TemporaryCopy copied = copyToTemporary(run, state.journal.get(), source, dest, &before);
    if (copied.error) {
        logMoveFailure(run, source, dest, *copied.error);
        run.noteFailedFile();
        return;
    }
    const QString &temp = copied.path;

    // The source goes only after its copy has been read back and matched.
    std::optional<QString> digest;
    if (options.verifyAfterCopy) {
        CopyDigests digests;
        digests.copy = sha256OfFile(temp);
        digests.source = decision.sha256 ? decision.sha256 : sha256OfFile(source);
        if (!digests.copy || !digests.source || *digests.copy != *digests.source) {
            removeFileIfPresent(temp);
            for (const QString &line : verificationFailureLines(source, digests))
                run.log(line);
            countVerifyFailure(run, state);
            return;
        }
        digest = digests.copy;
    }

    const std::optional<QString> placedPath = placeOrReport(run, source, temp, decision, &logMoveFailure);
    if (!placedPath)
        return;
    const QString &finalPath = *placedPath;
    state.decisionContext.siblingYears->noteChanged(finalPath);
    if (!digest && options.computeHashForDuplicates)
        digest = sha256OfFile(finalPath);

    // The new name must survive a power cut before the old file goes.
    std::optional<FileError> notRemoved = syncFolder(parentPath(finalPath));
    // The source is removed only while it is still the file that was copied
    // and nobody has opened it to write more.
    if (!notRemoved && !(identityOf(source) == before)) {
        recordPlaced(state, UndoEntry::OpType::copy, source, finalPath, digest);
        run.log(QStringLiteral("⚠ Source changed during the move, left in place: ") + source);
        return;
    }
    if (!notRemoved && isOpenForWriting(source)) {
        recordPlaced(state, UndoEntry::OpType::copy, source, finalPath, digest);
        run.log(QStringLiteral("⚠ Source opened for writing during the move, left in place: ") + source);
        return;
    }
    // Recorded (and journalled) before the source goes: a run killed after
    // the removal still leaves the entry that brings the file back.
    recordPlaced(state, UndoEntry::OpType::move, source, finalPath, digest);
    if (!notRemoved)
        notRemoved = removeFileIfPresent(source);
    if (notRemoved)
        run.log(QStringLiteral("⚠ Could not delete source after move: ") + notRemoved->description);
    else
        state.decisionContext.siblingYears->noteChanged(source);
    run.log(QStringLiteral("✓ Moved: ") + name + QStringLiteral(" → ") + finalPath);
}

} // namespace

PreparedCopy prepareCopy(const RunContext &run, const QString &source, const DecisionResult &decision,
                         RunJournal *journal)
{
    const Options &options = run.options();
    const QString &dest = decision.finalDest;
    PreparedCopy prepared;

    const QString folder = parentPath(dest);
    // Held until the temporary copy stands in the folder: an undo into this
    // destination does not remove the folder in between.
    DestinationLock held;
    if (const std::optional<FileError> failed = makeRunFolder(run.dest, folder, held)) {
        prepared.lines = folderFailureLines(run, folder, *failed);
        prepared.failed = true;
        return prepared;
    }
    if (!fileExists(source)) {
        prepared.lines.append(QStringLiteral("✗ Source missing: exists=false readable=")
                              + boolText(isAccessible(source, R_OK)) + QStringLiteral(" path=") + source);
        prepared.failed = true;
        return prepared;
    }
    if (isOwnDestination(source, dest)) {
        prepared.lines.append(sameFileLine(source));
        return prepared;
    }
    if (isOpenForWriting(source)) {
        prepared.lines.append(stillWrittenLine(source));
        prepared.failed = true;
        return prepared;
    }
    // A file still being written is not copied half-way (the copy fails):
    // its digest, taken before the copy began, would match the copy all the
    // same.
    const TemporaryCopy copied = copyToTemporary(run, journal, source, dest);
    if (copied.error) {
        prepared.lines = copyFailureLines(source, dest, *copied.error);
        prepared.failed = true;
        return prepared;
    }
    prepared.temporary = copied.path;
    // The copy is checked under its temporary name, before it replaces or
    // joins anything.
    prepared.digests = takeCopyDigests(source, copied.path, decision.sha256, options);
    prepared.copyDigest = prepared.digests.copy;
    prepared.ready = true;
    return prepared;
}

void finishCopy(RunContext &run, RunLoopState &state, const QString &source, const DecisionResult &decision,
                const PreparedCopy &prepared)
{
    for (const QString &line : prepared.lines)
        run.log(line);
    if (!prepared.ready) {
        if (prepared.failed)
            run.noteFailedFile();
        return;
    }
    const Options &options = run.options();
    const QString &temp = prepared.temporary;
    const CopyDigests &digests = prepared.digests;
    if (options.verifyAfterCopy && (!digests.copy || !digests.source || digests.mismatch())) {
        // A copy that does not match its source is never placed.
        removeFileIfPresent(temp);
        for (const QString &line : verificationFailureLines(source, digests))
            run.log(line);
        countVerifyFailure(run, state);
        return;
    }
    const std::optional<QString> placedPath = placeOrReport(run, source, temp, decision, &logCopyFailure);
    if (!placedPath)
        return;
    const QString &copy = *placedPath;
    state.decisionContext.siblingYears->noteChanged(copy);

    const PostCopyResult result = runStepsAfterCheck(
        copy, decision, options, state.sidecars.value(source), [&run](const QString &line) { run.log(line); },
        digests.copy, [&run] { return run.isCancelled(); });
    if (result.stripFailed) {
        ++state.stripFailures;
        run.noteFailedFile();
    }
    if (result.finalPath != copy) {
        state.reserve(result.finalPath);
        state.decisionContext.siblingYears->noteChanged(copy);
        state.decisionContext.siblingYears->noteChanged(result.finalPath);
    }
    // The source's digest beside the copy's: a strip or a conversion changes
    // the copy's bytes, and undo and resume then compare the source with it.
    // (The copy's digest taken before those steps is the source's too.)
    recordPlaced(state, UndoEntry::OpType::copy, source, result.finalPath, result.digest,
                 digests.source ? digests.source : decision.sha256 ? decision.sha256 : digests.copy);
    run.log(QStringLiteral("✓ Copied: ") + lastPathComponent(source) + QStringLiteral(" → ") + result.finalPath);
}

void reserveCreatedNames(const RunContext &run, RunLoopState &state, const QString &source,
                         const QString &destination)
{
    const Options &options = run.options();
    if (options.moveOriginalsWhenReliable)
        return; // a move converts nothing and copies no sidecar
    if (options.convertHEICToJPEG) {
        const QString extension = pathExtensionLower(destination);
        if (extension == QLatin1String("heic") || extension == QLatin1String("heif")) {
            const FileNameParts parts = splitFileName(lastPathComponent(destination));
            state.reserve(parentPath(destination) + QLatin1Char('/') + parts.baseName + QStringLiteral(".jpg"));
        }
    }
    if (options.moveSidecars) {
        const auto sidecars = state.sidecars.constFind(source);
        if (sidecars != state.sidecars.cend()) {
            for (const QString &sidecar : *sidecars)
                state.reserve(parentPath(destination) + QLatin1Char('/') + lastPathComponent(sidecar));
        }
    }
}

void performFileAction(RunContext &run, RunLoopState &state, const TaggedFile &file, const DecisionResult &decision)
{
    if (!run.options().moveOriginalsWhenReliable) {
        finishCopy(run, state, file.url, decision, prepareCopy(run, file.url, decision, state.journal.get()));
        return;
    }
    const QString folder = parentPath(decision.finalDest);
    DestinationLock held; // see prepareCopy()
    if (const std::optional<FileError> failed = makeRunFolder(run.dest, folder, held)) {
        for (const QString &line : folderFailureLines(run, folder, *failed))
            run.log(line);
        run.noteFailedFile();
        return;
    }
    performMove(run, state, file.url, decision);
}
