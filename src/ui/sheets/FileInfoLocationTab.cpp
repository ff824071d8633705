/*
 * Builds the LOCATION tab. With a GPS flag it shows one section whose details() box stacks the
 * place name beside a location symbol, latitude/longitude and altitude rows, an OPEN IN MAPS
 * button and the place-names credit. Without the flag it shows an empty-state message. The shown
 * coordinates come from the formatted entries, while the button uses the "Raw" entries read as
 * numbers, so each part appears on its own condition.
 */
#include "FileInfoLocationTab.h"

#include "Color.h"
#include "DesktopNotice.h"
#include "FlatButton.h"
#include "IconRegistry.h"
#include "FileInfoLocation.h"
#include "FileInfoSection.h"
#include "SymbolImage.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// A short label in capitals, such as "LAT", set before each value.
QLabel *caption(const QString &text)
{
    return inspectorLabel(text, Theme::mono(9, Theme::heavy), Color(QStringLiteral("909088")));
}

// A value named by what it is; a screen reader reads the value itself as
// the description (as the camera tab's values).
QLabel *value(const QString &name, const QString &text, bool selectable)
{
    QLabel *label = inspectorLabel(text, Theme::mono(11), Color(QStringLiteral("B0B0A8")));
    label->setAccessibleName(name);
    label->setAccessibleDescription(text);
    // Only the coordinates are made selectable; the altitude is built with `selectable` false.
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

} // namespace

FileInfoLocationTab::FileInfoLocationTab(bool hasGPS, const QString &locationString, const ExifEntries &entries,
                                           QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // hasGPS comes from the caller. The place text is shown as given, including the failure texts
    // from placeText().
    if (hasGPS)
        column->addWidget(inspectorSection(QStringLiteral("LOCATION"), details(locationString, entries)));
    else
        column->addWidget(inspectorEmptyState(
            QStringLiteral("location.slash"),
            QStringLiteral("No GPS data found in this file.\n\nThis camera or device did not record location "
                           "information.")));
    column->addStretch(1);
}

QWidget *FileInfoLocationTab::details(const QString &locationString, const ExifEntries &entries)
{
    auto *box = filledWith(new QWidget, Color(QStringLiteral("0D0D0D")));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto *place = new QHBoxLayout;
    place->setSpacing(10);
    place->addWidget(new SymbolImage(QStringLiteral("location.fill"), 14, Theme::accent()), 0, Qt::AlignVCenter);
    QLabel *name = inspectorLabel(locationString, Theme::mono(13, Theme::semibold), Color(QStringLiteral("E8E8E0")));
    name->setObjectName(QStringLiteral("placeText"));
    name->setWordWrap(true);
    // As in the camera rows, the Ignored policy lets a long place name wrap instead of widening
    // the box.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    place->addWidget(name, 1);
    column->addLayout(place);

    const QString latitude = entries.value(QStringLiteral("GPS Latitude"));
    const QString longitude = entries.value(QStringLiteral("GPS Longitude"));
    // The latitude/longitude row appears only when both entries are present, so a lone latitude
    // shows nothing.
    if (entries.contains(QStringLiteral("GPS Latitude")) && entries.contains(QStringLiteral("GPS Longitude"))) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(caption(QStringLiteral("LAT")));
        QLabel *lat = value(QStringLiteral("Latitude"), latitude, true);
        lat->setObjectName(QStringLiteral("latitude"));
        row->addWidget(lat);
        row->addSpacing(8);
        row->addWidget(caption(QStringLiteral("LON")));
        QLabel *lon = value(QStringLiteral("Longitude"), longitude, true);
        lon->setObjectName(QStringLiteral("longitude"));
        row->addWidget(lon);
        row->addStretch(1);
        column->addLayout(row);
    }
    // The altitude row is independent of the coordinate row and appears whenever its entry exists.
    if (entries.contains(QStringLiteral("GPS Altitude"))) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(caption(QStringLiteral("ALT")));
        QLabel *altitude = value(QStringLiteral("Altitude"), entries.value(QStringLiteral("GPS Altitude")), false);
        altitude->setObjectName(QStringLiteral("altitude"));
        row->addWidget(altitude);
        row->addStretch(1);
        column->addLayout(row);
    }
    const QString rawLat = entries.value(QStringLiteral("GPS Latitude Raw"));
    const QString rawLon = entries.value(QStringLiteral("GPS Longitude Raw"));
    if (readsAsNumber(rawLat) && readsAsNumber(rawLon)) {
        auto *maps = new FlatButton(QStringLiteral("OPEN IN MAPS"), box, FlatButton::Kind::Primary);
        maps->setObjectName(QStringLiteral("openInMaps"));
        maps->setLabelFont(10, Theme::heavy);
        maps->setPadding(14, 7);
        maps->setColors(Theme::background(), Theme::accent(), Theme::accent());
        maps->setIcon(IconRegistry::icon(QStringLiteral("map"), 10, Theme::background()));
        maps->setIconSize(QSize(10, 10));
        const double lat = rawLat.toDouble();
        const double lon = rawLon.toDouble();
        // The lambda copies the two numbers, so the button keeps its coordinates after the entries
        // are gone. With the button as context object, the connection ends when the button is
        // destroyed.
        connect(maps, &FlatButton::clicked, maps, [maps, lat, lon] {
            // The button is the parent for any notice, and the text is given for the case where no
            // application opens the geo: address.
            DesktopNotice::openUrl(maps, geoURL(lat, lon), QStringLiteral("No application could open the map."));
        });
        column->addWidget(maps, 0, Qt::AlignLeft);
    }
    // The place names come from GeoNames, whose licence asks to be named.
    QLabel *credit = inspectorLabel(placeNamesCredit(), Theme::mono(9), Color(QStringLiteral("707068")));
    credit->setObjectName(QStringLiteral("placeNamesCredit"));
    credit->setWordWrap(true);
    credit->setToolTip(QStringLiteral("Place names from the GeoNames gazetteer (https://www.geonames.org), licensed "
                                      "under CC BY 4.0 (https://creativecommons.org/licenses/by/4.0/); shortened "
                                      "to names, regions and positions for this app."));
    column->addWidget(credit);
    return box;
}

QString FileInfoLocationTab::placeNamesCredit()
{
    // The short credit shown under the details; the tooltip set in details() carries the full
    // attribution.
    return QStringLiteral("Place names: GeoNames (geonames.org), CC BY 4.0, adapted");
}
