#pragma once
// What the main window does each time it is shown, and the sheets and
// overlays of first use and help that hang on its flags: the first-run wizard
// with its completion, the one-time wizard reminder card, the guided tour,
// the help and changelog sheets and the date correction sheet. Camera cards
// are CardFlow's. GUI thread only.

#include "WindowContext.h"

#include <QObject>
#include <QPointer>

class CardFlow;
class QWidget;
class WizardReminderCard;

class OnboardingWiring : public QObject
{
    Q_OBJECT
public:
    static constexpr int reminderDelayMs = 1200;
    static constexpr int reminderShownMs = 7000;

    // Registers the builders of the wizard, tour, help, changelog and date
    // correction flags with the window's sheet presenter; `window` is the
    // main window's root view (the tour and the reminder lie over it).
    OnboardingWiring(const WindowContext &context, QWidget *window);

    // Each time the window is shown, in this order: the saved presets are
    // read again, the stored source list is read, the wizard opens while it
    // has not been completed, videos are excluded again and camera cards are
    // followed from now on.
    void mainWindowAppeared();

    // The wizard's callbacks.
    void addWizardSource(const QString &path);
    // Takes every source with this folder out of the window's list (stored).
    void removeWizardSource(const QString &path);
    // Marks the wizard completed, closes it and starts the tour at its first
    // stop; the first time, the reminder card shows 1.2 s later for 7 s, or,
    // while the tour is still up then, 1.2 s after it ends.
    void completeWizard();

    void presentWizardReminder();
    // Shows or hides the reminder card, sliding over `animationMs`.
    void setWizardReminderVisible(bool visible, int animationMs = 300);
    bool isWizardReminderVisible() const { return m_reminderVisible; }
    WizardReminderCard *wizardReminder() const;

    int tourStep() const { return m_tourStep; }
    void setTourStep(int step);
    // Lowers the tour's flag; the tour fades out (0.2 s).
    void dismissTour();

    CardFlow *cardFlow() const { return m_cards; }

    // Tests shorten the reminder's delay and showing time.
    void setReminderTimings(int delayMs, int shownMs);

signals:
    void tourStepChanged(int step);
    void wizardReminderVisibleChanged(bool visible);

private:
    QWidget *buildWizard(QWidget *window);
    QWidget *buildTour(QWidget *window);
    QWidget *buildDateCorrector(QWidget *window);
    // The reminder's delay has passed: it shows unless the tour is up.
    void reminderDue();

    WindowContext m_context;
    QPointer<QWidget> m_window;
    CardFlow *m_cards;
    int m_tourStep = 0;
    bool m_reminderVisible = false;
    bool m_reminderWaitsForTour = false;
    QPointer<WizardReminderCard> m_reminder;
    int m_reminderDelayMs = reminderDelayMs;
    int m_reminderShownMs = reminderShownMs;
};
