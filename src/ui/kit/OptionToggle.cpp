/*
 * Builds one option row and keeps its switch, label colour and hover light in step with the value.
 * A text column (label, optional dim second line) takes the spare width; the help dot and the
 * switch keep their own size. The switch's request is forwarded as the row's toggleRequested().
 * m_isOn changes only through setOn(), which updates the switch, the label colour and the reported
 * value. Hover runs an animation of m_hoverAmount toward 0 or 1, and each step repaints the
 * rounded hover fill at that opacity.
 */
#include "OptionToggle.h"

#include "AccentSwitch.h"
#include "Animations.h"
#include "HelpDot.h"
#include "KitAccessible.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

OptionToggle::OptionToggle(const QString &label, const std::optional<QString> &subLabel, const QString &tooltip,
                           QWidget *parent, bool isOn)
    : QWidget(parent)
    , m_label(label)
    , m_subLabel(subLabel)
    , m_tooltip(tooltip)
    , m_isOn(isOn)
    , m_labelWidget(new QLabel(label, this))
    , m_helpDot(new HelpDot(tooltip, this))
    , m_switch(new AccentSwitch(this))
    , m_hoverAnimation(new QVariantAnimation(this))
{
    KitAccessible::install();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(0);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    // Both lines wrap in a narrow column.
    m_labelWidget->setFont(Theme::mono(11));
    m_labelWidget->setWordWrap(true);
    texts->addWidget(m_labelWidget);
    if (m_subLabel) {
        m_subLabelWidget = new QLabel(*m_subLabel, this);
        m_subLabelWidget->setFont(Theme::mono(9));
        m_subLabelWidget->setWordWrap(true);
        Theme::setTextColor(m_subLabelWidget, Theme::textDim());
        texts->addWidget(m_subLabelWidget);
    }
    row->addLayout(texts, 1);
    row->addSpacing(6);
    row->addWidget(m_helpDot, 0, Qt::AlignVCenter);
    row->addSpacing(6);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);

    // Set directly, since m_isOn already holds isOn and setOn() would return early.
    m_switch->setChecked(isOn);
    // The switch is what a screen reader lands on: it carries the option's
    // name (and its second line).
    m_switch->setAccessibleName(label);
    if (m_subLabel)
        m_switch->setAccessibleDescription(*m_subLabel);
    // Signal to signal: nothing here changes m_isOn, so the value stays whatever the owner last
    // set.
    connect(m_switch, &AccentSwitch::toggleRequested, this, &OptionToggle::toggleRequested);

    m_hoverAnimation->setEasingCurve(Animations::easeInOut());
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hoverAmount = value.toReal();
        update();
    });

    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Gives the label its colour for the initial value.
    updateValueLook();
}

void OptionToggle::setOn(bool on)
{
    if (m_isOn == on)
        return;
    m_isOn = on;
    m_switch->setChecked(on);
    updateValueLook();
    // The value is reported as the translated word "on" or "off".
    KitAccessible::valueChanged(this, on ? tr("on") : tr("off"));
}

void OptionToggle::updateValueLook()
{
    Theme::setTextColor(m_labelWidget, m_isOn ? Theme::textPrimary() : Theme::textSecondary());
}

void OptionToggle::setHovered(bool hovered)
{
    if (m_isHovered == hovered)
        return;
    m_isHovered = hovered;
    const qreal target = hovered ? 1.0 : 0.0;
    // Stopping a running fade lets the new one start from the amount reached. Example: leaving at
    // 0.4 during a fade-in fades from 0.4 to 0 over the full duration.
    m_hoverAnimation->stop();
    const int ms = Animations::duration(100);
    // When the duration comes back as zero or less, the amount jumps straight to the target.
    if (ms <= 0) {
        m_hoverAmount = target;
        update();
        return;
    }
    m_hoverAnimation->setDuration(ms);
    m_hoverAnimation->setStartValue(m_hoverAmount);
    m_hoverAnimation->setEndValue(target);
    m_hoverAnimation->start();
}

void OptionToggle::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void OptionToggle::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

void OptionToggle::paintEvent(QPaintEvent *)
{
    // At zero the row paints nothing; its child widgets paint themselves.
    if (m_hoverAmount <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Theme::hover();
    // The hover colour's own alpha is replaced by the animated amount.
    fill.setAlphaF(float(m_hoverAmount));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
}
