#pragma once
// A scrolling list of plan rows drawn by FilePlanRow: rows light up under
// the pointer, a single click anywhere on a row reports it once, and rows
// repaint when their thumbnails arrive. There is no selection highlight.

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
    // A row was clicked: the row and its position in the list.
    void rowTapped(const PlanRow &row, int position);

private:
    FilePlanRow *m_delegate;
};
