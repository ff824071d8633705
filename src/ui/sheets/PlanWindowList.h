#pragma once
// The plan window's row list: a list view over a PlanRowModel of the
// filtered rows, each row 80 pixels high plus a 1-pixel rule, painted by the
// delegate below (thumbnail, source, destination, camera, action, date in
// fixed columns, the action column widened where a badge needs it, so that
// every badge shows; stripes by position; duplicates dark orange). Only the rows
// in sight are painted and only their thumbnails decoded; a thumbnail that
// arrives repaints its own row. A click anywhere on a row reports it, and so
// do Return and Space on the row the keyboard stands on.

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
    // In a narrow window the destination keeps room for a year, a month and
    // an event folder and a little of the name; the camera, then the source,
    // then the date (its time under its day) give way for it, down to
    // these widths.
    static constexpr int destinationLeastW = 320;
    static constexpr int camLeastW = 90;
    static constexpr int srcLeastW = 90;
    static constexpr int dateLeastW = 100;

    explicit PlanWindowRowDelegate(ThumbnailCache &cache, QObject *parent = nullptr);

    // The six cells of a row of `width` (thumbnail, source, destination,
    // camera, action, date), each with its padding; the destination takes
    // what the other columns leave, and in a narrow row the camera and the
    // source narrow for it (see destinationLeastW). The action cell is
    // `actionWidth` wide.
    static QList<QRect> cellRects(int left, int top, int width, int height, int actionWidth = actionW);

    // The action cell's width: actionW, or more where a row's badges need it.
    int actionWidth() const { return m_actionWidth; }
    void setActionWidth(int width) { m_actionWidth = width; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    ThumbnailCache &m_cache;
    int m_actionWidth = actionW;
};

class PlanWindowList : public QListView
{
    Q_OBJECT
public:
    PlanWindowList(PlanRowModel *model, QWidget *parent = nullptr, ThumbnailCache *cache = nullptr);

    PlanWindowRowDelegate *rowDelegate() const { return m_delegate; }

signals:
    void rowClicked(const PlanRow &row);
    // The action cell widened or narrowed (see PlanWindowRowDelegate).
    void actionWidthChanged(int width);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void reset() override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;

private:
    void reportRow(const QModelIndex &index);
    void thumbnailArrived(const QString &path);
    // The action cell as wide as the widest action badge of the rows (with
    // the DUP badge of a duplicate), at least actionW.
    void fitActionCell();

    PlanWindowRowDelegate *m_delegate;
};
