/*
 * Builds an empty panel holding the window context; refresh does nothing yet.
 */
#include "NamingStylePanel.h"

NamingStylePanel::NamingStylePanel(const WindowContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    refresh();
}

void NamingStylePanel::refresh() {}
