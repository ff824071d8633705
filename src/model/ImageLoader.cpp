#include "ImageLoader.h"

#include "CodecSupport.h"
#include "FileName.h"
#include "HeifLayout.h"
#include "RegularFile.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QSet>
#include <QTransform>

#include <algorithm>
#include <climits>
#include <vector>

using namespace codecsupport;

bool isRawExtension(const QString &extension)
{
    static const QSet<QString> raw{
        QStringLiteral("arw"), QStringLiteral("cr2"), QStringLiteral("cr3"), QStringLiteral("nef"),
        QStringLiteral("nrw"), QStringLiteral("orf"), QStringLiteral("raf"), QStringLiteral("rw2"),
        QStringLiteral("dng"), QStringLiteral("raw"), QStringLiteral("rwl"), QStringLiteral("srw"),
        QStringLiteral("x3f"), QStringLiteral("3fr"), QStringLiteral("mef"), QStringLiteral("mos"),
        QStringLiteral("mrw"), QStringLiteral("ptx"), QStringLiteral("pef"), QStringLiteral("srf"),
        QStringLiteral("sr2"), QStringLiteral("kdc"), QStringLiteral("dcr"), QStringLiteral("erf"),
        QStringLiteral("fff"), QStringLiteral("iiq"), QStringLiteral("rwz")};
    return raw.contains(extension);
}

namespace {

// The size that fits `size` into a square of `maxSide`, keeping the aspect
// ratio; `size` itself when it already fits or no bound is set.
QSize boundedSize(const QSize &size, int maxSide)
{
    if (maxSide <= 0 || !size.isValid() || std::max(size.width(), size.height()) <= maxSide)
        return size;
    QSize scaled = size.scaled(maxSide, maxSide, Qt::KeepAspectRatio);
    return QSize(std::max(1, scaled.width()), std::max(1, scaled.height()));
}

QImage bounded(const QImage &image, int maxSide)
{
    const QSize target = boundedSize(image.size(), maxSide);
    if (image.isNull() || target == image.size())
        return image;
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Turns stored pixels upright for an EXIF orientation value (1 to 8).
QImage oriented(const QImage &image, long orientation)
{
    const auto rotated = [](const QImage &img, qreal degrees) { return img.transformed(QTransform().rotate(degrees)); };
    switch (orientation) {
    case 2: return image.mirrored(true, false);
    case 3: return image.mirrored(true, true);
    case 4: return image.mirrored(false, true);
    case 5: return rotated(image.mirrored(false, true), 90);
    case 6: return rotated(image, 90);
    case 7: return rotated(image.mirrored(true, false), 90);
    case 8: return rotated(image, 270);
    default: return image;
    }
}

// What QImageReader may allocate for one picture, in MiB: a picture of the
// pixel budget at four bytes a pixel. Guards the formats whose header states
// no size before their pixels.
constexpr int readerAllocationLimitMiB = int(maxDecodedPixels * 4 / (1024 * 1024)) + 1;

// The outcome of a bounded read: the picture, or why there is none.
struct BoundedRead {
    QImage image;
    bool overBudget = false; // its stated size is above the budget: nothing was decoded
};

// Decodes the picture on `device` with QImageReader: never one whose stated
// size is above the budget, and at a reduced scale when maxPixelSize asks
// for one (JPEGs then decode at a fraction of their size).
BoundedRead readBounded(QIODevice *device, const ImageLoadOptions &options)
{
    QImageReader reader(device);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(options.applyOrientation);
    reader.setAllocationLimit(readerAllocationLimitMiB);
    const QSize stored = reader.size();
    if (exceedsDecodeBudget(stored))
        return BoundedRead{QImage(), true};
    const QSize target = boundedSize(stored, options.maxPixelSize);
    if (stored.isValid() && target != stored)
        reader.setScaledSize(target);
    return BoundedRead{bounded(reader.read(), options.maxPixelSize), false};
}

QImage loadStoredPreview(const QString &path, const ImageLoadOptions &options);

QImage loadWithQt(const QString &path, const ImageLoadOptions &options)
{
    // Read through the checked descriptor: never a link, a pipe or a device.
    const RegularFileDescriptor file = openRegularFileForReading(path);
    QFile device;
    if (!file.isOpen() || !device.open(file.fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return {};
    BoundedRead read = readBounded(&device, options);
    if (read.overBudget && options.maxPixelSize > 0)
        return loadStoredPreview(path, options); // the EXIF thumbnail of a huge JPEG or TIFF
    return std::move(read.image);
}

QImage decodeHeifHandle(heif_image_handle *handle, bool applyOrientation)
{
    const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
    heif_decoding_options *decoding = heif_decoding_options_alloc();
    if (!decoding)
        return {};
    decoding->ignore_transformations = applyOrientation ? 0 : 1;
    heif_image *raw = nullptr;
    const heif_error error = heif_decode_image(handle, &raw, heif_colorspace_RGB,
                                               alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                               decoding);
    heif_decoding_options_free(decoding);
    const HeifImagePtr decoded(raw);
    if (error.code != heif_error_Ok || !decoded)
        return {};
    int stride = 0;
    const std::uint8_t *pixels = heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(decoded.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(decoded.get(), heif_channel_interleaved);
    if (!pixels || width <= 0 || height <= 0 || stride <= 0)
        return {};
    QImage image = QImage(pixels, width, height, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888)
                       .copy();
    // Keep the colours as the camera meant them (phones store wide-gamut
    // profiles); the JPEG writer embeds this profile.
    const std::size_t iccSize = heif_image_handle_get_raw_color_profile_size(handle);
    if (iccSize > 0) {
        QByteArray icc(qsizetype(iccSize), Qt::Uninitialized);
        if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok) {
            const QColorSpace space = QColorSpace::fromIccProfile(icc);
            if (space.isValid())
                image.setColorSpace(space);
        }
    }
    return image;
}

// What decoding item `id` of an opened HEIF-family file takes: its size as
// libheif reports it (the 'ispe'), or for a picture made of other items the
// size of its own layout when that is larger, and the pixels its parts add
// up to.
StoredPicture heifItemPicture(const HeifPrimary &file, heif_image_handle *handle, heif_item_id id)
{
    StoredPicture picture;
    picture.size = QSize(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
    const std::optional<heiflayout::ItemDecode> decode = heiflayout::itemDecode(file.file.fd(), id);
    if (!decode) {
        picture.layoutUnreadable = true;
        return picture;
    }
    // The larger of the two sizes the file states for a picture made of
    // other items: a crafted one states a small size and lays out a huge one.
    const auto area = [](const QSize &size) { return qint64(size.width()) * qint64(size.height()); };
    if (decode->derived && area(decode->size) > area(picture.size))
        picture.size = decode->size;
    if (decode->pixels > area(picture.size))
        picture.decodedPixels = decode->pixels;
    return picture;
}

StoredPicture heifPrimaryPicture(const HeifPrimary &primary)
{
    heif_item_id id = 0;
    if (heif_context_get_primary_image_ID(primary.context.get(), &id).code != heif_error_Ok) {
        StoredPicture unknown;
        unknown.layoutUnreadable = true;
        return unknown;
    }
    return heifItemPicture(primary, primary.handle.get(), id);
}

QImage loadWithHeif(const QString &path, const ImageLoadOptions &options)
{
    const HeifPrimary primary = openHeifPrimary(path);
    if (!primary.handle)
        return {};
    const bool overBudget = heifPrimaryPicture(primary).overBudget();
    if (overBudget && options.maxPixelSize <= 0)
        return {};
    heif_image_handle *chosen = primary.handle.get();
    HeifHandlePtr thumbnail;
    if (options.maxPixelSize > 0) {
        // The smallest stored thumbnail that is still big enough saves a
        // decode of the whole picture; for a picture above the budget, the
        // largest one stands in for it.
        const int count = heif_image_handle_get_number_of_thumbnails(primary.handle.get());
        if (count > 0) {
            std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
            const int listed = heif_image_handle_get_list_of_thumbnail_IDs(primary.handle.get(), ids.data(), count);
            int bestSide = 0;
            bool bestFits = false;
            for (int i = 0; i < listed; ++i) {
                heif_image_handle *candidate = nullptr;
                if (heif_image_handle_get_thumbnail(primary.handle.get(), ids[std::size_t(i)], &candidate).code
                        != heif_error_Ok
                    || !candidate)
                    continue;
                HeifHandlePtr owned(candidate);
                const StoredPicture stored = heifItemPicture(primary, candidate, ids[std::size_t(i)]);
                if (stored.overBudget())
                    continue;
                const int width = stored.size.width();
                const int height = stored.size.height();
                const int side = std::max(width, height);
                const bool fits = side >= options.maxPixelSize;
                const bool better = fits ? (!bestFits || side < bestSide) : (!bestFits && overBudget && side > bestSide);
                if (better) {
                    bestSide = side;
                    bestFits = fits;
                    thumbnail = std::move(owned);
                }
            }
        }
    }
    if (thumbnail)
        chosen = thumbnail.get();
    else if (overBudget)
        return {};
    QImage image = decodeHeifHandle(chosen, options.applyOrientation);
    if (image.isNull() && chosen != primary.handle.get() && !overBudget)
        image = decodeHeifHandle(primary.handle.get(), options.applyOrientation);
    return bounded(image, options.maxPixelSize);
}

// Decodes one stored preview, within the budget like any picture.
QImage decodePreview(const Exiv2::PreviewImage &preview, const ImageLoadOptions &options)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(preview.pData()),
                                               qsizetype(preview.size()));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    ImageLoadOptions unturned = options;
    unturned.applyOrientation = false; // the file's own orientation is applied by the caller
    return readBounded(&buffer, unturned).image;
}

// The largest preview a file stores (a RAW file's embedded JPEGs, a JPEG's
// EXIF thumbnail), or with maxPixelSize the smallest that is big enough,
// else the largest; previews stating a size above the budget are passed over.
QImage loadStoredPreview(const QString &path, const ImageLoadOptions &options)
{
    const auto image = openImage(path);
    if (!image)
        return {};
    try {
        Exiv2::PreviewManager manager(*image);
        Exiv2::PreviewPropertiesList previews = manager.getPreviewProperties();
        previews.erase(std::remove_if(previews.begin(), previews.end(),
                                      [](const Exiv2::PreviewProperties &preview) {
                                          return exceedsDecodeBudget(QSize(int(std::min<std::uint32_t>(preview.width_, INT_MAX)),
                                                                           int(std::min<std::uint32_t>(preview.height_, INT_MAX))));
                                      }),
                       previews.end());
        if (previews.empty())
            return {};
        // The list runs from the smallest preview to the largest.
        const Exiv2::PreviewProperties *chosen = &previews.back();
        if (options.maxPixelSize > 0) {
            for (const auto &preview : previews) {
                if (std::max(preview.width_, preview.height_) >= std::uint32_t(options.maxPixelSize)) {
                    chosen = &preview;
                    break;
                }
            }
        }
        QImage decoded = decodePreview(manager.getPreviewImage(*chosen), options);
        if (decoded.isNull() && chosen != &previews.back())
            decoded = decodePreview(manager.getPreviewImage(previews.back()), options);
        if (decoded.isNull())
            return {};
        decoded = bounded(decoded, options.maxPixelSize);
        if (options.applyOrientation) {
            const Exiv2::ExifData &exif = image->exifData();
            const auto it = Exiv2::orientation(exif);
            if (it != exif.end() && it->count() > 0)
                decoded = oriented(decoded, it->toLong());
        }
        return decoded;
    } catch (...) {
        return {};
    }
}

} // namespace

bool exceedsDecodeBudget(const QSize &size)
{
    return size.width() > 0 && size.height() > 0 && qint64(size.width()) * qint64(size.height()) > maxDecodedPixels;
}

bool StoredPicture::overBudget() const
{
    return beyondSideLimit || layoutUnreadable || exceedsDecodeBudget(size) || decodedPixels > maxDecodedPixels;
}

StoredPicture storedPicture(const QString &path)
{
    if (!isRegularFile(path))
        return {};
    if (isHeifFile(path)) {
        const HeifPrimary primary = openHeifPrimary(path);
        if (!primary.handle) {
            StoredPicture refused;
            refused.beyondSideLimit = primary.refusedForSize;
            return refused;
        }
        return heifPrimaryPicture(primary);
    }
    const RegularFileDescriptor file = openRegularFileForReading(path);
    QFile device;
    if (!file.isOpen() || !device.open(file.fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return {};
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
    StoredPicture picture;
    picture.size = reader.size();
    return picture;
}

QSize storedImageSize(const QString &path, bool *beyondSideLimit)
{
    const StoredPicture picture = storedPicture(path);
    if (beyondSideLimit)
        *beyondSideLimit = picture.beyondSideLimit;
    return picture.size;
}

QImage loadImage(const QString &path, const ImageLoadOptions &options)
{
    if (!isRegularFile(path))
        return {};
    if (isRawExtension(pathExtensionLower(path)))
        return loadStoredPreview(path, options);
    if (isHeifFile(path))
        return loadWithHeif(path, options);
    return loadWithQt(path, options);
}
