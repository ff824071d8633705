/*
 * Splits the visible items into rows of equal cells. columnsFor() picks the cells per row from the
 * widest minimum width and the spacing, then evens the rows out. placements() turns that count
 * into rectangles. heightForWidth(), sizeHint() and minimumSize() all measure through
 * placements(), and setGeometry() applies its rectangles in item order.
 */
#include "TileGridLayout.h"

#include <QWidget>

#include <algorithm>

// maxColumns is clamped to at least 1, so columnsFor() and sizeHint() never divide by or multiply
// with zero columns.
TileGridLayout::TileGridLayout(int maxColumns, int horizontalSpacing, int verticalSpacing, QWidget *parent)
    : ItemListLayout(parent)
    , m_maxColumns(std::max(1, maxColumns))
    , m_hSpacing(horizontalSpacing)
    , m_vSpacing(verticalSpacing)
{
}

int TileGridLayout::widestMinimum() const
{
    int widest = 0;
    for (QLayoutItem *item : visibleItems())
        widest = std::max(widest, item->minimumSize().width());
    return widest;
}

// Example: five items, maxColumns 4, widest minimum 100, spacing 10, width 430. Four columns fit
// exactly (400 + 30), so there are two rows, and the result is 3 (rows of three and two).
int TileGridLayout::columnsFor(int width) const
{
    const int items = int(visibleItems().size());
    if (items == 0)
        return 1;
    const int least = widestMinimum();
    int fit = 1;
    // Tries the largest count first and takes the first that fits. When not even two fit, one
    // column stays, however narrow the width.
    for (int k = std::min(m_maxColumns, items); k > 1; --k) {
        if (k * least + (k - 1) * m_hSpacing <= width) {
            fit = k;
            break;
        }
    }
    // As many rows as needed, with their items spread evenly over them.
    const int rows = (items + fit - 1) / fit;
    return (items + rows - 1) / rows;
}

QList<QRect> TileGridLayout::placements(const QRect &bounds) const
{
    const QList<QLayoutItem *> items = visibleItems();
    const int columns = columnsFor(bounds.width());
    QList<QRect> rects;
    int y = bounds.top();
    for (qsizetype first = 0; first < items.size(); first += columns) {
        const int inRow = int(std::min<qsizetype>(columns, items.size() - first));
        // The width left for cells once the gaps are taken out, kept at 0 or more.
        const int room = std::max(0, bounds.width() - (inRow - 1) * m_hSpacing);
        QList<QRect> row;
        int rowHeight = 0;
        for (int i = 0; i < inRow; ++i) {
            // Cell edges come from room * i / inRow, so the rounding is shared out and the widths
            // add up to room exactly. Room 100 over three cells gives 33, 33 and 34.
            const int left = bounds.left() + room * i / inRow + i * m_hSpacing;
            const int cellWidth = room * (i + 1) / inRow - room * i / inRow;
            QLayoutItem *item = items.at(first + i);
            const int h = item->hasHeightForWidth() ? item->heightForWidth(cellWidth) : item->sizeHint().height();
            rowHeight = std::max(rowHeight, h);
            row.append(QRect(left, y, cellWidth, 0));
        }
        // Heights are set in a second pass, because the row's height is known only after every
        // item in it has been measured.
        for (QRect &cell : row) {
            cell.setHeight(rowHeight);
            rects.append(cell);
        }
        y += rowHeight + m_vSpacing;
    }
    return rects;
}

Qt::Orientations TileGridLayout::expandingDirections() const
{
    return Qt::Horizontal;
}

int TileGridLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const QList<QRect> rects = placements(QRect(0, 0, std::max(0, width - m.left() - m.right()), 0));
    // QRect::bottom() is top + height - 1, hence the + 1. The zero-height bounds only give the
    // width, since row heights come from the items.
    const int bottom = rects.isEmpty() ? 0 : rects.last().bottom() + 1;
    return bottom + m.top() + m.bottom();
}

QSize TileGridLayout::sizeHint() const
{
    const QList<QLayoutItem *> items = visibleItems();
    int widest = 0;
    for (QLayoutItem *item : items)
        widest = std::max(widest, item->sizeHint().width());
    const int columns = std::min<int>(m_maxColumns, std::max<qsizetype>(1, items.size()));
    const QMargins m = contentsMargins();
    const int width = columns * widest + (columns - 1) * m_hSpacing + m.left() + m.right();
    return {width, heightForWidth(width)};
}

QSize TileGridLayout::minimumSize() const
{
    // The width of one column; the height of the rows at the preferred width
    // (the real height follows the width through heightForWidth).
    const QMargins m = contentsMargins();
    return {widestMinimum() + m.left() + m.right(), heightForWidth(sizeHint().width())};
}

void TileGridLayout::setGeometry(const QRect &rect)
{
    // placements() returns exactly one rectangle per visible item, in the same order, so the index
    // i matches.
    QLayout::setGeometry(rect);
    const QList<QLayoutItem *> items = visibleItems();
    const QList<QRect> rects = placements(contentsRect());
    for (qsizetype i = 0; i < items.size(); ++i)
        items[i]->setGeometry(rects[i]);
}
