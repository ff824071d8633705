#pragma once
// The accent switch as a controlled widget: it shows the value its owner
// sets and never changes it by itself. A click (or Space while focused)
// emits toggleRequested() with the inverted value; the owner decides and
// calls setOn(). A change of value slides the knob over 0.18 s.

#include <QAbstractButton>

class QVariantAnimation;

class AccentSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit AccentSwitch(QWidget *parent = nullptr);

    bool isOn() const { return m_on; }
    // Shows `on`; animated unless animations are off.
    void setOn(bool on);
    // The knob's current position, 0 (off) to 1 (on).
    qreal position() const { return m_position; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // The user asked for `on` (always the inverse of isOn() at the click).
    void toggleRequested(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void updateAccessibleValue();

    bool m_on = false;
    qreal m_position = 0;
    QVariantAnimation *m_animation;
};
