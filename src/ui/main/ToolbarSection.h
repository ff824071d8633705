#pragma once
// The toolbar at the top of the right column: the buttons that open the
// duplicate viewer, the library statistics and the watch-folder sheet, start
// an estimate, export the file plan and open the undo sheet.

#include "WindowContext.h"

#include <QWidget>

class ToolbarSection : public QWidget
{
    Q_OBJECT
public:
    explicit ToolbarSection(const WindowContext &context, QWidget *parent = nullptr);

public slots:
    void refresh();

private:
    WindowContext m_context;
};
