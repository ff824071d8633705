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

// Decodes the first (primary) image of a file. Returns a null QImage when the
// path is not a regular file (a pipe, a folder) or the file cannot be opened
// or read as an image. Never throws.
QImage loadImage(const QString &path, const ImageLoadOptions &options = {});

// True for the extensions of the image table that name camera RAW formats
// (lower-case, without the dot: "cr2", "nef", "dng", ...).
bool isRawExtension(const QString &extension);
