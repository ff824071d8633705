#pragma once
// The one-time card at the top of the main window after the first-run wizard
// was first completed: "SETUP WIZARD AVAILABLE" and where to find the wizard
// again, with a close button. It lies over the window's content, 80 px in
// from either side and 8 px below the top, and follows the window's width.
// It slides in from the window's top edge and back out of it.

#include "RoundedBox.h"

class FlatButton;
class QPropertyAnimation;

class WizardReminderCard : public RoundedBox
{
    Q_OBJECT
public:
    explicit WizardReminderCard(QWidget *window);

    FlatButton *closeButton() const { return m_close; }

    // Shows the card, sliding in over `ms` (eased out) while animations are on.
    void present(int ms);
    // Hides the card, sliding out over `ms` (eased in) while animations are on.
    void dismiss(int ms);

signals:
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void followWindow();

    FlatButton *m_close;
    QPropertyAnimation *m_slide;
    bool m_leaving = false;
};
