#pragma once
// The three columns between header and status strip. The side columns scale
// with the area's width W: left min(max(0.22 W, 220), 320), right
// min(max(0.27 W, 280), 420); the centre takes the rest. The left column has a
// border line along its right edge, the right column along its left edge.

#include <QWidget>

class ColumnArea : public QWidget
{
    Q_OBJECT
public:
    struct Widths {
        qreal left = 0;
        qreal centre = 0;
        qreal right = 0;
    };
    static Widths widths(qreal areaWidth);

    // Takes ownership of the three column contents.
    ColumnArea(QWidget *left, QWidget *centre, QWidget *right, QWidget *parent = nullptr);

    QWidget *leftColumn() const { return m_left; }
    QWidget *centreColumn() const { return m_centre; }
    QWidget *rightColumn() const { return m_right; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyWidths();

    QWidget *m_left;
    QWidget *m_centre;
    QWidget *m_right;
};
