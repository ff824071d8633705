#pragma once
// The right column of the main window. Its upper region scrolls (no platform
// scroll bars, a fade over its lower edge and the window's thin scroll
// indicator beside it) and holds the toolbar and the "Options" panel; below a
// line, the LAST RUN statistics stay in place. The indicator follows the
// visible height, the content height and the scroll offset as they change.
// Where the column is too short for the statistics and a useful part of the
// options above them (a small screen after a run), the statistics join the
// scrolling part below the options instead of squeezing them to a slit; made
// larger, the column puts them back in place and shows its toolbar again.

#include "WindowContext.h"

#include <QWidget>

class QVBoxLayout;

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
    // Whether the statistics stand in place below the scrolling part.
    bool statisticsInPlace() const { return m_statsInPlace; }
    // The least height the scrolling part keeps while the statistics stand
    // in place.
    int optionsRoom() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildScrollContent();
    void placeStatistics();

    ToolbarSection *m_toolbar;
    OptionsPanel *m_options;
    StatisticsSection *m_stats;
    IndicatedScrollArea *m_upper;
    QVBoxLayout *m_column = nullptr;
    QVBoxLayout *m_blocks = nullptr;
    QWidget *m_fixedDivider = nullptr;
    QWidget *m_scrollDivider = nullptr;
    bool m_statsInPlace = true;
};
