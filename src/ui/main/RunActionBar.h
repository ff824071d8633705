#pragma once
// The run buttons at the top of the centre column (Dry Run and Sort Photos).
// Holds nothing yet; it is told whether a run can start.

#include "WindowContext.h"

#include <QWidget>

class RunActionBar : public QWidget
{
    Q_OBJECT
public:
    explicit RunActionBar(const WindowContext &context, QWidget *parent = nullptr);

    bool canRun() const { return m_canRun; }
    void setCanRun(bool canRun);

public slots:
    void refresh();

private:
    WindowContext m_context;
    bool m_canRun = false;
};
