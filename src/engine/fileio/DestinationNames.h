#pragma once
// How a run tells names and places apart on the disk: whether the
// destination's file system treats names that differ only in letter case (or
// in Unicode normal form) as one name, whether a path lies inside a folder
// however it is spelled (links, bind mounts), and which files in a
// destination are the run's own. Everything here may be called from any
// thread.

#include <QString>

// How the destination's file system compares file names.
struct NameFolding {
    bool caseInsensitive = false;          // "IMG.JPG" and "img.jpg" name one file
    bool normalisationInsensitive = false; // a composed and a decomposed "é" name one file

    // The text under which `path` is told apart from other paths: equal keys
    // name one file on that file system.
    QString key(const QString &path) const;
};

// Finds out how the file system of `folder` compares names. With
// `mayCreate`, a hidden probe file is created exclusively in `folder`, its
// name looked up with the letter case flipped and in the other Unicode normal
// form, and removed again. Without it (a dry run), only entries already in
// `folder` are looked up that way. When nothing can be learnt, names are
// taken as distinct in case and form (the usual Linux behaviour). All file
// calls go through FileOperations::current().
NameFolding probeNameFolding(const QString &folder, bool mayCreate);

// Whether `path` is `folder` or lies below it on the disk, whatever the
// spelling: `folder`'s device and inode (links followed) are compared with
// those of `path` and every folder above it. A part of `path` that does not
// exist yet is passed over; false when `folder` cannot be looked up.
bool liesWithin(const QString &path, const QString &folder);

// Whether the folder `path` lies inside `folder` once every link on its way
// is followed: unlike liesWithin(), a folder reached through a link that
// leads out of `folder` (a year folder linked to another disk) does not.
// False when `path` cannot be resolved.
bool liesWithinPhysically(const QString &path, const QString &folder);

// Whether a file name is one that runs write into their destinations: undo
// manifests and journals, the plan and duplicate reports (and the temporary
// files of their atomic writes), temporary copies and the case probe. Such
// files are never sorted.
bool isRunOwnFileName(const QString &name);
