#pragma once
// The inspector's background load as one synchronous function: which file to
// read, its size, its labelled metadata and, for a photo with a position, the
// place name. The sheet runs it off the GUI thread and applies the result.

#include "FileInfoLocation.h"
#include "FileInfoMetadata.h"

#include <cstdint>
#include <optional>

struct FileInfoLoadResult {
    QString path;                          // the file that was read (see inspectedPath())
    std::optional<std::int64_t> byteSize;  // nothing when its size cannot be read
    bool isImage = false;                  // false: no image could be read from the file
    ExifEntries entries;                   // empty when the file is no image
    std::optional<QString> locationString; // set only when the entries hold a position
};

// Reads the plan row's file (its source, or its destination once a move has
// taken the source away). Asks `geocoder` only when the file has a position.
// Never fails; any thread.
FileInfoLoadResult loadFileInfoMetadata(const QString &source, const QString &destination,
                                          const ReverseGeocoder &geocoder);
