#pragma once
// The scan of a run's source folders: every file the run will handle, with
// the exclusions (junk names and extensions, hidden items, the stricter rules
// of network storage), the resume set and the kind filters. The scan runs
// on the calling thread (a run's worker) and calls its hooks there; the
// tables and ResumeCheck may be used from any thread.

#include "Records.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class RunRoots;

// Lower-case names and extensions that are never part of a library.
const QSet<QString> &junkFileNames();  // 12 names: "thumbs.db", ".ds_store", ...
const QSet<QString> &junkExtensions(); // "db", "ini", "lnk", "url", "tmp"

// Whether a lower-cased name or extension marks a junk item: a junk name, a
// junk extension or a name beginning with ".".
bool isJunkItem(const QString &lowerName, const QString &lowerExtension);

struct ScanResult {
    // In scan order: sources in the given order, each folder's items in the
    // byte order of their names (see walkTree()), so that the same folders
    // give the same list, plan, CSV and manifest every time.
    QList<TaggedFile> files;
    QHash<QString, qint64> sizes;  // every file that passed the name filters and could be sized
    MediaBreakdown counts;         // of `files` by kind
    // Folders and files that could not be read (each logged as
    // "⚠ Cannot read folder: " or "⚠ Cannot read file: " with the path and
    // the reason in parentheses); their photos are not in `files`.
    qint64 unreadable = 0;
    // Files left out as done by an earlier run (ScanHooks::alreadyDone).
    qint64 resumed = 0;
    // Items that are never sorted, each logged with the reason: symbolic
    // links and special files ("⏭ Not sorted (symbolic link): " and the
    // path; "named pipe", "socket", "device file" and "special file" for the
    // others), and names that are not valid UTF-8 ("⏭ Not sorted (name is
    // not valid UTF-8): " and the path; a folder counts the files inside it).
    qint64 notSorted = 0;
    // Files left out because their kind is switched off, by kind.
    MediaBreakdown leftOut;
    // Those of them with a sidecar extension (xmp, pp3, dop, cos, on1,
    // aae): a sidecar that travels with its photo is not left out after all.
    QSet<QString> leftOutSidecars;
};

// The log lines of the files left out by kind: one per kind with such
// files, "⏭ 11 files not sorted: videos are off" ("images", "videos",
// "other files"; "1 file" for one). Empty when none was left out.
QStringList leftOutLines(const MediaBreakdown &leftOut);

// Takes the sidecars of `beside` (photo -> its sidecars, see
// sidecarsBesidePhotos()) out of the scan's files, counts and sizes, for a
// run that leaves them where they are (sidecars off); returns how many it
// took out.
qint64 leaveOutSidecarsBesidePhotos(ScanResult &scan, const QHash<QString, QStringList> &beside);
// "⏭ 4 sidecar files not sorted: sidecars are off (each stays beside its
// photo)"; "1 sidecar file" for one.
QString leftOutSidecarsLine(qint64 count);

// For a run that holds sidecars back (carriesSidecar(), CarriedSidecars.h):
// takes out of the scan's files, counts and sizes every file with a
// sidecar's name the run does not carry, and out of the other files left
// out the sidecars of `heldBeside` (those that would have gone with their
// photo); returns how many it took out. They stay where they are.
qint64 holdBackSidecars(ScanResult &scan, const QSet<QString> &heldBeside, const Options &options);
// "⏭ 3 sidecars not carried: " and heldBackSidecarsReason(); "1 sidecar"
// for one.
QString heldBackSidecarsLine(qint64 count, const Options &options);

struct ScanHooks {
    // Log lines ("Failed to enumerate source: ...", skipped names). Optional.
    std::function<void(const QString &)> log;
    // Called each time the file list reaches a multiple of 500. Optional.
    std::function<void(qsizetype)> progress;
    // Asked between items; true ends the scan with what it has. Optional.
    std::function<bool()> stop;
    // Asked for each file that passed the name filters; true leaves it out.
    // Optional.
    std::function<bool(const QString &)> passOver;
    // Asked for each file that passed the name filters, with its size (-1
    // when unknown); true leaves it out as done by an earlier run (resume).
    // Optional.
    std::function<bool(const QString &path, qint64 size)> alreadyDone;
    // A folder that is never entered, wherever it lies below a source (the
    // run's destination, so that a destination inside a source is never
    // sorted into itself). Compared as the same folder on disk, whatever
    // path leads to it; empty for none.
    QString excludedFolder;
    // The run's open folders (RunFolders.h): a source open there is walked
    // from that very folder, each folder below it opened in the one above
    // without following a link; a folder swapped for a link during the scan
    // is said ("⚠ NAME in FOLDER: the folder changed during the run, not
    // sorted") and counted as not sorted, and nothing of it is listed.
    // Without them, each source is walked from its path.
    const RunRoots *roots = nullptr;
};

// The walks of sources that overlap (one given twice, one inside another)
// reach each file once, under the first source that reaches it: a source
// that the walk of an earlier one reaches whole is not walked, and the walk
// of a later source does not enter one walked before it. No walk enters the
// excluded folder. Used by the one thread that walks.
class SourceOverlap
{
public:
    // `excludedFolder`: a folder that no walk enters, compared as the same
    // folder on disk whatever path leads to it; empty for none.
    explicit SourceOverlap(const QStringList &sources, const QString &excludedFolder = {});

    // The index of an earlier source whose walk reaches everything of source
    // `index` (it names the same folder, or holds it with no hidden folder
    // and not the excluded folder on the way); nothing when source `index`
    // is to be walked itself.
    std::optional<qsizetype> coveringSource(qsizetype index) const;
    // Notes that source `index` was walked: later walks do not enter it.
    void noteWalked(qsizetype index);

    enum class Skip { none, excluded, walkedBefore };
    // Whether a walk passes over the folder `folder`, and why.
    Skip skip(const QString &folder) const;

private:
    struct FolderId {
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const FolderId &) const = default;
    };
    static std::optional<FolderId> identityOf(const QString &path);

    QStringList m_sources;  // trailing slashes trimmed
    QStringList m_resolved; // links resolved; empty for a source that is no folder
    QString m_excluded;     // resolved
    std::optional<FolderId> m_excludedId;
    QList<FolderId> m_walked;
};

// Scans `sources` (folder paths) by the options' storage mode and kind
// switches; files whose path is in `resumeSet` are left out. Symbolic links
// and special files are never listed, in either storage mode (a link is not
// followed to what it names, which may lie outside every source). Never
// fails: a
// source that cannot be read is logged and passed over. Overlapping sources
// list each file once, under the first source that reaches it: a source that
// names the same folder as an earlier one, or lies inside an earlier one
// whose walk reaches it, is not scanned ("⏭ Already scanned with source "
// and the earlier source, ": " and this one), and the walk of a later source
// does not enter an earlier one ("⏭ Already scanned as a source: " and the
// folder).
ScanResult scanSources(const QStringList &sources, const Options &options, const QSet<QString> &resumeSet,
                       const ScanHooks &hooks = {});

// What a resumed run needs of the newest undo manifest: for each source path
// it lists, the copy that run made and what the copy held.
class ResumeCheck
{
public:
    explicit ResumeCheck(const UndoManifest &manifest);

    // The distinct source paths the manifest lists.
    QSet<QString> listedPaths() const;

    // Whether the file at `path` (of `size` bytes; -1 when unknown) was
    // sorted by that run and need not be sorted again: the run's copy still
    // stands at its destination, and it holds the file's current bytes. With
    // a recorded digest both the file and the copy must still have it;
    // without one the sizes must agree and neither file may have been
    // changed after the copy was recorded. A file that merely has the same
    // path (another card mounted at the same place) is not done, and neither
    // is one whose copy an undo removed. When a later step changed the
    // copy's bytes, the file is compared with the source's recorded digest.
    bool alreadyDone(const QString &path, qint64 size) const;
    // A resumed run that strips what it copies (`asked`) takes a photo,
    // video or sidecar as done only when its copy was stripped at least as
    // far: one placed without the strip still holds what the user asks to
    // remove.
    void requireStrip(MetadataStrip asked) { m_stripAsked = asked; }

private:
    QHash<QString, UndoEntry> m_entries; // by source path; the last entry wins
    MetadataStrip m_stripAsked = MetadataStrip::none;
    QString m_folder; // the folder the manifest was found in; copies lie below it
};

// The check for the newest readable undo manifest in `dest`: the run a
// resumed run continues, newest by the stamp in its file name (a name dated
// after now is passed over), or nothing when `dest` holds none. `log` gets
// the lines about manifests passed over.
std::optional<ResumeCheck> resumeCheckFromNewestManifest(const QString &dest,
                                                         const std::function<void(const QString &)> &log = {});
