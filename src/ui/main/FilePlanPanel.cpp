/*
 * Keeps its own copy of the window context; refresh() does nothing yet.
 */
#include "FilePlanPanel.h"

FilePlanPanel::FilePlanPanel(const WindowContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    refresh();
}

void FilePlanPanel::refresh() {}
