#pragma once
// The content of the centre column's "Progress" panel: the pipeline, the progress bar and the activity log. Holds nothing yet.

#include "WindowContext.h"

#include <QWidget>

class ProgressPanel : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressPanel(const WindowContext &context, QWidget *parent = nullptr);

public slots:
    void refresh();

private:
    WindowContext m_context;
};
