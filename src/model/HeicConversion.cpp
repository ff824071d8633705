#include "HeicConversion.h"

#include "CodecSupport.h"
#include "FileName.h"
#include "ImageLoader.h"
#include "Naming.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

#include <cstring>
#include <string>
#include <vector>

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

// The XMP packet that libheif finds on the primary image (a "mime" item of
// type application/rdf+xml), decoded into `out`; false when there is none.
bool readHeifXmp(const QString &path, Exiv2::XmpData &out)
{
    const codecsupport::HeifPrimary primary = codecsupport::openHeifPrimary(path);
    if (!primary.handle)
        return false;
    const int count = heif_image_handle_get_number_of_metadata_blocks(primary.handle.get(), "mime");
    if (count < 1)
        return false;
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    heif_image_handle_get_list_of_metadata_block_IDs(primary.handle.get(), "mime", ids.data(), count);
    for (const heif_item_id id : ids) {
        const char *type = heif_image_handle_get_metadata_content_type(primary.handle.get(), id);
        if (!type || std::strcmp(type, "application/rdf+xml") != 0)
            continue;
        std::string packet(heif_image_handle_get_metadata_size(primary.handle.get(), id), '\0');
        if (heif_image_handle_get_metadata(primary.handle.get(), id, packet.data()).code != heif_error_Ok)
            continue;
        try {
            if (Exiv2::XmpParser::decode(out, packet) == 0 && !out.empty())
                return true;
        } catch (...) {
        }
        out.clear();
    }
    return false;
}

// Puts the HEIC's EXIF and XMP into the JPEG bytes `jpeg`, in memory. The
// JPEG's pixels are already turned upright, so both orientation tags are reset
// to 1 (normal). True when there was nothing to carry or it was put in.
bool carryMetadata(const QString &heicPath, QByteArray &jpeg)
{
    codecsupport::FileTags tags;
    codecsupport::readTags(heicPath, tags);
    if (tags.xmp.empty())
        readHeifXmp(heicPath, tags.xmp);
    if (tags.exif.empty() && tags.xmp.empty())
        return true;
    try {
        if (!tags.exif.empty())
            tags.exif["Exif.Image.Orientation"] = uint16_t(1);
        const auto xmpOrientation = tags.xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
        if (xmpOrientation != tags.xmp.end())
            xmpOrientation->setValue("1");
        auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(jpeg.constData()),
                                               long(jpeg.size()));
        if (!image.get())
            return false;
        image->readMetadata();
        image->setExifData(tags.exif);
        image->setXmpData(tags.xmp);
        image->writeMetadata();
        Exiv2::BasicIo &io = image->io();
        if (io.open() != 0)
            return false;
        const long size = long(io.size());
        const Exiv2::DataBuf written = io.read(size);
        io.close();
        if (written.size_ != size)
            return false;
        jpeg = QByteArray(reinterpret_cast<const char *>(written.pData_), qsizetype(written.size_));
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

namespace {

// The picture of `heicPath`, or why it is not converted.
HeicConversionResult decodeForConversion(const QString &heicPath, QImage &image, const QString &shownName = {})
{
    const StoredPicture stored = storedPicture(heicPath);
    if (stored.overBudget()) {
        const QString name = shownName.isEmpty() ? lastPathComponent(heicPath) : shownName;
        QString description;
        if (stored.beyondSideLimit)
            description = QStringLiteral("\u201C%1\u201D states a picture over %2 pixels wide or tall, more than this "
                                         "app decodes.")
                              .arg(name)
                              .arg(maxHeifImageSide);
        else if (stored.layoutUnreadable)
            description = QStringLiteral("\u201C%1\u201D lays its picture out in a way that cannot be checked before "
                                         "decoding, so this app does not decode it.")
                              .arg(name);
        else if (exceedsDecodeBudget(stored.size))
            description = QStringLiteral("\u201C%1\u201D states %2 \u00D7 %3 pixels, more than the %4 megapixels this "
                                         "app decodes.")
                              .arg(name)
                              .arg(stored.size.width())
                              .arg(stored.size.height())
                              .arg(maxDecodedPixels / 1'000'000);
        else
            description = QStringLiteral("\u201C%1\u201D takes %2 megapixels to decode, more than the %3 megapixels "
                                         "this app decodes.")
                              .arg(name)
                              .arg(stored.decodedPixels / 1'000'000)
                              .arg(maxDecodedPixels / 1'000'000);
        HeicConversionResult refused = failure(HeicConversionError::readUnknown, description);
        refused.error->tooLarge = true;
        return refused;
    }
    image = loadImage(heicPath);
    if (image.isNull())
        return readFailure(heicPath);
    return HeicConversionResult{QString(), std::nullopt};
}

// The JPEG bytes of `image` with the metadata of `heicPath`, made in
// memory; nothing when either cannot be made. A JPEG without the shoot date
// and camera would lose them for good once the HEIC copy is gone: such a
// conversion counts as failed.
std::optional<QByteArray> jpegBytes(const QString &heicPath, const QImage &image)
{
    QByteArray jpeg;
    bool written = false;
    {
        QBuffer buffer(&jpeg);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(jpegQuality);
        written = buffer.open(QIODevice::WriteOnly) && writer.write(image);
    }
    if (!written || !carryMetadata(heicPath, jpeg))
        return std::nullopt;
    return jpeg;
}

// Writes `image` and the metadata of `heicPath` into `out`, a file just
// created at `destination`; a failed write removes it. The JPEG is made in
// memory and its bytes written once, through `out`: the file is never opened
// again by its name, which could lead elsewhere by then.
HeicConversionResult writeJpeg(const QString &heicPath, const QImage &image, QFile &out, const QString &destination)
{
    const std::optional<QByteArray> jpeg = jpegBytes(heicPath, image);
    bool written = jpeg && out.write(*jpeg) == jpeg->size() && out.flush();
    out.close();
    if (!written || out.error() != QFileDevice::NoError) {
        out.remove();
        return writeFailure(destination);
    }
    return HeicConversionResult{destination, std::nullopt};
}

} // namespace

HeicConversionResult convertHeicToJpeg(const QString &heicPath)
{
    QImage image;
    if (HeicConversionResult refused = decodeForConversion(heicPath, image); !refused.ok())
        return refused;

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
    return writeJpeg(heicPath, image, out, destination);
}

HeicConversionResult convertHeicToJpegAt(const QString &heicPath, const QString &jpegPath)
{
    QImage image;
    if (HeicConversionResult refused = decodeForConversion(heicPath, image); !refused.ok())
        return refused;
    QFile out(jpegPath);
    // NewOnly: created here or not at all, never an existing file.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return writeFailure(jpegPath);
    return writeJpeg(heicPath, image, out, jpegPath);
}

HeicConversionResult convertHeicToJpegInto(const QString &heicPath, int jpegFd, const QString &shownName)
{
    QImage image;
    if (HeicConversionResult refused = decodeForConversion(heicPath, image, shownName); !refused.ok())
        return refused;
    const QString name = shownName.isEmpty() ? lastPathComponent(heicPath) : shownName;
    const std::optional<QByteArray> jpeg = jpegBytes(heicPath, image);
    QFile out;
    if (!jpeg || jpegFd < 0 || !out.open(jpegFd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)
        || out.write(*jpeg) != jpeg->size() || !out.flush())
        return writeFailure(name);
    return HeicConversionResult{name, std::nullopt};
}
