#include "PostCopySteps.h"

#include "CarriedSidecars.h"
#include "ExifTool.h"
#include "ExifToolOpenFiles.h"
#include "FileHash.h"
#include "FileName.h"
#include "FileOperations.h"
#include "HeicConversion.h"
#include "RunFolders.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

QString digestHead(const std::optional<QString> &digest)
{
    return digest ? digest->left(16) + QChar(0x2026) : QStringLiteral("unreadable");
}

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

// Whether a regular file stands at `path` and is the file `expected` describes.
bool stillThere(const QString &path, const struct stat &expected)
{
    const std::optional<struct stat> now = statusAt(path);
    return now && S_ISREG(now->st_mode) && isSameFile(*now, expected);
}

// Removes the temporary at `path` while it is still the file `made` describes.
void removeTemporary(const QString &path, const struct stat &made)
{
    if (stillThere(path, made))
        (void)removeFileIfPresent(path);
}

bool isHeicName(const QString &path)
{
    const QString extension = pathExtensionLower(path);
    return extension == QLatin1String("heic") || extension == QLatin1String("heif");
}

const QString copyChanged = QStringLiteral("the copy changed while it was stripped");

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
    return setModificationTime(path, timespec{time_t(seconds), long(millis * 1000000)});
}

bool setModificationTime(const QString &path, const struct timespec &modified)
{
    // Opened without following a link put at the name.
    FileOperations &ops = FileOperations::current();
    int fd = -1;
    if (ops.openForReading(path, fd) != 0)
        return false;
    const struct timespec times[2] = {{0, UTIME_OMIT}, modified};
    const bool set = ops.setFileTimes(fd, times) == 0;
    ops.close(fd);
    return set;
}

bool stripApplies(const QString &path, const Options &options)
{
    return (options.stripAllMetadata || options.stripGPS) && !options.moveOriginalsWhenReliable
        && isSortedKind(path);
}

bool rewriteDue(const QString &path, const Options &options)
{
    return stripApplies(path, options)
        || (options.convertHEICToJPEG && !options.moveOriginalsWhenReliable && isHeicName(path));
}

MetadataStrip stripAsked(const Options &options)
{
    if (options.moveOriginalsWhenReliable)
        return MetadataStrip::none;
    if (options.stripAllMetadata)
        return MetadataStrip::all;
    return options.stripGPS ? MetadataStrip::gps : MetadataStrip::none;
}

int createPrivateTemporary(const QString &near, const TemporaryDue &due, QString &path, int &fd)
{
    // A name is unpredictable (temporaryPathFor()); one taken all the same
    // is passed over, a few times at most.
    constexpr int attempts = 16;
    FileOperations &ops = FileOperations::current();
    int error = EEXIST;
    for (int attempt = 0; attempt < attempts && error == EEXIST; ++attempt) {
        const QString candidate = temporaryPathFor(near);
        if (due && !due(candidate))
            return ECANCELED;
        error = ops.createExclusive(candidate, S_IRUSR | S_IWUSR, fd);
        if (error == 0)
            path = candidate;
    }
    return error;
}

namespace {

// Gives the file open at `fd` the mode `mode` and puts it on the disk; 0 or
// the errno.
int finishOpenFile(int fd, mode_t mode)
{
    FileOperations &ops = FileOperations::current();
    if (const int error = ops.setFileMode(fd, mode))
        return error;
    return ops.sync(fd);
}

QString refusalReason(int error)
{
    return QStringLiteral("its temporary file could not be made: ") + QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

StripOutcome stripPrivateCopy(const QString &input, const struct stat &expected, const QString &name,
                              const Options &options, mode_t mode, const std::function<bool()> &isCancelled,
                              const TemporaryDue &due)
{
    StripOutcome outcome;
    if (!options.stripAllMetadata && !options.stripGPS)
        return outcome;
    outcome.kind = StripOutcome::Kind::failed;
    FileOperations &ops = FileOperations::current();
    // The copy, open: ExifTool reads this very file, never what a name
    // leads to by the time it opens it. It is opened in the folder the run
    // holds open, without following a link and without waiting (a named
    // pipe put at its name is refused at once), and must be the file this
    // run made.
    int input_fd = -1;
    struct stat opened = {};
    if (ops.openForReading(input, input_fd) != 0) {
        outcome.reason = copyChanged;
        return outcome;
    }
    const auto closeInput = [&] { ops.close(input_fd); };
    if (ops.fileStatus(input_fd, opened) != 0 || !S_ISREG(opened.st_mode) || !isSameFile(opened, expected)) {
        closeInput();
        outcome.reason = copyChanged;
        return outcome;
    }
    // The new file is created here, never through anything put at its
    // name, and ExifTool writes it as its standard output: the tool never
    // opens a name for writing.
    QString temporary;
    int fd = -1;
    if (const int refused = createPrivateTemporary(name, due, temporary, fd)) {
        closeInput();
        outcome.reason = refusalReason(refused);
        return outcome;
    }
    struct stat created = {};
    bool stripped = false;
    bool cancelled = false;
    ExifToolOpenFiles handed;
    const std::optional<QString> handedName = handed.nameFor(input_fd, name);
    if (!handedName) {
        outcome.reason = QStringLiteral("the copy could not be handed to ExifTool");
    } else if (ops.fileStatus(fd, created) == 0) {
        stripped = options.stripAllMetadata ? exifToolStripAllInto(*handedName, fd, isCancelled)
                                            : exifToolStripGPSInto(*handedName, fd, isCancelled);
        cancelled = !stripped && isCancelled && isCancelled();
    }
    // Still the file read, the new file still under its name (nothing put
    // there meanwhile), and the finished file on the disk with its mode.
    const bool inPlace = stillThere(input, expected) && stillThere(temporary, created);
    stripped = stripped && inPlace && finishOpenFile(fd, mode) == 0;
    stripped = ops.close(fd) == 0 && stripped;
    closeInput();
    if (!stripped) {
        removeTemporary(temporary, created);
        if (cancelled) {
            outcome.kind = StripOutcome::Kind::cancelled;
        } else if (outcome.reason.isEmpty()) {
            outcome.reason = !inPlace           ? copyChanged
                : exifToolCommand()             ? QStringLiteral("ExifTool could not rewrite the file")
                                                : QStringLiteral("ExifTool not found");
        }
        return outcome;
    }
    outcome.kind = StripOutcome::Kind::stripped;
    outcome.result = PrivateFile{temporary, created};
    return outcome;
}

HeicOutcome convertPrivateHeic(const QString &input, const struct stat &expected, const QString &jpegName,
                               const QString &shownName, mode_t mode, const TemporaryDue &due)
{
    HeicOutcome outcome;
    if (!stillThere(input, expected))
        return outcome;
    QString temporary;
    int fd = -1;
    if (createPrivateTemporary(jpegName, due, temporary, fd) != 0)
        return outcome;
    FileOperations &ops = FileOperations::current();
    struct stat created = {};
    // The converter reads the HEIC inside the folder the run holds open,
    // without following a link at its name; the JPEG is made in memory and
    // written once into the file created here.
    const HeicConversionResult converted = convertHeicToJpegInto(pathThroughFolder(input), fd, shownName);
    bool written = converted.ok() && ops.fileStatus(fd, created) == 0 && finishOpenFile(fd, mode) == 0;
    written = ops.close(fd) == 0 && written;
    // Still the HEIC this run copied: otherwise the JPEG may show something else.
    written = written && stillThere(input, expected) && stillThere(temporary, created);
    if (!written) {
        if (created.st_ino != 0)
            removeTemporary(temporary, created);
        else
            (void)removeFileIfPresent(temporary);
        if (!converted.ok() && converted.error->tooLarge)
            outcome.line = QStringLiteral("  ⚠ HEIC kept, not converted: ") + converted.error->description;
        return outcome;
    }
    outcome.jpeg = PrivateFile{temporary, created};
    return outcome;
}

FinishedCopy finishPrivateCopy(const QString &source, const QString &temporary, mode_t mode,
                               const QString &destination, const DecisionResult &decision, const Options &options,
                               const std::function<void(const QString &)> &log,
                               const std::optional<QString> &copyDigest, const std::function<bool()> &isCancelled,
                               const TemporaryDue &due)
{
    FinishedCopy finished;
    finished.temporary = temporary;
    finished.name = destination;
    finished.digest = copyDigest;
    const std::optional<struct stat> copy = statusAt(temporary);
    if (!copy || !S_ISREG(copy->st_mode)) {
        finished.outcome = FinishedCopy::Outcome::failed;
        finished.line = QStringLiteral("✗ Copy failed [") + lastPathComponent(source)
            + QStringLiteral("]: its temporary copy is gone");
        return finished;
    }
    PrivateFile current{temporary, *copy};
    const QString shownName = lastPathComponent(source);
    // Whether `current` has its mode already (a file a step finished does).
    bool modeGiven = false;

    // 1. HEIC to JPEG: the JPEG takes the copy's place among the steps.
    if (options.convertHEICToJPEG && isHeicName(destination)) {
        const QString jpegName = parentPath(destination) + QLatin1Char('/')
            + splitFileName(lastPathComponent(destination)).baseName + QStringLiteral(".jpg");
        // Still private when it is to be stripped next.
        const bool stripNext = stripApplies(jpegName, options);
        const HeicOutcome converted = convertPrivateHeic(current.path, current.status, jpegName, shownName,
                                                         stripNext ? S_IRUSR | S_IWUSR : mode, due);
        if (converted.jpeg) {
            removeTemporary(current.path, current.status);
            current = *converted.jpeg;
            modeGiven = !stripNext;
            finished.name = jpegName;
            finished.converted = true;
            finished.rewritten = true;
            log(QStringLiteral("  ↳ HEIC→JPEG: ") + lastPathComponent(jpegName));
        } else if (!converted.line.isEmpty()) {
            log(converted.line);
        }
    }

    // 2. The strip, of whatever the copy is by now.
    if (stripApplies(finished.name, options)) {
        const StripOutcome strip =
            stripPrivateCopy(current.path, current.status, finished.name, options, mode, isCancelled, due);
        // The file read goes either way: stripped, it is replaced; not
        // stripped, it is never placed.
        removeTemporary(current.path, current.status);
        if (strip.kind != StripOutcome::Kind::stripped) {
            finished.temporary.clear();
            if (strip.kind == StripOutcome::Kind::cancelled) {
                finished.outcome = FinishedCopy::Outcome::cancelled;
            } else {
                finished.outcome = FinishedCopy::Outcome::failed;
                finished.stripFailed = true;
                finished.line = (options.stripAllMetadata ? QStringLiteral("✗ Metadata not stripped, not copied: ")
                                                          : QStringLiteral("✗ GPS not stripped, not copied: "))
                    + shownName + QStringLiteral(" (") + strip.reason + QLatin1Char(')');
            }
            return finished;
        }
        current = strip.result;
        modeGiven = true;
        finished.rewritten = true;
        finished.stripped = stripAsked(options);
    }
    finished.temporary = current.path;

    // 3. The time: the chosen date, or the copy's own (its source's) on a
    // file a step wrote anew.
    if (options.syncFSDates) {
        syncFileDates(current.path, decision.dateUsed);
    } else if (finished.rewritten) {
        (void)setModificationTime(current.path, copy->st_mtim);
    }

    // 4. The source's mode, now that the file is finished (a file a step
    // wrote has it already).
    if (!modeGiven) {
        FileOperations &ops = FileOperations::current();
        int fd = -1;
        if (ops.openForReading(current.path, fd) == 0) {
            struct stat opened = {};
            if (ops.fileStatus(fd, opened) == 0 && isSameFile(opened, current.status) && (opened.st_mode & 0777) != mode)
                (void)ops.setFileMode(fd, mode);
            ops.close(fd);
        }
    }

    if (finished.rewritten && (options.computeHashForDuplicates || options.verifyAfterCopy))
        finished.digest = digestOfFile(current.path);
    // What the run places is the file the steps finished, not something put
    // at its name meanwhile.
    if (!stillThere(current.path, current.status)) {
        finished.outcome = FinishedCopy::Outcome::failed;
        finished.temporary.clear();
        finished.line = QStringLiteral("✗ Copy failed [") + shownName
            + QStringLiteral("]: its temporary copy changed before it was placed");
    }
    return finished;
}
