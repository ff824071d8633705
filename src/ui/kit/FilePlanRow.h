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

#include <QImage>
#include <QStyledItemDelegate>

class QAbstractItemModel;
class QAbstractItemView;
class ThumbnailCache;

// What the rows of a list hold that decides how their columns share a row's
// width: the widest action cell (the action badge, and the DUP badge of a
// duplicate) and the widest camera name, in pixels.
struct PlanColumnContent {
    int action = 0;
    int camera = 0;
    // The least the destination column keeps while the row stays on one
    // line (the width of its heading); 0 for no more than a path's tail.
    int destination = 0;
    // What the destination column needs to show the dated folders a file
    // goes to (year, month, event) and a little of its name, for the widest
    // of the rows; 0 while no row goes into a dated folder.
    int folders = 0;
    // What it needs to show those folders and the whole file name, for the
    // widest of the rows: the columns stand side by side only while it has
    // that, so a wider row never shows less of a name than a narrower one
    // with its columns stacked; 0 while no row goes into a dated folder.
    int names = 0;
    bool operator==(const PlanColumnContent &) const = default;
};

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
    // The row's thumbnail from wherever the file is now: its source, else
    // (moved away) its destination; null while none is decoded.
    QImage thumbnail(const PlanRow &row, int px, const QObject *viewer) const;

    // Tells the thumbnail cache that `view` waits only for the thumbnails of
    // the rows now in sight; queued decodes of rows scrolled past are
    // dropped. Call it whenever the rows in sight change.
    void withdrawOutOfSight(const QAbstractItemView *view) const;

    // What a screen reader says for a row: the texts it shows, in order,
    // escaped as they are drawn.
    static QString accessibleText(const PlanRow &row, bool isDup);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    using ColumnContent = PlanColumnContent;
    // The content of the model's rows `first` to `last` (roles of
    // PlanRowModel), widened by `content`.
    static ColumnContent contentOf(const QAbstractItemModel &model, int first, int last,
                                   const ColumnContent &content = {});
    // What the rows hold, widened to the floor below.
    ColumnContent columnContent() const;
    // The rows of the list now hold `content`; repaint them.
    void setColumnContent(const ColumnContent &content) { m_content = content; }
    // The least width of the action, camera and destination columns,
    // whatever the rows hold (the width of their headings).
    void setColumnFloor(const ColumnContent &floor) { m_floor = floor; }

    // The rectangles of the six columns of a row drawn into `rect`, in
    // order: thumbnail, source, destination, camera, action, date (text
    // columns without their padding). The text columns share the width
    // after the thumbnail by what they hold: the action column is as wide
    // as the widest action cell; the date column shows the whole date; the
    // camera takes up to a quarter of the rest; of what is left the
    // destination takes three fifths and the source two, the destination at
    // least what its folders need. A row too narrow for all of that on one
    // line stacks its columns on three: the destination across the whole
    // row, then the source and the camera, then the action and the date.
    static QList<QRect> columnRects(const QRect &rect, const ColumnContent &content = {});
    // The texts drawn in the source, destination, camera and date columns of
    // `columns` (as columnRects() gives them): the source cut at its start,
    // so that its file name stays; the destination by elidedDatedPath(), so
    // that its dated folders stay; the camera and the date at their end.
    static QStringList shownTexts(const PlanRow &row, const QList<QRect> &columns);
    // The whole row as plain text for a tooltip: source, destination, camera,
    // action and date, one to a line.
    static QString toolTipText(const PlanRow &row);

private:
    ThumbnailCache *m_cache;
    ColumnContent m_content;
    ColumnContent m_floor;
};
