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

// When `copy` ends in "heic" or "heif" (any case): converts it to a JPEG
// beside it under a free name and, when that succeeded, removes the HEIC
// copy (a failed removal leaves it). Returns the JPEG's path; nothing when the
// extension does not match or the conversion failed (the copy stays). A HEIC
// too large to decode is told to `log` with a "⚠" line.
std::optional<QString> convertHeicCopy(const QString &copy,
                                       const std::function<void(const QString &)> &log = {});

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
// stripGPS is on, and says whether it happened. A missing tool or a tool
// that fails (a damaged file, or one it did not finish within its time limit,
// which grows with the file's size; `isCancelled`, when given, ends it) is a
// failed strip: the copy may still carry what the user asked to remove.
StripOutcome stripCopyMetadata(const QString &path, const Options &options,
                               const std::function<bool()> &isCancelled = {});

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
// `converted` (when given) hears of a HEIC copy turned into a JPEG (the
// copy's path, the JPEG's) before the JPEG's metadata is stripped.
PostCopyResult runStepsAfterCheck(const QString &copy, const DecisionResult &decision, const Options &options,
                                  const std::function<void(const QString &)> &log,
                                  const std::optional<QString> &copyDigest,
                                  const std::function<bool()> &isCancelled = {},
                                  const std::function<void(const QString &, const QString &)> &converted = {});
