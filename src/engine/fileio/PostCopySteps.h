#pragma once
// The steps that work on a copy once it stands under its final name (copy
// mode): its digest and the check against the source, sidecar copies, HEIC
// to JPEG, the metadata strip and the date sync. Each step can be called on
// its own; runPostCopySteps() runs them all in order for one file. Any thread
// (the run calls them on its worker).

#include "Options.h"
#include "Records.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <sys/stat.h>

// The digests of a copy and of its source.
struct CopyDigests {
    std::optional<QString> copy;   // taken when hashing or verification is on
    std::optional<QString> source; // only when verification is on
    // Both digests exist and differ.
    bool mismatch() const { return copy && source && *copy != *source; }
};

// The copy's digest when computeHashForDuplicates or verifyAfterCopy is on;
// the source's digest when verifyAfterCopy is on: `knownSourceDigest` (the
// one the date decision took) when given, else read from `source`. A file
// that cannot be read has no digest.
// `knownCopyDigest`, when given, is the copy's digest taken already (from its
// temporary name, whose bytes it keeps).
CopyDigests takeCopyDigests(const QString &source, const QString &copy,
                            const std::optional<QString> &knownSourceDigest, const Options &options,
                            const std::optional<QString> &knownCopyDigest = std::nullopt);

// The two lines of a failed check:
//   "✗ VERIFY FAILED — copy may be corrupted: " and the source's file name
//   "  src=" 16 digest characters "… dst=" 16 digest characters "…"
// A missing digest shows as "unreadable" without the ellipsis.
QStringList verificationFailureLines(const QString &source, const CopyDigests &digests);

// Sets the modification time of `path` to `date` (the access time is left
// alone; Linux has no settable creation time). False when it cannot be set.
bool syncFileDates(const QString &path, const QDateTime &date);

// A file a step made from a placed copy (its stripped form, or the JPEG
// made from a HEIC copy), complete under a temporary name beside it and
// about to take its name.
struct RewrittenFile {
    QString replaced;              // the copy whose place it takes
    struct stat replacedStatus {}; // that copy's status as the step found it
    QString temporary;             // where it stands now
    QString name;                  // the name it is about to take
    struct stat status {};         // its status, its time set as it stays
    std::optional<QString> digest; // when digests are on
};

// The moments of a step that rewrites a copy, for the run's record. A step
// writes its result under a temporary name, never under the copy's name, and
// gives it that name only once the record knows it: a run killed on the way
// leaves either the copy as it was, or its new form recorded.
struct RewriteSteps {
    // A temporary file about to be created beside the copy.
    std::function<void(const QString &temporary)> temporaryDue;
    // The finished temporary `temporary` is about to take the name `name` in
    // place of the copy `replaced` (whose status was `replacedStatus`): gives
    // it its time and tells the record.
    std::function<void(const QString &replaced, const struct stat &replacedStatus, const QString &temporary,
                       const QString &name)>
        ready;
    // The JPEG stands under `jpeg`, and the HEIC copy `heic` is gone.
    std::function<void(const QString &heic, const QString &jpeg)> converted;
    // Where the file system takes neither a rename that refuses to replace
    // nor a hard link, the finished temporary takes its name by a copy into
    // a file created exclusively under that name (placeWithoutReplacing(),
    // StreamCopy.h): `claiming` hears of the name before the file is
    // created, `claimed` of the file created there (its status) before a
    // byte is copied into it. False from either stops the step, which then
    // leaves the copy as it was.
    std::function<bool(const QString &temporary, const QString &name)> claiming;
    std::function<bool(const QString &name, const struct stat &created)> claimed;
};

// When `copy` ends in "heic" or "heif" (any case): converts it to a JPEG
// written under a temporary name beside it, which then takes the first free
// name for the JPEG without replacing anything; then the HEIC copy is
// removed while it is still the file that was read (a failed removal leaves
// it). Returns the JPEG's path; nothing when
// the extension does not match or the conversion failed (the copy stays, and
// no temporary). A HEIC too large to decode is told to `log` with a "⚠"
// line.
std::optional<QString> convertHeicCopy(const QString &copy,
                                       const std::function<void(const QString &)> &log = {},
                                       const RewriteSteps &steps = {});

// What the metadata strip of one copy came to.
struct StripOutcome {
    enum class Kind { notAsked, stripped, failed };
    Kind kind = Kind::notAsked;
    // For a failed strip, the log line: "⚠ GPS not stripped: " (or
    // "⚠ Metadata not stripped: " for the full strip), the file's name and
    // the reason in parentheses ("ExifTool not found", "ExifTool could not
    // rewrite the file").
    QString line;
};

// Runs the full strip when stripAllMetadata is on, else the GPS strip when
// stripGPS is on, and says whether it happened. The step creates a new file
// under a temporary name beside the copy (exclusively, never through a link
// at the name) and the tool writes the stripped copy into it through its
// standard output. The tool reads the copy through a descriptor the step
// opened in the copy's folder (never through a link at the name, never
// waiting on a named pipe) and checked: a regular file, the one found at
// the step's start, and `expected` (the file the run placed) when given;
// ExifTool never opens the copy's name itself (ExifToolOpenFiles.h). The
// new file gets the copy's mode, is synced, and takes the copy's name only
// while the name still holds the copy the tool read and the temporary name
// still holds the file the step created. A missing tool or a tool that
// fails (a damaged file, or one it did not finish within its time limit,
// which grows with the file's size; `isCancelled`, when given, ends it) is
// a failed strip, and so is a copy that is not the file expected or changed
// on the way ("the copy changed while it was stripped"): the copy stays as
// it was and may still carry what the user asked to remove, and the new
// file is removed again.
StripOutcome stripCopyMetadata(const QString &path, const Options &options,
                               const std::function<bool()> &isCancelled = {}, const RewriteSteps &steps = {},
                               const struct stat *expected = nullptr);

struct PostCopyResult {
    QString finalPath;            // the copy, or the JPEG that replaced it
    std::optional<QString> digest; // the undo entry's digest of the file at finalPath
    bool verifyFailed = false;
    bool stripFailed = false;     // a strip was asked for and did not happen (logged)
};

// All steps for one copy at `copy` of `source`, in this order:
//  1. digests (takeCopyDigests); a mismatch logs the two failure lines and
//     calls `verifyFailed` before anything else happens; the copy stays;
//  2. HEIC to JPEG when convertHEICToJPEG is on, logging "  ↳ HEIC→JPEG: "
//     and the JPEG's file name (a HEIC too large to decode stays, with a
//     "⚠" line);
//  3. the metadata strip of the final file (the JPEG after a conversion,
//     which carries the HEIC's metadata); a strip that does not happen logs
//     its "⚠" line and sets stripFailed;
//  4. the date sync of the final file when syncFSDates is on, last, so that
//     a tool rewriting the file cannot undo it.
// The result's digest is the copy's digest, taken again from the final file
// when a conversion or a strip may have changed its bytes, so that an undo
// recognises the file this run left. Failures of steps 2 and 4 are silent.
// (Sidecars are copied by the run itself, beside the final file, under its
// name: FileActions.h.)
// `isCancelled` (when given) ends a metadata strip under way.
PostCopyResult runPostCopySteps(const QString &source, const QString &copy, const DecisionResult &decision,
                                const Options &options, const std::function<void(const QString &)> &log,
                                const std::function<void()> &verifyFailed,
                                const std::optional<QString> &knownCopyDigest = std::nullopt,
                                const std::function<bool()> &isCancelled = {});

// Steps 2 to 4 of runPostCopySteps() for a copy whose digest (`copyDigest`,
// when one was taken) was already taken and checked before it was placed.
// `notes` hears of each temporary before it is made and of each finished
// one before it takes its name (with its time set already, and its digest
// when digests are on), of the name a finished one is about to be copied
// into where the file system refuses the rename, and of a HEIC copy turned
// into a JPEG once the JPEG stands in its place, before the JPEG's metadata
// is stripped.
struct RewriteNotes {
    std::function<void(const QString &temporary)> temporaryDue;
    std::function<void(const RewrittenFile &file)> rewriting;
    std::function<void(const RewrittenFile &file)> converted;
    // The copy into the final name where the file system refuses the
    // rename (RewriteSteps::claiming and claimed).
    std::function<bool(const QString &temporary, const QString &name)> claiming;
    std::function<bool(const QString &name, const struct stat &created)> claimed;
};
PostCopyResult runStepsAfterCheck(const QString &copy, const DecisionResult &decision, const Options &options,
                                  const std::function<void(const QString &)> &log,
                                  const std::optional<QString> &copyDigest,
                                  const std::function<bool()> &isCancelled = {}, const RewriteNotes &notes = {});
