// Reads arbitrary bytes as the JSON answer of ExifTool and files the objects
// into a batch result, once as images and once as videos. Every date that
// comes out must be valid and scored.

#include "ExifTool.h"
#include "ExifToolBatch.h"
#include "FuzzCheck.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto objects = parseExifToolJSON(bytes);
    if (!objects)
        return 0;
    for (bool isVideo : {false, true}) {
        BatchExifResult result;
        addExifToolObjects(*objects, isVideo, result);
        for (auto it = result.dates.cbegin(); it != result.dates.cend(); ++it) {
            FUZZ_CHECK(it.value().date.isValid());
            FUZZ_CHECK(it.value().score >= 0 && it.value().score <= 100);
            FUZZ_CHECK(it.value().source.startsWith(QLatin1String("ExifTool ")));
        }
        for (auto it = result.cameras.cbegin(); it != result.cameras.cend(); ++it)
            FUZZ_CHECK(!it.value().isEmpty());
    }
    return 0;
}
