#include "SidebarColumn.h"

#include "BottomFade.h"
#include "IndicatedScrollArea.h"
#include "OptionsPanel.h"
#include "Panel.h"
#include "PanelParts.h"
#include "ScrollIndicator.h"
#include "StatisticsSection.h"
#include "ToolbarSection.h"

#include <QScrollArea>
#include <QVBoxLayout>

SidebarColumn::SidebarColumn(const WindowContext &context, QWidget *parent)
    : QWidget(parent)
    , m_toolbar(new ToolbarSection(context, this))
    , m_options(new OptionsPanel(context, this))
    , m_stats(new StatisticsSection(context, this))
    , m_upper(new IndicatedScrollArea(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_upper->setContent(buildScrollContent());
    new BottomFade(m_upper->scrollArea());
    column->addWidget(m_upper, 1);
    column->addWidget(dividerLine());
    column->addWidget(m_stats);
}

QWidget *SidebarColumn::buildScrollContent()
{
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *blocks = new QVBoxLayout(content);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(0);

    blocks->addWidget(padded(m_toolbar, 14, 14, 14, 14, content));
    blocks->addWidget(dividerLine());

    auto *options = new Panel(QStringLiteral("Options"), content);
    options->setContent(m_options);
    blocks->addWidget(options);
    blocks->addStretch(1);
    return content;
}

QScrollArea *SidebarColumn::scrollArea() const { return m_upper->scrollArea(); }
ScrollIndicator *SidebarColumn::scrollIndicator() const { return m_upper->indicator(); }
qreal SidebarColumn::sidebarScrollOffset() const { return m_upper->scrollOffset(); }
qreal SidebarColumn::sidebarContentHeight() const { return m_upper->contentHeight(); }
qreal SidebarColumn::sidebarContainerHeight() const { return m_upper->containerHeight(); }
