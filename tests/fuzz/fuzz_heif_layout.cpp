// Reads arbitrary bytes as the item boxes of a HEIF file and works out what
// decoding its first items would take. Boxes cut short, sizes that overflow,
// items made of themselves and references to nothing give no answer or a
// sound one, never a crash or a read past the bytes; the bytes in memory and
// the same bytes in a file give the same answer.

#include "FuzzCheck.h"
#include "HeifLayout.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

#include <fcntl.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir dir;
    FUZZ_CHECK(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("IMG_0001.HEIC"));
    // Straight over the fuzzer's buffer, so that a read past it is caught.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(bytes) == qint64(size));
    file.close();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    FUZZ_CHECK(fd >= 0);

    for (std::uint32_t id = 0; id < 4; ++id) {
        const std::optional<heiflayout::ItemDecode> fromBytes = heiflayout::itemDecode(bytes, id);
        const std::optional<heiflayout::ItemDecode> fromFile = heiflayout::itemDecode(fd, id);
        FUZZ_CHECK(fromBytes.has_value() == fromFile.has_value());
        if (!fromBytes)
            continue;
        FUZZ_CHECK(fromBytes->size.isValid());
        FUZZ_CHECK(fromBytes->pixels > 0 && fromBytes->pixels <= heiflayout::saturatedPixels);
        FUZZ_CHECK(fromBytes->size == fromFile->size && fromBytes->pixels == fromFile->pixels
                   && fromBytes->derived == fromFile->derived);
    }
    ::close(fd);
    return 0;
}
