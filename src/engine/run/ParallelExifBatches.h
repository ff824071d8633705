#pragma once
// The run's ExifTool reads: the image list and the video list are cut into
// chunks and the chunks run on several ExifTool processes at once. The
// result is what reading the two lists one chunk after another would give:
// the same maps, progress counted per list and summed, and a cancellation
// test asked before every chunk.

#include "ExifToolBatch.h"

#include <QStringList>

#include <functional>

struct ParallelExifRequest {
    QStringList images;           // read with the image tags
    QStringList videos;           // read with the video tags
    int chunkSize = 200;          // files per ExifTool process (at least 1)
    double timeoutSeconds = 30;   // per process
    int maxProcesses = 0;         // processes at once; 0 means the number of cores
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
// ExifTool runner. Returns when every started chunk has finished. A chunk
// is read as batchReadExifTool() reads one: only regular files reach
// ExifTool, and a chunk whose process fails or times out is read again in
// halves down to single files (each retry first asks `isCancelled`), so only
// the files ExifTool cannot get through add nothing to the maps and count in
// unreadFiles; the call itself never fails.
//
// Threads: the call blocks its caller, which merges the chunks. With more
// than one process and more than one chunk, `isCancelled` and `runner` are
// called on the threads of a pool made for this call, several at a time, and
// `progress` on those threads too, one call at a time (under a lock, so it
// must not wait for the caller); all three must therefore be thread-safe.
// With one process or one chunk everything runs on the calling thread.
BatchExifResult readExifBatchesInParallel(const ParallelExifRequest &request,
                                          const std::function<bool()> &isCancelled = {},
                                          const std::function<void(qint64 done, qint64 total)> &progress = {},
                                          const ExifToolJSONRunner &runner = {});
