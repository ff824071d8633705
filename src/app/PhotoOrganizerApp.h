#pragma once
// The top of the application: owns the one OrganizerEngine for the process's
// whole life, opens the application's two kinds of window and installs the
// delegate. Main thread only.
//
// Windows:
//  - the main window "Photo Organizer", 1280 by 860, content at least 900 by
//    600, showing ContentView;
//  - the plan window "File Plan Preview" (identifier "file-plan"), 1400 by
//    800, showing FilePlanWindow; every opening makes a new window.
// Each opens in the middle of its screen, smaller where the screen's free
// area would not hold it with its frame.
// Both views are given the same engine.
//
// The application does not end in the middle of work: closing the main
// window and a request to end the process (SIGTERM, SIGHUP, SIGINT, followed
// once launched) go through the QuitGuard.

#include <QObject>
#include <QPointer>
#include <QSize>

#include <memory>

class AppDelegate;
class ContentView;
class FilePlanWindow;
class OrganizerEngine;
class PlanFreshness;
class QuitGuard;
class TerminationSignals;
class QWidget;

class PhotoOrganizerApp : public QObject
{
    Q_OBJECT
public:
    static QString mainWindowTitle();
    static QString filePlanWindowTitle();
    static QString filePlanWindowId();
    static constexpr QSize mainWindowSize{1280, 860};
    static constexpr QSize mainContentMinimumSize{900, 600};
    static constexpr QSize filePlanWindowSize{1400, 800};

    explicit PhotoOrganizerApp(QObject *parent = nullptr);
    ~PhotoOrganizerApp() override;

    // The engine, created on first use and kept until the application ends.
    OrganizerEngine *engine();
    AppDelegate *delegate() const { return m_delegate; }
    // Created with the engine on first use.
    QuitGuard *quitGuard();

    // Opens the main window, follows the requests to end the process, and
    // tells the delegate that launching has finished once
    // the event loop runs.
    void launch();

    // Opens a new main window (shown) and returns it. Its closes go through
    // the quit guard.
    QWidget *openMainWindow();
    // Opens a new window of the group `identifier` ("file-plan"); returns
    // null for an unknown identifier. A plan window opened from the main
    // window `from` says, as that window does, when its plan belongs to
    // settings since changed.
    QWidget *openWindow(const QString &identifier, ContentView *from = nullptr);

private:
    static void followFreshness(FilePlanWindow *plan, PlanFreshness *freshness);

    std::unique_ptr<OrganizerEngine> m_engine;
    AppDelegate *m_delegate;
    QuitGuard *m_quitGuard = nullptr;
    TerminationSignals *m_terminationSignals = nullptr;
};
