#pragma once
// Which folders an undo may work in. A manifest may come from anywhere (a
// destination someone else shares, an imported file), so its paths are
// claims: the undo's root is a destination folder, never a wider one, and
// moved files go back only below the run's own source folders.
//
// - A manifest or journal found in a destination: its root is the folder it
//   lies in. A destRoot naming another existing folder (by device and
//   inode) refuses the manifest; a destRoot that no longer exists (the
//   destination was renamed) makes its entries read relative to the folder
//   the manifest lies in.
// - An imported manifest (or one made in memory): its destRoot, when that is
//   an existing folder other than "/", the home folder or a folder above
//   it; when the destRoot no longer exists, the folder the imported file
//   lies in, under the same rule.
// - Source folders: the manifest's sourceRoot paths that are absolute and
//   not "/", the home folder or a folder above it.
// - A path holding NUL (which no file can have) refuses the whole
//   manifest; other control characters (a tab, a line feed in a name) are
//   names like any other, escaped wherever they are shown.
//
// A manifest or journal that no record of this account's own runs vouches
// for (see RecordProvenance.h) is foreign, whatever it claims. Its undo is
// refused until the user confirmed it after seeing its folders, and even
// then:
// - its root is the folder it was found in, or for an import the
//   destination chosen in the window (the same folder by device and inode),
//   never the folder the imported file lies in, and never a hidden folder of
//   home ("~/.config", "~/.ssh", "~/.local" ...);
// - its source folders are those that exist now and are not hidden folders
//   of home (nor inside one); a file goes back only below one of them, and
//   never into a hidden folder below it, so no such folder is made;
// - no emptied folder is removed: nothing on the disk says which folders
//   its run made.
// Folders a run of this account made are removed only when they are no
// older than the run's start as this account recorded it.
// Any thread; looks at the disk (stat) but changes nothing.

#include "Records.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

struct UndoScope {
    QString root;         // the undo's destination folder, cleaned and absolute
    QString recordedRoot; // the manifest's own destRoot when entries are read relative to `root`, else empty
    QStringList sourceRoots; // the usable source folders, cleaned
    // The source folders the manifest names that the rules for every
    // manifest allow, before someone else's are narrowed to `sourceRoots`.
    QStringList claimedSourceRoots;
    bool foreign = false;    // no record of this account vouches for the manifest
    bool pruneFolders = true; // whether emptied folders may be removed
    // Emptied folders made before this stay (when the file system tells).
    std::optional<QDateTime> madeSince;

    // Where the manifest's `destination` stands in this scope: the path
    // itself, or (a renamed destination) the same place below `root`.
    // Nothing when it lies outside.
    std::optional<QString> destinationOf(const QString &recorded) const;
    // The source folder that `source` (cleaned) lies below, if any.
    std::optional<QString> sourceRootOf(const QString &source) const;
    // The line that skips an entry whose `source` lies below none of
    // `sourceRoots`, saying why: outside every folder the run named, in a
    // hidden folder, or in a folder that does not exist.
    QString noSourceFolderLine(const QString &source) const;
};

// The scope of `manifest`, or the line that refuses it ("✗ Undo refused: ...").
std::variant<UndoScope, QString> undoScopeOf(const UndoManifest &manifest);

// Whether `folder` is "/", the home folder or a folder above it (also
// reached through a link): never the root of an undo from an imported
// manifest, nor a source folder.
bool isTooWideFolder(const QString &folder);

// Whether `folder` is a hidden folder of home or lies inside one ("~/.ssh",
// "~/.config/autostart"), also when reached through a link.
bool isInHiddenHomeFolder(const QString &folder);

// The line that refuses a foreign manifest the user has not confirmed.
QString unconfirmedForeignLine(const UndoManifest &manifest);
