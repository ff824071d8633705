/*
 * Builds an empty panel holding the window context; refresh does nothing yet.
 */
#include "OptionsPanel.h"

OptionsPanel::OptionsPanel(const WindowContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    refresh();
}

void OptionsPanel::refresh() {}
