/*
 * Builds an empty section holding the window context; refresh does nothing yet.
 */
#include "StatisticsSection.h"

StatisticsSection::StatisticsSection(const WindowContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    refresh();
}

void StatisticsSection::refresh() {}
