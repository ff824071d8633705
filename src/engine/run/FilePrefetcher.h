#pragma once
// Reads something of each file of a run ahead of the per-file loop on a
// thread pool (a digest, a file's own date evidence), so that it is ready
// (or nearly) when the file's decision asks for it, instead of being read one
// file after another on the run's thread.
//
// Threads: one thread (the run's) makes, asks and destroys the prefetcher;
// only `work` runs on the pool, and must be safe to run there for several
// files at once. The pool and the file list must outlive the prefetcher.

#include "Records.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <optional>

template <typename T>
class FilePrefetcher
{
public:
    using Work = std::function<std::optional<T>(const QString &path)>;

    // Reads the files of `files` in this order on `pool`, at most
    // `lookahead` files ahead of the one asked for last. The list is read
    // where it stands, not copied: a run's list holds every file.
    FilePrefetcher(const QList<TaggedFile> &files, QThreadPool &pool, qsizetype lookahead, Work work)
        : m_files(files), m_pool(pool), m_lookahead(std::max<qsizetype>(1, lookahead)), m_work(std::move(work))
    {
    }
    // Waits for the reads still running (files not yet started are dropped).
    ~FilePrefetcher()
    {
        m_stopping.store(true, std::memory_order_release);
        for (QFuture<std::optional<T>> &future : m_futures)
            future.waitForFinished();
    }
    FilePrefetcher(const FilePrefetcher &) = delete;
    FilePrefetcher &operator=(const FilePrefetcher &) = delete;

    // What `work` gave for `path`, the next path of the list: waits for it.
    // A path that is not the next one (the caller passed a file over) moves
    // the cursor forward to it when it is further down the list; a path not
    // found there is read on the calling thread. Each path of the list is
    // taken at most once.
    std::optional<T> take(const QString &path)
    {
        // Find the path at or after the cursor; a few files passed over in
        // between are skipped (their reads, already started, are discarded).
        qsizetype index = -1;
        for (qsizetype i = m_next; i < m_files.size() && i < m_next + m_lookahead + 1; ++i) {
            if (m_files.at(i).url == path) {
                index = i;
                break;
            }
        }
        if (index < 0)
            return m_work(path);

        submitUpTo(index + 1);
        while (m_next < index) {
            m_futures.front().waitForFinished();
            m_futures.pop_front();
            ++m_next;
        }
        QFuture<std::optional<T>> future = m_futures.front();
        m_futures.pop_front();
        ++m_next;
        // Keep the pool busy with the files that come next before waiting.
        submitUpTo(m_next + m_lookahead);
        return future.result();
    }

    // The index of the next path that may be taken: the paths before it are
    // never read again.
    qsizetype nextIndex() const { return m_next; }

private:
    void submitUpTo(qsizetype end)
    {
        end = std::min(end, m_files.size());
        for (; m_submitted < end; ++m_submitted) {
            m_futures.push_back(QtConcurrent::run(&m_pool, [this, path = m_files.at(m_submitted).url]() -> std::optional<T> {
                if (m_stopping.load(std::memory_order_acquire))
                    return std::nullopt;
                return m_work(path);
            }));
        }
    }

    const QList<TaggedFile> &m_files;
    QThreadPool &m_pool;
    const qsizetype m_lookahead;
    const Work m_work;
    qsizetype m_next = 0;      // index of the next path to be taken
    qsizetype m_submitted = 0; // paths [m_next, m_submitted) have a future
    std::deque<QFuture<std::optional<T>>> m_futures; // one per path in [m_next, m_submitted)
    std::atomic<bool> m_stopping{false};
};
