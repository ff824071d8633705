#pragma once
// Watches one source folder and sorts it again whenever new files arrive.
// Each batch of file events that holds a finished file (see InotifyWatcher)
// starts an ordinary engine run over the whole watched folder into the
// destination, with the options the watch was started with. The monitor
// keeps a small log of its own and two counters for the watch-folder sheet.
// It lives on the GUI thread; everything here is called there, except
// addLog().
//
// What a watch takes care of:
// - A batch that arrives while the engine is busy (a run or an undo) is
//   remembered and starts one more run when the engine is free again.
// - The files that a run of this watch has copied or moved (as its undo
//   manifest lists them) are passed over by its later runs, so that copying
//   with the rename policy never makes "name (1)", "name (2)" ... of the same
//   photo, but only while they still hold the bytes that were sorted: same
//   size, modification and change time and inode, and, when the run recorded
//   one, the same digest. A file that is written again, or replaced, counts
//   as new.
// - Files still being written are passed over by a run until they are closed.
//   A file that has not been seen closed since the watch began (it was there
//   when the watch started, or it turned up in a folder that appeared) is
//   passed over until its size and modification time have stayed the same
//   across the batch delay, and no writer holds it open; the watch then
//   looks again by itself.
// - A run is started only for files it will not pass over, and its line
//   counts only those.
// - A destination inside the watched folder is neither watched nor scanned.
// - The files already in the folder when the watch starts are sorted by the
//   watch's first run, once they have held still across the batch delay;
//   a run is over the whole folder anyway, so nothing waits for a new
//   arrival.
// - The destination must exist when the watch starts; the watch notes which
//   folder it is (device and inode). When it is gone before a run (renamed,
//   removed, or a drive unmounted, leaving a bare mount point), the watch
//   stops with "✗ The destination … is gone" instead of sorting into a new
//   folder at that path; when it went away during a run, the run's line
//   says that it stopped there, and the watch stops at once.
// - FILES PROCESSED counts the files the watch's runs placed, as the engine
//   counted them; after each run the log says what it checked and skipped.
// - A file whose kind the watch's options leave out is said once: the run
//   that met it counts it as left out, and the watch's later runs pass it
//   over (sidecars excepted, which may still go with a photo), until it is
//   removed or the watch starts again.

#include "Options.h"
#include "Records.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class InotifyWatcher;
class OrganizerEngine;
class QTimer;

// What the monitor needs of an engine: whether it is busy, a way to start a
// run, and word when a job has ended. The monitor's OrganizerEngine
// constructor makes one over the real engine; tests give their own.
class WatchEngine : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // False once the engine itself is gone; batches are then ignored.
    virtual bool isAvailable() const { return true; }
    // Whether a run or an undo is active, so that a start would be refused.
    virtual bool isBusy() const = 0;
    // Starts a run (see OrganizerEngine::startRun) into a destination that
    // must exist already (the run never creates it); false when refused.
    virtual bool startRun(const QStringList &sources, const QString &dest, const Options &options,
                          const QSet<QString> &passOver) = 0;
    // The path of the undo manifest the last run saved; empty when it saved
    // none, or when the engine does not say (the monitor then takes the
    // manifest that appeared in the destination during its run).
    virtual QString savedUndoManifest() const { return {}; }

    // What the last run did, as the engine counted it.
    struct RunResult {
        qint64 checked = 0;   // files the run considered (after its scan)
        qint64 placed = 0;    // files it copied or moved into place (in a dry run: planned)
        qint64 failed = 0;
        qint64 notSorted = 0; // links, special files, unreadable names
        qint64 leftOut = 0;   // files of a kind the options leave out
        bool cancelled = false;
        // Set when the engine refused the run as it began, before it looked
        // at any file (its destination was gone): the engine's line saying
        // why. Nothing was checked, sorted or cancelled then.
        QString refusal;
    };
    // The result of the last run; none when the engine does not say.
    virtual std::optional<RunResult> lastRunResult() const { return std::nullopt; }
    // Adds a line to the engine's activity log.
    virtual void log(const QString &line) { Q_UNUSED(line) }

signals:
    // A run or an undo has ended and its end has been published.
    void jobEnded();
};

class WatchFolderMonitor final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isWatching READ isWatching NOTIFY isWatchingChanged)
    Q_PROPERTY(QString watchedPath READ watchedPath NOTIFY watchedPathChanged)
    Q_PROPERTY(QString destPath READ destPath NOTIFY destPathChanged)
    Q_PROPERTY(qint64 filesProcessed READ filesProcessed NOTIFY filesProcessedChanged)
    Q_PROPERTY(QDateTime lastActivity READ lastActivity NOTIFY lastActivityChanged)
    Q_PROPERTY(QStringList log READ log NOTIFY logChanged)

public:
    // The monitor's log keeps the newest this many lines.
    static constexpr qsizetype maxLogLines = 100;
    // How long the events of one batch are collected.
    static constexpr int defaultLatencyMs = 2000;

    // Runs go to `engine`, which the monitor never keeps alive.
    explicit WatchFolderMonitor(OrganizerEngine *engine, QObject *parent = nullptr);
    // Runs go to `engine` (not owned; the monitor notices when it goes away).
    explicit WatchFolderMonitor(WatchEngine *engine, QObject *parent = nullptr);
    ~WatchFolderMonitor() override;

    // ---- Published state (GUI thread) ------------------------------------
    bool isWatching() const { return m_isWatching; }
    QString watchedPath() const { return m_watchedPath; }
    QString destPath() const { return m_destPath; }
    // Files the watch's runs have placed (copied or moved), summed over its
    // lifetime; a run adds its count when it ends.
    qint64 filesProcessed() const { return m_filesProcessed; }
    // Time of the last batch that started a run; invalid before the first.
    QDateTime lastActivity() const { return m_lastActivity; }
    // "[" local time "] " message, newest first, at most maxLogLines.
    QStringList log() const { return m_log; }
    // The options of the runs the watch starts; none before the first start.
    std::optional<Options> pendingOptions() const { return m_pendingOptions; }

    // ---- Watching (GUI thread) -------------------------------------------
    // Starts watching `folder` (and every folder below it); the runs go into
    // `dest` with `options`. Does nothing while watching. When the watch
    // cannot be set up (no such folder, no permission, system limits, the
    // destination is the folder itself or does not exist) the log gets a "✗" line that says why
    // and the monitor stays stopped. Returns whether it now watches.
    bool start(const QString &folder, const QString &dest, const Options &options);
    // Ends the watch at once: no event and no remembered batch starts a run
    // after it. A run already started goes on to its end. Logs
    // "Watch stopped." when a watch was active.
    void stop();

    // How long a batch collects events; takes effect at the next start.
    void setLatency(int milliseconds) { m_latencyMs = milliseconds; }
    int latency() const { return m_latencyMs; }

    // ---- Log ---------------------------------------------------------------
    // Adds one line on a later turn of the GUI thread's event loop (also when
    // called there). Any thread.
    void addLog(const QString &message);

    // The watcher of the current watch, for tests; null while stopped.
    InotifyWatcher *watcher() const;
    // How many files this watch counts as sorted (passed over by its runs).
    qsizetype sortedFileCount() const { return m_sorted.size(); }

    // The current time as the log shows it: the locale's time with seconds,
    // without a date or a zone.
    static QString logTimeText(const QTime &time);

signals:
    void isWatchingChanged(bool watching);
    void watchedPathChanged(const QString &path);
    void destPathChanged(const QString &path);
    void filesProcessedChanged(qint64 count);
    void lastActivityChanged(const QDateTime &when);
    void logChanged();

private:
    // What the monitor knows of a file when it looked at it.
    struct FileStamp {
        qint64 size = -1;
        qint64 modifiedMs = 0;
        qint64 changedMs = 0; // inode change time: set by every write and rename, never by a tool
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const FileStamp &other) const = default;
    };
    // A file this watch has sorted.
    struct SortedFile {
        FileStamp stamp;
        std::optional<QString> digest; // the SHA-256 the run recorded, when it equals the file's bytes
        bool renamed = false;          // renamed (as the watch saw) since it was stamped
    };
    // A file not seen closed since the watch began, as last looked at.
    struct Unsettled {
        FileStamp stamp;
        qint64 seenMs = 0;  // when `stamp` was first seen
        bool seen = false;  // whether it has been looked at yet
    };
    // A change seen while a run of this watch was active, replayed onto what
    // the run turns out to have sorted.
    struct Change {
        enum class Kind { written, removed, moved } kind;
        QString path;
        QString to;
        bool isFolder = false;
    };

    void appendWatchLog(const QString &message);
    void handleWatchEvents(const QStringList &paths);
    void onFileWritten(const QString &path);
    void onPathRemoved(const QString &path, bool isFolder);
    void onPathMoved(const QString &from, const QString &to, bool isFolder);
    void onFolderNotWatched(const QString &path, const QString &reason);
    void onWatchLost(const QString &reason);
    void onJobEnded();
    void startRemembered();
    // Adds files that are now still to those the next run of this watch
    // sorts, and starts that run when the engine is free.
    void rememberForNextRun(const QStringList &ready);
    // Whether the destination is still the folder noted at the start.
    bool destinationIsTheNotedFolder() const;
    // The same; when it is not, stops the watch and says so in both logs
    // (`afterRun`: after a run of the watch, which may have sorted files).
    bool destinationStillThere(bool afterRun = false);
    // The run's line; `destinationGone`: the destination went away while it
    // ran, which stopped it part way.
    void logRunResult(const WatchEngine::RunResult &result, bool destinationGone);
    // The engine refused the watch's run as it began: says so (never as a
    // cancelled run), and what the run was for waits for the next one.
    void runNotStarted(const QString &refusal);

    // The paths of `paths` that hold a file (links followed) this watch has
    // not sorted yet, each once.
    QStringList newFiles(const QStringList &paths);
    enum class RunStart {
        started,
        nothingToSort, // every file it would be for is passed over; no run
        refused,       // the destination is gone, or the engine is busy
    };
    // Starts the run for `files` (new files of one or more batches) and
    // says what it is for, counting only the files it will not pass over.
    RunStart startRunFor(const QStringList &files);
    void learnSortedFiles();
    std::optional<UndoManifest> ownRunManifest();
    void apply(const Change &change);
    void record(const Change &change);
    void validateSorted();
    void clearWatch();
    // Whether `path` still holds what this watch sorted there (with
    // `withDigest`, its bytes are compared too when a digest is known).
    bool stillSorted(const QString &path, bool withDigest) const;
    // The files of the watched tree as the watch begins, all unsettled.
    void noteFilesPresentAtStart();
    // Looks at every unsettled file: those that stayed the same across the
    // batch delay become settled; the others are returned (to be passed
    // over) and a later look is scheduled.
    QSet<QString> holdUnsettled();
    void recheckUnsettled();
    // Notes the files of the run that just ended that it left where they
    // are because they changed within the last minute and their writer
    // could not be told (another account's files): none is closed again, so
    // no event would bring them back. They are sorted by a run of their own
    // once that minute has passed (lookAgain()).
    void noteLeftForLater(const QStringList &files);
    void lookAgain();

    static std::optional<FileStamp> stampOf(const QString &path);
    static QByteArray newestManifestBytes(const QString &dest);

    // Published state.
    bool m_isWatching = false;
    QString m_watchedPath;
    QString m_destPath;
    qint64 m_filesProcessed = 0;
    QDateTime m_lastActivity;
    QStringList m_log;
    std::optional<Options> m_pendingOptions;

    QPointer<WatchEngine> m_engine;
    InotifyWatcher *m_watcher = nullptr;
    int m_latencyMs = defaultLatencyMs;
    // The destination's path inside the watched tree; empty when outside.
    QString m_excluded;
    // The destination folder as the watch began (links followed).
    quint64 m_destDevice = 0;
    quint64 m_destInode = 0;
    // Files that were in the folder when the watch began and are not sorted
    // yet; their run says so.
    QSet<QString> m_presentAtStart;

    // Files this watch has sorted, valid for the folder and destination of
    // m_sortedFor; kept over a stop so that a restart does not sort them again.
    QHash<QString, SortedFile> m_sorted;
    // Files of the watched tree not seen closed since the watch began.
    QHash<QString, Unsettled> m_unsettled;
    // Files seen closed, or seen unchanged across the batch delay, since the
    // watch began.
    QSet<QString> m_settled;
    // Unsettled files a run passed over; looked at again by m_recheck.
    QSet<QString> m_held;
    QTimer *m_recheck = nullptr;
    // Files a run left as maybe still being written (noteLeftForLater()),
    // looked at again by m_lookAgain until their last change is a minute old.
    QSet<QString> m_leftForLater;
    QTimer *m_lookAgain = nullptr;
    QElapsedTimer m_clock;
    QString m_sortedFor;
    // Files of a kind the options leave out that a run of this watch has
    // already counted; passed over by its later runs.
    QSet<QString> m_leftOutSaid;
    // New files of batches that came while the engine was busy.
    QStringList m_remembered;
    bool m_rememberedQueued = false;
    // A run of this watch is active: what it started from and what changed.
    bool m_ownRunActive = false;
    bool m_ownRunDry = false;
    QString m_ownRunDest;
    QString m_ownRunSource;
    QStringList m_manifestsBefore; // the manifest names in the destination when the run began
    QList<Change> m_changesDuringRun;
    QStringList m_ownRunFiles;      // the new files it was started for
    QSet<QString> m_ownRunWereThere; // the files there at the watch's start it is for
    QSet<QString> m_ownRunLeftOut;   // those of both whose kind the options leave out
};
