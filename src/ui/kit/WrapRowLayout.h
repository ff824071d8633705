#pragma once
// Lays its items out side by side, as a horizontal box does, and moves an
// item onto a further line when it no longer fits beside the ones before it,
// so that a row of controls never reaches past its container. An item that
// grows (a horizontal size policy with the expanding flag) needs only its
// minimum width and takes the room left on its line; every other item keeps
// its preferred width. A stretch added with addStretch() pushes the items
// after it to the far end of their line, also when they moved onto a line of
// their own. Items are centred in the height of their line; a line is as tall
// as its tallest item (asked through heightForWidth where an item wraps its
// text). Hidden items take no room.

#include "ItemListLayout.h"

#include <QList>

class WrapRowLayout : public ItemListLayout
{
    Q_OBJECT
public:
    WrapRowLayout(int horizontalSpacing, int verticalSpacing, QWidget *parent = nullptr);

    // A flexible gap before the next item (see above).
    void addStretch();
    // How many lines the items take at `width` (margins included).
    int lineCount(int width) const;

    // QLayout
    Qt::Orientations expandingDirections() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    struct Placed {
        QLayoutItem *item;
        QRect rect;
    };
    struct Line;
    // The lines at the content width `width`, each item with its width.
    QList<Line> lines(int width) const;
    // Every visible item placed inside `bounds`; the height they take.
    QList<Placed> placements(const QRect &bounds, int *height = nullptr) const;

    int m_hSpacing;
    int m_vSpacing;
};
