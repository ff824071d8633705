#pragma once
// Keeps plan windows from standing open when the application has finished
// launching and whenever it comes back to the front: both close every window
// titled exactly "File Plan Preview" (the second 0.1 s after the activation).
// Activation is the application state turning active; the application uses
// Qt's own file dialogs, so a dialog never counts as leaving it. Main thread
// only.

#include <QObject>

class AppDelegate : public QObject
{
    Q_OBJECT
public:
    static constexpr int closeDelayMs = 100;

    explicit AppDelegate(QObject *parent = nullptr);

    // Follows the application's state changes from now on.
    void install();

    void applicationDidFinishLaunching();
    void applicationWillBecomeActive();
    // Closes the plan windows 0.1 s from now. Each call schedules its own
    // close; none cancels another.
    void scheduleFilePlanWindowClose();
    // Closes, in list order, every top-level window whose title equals
    // "File Plan Preview" (whole text, case-sensitive). Returns how many.
    static int closeFilePlanWindows();

public slots:
    void onApplicationStateChanged(Qt::ApplicationState state);
};
