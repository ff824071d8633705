#pragma once
// The real-run action for one decided file: copy or move into place with
// the conflict policy, then (copy mode) verification and the post-copy steps.

#include "PostCopySteps.h"
#include "RunFolders.h"

#include <QString>
#include <QStringList>

#include <optional>

class RunContext;
struct PlacementGuard;
struct RunLoopState;
struct TaggedFile;
struct DecisionResult;

// The line of a file (or a folder the scan lists) whose source or
// destination folder changed while the run worked in it (renamed away, or
// swapped for a link by someone who can write there): the run acts only in
// the folders it checked, so the file is not sorted.
// "⚠ NAME in FOLDER: the folder changed during the run, not sorted".
QString folderChangedLine(const QString &source, const QString &folder);

// The line of a run that stops because its destination folder no longer
// stands at its path: "✗ The destination is gone: DEST (removed, renamed or
// unmounted); the run stops".
QString destinationGoneLine(const QString &dest);

// What the first half of copying one file left for the second half.
struct PreparedCopy {
    // The copy stands complete and flushed at `temporary`, a new name beside
    // finalDest; the second half checks it and puts it in place. False:
    // nothing is left to do beyond writing `lines`.
    bool ready = false;
    QString temporary;
    // Not ready because something failed (not because the file was passed
    // over on purpose); the second half counts it as a failed file.
    bool failed = false;
    QStringList lines;                 // log lines of the first half, in order
    std::optional<QString> copyDigest; // SHA-256 of the temporary copy, when hashing or verification is on
    CopyDigests digests;               // the temporary copy's and (verification on) the source's
    // The copy is still to be converted or stripped (rewriteDue(),
    // PostCopySteps.h): it stays private (mode 0600) until it is finished,
    // and only then gets `sourceMode`, the source's permission bits.
    bool privateCopy = false;
    mode_t sourceMode = 0;
    QStringList createdFolders;        // folders made for this file, the topmost first
    // Not ready because the destination folder is gone (the run stops).
    bool destinationGone = false;
    // Not ready because the source is no longer the file the scan listed
    // (counted as passed over, not as failed).
    bool replaced = false;
    // Not ready because the source may still be written (RunContext::noteBusyFile()).
    bool busy = false;
    // The folders the copy was made in, open: the second half acts through
    // them and places the copy only while the destination's still stands.
    WorkFolder sourceFolder;
    WorkFolder destinationFolder;
};

// The first half of copying one file (copy mode of a real run): the
// destination folder (never the destination itself, nor a folder that leads
// out of it), the checks of the source (a writer still at work), the
// temporary copy beside the destination with its flush (failed when the
// source changed meanwhile), and its digest. Touches neither the run's state
// nor its log, so it may run on any thread, ahead of the files before it, as
// long as nothing the loop does in between writes near `decision.finalDest`.
// `scanned` is what the scan saw of the source; the copy reads only that
// very file (never a link or another file put at its name since).
PreparedCopy prepareCopy(const RunContext &run, const QString &source, const DecisionResult &decision,
                         const PlacementGuard &guard, const ScannedIdentity &scanned = {});

// The second half, on the run's thread, in file order: writes the first
// half's lines; a copy that fails its check is removed and counted (never
// placed); otherwise finishes the copy while it is still private (HEIC to
// JPEG, the metadata strip, the date sync: finishPrivateCopy()), and places
// it under the conflict policy only once it is finished, with the effects
// described for performFileAction(). A copy whose strip did not happen (it
// failed, or the run was cancelled before or during it) is removed and
// said, never placed; a cancelled run places no copy still to be stripped
// or converted.
void finishCopy(RunContext &run, RunLoopState &state, const QString &source, const DecisionResult &decision,
                const PreparedCopy &prepared);

// Carries out one file of a real run (never called in a dry run).
// `decision.finalDest` is the file's destination after the loop's collision
// guard. Appends to state.manifest.entries and state.placedFiles for a file
// put in place (in move mode also for each sidecar that moved with it),
// raises state.verifyFailures (and posts the published counter) on a failed
// verification, counts every file that failed with run.noteFailedFile(),
// sets state.stopReason when no further file may be placed, lists the folders
// made for a file that was not placed in state.foldersToPrune, and reports
// every change inside a source folder to state.decisionContext.siblingYears.
// Never throws; failures become log lines.
void performFileAction(RunContext &run, RunLoopState &state, const TaggedFile &file, const DecisionResult &decision);

// Move mode: the sidecar files beside each photo of `files` (same folder,
// same base name in any letter case, a sidecar extension or "aae"; and,
// without NAME.xmp, the XMP sidecar under the photo's whole name,
// NAME.EXT.xmp), regular files only, each given to the first photo that has
// it, RAW files first. Lists folders; any thread.
QHash<QString, QStringList> sidecarsBesidePhotos(const QList<TaggedFile> &files);

// Where a sidecar that goes with `photo` (moved or copied) lands beside the
// photo's copy at `photoCopy`: under the copy's name (its base name and the
// sidecar's extension, or the copy's whole name and ".xmp" for a sidecar
// named NAME.EXT.xmp), so that editors still pair the two.
QString travellingSidecarTarget(const QString &sidecar, const QString &photo, const QString &photoCopy);

// Whether the file at `candidate` holds the same bytes as `source`: the
// same size, then the same SHA-256 (`sourceDigest` when known). Only
// regular files count.
bool holdsSameBytes(const QString &candidate, const QString &source, const std::optional<QString> &sourceDigest);

// Reserves in the run's collision guard the names that the post-copy steps
// will create beside `destination` (the JPEG of a converted HEIC copy, the
// sidecar copies of a RAW file), so that no later file of the run is planned
// onto one of them.
void reserveCreatedNames(const RunContext &run, RunLoopState &state, const QString &source,
                         const QString &destination);
