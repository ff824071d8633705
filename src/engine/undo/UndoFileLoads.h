#pragma once
// Reading undo files for a window, off the GUI thread and off Qt's global
// thread pool (which Qt's own painting waits on): the reads run on a small
// pool of the engine's own, so a destination that blocks every read (a
// network volume that stopped answering) holds up only its own loads. At
// most one load of a folder runs at a time: asking again while it runs
// gives the same load's result. The pool is never torn down, so quitting
// never waits for a read that does not return. GUI thread; the futures
// finish on the pool.

#include "Records.h"
#include "UndoManifestFiles.h"
#include "UndoPlan.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace UndoFileLoads {

// listUndoManifestHeaders() of `folder`: the runs without their entries.
QFuture<ManifestListing> loadFolder(const QString &folder);
// readUndoEntries() of a run listed from its header.
QFuture<std::optional<UndoManifest>> loadEntries(const UndoManifest &header);
// planUndo() of `manifest` (UndoRun.h): what its undo would do. Cancelling
// the future ends the planning at the next entry (the plan is then marked
// cancelled); its progress value runs from 0 to the number of entries.
QFuture<UndoPlan> planUndo(const UndoManifest &manifest);
// undoRefusalOf() of each manifest (UndoRun.h), in their order: why its
// undo would not start, empty where it would.
QFuture<QStringList> undoRefusals(const QList<UndoManifest> &manifests);

// One file the user handed over.
struct ImportRead {
    QString path;
    std::optional<UndoManifest> manifest; // read, its origin the imported file; nothing: not readable
    QString refusal; // why no undo could take it (see UndoScope.h); empty when one could
    // Someone else's manifest: why its undo would be refused even once
    // confirmed (its destination is not the one chosen ...); empty otherwise.
    QString foreignRefusal;
};

// Reads each file as an imported manifest (regular files only, at most
// recordFileCap bytes unless it is this account's own) and checks whether an
// undo could take it. `chosenDestination` is the destination chosen in the
// window, the only folder an undo of someone else's manifest may work in.
QFuture<QList<ImportRead>> readImports(const QStringList &paths, const QString &chosenDestination = QString());

// The import of one file, done on the calling thread.
ImportRead readImport(const QString &path, const QString &chosenDestination = QString());

} // namespace UndoFileLoads
