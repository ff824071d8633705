#pragma once
// The right column of the main window. Its upper region scrolls (no platform
// scroll bars, a fade over its lower edge and the window's thin scroll
// indicator beside it) and holds the toolbar and the "Options" panel; below a
// line, the LAST RUN statistics stay in place. The indicator follows the
// visible height, the content height and the scroll offset as they change.

#include "WindowContext.h"

#include <QWidget>

class IndicatedScrollArea;
class OptionsPanel;
class QScrollArea;
class ScrollIndicator;
class StatisticsSection;
class ToolbarSection;

class SidebarColumn : public QWidget
{
    Q_OBJECT
public:
    explicit SidebarColumn(const WindowContext &context, QWidget *parent = nullptr);

    ToolbarSection *toolbarSection() const { return m_toolbar; }
    OptionsPanel *optionsPanel() const { return m_options; }
    StatisticsSection *statisticsSection() const { return m_stats; }
    QScrollArea *scrollArea() const;
    ScrollIndicator *scrollIndicator() const;

    qreal sidebarScrollOffset() const;
    qreal sidebarContentHeight() const;
    qreal sidebarContainerHeight() const;

private:
    QWidget *buildScrollContent();

    ToolbarSection *m_toolbar;
    OptionsPanel *m_options;
    StatisticsSection *m_stats;
    IndicatedScrollArea *m_upper;
};
