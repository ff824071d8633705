#include "FileInfoLocation.h"

#include "Gazetteer.h"
#include "FileInfoMetadata.h"

// Turns geocoder answers into the place line and writes coordinates into map addresses.
// offlineGeocoder() wraps the shared Gazetteer in a ReverseGeocoder. resolveLocationName() calls
// whatever geocoder it is given and passes the answer to placeText(). Only the first item of an
// answer is read.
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
    // An empty std::function counts as a failed request and yields "Could not resolve location".
    return placeText(geocoder ? geocoder(latitude, longitude) : GeoAnswer());
}

ReverseGeocoder offlineGeocoder(int waitMs)
{
    return [waitMs](double latitude, double longitude) -> GeoAnswer {
        const Gazetteer *gazetteer = Gazetteer::shared(waitMs);
        // A gazetteer that is not available yields no answer at all, while finding no nearby place
        // yields an empty list. placeText() shows the same text for both.
        if (!gazetteer)
            return std::nullopt;
        const std::optional<Gazetteer::Place> place = gazetteer->nearest(latitude, longitude);
        if (!place)
            return QList<GeoItem>();
        // An empty region is left unset, so placeText() shows the locality alone.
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

QString geoCoordinate(double degrees)
{
    QString text = QString::number(degrees, 'f', geoDecimals); // the C locale's digits and point
    // Trailing zeros are stripped only after a point, so "100" keeps its zeros. For example,
    // "48.000000" becomes "48." and then "48".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    // A tiny negative such as -1e-9 rounds to "-0.000000", which is stripped to "-0" and then
    // written "0".
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

QUrl geoURL(double latitude, double longitude)
{
    return QUrl(QStringLiteral("geo:") + geoCoordinate(latitude) + QLatin1Char(',') + geoCoordinate(longitude));
}
