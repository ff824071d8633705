/*
 * Builds an empty bar holding the context; setCanRun stores the flag and then refreshes.
 */
#include "RunActionBar.h"

RunActionBar::RunActionBar(const WindowContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    refresh();
}

void RunActionBar::setCanRun(bool canRun)
{
    m_canRun = canRun;
    refresh();
}

void RunActionBar::refresh() {}
