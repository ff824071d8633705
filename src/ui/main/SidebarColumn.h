#pragma once
// The right column of the main window: the toolbar, the options panel with the tools row and the statistics. Holds nothing yet.

#include "WindowContext.h"

#include <QWidget>

class SidebarColumn : public QWidget
{
    Q_OBJECT
public:
    explicit SidebarColumn(const WindowContext &context, QWidget *parent = nullptr);

public slots:
    void refresh();

private:
    WindowContext m_context;
};
