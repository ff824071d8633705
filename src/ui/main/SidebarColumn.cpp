#include "SidebarColumn.h"

#include "OptionsPanel.h"
#include "Panel.h"
#include "StatisticsSection.h"
#include "ToolbarSection.h"

#include <QVBoxLayout>

SidebarColumn::SidebarColumn(const WindowContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_toolbar(new ToolbarSection(context, this))
    , m_options(new OptionsPanel(context, this))
    , m_statistics(new StatisticsSection(context, this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_toolbar);
    auto *options = new Panel(QStringLiteral("Options"));
    options->setContent(m_options);
    column->addWidget(options);
    column->addStretch(1);
    column->addWidget(m_statistics);
    refresh();
}

void SidebarColumn::refresh() {}
