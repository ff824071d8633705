#pragma once
// The LOCATION tab: the place name, the coordinates and altitude, and OPEN IN
// MAPS, or the no-GPS message while the file has no position.

#include "InspectorMetadata.h"

#include <QWidget>

class InspectorLocationTab : public QWidget
{
    Q_OBJECT
public:
    InspectorLocationTab(bool hasGPS, const QString &locationString, const ExifEntries &entries,
                         QWidget *parent = nullptr);

private:
    QWidget *details(const QString &locationString, const ExifEntries &entries);
};
