/*
 * Runs undo file reads and undo planning on a private pool of four threads and hands back futures.
 * Folder listings are shared by their cleaned absolute path, so a second request made while a
 * listing runs gets the same future. The table of running listings is shared state, guarded by one
 * mutex, and loses its finished listings on each request. An import is checked twice through
 * undoScopeOf: once as if it were this account's own, and once as confirmed when it is foreign.
 */
#include "UndoFileLoads.h"

#include "UndoRun.h"
#include "UndoScope.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <limits>

namespace {

// Deliberately never destroyed: its threads end with the process.
QThreadPool &pool()
{
    // A function-local static is initialised once, even when the first calls come from several
    // threads at once.
    static QThreadPool *const threads = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(4);
        made->setObjectName(QStringLiteral("undo file loads"));
        return made;
    }();
    return *threads;
}

QMutex loadsMutex;
// State below is protected by loadsMutex.
QHash<QString, QFuture<ManifestListing>> runningLoads;

} // namespace

namespace UndoFileLoads {

QFuture<ManifestListing> loadFolder(const QString &folder)
{
    // A relative path is resolved against the current directory, and trailing or "." components
    // are dropped, so "a/./b/" and "a/b" share one key.
    const QString key = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QMutexLocker lock(&loadsMutex);
    // Pruning before the lookup keeps the table from holding every folder ever listed.
    runningLoads.removeIf([](const auto &load) { return load.value().isFinished(); });
    const auto running = runningLoads.constFind(key);
    if (running != runningLoads.cend() && !running->isFinished())
        return *running;
    // The listing gets the folder as the caller gave it; only the key is cleaned.
    QFuture<ManifestListing> load = QtConcurrent::run(&pool(), [folder] { return listUndoManifestHeaders(folder); });
    runningLoads.insert(key, load);
    return load;
}

QFuture<std::optional<UndoManifest>> loadEntries(const UndoManifest &header)
{
    return QtConcurrent::run(&pool(), [header] { return readUndoEntries(header); });
}

QFuture<UndoPlan> planUndo(const UndoManifest &manifest)
{
    return QtConcurrent::run(&pool(), [manifest](QPromise<UndoPlan> &promise) {
        // With more than INT_MAX entries the range is clamped. A share of 0.5 with 10 entries
        // gives progress 5.
        const int total = int(std::min<qsizetype>(manifest.entries.size(), std::numeric_limits<int>::max()));
        promise.setProgressRange(0, total);
        UndoHooks hooks;
        hooks.progress = [&promise, total](double share) { promise.setProgressValue(int(share * total)); };
        hooks.stop = [&promise] { return promise.isCanceled(); };
        // The "::" qualifier calls the global planUndo; without it this namespace's own planUndo
        // would call itself.
        promise.addResult(::planUndo(manifest, hooks));
    });
}

QFuture<QStringList> undoRefusals(const QList<UndoManifest> &manifests)
{
    return QtConcurrent::run(&pool(), [manifests] {
        QStringList refusals;
        for (const UndoManifest &manifest : manifests)
            refusals.append(undoRefusalOf(manifest));
        return refusals;
    });
}

ImportRead readImport(const QString &path, const QString &chosenDestination)
{
    // An unreadable file comes back with no manifest and both refusals empty.
    ImportRead read{path, readUndoManifestFile(path, UndoManifestOrigin::Kind::imported), QString(), QString()};
    if (!read.manifest)
        return read;
    read.manifest->origin.chosenDestination = chosenDestination;
    // The rules every manifest is held to refuse the import itself.
    UndoManifest asOwn = *read.manifest;
    // With foreign cleared, the check reports only the refusals that do not come from whose
    // manifest it is.
    asOwn.origin.foreign = false;
    const std::variant<UndoScope, QString> scope = undoScopeOf(asOwn);
    if (const auto *refused = std::get_if<QString>(&scope)) {
        read.refusal = *refused;
        return read;
    }
    // Someone else's manifest is listed; what its undo would be refused
    // for, even once confirmed, is said on its row.
    if (read.manifest->origin.foreign) {
        UndoManifest confirmed = *read.manifest;
        // Marking it confirmed leaves only the refusals that the user's confirmation would not
        // lift.
        confirmed.origin.foreignConfirmed = true;
        const std::variant<UndoScope, QString> foreignScope = undoScopeOf(confirmed);
        if (const auto *refused = std::get_if<QString>(&foreignScope))
            read.foreignRefusal = *refused;
    }
    return read;
}

QFuture<QList<ImportRead>> readImports(const QStringList &paths, const QString &chosenDestination)
{
    return QtConcurrent::run(&pool(), [paths, chosenDestination] {
        QList<ImportRead> reads;
        for (const QString &path : paths)
            reads.append(readImport(path, chosenDestination));
        return reads;
    });
}

} // namespace UndoFileLoads
