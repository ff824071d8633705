// The copy and move step of a real run. A file is copied beside its
// destination under a temporary name, flushed to the disk, and only then
// renamed onto a final name that the conflict policy chooses; nothing is ever
// renamed over a folder. In move mode the copy is checked against the source
// (when verification is on) before it is placed, the rename is made durable
// before the source is removed, and a source that is its own destination is
// never touched.

#include "FileActions.h"

#include "Clock.h"
#include "FileHash.h"
#include "FileName.h"
#include "FileOperations.h"
#include "Naming.h"
#include "OrganizerEngine.h"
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

// Whether `path` lies inside one of the run's source folders.
bool insideSourceFolder(const RunContext &run, const QString &path)
{
    const QString cleaned = QDir::cleanPath(path);
    for (const QString &source : run.sources) {
        if (isPathBelow(cleaned, QDir::cleanPath(source)))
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

void recordPlaced(RunLoopState &state, UndoEntry::OpType op, const QString &source, const QString &finalPath,
                  const std::optional<QString> &digest)
{
    UndoEntry entry;
    entry.op = op;
    entry.source = source;
    entry.destination = finalPath;
    entry.sha256 = digest;
    entry.timestamp = Clock::now();
    state.manifest.entries.append(entry);
    state.placedFiles.insert(finalPath, digest.value_or(QString()));
}

void countVerifyFailure(const RunContext &run, RunLoopState &state)
{
    ++state.verifyFailures;
    run.post([](OrganizerEngine &engine) { engine.incrementVerifyFailures(); });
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

// Copies `source` to `temp` (a stale file there is removed first). On a
// failure the partial copy is removed and the error returned.
std::optional<FileError> copyToTemporary(const RunContext &run, const QString &source, const QString &temp)
{
    removeFileIfPresent(temp);
    std::optional<FileError> failed =
        copyFile(source, temp, run.options().storageIsNetwork, [&run] { return run.isAborted(); });
    if (failed)
        removeFileIfPresent(temp);
    return failed;
}

using FailureLogger = void (*)(const RunContext &, const QString &source, const QString &dest, const FileError &);

// Puts the temporary copy onto the decision's destination under the run's
// conflict policy. When it is not placed, the temporary is removed and the
// skip or the failure is logged; the result is then empty.
std::optional<QString> placeOrReport(const RunContext &run, const QString &source, const QString &temp,
                                     const DecisionResult &decision, FailureLogger logFailure)
{
    const QString &dest = decision.finalDest;
    const Placement placement = placeTemporary(run, temp, dest, decision.conflictPolicy);
    if (placement.outcome == Placement::Outcome::placed)
        return placement.finalPath;
    removeFileIfPresent(temp);
    if (placement.outcome == Placement::Outcome::skipped)
        run.log(QStringLiteral("⚠ Skipped (conflict): ") + lastPathComponent(source));
    else
        logFailure(run, source, dest, placement.error);
    return std::nullopt;
}

void performMove(RunContext &run, RunLoopState &state, const QString &source, const DecisionResult &decision)
{
    const Options &options = run.options();
    const QString &dest = decision.finalDest;
    const QString temp = dest + partialSuffix;
    const QString name = lastPathComponent(source);

    if (!decision.isStrongDate) {
        run.log(QStringLiteral("⚠ Skipped move (weak date score): ") + name);
        return;
    }
    if (!fileExists(source)) {
        run.log(QStringLiteral("✗ Source missing, skipping: ") + source);
        return;
    }
    if (skipSameFile(run, source, dest))
        return;
    if (const std::optional<FileError> failed = copyToTemporary(run, source, temp)) {
        logMoveFailure(run, source, dest, *failed);
        return;
    }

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

    // The new name must survive a power cut before the old file goes.
    std::optional<FileError> notRemoved = syncFolder(parentPath(finalPath));
    if (!notRemoved)
        notRemoved = removeFileIfPresent(source);
    if (notRemoved)
        run.log(QStringLiteral("⚠ Could not delete source after move: ") + notRemoved->description);
    else
        state.decisionContext.siblingYears->noteChanged(source);

    if (!digest && options.computeHashForDuplicates)
        digest = sha256OfFile(finalPath);
    recordPlaced(state, UndoEntry::OpType::move, source, finalPath, digest);
    run.log(QStringLiteral("✓ Moved: ") + name + QStringLiteral(" → ") + finalPath);
}

} // namespace

PreparedCopy prepareCopy(const RunContext &run, const QString &source, const DecisionResult &decision)
{
    const Options &options = run.options();
    const QString &dest = decision.finalDest;
    const QString temp = dest + partialSuffix;
    PreparedCopy prepared;

    const QString folder = parentPath(dest);
    if (const std::optional<FileError> failed = makeFolderPath(folder)) {
        prepared.lines = folderFailureLines(run, folder, *failed);
        return prepared;
    }
    if (!fileExists(source)) {
        prepared.lines.append(QStringLiteral("✗ Source missing: exists=false readable=")
                              + boolText(isAccessible(source, R_OK)) + QStringLiteral(" path=") + source);
        return prepared;
    }
    if (isOwnDestination(source, dest)) {
        prepared.lines.append(sameFileLine(source));
        return prepared;
    }
    if (const std::optional<FileError> failed = copyToTemporary(run, source, temp)) {
        prepared.lines = copyFailureLines(source, dest, *failed);
        return prepared;
    }
    if (options.computeHashForDuplicates || options.verifyAfterCopy)
        prepared.copyDigest = sha256OfFile(temp);
    prepared.ready = true;
    return prepared;
}

void finishCopy(RunContext &run, RunLoopState &state, const QString &source, const DecisionResult &decision,
                const PreparedCopy &prepared)
{
    for (const QString &line : prepared.lines)
        run.log(line);
    if (!prepared.ready)
        return;
    const QString temp = decision.finalDest + partialSuffix;
    const std::optional<QString> placedPath = placeOrReport(run, source, temp, decision, &logCopyFailure);
    if (!placedPath)
        return;
    const QString &copy = *placedPath;
    state.decisionContext.siblingYears->noteChanged(copy);

    const Options &options = run.options();
    const PostCopyResult result = runPostCopySteps(
        source, copy, decision, options, state.sidecars.value(source), [&run](const QString &line) { run.log(line); },
        [&run, &state] { countVerifyFailure(run, state); }, prepared.copyDigest);
    if (result.finalPath != copy) {
        state.decisionContext.siblingYears->noteChanged(copy);
        state.decisionContext.siblingYears->noteChanged(result.finalPath);
    }
    recordPlaced(state, UndoEntry::OpType::copy, source, result.finalPath, result.digest);
    run.log(QStringLiteral("✓ Copied: ") + lastPathComponent(source) + QStringLiteral(" → ") + result.finalPath);
}

void performFileAction(RunContext &run, RunLoopState &state, const TaggedFile &file, const DecisionResult &decision)
{
    if (!run.options().moveOriginalsWhenReliable) {
        finishCopy(run, state, file.url, decision, prepareCopy(run, file.url, decision));
        return;
    }
    const QString folder = parentPath(decision.finalDest);
    if (const std::optional<FileError> failed = makeFolderPath(folder)) {
        for (const QString &line : folderFailureLines(run, folder, *failed))
            run.log(line);
        return;
    }
    performMove(run, state, file.url, decision);
}
