#pragma once
// One tab of the strip that picks the naming style: the style's display
// name in capitals, bold and in the accent colour while it is the current
// style. A click runs the tab's action (the owner makes the style current
// and answers with setActive()). Tabs take an equal share of the strip's
// width; a label that does not fit first shrinks to 70 % of its size and is
// then cut, never wrapped. Tab reaches a tab and Space picks it. Assistive
// technology finds a page tab named by its label, checked while active.

#include "Options.h"

#include <QAbstractButton>
#include <QColor>

#include <functional>

class NamingStyleTab : public QAbstractButton
{
    Q_OBJECT
public:
    // The parent comes right after the style, so a parent can never be taken
    // for the active flag.
    explicit NamingStyleTab(NamingStyle style, QWidget *parent = nullptr, bool isActive = false,
                            std::function<void()> action = {});

    NamingStyle style() const { return m_style; }
    bool isActive() const { return m_isActive; }
    void setActive(bool active);
    bool isHovered() const { return m_isHovered; }

    // The label shown: the style's display name, upper-cased.
    static QString label(NamingStyle style);
    // The look for a state; the active look wins over the hovered one.
    static QColor textColor(bool active, bool hovered);
    static QColor backgroundColor(bool active, bool hovered); // transparent when idle
    static QFont labelFont(bool active);

    // The factor the label is drawn at in the current width (0.7 to 1).
    qreal labelScale() const;
    // The label as drawn: elided when it does not fit even at 0.7.
    QString shownLabel() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovered(bool hovered);
    qreal availableWidth() const;

    NamingStyle m_style;
    bool m_isActive;
    std::function<void()> m_action;
    bool m_isHovered = false;
};
