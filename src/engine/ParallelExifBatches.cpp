#include "ParallelExifBatches.h"

#include <QMutex>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

struct Chunk {
    QStringList files;
    bool isVideo = false;
    bool finished = false;                 // read, or passed over on a cancel
    std::optional<BatchExifResult> result; // set once the chunk has been read
};

void appendChunks(std::vector<Chunk> &chunks, const QStringList &files, bool isVideo, qsizetype chunkSize)
{
    for (qsizetype start = 0; start < files.size(); start += chunkSize)
        chunks.push_back(Chunk{files.mid(start, chunkSize), isVideo, false, std::nullopt});
}

// The merged maps, filled chunk by chunk in list order as soon as a chunk and
// all before it have finished, so that only the chunks still out of order
// hold maps of their own.
class OrderedMerge
{
public:
    explicit OrderedMerge(std::vector<Chunk> &chunks) : m_chunks(chunks) {}

    // Takes in every finished chunk from the first not yet merged on.
    void mergeFinished()
    {
        while (m_next < m_chunks.size() && m_chunks[m_next].finished) {
            Chunk &chunk = m_chunks[m_next++];
            if (chunk.result)
                mergeInto(*chunk.result);
            chunk.result.reset();
            chunk.files.clear();
        }
    }

    BatchExifResult take() { return std::move(m_merged); }

private:
    void mergeInto(const BatchExifResult &part)
    {
        for (auto it = part.dates.cbegin(); it != part.dates.cend(); ++it)
            m_merged.dates.insert(it.key(), it.value());
        for (auto it = part.cameras.cbegin(); it != part.cameras.cend(); ++it)
            m_merged.cameras.insert(it.key(), m_cameraNames.share(it.value()));
    }

    std::vector<Chunk> &m_chunks;
    std::size_t m_next = 0;
    BatchExifResult m_merged;
    SharedTexts m_cameraNames; // one text per camera across all chunks
};

} // namespace

BatchExifResult readExifBatchesInParallel(const ParallelExifRequest &request,
                                          const std::function<bool()> &isCancelled,
                                          const std::function<void(qint64 done, qint64 total)> &progress,
                                          const ExifToolJSONRunner &runner)
{
    const qsizetype chunkSize = std::max(1, request.chunkSize);
    std::vector<Chunk> chunks;
    appendChunks(chunks, request.images, false, chunkSize);
    appendChunks(chunks, request.videos, true, chunkSize);
    if (chunks.empty())
        return {};

    const qint64 total = request.images.size() + request.videos.size();
    const int processes = request.maxProcesses > 0 ? request.maxProcesses : std::max(1, QThread::idealThreadCount());

    QMutex mutex;
    // Guarded by `mutex`: files handled so far, both lists together; the
    // merge with the `finished` and `result` fields of every chunk.
    qint64 done = 0;
    OrderedMerge merge(chunks);

    const auto readChunk = [&](Chunk &chunk) {
        if (isCancelled && isCancelled()) {
            QMutexLocker lock(&mutex);
            chunk.finished = true;
            merge.mergeFinished();
            return;
        }
        BatchExifResult result = batchReadExifTool(chunk.files, chunk.isVideo, int(chunk.files.size()),
                                                   request.timeoutSeconds, {}, {}, runner);
        QMutexLocker lock(&mutex);
        const qsizetype count = chunk.files.size();
        chunk.result = std::move(result);
        chunk.finished = true;
        merge.mergeFinished();
        done += count;
        // Reported under the lock, so that counts arrive in increasing order.
        if (progress)
            progress(done, total);
    };

    if (processes == 1 || chunks.size() == 1) {
        for (Chunk &chunk : chunks)
            readChunk(chunk);
    } else {
        // Chunks are handed out in list order; each pool thread starts its
        // ExifTool process itself and waits for it.
        QThreadPool pool;
        pool.setMaxThreadCount(int(std::min<qsizetype>(processes, qsizetype(chunks.size()))));
        for (Chunk &chunk : chunks)
            pool.start([&readChunk, &chunk] { readChunk(chunk); });
        pool.waitForDone();
    }
    return merge.take();
}
