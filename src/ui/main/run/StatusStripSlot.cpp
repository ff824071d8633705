/*
 * Paints the area behind the status strip and fades it between the idle and running colours.
 * refresh compares the new target colour with the stored one and animates from the colour
 * currently drawn. A change of state in the middle of a fade therefore continues from where the
 * fade had got to.
 */
#include "StatusStripSlot.h"

#include "Animations.h"
#include "Color.h"
#include "OrganizerEngine.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVariantAnimation>

QColor StatusStripSlot::backgroundFor(bool running)
{
    return running ? Color(QStringLiteral("110A0A")) : Theme::panel();
}

StatusStripSlot::StatusStripSlot(OrganizerEngine *engine, QWidget *strip, QWidget *parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_target(backgroundFor(engine->isRunning()))
    , m_drawn(m_target)
    , m_fade(new QVariantAnimation(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 13, 20, 12);
    row->setSpacing(12);
    row->addWidget(strip, 1);
    m_fade->setEasingCurve(Animations::easeInOut());
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_drawn = v.value<QColor>();
        update();
    });
    connect(engine, &OrganizerEngine::isRunningChanged, this, &StatusStripSlot::refresh);
}

void StatusStripSlot::refresh()
{
    const QColor target = backgroundFor(m_engine->isRunning());
    // An unchanged target leaves any fade in progress running.
    if (target == m_target)
        return;
    m_target = target;
    m_fade->stop();
    const int ms = Animations::duration(200);
    // A zero or negative duration from Animations::duration skips the fade and switches the colour
    // at once.
    if (ms <= 0) {
        m_drawn = target;
        update();
        return;
    }
    m_fade->setDuration(ms);
    m_fade->setStartValue(m_drawn);
    m_fade->setEndValue(target);
    m_fade->start();
}

void StatusStripSlot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_drawn);
    // The 1 px border line is drawn over the fill along the top edge.
    p.fillRect(QRect(0, 0, width(), 1), Theme::border());
}
