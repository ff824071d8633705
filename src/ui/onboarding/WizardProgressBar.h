#pragma once
// The wizard's 3-pixel progress bar: a dark track across the whole width and
// an accent fill (step + 1) / steps × 620 pixels long, whatever the width.
// A change of step slides the fill over 0.3 s (at once with animations off).

#include <QWidget>

class QVariantAnimation;

class WizardProgressBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal fullWidth = 620;

    explicit WizardProgressBar(int steps, QWidget *parent = nullptr);

    // The fill's target width for `step` of `steps`: never negative.
    static qreal fillWidthFor(int step, int steps);

    void setStep(int step);
    // The width drawn now (the animation's current value).
    qreal fillWidth() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_steps;
    qreal m_fill = 0;
    QVariantAnimation *m_animation;
};
