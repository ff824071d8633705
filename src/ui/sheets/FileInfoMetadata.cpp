/*
 * Turns a file's stored tags into the inspector's display data. readImageProps opens the file
 * through codecsupport and takes its Exif block, or the HEIF one when that block is empty. It then
 * measures the pixel size, and propsFromExif fills an ImageProps through typed readers that give
 * nothing whenever a tag is missing, has the wrong type or fails to convert. exifEntries turns
 * those properties into label-to-text pairs, and cameraRows picks the camera labels out of them in
 * cameraKeys order. The number-to-text helpers use std::to_chars so that the raw GPS texts read
 * back as the same double.
 */
#include "FileInfoMetadata.h"

#include "CodecSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// 2^63 is exactly representable as a double, so comparing against it avoids the rounding that
// converting INT64_MAX to double would bring.
constexpr double int64Limit = 9223372036854775808.0; // 2^63

bool fitsInt64(double value)
{
    // The upper bound is exclusive because 2^63 would overflow int64_t, while -2^63 is the minimum
    // and fits; NaN and infinities fail isfinite first, so a caller's cast after this check is
    // always defined.
    return std::isfinite(value) && value >= -int64Limit && value < int64Limit;
}

QString shortestText(double value, std::chars_format format)
{
    char buffer[64];
    // With a format but no precision, to_chars writes the shortest text that parses back to the
    // same double; the length is taken from result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

// ---- reading exiv2 values -------------------------------------------------

const Exiv2::Exifdatum *findDatum(const Exiv2::ExifData &exif, const char *key)
{
    // ExifKey's constructor throws on a key it does not know; any exception here is treated the
    // same as an absent tag.
    try {
        const auto it = exif.findKey(Exiv2::ExifKey(key));
        // The pointer is into `exif` and is valid only while that ExifData lives unchanged.
        return it == exif.end() ? nullptr : &*it;
    } catch (...) {
        return nullptr;
    }
}

bool isTextType(Exiv2::TypeId type)
{
    // Only these three type ids count as text; text() gives nothing for a tag stored with any
    // other type.
    return type == Exiv2::asciiString || type == Exiv2::string || type == Exiv2::comment;
}

// The n-th component of a numeric value as a double; rationals are divided in
// double precision (exiv2's own float conversion would lose digits).
std::optional<double> numberAt(const Exiv2::Value &value, long n)
{
    // An index past the last component gives nothing rather than throwing; e.g. a latitude holding
    // only degrees and minutes gives nothing for n = 2.
    if (n >= value.count())
        return std::nullopt;
    try {
        switch (value.typeId()) {
        case Exiv2::unsignedRational: {
            // Unsigned rationals are read from the typed value's own vector rather than through
            // toRational(), which returns a signed pair; the static_cast holds because typeId()
            // was just checked.
            const auto &typed = static_cast<const Exiv2::URationalValue &>(value);
            const Exiv2::URational r = typed.value_.at(std::size_t(n));
            // A zero denominator gives nothing instead of an infinity or NaN, so e.g. an f-number
            // stored as 0/0 never reaches display.
            if (r.second == 0)
                return std::nullopt;
            return double(r.first) / double(r.second);
        }
        case Exiv2::signedRational: {
            const Exiv2::Rational r = value.toRational(n);
            if (r.second == 0)
                return std::nullopt;
            return double(r.first) / double(r.second);
        }
        case Exiv2::unsignedByte:
        case Exiv2::unsignedShort:
        case Exiv2::unsignedLong:
        case Exiv2::signedByte:
        case Exiv2::signedShort:
        case Exiv2::signedLong:
            // Integer types convert exactly; e.g. ISO 200 stored as unsignedShort gives 200.0.
            return double(value.toLong(n));
        case Exiv2::tiffFloat:
        case Exiv2::tiffDouble:
            return double(value.toFloat(n));
        // Any other type, text included, has no numeric reading.
        default:
            return std::nullopt;
        }
    } catch (...) {
        // Exceptions from at() or the conversions count as no value.
        return std::nullopt;
    }
}

std::optional<double> number(const Exiv2::ExifData &exif, const char *key)
{
    const Exiv2::Exifdatum *datum = findDatum(exif, key);
    // Only the first component is read; any further ones are ignored.
    return datum ? numberAt(datum->value(), 0) : std::nullopt;
}

std::optional<std::int64_t> asWhole(std::optional<double> value)
{
    // Fractions and out-of-range values give nothing: 2.5 or 1e19 fail, 3.0 gives 3. fitsInt64
    // runs before the cast so the cast never overflows.
    if (!value || !fitsInt64(*value) || std::trunc(*value) != *value)
        return std::nullopt;
    return std::int64_t(*value);
}

std::optional<std::int64_t> wholeNumber(const Exiv2::ExifData &exif, const char *key)
{
    return asWhole(number(exif, key));
}

std::optional<QString> text(const Exiv2::ExifData &exif, const char *key)
{
    const Exiv2::Exifdatum *datum = findDatum(exif, key);
    // A tag whose type is not a text type reads as absent before codecsupport::exifText is asked
    // to convert it.
    if (!datum || !isTextType(datum->typeId()))
        return std::nullopt;
    return codecsupport::exifText(exif, key);
}

std::optional<QList<std::int64_t>> wholeNumbers(const Exiv2::ExifData &exif, const char *key)
{
    const Exiv2::Exifdatum *datum = findDatum(exif, key);
    if (!datum)
        return std::nullopt;
    QList<std::int64_t> numbers;
    // All or nothing: one unreadable or non-whole component discards the list, e.g. {100, 0/0}
    // gives nothing; a datum with no components gives an empty list, not nothing.
    for (long n = 0; n < datum->count(); ++n) {
        const std::optional<std::int64_t> whole = asWhole(numberAt(datum->value(), n));
        if (!whole)
            return std::nullopt;
        numbers.append(*whole);
    }
    return numbers;
}

// Degrees, minutes and seconds as stored, summed into degrees.
std::optional<double> degrees(const Exiv2::ExifData &exif, const char *key)
{
    const Exiv2::Exifdatum *datum = findDatum(exif, key);
    if (!datum)
        return std::nullopt;
    // Degrees are required; minutes and seconds are each added only when readable. Example: 33/1,
    // 51/1, 5436/100 gives 33 + 0.85 + 0.0151, about 33.8651. The result is unsigned;
    // signedPosition applies the reference.
    const std::optional<double> whole = numberAt(datum->value(), 0);
    if (!whole)
        return std::nullopt;
    double result = *whole;
    if (const std::optional<double> minutes = numberAt(datum->value(), 1))
        result += *minutes / 60.0;
    if (const std::optional<double> seconds = numberAt(datum->value(), 2))
        result += *seconds / 3600.0;
    return result;
}

struct PixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

std::optional<PixelSize> pixelSize(const QString &path, const Exiv2::Image *image)
{
    // HEIF files are measured from libheif's primary image handle first; if no handle opens, the
    // generic path below is still tried.
    if (codecsupport::isHeifFile(path)) {
        const codecsupport::HeifPrimary primary = codecsupport::openHeifPrimary(path);
        if (primary.handle)
            return PixelSize{heif_image_handle_get_width(primary.handle.get()),
                             heif_image_handle_get_height(primary.handle.get())};
    }
    // Read through the checked descriptor: never a link, a pipe or a device.
    const RegularFileDescriptor file = openRegularFileForReading(path);
    QFile device;
    // QFile borrows the descriptor (DontCloseHandle), so RegularFileDescriptor stays its owner and
    // closes it; a descriptor that opened but cannot be wrapped gives nothing outright.
    if (file.isOpen() && !device.open(file.fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return std::nullopt;
    // When the descriptor did not open, the reader gets no device, its size() is invalid, and only
    // exiv2's dimensions remain.
    QImageReader reader(file.isOpen() ? &device : nullptr);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (size.isValid())
        return PixelSize{size.width(), size.height()};
    // Exiv2's own pixel dimensions are the last fallback, used only when both are positive.
    if (image && image->pixelWidth() > 0 && image->pixelHeight() > 0)
        return PixelSize{image->pixelWidth(), image->pixelHeight()};
    return std::nullopt;
}

// Each property uses the reader for its expected kind, so e.g. a Make stored as a number or an
// FNumber stored as text ends up absent. Pixel sizes are set by readImageProps, not here.
ImageProps propsFromExif(const Exiv2::ExifData &exif)
{
    ImageProps props;
    props.lensMake = text(exif, "Exif.Photo.LensMake");
    props.lensModel = text(exif, "Exif.Photo.LensModel");
    props.isoSpeeds = wholeNumbers(exif, "Exif.Photo.ISOSpeedRatings");
    props.fNumber = number(exif, "Exif.Photo.FNumber");
    props.exposureTime = number(exif, "Exif.Photo.ExposureTime");
    props.focalLength = number(exif, "Exif.Photo.FocalLength");
    props.flash = wholeNumber(exif, "Exif.Photo.Flash");
    props.whiteBalance = wholeNumber(exif, "Exif.Photo.WhiteBalance");
    props.meteringMode = wholeNumber(exif, "Exif.Photo.MeteringMode");
    props.make = text(exif, "Exif.Image.Make");
    props.model = text(exif, "Exif.Image.Model");
    props.software = text(exif, "Exif.Image.Software");
    props.artist = text(exif, "Exif.Image.Artist");
    props.latitude = degrees(exif, "Exif.GPSInfo.GPSLatitude");
    props.latitudeRef = text(exif, "Exif.GPSInfo.GPSLatitudeRef");
    props.longitude = degrees(exif, "Exif.GPSInfo.GPSLongitude");
    props.longitudeRef = text(exif, "Exif.GPSInfo.GPSLongitudeRef");
    props.altitude = number(exif, "Exif.GPSInfo.GPSAltitude");
    return props;
}

} // namespace

const QStringList &cameraKeys()
{
    // Built once on first call; the order is the CAMERA tab's row order, and a label that
    // exifEntries never inserts simply never shows.
    static const QStringList keys = {
        QStringLiteral("Camera Make"), QStringLiteral("Camera Model"), QStringLiteral("Lens"),
        QStringLiteral("Lens Make"),   QStringLiteral("Dimensions"),   QStringLiteral("Focal Length"),
        QStringLiteral("Aperture"),    QStringLiteral("Shutter"),      QStringLiteral("ISO"),
        QStringLiteral("Flash"),       QStringLiteral("White Balance"), QStringLiteral("Metering"),
        QStringLiteral("Software"),    QStringLiteral("Artist"),
    };
    return keys;
}

std::optional<QString> formatShutter(double seconds)
{
    // E.g. 2.5 gives "2.5 s" and 1 gives "1.0 s".
    if (seconds >= 1)
        return QString::asprintf("%.1f s", seconds);
    // Below a second: 0.004 gives N = 250, "1/250 s". Zero makes 1/0 infinite and NaN stays NaN;
    // both fail fitsInt64 and give nothing.
    const double n = std::round(1.0 / seconds);
    if (!fitsInt64(n))
        return std::nullopt;
    return QStringLiteral("1/") + QString::number(qint64(n)) + QStringLiteral(" s");
}

QString meteringModeName(std::int64_t mode)
{
    // Codes 1 to 6 have names; any other, e.g. 0, gives "Unknown (0)".
    switch (mode) {
    case 1: return QStringLiteral("Average");
    case 2: return QStringLiteral("Center-weighted");
    case 3: return QStringLiteral("Spot");
    case 4: return QStringLiteral("Multi-spot");
    case 5: return QStringLiteral("Pattern");
    case 6: return QStringLiteral("Partial");
    default: return QStringLiteral("Unknown (") + QString::number(qint64(mode)) + QLatin1Char(')');
    }
}

QString roundTripNumber(double value)
{
    // NaN and infinities go to general format, which gives to_chars's own inf and nan spellings.
    if (!std::isfinite(value))
        return shortestText(value, std::chars_format::general);
    const double magnitude = std::fabs(value);
    // Nonzero magnitudes below 1e-4, and those at or above 2^53 where doubles stop being exact
    // integers, use scientific form so fixed text never grows long; e.g. 0.00005 gives "5e-05".
    if ((magnitude != 0 && magnitude < 1e-4) || magnitude >= 9007199254740992.0) // 2^53
        return shortestText(value, std::chars_format::scientific);
    QString text = shortestText(value, std::chars_format::fixed);
    // Fixed text of a whole value has no point, so ".0" is appended: 151 gives "151.0", -0 gives
    // "-0.0".
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString plainDecimal(double value)
{
    return shortestText(value, std::chars_format::fixed);
}

bool readsAsNumber(const QString &text)
{
    // Empty text and a leading blank are rejected before any parsing.
    if (text.isEmpty() || text.front().isSpace())
        return false;
    // from_chars reads a char range, so the text is passed as Latin-1 bytes.
    const QByteArray bytes = text.toLatin1();
    if (bytes.size() != text.size())
        return false;
    double value = 0;
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    // from_chars takes no leading "+"; a plain number may carry one.
    if (*begin == '+')
        ++begin;
    const auto result = std::from_chars(begin, end, value);
    // The whole text must be consumed: "1.5x" stops before 'x' and fails; an out-of-range value
    // such as "1e999" sets ec and fails too.
    return result.ec == std::errc() && result.ptr == end;
}

std::optional<GeoPosition> signedPosition(const ImageProps &props)
{
    if (!props.latitude || !props.longitude)
        return std::nullopt;
    // A missing reference counts as north or east; only an exact "S" or "W" flips the sign, so any
    // other text, e.g. "s", keeps the value positive.
    const QString latRef = props.latitudeRef.value_or(QStringLiteral("N"));
    const QString lonRef = props.longitudeRef.value_or(QStringLiteral("E"));
    return GeoPosition{latRef == QLatin1String("S") ? -*props.latitude : *props.latitude,
                       lonRef == QLatin1String("W") ? -*props.longitude : *props.longitude};
}

ExifEntries exifEntries(const ImageProps &props)
{
    // A label is inserted only when its property is present; QMap keeps labels sorted, not in
    // display order, which is why cameraRows reorders them.
    ExifEntries entries;
    if (props.lensMake)
        entries.insert(QStringLiteral("Lens Make"), *props.lensMake);
    if (props.lensModel)
        entries.insert(QStringLiteral("Lens"), *props.lensModel);
    if (props.isoSpeeds) {
        QStringList speeds;
        for (const std::int64_t speed : *props.isoSpeeds)
            speeds.append(QString::number(qint64(speed)));
        // E.g. {100, 200} gives "100, 200".
        entries.insert(QStringLiteral("ISO"), speeds.join(QStringLiteral(", ")));
    }
    if (props.fNumber)
        entries.insert(QStringLiteral("Aperture"), QString::asprintf("f/%.1f", *props.fNumber));
    if (props.exposureTime) {
        // A time formatShutter cannot express leaves no Shutter entry at all.
        if (const std::optional<QString> shutter = formatShutter(*props.exposureTime))
            entries.insert(QStringLiteral("Shutter"), *shutter);
    }
    if (props.focalLength)
        entries.insert(QStringLiteral("Focal Length"), QString::asprintf("%.0f mm", *props.focalLength));
    if (props.flash)
        entries.insert(QStringLiteral("Flash"),
                       (*props.flash & 1) ? QStringLiteral("Flash fired") : QStringLiteral("No flash"));
    if (props.whiteBalance)
        entries.insert(QStringLiteral("White Balance"),
                       *props.whiteBalance == 0 ? QStringLiteral("Auto") : QStringLiteral("Manual"));
    if (props.meteringMode)
        entries.insert(QStringLiteral("Metering"), meteringModeName(*props.meteringMode));
    if (props.make)
        entries.insert(QStringLiteral("Camera Make"), *props.make);
    if (props.model)
        entries.insert(QStringLiteral("Camera Model"), *props.model);
    if (props.software)
        entries.insert(QStringLiteral("Software"), *props.software);
    if (props.artist)
        entries.insert(QStringLiteral("Artist"), *props.artist);
    // Dimensions need both width and height, which readImageProps sets together.
    if (props.pixelWidth && props.pixelHeight)
        entries.insert(QStringLiteral("Dimensions"), QString::number(qint64(*props.pixelWidth)) + QStringLiteral(" × ")
                                                         + QString::number(qint64(*props.pixelHeight))
                                                         + QStringLiteral(" px"));
    // GPS entries depend on signedPosition, so both coordinates must be present and an altitude
    // alone adds nothing. A stored latitude of 33.8651 with "S" shows "33.865100° S" and, as Raw,
    // "-33.8651".
    if (const std::optional<GeoPosition> position = signedPosition(props)) {
        // The same defaults as signedPosition, so the shown letter always agrees with the Raw
        // sign.
        const QString latRef = props.latitudeRef.value_or(QStringLiteral("N"));
        const QString lonRef = props.longitudeRef.value_or(QStringLiteral("E"));
        entries.insert(QStringLiteral("GPS Latitude"), QString::asprintf("%.6f", *props.latitude) + QStringLiteral("° ") + latRef);
        entries.insert(QStringLiteral("GPS Longitude"), QString::asprintf("%.6f", *props.longitude) + QStringLiteral("° ") + lonRef);
        entries.insert(QStringLiteral("GPS Latitude Raw"), roundTripNumber(position->latitude));
        entries.insert(QStringLiteral("GPS Longitude Raw"), roundTripNumber(position->longitude));
        if (props.altitude)
            entries.insert(QStringLiteral("GPS Altitude"), QString::asprintf("%.0f m", *props.altitude));
    }
    return entries;
}

QList<QPair<QString, QString>> cameraRows(const ExifEntries &entries)
{
    QList<QPair<QString, QString>> rows;
    // Walks cameraKeys rather than the map, so rows come in display order and labels such as the
    // GPS ones are left out; entries holding only ISO and Camera Make give Camera Make, then ISO.
    for (const QString &label : cameraKeys()) {
        const auto it = entries.constFind(label);
        if (it != entries.cend())
            rows.append({label, it.value()});
    }
    return rows;
}

std::optional<ImageProps> readImageProps(const QString &path)
{
    // Directories and missing paths give nothing before any decoder opens.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    const std::unique_ptr<Exiv2::Image> image = codecsupport::openImage(path);
    Exiv2::ExifData exif;
    bool isImage = false;
    try {
        if (image) {
            // An image exiv2 could open counts as an image even with no tags.
            exif = image->exifData();
            isImage = true;
        }
        // The HEIF reader is tried only when exiv2 gave no tags, and counts only when it reports
        // success.
        if (exif.empty() && codecsupport::readHeifExif(path, exif))
            isImage = true;
    } catch (...) {
        // A throw drops the tags gathered so far; the file can still qualify through its pixel
        // size.
        exif.clear();
    }
    const std::optional<PixelSize> size = pixelSize(path, image.get());
    // The file qualifies when exiv2 or the HEIF reader opened it, or when a pixel size was found.
    if (!isImage && !size)
        return std::nullopt;
    // With no tags every property from propsFromExif is empty, so a tagless image still shows its
    // dimensions.
    ImageProps props = propsFromExif(exif);
    if (size) {
        props.pixelWidth = size->width;
        props.pixelHeight = size->height;
    }
    return props;
}

QString inspectedPath(const QString &source, const QString &destination)
{
    // The source wins whenever it exists; the destination is used only when it is non-empty and
    // exists, otherwise the source path comes back even when missing.
    if (QFileInfo::exists(source) || destination.isEmpty() || !QFileInfo::exists(destination))
        return source;
    return destination;
}
