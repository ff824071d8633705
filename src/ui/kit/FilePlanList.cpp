/*
 * Couples a list view to the FilePlanRow delegate and keeps two things in step with the model: the
 * column content the delegate lays rows out by, and which rows' thumbnails the cache still
 * decodes. Inserted, changed and reset rows are measured into m_rowsHold, which goes to the
 * delegate; columnContentChanged is emitted only when the delegate's effective content moves.
 * Inserts, removals, resets, resizes and scrolling all go through sightChanged, which queues at
 * most one check that tells the cache the rows now in sight. Clicks and the open keys both end in
 * reportRow.
 */
#include "FilePlanList.h"

#include "FilePlanRow.h"
#include "PlanRowModel.h"
#include "Theme.h"
#include "ThumbnailCache.h"

#include <QKeyEvent>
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
    // Scrolling is per pixel, so a wheel step is a third of a row: with a row height of max(44, 72
    // + 2 * 7) = 86, one step is 28 pixels.
    verticalScrollBar()->setSingleStep(FilePlanRow::rowHeight() / 3);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    // Hover on the viewport gives the row under the pointer State_MouseOver, which the delegate
    // paints as the hover background.
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(true);
    QPalette look = viewport()->palette();
    look.setColor(QPalette::Base, Theme::background());
    look.setColor(QPalette::Window, Theme::background());
    viewport()->setPalette(look);

    setAccessibleName(tr("File plan"));

    connect(this, &QAbstractItemView::clicked, this, &FilePlanList::reportRow);
    // Only the rows in sight are painted, and only they ask for thumbnails.
    connect(&m_delegate->cache(), &ThumbnailCache::finished, viewport(), [this] { viewport()->update(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &FilePlanList::sightChanged);
}

void FilePlanList::reportRow(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    emit rowTapped(index.data(PlanRowModel::RowRole).value<PlanRow>(), index.row());
}

bool PlanListKeys::takeOpenKey(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Any modifier but the keypad flag refuses the key, so Enter on the keypad still opens
        // while Shift+Space or Ctrl+Return passes on to the list.
        if (event->modifiers() & ~Qt::KeypadModifier)
            return false;
        event->accept();
        return true;
    default:
        return false;
    }
}

void PlanListKeys::standOnARow(QAbstractItemView *view)
{
    if (!view->currentIndex().isValid() && view->model() && view->model()->rowCount() > 0)
        view->setCurrentIndex(view->model()->index(0, 0));
}

void FilePlanList::keyPressEvent(QKeyEvent *event)
{
    if (PlanListKeys::takeOpenKey(event)) {
        // A held key is accepted on every repeat but reports the row only once.
        if (!event->isAutoRepeat())
            reportRow(currentIndex());
        return;
    }
    QListView::keyPressEvent(event);
}

void FilePlanList::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    PlanListKeys::standOnARow(this);
}

void FilePlanList::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    sightChanged();
}

void FilePlanList::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QListView::rowsInserted(parent, start, end);
    widenColumns(start, end);
    sightChanged();
}

void FilePlanList::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    QListView::dataChanged(topLeft, bottomRight, roles);
    // Indexes that are not valid leave the column content as it was.
    if (topLeft.isValid() && bottomRight.isValid())
        widenColumns(topLeft.row(), bottomRight.row());
}

void FilePlanList::widenColumns(int first, int last, bool fresh)
{
    if (!model())
        return;
    const FilePlanRow::ColumnContent before = m_delegate->columnContent();
    // Without `fresh` the content only grows, so changed or removed rows never narrow the columns
    // until a reset; with `fresh` it starts from empty.
    m_rowsHold = FilePlanRow::contentOf(*model(), first, last, fresh ? FilePlanRow::ColumnContent() : m_rowsHold);
    m_delegate->setColumnContent(m_rowsHold);
    // The comparison is with columnContent(), which includes the floor, so growth that stays under
    // the floor repaints nothing and emits nothing.
    if (m_delegate->columnContent() == before)
        return;
    viewport()->update();
    emit columnContentChanged();
}

void FilePlanList::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    QListView::rowsAboutToBeRemoved(parent, start, end);
    sightChanged();
}

void FilePlanList::reset()
{
    QListView::reset();
    // An empty model gives a last row of -1, so no row is measured and the content starts from
    // empty.
    widenColumns(0, model() ? model()->rowCount() - 1 : -1, true);
    sightChanged();
}

void FilePlanList::sightChanged()
{
    // Once per turn of the event loop, after the layout has settled.
    if (m_sightCheckQueued)
        return;
    m_sightCheckQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag is cleared before the withdraw runs, so a change made during it can queue
            // another check.
            m_sightCheckQueued = false;
            m_delegate->withdrawOutOfSight(this);
        },
        Qt::QueuedConnection);
}
