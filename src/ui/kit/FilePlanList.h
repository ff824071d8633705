#pragma once
// A scrolling list of plan rows drawn by FilePlanRow: rows light up under
// the pointer, a single click anywhere on a row reports it once, and rows
// repaint when their thumbnails arrive. There is no selection highlight; the
// current row, which the arrow keys move, is outlined while the list has
// focus, and Return, Enter or Space reports it as a click does. Only the rows
// in sight wait for thumbnails: the decodes of rows scrolled past are
// dropped before they start.

#include "Records.h"

#include <QListView>

class FilePlanRow;
class ThumbnailCache;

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

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void reset() override;

private:
    void reportRow(const QModelIndex &index);
    void sightChanged();

    FilePlanRow *m_delegate;
    bool m_sightCheckQueued = false;
};
