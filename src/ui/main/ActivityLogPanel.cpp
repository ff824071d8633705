/*
 * Keeps its own copy of the window context; refresh() does nothing yet.
 */
#include "ActivityLogPanel.h"

ActivityLogPanel::ActivityLogPanel(const WindowContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    refresh();
}

void ActivityLogPanel::refresh() {}
