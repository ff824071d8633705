/*
 * Builds an empty strip holding the window context; refresh does nothing yet.
 */
#include "RunStatusStrip.h"

RunStatusStrip::RunStatusStrip(const WindowContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    refresh();
}

void RunStatusStrip::refresh() {}
