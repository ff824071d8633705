#include "DigestPrefetcher.h"

#include "FileHash.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

DigestPrefetcher::DigestPrefetcher(const QList<TaggedFile> &files, QThreadPool &pool, qsizetype lookahead)
    : m_files(files), m_pool(pool), m_lookahead(std::max<qsizetype>(1, lookahead))
{
}

DigestPrefetcher::~DigestPrefetcher()
{
    m_stopping.store(true, std::memory_order_release);
    for (QFuture<std::optional<QString>> &future : m_futures)
        future.waitForFinished();
}

void DigestPrefetcher::submitUpTo(qsizetype end)
{
    end = std::min(end, m_files.size());
    for (; m_submitted < end; ++m_submitted) {
        m_futures.push_back(QtConcurrent::run(&m_pool, [this, path = m_files.at(m_submitted).url]() -> std::optional<QString> {
            if (m_stopping.load(std::memory_order_acquire))
                return std::nullopt;
            return sha256OfFile(path);
        }));
    }
}

std::optional<QString> DigestPrefetcher::take(const QString &path)
{
    // Find the path at or after the cursor; a few files passed over in
    // between are skipped (their hashes, already started, are discarded).
    qsizetype index = -1;
    for (qsizetype i = m_next; i < m_files.size() && i < m_next + m_lookahead + 1; ++i) {
        if (m_files.at(i).url == path) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return sha256OfFile(path);

    submitUpTo(index + 1);
    while (m_next < index) {
        m_futures.front().waitForFinished();
        m_futures.pop_front();
        ++m_next;
    }
    QFuture<std::optional<QString>> future = m_futures.front();
    m_futures.pop_front();
    ++m_next;
    // Keep the pool busy with the files that come next before waiting.
    submitUpTo(m_next + m_lookahead);
    return future.result();
}
