// Reads arbitrary bytes as an undo manifest. A manifest that decodes must
// survive a round trip: writing it and reading it back gives the same bytes
// again, so an undo never acts on entries other than the ones it was shown.

#include "FuzzCheck.h"
#include "Records.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto manifest = UndoManifest::fromJsonBytes(bytes);
    if (!manifest)
        return 0;
    for (const UndoEntry &entry : manifest->entries)
        FUZZ_CHECK(entry.timestamp.isValid());

    const QByteArray written = manifest->toJsonBytes();
    const auto reread = UndoManifest::fromJsonBytes(written);
    FUZZ_CHECK(reread.has_value());
    FUZZ_CHECK(reread->entries.size() == manifest->entries.size());
    FUZZ_CHECK(reread->toJsonBytes() == written);
    return 0;
}
