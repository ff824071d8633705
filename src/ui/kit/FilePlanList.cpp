#include "FilePlanList.h"

#include "FilePlanRow.h"
#include "PlanRowModel.h"
#include "Theme.h"
#include "ThumbnailCache.h"

#include <QPalette>
#include <QScrollBar>

FilePlanList::FilePlanList(QWidget *parent, ThumbnailCache *cache)
    : QListView(parent)
    , m_delegate(new FilePlanRow(this, cache))
{
    setItemDelegate(m_delegate);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Focus only for paging through the rows with the keyboard.
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(FilePlanRow::rowHeight() / 3);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(true);
    QPalette look = viewport()->palette();
    look.setColor(QPalette::Base, Theme::background());
    look.setColor(QPalette::Window, Theme::background());
    viewport()->setPalette(look);

    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (!index.isValid())
            return;
        emit rowTapped(index.data(PlanRowModel::RowRole).value<PlanRow>(), index.row());
    });
    // Only the rows in sight are painted, and only they ask for thumbnails.
    connect(&m_delegate->cache(), &ThumbnailCache::finished, viewport(), [this] { viewport()->update(); });
}
