#include "WatchFolderMonitor.h"

#include "Clock.h"
#include "DirectoryWalk.h"
#include "FileHash.h"
#include "FileName.h"
#include "FileOperations.h"
#include "InotifyWatcher.h"
#include "OrganizerEngine.h"
#include "RawJpegPairing.h"
#include "Records.h"
#include "UndoManifestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMetaObject>
#include <QTimer>

#include <sys/stat.h>

namespace {

// The engine the application runs, seen through the monitor's needs.
class OrganizerWatchEngine final : public WatchEngine
{
public:
    OrganizerWatchEngine(OrganizerEngine *engine, QObject *parent) : WatchEngine(parent), m_engine(engine)
    {
        if (engine) {
            connect(engine, &OrganizerEngine::isRunningChanged, this, [this](bool running) {
                if (!running)
                    emit jobEnded();
            });
        }
    }

    bool isAvailable() const override { return !m_engine.isNull(); }

    bool isBusy() const override { return m_engine && (m_engine->isRunning() || m_engine->hasActiveJob()); }

    bool startRun(const QStringList &sources, const QString &dest, const Options &options,
                  const QSet<QString> &passOver) override
    {
        if (!m_engine || isBusy())
            return false;
        m_engine->startRun(sources, dest, options, passOver, true);
        return m_engine->isRunning();
    }

    QString savedUndoManifest() const override { return m_engine ? m_engine->savedUndoManifest() : QString(); }

    std::optional<RunResult> lastRunResult() const override
    {
        if (!m_engine)
            return std::nullopt;
        RunResult result;
        result.checked = m_engine->totalFilesScanned();
        result.placed = m_engine->placedCount();
        result.failed = m_engine->failedCount();
        result.notSorted = m_engine->notSortedCount();
        result.leftOut = m_engine->leftOutCount();
        result.cancelled = m_engine->runPhase() == RunPhase::cancelled;
        // A run refused as it began says so in its status, and why in its
        // last "✗" line.
        if (result.cancelled && m_engine->statusText().startsWith(QStringLiteral("Not started"))) {
            const QStringList lines = m_engine->logLines();
            for (auto line = lines.crbegin(); line != lines.crend() && result.refusal.isEmpty(); ++line) {
                if (line->startsWith(QStringLiteral("✗ ")))
                    result.refusal = *line;
            }
            if (result.refusal.isEmpty())
                result.refusal = QStringLiteral("✗ ") + m_engine->statusText();
        }
        return result;
    }

    void log(const QString &line) override
    {
        if (m_engine)
            m_engine->appendLog(line);
    }

private:
    QPointer<OrganizerEngine> m_engine;
};

// `path` with every link of its existing part resolved; the part that does
// not exist yet is appended as it stands. Empty when nothing of it exists.
QString resolvedPath(const QString &path)
{
    QString existing = QDir::cleanPath(path);
    QString tail;
    while (!QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            return {};
        tail.prepend(existing.mid(slash));
        existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        return {};
    return canonical == QLatin1String("/") && !tail.isEmpty() ? tail : canonical + tail;
}

// Where `dest` lies inside the watched tree, as a path below `watched` (the
// form the watch and the scan use); empty when it lies outside. `same` tells
// whether it is the watched folder itself.
QString destinationInside(const QString &watched, const QString &dest, bool *same)
{
    *same = false;
    const QString realWatched = QFileInfo(watched).canonicalFilePath();
    const QString realDest = resolvedPath(dest);
    if (realWatched.isEmpty() || realDest.isEmpty())
        return {};
    if (realDest == realWatched) {
        *same = true;
        return watched;
    }
    if (!isPathBelow(realDest, realWatched))
        return {};
    const qsizetype skip = realWatched == QLatin1String("/") ? 1 : realWatched.size() + 1;
    return (watched == QLatin1String("/") ? QString() : watched) + QLatin1Char('/') + realDest.mid(skip);
}

QString sortedKey(const QString &folder, const QString &dest)
{
    return folder + QLatin1Char('\n') + dest;
}

// The folder at `path` (links followed): its device and inode. Empty when
// nothing is there; `isFolder` tells whether what is there is a folder.
std::optional<std::pair<quint64, quint64>> folderIdentity(const QString &path, bool *isFolder)
{
    struct stat st {};
    *isFolder = false;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    *isFolder = S_ISDIR(st.st_mode);
    return std::pair{quint64(st.st_dev), quint64(st.st_ino)};
}

// Whether a run with `options` leaves the file out for its kind. Sidecars
// are not counted here: one that goes with its photo is not left out.
bool leftOutByKind(const QString &path, const Options &options)
{
    const QString extension = pathExtensionLower(path);
    if (sidecarExtensions().contains(extension) || extension == QLatin1String("aae"))
        return false;
    switch (mediaKind(path)) {
    case MediaKind::image:
        return !options.includeImages;
    case MediaKind::video:
        return !options.includeVideos;
    case MediaKind::other:
        return !options.includeOther;
    }
    return false;
}

QString countText(qint64 count, const char *what)
{
    return QString::number(count) + QLatin1Char(' ') + QLatin1String(what);
}

} // namespace

WatchFolderMonitor::WatchFolderMonitor(OrganizerEngine *engine, QObject *parent)
    : WatchFolderMonitor(static_cast<WatchEngine *>(nullptr), parent)
{
    m_engine = new OrganizerWatchEngine(engine, this);
    connect(m_engine, &WatchEngine::jobEnded, this, &WatchFolderMonitor::onJobEnded);
}

WatchFolderMonitor::WatchFolderMonitor(WatchEngine *engine, QObject *parent)
    : QObject(parent), m_engine(engine), m_recheck(new QTimer(this)), m_lookAgain(new QTimer(this))
{
    m_clock.start();
    m_recheck->setSingleShot(true);
    connect(m_recheck, &QTimer::timeout, this, &WatchFolderMonitor::recheckUnsettled);
    m_lookAgain->setSingleShot(true);
    connect(m_lookAgain, &QTimer::timeout, this, &WatchFolderMonitor::lookAgain);
    if (engine)
        connect(engine, &WatchEngine::jobEnded, this, &WatchFolderMonitor::onJobEnded);
}

WatchFolderMonitor::~WatchFolderMonitor()
{
    // No event reaches a monitor that is going away.
    clearWatch();
}

InotifyWatcher *WatchFolderMonitor::watcher() const
{
    return m_watcher;
}

// ---- Watching -----------------------------------------------------------------

bool WatchFolderMonitor::start(const QString &folder, const QString &dest, const Options &options)
{
    if (m_isWatching)
        return false;
    const QString folderPath = trimTrailingSlashes(folder);
    const QString destination = trimTrailingSlashes(dest);

    bool same = false;
    const QString excluded = destinationInside(folderPath, destination, &same);
    QString reason;
    QStringList subfolderLines;
    // A run never creates the destination it is given: a watch over a
    // destination that is not there would only ever be refused.
    bool destIsFolder = false;
    const std::optional<std::pair<quint64, quint64>> destId = folderIdentity(destination, &destIsFolder);
    if (same) {
        reason = QStringLiteral("the destination is the watched folder itself");
    } else if (!destId) {
        reason = QStringLiteral("the destination ") + destination + QStringLiteral(" does not exist");
    } else if (!destIsFolder) {
        reason = QStringLiteral("the destination ") + destination + QStringLiteral(" is not a folder");
    } else {
        m_watcher = new InotifyWatcher(this);
        m_watcher->setLatency(m_latencyMs);
        m_watcher->setExcludedFolder(excluded);
        // Folders below the root that cannot be watched are reported while
        // the watch is set up; their lines follow "Watching: ".
        const QMetaObject::Connection collect = connect(
            m_watcher, &InotifyWatcher::folderNotWatched, this, [&subfolderLines](const QString &path, const QString &why) {
                subfolderLines.append(QStringLiteral("✗ Cannot watch ") + path + QStringLiteral(": ") + why);
            });
        const bool started = m_watcher->start(folderPath, &reason);
        disconnect(collect);
        if (!started)
            clearWatch();
    }
    if (!m_watcher) {
        addLog(QStringLiteral("✗ Cannot watch ") + folderPath + QStringLiteral(": ") + reason);
        return false;
    }
    connect(m_watcher, &InotifyWatcher::batchReady, this, &WatchFolderMonitor::handleWatchEvents);
    connect(m_watcher, &InotifyWatcher::fileWritten, this, &WatchFolderMonitor::onFileWritten);
    connect(m_watcher, &InotifyWatcher::pathRemoved, this, &WatchFolderMonitor::onPathRemoved);
    connect(m_watcher, &InotifyWatcher::pathMoved, this, &WatchFolderMonitor::onPathMoved);
    connect(m_watcher, &InotifyWatcher::folderNotWatched, this, &WatchFolderMonitor::onFolderNotWatched);
    connect(m_watcher, &InotifyWatcher::watchLost, this, &WatchFolderMonitor::onWatchLost);

    m_excluded = excluded;
    m_destDevice = destId->first;
    m_destInode = destId->second;
    // What an earlier watch sorted still counts for the same folder and
    // destination, as long as the files are unchanged.
    const QString key = sortedKey(folderPath, destination);
    if (key != m_sortedFor) {
        m_sorted.clear();
        m_sortedFor = key;
    } else {
        validateSorted();
    }
    m_remembered.clear();
    // A new watch (perhaps with other kinds of file) says them again.
    m_leftOutSaid.clear();

    if (m_watchedPath != folderPath) {
        m_watchedPath = folderPath;
        emit watchedPathChanged(m_watchedPath);
    }
    if (m_destPath != destination) {
        m_destPath = destination;
        emit destPathChanged(m_destPath);
    }
    m_pendingOptions = options;
    noteFilesPresentAtStart();
    m_isWatching = true;
    emit isWatchingChanged(true);
    addLog(QStringLiteral("Watching: ") + lastPathComponent(folderPath));
    for (const QString &line : std::as_const(subfolderLines))
        addLog(line);
    // The files already there: their first look now, their run once they
    // have held still across the batch delay (recheckUnsettled()).
    holdUnsettled();
    return true;
}

void WatchFolderMonitor::stop()
{
    if (!m_isWatching)
        return;
    clearWatch();
    m_remembered.clear();
    m_isWatching = false;
    emit isWatchingChanged(false);
    addLog(QStringLiteral("Watch stopped."));
}

void WatchFolderMonitor::clearWatch()
{
    m_recheck->stop();
    m_presentAtStart.clear();
    m_unsettled.clear();
    m_settled.clear();
    m_held.clear();
    if (!m_watcher)
        return;
    // This may run inside one of the watcher's signals: silence it now and
    // let it go once that has returned.
    m_watcher->stop();
    m_watcher->disconnect(this);
    m_watcher->deleteLater();
    m_watcher = nullptr;
}

void WatchFolderMonitor::onWatchLost(const QString &reason)
{
    clearWatch();
    m_remembered.clear();
    if (m_isWatching) {
        m_isWatching = false;
        emit isWatchingChanged(false);
    }
    addLog(QStringLiteral("✗ Watch stopped: ") + reason + QStringLiteral(" (") + m_watchedPath
           + QStringLiteral(")"));
}

void WatchFolderMonitor::onFolderNotWatched(const QString &path, const QString &reason)
{
    addLog(QStringLiteral("✗ Cannot watch ") + path + QStringLiteral(": ") + reason);
}

// ---- Batches and runs -----------------------------------------------------------

QStringList WatchFolderMonitor::newFiles(const QStringList &paths)
{
    QStringList files;
    QSet<QString> seen;
    for (const QString &path : paths) {
        if (seen.contains(path))
            continue;
        seen.insert(path);
        if (m_sorted.contains(path)) {
            if (stillSorted(path, true))
                continue;
            m_sorted.remove(path); // other bytes now stand there: a new photo
        }
        const QFileInfo info(path);
        if (!info.exists() || info.isDir())
            continue;
        // Found in a folder that appeared, without being seen closed: it may
        // still be being written.
        if (m_isWatching && !m_settled.contains(path) && !m_unsettled.contains(path)) {
            m_unsettled.insert(path, Unsettled{});
        }
        files.append(path);
    }
    return files;
}

void WatchFolderMonitor::handleWatchEvents(const QStringList &paths)
{
    if (!m_isWatching || !m_engine || !m_engine->isAvailable() || !m_pendingOptions)
        return;
    const QStringList files = newFiles(paths);
    if (files.isEmpty())
        return;
    // Whatever the engine is doing, the files wait for the next run of this
    // watch; a busy engine starts it when its job has ended.
    for (const QString &file : files) {
        if (!m_remembered.contains(file))
            m_remembered.append(file);
    }
    if (!m_engine->isBusy())
        startRemembered();
}

void WatchFolderMonitor::startRemembered()
{
    m_rememberedQueued = false;
    if (!m_isWatching || !m_engine || !m_engine->isAvailable() || !m_pendingOptions || m_engine->isBusy())
        return;
    const QStringList files = newFiles(std::exchange(m_remembered, {}));
    if (files.isEmpty())
        return;
    if (startRunFor(files) == RunStart::refused && m_isWatching)
        m_remembered = files;
}

WatchFolderMonitor::RunStart WatchFolderMonitor::startRunFor(const QStringList &files)
{
    if (!destinationStillThere())
        return RunStart::refused;
    const QStringList before = undoManifestNames(m_destPath);
    QSet<QString> passOver;
    passOver.reserve(m_sorted.size() + 1);
    // A sorted file whose place now holds other bytes is sorted again.
    m_sorted.removeIf([this](const auto &entry) { return !stillSorted(entry.key(), false); });
    for (auto it = m_sorted.cbegin(); it != m_sorted.cend(); ++it)
        passOver.insert(it.key());
    if (m_watcher)
        passOver.unite(m_watcher->filesBeingWritten());
    passOver.unite(holdUnsettled());
    passOver.unite(m_leftOutSaid);
    if (!m_excluded.isEmpty())
        passOver.insert(m_excluded);

    // What the run is for: files that arrived, and files that were in the
    // folder when the watch began, which this run sorts now that they held
    // still (whether or not an event named them). A file the run passes over
    // (still being written, or not yet still) is neither: its close, or the
    // look that finds it still, starts its own run.
    QSet<QString> wereThere;
    for (const QString &path : std::as_const(m_presentAtStart)) {
        if (!passOver.contains(path))
            wereThere.insert(path);
    }
    qsizetype arrived = 0;
    for (const QString &file : files) {
        if (!wereThere.contains(file) && !passOver.contains(file))
            ++arrived;
    }
    if (arrived == 0 && wereThere.isEmpty())
        return RunStart::nothingToSort;

    if (!m_engine->startRun({m_watchedPath}, m_destPath, *m_pendingOptions, passOver))
        return RunStart::refused;

    m_ownRunActive = true;
    m_ownRunDry = m_pendingOptions->dryRun;
    m_ownRunSource = m_watchedPath;
    m_ownRunDest = m_destPath;
    m_manifestsBefore = before;
    m_changesDuringRun.clear();
    m_ownRunFiles = files;
    m_ownRunWereThere = wereThere;
    m_ownRunLeftOut.clear();
    for (const QString &file : files) {
        if (!passOver.contains(file) && leftOutByKind(file, *m_pendingOptions))
            m_ownRunLeftOut.insert(file);
    }
    for (const QString &file : std::as_const(wereThere)) {
        if (leftOutByKind(file, *m_pendingOptions))
            m_ownRunLeftOut.insert(file);
    }
    m_presentAtStart.subtract(wereThere);

    QStringList parts;
    if (arrived > 0)
        parts << QString::number(arrived) + QStringLiteral(" new file(s) detected");
    if (!wereThere.isEmpty())
        parts << QString::number(wereThere.size()) + QStringLiteral(" file(s) already in the folder");
    addLog(parts.join(QStringLiteral(", ")) + QStringLiteral(" — sorting…"));
    m_lastActivity = Clock::now();
    emit lastActivityChanged(m_lastActivity);
    return RunStart::started;
}

bool WatchFolderMonitor::destinationIsTheNotedFolder() const
{
    bool isFolder = false;
    const std::optional<std::pair<quint64, quint64>> id = folderIdentity(m_destPath, &isFolder);
    return id && isFolder && id->first == m_destDevice && id->second == m_destInode;
}

bool WatchFolderMonitor::destinationStillThere(bool afterRun)
{
    if (destinationIsTheNotedFolder())
        return true;
    // Renamed, removed, or its drive unmounted (a bare mount point is
    // another folder): sorting now would split the library or fill the
    // system disk.
    const QString line = QStringLiteral("✗ The destination ") + m_destPath
        + QStringLiteral(" is gone (renamed, removed or its drive disconnected) — the watch stopped")
        + (afterRun ? QStringLiteral(".") : QStringLiteral("; nothing was sorted."))
        + QStringLiteral(" Reconnect it or choose the destination again, then start watching.");
    clearWatch();
    m_remembered.clear();
    m_isWatching = false;
    emit isWatchingChanged(false);
    addLog(line);
    if (m_engine)
        m_engine->log(line);
    return false;
}

// "Sorted 1 file(s) — 4 checked: 3 skipped (already sorted or left in place),
// 1 left out (kind switched off)": what the run did, from the engine's counts.
void WatchFolderMonitor::logRunResult(const WatchEngine::RunResult &result, bool destinationGone)
{
    const qint64 skipped = std::max<qint64>(0, result.checked - result.placed - result.failed);
    QStringList details;
    // A run whose destination went away stopped there: the files it did not
    // place were not reached, not skipped.
    if (skipped > 0 && !destinationGone)
        details << countText(skipped, "skipped (already sorted or left in place)");
    if (result.failed > 0)
        details << countText(result.failed, "failed");
    if (result.leftOut > 0)
        details << countText(result.leftOut, "left out (their kind is switched off)");
    if (result.notSorted > 0)
        details << countText(result.notSorted, "not sorted (links, special files or unreadable names)");
    const bool warn = result.failed > 0 || result.cancelled || destinationGone;
    QString line = warn ? QStringLiteral("⚠ ") : QStringLiteral("✓ ");
    if (destinationGone)
        line += QStringLiteral("Run stopped, the destination is gone: ");
    else if (result.cancelled)
        line += QStringLiteral("Run cancelled: ");
    line += countText(result.placed, m_ownRunDry ? "file(s) planned (dry run)" : "file(s) sorted");
    // Checked: every file the run's scan met, the ones it left out too.
    line += QStringLiteral(" — ") + countText(result.checked + result.leftOut + result.notSorted, "checked");
    if (!details.isEmpty())
        line += QStringLiteral(": ") + details.join(QStringLiteral(", "));
    addLog(line);
    if (!m_ownRunDry && result.placed > 0) {
        m_filesProcessed += result.placed;
        emit filesProcessedChanged(m_filesProcessed);
    }
}

void WatchFolderMonitor::onJobEnded()
{
    if (m_ownRunActive) {
        m_ownRunActive = false;
        const std::optional<WatchEngine::RunResult> result =
            m_engine ? m_engine->lastRunResult() : std::nullopt;
        if (result && !result->refusal.isEmpty()) {
            runNotStarted(result->refusal);
            return;
        }
        // A destination that went away while the run went on stopped it
        // part way, and ends the watch.
        const bool destinationGone = m_isWatching && !destinationIsTheNotedFolder();
        if (result)
            logRunResult(*result, destinationGone);
        // The run has said how many it left out; its successors pass them over.
        if (result && result->leftOut > 0)
            m_leftOutSaid.unite(m_ownRunLeftOut);
        learnSortedFiles();
        if (destinationGone) {
            destinationStillThere(true);
            return;
        }
        QStringList runFiles = std::exchange(m_ownRunFiles, {});
        for (const QString &file : std::as_const(m_ownRunWereThere))
            runFiles.append(file);
        m_ownRunWereThere.clear();
        noteLeftForLater(runFiles);
    }
    if (m_isWatching && !m_remembered.isEmpty() && !m_rememberedQueued) {
        // On the next turn, once the engine has finished publishing its end.
        m_rememberedQueued = true;
        QTimer::singleShot(0, this, &WatchFolderMonitor::startRemembered);
    }
}

void WatchFolderMonitor::runNotStarted(const QString &refusal)
{
    m_changesDuringRun.clear();
    const QStringList files = std::exchange(m_ownRunFiles, {});
    const QSet<QString> wereThere = std::exchange(m_ownRunWereThere, {});
    if (!m_isWatching) {
        addLog(refusal);
        return;
    }
    // Refused for a destination that went away in the instant after the
    // watch looked: the watch stops, and its line says why.
    if (!destinationStillThere())
        return;
    addLog(refusal);
    // Nothing was looked at: the files wait for the watch's next run, which
    // the next batch or a file found still starts (not this refusal: a
    // destination that comes and goes would start and refuse run after run).
    m_presentAtStart.unite(wereThere);
    for (const QString &file : files) {
        if (!m_remembered.contains(file))
            m_remembered.append(file);
    }
}

// ---- What the watch has sorted ----------------------------------------------------

// The manifest the watch's own run saved: the one the engine names, or,
// where it names none, the one that appeared in the destination during the
// run. Never the "newest" of the folder: that may be another run's, or a
// file dated anywhere. Read as any file found in a destination.
std::optional<UndoManifest> WatchFolderMonitor::ownRunManifest()
{
    QString path = m_engine->savedUndoManifest();
    if (path.isEmpty()) {
        QStringList appeared = undoManifestNames(m_ownRunDest);
        for (const QString &name : m_manifestsBefore)
            appeared.removeAll(name);
        if (appeared.size() != 1)
            return std::nullopt;
        path = QDir(m_ownRunDest).filePath(appeared.first());
    }
    bool tooLarge = false;
    std::optional<UndoManifest> manifest =
        readUndoManifestFile(path, UndoManifestOrigin::Kind::destination, &tooLarge);
    if (tooLarge)
        addLog(QStringLiteral("⚠ Undo file over 64 MiB, passed over: ") + QFileInfo(path).fileName());
    return manifest;
}

// The run's undo manifest lists every file it copied or moved. A run that
// copied nothing, was cancelled or was a dry run saved none, and then
// nothing is learnt.
void WatchFolderMonitor::learnSortedFiles()
{
    const QList<Change> changes = std::exchange(m_changesDuringRun, {});
    if (sortedKey(m_ownRunSource, m_ownRunDest) != m_sortedFor)
        return; // the watch has moved on to another folder or destination
    const std::optional<UndoManifest> manifest = ownRunManifest();
    // The recorded digest is the copy's; it is the source's only when no
    // step after the copy changed the copy's bytes, or when the run recorded
    // the source's own beside it.
    const bool copiesKeepTheBytes = m_pendingOptions && !m_pendingOptions->convertHEICToJPEG
        && !m_pendingOptions->stripGPS && !m_pendingOptions->stripAllMetadata;
    if (manifest) {
        for (const UndoEntry &entry : manifest->entries) {
            if (!isPathBelow(entry.source, m_ownRunSource))
                continue;
            // A moved file is gone from the folder and needs no entry.
            if (const std::optional<FileStamp> stamp = stampOf(entry.source)) {
                const bool known = copiesKeepTheBytes || entry.sourceSha256;
                m_sorted.insert(entry.source, SortedFile{*stamp, known ? entry.sourceDigest() : std::nullopt});
            }
        }
    }
    // What happened in the folder while the run went on overrides what it
    // sorted: a file written again during the run counts as new, unless the
    // run's copy holds the bytes that stand there now (a file that arrived
    // before the run's scan reached it).
    for (const Change &change : changes) {
        if (change.kind == Change::Kind::written && m_sorted.value(change.path).digest
            && stillSorted(change.path, true))
            continue;
        apply(change);
    }
}

void WatchFolderMonitor::onFileWritten(const QString &path)
{
    // Closed by its writer: complete as far as anyone can tell.
    m_unsettled.remove(path);
    m_held.remove(path);
    m_settled.insert(path);
    record(Change{Change::Kind::written, path, {}, false});
}

void WatchFolderMonitor::onPathRemoved(const QString &path, bool isFolder)
{
    const auto gone = [&](const QString &key) { return key == path || (isFolder && isPathBelow(key, path)); };
    m_unsettled.removeIf([&](const auto &entry) { return gone(entry.key()); });
    m_settled.removeIf(gone);
    m_held.removeIf(gone);
    m_presentAtStart.removeIf(gone);
    m_leftOutSaid.removeIf(gone);
    record(Change{Change::Kind::removed, path, {}, isFolder});
}

void WatchFolderMonitor::onPathMoved(const QString &from, const QString &to, bool isFolder)
{
    // What was known of the moved files goes with them.
    const auto renamed = [&](const QString &key) -> std::optional<QString> {
        if (key == from)
            return to;
        if (isFolder && isPathBelow(key, from))
            return to + key.mid(from.size());
        return std::nullopt;
    };
    QHash<QString, Unsettled> unsettled;
    for (auto it = m_unsettled.begin(); it != m_unsettled.end();) {
        if (const std::optional<QString> target = renamed(it.key())) {
            unsettled.insert(*target, it.value());
            it = m_unsettled.erase(it);
        } else {
            ++it;
        }
    }
    m_unsettled.insert(unsettled);
    for (QSet<QString> *set : {&m_settled, &m_held, &m_presentAtStart, &m_leftOutSaid}) {
        QSet<QString> moved;
        set->removeIf([&](const QString &key) {
            const std::optional<QString> target = renamed(key);
            if (target)
                moved.insert(*target);
            return target.has_value();
        });
        set->unite(moved);
    }
    record(Change{Change::Kind::moved, from, to, isFolder});
}

void WatchFolderMonitor::record(const Change &change)
{
    apply(change);
    if (m_ownRunActive)
        m_changesDuringRun.append(change);
}

void WatchFolderMonitor::apply(const Change &change)
{
    switch (change.kind) {
    case Change::Kind::written:
        m_sorted.remove(change.path);
        break;
    case Change::Kind::removed:
        m_sorted.remove(change.path);
        if (change.isFolder) {
            m_sorted.removeIf([&](const auto &entry) { return isPathBelow(entry.key(), change.path); });
        }
        break;
    case Change::Kind::moved:
        if (!change.isFolder) {
            // The item at `to` is replaced by the one from `from`.
            const std::optional<SortedFile> stamp = m_sorted.contains(change.path)
                ? std::optional<SortedFile>(m_sorted.take(change.path))
                : std::nullopt;
            m_sorted.remove(change.to);
            if (stamp) {
                // The rename set the file's change time (see stillSorted()).
                SortedFile renamed = *stamp;
                renamed.renamed = true;
                m_sorted.insert(change.to, renamed);
            }
            break;
        }
        QHash<QString, SortedFile> moved;
        for (auto it = m_sorted.begin(); it != m_sorted.end();) {
            if (isPathBelow(it.key(), change.path)) {
                moved.insert(change.to + it.key().mid(change.path.size()), it.value());
                it = m_sorted.erase(it);
            } else {
                ++it;
            }
        }
        m_sorted.removeIf([&](const auto &entry) { return isPathBelow(entry.key(), change.to); });
        m_sorted.insert(moved);
        break;
    }
}

void WatchFolderMonitor::validateSorted()
{
    m_sorted.removeIf([this](const auto &entry) { return !stillSorted(entry.key(), false); });
}

bool WatchFolderMonitor::stillSorted(const QString &path, bool withDigest) const
{
    const auto found = m_sorted.constFind(path);
    if (found == m_sorted.cend())
        return false;
    std::optional<FileStamp> stamp = stampOf(path);
    // A rename this watch saw explains a new change time: the same inode
    // with the same size and modification time is still the same photo.
    if (stamp && found->renamed)
        stamp->changedMs = found->stamp.changedMs;
    if (!stamp || !(*stamp == found->stamp))
        return false;
    if (!withDigest || !found->digest)
        return true;
    const std::optional<QString> digest = sha256OfFile(path);
    return digest && *digest == *found->digest;
}

void WatchFolderMonitor::noteFilesPresentAtStart()
{
    m_presentAtStart.clear();
    m_unsettled.clear();
    m_settled.clear();
    m_held.clear();
    m_recheck->stop();
    // Only listed here: the first look that counts is taken when a run
    // would include the file, and the second a batch delay later.
    WalkHandlers handlers;
    handlers.entry = [&](const WalkEntry &entry) {
        if (entry.type == WalkEntry::Type::regular && !m_sorted.contains(entry.path)) {
            m_unsettled.insert(entry.path, Unsettled{});
            m_presentAtStart.insert(entry.path);
        }
    };
    if (!m_excluded.isEmpty())
        handlers.skipFolder = [this](const QString &folder) { return folder == m_excluded; };
    walkTree(m_watchedPath, handlers);
}

QSet<QString> WatchFolderMonitor::holdUnsettled()
{
    QSet<QString> held;
    const qint64 now = m_clock.elapsed();
    for (auto it = m_unsettled.begin(); it != m_unsettled.end();) {
        const std::optional<FileStamp> stamp = stampOf(it.key());
        if (!stamp) {
            it = m_unsettled.erase(it);
            continue;
        }
        if (!it->seen || !(*stamp == it->stamp)) {
            *it = Unsettled{*stamp, now, true};
            held.insert(it.key());
        } else if (now - it->seenMs < m_latencyMs) {
            held.insert(it.key());
        } else {
            m_settled.insert(it.key());
            it = m_unsettled.erase(it);
            continue;
        }
        ++it;
    }
    m_held = held;
    if (!held.isEmpty())
        m_recheck->start(m_latencyMs);
    return held;
}

void WatchFolderMonitor::recheckUnsettled()
{
    if (!m_isWatching)
        return;
    const qint64 now = m_clock.elapsed();
    // A file its writer still holds open is not still, however long the
    // writer pauses: its close settles it and starts its run.
    const QSet<QString> beingWritten = m_watcher ? m_watcher->filesBeingWritten() : QSet<QString>();
    QStringList ready;
    for (auto it = m_held.begin(); it != m_held.end();) {
        const auto found = m_unsettled.find(*it);
        const std::optional<FileStamp> stamp =
            found == m_unsettled.end() ? std::nullopt : stampOf(*it);
        if (!stamp) {
            if (found != m_unsettled.end())
                m_unsettled.erase(found);
            it = m_held.erase(it);
            continue;
        }
        if (!found->seen || !(*stamp == found->stamp) || beingWritten.contains(*it)) {
            *found = Unsettled{*stamp, now, true};
        } else if (now - found->seenMs >= m_latencyMs) {
            m_unsettled.erase(found);
            m_settled.insert(*it);
            ready.append(*it);
            it = m_held.erase(it);
            continue;
        }
        ++it;
    }
    if (!m_held.isEmpty())
        m_recheck->start(m_latencyMs);
    // Now still: sorted by the next run of this watch.
    rememberForNextRun(ready);
}

void WatchFolderMonitor::noteLeftForLater(const QStringList &files)
{
    if (!m_isWatching || !m_pendingOptions)
        return;
    const qint64 now = Clock::now().toMSecsSinceEpoch();
    for (const QString &file : files) {
        if (m_sorted.contains(file) || m_leftOutSaid.contains(file) || leftOutByKind(file, *m_pendingOptions))
            continue;
        const std::optional<FileStamp> stamp = stampOf(file);
        if (stamp && now - std::max(stamp->modifiedMs, stamp->changedMs) < recentChangeMs)
            m_leftForLater.insert(file);
    }
    if (!m_leftForLater.isEmpty() && !m_lookAgain->isActive())
        m_lookAgain->start(m_latencyMs);
}

void WatchFolderMonitor::lookAgain()
{
    if (!m_isWatching) {
        m_leftForLater.clear();
        return;
    }
    // Looked at every latency (the clock may be pinned by a test); a file
    // whose last change is a minute old now is sorted by the next run.
    const qint64 now = Clock::now().toMSecsSinceEpoch();
    QStringList ready;
    for (auto it = m_leftForLater.begin(); it != m_leftForLater.end();) {
        const std::optional<FileStamp> stamp = m_sorted.contains(*it) ? std::nullopt : stampOf(*it);
        if (!stamp) {
            it = m_leftForLater.erase(it);
        } else if (now - std::max(stamp->modifiedMs, stamp->changedMs) >= recentChangeMs) {
            ready.append(*it);
            it = m_leftForLater.erase(it);
        } else {
            ++it;
        }
    }
    if (!m_leftForLater.isEmpty())
        m_lookAgain->start(m_latencyMs);
    rememberForNextRun(ready);
}

void WatchFolderMonitor::rememberForNextRun(const QStringList &ready)
{
    if (ready.isEmpty())
        return;
    for (const QString &path : ready) {
        if (!m_remembered.contains(path))
            m_remembered.append(path);
    }
    if (m_engine && !m_engine->isBusy())
        startRemembered();
}

std::optional<WatchFolderMonitor::FileStamp> WatchFolderMonitor::stampOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const auto ms = [](const struct timespec &time) { return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000; };
    return FileStamp{qint64(st.st_size), ms(st.st_mtim), ms(st.st_ctim), quint64(st.st_dev), quint64(st.st_ino)};
}

// ---- Log ------------------------------------------------------------------------------

void WatchFolderMonitor::addLog(const QString &message)
{
    QMetaObject::invokeMethod(
        this, [this, message] { appendWatchLog(message); }, Qt::QueuedConnection);
}

void WatchFolderMonitor::appendWatchLog(const QString &message)
{
    m_log.prepend(QLatin1Char('[') + logTimeText(Clock::now().time()) + QStringLiteral("] ") + message);
    if (m_log.size() > maxLogLines)
        m_log.resize(maxLogLines);
    emit logChanged();
}

QString WatchFolderMonitor::logTimeText(const QTime &time)
{
    const QLocale locale;
    // The locale's long time form is hours, minutes and seconds plus the
    // zone; the log shows it without the zone.
    const QString longFormat = locale.timeFormat(QLocale::LongFormat);
    QString format;
    bool quoted = false;
    for (const QChar c : longFormat) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        format.append(c);
    }
    return locale.toString(time, format.simplified());
}
