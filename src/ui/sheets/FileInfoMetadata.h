#pragma once
// The file inspector's metadata: the image properties it reads from a file,
// the labelled display texts made from them, and the camera rows the CAMERA
// tab lists. Everything here is a plain function; readImageProps() does file
// work and must run off the GUI thread, the rest may run anywhere.

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

struct PlanRow;

// The properties of a file's first image that the inspector shows, each
// present only when it was stored with the expected kind.
struct ImageProps {
    // EXIF
    std::optional<QString> lensMake;
    std::optional<QString> lensModel;
    std::optional<QList<std::int64_t>> isoSpeeds;
    std::optional<double> fNumber;
    std::optional<double> exposureTime;
    std::optional<double> focalLength;
    std::optional<std::int64_t> flash;
    std::optional<std::int64_t> whiteBalance;
    std::optional<std::int64_t> meteringMode;
    // TIFF (IFD0)
    std::optional<QString> make;
    std::optional<QString> model;
    std::optional<QString> software;
    std::optional<QString> artist;
    // the image itself
    std::optional<std::int64_t> pixelWidth;
    std::optional<std::int64_t> pixelHeight;
    // GPS: unsigned values as stored, references as the raw tag texts
    std::optional<double> latitude;
    std::optional<QString> latitudeRef;
    std::optional<double> longitude;
    std::optional<QString> longitudeRef;
    std::optional<double> altitude;
};

using ExifEntries = QMap<QString, QString>; // display label -> display text

// The labels the CAMERA tab may show, in display order.
const QStringList &cameraKeys();

// "1.0 s" for a second or more; else "1/N s" with N = 1/t rounded half away
// from zero. Nothing when N is not finite or does not fit 64 bits.
std::optional<QString> formatShutter(double seconds);
// "Average", "Center-weighted", "Spot", "Multi-spot", "Pattern", "Partial",
// else "Unknown (m)".
QString meteringModeName(std::int64_t mode);
// The shortest decimal text that reads back as the same double, always with a
// fractional part ("151.0", "-0.0"), in exponent form below 0.0001 ("5e-05").
QString roundTripNumber(double value);
// The shortest fixed-notation decimal text that reads back as the same
// double, with no exponent ("151", "-33.8651", "0.00005").
QString plainDecimal(double value);
// True when `text` is, as a whole, a decimal or exponent number with no
// leading blank.
bool readsAsNumber(const QString &text);

// The labelled display texts for a file's properties. The GPS entries appear
// only when both latitude and longitude are present.
ExifEntries exifEntries(const ImageProps &props);
// The signed position (south and west negative) when the properties hold one.
struct GeoPosition {
    double latitude = 0;
    double longitude = 0;
};
std::optional<GeoPosition> signedPosition(const ImageProps &props);

// The (label, value) pairs of `entries` whose labels are camera keys, in
// camera-key order.
QList<QPair<QString, QString>> cameraRows(const ExifEntries &entries);

// Reads the properties of the first image of the file at `path` (exiv2 for
// the tags, the image header or libheif for the pixel size). Nothing when the
// file cannot be opened or is no image. Never throws; any thread.
std::optional<ImageProps> readImageProps(const QString &path);

// The file the inspector reads for a plan row: its source, or, when the
// source is gone (a move has taken it), its planned destination when that
// exists. Touches the file system.
QString inspectedPath(const QString &source, const QString &destination);
