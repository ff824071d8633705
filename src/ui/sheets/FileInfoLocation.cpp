#include "FileInfoLocation.h"

#include "Gazetteer.h"
#include "FileInfoMetadata.h"

QString placeText(const GeoAnswer &answer)
{
    if (!answer || answer->isEmpty())
        return QStringLiteral("Could not resolve location");
    const std::optional<GeoAddress> &address = answer->first().address;
    QStringList names;
    if (address && address->locality)
        names.append(*address->locality);
    if (address && address->region)
        names.append(*address->region);
    if (names.isEmpty())
        return QStringLiteral("Unknown location");
    return names.join(QStringLiteral(", "));
}

QString resolveLocationName(double latitude, double longitude, const ReverseGeocoder &geocoder)
{
    return placeText(geocoder ? geocoder(latitude, longitude) : GeoAnswer());
}

ReverseGeocoder offlineGeocoder(int waitMs)
{
    return [waitMs](double latitude, double longitude) -> GeoAnswer {
        const Gazetteer *gazetteer = Gazetteer::shared(waitMs);
        if (!gazetteer)
            return std::nullopt;
        const std::optional<Gazetteer::Place> place = gazetteer->nearest(latitude, longitude);
        if (!place)
            return QList<GeoItem>();
        GeoAddress address{place->locality, std::nullopt};
        if (!place->region.isEmpty())
            address.region = place->region;
        return QList<GeoItem>{GeoItem{address}};
    };
}

QString mapsURL(double latitude, double longitude)
{
    return QStringLiteral("maps://?ll=") + roundTripNumber(latitude) + QLatin1Char(',') + roundTripNumber(longitude)
           + QStringLiteral("&q=Photo+Location");
}

QUrl geoURL(double latitude, double longitude)
{
    return QUrl(QStringLiteral("geo:") + plainDecimal(latitude) + QLatin1Char(',') + plainDecimal(longitude));
}
