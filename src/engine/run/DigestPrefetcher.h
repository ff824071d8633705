#pragma once
// Hashes the files of a run ahead of the per-file loop on a thread pool, so
// that the SHA-256 of each source is ready (or nearly) when its decision
// asks for it, instead of being taken one file after another on the run's
// thread.
//
// Threads: one thread (the run's) makes, asks and destroys the prefetcher;
// only the hashing itself runs on the pool. The pool and the file list must
// outlive it.

#include "Records.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <atomic>
#include <deque>
#include <optional>

class QThreadPool;

class DigestPrefetcher
{
public:
    // Hashes the files of `files` in this order on `pool`, at most
    // `lookahead` files ahead of the one asked for last. The list is read
    // where it stands, not copied: a run's list holds every file.
    DigestPrefetcher(const QList<TaggedFile> &files, QThreadPool &pool, qsizetype lookahead);
    // Waits for the hashes still running (files not yet started are dropped).
    ~DigestPrefetcher();
    DigestPrefetcher(const DigestPrefetcher &) = delete;
    DigestPrefetcher &operator=(const DigestPrefetcher &) = delete;

    // The digest of `path`, the next path of the list: waits for its hash
    // (64 hex digits, as sha256OfFile() gives it). Nothing when
    // the file cannot be read. A path that is not the next one (the caller
    // passed a file over) moves the cursor forward to it when it is further
    // down the list; a path not found there is hashed on the calling thread.
    // Each path of the list is taken at most once. Not thread-safe: the
    // thread that made the prefetcher calls it.
    std::optional<QString> take(const QString &path);
    // The index of the next path that may be taken: the paths before it are
    // never read again.
    qsizetype nextIndex() const { return m_next; }

private:
    void submitUpTo(qsizetype end);

    const QList<TaggedFile> &m_files;
    QThreadPool &m_pool;
    const qsizetype m_lookahead;
    qsizetype m_next = 0;      // index of the next path to be taken
    qsizetype m_submitted = 0; // paths [m_next, m_submitted) have a future
    std::deque<QFuture<std::optional<QString>>> m_futures; // one per path in [m_next, m_submitted)
    std::atomic<bool> m_stopping{false};
};
