/*
 * Lays out three columns in a box row. Each side content is wrapped in a SideColumn that paints
 * the panel colour and a one-pixel border. On every resize widths() is recomputed, and the side
 * widths are fixed to the rounded results. The centre has stretch 1 and gets whatever the row
 * leaves.
 */
#include "ColumnArea.h"

#include "Theme.h"

#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// A side column on the panel colour with a border line on one edge.
class SideColumn : public QWidget
{
public:
    SideColumn(QWidget *content, Qt::Edge edge, QWidget *parent)
        : QWidget(parent)
        , m_edge(edge)
    {
        auto *layout = new QVBoxLayout(this);
        // A one-pixel margin on the bordered edge keeps the content from covering the border line
        // that paintEvent draws.
        layout->setContentsMargins(edge == Qt::LeftEdge ? 1 : 0, 0, edge == Qt::RightEdge ? 1 : 0, 0);
        layout->setSpacing(0);
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Theme::panel());
        const int x = m_edge == Qt::LeftEdge ? 0 : width() - 1;
        p.fillRect(QRect(x, 0, 1, height()), Theme::border());
    }

private:
    Qt::Edge m_edge;
};

} // namespace

ColumnArea::Widths ColumnArea::widths(qreal w)
{
    Widths result;
    // With a width of 1000: left is min(max(220, 220), 320) = 220, right is min(max(270, 280),
    // 420) = 280, and the centre is 500.
    result.left = std::min(std::max(w * 0.22, qreal(220)), qreal(320));
    result.right = std::min(std::max(w * 0.27, qreal(280)), qreal(420));
    // When the area is narrower than both minimums, for example 400 against 220 + 280, the centre
    // is clamped to 0.
    result.centre = std::max(w - result.left - result.right, qreal(0));
    return result;
}

ColumnArea::ColumnArea(QWidget *left, QWidget *centre, QWidget *right, QWidget *parent)
    : QWidget(parent)
    , m_left(new SideColumn(left, Qt::RightEdge, this))
    , m_centre(centre)
    , m_right(new SideColumn(right, Qt::LeftEdge, this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_left);
    row->addWidget(m_centre, 1);
    row->addWidget(m_right);
    applyWidths();
}

void ColumnArea::resizeEvent(QResizeEvent *event)
{
    // The fixed widths are set before the base handler runs.
    applyWidths();
    QWidget::resizeEvent(event);
}

void ColumnArea::applyWidths()
{
    const Widths w = widths(width());
    m_left->setFixedWidth(int(std::lround(w.left)));
    m_right->setFixedWidth(int(std::lround(w.right)));
}
