/*
 * Wraps exiv2 and libheif for the model's metadata readers. ensureInitialised() runs before each
 * library use here. Files are opened only through openRegularFileForReading(), and the checked
 * descriptor stays alive beside the library object that reads it: CheckedFileIo inside the exiv2
 * image, HeifPrimary::file beside the context. readTags() tries exiv2 first and falls back to
 * libheif's EXIF block. The readers turn library exceptions and error codes into an empty or false
 * result.
 */
#include "CodecSupport.h"

#include "ImageLoader.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace codecsupport {

namespace {

// The XMP toolkit keeps process-wide state; exiv2 calls this around it.
void xmpLock(void *data, bool lock)
{
    // data is the mutex handed to XmpParser::initialize(); being recursive, it lets one thread
    // take it again without blocking.
    auto *mutex = static_cast<std::recursive_mutex *>(data);
    if (lock)
        mutex->lock();
    else
        mutex->unlock();
}

} // namespace

void ensureInitialised()
{
    static std::once_flag once;
    // Concurrent first callers wait until set-up ends; the static mutex outlives every later XMP
    // call.
    std::call_once(once, [] {
        static std::recursive_mutex xmpMutex;
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::LogMsg::setHandler(nullptr);
        try {
            Exiv2::XmpParser::initialize(xmpLock, &xmpMutex);
        } catch (...) {
            // Without XMP the EXIF readers still work.
        }
        Exiv2::enableBMFF(true);
        heif_init(nullptr);
    });
}

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

namespace {

// exiv2's file access over a descriptor that was checked when it was opened:
// exiv2 opens and closes its own stream by name as it goes, so the name is
// the descriptor's own, kept open as long as the image.
class CheckedFileIo : public Exiv2::FileIo
{
public:
    // Base classes are built before members, so file.fd() is read here before file is moved into
    // m_file.
    explicit CheckedFileIo(RegularFileDescriptor file)
        : Exiv2::FileIo(nativePath(descriptorPath(file.fd())).toStdString())
        , m_file(std::move(file))
    {
    }

private:
    RegularFileDescriptor m_file;
};

} // namespace

std::unique_ptr<Exiv2::Image> openImage(const QString &path)
{
    ensureInitialised();
    RegularFileDescriptor file = openRegularFileForReading(path);
    if (!file.isOpen())
        return {};
    try {
        // exiv2 owns the CheckedFileIo, so the descriptor stays open until the image is destroyed;
        // readMetadata() may throw, caught below.
        auto image = Exiv2::ImageFactory::open(Exiv2::BasicIo::AutoPtr(new CheckedFileIo(std::move(file))));
        if (!image.get())
            return {};
        image->readMetadata();
        return std::unique_ptr<Exiv2::Image>(image.release());
    } catch (const std::exception &) {
        return {};
    } catch (...) {
        return {};
    }
}

namespace {

bool startsAsHeif(int fd)
{
    char head[64];
    ssize_t got = -1;
    do {
        // pread at offset 0 leaves the descriptor's position alone; a signal interruption is
        // retried.
        got = ::pread(fd, head, sizeof head, 0);
    } while (got < 0 && errno == EINTR);
    // libheif's check gets at least 12 bytes; shorter files count as not HEIF.
    if (got < 12)
        return false;
    const auto result = heif_check_filetype(reinterpret_cast<const std::uint8_t *>(head), int(got));
    return result == heif_filetype_yes_supported;
}

} // namespace

bool isHeifFile(const QString &path)
{
    const RegularFileDescriptor file = openRegularFileForReading(path);
    return file.isOpen() && startsAsHeif(file.fd());
}

HeifPrimary openHeifPrimary(const QString &path)
{
    ensureInitialised();
    HeifPrimary primary;
    primary.file = openRegularFileForReading(path);
    if (!primary.file.isOpen())
        return {};
    HeifContextPtr context(heif_context_alloc());
    if (!context)
        return {};
    // Refused at opening: a picture wider or taller than any camera's.
    heif_context_set_maximum_image_size_limit(context.get(), maxHeifImageSide);
    // libheif opens by name, and the name is the checked descriptor's own path.
    const QByteArray name = nativePath(descriptorPath(primary.file.fd()));
    const heif_error read = heif_context_read_from_file(context.get(), name.constData(), nullptr);
    if (read.code != heif_error_Ok) {
        HeifPrimary refused;
        // Only the security-limit subcode marks a size refusal; other read errors leave the flag
        // false.
        refused.refusedForSize = read.subcode == heif_suberror_Security_limit_exceeded;
        return refused;
    }
    heif_image_handle *handle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &handle).code != heif_error_Ok || !handle)
        return {};
    primary.handle.reset(handle);
    primary.context = std::move(context);
    return primary;
}

bool readHeifExif(const QString &path, Exiv2::ExifData &out)
{
    // A file that is not HEIF stops at this sniff; otherwise the file is opened a second time
    // below.
    if (!isHeifFile(path))
        return false;
    const HeifPrimary primary = openHeifPrimary(path);
    if (!primary.handle)
        return false;
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(primary.handle.get(), "Exif", &id, 1) < 1)
        return false;
    const std::size_t size = heif_image_handle_get_metadata_size(primary.handle.get(), id);
    // Four bytes or fewer leave nothing past the offset field, and this keeps size - 4 from
    // wrapping.
    if (size <= 4)
        return false;
    std::vector<std::uint8_t> block(size);
    if (heif_image_handle_get_metadata(primary.handle.get(), id, block.data()).code != heif_error_Ok)
        return false;
    // The block starts with a big-endian offset from its fifth byte to the
    // TIFF header (usually 0, or 6 when an "Exif\0\0" marker precedes it).
    const std::uint32_t offset =
        (std::uint32_t(block[0]) << 24) | (std::uint32_t(block[1]) << 16) | (std::uint32_t(block[2]) << 8) | block[3];
    // Example: size 100 and offset 6 give start 10 and 90 bytes to decode; an offset of 96 or more
    // is refused.
    if (offset >= size - 4)
        return false;
    const std::size_t start = 4 + std::size_t(offset);
    try {
        Exiv2::ExifParser::decode(out, block.data() + start, static_cast<std::uint32_t>(size - start));
    } catch (...) {
        // Emptied so a false result never comes with entries.
        out.clear();
        return false;
    }
    return !out.empty();
}

bool readTags(const QString &path, FileTags &out)
{
    const auto image = openImage(path);
    if (!image) {
        // exiv2 may not know the container at all; libheif still may.
        return readHeifExif(path, out.exif);
    }
    try {
        out.exif = image->exifData();
        out.xmp = image->xmpData();
    } catch (...) {
        return false;
    }
    if (out.exif.empty())
        readHeifExif(path, out.exif);
    return true;
}

namespace {

QString valueText(const Exiv2::Metadatum &datum)
{
    try {
        std::string text = datum.toString();
        while (!text.empty() && text.back() == '\0')
            text.pop_back();
        return QString::fromStdString(text);
    } catch (...) {
        return {};
    }
}

} // namespace

QString exifText(const Exiv2::ExifData &exif, const char *key)
{
    try {
        // ExifKey's constructor throws for a key exiv2 does not know; that also gives empty text.
        const auto it = exif.findKey(Exiv2::ExifKey(key));
        if (it == exif.end())
            return {};
        return valueText(*it);
    } catch (...) {
        return {};
    }
}

QString xmpText(const Exiv2::XmpData &xmp, const char *key)
{
    try {
        const auto it = xmp.findKey(Exiv2::XmpKey(key));
        if (it == xmp.end())
            return {};
        return valueText(*it);
    } catch (...) {
        return {};
    }
}

} // namespace codecsupport
