#pragma once
// The steps that work on a copy (copy mode): its digest and the check
// against the source, HEIC to JPEG, the metadata strip and the date sync.
// Every step that changes the copy's bytes works while the copy is still
// the run's own private temporary (mode 0600, under a name nobody can take
// first): it writes what the copy becomes into another private temporary
// and never touches a name in the library. Only the finished file gets the
// source's mode, and the run gives it its final name afterwards
// (FileActions.cpp): whoever may read the library never reads a copy that
// still holds what the user asked to remove. Any thread (the run calls them
// on its worker).

#include "Options.h"
#include "Records.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <sys/stat.h>
#include <sys/types.h>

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
// Gives the regular file at `path` (opened without following a link) the
// modification time `modified`, its access time left as it is. False when
// it cannot be set.
bool setModificationTime(const QString &path, const struct timespec &modified);

// Whether the metadata strip that `options` ask for (stripAllMetadata, else
// stripGPS) applies to the file `path` names: a photo, a video or a sidecar
// (by its name), in a run that copies. Any other file (a text, a document
// carried with OTHER files on) is copied as it is; a move changes no bytes.
bool stripApplies(const QString &path, const Options &options);
// Whether a copy of `path` is rewritten before it is placed: the strip
// applies, or HEIC to JPEG is on and `path` ends in "heic" or "heif" (any
// case). Such a copy stays private until it is finished.
bool rewriteDue(const QString &path, const Options &options);
// What the strip that `options` ask for removes from a file it applies to
// (nothing in a run that moves).
MetadataStrip stripAsked(const Options &options);

// Hears of each private temporary a step is about to create, before it is
// created (the run's journal, so that a run killed at any moment leaves
// nothing the next run does not remove). False stops the step.
using TemporaryDue = std::function<bool(const QString &temporary)>;

// Creates a new file for writing beside `near`, under a name from
// temporaryPathFor() announced to `due` first, with mode 0600 (only this
// account may read it), never over anything at that name and never through
// a link: a name that is taken is passed over for another. Sets `path` and
// `fd`; returns 0 or the errno of the refusal (ECANCELED when `due` said no).
int createPrivateTemporary(const QString &near, const TemporaryDue &due, QString &path, int &fd);

// A private temporary a step finished, and its identity as the step made it.
struct PrivateFile {
    QString path;
    struct stat status {};
};

// What a metadata strip came to.
struct StripOutcome {
    enum class Kind { notAsked, stripped, failed, cancelled };
    Kind kind = Kind::notAsked;
    // stripped: the stripped file, complete and synced, with `mode`.
    PrivateFile result;
    // failed: why, for the line ("ExifTool not found", "ExifTool could not
    // rewrite the file", "the copy changed while it was stripped", "its
    // temporary file could not be made: " and the refusal).
    QString reason;
};

// Runs the full strip when stripAllMetadata is on, else the GPS strip when
// stripGPS is on, on the private temporary `input` (which must still be the
// file `expected` describes: a regular file with that device and inode),
// and writes what it becomes into a new private temporary beside it
// (createPrivateTemporary()). ExifTool reads `input` through a descriptor
// opened here in its folder (never through a link at the name, never
// waiting on a named pipe), handed to it under a name that ends in the
// extension of `name` (the file's final name: ExifTool tells the format by
// it), and writes into the new file as its standard output: it never opens
// a name in the library. The new file gets `mode` and is synced. A missing
// tool or a tool that fails (a damaged file, a format it cannot write, a
// time limit that grows with the file's size) is a failed strip; a strip
// ended by `isCancelled` is a cancelled one. Either way the new file is
// removed again and `input` is left as it was.
StripOutcome stripPrivateCopy(const QString &input, const struct stat &expected, const QString &name,
                              const Options &options, mode_t mode, const std::function<bool()> &isCancelled = {},
                              const TemporaryDue &due = {});

// What converting a private HEIC temporary came to.
struct HeicOutcome {
    std::optional<PrivateFile> jpeg; // the JPEG, complete and synced, with `mode`
    QString line;                    // a "⚠" line when the HEIC is above the decode budget
};

// Converts the private HEIC temporary `input` (still the file `expected`
// describes) into a JPEG written into a new private temporary beside
// `jpegName`, the name the JPEG is meant to take; the new file gets `mode`
// and is synced. `shownName` is the HEIC's name as the lines give it.
// Nothing when the conversion failed (the new file is removed again,
// `input` stays as it was), with a line for a HEIC too large to decode.
HeicOutcome convertPrivateHeic(const QString &input, const struct stat &expected, const QString &jpegName,
                               const QString &shownName, mode_t mode, const TemporaryDue &due = {});

// What finishing one private copy came to.
struct FinishedCopy {
    enum class Outcome {
        ready,     // `temporary` is finished and may take `name`
        failed,    // a strip asked for did not happen: `line` says why
        cancelled, // the run was cancelled before the copy was finished
    };
    Outcome outcome = Outcome::ready;
    QString temporary; // ready: the finished file, with the source's mode
    // The name it is meant for: the destination, or the JPEG's name beside
    // it when the HEIC copy became a JPEG.
    QString name;
    bool converted = false;
    // Its bytes are no longer the source's (converted or stripped).
    bool rewritten = false;
    // What the strip removed from it (none when no strip applied).
    MetadataStrip stripped = MetadataStrip::none;
    // Its digest when computeHashForDuplicates or verifyAfterCopy is on.
    std::optional<QString> digest;
    // failed: "✗ GPS not stripped, not copied: " (or "✗ Metadata not
    // stripped, not copied: " for the full strip), the source's file name
    // and the reason in parentheses; or, when the temporary copy itself was
    // gone or replaced, "✗ Copy failed [" and the name.
    QString line;
    bool stripFailed = false; // failed: it was the strip that did not happen
};

// Finishes the private temporary copy `temporary` of `source` (complete,
// checked against the source, mode 0600), meant for `destination`, in this
// order:
//  1. HEIC to JPEG when convertHEICToJPEG is on and `destination` ends in
//     "heic" or "heif", logging "  ↳ HEIC→JPEG: " and the JPEG's file name
//     (a HEIC too large to decode stays, with a "⚠" line; another failed
//     conversion leaves the HEIC silently);
//  2. the metadata strip when it applies (stripApplies()), of the JPEG after
//     a conversion, which carries the HEIC's metadata; a strip that did not
//     happen ends here: every temporary the steps made is removed and the
//     copy is not to be placed (failed, or cancelled when `isCancelled`
//     ended it);
//  3. the time: the decision's dateUsed when syncFSDates is on, otherwise
//     the copy's own (its source's) on a file a step rewrote;
//  4. the source's permission bits `mode`, given only to the finished file.
// A temporary a step replaced is removed. The digest is `copyDigest` while
// the bytes are the copy's, else taken from the finished file. `due` hears
// of each new temporary before it is made. Never touches a name in the
// library.
FinishedCopy finishPrivateCopy(const QString &source, const QString &temporary, mode_t mode,
                               const QString &destination, const DecisionResult &decision, const Options &options,
                               const std::function<void(const QString &)> &log,
                               const std::optional<QString> &copyDigest,
                               const std::function<bool()> &isCancelled = {}, const TemporaryDue &due = {});
