#pragma once
// The summary at the top of the centre column: the tiles, banners and time estimate of the coming or running run. Holds nothing yet.

#include "WindowContext.h"

#include <QWidget>

class SummarySection : public QWidget
{
    Q_OBJECT
public:
    explicit SummarySection(const WindowContext &context, QWidget *parent = nullptr);

public slots:
    void refresh();

private:
    WindowContext m_context;
};
