/*
 * Measures and places the visible items in wrapping rows: sizeThatFits answers QLayout's size
 * queries and placements gives setGeometry its rectangles. Both walk visibleItems in order under
 * the same wrap rule, so a height from heightForWidth matches the rows built later.
 */
#include "FlowLayout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget *parent, int spacing)
    : ItemListLayout(parent)
    , m_spacing(spacing)
{
}

FlowLayout::FlowLayout(int spacing)
    : FlowLayout(nullptr, spacing)
{
}

void FlowLayout::setFlowSpacing(int spacing)
{
    // Unchanged spacing skips the invalidate, so no relayout is scheduled.
    if (m_spacing == spacing)
        return;
    m_spacing = spacing;
    invalidate();
}

QSize FlowLayout::sizeThatFits(std::optional<int> width) const
{
    // Example: width 100, spacing 10, three items 40 by 20. x becomes 50, then 100; the third item
    // gives 100 + 40 > 100, so it wraps to y 30, and the result is (100, 50).
    const int available = width.value_or(0);
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    int widest = 0;
    for (QLayoutItem *item : visibleItems()) {
        const QSize size = item->sizeHint();
        // The x > 0 test keeps a row's first item on that row even when the item alone is wider
        // than the width.
        if (x > 0 && x + size.width() > available) {
            y += rowHeight + m_spacing;
            rowHeight = size.height();
            x = 0;
        } else {
            rowHeight = qMax(rowHeight, size.height());
        }
        x += size.width() + m_spacing;
        widest = qMax(widest, x);
    }
    return {widest, y + rowHeight};
}

QList<QRect> FlowLayout::placements(const QRect &bounds) const
{
    QList<QRect> rects;
    // Right edge as a coordinate past the last pixel, like a real-valued maxX.
    const int maxX = bounds.x() + bounds.width();
    int x = bounds.x();
    int y = bounds.y();
    int rowHeight = 0;
    for (QLayoutItem *item : visibleItems()) {
        const QSize size = item->sizeHint();
        // Same rule, measured from bounds.x(); with the example above, the third item lands at (0,
        // 30).
        if (x + size.width() > maxX && x > bounds.x()) {
            y += rowHeight + m_spacing;
            x = bounds.x();
            rowHeight = 0;
        }
        rects.append(QRect(QPoint(x, y), size));
        rowHeight = qMax(rowHeight, size.height());
        x += size.width() + m_spacing;
    }
    return rects;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

int FlowLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    return sizeThatFits(width - m.left() - m.right()).height() + m.top() + m.bottom();
}

QSize FlowLayout::sizeHint() const
{
    const QMargins m = contentsMargins();
    return sizeThatFits(std::nullopt) + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::minimumSize() const
{
    // Wide enough for the widest item, so a window never cuts one in half.
    QSize size;
    // expandedTo takes the larger width and the larger height separately, so the two may come from
    // different items.
    for (QLayoutItem *item : visibleItems())
        size = size.expandedTo(item->sizeHint());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    // The rectangle is stored first because contentsRect derives from it.
    QLayout::setGeometry(rect);
    const QList<QLayoutItem *> items = visibleItems();
    const QList<QRect> rects = placements(contentsRect());
    for (qsizetype i = 0; i < items.size(); ++i)
        items[i]->setGeometry(rects[i]);
}
