#pragma once
// The plan window's row list: a list view over a PlanRowModel of the
// filtered rows, each row 80 pixels high plus a 1-pixel rule, painted by the
// delegate below (thumbnail, source, destination, camera, action, date in
// fixed columns; stripes by position; duplicates dark orange). Only the rows
// in sight are painted and only their thumbnails decoded; a thumbnail that
// arrives repaints its own row. A click anywhere on a row reports it.

#include "Records.h"

#include <QListView>
#include <QStyledItemDelegate>

class PlanRowModel;
class ThumbnailCache;

class PlanWindowRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 80;
    static constexpr int thumbW = 80;
    static constexpr int srcW = 180;
    static constexpr int camW = 260;
    static constexpr int actionW = 90;
    static constexpr int dateW = 145;
    static constexpr int cellPadding = 8;

    explicit PlanWindowRowDelegate(ThumbnailCache &cache, QObject *parent = nullptr);

    // The six cells of a row of `width` (thumbnail, source, destination,
    // camera, action, date), each with its padding; the destination takes
    // what the fixed columns leave.
    static QList<QRect> cellRects(int left, int top, int width, int height);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    ThumbnailCache &m_cache;
};

class PlanWindowList : public QListView
{
    Q_OBJECT
public:
    PlanWindowList(PlanRowModel *model, QWidget *parent = nullptr, ThumbnailCache *cache = nullptr);

signals:
    void rowClicked(const PlanRow &row);

private:
    void thumbnailArrived(const QString &path);
};
