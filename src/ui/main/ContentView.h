#pragma once
// The root view of the main window "Photo Organizer": a composer. It owns the
// window's stored settings, its source and destination store and its view
// state, and stacks the header, the three columns and the status strip; each
// panel reads those and the engine itself. It is given the application's one
// engine and the action that opens further windows (it opens the plan window
// with the identifier "file-plan"). Creating it cannot fail. GUI thread only.

#include "OpenWindowAction.h"
#include "WindowContext.h"

#include <QWidget>

class CenterColumn;
class ColumnArea;
class HeaderBar;
class OnboardingWiring;
class OrganizerEngine;
class RunStatusStrip;
class SettingsStore;
class SidebarColumn;
class SourceStore;
class SourcesColumn;
class StatusStripSlot;
class WindowState;

class ContentView : public QWidget
{
    Q_OBJECT
public:
    // `settings`: the stored settings to use (the view takes ownership); null
    // means the application's standard settings.
    ContentView(OrganizerEngine *engine, OpenWindowAction openWindow, QWidget *parent = nullptr,
                SettingsStore *settings = nullptr);

    OrganizerEngine *engine() const { return m_context.engine; }
    SettingsStore *settings() const { return m_context.settings; }
    SourceStore *sources() const { return m_context.sources; }
    WindowState *state() const { return m_context.state; }
    const WindowContext &context() const { return m_context; }

    HeaderBar *headerBar() const { return m_header; }
    ColumnArea *columnArea() const { return m_columns; }
    SourcesColumn *sourcesColumn() const { return m_left; }
    CenterColumn *centerColumn() const { return m_center; }
    SidebarColumn *sidebarColumn() const { return m_right; }
    StatusStripSlot *statusStripSlot() const { return m_strip; }
    RunStatusStrip *runStatusStrip() const { return m_runStrip; }
    OnboardingWiring *onboarding() const { return m_onboarding; }

    // Whether a run can start now (a first source, a destination, a kind of
    // file included).
    bool canRun() const;
    // Inverts the hidden floppy mode (Ctrl+Alt+Shift+F).
    void toggleFloppyMode();
    // What happens each time the window is shown (see OnboardingWiring): the
    // presets and the source list are read, the wizard opens until it has
    // been completed, videos are excluded again and camera cards are followed.
    void mainWindowAppeared();

    // The controls Tab reaches now, in order: the header, the run buttons,
    // then the left, centre and right columns and the status strip, each
    // from top to bottom and left to right.
    QList<QWidget *> tabStops() const;

protected:
    // Opens the plan window through the application's window action.
    void openFilePlanWindow();
    void showEvent(QShowEvent *event) override;
    // Tab and Shift+Tab move along tabStops(); a control outside them (an
    // overlay over the window) keeps Qt's own order.
    bool focusNextPrevChild(bool next) override;

private:
    WindowContext m_context;
    OpenWindowAction m_openWindow;
    HeaderBar *m_header;
    SourcesColumn *m_left;
    CenterColumn *m_center;
    SidebarColumn *m_right;
    ColumnArea *m_columns;
    RunStatusStrip *m_runStrip;
    StatusStripSlot *m_strip;
    OnboardingWiring *m_onboarding = nullptr;
};
