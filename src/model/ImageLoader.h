#pragma once
// The one image loader of the application: the perceptual hash, the HEIC
// conversion and the thumbnails all decode through here.
//
// - HEIC, HEIF and AVIF (recognised by their content) are decoded by libheif,
//   which applies the container's rotation, mirroring and crop.
// - RAW files (by extension: the RAW entries of the image table) give the
//   largest preview embedded in them, read by exiv2; the file's EXIF
//   orientation is applied to it.
// - Everything else goes through QImageReader, which picks the format from
//   the content and applies the EXIF orientation of JPEG and TIFF files.
//
// Safe to call from any thread at the same time; nothing is shared.

#include <QImage>
#include <QString>

struct ImageLoadOptions {
    // Largest side of the result in pixels; 0 decodes at full size. The
    // aspect ratio is kept and small images are never enlarged. JPEGs are
    // then decoded at a reduced scale, which is much faster.
    int maxPixelSize = 0;
    // Turn the pixels upright as the file's orientation asks. Off: the
    // pixels as they are stored (HEIF-family files: without their rotation).
    bool applyOrientation = true;
};

// The most pixels a picture may have for this application to decode it: a
// 200-megapixel camera or a 100+ megapixel panorama passes, a picture stating
// a size beyond it (a few KB of HEIC can state a grid of 32,000 by 32,000
// tiles, some 10 GB once decoded) is never decoded. Thumbnails and the picture
// hash of such a file come from a thumbnail stored in it, when it holds one.
inline constexpr qint64 maxDecodedPixels = 200'000'000;

// The longest side libheif is allowed to open: no HEIF-family image within
// the pixel budget of a real camera is wider (a 20,000 by 10,000 panorama is
// 200 megapixels); every libheif context of the application gets it.
inline constexpr int maxHeifImageSide = 20000;

// Whether a picture of `size` is more than maxDecodedPixels.
bool exceedsDecodeBudget(const QSize &size);

// The size of a file's primary picture and what decoding it takes, read from
// the file without decoding anything.
struct StoredPicture {
    // As storedImageSize() gives it.
    QSize size;
    // The pixels decoding makes on the way, where the file says more than its
    // size does: a HEIF-family picture made of tiles counts every tile it
    // decodes (and its alpha). 0 when nothing more is known.
    qint64 decodedPixels = 0;
    // libheif refused to open the file because a picture in it is wider or
    // taller than maxHeifImageSide (size is invalid).
    bool beyondSideLimit = false;
    // A HEIF-family file whose picture is laid out in a way that cannot be
    // read or does not add up (its tiles, their number, its own size): what
    // decoding it would take is unknown, so it is not decoded.
    bool layoutUnreadable = false;

    // Whether the picture is never decoded.
    bool overBudget() const;
};
StoredPicture storedPicture(const QString &path);

// The size of a file's primary image as the file states it, read from its
// header without decoding (not turned by its orientation). For a HEIF-family
// picture made of tiles (a grid, an overlay) that is the size its own layout
// gives, which the size libheif reports (its 'ispe') need not match. Invalid
// when the file cannot be read as an image or states no size. A HEIF-family
// file that libheif refuses to open for its size gives an invalid size, with
// `beyondSideLimit` (when given) set.
QSize storedImageSize(const QString &path, bool *beyondSideLimit = nullptr);

// Decodes the first (primary) image of a file. Returns a null QImage when the
// path is not a regular file (a pipe, a folder) or the file cannot be opened
// or read as an image. A primary image above maxDecodedPixels (or, for a
// HEIF-family file, one whose tiles together are, or whose layout cannot be
// read: see StoredPicture) is never decoded: with maxPixelSize set, the
// largest thumbnail or preview stored in the file that is itself within the
// budget stands in for it (even when smaller than maxPixelSize); without
// one, or at full size, the result is null. Never throws.
QImage loadImage(const QString &path, const ImageLoadOptions &options = {});

// True for the extensions of the image table that name camera RAW formats
// (lower-case, without the dot: "cr2", "nef", "dng", ...).
bool isRawExtension(const QString &extension);
