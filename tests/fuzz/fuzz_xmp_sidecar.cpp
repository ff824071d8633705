// Writes arbitrary bytes as the XMP sidecar of a photo and reads its date.
// A sidecar that is not XML, not UTF-8 or cut short gives no date or a valid
// one, never a crash.

#include "DateCandidates.h"
#include "FuzzCheck.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir dir;
    FUZZ_CHECK(dir.isValid());
    const QString photo = dir.filePath(QStringLiteral("IMG_0001.CR2"));
    QFile sidecar(dir.filePath(QStringLiteral("IMG_0001.xmp")));
    FUZZ_CHECK(sidecar.open(QIODevice::WriteOnly | QIODevice::Truncate));
    sidecar.write(reinterpret_cast<const char *>(data), qint64(size));
    sidecar.close();

    if (const auto candidate = xmpSidecarDate(photo)) {
        FUZZ_CHECK(candidate->date.isValid());
        FUZZ_CHECK(candidate->source == QLatin1String("XMP Sidecar"));
        FUZZ_CHECK(candidate->score == 97);
    }
    return 0;
}
