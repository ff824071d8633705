/*
 * A checkable button that never flips itself: nextCheckState() does nothing, a click only emits
 * toggleRequested() with the inverse of isChecked(), and only a setChecked() from outside changes
 * the value. toggled() starts slideTo(), which moves m_position through m_animation, and
 * paintEvent() draws the track at m_position through AccentToggleStyle with a focus ring when
 * focused.
 */
#include "AccentSwitch.h"

#include "AccentToggleStyle.h"
#include "Animations.h"
#include "FocusRing.h"
#include "KitAccessible.h"
#include "Theme.h"

#include <QPainter>
#include <QVariantAnimation>

AccentSwitch::AccentSwitch(QWidget *parent)
    : QAbstractButton(parent)
    , m_animation(new QVariantAnimation(this))
{
    KitAccessible::install();
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    m_animation->setEasingCurve(Animations::easeInOut());
    // Each animation step stores its value and repaints.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_position = value.toReal();
        update();
    });
    // clicked() comes after the empty nextCheckState(), so isChecked() still holds the old value
    // and the request is its inverse.
    connect(this, &QAbstractButton::clicked, this, [this] { emit toggleRequested(!isChecked()); });
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        slideTo(on);
        KitAccessible::checkedChanged(this, on);
    });
}

void AccentSwitch::nextCheckState()
{
}

void AccentSwitch::slideTo(bool on)
{
    const qreal target = on ? 1.0 : 0.0;
    m_animation->stop();
    const int ms = Animations::duration(AccentToggleStyle::animationMs);
    // With animations off, or with the widget hidden, the knob jumps straight to the end.
    if (ms <= 0 || !isVisible()) {
        m_position = target;
        update();
        return;
    }
    m_animation->setDuration(ms);
    // Starting from the current position lets a reversal mid-slide turn back smoothly, for example
    // from 0.4 back to 0.
    m_animation->setStartValue(m_position);
    m_animation->setEndValue(target);
    m_animation->start();
}

namespace {
constexpr int ringRoom = 4;
}

QSize AccentSwitch::sizeHint() const
{
    // The track and room around it for the focus ring.
    return AccentToggleStyle::size + QSize(2 * ringRoom, 2 * ringRoom);
}

void AccentSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QSize s = AccentToggleStyle::size;
    // The track is centred in the widget; at the size hint of 38 by 25 its corner is at (4, 4).
    const QRectF track((width() - s.width()) / 2.0, (height() - s.height()) / 2.0, s.width(), s.height());
    AccentToggleStyle::paint(painter, track, m_position);
    if (hasFocus()) // around the track
        FocusRing::paint(painter, track.adjusted(-ringRoom, -ringRoom, ringRoom, ringRoom),
                         track.height() / 2 + ringRoom, Qt::transparent);
}

bool AccentSwitch::hitButton(const QPoint &pos) const
{
    // The whole widget, including the ring room, counts as the button.
    return rect().contains(pos);
}
