#include "ParallelExifBatches.h"

#include "FileOperations.h"

#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <algorithm>
#include <optional>
#include <vector>

BatchExifResult readExifBatchesInParallel(const ParallelExifRequest &request,
                                          const std::function<bool()> &isCancelled,
                                          const std::function<void(qint64 done, qint64 total)> &progress,
                                          const ExifToolJSONRunner &runner)
{
    // The same reads as a run's, waited for at once: the chunks are merged
    // in list order as each comes in.
    ExifReadAhead reads(request, isCancelled, progress, runner);
    BatchExifResult maps;
    reads.finish(maps);
    return maps;
}

QStringList exifTimeOutLines(const BatchExifResult &result, qsizetype mostLines)
{
    QStringList lines;
    for (const BatchExifResult::TimeOut &timeOut : result.timeOuts) {
        if (lines.size() == mostLines) {
            lines.append(QStringLiteral("⚠ ExifTool was stuck on %1 more file(s) as well")
                             .arg(result.timeOuts.size() - mostLines));
            break;
        }
        lines.append(QStringLiteral("⚠ ExifTool was stuck on %1; gave up on it after %2 s, and the rest of its "
                                    "batch was read without it")
                         .arg(timeOut.path)
                         .arg(qRound64(timeOut.waitedSeconds)));
    }
    return lines;
}

namespace {

// Opens the file at `path` for ExifTool in its source folder as the run
// opened it: never through a link at its name or on the way, never waiting
// on a pipe. -1 when that cannot be done.
ExifToolFileOpener openerIn(const std::shared_ptr<const RunRoots> &roots)
{
    if (!roots)
        return {};
    return [roots](const QString &path) {
        int fd = -1;
        const bool reached = readInSourceFolder(roots, path, [&] {
            if (FileOperations::current().openForReading(path, fd) != 0)
                fd = -1;
        });
        if (!reached && fd >= 0) {
            FileOperations::current().close(fd);
            fd = -1;
        }
        return fd;
    };
}

} // namespace

struct ExifReadAhead::Chunk {
    QStringList files;
    bool isVideo = false;
    bool finished = false;                 // guarded by m_mutex: read, or passed over on a cancel
    bool merged = false;                   // the owner's thread only
    std::optional<BatchExifResult> result; // guarded by m_mutex: set once read
};

ExifReadAhead::ExifReadAhead(const ParallelExifRequest &request, std::function<bool()> isCancelled,
                             std::function<void(qint64, qint64)> progress, const ExifToolJSONRunner &runner)
    : m_isCancelled(std::move(isCancelled)), m_progress(std::move(progress)), m_runner(runner),
      m_opener(openerIn(request.roots)), m_timeoutSeconds(request.timeoutSeconds), m_total(request.images.size() + request.videos.size())
{
    m_chunkSize = std::max(1, request.chunkSize);
    for (const bool isVideo : {false, true}) {
        const QStringList &files = isVideo ? request.videos : request.images;
        for (qsizetype start = 0; start < files.size(); start += m_chunkSize) {
            auto chunk = std::make_unique<Chunk>();
            chunk->files = files.mid(start, m_chunkSize);
            chunk->isVideo = isVideo;
            m_chunks.push_back(std::move(chunk));
        }
        if (!isVideo)
            m_imageChunks = qsizetype(m_chunks.size());
    }
    const int processes = request.maxProcesses > 0 ? request.maxProcesses : std::max(1, QThread::idealThreadCount());
    m_pool.setMaxThreadCount(int(std::clamp<qsizetype>(qsizetype(m_chunks.size()), 1, processes)));
    // Chunks start in list order, so the first files' readings come first.
    for (const std::unique_ptr<Chunk> &chunk : m_chunks)
        m_pool.start([this, item = chunk.get()] { read(*item); });
}

ExifReadAhead::~ExifReadAhead()
{
    m_pool.waitForDone();
}

void ExifReadAhead::read(Chunk &chunk)
{
    std::optional<BatchExifResult> result;
    if (!m_isCancelled || !m_isCancelled())
        result = batchReadExifTool(chunk.files, chunk.isVideo, int(chunk.files.size()), m_timeoutSeconds,
                                   m_isCancelled, {}, m_runner, m_opener);
    QMutexLocker lock(&m_mutex);
    chunk.finished = true;
    if (result) {
        chunk.result = std::move(result);
        m_done += chunk.files.size();
        // Reported under the lock, so that counts arrive in increasing order.
        if (m_progress)
            m_progress(m_done, m_total);
    }
    m_chunkFinished.wakeAll();
}

// Chunks hold distinct paths, so the maps do not depend on the order in
// which chunks are merged.
void ExifReadAhead::mergeLocked(BatchExifResult &maps)
{
    for (const std::unique_ptr<Chunk> &chunk : m_chunks) {
        if (!chunk->merged && chunk->finished)
            mergeChunkLocked(*chunk, maps);
    }
}

void ExifReadAhead::mergeChunkLocked(Chunk &chunk, BatchExifResult &maps)
{
    if (m_merged == 0 && maps.dates.isEmpty()) {
        maps.dates.reserve(m_total);
        maps.cameras.reserve(m_total);
    }
    chunk.merged = true;
    ++m_merged;
    if (!chunk.result)
        return;
    const BatchExifResult &part = *chunk.result;
    for (auto it = part.dates.cbegin(); it != part.dates.cend(); ++it)
        maps.dates.insert(it.key(), it.value());
    for (auto it = part.cameras.cbegin(); it != part.cameras.cend(); ++it)
        maps.cameras.insert(it.key(), m_cameraNames.share(it.value()));
    maps.unreadFiles += part.unreadFiles;
    maps.timeOuts += part.timeOuts;
    chunk.result.reset();
}

qsizetype ExifReadAhead::chunkOf(qsizetype index, bool isVideo) const
{
    return (isVideo ? m_imageChunks : 0) + index / m_chunkSize;
}

void ExifReadAhead::waitFor(qsizetype chunk, BatchExifResult &maps)
{
    QMutexLocker lock(&m_mutex);
    if (chunk >= 0 && chunk < qsizetype(m_chunks.size())) {
        while (!m_chunks.at(chunk)->finished)
            m_chunkFinished.wait(&m_mutex);
    }
    mergeLocked(maps);
}

void ExifReadAhead::mergeFinished(BatchExifResult &maps)
{
    if (done())
        return;
    QMutexLocker lock(&m_mutex);
    mergeLocked(maps);
}

void ExifReadAhead::finish(BatchExifResult &maps)
{
    // Each chunk is merged as soon as it is in, and its own maps freed: the
    // readers then reuse that room for the next chunks instead of holding
    // the readings of every chunk still to come at once. The chunks not
    // merged yet go in list order, so a later reading of a path replaces an
    // earlier one as in a sequential read.
    QMutexLocker lock(&m_mutex);
    for (const std::unique_ptr<Chunk> &chunk : m_chunks) {
        while (!chunk->finished)
            m_chunkFinished.wait(&m_mutex);
        if (!chunk->merged)
            mergeChunkLocked(*chunk, maps);
    }
}
