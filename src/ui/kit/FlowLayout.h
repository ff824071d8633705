#pragma once
// Lays its items side by side at their preferred sizes and wraps them onto a
// new row when the width runs out. `spacing` is both the gap after every item
// in a row and the gap between rows. Rows are top-aligned; no item is ever
// shrunk or stretched. An item wider than the width stands alone on its row
// and reaches past the right edge.

#include "ItemListLayout.h"

#include <QList>

#include <optional>

class FlowLayout : public ItemListLayout
{
    Q_OBJECT
public:
    explicit FlowLayout(QWidget *parent = nullptr, int spacing = 0);
    explicit FlowLayout(int spacing);

    int flowSpacing() const { return m_spacing; }
    void setFlowSpacing(int spacing);

    // The size the items ask for when offered `width` (no width: every item
    // after the first of the pass starts a new row). The width counts the
    // spacing that follows the last item of the widest row. Layout margins
    // are not included.
    QSize sizeThatFits(std::optional<int> width) const;
    // Places the items inside `bounds` and returns their rectangles in order.
    // Only the bounds count, never a proposal.
    QList<QRect> placements(const QRect &bounds) const;

    // QLayout
    Qt::Orientations expandingDirections() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    int m_spacing;
};
