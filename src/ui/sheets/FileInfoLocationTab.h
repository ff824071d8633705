#pragma once
// The LOCATION tab: the place name, the coordinates and altitude, and OPEN IN
// MAPS, or the no-GPS message while the file has no position.

#include "FileInfoMetadata.h"

#include <QWidget>

class FileInfoLocationTab : public QWidget
{
    Q_OBJECT
public:
    FileInfoLocationTab(bool hasGPS, const QString &locationString, const ExifEntries &entries,
                         QWidget *parent = nullptr);

private:
    QWidget *details(const QString &locationString, const ExifEntries &entries);
};
