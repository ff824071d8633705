#pragma once
// Where undo manifests are written and how a folder's manifests are found:
// "_brindell_undo_" + a stamp + ".json", directly in the destination root.
// The stamp is the UTC time of the write, "yyyy-MM-dd_HHmmss" followed by
// "Z" (names written by older versions carry local time without the "Z").
// Runs are put in order by the stamps in their own file names, never by a
// time written inside a file, which is a claim, not an order: a name dated
// after now is suspect and never taken as the newest run.
//
// A manifest found in a destination is someone else's file until read: only
// regular files are read (never through a link, never a pipe), at most
// recordFileCap bytes. A manifest is written as DestinationWrite.h says,
// never through what stands at its name.
//
// The journals of runs that did not finish (RunJournal.h) count as manifests
// too, but only when their header names the folder they lie in (by device
// and inode) and no live run holds them. Everything here may be called from
// any thread.

#include "Records.h"
#include "RunFolders.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// "_brindell_undo_yyyy-MM-dd_HHmmssZ.json" for the UTC time of `when`.
QString undoManifestFileName(const QDateTime &when);

// Writes `manifest` into `destRoot` under a name that did not exist before:
// the name for the current time, with "_2", "_3" ... added when that is
// taken (by anything: a file, a link, a pipe), so no manifest replaces
// another. The text goes a block at a time (never held whole) into a
// temporary file that then takes the name (DestinationWrite.h), and the file
// is read back. Returns the file name, or
// nothing when it could not be written or did not read back as written. A
// written manifest is noted as this account's own (RecordProvenance.h);
// `noted`, when given, says whether that note could be written.
// `beforeNaming`, when given, hears the name for the current time and the
// SHA-256 of the bytes right before the file takes a name (a run's journal
// keeps them, so that the next run finds the manifest of a run killed before
// it could note the name it took). `sequence`, when not 0, is the run's
// place in the order of this account's runs that the manifest keeps (one
// written from a left journal stays where the journal's run stands, however
// many runs are settled after it); 0 takes the next place
// (RecordProvenance::takeSequence()).
using ManifestAnnounce = std::function<void(const QString &stampedName, const QString &sha256)>;
std::optional<QString> writeUndoManifest(const UndoManifest &manifest, const QString &destRoot,
                                         bool *noted = nullptr, const ManifestAnnounce &beforeNaming = {},
                                         qint64 sequence = 0);
// The same into `destination`, the open destination folder of a run
// (RunFolders.h): written, and read back, through that folder's descriptor,
// so a folder swapped for a link at the destination's path meanwhile never
// leads the manifest elsewhere.
std::optional<QString> writeUndoManifest(const UndoManifest &manifest, const WorkFolder &destination,
                                         bool *noted = nullptr, const ManifestAnnounce &beforeNaming = {},
                                         qint64 sequence = 0);

// Writes `manifest` again under `name`, the run's own manifest after a later
// change, in the form the file has (compact or indented), and moves this
// account's record of it to the new bytes: the regular file of that name
// that was read is replaced (looked at again on the folder's descriptor right
// before the new bytes take the name: a file put there meanwhile is not);
// anything else standing there (a link, a folder, a pipe) is left alone and
// the write refused. The text is written a block at a time, never held
// whole. Returns the name written; nothing on failure, the old file then as
// it was. This account's own manifest takes its new bytes only once they are
// noted (pending) as its own, as a new manifest does: a writer killed right
// after leaves a manifest that is still its own. With `expected`, an open
// descriptor, only that very file (by device and inode) is replaced: a
// manifest held open and locked while it was checked.
std::optional<QString> rewriteUndoManifest(const UndoManifest &manifest, const QString &destRoot,
                                           const QString &name);
std::optional<QString> rewriteUndoManifest(const UndoManifest &manifest, const WorkFolder &destination,
                                           const QString &name, int expected = -1);

// How many files a listed run moved and copied.
struct RunCounts {
    qint64 moved = 0;
    qint64 copied = 0;
    qint64 sidecars = 0; // carried with a photo (CarriedSidecars.h), not in moved or copied
};

// The manifests of one folder and the lines about the files passed over.
struct ManifestListing {
    QList<UndoManifest> manifests; // newest first, each with its origin
    QStringList warnings;          // one "⚠" line per file passed over
    // Listed from their headers alone (listUndoManifestHeaders()): each
    // manifest's entries were left out once counted, one count per manifest.
    bool entriesLeftOut = false;
    QList<RunCounts> counts;
};

// The manifests directly in `folder`, newest first by the stamps in their
// names (same-second counters after them); names dated after now (this
// machine's clock), and names without a stamp, come last. Among them, the
// runs this account's records number (RecordProvenance.h) take the places
// of this account's runs in the order they were made, whatever their
// stamps (a clock set back, or one that ran ahead), before those noted
// without a number; someone else's files keep the places their stamps give
// them. A journal left by a run that did not finish
// stands in for its manifest (or for the manifest written from it, since it
// may hold later changes). Files too large are passed over with a warning;
// unreadable or undecodable ones without one. An unreadable folder gives an
// empty list.
ManifestListing listUndoManifests(const QString &folder);
// The same runs with their entries left out once counted: a window lists
// a destination's runs without holding every run's entries at once, and
// reads one run's entries again (readUndoEntries()) when it is picked.
ManifestListing listUndoManifestHeaders(const QString &folder);
// The whole manifest of a run listed from its header, read again from the
// file it came from (a manifest or a journal); nothing when it cannot be
// read or no longer holds that run.
std::optional<UndoManifest> readUndoEntries(const UndoManifest &header);
// listUndoManifests(folder).manifests.
QList<UndoManifest> loadUndoManifests(const QString &folder);
// The newest manifest of `folder` that this account's runs wrote
// (RecordProvenance.h), in the order above, and whose name is not dated
// after now unless its record numbers it: the run the
// driver undoes and a resumed run continues. Newer files of someone else
// are passed over, each with a "⚠" line; the warnings of the listing are
// added to `warnings` when given.
std::optional<UndoManifest> loadNewestUndoManifest(const QString &folder, QStringList *warnings = nullptr);

// The file names of the manifests directly in `folder` (regular files only,
// looked at without following links), unordered.
QStringList undoManifestNames(const QString &folder);

// Reads the manifest file at `path` as a file found in a destination
// (regular files only, at most recordFileCap bytes); its origin is set to
// `kind` and `path`. Nothing when it cannot be read or decoded; `tooLarge`
// tells whether it was passed over for its size.
// With `counts`, the entries are left out once counted there.
std::optional<UndoManifest> readUndoManifestFile(const QString &path, UndoManifestOrigin::Kind kind,
                                                 bool *tooLarge = nullptr, RunCounts *counts = nullptr);

// The same for the manifest open at `fd` (read from its start, a block at a
// time: ManifestStream.h). Whether it is this account's own
// (RecordProvenance.h) is told by the SHA-256 of its bytes and set in its
// origin, and only where it acts in the destination it was written into
// (by device and inode): the folder it lies in, or for an import the
// destRoot it names; anywhere else the same bytes are someone else's. Only
// someone else's manifest is held to recordFileCap.
std::optional<UndoManifest> readUndoManifest(int fd, const QString &path, UndoManifestOrigin::Kind kind,
                                             bool *tooLarge = nullptr, RunCounts *counts = nullptr);

// Where a manifest's or journal's file name puts its run among the others:
// the UTC time its name was stamped with (invalid: no stamp) and its
// same-second counter; a stamp after now is suspect.
struct RunFileOrder {
    QDateTime time;
    int counter = 0;
    bool datedAfterNow = false;
};
RunFileOrder runFileOrder(const QString &fileName);

// Whether `path` (a destination a manifest or journal names) is the folder
// `folder` on the disk: the same device and inode. False when either
// cannot be looked up.
bool isSameFolder(const QString &path, const QString &folder);

// Finishes the journals that runs into `destRoot` left behind: the temporary
// copies they announced are removed (regular files under a temporary copy's
// name in their folder reached from `destRoot` one folder at a time without
// following a link, and removed through it; nothing else a journal names),
// the manifest is written from each journal with entries, and the journal is
// removed. An existing manifest is never replaced by a journal: when the one
// the journal names holds something else, the journal's manifest goes under
// a new name. Journals held by a live run, journals whose header names
// another folder and journals too large are left alone (the last two with a
// line), and so is a journal whose manifest could not be written. `log` gets
// one line per manifest written, per journal passed over and per unfinished
// or temporary copy removed.
void recoverJournals(const QString &destRoot, const std::function<void(const QString &)> &log);
// The same in the open destination folder `destination` (a run's, see
// RunFolders.h): the journals are listed, read and removed, and the
// manifests written, in that very folder, whatever stands at its path.
void recoverJournals(const WorkFolder &destination, const std::function<void(const QString &)> &log);

struct JournalContents;
// The manifest in `folder` that a left journal's run wrote (the name the
// journal noted, or the one it announced and that holds the announced
// bytes), else this account's manifest that marks that run undone. Whether
// the file holds the journal's run is for the caller to check.
std::optional<QString> journalManifestName(const JournalContents &contents, const QString &folder);
// Removes the temporary copies the journal announced, as recoverJournals()
// does, where they still are what the run made.
void removeAnnouncedTemporaries(const JournalContents &contents, const QString &destRoot);
// What a run that ended without finishing its journal left half-done, as
// recoverJournals() removes it: the copies into a final name it did not
// finish (while they are still the file it made there), then its announced
// temporary copies. `log` (when given) gets one line per file removed.
void settleLeftCopies(const JournalContents &contents, const QString &destRoot,
                      const std::function<void(const QString &)> &log = {});
// Drops the entries of copies whose metadata strip never finished and that
// are gone now (settleLeftCopies() removed them, or the tool never put its
// file in place): nothing of them is left to undo. With each goes the
// half-written file of the tool that was stripping it: a regular file only,
// removed in its folder reached from the open destination `root` without a
// link (one not reached so stays, and nothing goes when `root` is not open).
void dropUnfinishedStrips(QList<UndoEntry> &entries, const FolderHandle &root);
// Writes the manifest of the run whose left journal `contents` holds into
// the open destination `destination`, as recoverJournals() does before it
// removes the journal: the run's own manifest is kept when it holds the
// same, brought up to date under its name when the journal holds later
// changes, and never replaced by another run's record; a run without one
// gets one, in its place among this account's runs. True when the manifest
// stands (or the journal recorded nothing). `log` gets a line for a
// manifest written or updated.
bool saveJournalManifest(const JournalContents &contents, const WorkFolder &destination,
                         const std::function<void(const QString &)> &log);
// Finishes the moves a run placed and had not finished when it stopped
// (contents.unfinishedMoves): while the placed copy holds the very bytes of
// its source (SHA-256), the source is removed as a move removes it, from its
// folder reached from the run's source folder without a link, looked at once
// more right before it goes; its entry then records a move. A copy that no
// longer matches leaves both files where they are, and `log` says so.
void finishInterruptedMoves(JournalContents &contents, const QString &destRoot,
                            const std::function<void(const QString &)> &log);
