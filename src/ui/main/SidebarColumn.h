#pragma once
// The right column of the main window: in its scrolling upper region the
// toolbar and the "Options" panel (which ends with the tools row), and below
// it the statistics of the last run.

#include "WindowContext.h"

#include <QWidget>

class OptionsPanel;
class StatisticsSection;
class ToolbarSection;

class SidebarColumn : public QWidget
{
    Q_OBJECT
public:
    explicit SidebarColumn(const WindowContext &context, QWidget *parent = nullptr);

    ToolbarSection *toolbarSection() const { return m_toolbar; }
    OptionsPanel *optionsPanel() const { return m_options; }
    StatisticsSection *statisticsSection() const { return m_statistics; }

public slots:
    void refresh();

private:
    WindowContext m_context;
    ToolbarSection *m_toolbar;
    OptionsPanel *m_options;
    StatisticsSection *m_statistics;
};
