#pragma once
// The left column of the main window: the source folders, the destination, the settings summary and the ExifTool notice. Holds nothing yet.

#include "WindowContext.h"

#include <QWidget>

class SourcesColumn : public QWidget
{
    Q_OBJECT
public:
    explicit SourcesColumn(const WindowContext &context, QWidget *parent = nullptr);

public slots:
    void refresh();

private:
    WindowContext m_context;
};
