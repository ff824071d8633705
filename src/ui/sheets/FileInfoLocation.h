#pragma once
// The inspector's place name for a position and its map links. Pure
// functions apart from offlineGeocoder(), whose answers come from the
// application's place list (see Gazetteer.h).

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// One answer of a reverse geocoder, in the terms the place text is chosen by.
struct GeoAddress {
    std::optional<QString> locality;
    std::optional<QString> region;
};
struct GeoItem {
    std::optional<GeoAddress> address;
};
// Nothing: no request could be made or it failed. An empty list: no place.
using GeoAnswer = std::optional<QList<GeoItem>>;
using ReverseGeocoder = std::function<GeoAnswer(double latitude, double longitude)>;

// "Could not resolve location" for a failed or empty answer; "Unknown
// location" when the first item names neither locality nor region; else the
// names present, locality first, joined with ", ".
QString placeText(const GeoAnswer &answer);

// Asks `geocoder` once and returns placeText() of its answer. Runs on the
// calling thread; the inspector calls it from its background load.
QString resolveLocationName(double latitude, double longitude, const ReverseGeocoder &geocoder);

// The application's geocoder over its place list: the nearest place within
// the cut-off as locality and region (a place without a region answers the
// locality alone). Fails when the list cannot be read or is not loaded within
// `waitMs`, so a caller never waits longer than that. Any thread.
ReverseGeocoder offlineGeocoder(int waitMs);

// "maps://?ll=LAT,LON&q=Photo+Location" with both numbers as roundTripNumber().
QString mapsURL(double latitude, double longitude);
// The address the OPEN IN MAPS button hands to the desktop: "geo:LAT,LON",
// each as geoCoordinate() writes it.
QUrl geoURL(double latitude, double longitude);
// The inspector's coordinates are shown with six decimals (about 0.1 m).
constexpr int geoDecimals = 6;
// A coordinate for a map address: rounded to geoDecimals, trailing zeros
// and a bare point dropped, "-0" written "0"; C locale. 151.20989999999998
// -> "151.2099", 48.0 -> "48", 5e-05 -> "0.00005".
QString geoCoordinate(double degrees);
