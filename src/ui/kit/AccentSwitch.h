#pragma once
// The accent switch as a controlled widget: it shows the value its owner
// sets with setChecked() and never changes it by itself. A click (or Space
// while focused) emits toggleRequested() with the inverted value; the owner
// decides and calls setChecked(), which emits toggled() as for any checkable
// button. A change of value slides the knob over 0.18 s. For assistive
// technology it is a check box named by its owner (setAccessibleName()),
// with the value "on" or "off".

#include <QAbstractButton>

class QVariantAnimation;

class AccentSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit AccentSwitch(QWidget *parent = nullptr);

    // The same as isChecked() and setChecked(): the value shown.
    bool isOn() const { return isChecked(); }
    void setOn(bool on) { setChecked(on); }

    // The knob's current position, 0 (off) to 1 (on).
    qreal position() const { return m_position; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // The user asked for `on` (always the inverse of isChecked() at the click).
    void toggleRequested(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    // A click asks the owner; it does not flip the value.
    void nextCheckState() override;

private:
    void slideTo(bool on);

    qreal m_position = 0;
    QVariantAnimation *m_animation;
};
