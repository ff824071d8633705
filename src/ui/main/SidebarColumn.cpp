#include "SidebarColumn.h"

SidebarColumn::SidebarColumn(const WindowContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    refresh();
}

void SidebarColumn::refresh() {}
