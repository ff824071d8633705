#pragma once
// What an undo would do, worked out before it is asked for: for each entry
// of a run's manifest, whether the undo would remove the copy, move the file
// back (and to which path, into which folder) or skip it, and why. The plan
// comes from the undo's own walk run without acting (UndoRun.h), so it
// applies exactly the checks the undo applies: a window shows it, and an
// undo of someone else's run executes only what the confirmed plan holds
// (an entry whose file, target or folder changed since is skipped).
// Plain values; any thread.

#include "Records.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

struct UndoPlanStep {
    enum class Action : std::uint8_t { removeCopy, moveBack, skip };

    Action action = Action::skip;
    qsizetype entry = -1; // its position in the manifest's entries
    QString file;         // the file the undo acts on, in the undo's destination folder
    QString target;       // moveBack: the path the file goes back to
    QString line;         // skip: the line the undo logs for it
    bool forNow = false;  // skip: only because its source is not there now (a card not plugged in)
    // What was checked: the file, and for moveBack the folder it goes into
    // (0 when that folder would be made, as for this account's own runs).
    quint64 fileDevice = 0;
    quint64 fileInode = 0;
    quint64 folderDevice = 0;
    quint64 folderInode = 0;
    // moveBack: the folder the walk opened for it, as the system names that
    // open folder (the target's folder path may lead there through a link);
    // empty when the folder would be made.
    QString folder;
};

struct UndoPlan {
    // The line that refuses the whole undo ("✗ Undo refused: ...", "⚠ Undo
    // not started: ..."); empty when it would start. A refused plan has no
    // steps.
    QString refusal;
    bool foreign = false; // no record of this account vouches for the manifest
    bool cancelled = false; // the planning was stopped before its end
    QString root;         // the folder the undo works in (copies removed, files taken from)
    QString recordedRoot; // the manifest's destRoot, when it is another (gone) folder than `root`
    // Which manifest the plan is of: its file and the SHA-256 of its stored form.
    QString manifestFile;
    QByteArray manifestDigest;
    QList<UndoPlanStep> steps; // in the order the undo walks: the last entry first

    qsizetype reversible() const; // steps that remove a copy or move a file back
    qsizetype skipped() const;
    qsizetype removals() const;   // of the reversible ones, the copies removed
    // Whether starting it would reverse nothing (refused, or every entry skipped).
    bool reversesNothing() const { return reversible() == 0; }
    // The folders files would be moved back into, each once, sorted: the
    // folder the walk opened where it found one, else the target's folder.
    QStringList writeFolders() const;
    // The reasons entries would be skipped, each once, with how many
    // ("⚠ SKIP (already gone)" × 3): the text in front of the file name.
    QList<QPair<QString, qsizetype>> skipReasons() const;
    // Whether this plan was worked out for `manifest` as it stands.
    bool isOf(const UndoManifest &manifest) const;
};

// The SHA-256 of a manifest's stored form, as a plan names it.
QByteArray manifestDigest(const UndoManifest &manifest);
