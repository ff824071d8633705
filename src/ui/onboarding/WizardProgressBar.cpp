/*
 * Draws the wizard's step bar and slides its fill between steps. The constructor starts the fill
 * at step 0 and feeds each animation value into m_fill, then repaints. setStep() computes a target
 * with fillWidthFor() and either jumps to it or animates to it. paintEvent() only reads m_fill.
 */
#include "WizardProgressBar.h"

#include "Animations.h"
#include "Color.h"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

WizardProgressBar::WizardProgressBar(int steps, QWidget *parent)
    : QWidget(parent)
    , m_steps(steps)
    , m_animation(new QVariantAnimation(this))
{
    setFixedHeight(3);
    setAccessibleName(tr("Setup progress"));
    // The bar starts at step 0 rather than empty: with 4 steps, (0 + 1) / 4 × 620 = 155 pixels.
    m_fill = fillWidthFor(0, steps);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_fill = value.toReal();
        update();
    });
}

qreal WizardProgressBar::fillWidthFor(int step, int steps)
{
    if (steps <= 0)
        return 0;
    // The max only lifts steps below -1 to zero (step -3 of 4 gives -0.5, then 0); the upper end
    // is not capped, so step 5 of 4 gives 930.
    return std::max(0.0, qreal(step + 1) / qreal(steps)) * fullWidth;
}

void WizardProgressBar::setStep(int step)
{
    const qreal target = fillWidthFor(step, m_steps);
    // Stopping first lets a new step start from the width reached mid-slide, so quick step changes
    // never restart from an older start value.
    m_animation->stop();
    const int duration = Animations::duration(300);
    // A zero duration or an unchanged target sets the width directly, with no animation frames.
    if (duration <= 0 || qFuzzyCompare(target, m_fill)) {
        m_fill = target;
        update();
        return;
    }
    m_animation->setStartValue(m_fill);
    m_animation->setEndValue(target);
    m_animation->setDuration(duration);
    m_animation->setEasingCurve(Animations::easeInOut());
    m_animation->start();
}

void WizardProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Color(QStringLiteral("1A1A1A")));
    painter.fillRect(QRectF(0, 0, m_fill, height()), Color(QStringLiteral("F5C518")));
}
