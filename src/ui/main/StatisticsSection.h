#pragma once
// The lower part of the right column: the last run's counters, the progress
// ring, the throughput and the Undo Last Run button.

#include "WindowContext.h"

#include <QWidget>

class StatisticsSection : public QWidget
{
    Q_OBJECT
public:
    explicit StatisticsSection(const WindowContext &context, QWidget *parent = nullptr);

public slots:
    void refresh();

private:
    WindowContext m_context;
};
