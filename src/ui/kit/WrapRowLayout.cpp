/*
 * Arranges visible items in wrapped lines using two passes. lines() fills each line greedily at
 * the content width. It then gives the room left on each line to that line's growing items.
 * placements() turns those lines into rectangles: it spreads any room still left among the stretch
 * markers and centres each item in its line's height. heightForWidth, sizeHint, minimumSize and
 * setGeometry all go through placements(), so the measured height and the placed geometry come
 * from the same computation. A stretch is never given a rectangle; it only flags the next visible
 * item.
 */
#include "WrapRowLayout.h"

#include <QSpacerItem>
#include <QWidget>

#include <algorithm>

namespace {

// Any spacer counts as a stretch, not only those added by addStretch().
bool isStretch(QLayoutItem *item) { return item->spacerItem() != nullptr; }

// By the size policy alone: a button with a layout of its own inside (a
// chevron pushed to its end) is no growing item.
bool grows(QLayoutItem *item)
{
    if (const QWidget *w = item->widget())
        return w->sizePolicy().expandingDirections() & Qt::Horizontal;
    return item->expandingDirections() & Qt::Horizontal;
}

// The width an item asks for when lines are filled. A widget's own size hint
// counts also where its size policy ignores it (an eliding label): the
// layout gives it that much while a line has room.
int needed(QLayoutItem *item)
{
    // A growing item enters a line at its minimum width; lines() hands it the leftover room
    // afterwards.
    if (grows(item))
        return item->minimumSize().width();
    if (const QWidget *w = item->widget())
        return qBound(w->minimumWidth(), w->sizeHint().width(), w->maximumWidth());
    return item->sizeHint().width();
}

int heightAt(QLayoutItem *item, int width)
{
    // A text-wrapping item is asked for its height at the width it will actually be given.
    return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

} // namespace

// One laid-out line. Each entry holds its width after growth. `used` is the sum of the entry
// widths plus the gaps between entries. stretchBefore marks an entry that had a stretch after the
// previous visible item.
struct WrapRowLayout::Line {
    struct Entry {
        QLayoutItem *item;
        int width;
        bool stretchBefore;
    };
    QList<Entry> entries;
    int used = 0;
};

WrapRowLayout::WrapRowLayout(int horizontalSpacing, int verticalSpacing, QWidget *parent)
    : ItemListLayout(parent)
    , m_hSpacing(horizontalSpacing)
    , m_vSpacing(verticalSpacing)
{
}

void WrapRowLayout::addStretch()
{
    addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

QList<WrapRowLayout::Line> WrapRowLayout::lines(int width) const
{
    QList<Line> result;
    Line line;
    // A stretch stays pending across hidden items, because the check for empty items below runs
    // before the flag is cleared. It passes to the next visible item.
    bool stretch = false;
    for (QLayoutItem *item : items()) {
        if (isStretch(item)) {
            stretch = true;
            continue;
        }
        if (item->isEmpty())
            continue;
        // Clamping to the line width lets an item wider than the whole line take a line of its own
        // at exactly that width instead of overflowing.
        const int need = std::min(needed(item), width);
        const int gap = line.entries.isEmpty() ? 0 : m_hSpacing;
        // The first item always goes onto the current line, so every line has at least one entry
        // and no item is ever dropped.
        if (!line.entries.isEmpty() && line.used + gap + need > width) {
            result.append(line);
            line = Line();
        }
        line.used += (line.entries.isEmpty() ? 0 : m_hSpacing) + need;
        line.entries.append({item, need, stretch});
        stretch = false;
    }
    if (!line.entries.isEmpty())
        result.append(line);
    // The room left on a line goes to its growing items, else to its
    // stretches.
    for (Line &l : result) {
        // The room is split evenly, with the remainder going to the last growing items. With 100
        // left over and 3 takers, the shares are 100/3 = 33, then 67/2 = 33, then 34.
        int extra = std::max(0, width - l.used);
        QList<Line::Entry *> takers;
        for (Line::Entry &e : l.entries)
            if (grows(e.item))
                takers.append(&e);
        for (qsizetype i = 0; i < takers.size(); ++i) {
            const int share = extra / int(takers.size() - i);
            takers[i]->width += share;
            extra -= share;
        }
        // When a line has growing items, `used` becomes the full width, so no room is left for
        // stretches. Without growing items `used` stays as it was.
        l.used = width - extra;
    }
    return result;
}

QList<WrapRowLayout::Placed> WrapRowLayout::placements(const QRect &bounds, int *height) const
{
    QList<Placed> placed;
    int y = bounds.top();
    for (const Line &line : lines(bounds.width())) {
        int lineHeight = 0;
        int stretches = 0;
        for (const Line::Entry &e : line.entries) {
            lineHeight = std::max(lineHeight, heightAt(e.item, e.width));
            stretches += e.stretchBefore ? 1 : 0;
        }
        // Stretches on the line share what is left the same way. With 50 left and two stretches,
        // each moves its item by 25. A stretch on the first entry pushes the whole line to the
        // right.
        int extra = std::max(0, bounds.width() - line.used);
        int x = bounds.left();
        for (const Line::Entry &e : line.entries) {
            if (e.stretchBefore && stretches > 0) {
                const int share = extra / stretches--;
                x += share;
                extra -= share;
            }
            // The gap comes after the stretch share, so the stretch room sits before the spacing.
            if (&e != &line.entries.first())
                x += m_hSpacing;
            const int h = std::min(lineHeight, heightAt(e.item, e.width));
            placed.append({e.item, QRect(x, y + (lineHeight - h) / 2, e.width, h)});
            x += e.width;
        }
        y += lineHeight + m_vSpacing;
    }
    if (height)
        *height = placed.isEmpty() ? 0 : y - m_vSpacing - bounds.top();
    return placed;
}

int WrapRowLayout::lineCount(int width) const
{
    const QMargins m = contentsMargins();
    return int(lines(std::max(0, width - m.left() - m.right())).size());
}

Qt::Orientations WrapRowLayout::expandingDirections() const
{
    return Qt::Horizontal;
}

int WrapRowLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    int height = 0;
    // Only the height output is used, so a rectangle of zero height at the origin is enough.
    placements(QRect(0, 0, std::max(0, width - m.left() - m.right()), 0), &height);
    return height + m.top() + m.bottom();
}

QSize WrapRowLayout::sizeHint() const
{
    int width = 0;
    int visible = 0;
    for (QLayoutItem *item : items()) {
        if (isStretch(item) || item->isEmpty())
            continue;
        // The preferred width puts every visible item on one line at its size hint, with gaps
        // between them. The height is then asked for at that width.
        width += item->sizeHint().width() + (visible++ > 0 ? m_hSpacing : 0);
    }
    const QMargins m = contentsMargins();
    width += m.left() + m.right();
    return {width, heightForWidth(width)};
}

QSize WrapRowLayout::minimumSize() const
{
    int widest = 0;
    // The widest minimum guarantees that each item can fit alone on a line.
    for (QLayoutItem *item : items())
        if (!isStretch(item) && !item->isEmpty())
            widest = std::max(widest, item->minimumSize().width());
    const QMargins m = contentsMargins();
    // The real height follows the width (heightForWidth); this is the
    // height of the items on one line.
    return {widest + m.left() + m.right(), heightForWidth(sizeHint().width())};
}

void WrapRowLayout::setGeometry(const QRect &rect)
{
    // The base call stores the rectangle, so contentsRect() returns it minus the margins.
    QLayout::setGeometry(rect);
    for (const Placed &p : placements(contentsRect()))
        p.item->setGeometry(p.rect);
}
