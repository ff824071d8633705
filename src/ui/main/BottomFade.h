#pragma once
// The 28-high fade over the lower edge of a scrolling column: clear at the
// top to the panel colour at 95 % at the bottom. It keeps itself along the
// bottom of its parent, over the parent's other children, as the parent
// changes size. Clicks pass through it.

#include <QWidget>

class BottomFade : public QWidget
{
public:
    explicit BottomFade(QWidget *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void place();
};
