#pragma once
// A small "?" that opens a popover with a help text. A click opens the
// popover, a second click (or any click outside it) closes it.

#include <QAbstractButton>

class HelpPopover;

class HelpDot : public QAbstractButton
{
    Q_OBJECT
public:
    explicit HelpDot(const QString &tooltip, QWidget *parent = nullptr);

    QString tooltip() const { return m_tooltip; }
    void setTooltip(const QString &tooltip);

    bool isPopoverShown() const { return m_showPopover; }
    void setPopoverShown(bool shown);
    // The popover while it exists (created on first opening); null before.
    HelpPopover *popover() const { return m_popover; }

    QSize sizeHint() const override { return {22, 22}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_tooltip;
    bool m_showPopover = false;
    HelpPopover *m_popover = nullptr;
};
