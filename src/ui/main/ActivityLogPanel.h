#pragma once
// The activity log at the foot of the progress panel: its header row with
// the filter and its list. Holds nothing yet.

#include "WindowContext.h"

#include <QWidget>

class ActivityLogPanel : public QWidget
{
    Q_OBJECT
public:
    explicit ActivityLogPanel(const WindowContext &context, QWidget *parent = nullptr);

public slots:
    void refresh();

private:
    WindowContext m_context;
};
