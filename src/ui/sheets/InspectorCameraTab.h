#pragma once
// The CAMERA tab: one row per camera entry of the loaded metadata (label in
// capitals, selectable value), or the empty-state message when there is none.

#include "InspectorMetadata.h"

#include <QWidget>

class InspectorCameraTab : public QWidget
{
    Q_OBJECT
public:
    explicit InspectorCameraTab(const ExifEntries &entries, QWidget *parent = nullptr);
};
