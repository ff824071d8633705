#pragma once
// Watches a folder tree with inotify, read through a socket notifier on the
// thread that owns the watcher. Every folder below the root carries its own
// watch; folders that appear later are watched at once and scanned once, so
// files that landed in them before their watch stood are not missed.
//
// Only finished files count: a completed write (the writer closed the file)
// and an item moved in. Opening, reading and writing without closing are
// never reported as new files; files that have been created or written to
// but not closed yet are kept in filesBeingWritten() instead.
//
// Paths are collected into batches: the first path of a batch starts a
// single-shot timer (the latency), and when it fires the batch's paths go
// out in one batchReady(), each once, in the order they first came. Deleted
// and moved-away paths are part of a batch too; whoever handles the batch
// decides what still exists.
//
// Hidden items (names beginning with ".") are neither watched nor reported,
// and neither is an excluded folder with everything under it.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class QSocketNotifier;

class InotifyWatcher final : public QObject
{
    Q_OBJECT

public:
    static constexpr int defaultLatencyMs = 2000;

    explicit InotifyWatcher(QObject *parent = nullptr);
    ~InotifyWatcher() override;

    // How long a batch collects paths after its first one; takes effect for
    // the next batch.
    void setLatency(int milliseconds);
    int latency() const { return m_latencyMs; }

    // A folder inside the tree that is neither watched nor reported, with
    // everything under it; empty for none. Set it before start().
    void setExcludedFolder(const QString &path) { m_excluded = path; }
    QString excludedFolder() const { return m_excluded; }

    // Starts watching `root` (a path without trailing slash) and every folder
    // below it. On failure nothing is watched, false is returned and `error`
    // says why in a few words ("permission denied"). A subfolder that cannot
    // be watched for want of permission is reported through
    // folderNotWatched() once the watch stands. Stops a previous watch first.
    bool start(const QString &root, QString *error = nullptr);
    // Ends the watch: no event, batch or signal follows. Safe to call twice.
    void stop();
    bool isActive() const { return m_fd >= 0; }
    QString root() const { return m_root; }

    qsizetype watchedFolderCount() const { return m_paths.size(); }
    // Files created or written to whose writer has not closed them yet.
    QSet<QString> filesBeingWritten() const { return m_beingWritten; }
    // Whether a batch is collecting (its timer runs).
    bool batchPending() const { return m_batchTimer.isActive(); }

    // Handles every event queued now. The notifier calls this; tests call it
    // to handle the events of what they just did without waiting.
    void readEvents();
    // Hands out the collecting batch now, as its timer would.
    void flushBatch();

    // The text for an errno value of inotify_init1() or inotify_add_watch().
    static QString errorText(int error);

signals:
    // The paths of one batch (see above).
    void batchReady(const QStringList &paths);
    // New content stands at `path`: a completed write, or a file moved in
    // from outside the tree.
    void fileWritten(const QString &path);
    // `path` was deleted or moved out of the tree.
    void pathRemoved(const QString &path, bool isFolder);
    // `from` was renamed to `to` inside the tree.
    void pathMoved(const QString &from, const QString &to, bool isFolder);
    // A folder that is not watched (permission, system limits); the rest of
    // the tree still is.
    void folderNotWatched(const QString &path, const QString &reason);
    // The root went away (deleted, moved, unmounted). The watcher has
    // stopped before this is sent.
    void watchLost(const QString &reason);

private:
    struct PendingMove;
    struct TreeProblem {
        QString path;
        int error = 0;
    };

    bool isIgnored(const QString &path, const QString &name) const;
    // Watches `folder` and every folder below it. With `report`, every file
    // found goes into the batch. The folders that could not be watched go
    // into `problems` (`folder` itself first); a system limit ends the walk.
    void watchTree(const QString &folder, bool report, QList<TreeProblem> *problems);
    // watchTree() for a folder that appeared while watching, reporting its
    // files and every folder that could not be watched.
    void watchNewFolder(const QString &folder);
    void reportProblems(const QList<TreeProblem> &problems);
    void unwatchTree(const QString &folder);
    void handleEvent(int wd, quint32 mask, quint32 cookie, const QByteArray &rawName);
    // The steps of handleEvent(): an event about the watched root itself
    // (true when it ended the watch), a name moved in (the other half of a
    // pending move, or a new arrival), and any other change of a name.
    bool handleRootEvent(quint32 mask);
    void handleMovedTo(const QString &path, quint32 cookie, bool isFolder);
    void handleChange(const QString &path, quint32 mask, quint32 cookie, bool isFolder);
    void settleMove();
    void addToBatch(const QString &path);
    void removeBeingWritten(const QString &path, bool isFolder);
    void lose(const QString &reason);

    int m_fd = -1;
    int m_rootWd = -1;
    QString m_root;
    QString m_excluded;
    int m_latencyMs = defaultLatencyMs;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QHash<int, QString> m_paths; // watch descriptor -> folder path
    QSet<QString> m_beingWritten;
    QStringList m_batch;
    QSet<QString> m_batchSet;
    QTimer m_batchTimer;
    std::unique_ptr<PendingMove> m_pendingMove; // a move-from waiting for its move-to
};
