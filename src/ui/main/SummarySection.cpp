/*
 * Builds an empty section holding the window context; refresh does nothing yet.
 */
#include "SummarySection.h"

SummarySection::SummarySection(const WindowContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    refresh();
}

void SummarySection::refresh() {}
