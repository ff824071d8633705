#pragma once
// Draws one row of the file plan: the source's thumbnail, the shortened
// source and destination paths, the camera, the action badge (and the DUP
// badge of a duplicate) and the resolved date. It is an item delegate, so a
// list of thousands of rows only paints the rows in sight and decodes only
// their thumbnails. It reads the roles of PlanRowModel.
//
// Background, first match wins: a duplicate row is dark orange ("1A0E00");
// a hovered row takes the hover colour; odd positions take the panel colour
// at 60 % opacity; even positions the window background.

#include "Records.h"

#include <QStyledItemDelegate>

class QAbstractItemView;
class ThumbnailCache;

class FilePlanRow : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int thumbnailSide = 72;
    static constexpr int minimumHeight = 44;
    static constexpr int paddingY = 7;
    static constexpr int columnPadding = 8;
    static constexpr int badgeSpacing = 5;

    // `cache` defaults to the application's thumbnail cache.
    explicit FilePlanRow(QObject *parent = nullptr, ThumbnailCache *cache = nullptr);

    ThumbnailCache &cache() const { return *m_cache; }

    // The row's background; `index` is the row's position in its list.
    static QColor backgroundColor(bool isDup, bool isHovered, qint64 index);
    // The height of every row: the thumbnail and its padding (at least 44).
    static int rowHeight();

    // Paints a whole row into `rect`; for delegates that draw more around a
    // row (dividers, separators). `viewer` is the view the row is painted
    // for: its thumbnail request is dropped once that view withdraws it
    // (see withdrawOutOfSight()). `isCurrent` outlines the row that keyboard
    // focus stands on.
    void paintRow(QPainter &painter, const QRect &rect, const PlanRow &row, bool isDup, qint64 index,
                  bool isHovered, const QObject *viewer = nullptr, bool isCurrent = false) const;

    // Tells the thumbnail cache that `view` waits only for the thumbnails of
    // the rows now in sight; queued decodes of rows scrolled past are
    // dropped. Call it whenever the rows in sight change.
    void withdrawOutOfSight(const QAbstractItemView *view) const;

    // What a screen reader says for a row: the texts it shows, in order,
    // escaped as they are drawn.
    static QString accessibleText(const PlanRow &row, bool isDup);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The rectangles of the six columns of a row drawn into `rect`, in
    // order: thumbnail, source, destination, camera, action, date (text
    // columns without their padding).
    static QList<QRect> columnRects(const QRect &rect);

private:
    ThumbnailCache *m_cache;
};
