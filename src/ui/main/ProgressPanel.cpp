/*
 * Builds an empty panel holding the window context; refresh does nothing yet.
 */
#include "ProgressPanel.h"

ProgressPanel::ProgressPanel(const WindowContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    refresh();
}

void ProgressPanel::refresh() {}
