#include "PostCopySteps.h"

#include "ExifTool.h"
#include "ExifToolOpenFiles.h"
#include "FileHash.h"
#include "FileName.h"
#include "FileOperations.h"
#include "HeicConversion.h"
#include "Naming.h"
#include "RunFolders.h"
#include "StreamCopy.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

QString digestHead(const std::optional<QString> &digest)
{
    return digest ? digest->left(16) + QChar(0x2026) : QStringLiteral("unreadable");
}

// Sets the times of the regular file opened at `path` (never through a link
// put at the name).
bool setTimesOfFile(const QString &path, const struct timespec times[2])
{
    FileOperations &ops = FileOperations::current();
    int fd = -1;
    if (ops.openForReading(path, fd) != 0)
        return false;
    const bool set = ops.setFileTimes(fd, times) == 0;
    ops.close(fd);
    return set;
}

} // namespace

CopyDigests takeCopyDigests(const QString &source, const QString &copy,
                            const std::optional<QString> &knownSourceDigest, const Options &options,
                            const std::optional<QString> &knownCopyDigest)
{
    CopyDigests digests;
    if (options.computeHashForDuplicates || options.verifyAfterCopy)
        digests.copy = knownCopyDigest ? knownCopyDigest : digestOfFile(copy);
    if (options.verifyAfterCopy)
        digests.source = knownSourceDigest ? knownSourceDigest : digestOfFile(source);
    return digests;
}

QStringList verificationFailureLines(const QString &source, const CopyDigests &digests)
{
    return {QStringLiteral("✗ VERIFY FAILED — copy may be corrupted: ") + lastPathComponent(source),
            QStringLiteral("  src=") + digestHead(digests.source) + QStringLiteral(" dst=") + digestHead(digests.copy)};
}

bool syncFileDates(const QString &path, const QDateTime &date)
{
    if (!date.isValid())
        return false;
    const qint64 ms = date.toMSecsSinceEpoch();
    qint64 seconds = ms / 1000;
    qint64 millis = ms % 1000;
    if (millis < 0) {
        seconds -= 1;
        millis += 1000;
    }
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(seconds);
    times[1].tv_nsec = long(millis * 1000000);
    return setTimesOfFile(path, times);
}

namespace {

std::optional<struct stat> statusAt(const QString &path)
{
    struct stat status = {};
    if (FileOperations::current().status(path, status, false) != 0)
        return std::nullopt;
    return status;
}

bool isSameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

std::optional<QString> convertHeicCopy(const QString &copy, const std::function<void(const QString &)> &log,
                                       const RewriteSteps &steps)
{
    const QString extension = pathExtensionLower(copy);
    if (extension != QLatin1String("heic") && extension != QLatin1String("heif"))
        return std::nullopt;
    const std::optional<struct stat> heic = statusAt(copy);
    if (!heic || !S_ISREG(heic->st_mode))
        return std::nullopt;
    const QString wished =
        parentPath(copy) + QLatin1Char('/') + splitFileName(lastPathComponent(copy)).baseName + QStringLiteral(".jpg");
    const QString temporary = temporaryPathFor(wished);
    if (steps.temporaryDue)
        steps.temporaryDue(temporary);
    // The converter reads the copy and writes the JPEG inside the folder the
    // run holds open (when the copy lies in one), whatever its path leads to
    // by now.
    const HeicConversionResult converted = convertHeicToJpegAt(pathThroughFolder(copy), pathThroughFolder(temporary));
    if (!converted.ok()) {
        if (converted.error->tooLarge && log)
            log(QStringLiteral("  ⚠ HEIC kept, not converted: ") + converted.error->description);
        return std::nullopt;
    }
    // Another writer may take the free name meanwhile: then the next one.
    constexpr int placeAttempts = 8;
    for (int attempt = 0; attempt < placeAttempts; ++attempt) {
        const QString jpeg = uniqueDestination(wished, [](const QString &path) { return pathExists(path); });
        if (steps.ready)
            steps.ready(copy, *heic, temporary, jpeg);
        // Where the name is taken by a copy into it, the record hears of
        // the name before it is made and of the file made there before its
        // bytes: a run killed in between leaves what settles it.
        PlacementIntentHook claiming;
        if (steps.claiming)
            claiming = [&steps, &temporary](const QString &to) { return steps.claiming(temporary, to); };
        const int error = placeWithoutReplacing(temporary, jpeg, steps.claimed, claiming);
        if (error == 0) {
            // The HEIC copy goes while it is still the copy that was read.
            if (const std::optional<struct stat> now = statusAt(copy); now && isSameFile(*now, *heic))
                removeFileIfPresent(copy);
            if (steps.converted)
                steps.converted(copy, jpeg);
            return jpeg;
        }
        if (error != EEXIST)
            break;
    }
    removeFileIfPresent(temporary);
    return std::nullopt;
}

StripOutcome stripCopyMetadata(const QString &path, const Options &options, const std::function<bool()> &isCancelled,
                               const RewriteSteps &steps, const struct stat *expected)
{
    if (!options.stripAllMetadata && !options.stripGPS)
        return {};
    const QString what = options.stripAllMetadata ? QStringLiteral("⚠ Metadata not stripped: ")
                                                  : QStringLiteral("⚠ GPS not stripped: ");
    const auto failed = [&](const QString &reason) {
        return StripOutcome{StripOutcome::Kind::failed,
                            what + lastPathComponent(path) + QStringLiteral(" (") + reason + QLatin1Char(')')};
    };
    const QString changed = QStringLiteral("the copy changed while it was stripped");
    const std::optional<struct stat> copy = statusAt(path);
    if (copy && expected && (!S_ISREG(copy->st_mode) || !isSameFile(*copy, *expected)))
        return failed(changed);
    const QString temporary = temporaryPathFor(path);
    struct stat created = {}; // the new file, as this step created it
    bool stripped = false;
    QString reason;
    // The copy, open: ExifTool reads this very file, never what a name
    // leads to by the time it opens it. Held open until the stripped file
    // has taken the copy's name, so its inode cannot be reused meanwhile.
    FileOperations &ops = FileOperations::current();
    int input = -1;
    if (copy && S_ISREG(copy->st_mode)) {
        if (steps.temporaryDue)
            steps.temporaryDue(temporary);
        // The new file is created here, in the folder the run holds open
        // (when the copy lies in one), never through anything put at its
        // name, and ExifTool writes it as its standard output: the tool never
        // opens a name for writing.
        int fd = -1;
        if (ops.createExclusive(temporary, S_IRUSR | S_IWUSR, fd) == 0) {
            // The copy is opened in that folder without following a link and
            // without waiting (a named pipe put at its name is refused at
            // once), and must be the regular file found above.
            struct stat opened = {};
            if (ops.openForReading(path, input) != 0 || ops.fileStatus(input, opened) != 0
                || !S_ISREG(opened.st_mode) || !isSameFile(opened, *copy)) {
                reason = changed;
            } else {
                ExifToolOpenFiles handed;
                const std::optional<QString> name = handed.nameFor(input, path);
                if (!name)
                    reason = QStringLiteral("the copy could not be handed to ExifTool");
                stripped = name && ops.fileStatus(fd, created) == 0
                    && (options.stripAllMetadata ? exifToolStripAllInto(*name, fd, isCancelled)
                                                 : exifToolStripGPSInto(*name, fd, isCancelled));
            }
            // The mode the copy has, and the bytes on the disk before the
            // file can take the copy's name.
            if (stripped) {
                (void)ops.setFileMode(fd, copy->st_mode & 0777);
                stripped = ops.sync(fd) == 0;
            }
            stripped = ops.close(fd) == 0 && stripped;
            if (!stripped)
                removeFileIfPresent(temporary);
        }
    }
    const auto closeInput = [&] {
        if (input >= 0)
            ops.close(input);
    };
    if (!stripped) {
        closeInput();
        if (reason.isEmpty())
            reason = exifToolCommand() ? QStringLiteral("ExifTool could not rewrite the file")
                                       : QStringLiteral("ExifTool not found");
        return failed(reason);
    }
    if (steps.ready)
        steps.ready(path, *copy, temporary, path);
    // The stripped file replaces the copy only while the name still holds
    // the copy the tool read, and the temporary name the file this step
    // created (not something put in its place meanwhile); both are looked
    // at in the folder right before the rename. Someone who can write in
    // that folder and swaps the name between that look and the rename
    // gets the stripped copy put at the name and the copy moved where they
    // put it: never a file of theirs in the copy's place.
    const std::optional<struct stat> now = statusAt(path);
    const std::optional<struct stat> written = statusAt(temporary);
    const bool replaced = now && S_ISREG(now->st_mode) && isSameFile(*now, *copy) && written
        && S_ISREG(written->st_mode) && isSameFile(*written, created) && ops.rename(temporary, path) == 0;
    closeInput();
    if (!replaced) {
        removeFileIfPresent(temporary);
        return failed(changed);
    }
    return StripOutcome{StripOutcome::Kind::stripped, {}};
}

PostCopyResult runPostCopySteps(const QString &source, const QString &copy, const DecisionResult &decision,
                                const Options &options, const std::function<void(const QString &)> &log,
                                const std::function<void()> &verifyFailed,
                                const std::optional<QString> &knownCopyDigest,
                                const std::function<bool()> &isCancelled)
{
    const CopyDigests digests = takeCopyDigests(source, copy, decision.sha256, options, knownCopyDigest);
    const bool mismatch = digests.mismatch();
    if (mismatch) {
        for (const QString &line : verificationFailureLines(source, digests))
            log(line);
        if (verifyFailed)
            verifyFailed();
    }
    PostCopyResult result = runStepsAfterCheck(copy, decision, options, log, digests.copy, isCancelled);
    result.verifyFailed = mismatch;
    return result;
}

PostCopyResult runStepsAfterCheck(const QString &copy, const DecisionResult &decision, const Options &options,
                                  const std::function<void(const QString &)> &log,
                                  const std::optional<QString> &copyDigest,
                                  const std::function<bool()> &isCancelled, const RewriteNotes &notes)
{
    PostCopyResult result;
    result.finalPath = copy;
    result.digest = copyDigest;
    // The copy's time as the copy left it (its source's): a conversion or a
    // strip writes a new file, which keeps it all the same.
    struct stat placed = {};
    const bool timeKnown = FileOperations::current().status(copy, placed, false) == 0;
    const auto keepTime = [&](const QString &path) {
        if (options.syncFSDates) {
            syncFileDates(path, decision.dateUsed);
        } else if (timeKnown) {
            struct timespec times[2];
            times[0].tv_sec = 0;
            times[0].tv_nsec = UTIME_OMIT;
            times[1] = placed.st_mtim;
            (void)setTimesOfFile(path, times);
        }
    };

    // Each new file gets its time before the record hears of it, so that
    // the record gives the time it keeps.
    RewrittenFile last;
    RewriteSteps steps;
    steps.temporaryDue = notes.temporaryDue;
    steps.ready = [&](const QString &replaced, const struct stat &replacedStatus, const QString &temporary,
                      const QString &name) {
        keepTime(temporary);
        last = RewrittenFile{replaced, replacedStatus, temporary, name, {}, std::nullopt};
        (void)FileOperations::current().status(temporary, last.status, false);
        if (options.computeHashForDuplicates || options.verifyAfterCopy)
            last.digest = digestOfFile(temporary);
        if (notes.rewriting)
            notes.rewriting(last);
    };
    steps.claiming = notes.claiming;
    // Where a file takes its name by a copy into a file created there, that
    // file (not the temporary it was copied from) is what stands under the
    // name afterwards.
    QString claimedName;
    struct stat claimedStatus {};
    steps.claimed = [&](const QString &name, const struct stat &created) {
        claimedName = name;
        claimedStatus = created;
        return !notes.claimed || notes.claimed(name, created);
    };
    steps.converted = [&](const QString &, const QString &) {
        if (notes.converted)
            notes.converted(last);
    };

    bool bytesChanged = false;
    if (options.convertHEICToJPEG) {
        if (const std::optional<QString> jpeg = convertHeicCopy(copy, log, steps)) {
            log(QStringLiteral("  ↳ HEIC→JPEG: ") + lastPathComponent(*jpeg));
            result.finalPath = *jpeg;
            bytesChanged = true;
        }
    }
    // The strip reads only the file this run placed there: the copy as the
    // steps found it, or the JPEG this step made from it.
    const struct stat *jpeg = claimedName == result.finalPath ? &claimedStatus : &last.status;
    const struct stat *expected = result.finalPath != copy ? (last.name == result.finalPath ? jpeg : nullptr)
                                                           : (timeKnown ? &placed : nullptr);
    const StripOutcome strip = stripCopyMetadata(result.finalPath, options, isCancelled, steps, expected);
    if (strip.kind == StripOutcome::Kind::stripped) {
        bytesChanged = true;
    } else if (strip.kind == StripOutcome::Kind::failed) {
        log(strip.line);
        result.stripFailed = true;
    }

    if (options.syncFSDates || bytesChanged)
        keepTime(result.finalPath);

    if (bytesChanged && (options.computeHashForDuplicates || options.verifyAfterCopy)) {
        // The digest the record was given, when the file is still the one it
        // was taken of.
        const std::optional<struct stat> final = statusAt(result.finalPath);
        result.digest = last.digest && last.name == result.finalPath && final && isSameFile(*final, last.status)
            ? last.digest
            : digestOfFile(result.finalPath);
    }
    return result;
}
