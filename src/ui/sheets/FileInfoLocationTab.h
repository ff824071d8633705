#pragma once
// The LOCATION tab: the place name, the coordinates and altitude, OPEN IN
// MAPS and the credit of the place names' source, or the no-GPS message while
// the file has no position.

#include "FileInfoMetadata.h"

#include <QWidget>

class FileInfoLocationTab : public QWidget
{
    Q_OBJECT
public:
    FileInfoLocationTab(bool hasGPS, const QString &locationString, const ExifEntries &entries,
                         QWidget *parent = nullptr);

    // The line that names where the place names come from, under their
    // licence.
    static QString placeNamesCredit();

private:
    QWidget *details(const QString &locationString, const ExifEntries &entries);
};
