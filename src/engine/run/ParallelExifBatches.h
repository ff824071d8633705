#pragma once
// The run's ExifTool reads: the image list and the video list are cut into
// chunks and the chunks run on several ExifTool processes at once. The
// result is what reading the two lists one chunk after another would give:
// the same maps, progress counted per list and summed, and a cancellation
// test asked before every chunk.

#include "ExifToolBatch.h"
#include "RunFolders.h"

#include <QMutex>
#include <QStringList>
#include <QThreadPool>
#include <QWaitCondition>

#include <functional>
#include <memory>
#include <vector>

struct ParallelExifRequest {
    QStringList images;           // read with the image tags
    QStringList videos;           // read with the video tags
    int chunkSize = 200;          // files per ExifTool process (at least 1)
    double timeoutSeconds = 30;   // per process
    int maxProcesses = 0;         // processes at once; 0 means the number of cores
    // The run's open folders: with them, each file is opened for ExifTool
    // in its source folder as the run opened it (readInSourceFolder()),
    // never through a link on the way; a file whose folder cannot be
    // reached so gets no reading. Without them, where its path leads.
    std::shared_ptr<const RunRoots> roots;
};

// Reads both lists and returns the merged maps (images first, then videos,
// chunks in list order, so a later entry for a path replaces an earlier one
// exactly as in a sequential read).
//
// `isCancelled` (when given) is asked before each chunk starts; once it is
// true no further chunk starts, and the chunks already read are merged as
// usual. After each chunk `progress` (when given) is told the number of
// files handled so far in both lists together and the total of both lists;
// the calls are made one at a time, with strictly increasing counts. A chunk
// that yields nothing still counts as handled. `runner` defaults to the
// ExifTool runner, which also stops a running tool once `isCancelled` is
// true. Returns when every started chunk has finished. A chunk is read as
// batchReadExifTool() reads one: only regular files reach ExifTool, and a
// chunk whose process fails or times out is narrowed down to the file it
// failed on (each retry first asks `isCancelled`), so only the files ExifTool
// cannot get through add nothing to the maps and count in unreadFiles (the
// files it was stuck on until the time limit also in timeOuts); the call
// itself never fails.
//
// Threads: the call blocks its caller, which merges the chunks.
// `isCancelled` and `runner` are called on the threads of a pool made for
// this call, several at a time when more than one process may run, and
// `progress` on those threads too, one call at a time (under a lock, so it
// must not wait for the caller); all three must therefore be thread-safe.
BatchExifResult readExifBatchesInParallel(const ParallelExifRequest &request,
                                          const std::function<bool()> &isCancelled = {},
                                          const std::function<void(qint64 done, qint64 total)> &progress = {},
                                          const ExifToolJSONRunner &runner = {});

// The log lines of the files ExifTool was stuck on: one line per file, naming
// it and the time waited for it, at most `mostLines` of them and then one line
// with the number of the others.
QStringList exifTimeOutLines(const BatchExifResult &result, qsizetype mostLines = 20);

// The same reads, made in the background while the run goes on: the chunks
// start at once on a pool of their own, and the caller merges each chunk
// into its maps when it needs one of the chunk's files (waitFor()) or when
// it looks in passing (mergeFinished()). A file's readings are in the maps
// once waitFor() of it has returned. The maps end up as
// readExifBatchesInParallel() gives them. Threads: `isCancelled`,
// `progress` and `runner` as there (called on the pool's threads); every
// member function is called from one thread, the one that owns the maps.
class ExifReadAhead
{
public:
    ExifReadAhead(const ParallelExifRequest &request, std::function<bool()> isCancelled,
                  std::function<void(qint64 done, qint64 total)> progress, const ExifToolJSONRunner &runner = {});
    // Waits for the chunks still being read.
    ~ExifReadAhead();
    ExifReadAhead(const ExifReadAhead &) = delete;
    ExifReadAhead &operator=(const ExifReadAhead &) = delete;

    // The chunk that reads the request's image `index` (videos: false) or
    // video `index` (true).
    qsizetype chunkOf(qsizetype index, bool isVideo) const;
    // Waits until chunk `chunk` (none when negative) has been read and
    // merges every chunk read so far into `maps`.
    void waitFor(qsizetype chunk, BatchExifResult &maps);
    // Merges the chunks read so far without waiting.
    void mergeFinished(BatchExifResult &maps);
    // Waits for every chunk and merges them.
    void finish(BatchExifResult &maps);
    // Whether every chunk has been merged.
    bool done() const { return m_merged == qsizetype(m_chunks.size()); }

private:
    struct Chunk;
    void read(Chunk &chunk);
    // Merges every chunk read and not merged yet, in list order.
    void mergeLocked(BatchExifResult &maps);
    void mergeChunkLocked(Chunk &chunk, BatchExifResult &maps);

    std::vector<std::unique_ptr<Chunk>> m_chunks;
    qsizetype m_chunkSize = 1;
    qsizetype m_imageChunks = 0;
    const std::function<bool()> m_isCancelled;
    const std::function<void(qint64, qint64)> m_progress;
    const ExifToolJSONRunner m_runner;
    const ExifToolFileOpener m_opener;
    const double m_timeoutSeconds;
    const qint64 m_total;
    QMutex m_mutex;
    QWaitCondition m_chunkFinished;
    qint64 m_done = 0;         // guarded by m_mutex: files handled so far
    qsizetype m_merged = 0;    // chunks merged (the owner's thread only)
    SharedTexts m_cameraNames; // one text per camera across all chunks
    QThreadPool m_pool;
};
