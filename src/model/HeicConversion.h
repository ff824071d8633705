#pragma once
// Converts a HEIC or HEIF file into a JPEG beside it.

#include <QString>

#include <optional>

// Why a conversion failed. The codes are those the engine's file errors use
// for an unspecified read (256) and write (512) failure; the engine logs
// domain and code as it does for any other file error.
struct HeicConversionError {
    static constexpr int readUnknown = 256;  // the HEIC could not be opened or decoded
    static constexpr int writeUnknown = 512; // the JPEG could not be created or written

    QString domain; // always "Brindell"
    int code = 0;   // readUnknown or writeUnknown
    QString description;
    // The picture is above the decoding budget (see StoredPicture): it
    // states more pixels than maxDecodedPixels, its tiles add up to more, or
    // its layout cannot be checked. It was not decoded, and the description
    // says why.
    bool tooLarge = false;
};

// Either the path of the written JPEG or the error that stopped it.
struct HeicConversionResult {
    QString jpegPath;                         // empty on failure
    std::optional<HeicConversionError> error; // set on failure

    bool ok() const { return !error.has_value(); }
};

// Decodes the primary image of `heicPath` (its rotation, mirroring and crop
// applied, so the JPEG stands upright) and writes it as a JPEG at quality 92
// in the same folder. The wished name is the HEIC's name with its last
// extension replaced by "jpg" (IMG_0042.HEIC gives IMG_0042.jpg); when that
// name is taken, the next free name from uniqueDestination() is used
// ("IMG_0042 (1).jpg"), so no existing file is ever overwritten. The JPEG is
// made in memory, its pixels (with the colour profile) and the HEIC's EXIF and
// XMP, with the orientation reset to 1 since the pixels already stand upright,
// and written once into the file created for it, which is never opened again
// by its name; a JPEG whose metadata cannot be written counts as a failed
// write. The HEIC file is left untouched; a failed write removes its partial
// JPEG. A HEIC whose picture is above the decoding budget (see ImageLoader.h)
// is refused before anything is decoded or written (tooLarge).
// Safe to call from any thread.
HeicConversionResult convertHeicToJpeg(const QString &heicPath);
// The same, written as the new file `jpegPath` (created here, never over
// anything that stands there) instead of a name beside the HEIC.
HeicConversionResult convertHeicToJpegAt(const QString &heicPath, const QString &jpegPath);
// The same, written into the file open for writing at `jpegFd`, which the
// caller created (with the mode it chose) and removes again when the
// conversion fails; nothing is written there before the whole JPEG has been
// made in memory. `shownName` is the HEIC's name as the texts give it (its
// path's last part when empty); the result's jpegPath holds it too.
HeicConversionResult convertHeicToJpegInto(const QString &heicPath, int jpegFd, const QString &shownName = {});
