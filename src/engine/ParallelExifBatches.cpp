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
    std::optional<BatchExifResult> result; // set once the chunk has been read
};

void appendChunks(std::vector<Chunk> &chunks, const QStringList &files, bool isVideo, qsizetype chunkSize)
{
    for (qsizetype start = 0; start < files.size(); start += chunkSize)
        chunks.push_back(Chunk{files.mid(start, chunkSize), isVideo, std::nullopt});
}

void mergeInto(BatchExifResult &target, const BatchExifResult &part)
{
    for (auto it = part.dates.cbegin(); it != part.dates.cend(); ++it)
        target.dates.insert(it.key(), it.value());
    for (auto it = part.cameras.cbegin(); it != part.cameras.cend(); ++it)
        target.cameras.insert(it.key(), it.value());
}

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
    // Guarded by `mutex`: files handled so far, both lists together.
    qint64 done = 0;

    const auto readChunk = [&](Chunk &chunk) {
        if (isCancelled && isCancelled())
            return;
        BatchExifResult result = batchReadExifTool(chunk.files, chunk.isVideo, int(chunk.files.size()),
                                                   request.timeoutSeconds, {}, {}, runner);
        QMutexLocker lock(&mutex);
        chunk.result = std::move(result);
        done += chunk.files.size();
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

    BatchExifResult merged;
    for (const Chunk &chunk : chunks) {
        if (chunk.result)
            mergeInto(merged, *chunk.result);
    }
    return merged;
}
