/*
 * Builds the right column as a scrolling upper area (toolbar and options panel) over a fixed
 * divider and the statistics, and moves the statistics between those two places. placeStatistics
 * decides where they stand. They stay in the column below the scroll area while its height still
 * leaves optionsRoom() for the upper part; otherwise they go into the scroll content, and the two
 * divider lines swap visibility. The move runs on each resize and, deferred, after each layout
 * request of the statistics. buildScrollContent must set m_blocks and m_scrollDivider before any
 * placement.
 */
#include "SidebarColumn.h"

#include "BottomFade.h"
#include "IndicatedScrollArea.h"
#include "OptionsPanel.h"
#include "Panel.h"
#include "PanelParts.h"
#include "ScrollIndicator.h"
#include "StatisticsSection.h"
#include "ToolbarSection.h"

#include <QEvent>
#include <QScrollArea>
#include <QVBoxLayout>

SidebarColumn::SidebarColumn(const WindowContext &context, QWidget *parent)
    : QWidget(parent)
    , m_toolbar(new ToolbarSection(context, this))
    , m_options(new OptionsPanel(context, this))
    , m_stats(new StatisticsSection(context, this))
    , m_upper(new IndicatedScrollArea(this))
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_upper->setContent(buildScrollContent());
    // Made larger, the column shows its toolbar again.
    m_upper->setRisesWhenGrown(true);
    new BottomFade(m_upper->scrollArea());
    m_column->addWidget(m_upper, 1);
    m_fixedDivider = dividerLine();
    m_column->addWidget(m_fixedDivider);
    m_column->addWidget(m_stats);
    // The statistics grow as a run reports; each change may move them.
    m_stats->installEventFilter(this);
}

// With a toolbar hint of 100 pixels this gives 100 + 28 + 170 = 298.
int SidebarColumn::optionsRoom() const
{
    // The toolbar with its padding, the options' heading and tabs and a few
    // rows of switches.
    return m_toolbar->sizeHint().height() + 28 + 170;
}

void SidebarColumn::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeStatistics();
}

bool SidebarColumn::eventFilter(QObject *watched, QEvent *event)
{
    // Deferred to the event loop so that the statistics change layouts after their own layout
    // request has been handled, not from inside it.
    if (watched == m_stats && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &SidebarColumn::placeStatistics, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void SidebarColumn::placeStatistics()
{
    const int statsHeight = m_stats->sizeHint().height();
    // Example: height 600, statistics 250, room 298 gives 600 - 250 - 1 = 349 ≥ 298, so they stay
    // in place; at height 500 it gives 249 and they move into the scrolling part.
    const bool inPlace = height() - statsHeight - 1 >= optionsRoom();
    // Only a change of side moves the widget; without this check every resize would remove it and
    // insert it again.
    if (inPlace == m_statsInPlace)
        return;
    m_statsInPlace = inPlace;
    if (inPlace) {
        m_blocks->removeWidget(m_stats);
        m_scrollDivider->hide();
        m_column->addWidget(m_stats);
        m_fixedDivider->show();
    } else {
        m_column->removeWidget(m_stats);
        m_fixedDivider->hide();
        // Below the options, above the stretch that closes the content.
        m_blocks->insertWidget(m_blocks->count() - 1, m_stats);
        m_scrollDivider->show();
    }
    // Adding the widget to a layout of another widget reparents it, and reparenting hides a widget
    // in Qt, so it is shown again after either move.
    m_stats->show();
}

QWidget *SidebarColumn::buildScrollContent()
{
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *blocks = new QVBoxLayout(content);
    m_blocks = blocks;
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(0);

    blocks->addWidget(padded(m_toolbar, 14, 14, 14, 14, content));
    blocks->addWidget(dividerLine());

    auto *options = new Panel(QStringLiteral("Options"), content);
    options->setContent(m_options);
    blocks->addWidget(options);
    // The line above the statistics while they scroll with the options.
    m_scrollDivider = dividerLine();
    m_scrollDivider->hide();
    blocks->addWidget(m_scrollDivider);
    // The stretch keeps short content at the top and stays the last item, which placeStatistics
    // inserts in front of.
    blocks->addStretch(1);
    return content;
}

// These forward to the indicated scroll area, which owns the scroll area and its indicator.
QScrollArea *SidebarColumn::scrollArea() const { return m_upper->scrollArea(); }
ScrollIndicator *SidebarColumn::scrollIndicator() const { return m_upper->indicator(); }
qreal SidebarColumn::sidebarScrollOffset() const { return m_upper->scrollOffset(); }
qreal SidebarColumn::sidebarContentHeight() const { return m_upper->contentHeight(); }
qreal SidebarColumn::sidebarContainerHeight() const { return m_upper->containerHeight(); }
