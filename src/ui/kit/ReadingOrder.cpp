#include "ReadingOrder.h"

#include <QApplication>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

namespace {

bool takesTab(const QWidget *w, const QWidget *root)
{
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && w->isVisibleTo(root)
           && !w->focusProxy() && w->window() == root->window();
}

// A stop, or the stops of a scroll area's content in their own order, at
// the place of the area.
struct Placed {
    QList<QWidget *> widgets;
    QRect rect;
};

QRect placeIn(const QWidget *w, const QWidget *root)
{
    return QRect(w->mapTo(root, QPoint(0, 0)), w->size());
}

// The stops below `part` (not `part` itself), unordered. What a scroll area
// holds is read as one block in its content's order: where its controls
// stand on the sheet changes as it scrolls (rows below the ones in sight
// came after the footer, and Tab went round the rows in sight).
void collect(QWidget *part, QWidget *root, QList<Placed> &placed)
{
    for (QObject *child : part->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || w->isWindow())
            continue;
        if (takesTab(w, root))
            placed.append({{w}, placeIn(w, root)});
        auto *area = qobject_cast<QScrollArea *>(w);
        if (area && area->widget()) {
            if (area->isVisibleTo(root) && area->isEnabled()) {
                const QList<QWidget *> block = ReadingOrder::tabStops(area->widget());
                if (!block.isEmpty())
                    placed.append({block, placeIn(area, root)});
            }
            continue;
        }
        collect(w, root, placed);
    }
}

} // namespace

QList<QWidget *> ReadingOrder::tabStops(QWidget *root)
{
    if (auto *area = qobject_cast<QScrollArea *>(root); area && area->widget())
        return tabStops(area->widget());
    QList<Placed> placed;
    collect(root, root, placed);
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed &a, const Placed &b) { return a.rect.top() < b.rect.top(); });
    // Lines: a widget whose middle lies within the first widget of the line
    // stands on it.
    QList<QWidget *> stops;
    for (qsizetype first = 0; first < placed.size();) {
        const QRect head = placed.at(first).rect;
        qsizetype end = first + 1;
        while (end < placed.size() && placed.at(end).rect.center().y() <= head.bottom())
            ++end;
        std::stable_sort(placed.begin() + first, placed.begin() + end,
                         [](const Placed &a, const Placed &b) { return a.rect.left() < b.rect.left(); });
        for (qsizetype i = first; i < end; ++i)
            stops.append(placed.at(i).widgets);
        first = end;
    }
    return stops;
}

bool ReadingOrder::moveFocus(const QList<QWidget *> &stops, bool next)
{
    if (stops.isEmpty())
        return false;
    const qsizetype at = stops.indexOf(QApplication::focusWidget());
    qsizetype to = 0;
    if (at < 0)
        to = next ? 0 : stops.size() - 1;
    else
        to = (at + (next ? 1 : stops.size() - 1)) % stops.size();
    QWidget *target = stops.at(to);
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    for (QWidget *p = target->parentWidget(); p; p = p->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(p); area && area->widget() && area->widget()->isAncestorOf(target))
            area->ensureWidgetVisible(target, 0, 8);
    }
    return true;
}
