#pragma once
// The small red live indicator beside the status text while a run is active:
// a 7 by 7 circle that swells to 1.5 times its size and back, 0.7 s each way,
// for as long as it is shown. It starts afresh at scale 1 each time it is
// shown. The widget is 11 by 11 so the swollen dot fits inside it.

#include <QWidget>

class QSequentialAnimationGroup;

class PulsingDot : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal scale READ scale WRITE setScale)
public:
    static constexpr int diameter = 7;
    static constexpr qreal maximumScale = 1.5;
    static constexpr int halfPeriodMs = 700;

    explicit PulsingDot(QWidget *parent = nullptr);

    qreal scale() const { return m_scale; }
    void setScale(qreal scale);
    bool isPulsing() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    qreal m_scale = 1.0;
    QSequentialAnimationGroup *m_pulse;
};
