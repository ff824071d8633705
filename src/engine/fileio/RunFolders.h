#pragma once
// The folders a run works in, open from the run's start: its destination and
// each source folder. Someone who can write in a source or the destination
// (a shared inbox, a group folder, a network share another client writes to)
// can swap a folder there for a link at any moment. So every file act of a
// run reaches the folders it works in from these roots, one folder at a
// time and never through a link (FolderHandle::walk), acts through those
// folders' descriptors (FolderAnchor), and looks again just before it acts
// whether each folder still stands at its path. A run never reads, places or
// removes a file anywhere else, and a file whose folder changed is not
// sorted.

#include "PathWalk.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class RunRoots
{
public:
    RunRoots(const QString &dest, const QStringList &sources);
    // With the destination already open: `destination` itself, not the
    // folder its path leads to now.
    RunRoots(const FolderHandle &destination, const QStringList &sources);

    // The destination folder; not open when it could not be opened.
    const FolderHandle &destination() const { return m_destination; }
    // Why the destination could not be opened (an errno); 0 when it is open.
    int destinationError() const { return m_destinationError; }
    // Whether the destination's path still leads to the folder opened here
    // (links followed, as when it was opened): false once it was removed,
    // renamed or replaced (by a link to another folder, say), and when it
    // is not open.
    bool destinationStands() const;
    // The open source folder that `path` lies below (the deepest one when
    // they nest); nullptr when there is none.
    const FolderHandle *sourceOf(const QString &path) const;
    // The folder `path` below `root`, one of the open source folders, for
    // reading in it: walked without following a link, then held open for
    // the run (the few folders used last), so that the many reads of one
    // folder's files need not walk to it each time. A held folder is handed
    // out again only while its path, looked up once more from `root`, leads
    // to that very folder (device and inode); else it is walked anew. Not
    // open (`error` the errno) when the walk fails.
    std::shared_ptr<const FolderHandle> sourceFolder(const FolderHandle &root, const QString &path,
                                                     int &error) const;
    // The same for any folder `path` below `root`, the destination or one
    // of the open source folders; with `create`, a missing folder is made on
    // the way (`created` gets the folders made, the topmost first). The
    // files of one folder are thus worked in through one descriptor, whose
    // identity one look from `root` confirms, instead of a walk per file.
    // Whoever acts in it looks with WorkFolder::stands() right before.
    std::shared_ptr<const FolderHandle> heldFolder(const FolderHandle &root, const QString &path, bool create,
                                                   int &error, QStringList *created = nullptr) const;

private:
    struct HeldFolder {
        const FolderHandle *root = nullptr;
        QString path;
        std::shared_ptr<const FolderHandle> folder;
    };

    FolderHandle m_destination;
    int m_destinationError = 0;
    std::vector<FolderHandle> m_sources;
    mutable std::mutex m_heldLock;
    mutable std::vector<HeldFolder> m_held; // the one used last at the end
};

// One folder a file is worked in and the root it was walked from. Shared by
// the worker that copies a file ahead and the run's thread that places it.
struct WorkFolder {
    std::shared_ptr<const RunRoots> roots; // keeps `root` open
    const FolderHandle *root = nullptr;
    std::shared_ptr<const FolderHandle> folder;

    bool isOpen() const { return folder && folder->isOpen(); }
    const QString &path() const;
    // Whether the folder still stands at its path, reached from its root
    // without a link; false when it is not open.
    bool stands() const;
};

// The folder of `path` (a file's path) walked from `roots`: from the
// destination when `inDestination` (making missing folders with `create`;
// `created` gets their paths, the topmost first), else from the source
// folder it lies below. A folder the run holds open already is handed out
// again while its path still leads to it (RunRoots::heldFolder()). `error` gets the errno: ENOTDIR for a link or a file
// on the way (or a path that leaves the root: EINVAL), ENOENT for a missing
// folder.
WorkFolder openWorkFolder(const std::shared_ptr<const RunRoots> &roots, const QString &path, bool inDestination,
                          bool create, int &error, QStringList *created = nullptr);

// The run's destination folder itself, open (not open when the run could
// not open it). Without `roots` (a caller that opened none), the folder at
// `dest` as it stands.
WorkFolder destinationFolder(const std::shared_ptr<const RunRoots> &roots, const QString &dest);

// The folder at `path` (made absolute) opened as it stands, its own root: a
// folder chosen outside a run. `error` gets the errno.
WorkFolder openFolderAsGiven(const QString &path, int &error);

// Runs `read` with the folder of the source file `path` anchored on this
// thread, walked from the open source folder it lies below without
// following a link: the file operations `read` makes on `path`
// (digestOfFile(), status(), openForReading()) act through that folder's
// descriptor, and pathThroughFolder(path) names the file inside it for a
// reader that takes only a path. The folder is one the run holds open
// (RunRoots::sourceFolder()). A file below no open source folder (a
// source given as a file) is read where its path leads. False, and `read`
// not called, when the folder cannot be reached that way (a folder on the
// way swapped for a link, or gone).
bool readInSourceFolder(const std::shared_ptr<const RunRoots> &roots, const QString &path,
                        const std::function<void()> &read);

// Anchors the open folders given on this thread for its lifetime, so that
// the file operations on paths in them act through their descriptors.
class WorkFolderAnchors
{
public:
    WorkFolderAnchors(const WorkFolder &first, const WorkFolder &second = {});
    WorkFolderAnchors(const WorkFolderAnchors &) = delete;
    WorkFolderAnchors &operator=(const WorkFolderAnchors &) = delete;

private:
    std::optional<FolderAnchor> m_first;
    std::optional<FolderAnchor> m_second;
};

// A path an external program (ExifTool, a converter) may be given for the
// file at `path` in an anchored folder of this thread: the name inside the
// folder's descriptor as /proc shows it ("/proc/<pid>/fd/<fd>/<name>"), so
// that whatever the program opens, writes or renames there stays in the very
// folder the run checked. `path` itself when it lies in no anchored folder or
// /proc cannot show the descriptor.
QString pathThroughFolder(const QString &path);
// The same for the open folder `folder` itself ("/proc/<pid>/fd/<fd>"): a
// path under which code that takes only paths lists and reads that very
// folder. The folder's own path when /proc cannot show it.
QString folderPathThrough(const WorkFolder &folder);
