#pragma once
// What the kit's own layouts share: the list of their items in the order
// added, owned and deleted with the layout, and the visible ones among them.
// A layout deriving from it places the items (setGeometry, sizeHint) and
// asks for its height at each width.

#include <QLayout>
#include <QList>

class ItemListLayout : public QLayout
{
    Q_OBJECT
public:
    explicit ItemListLayout(QWidget *parent = nullptr);
    ~ItemListLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    bool hasHeightForWidth() const override;

protected:
    // The items in order, hidden ones included.
    const QList<QLayoutItem *> &items() const { return m_items; }
    // The items that take room (a hidden widget takes none).
    QList<QLayoutItem *> visibleItems() const;

private:
    QList<QLayoutItem *> m_items;
};
