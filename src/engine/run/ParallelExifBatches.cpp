#include "ParallelExifBatches.h"

#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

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

// The merged maps, filled chunk by chunk in list order.
class OrderedMerge
{
public:
    explicit OrderedMerge(qsizetype files)
    {
        m_merged.dates.reserve(files);
        m_merged.cameras.reserve(files);
    }

    void add(const BatchExifResult &part)
    {
        for (auto it = part.dates.cbegin(); it != part.dates.cend(); ++it)
            m_merged.dates.insert(it.key(), it.value());
        for (auto it = part.cameras.cbegin(); it != part.cameras.cend(); ++it)
            m_merged.cameras.insert(it.key(), m_cameraNames.share(it.value()));
        m_merged.unreadFiles += part.unreadFiles;
    }

    BatchExifResult take() { return std::move(m_merged); }

private:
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
    OrderedMerge merge(total);

    QMutex mutex;
    QWaitCondition chunkFinished;
    // Guarded by `mutex`: files handled so far, both lists together; the
    // `finished` and `result` fields of every chunk.
    qint64 done = 0;

    const auto readChunk = [&](Chunk &chunk) {
        std::optional<BatchExifResult> result;
        if (!isCancelled || !isCancelled())
            result = batchReadExifTool(chunk.files, chunk.isVideo, int(chunk.files.size()), request.timeoutSeconds,
                                       isCancelled, {}, runner);
        QMutexLocker lock(&mutex);
        chunk.finished = true;
        if (result) {
            chunk.result = std::move(result);
            done += chunk.files.size();
            // Reported under the lock, so that counts arrive in increasing order.
            if (progress)
                progress(done, total);
        }
        chunkFinished.wakeAll();
    };

    if (processes == 1 || chunks.size() == 1) {
        for (Chunk &chunk : chunks) {
            readChunk(chunk);
            if (chunk.result)
                merge.add(*chunk.result);
            chunk.result.reset();
        }
        return merge.take();
    }

    // Chunks are handed out in list order; each pool thread starts its
    // ExifTool process itself and waits for it. This thread merges each
    // chunk as soon as it and every chunk before it have finished, so the
    // merged maps are made here and only the chunks still out of order hold
    // maps of their own.
    QThreadPool pool;
    pool.setMaxThreadCount(int(std::min<qsizetype>(processes, qsizetype(chunks.size()))));
    for (Chunk &chunk : chunks)
        pool.start([&readChunk, &chunk] { readChunk(chunk); });
    for (Chunk &chunk : chunks) {
        std::optional<BatchExifResult> part;
        {
            QMutexLocker lock(&mutex);
            while (!chunk.finished)
                chunkFinished.wait(&mutex);
            part = std::move(chunk.result);
            chunk.result.reset();
        }
        if (part)
            merge.add(*part);
    }
    pool.waitForDone();
    return merge.take();
}
