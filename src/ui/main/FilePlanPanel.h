#pragma once
// The file plan preview of the centre column. Holds nothing yet.

#include "WindowContext.h"

#include <QWidget>

class FilePlanPanel : public QWidget
{
    Q_OBJECT
public:
    explicit FilePlanPanel(const WindowContext &context, QWidget *parent = nullptr);

public slots:
    void refresh();

private:
    WindowContext m_context;
};
