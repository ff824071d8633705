#pragma once
// One option row: the option's name (and an optional smaller second line),
// a help dot and the accent switch. The value belongs to the owner: a click
// on the switch emits toggleRequested() and the owner answers with setOn().
// A click elsewhere on the row does nothing. The row lights up under the
// pointer. Assistive technology finds the row as a group named by the label
// with the value "on" or "off", and in it the switch, a check box of the same
// name.

#include <QWidget>

#include <optional>

class AccentSwitch;
class HelpDot;
class QLabel;
class QVariantAnimation;

class OptionToggle : public QWidget
{
    Q_OBJECT
public:
    // The parent comes before the initial value, so a parent can never be
    // taken for the value.
    OptionToggle(const QString &label, const std::optional<QString> &subLabel, const QString &tooltip,
                 QWidget *parent = nullptr, bool isOn = false);

    QString label() const { return m_label; }
    const std::optional<QString> &subLabel() const { return m_subLabel; }
    QString tooltip() const { return m_tooltip; }

    bool isOn() const { return m_isOn; }
    void setOn(bool on);
    bool isHovered() const { return m_isHovered; }

    AccentSwitch *toggleSwitch() const { return m_switch; }
    HelpDot *helpDot() const { return m_helpDot; }
    QLabel *labelWidget() const { return m_labelWidget; }
    QLabel *subLabelWidget() const { return m_subLabelWidget; }

signals:
    void toggleRequested(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovered(bool hovered);
    void updateValueLook();

    QString m_label;
    std::optional<QString> m_subLabel;
    QString m_tooltip;
    bool m_isOn;
    bool m_isHovered = false;
    qreal m_hoverAmount = 0;
    QLabel *m_labelWidget;
    QLabel *m_subLabelWidget = nullptr;
    HelpDot *m_helpDot;
    AccentSwitch *m_switch;
    QVariantAnimation *m_hoverAnimation;
};
