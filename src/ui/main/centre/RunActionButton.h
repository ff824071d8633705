#pragma once
// The two large run buttons at the top of the centre column, painted:
// "Dry Run — Preview" outlined in the accent, "Sort Photos" filled with it.
// 38 high, as wide as offered; dimmed while disabled. Never a default button.

#include <QAbstractButton>

class RunActionButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Look { dryRun, sort };

    RunActionButton(Look look, QWidget *parent = nullptr);

    Look look() const { return m_look; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Look m_look;
    bool m_hovered = false;
};
