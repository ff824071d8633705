/*
 * Builds an empty toolbar holding the window context; refresh does nothing yet.
 */
#include "ToolbarSection.h"

ToolbarSection::ToolbarSection(const WindowContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    refresh();
}

void ToolbarSection::refresh() {}
