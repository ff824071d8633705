#pragma once
// A scrolling list of plan rows drawn by FilePlanRow: rows light up under
// the pointer, a single click anywhere on a row reports it once, and rows
// repaint when their thumbnails arrive. There is no selection highlight; the
// current row, which the arrow keys move, is outlined while the list has
// focus, and Return, Enter or Space reports it as a click does. Only the rows
// in sight wait for thumbnails: the decodes of rows scrolled past are
// dropped before they start. The columns share a row's width by what the
// rows hold (the widest action, the widest camera), and every row gives its
// whole paths, camera, action and date as tooltip.

#include "FilePlanRow.h"
#include "Records.h"

#include <QListView>

class QKeyEvent;
class ThumbnailCache;

// Keys the plan lists share (this list and the plan window's).
namespace PlanListKeys {
// True for Return, Enter or Space without modifiers, which open the current
// row; such a key is accepted even without a current row, so that it never
// reaches the window around the list.
bool takeOpenKey(QKeyEvent *event);
// Puts the current row on the first row when there is none: keyboard users
// always stand on a row.
void standOnARow(QAbstractItemView *view);
} // namespace PlanListKeys

class FilePlanList : public QListView
{
    Q_OBJECT
public:
    // `cache` defaults to the application's thumbnail cache.
    explicit FilePlanList(QWidget *parent = nullptr, ThumbnailCache *cache = nullptr);

    FilePlanRow *rowDelegate() const { return m_delegate; }

signals:
    // A row was clicked, or opened from the keyboard: the row and its
    // position in the list.
    void rowTapped(const PlanRow &row, int position);
    // The widest action or camera of the rows changed, and with it how the
    // columns share a row (see FilePlanRow::columnRects()).
    void columnContentChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void reset() override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;

private:
    void reportRow(const QModelIndex &index);
    void sightChanged();
    // Takes the rows `first` to `last` into the column content; with
    // `fresh`, the content of those rows alone.
    void widenColumns(int first, int last, bool fresh = false);

    FilePlanRow *m_delegate;
    FilePlanRow::ColumnContent m_rowsHold;
    bool m_sightCheckQueued = false;
};
