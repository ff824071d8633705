/*
 * Holds the owned item list for the kit's layouts and answers QLayout's item queries from it.
 */
#include "ItemListLayout.h"

#include <QWidget>

ItemListLayout::ItemListLayout(QWidget *parent)
    : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

ItemListLayout::~ItemListLayout()
{
    // takeAt(0) returns null once the list is empty, which ends the loop after every item is
    // deleted.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void ItemListLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

int ItemListLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *ItemListLayout::itemAt(int index) const
{
    // QList::value gives null past the end, which ends QLayout's item iteration.
    return m_items.value(index);
}

QLayoutItem *ItemListLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

bool ItemListLayout::hasHeightForWidth() const
{
    // Makes parent layouts ask heightForWidth, because the derived layouts' height depends on
    // width.
    return true;
}

QList<QLayoutItem *> ItemListLayout::visibleItems() const
{
    QList<QLayoutItem *> visible;
    for (QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            visible.append(item);
    }
    return visible;
}
