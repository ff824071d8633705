#pragma once
// The run status strip along the bottom of the main window. Holds nothing yet.

#include "WindowContext.h"

#include <QWidget>

class RunStatusStrip : public QWidget
{
    Q_OBJECT
public:
    explicit RunStatusStrip(const WindowContext &context, QWidget *parent = nullptr);

public slots:
    void refresh();

private:
    WindowContext m_context;
};
