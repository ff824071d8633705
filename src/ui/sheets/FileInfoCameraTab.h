#pragma once
// The CAMERA tab: one row per camera entry of the loaded metadata (label in
// capitals, selectable value), or the empty-state message when there is none.

#include "FileInfoMetadata.h"

#include <QWidget>

class FileInfoCameraTab : public QWidget
{
    Q_OBJECT
public:
    explicit FileInfoCameraTab(const ExifEntries &entries, QWidget *parent = nullptr);
};
