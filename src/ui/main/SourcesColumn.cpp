/*
 * Builds an empty column holding the window context; refresh does nothing yet.
 */
#include "SourcesColumn.h"

SourcesColumn::SourcesColumn(const WindowContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    refresh();
}

void SourcesColumn::refresh() {}
