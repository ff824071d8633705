#pragma once
// Internal to the model library: the one-time set-up of exiv2, the reading of
// a file's tags, and the libheif helpers shared by the metadata readers, the
// image loader and the HEIC conversion. Includes exiv2 and libheif headers, so
// it must not be included outside src/model.

#include <QByteArray>
#include <QString>

#include "RegularFile.h"

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

#include <memory>

namespace codecsupport {

// Sets exiv2 up once per process (thread-safe): BMFF (HEIC, HEIF, AVIF, CR3)
// support on, the XMP parser initialised, the library's log silenced. Every
// function below calls it; call it yourself before using exiv2 directly.
void ensureInitialised();

// Opens a file with exiv2 and reads its metadata. Only a regular file that is
// not a link is opened (see RegularFile.h); exiv2 reads it through the checked
// descriptor, which the image keeps open. Returns null when the file cannot
// be opened or parsed; never throws.
std::unique_ptr<Exiv2::Image> openImage(const QString &path);

// True when the file is a regular file, not a link, whose first bytes name a
// HEIF-family container that libheif can decode (whatever the file's
// extension says).
bool isHeifFile(const QString &path);

// Owning handles for libheif objects.
struct HeifContextDeleter { void operator()(heif_context *c) const { heif_context_free(c); } };
struct HeifHandleDeleter { void operator()(heif_image_handle *h) const { heif_image_handle_release(h); } };
struct HeifImageDeleter { void operator()(heif_image *i) const { heif_image_release(i); } };
using HeifContextPtr = std::unique_ptr<heif_context, HeifContextDeleter>;
using HeifHandlePtr = std::unique_ptr<heif_image_handle, HeifHandleDeleter>;
using HeifImagePtr = std::unique_ptr<heif_image, HeifImageDeleter>;

// Opens a HEIF-family file (a regular file, not a link, read through the
// checked descriptor) and returns its context and primary image handle; both
// null on failure.
struct HeifPrimary {
    RegularFileDescriptor file; // declared first: closed after the context
    HeifContextPtr context;
    HeifHandlePtr handle;
    // libheif refused the file because an image in it is wider or taller
    // than maxHeifImageSide (context and handle are null).
    bool refusedForSize = false;
};
HeifPrimary openHeifPrimary(const QString &path);

// The EXIF block of a HEIF-family file (HEIC, HEIF, AVIF) as libheif finds it
// on the primary image, decoded into `out`. False when the file has none or it
// cannot be read; never throws.
bool readHeifExif(const QString &path, Exiv2::ExifData &out);

// The tags of a file: exiv2's EXIF and XMP, and where exiv2 finds no EXIF in a
// HEIF-family file, the EXIF block read through libheif.
struct FileTags {
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
};
// False when the file cannot be opened as an image at all; never throws.
bool readTags(const QString &path, FileTags &out);

// The text of a tag, with trailing NUL bytes dropped; empty when absent.
QString exifText(const Exiv2::ExifData &exif, const char *key);
QString xmpText(const Exiv2::XmpData &xmp, const char *key);

// The path in the form the C libraries take.
QByteArray nativePath(const QString &path);

} // namespace codecsupport
