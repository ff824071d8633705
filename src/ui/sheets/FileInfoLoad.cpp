/*
 * Fills a FileInfoLoadResult in order: the path from inspectedPath(), a size only for a regular
 * file, then the entries when readImageProps() reads the file. The geocoder is asked for a place
 * name only when signedPosition() finds a position. A file that cannot be read as an image returns
 * early, with isImage false and no entries.
 */
#include "FileInfoLoad.h"

#include <QFileInfo>

FileInfoLoadResult loadFileInfoMetadata(const QString &source, const QString &destination,
                                          const ReverseGeocoder &geocoder)
{
    FileInfoLoadResult result;
    result.path = inspectedPath(source, destination);
    const QFileInfo info(result.path);
    if (info.isFile())
        result.byteSize = info.size();
    const std::optional<ImageProps> props = readImageProps(result.path);
    if (!props)
        return result;
    result.isImage = true;
    result.entries = exifEntries(*props);
    if (const std::optional<GeoPosition> position = signedPosition(*props))
        result.locationString = resolveLocationName(position->latitude, position->longitude, geocoder);
    return result;
}
