#pragma once
// A plain container that paints a filled rounded rectangle with an optional
// 1-pixel outline behind its children: the cards, rows and bars of the
// onboarding screens.

#include <QColor>
#include <QWidget>

class RoundedBox : public QWidget
{
    Q_OBJECT
public:
    explicit RoundedBox(const QColor &fill, QWidget *parent = nullptr, qreal radius = 0,
                        const QColor &outline = Qt::transparent);

    void setFill(const QColor &fill);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    QColor m_outline;
    qreal m_radius;
};
