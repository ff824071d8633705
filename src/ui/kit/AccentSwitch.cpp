#include "AccentSwitch.h"

#include "AccentToggleStyle.h"
#include "Animations.h"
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
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_position = value.toReal();
        update();
    });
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
    if (ms <= 0 || !isVisible()) {
        m_position = target;
        update();
        return;
    }
    m_animation->setDuration(ms);
    m_animation->setStartValue(m_position);
    m_animation->setEndValue(target);
    m_animation->start();
}

QSize AccentSwitch::sizeHint() const
{
    return AccentToggleStyle::size;
}

void AccentSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QSize s = AccentToggleStyle::size;
    const QRectF track((width() - s.width()) / 2.0, (height() - s.height()) / 2.0, s.width(), s.height());
    AccentToggleStyle::paint(painter, track, m_position);
    if (hasFocus()) {
        // Where keyboard focus stands: a thin light ring around the track.
        const QColor ring = Theme::textPrimary();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ring, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
    }
}

bool AccentSwitch::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}
