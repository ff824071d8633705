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
// Both views are given the same engine.

#include <QObject>
#include <QPointer>
#include <QSize>

#include <memory>

class AppDelegate;
class OrganizerEngine;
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

    // Opens the main window, follows activations and tells the delegate
    // that launching has finished once the event loop runs.
    void launch();

    // Opens a new main window (shown) and returns it.
    QWidget *openMainWindow();
    // Opens a new window of the group `identifier` ("file-plan"); returns
    // null for an unknown identifier.
    QWidget *openWindow(const QString &identifier);

private:
    std::unique_ptr<OrganizerEngine> m_engine;
    AppDelegate *m_delegate;
};
