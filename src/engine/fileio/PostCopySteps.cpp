#include "PostCopySteps.h"

#include "ExifTool.h"
#include "FileHash.h"
#include "FileName.h"
#include "FileOperations.h"
#include "HeicConversion.h"
#include "RunFolders.h"
#include "StreamCopy.h"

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

std::optional<QString> convertHeicCopy(const QString &copy, const std::function<void(const QString &)> &log)
{
    const QString extension = pathExtensionLower(copy);
    if (extension != QLatin1String("heic") && extension != QLatin1String("heif"))
        return std::nullopt;
    // The converter reads the copy and writes the JPEG inside the folder the
    // run holds open (when the copy lies in one), whatever its path leads to
    // by now.
    const QString through = pathThroughFolder(copy);
    const HeicConversionResult converted = convertHeicToJpeg(through);
    if (!converted.ok()) {
        if (converted.error->tooLarge && log)
            log(QStringLiteral("  ⚠ HEIC kept, not converted: ") + converted.error->description);
        return std::nullopt;
    }
    removeFileIfPresent(copy);
    if (through == copy)
        return converted.jpegPath;
    return parentPath(copy) + QLatin1Char('/') + lastPathComponent(converted.jpegPath);
}

StripOutcome stripCopyMetadata(const QString &path, const Options &options, const std::function<bool()> &isCancelled)
{
    if (!options.stripAllMetadata && !options.stripGPS)
        return {};
    // ExifTool rewrites the file inside the folder the run holds open (when
    // it lies in one): its new file and the rename onto the name stay there.
    const QString through = pathThroughFolder(path);
    const bool stripped = options.stripAllMetadata ? exifToolStripAll(through, isCancelled)
                                                  : exifToolStripGPS(through, isCancelled);
    if (stripped)
        return StripOutcome{StripOutcome::Kind::stripped, {}};
    const QString what = options.stripAllMetadata ? QStringLiteral("⚠ Metadata not stripped: ")
                                                  : QStringLiteral("⚠ GPS not stripped: ");
    const QString reason = exifToolCommand() ? QStringLiteral("ExifTool could not rewrite the file")
                                             : QStringLiteral("ExifTool not found");
    return StripOutcome{StripOutcome::Kind::failed,
                        what + lastPathComponent(path) + QStringLiteral(" (") + reason + QLatin1Char(')')};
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
                                  const std::function<bool()> &isCancelled,
                                  const std::function<void(const QString &, const QString &)> &converted)
{
    PostCopyResult result;
    result.finalPath = copy;
    result.digest = copyDigest;
    // The copy's time as the copy left it (its source's): a conversion or a
    // strip writes a new file, which keeps it all the same.
    struct stat placed = {};
    const bool timeKnown = FileOperations::current().status(copy, placed, false) == 0;

    bool bytesChanged = false;
    if (options.convertHEICToJPEG) {
        if (const std::optional<QString> jpeg = convertHeicCopy(copy, log)) {
            log(QStringLiteral("  ↳ HEIC→JPEG: ") + lastPathComponent(*jpeg));
            result.finalPath = *jpeg;
            bytesChanged = true;
            if (converted)
                converted(copy, *jpeg);
        }
    }
    const StripOutcome strip = stripCopyMetadata(result.finalPath, options, isCancelled);
    if (strip.kind == StripOutcome::Kind::stripped) {
        bytesChanged = true;
    } else if (strip.kind == StripOutcome::Kind::failed) {
        log(strip.line);
        result.stripFailed = true;
        // A tool that failed part-way may have changed the file all the same.
        bytesChanged = true;
    }

    if (options.syncFSDates) {
        syncFileDates(result.finalPath, decision.dateUsed);
    } else if (bytesChanged && timeKnown) {
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1] = placed.st_mtim;
        (void)setTimesOfFile(result.finalPath, times);
    }

    if (bytesChanged && (options.computeHashForDuplicates || options.verifyAfterCopy))
        result.digest = digestOfFile(result.finalPath);
    return result;
}
