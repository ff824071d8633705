#pragma once
// Lays its items out in rows of equal cells, in reading order: one row of up
// to `maxColumns` cells while every item gets at least the width the widest
// of them needs (its minimum size), otherwise as few rows as the width
// allows, kept even (five items in two rows are three and two). The cells of
// a row share its width; a row is as tall as its tallest item. Hidden items
// take no cell. Rows of value tiles and of tool buttons thus go onto a
// further row instead of being cut in a narrow column.

#include "ItemListLayout.h"

#include <QList>

class TileGridLayout : public ItemListLayout
{
    Q_OBJECT
public:
    TileGridLayout(int maxColumns, int horizontalSpacing, int verticalSpacing, QWidget *parent = nullptr);

    // The number of cells per row at `width` (margins excluded), at least 1.
    int columnsFor(int width) const;

    // QLayout
    Qt::Orientations expandingDirections() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    int widestMinimum() const;
    // The items' rectangles inside `bounds`, in order.
    QList<QRect> placements(const QRect &bounds) const;

    int m_maxColumns;
    int m_hSpacing;
    int m_vSpacing;
};
