#include "HeicConversion.h"

#include "FileName.h"
#include "ImageLoader.h"
#include "Naming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

namespace {

constexpr int jpegQuality = 92;
// Another writer could take a free name between the look-up and the create;
// then the next free name is tried, a few times at most.
constexpr int createAttempts = 8;

HeicConversionResult failure(int code, const QString &description)
{
    return HeicConversionResult{QString(), HeicConversionError{QStringLiteral("Brindell"), code, description}};
}

HeicConversionResult readFailure(const QString &path)
{
    return failure(HeicConversionError::readUnknown,
                   QStringLiteral("The file \u201C%1\u201D couldn\u2019t be opened.").arg(lastPathComponent(path)));
}

HeicConversionResult writeFailure(const QString &path)
{
    return failure(HeicConversionError::writeUnknown,
                   QStringLiteral("The file \u201C%1\u201D couldn\u2019t be saved.").arg(lastPathComponent(path)));
}

} // namespace

HeicConversionResult convertHeicToJpeg(const QString &heicPath)
{
    const QImage image = loadImage(heicPath);
    if (image.isNull())
        return readFailure(heicPath);

    const QString wished = QDir(parentPath(heicPath))
                               .filePath(splitFileName(lastPathComponent(heicPath)).baseName + QStringLiteral(".jpg"));
    QString destination;
    QFile out;
    for (int attempt = 0; attempt < createAttempts && destination.isEmpty(); ++attempt) {
        const QString candidate = uniqueDestination(wished);
        out.setFileName(candidate);
        // NewOnly: created here or not at all, never an existing file.
        if (out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            destination = candidate;
        else if (!QFileInfo::exists(candidate))
            return writeFailure(candidate);
    }
    if (destination.isEmpty())
        return writeFailure(wished);

    QImageWriter writer(&out, "jpeg");
    writer.setQuality(jpegQuality);
    const bool written = writer.write(image) && out.flush();
    out.close();
    if (!written || out.error() != QFileDevice::NoError) {
        out.remove();
        return writeFailure(destination);
    }
    return HeicConversionResult{destination, std::nullopt};
}
