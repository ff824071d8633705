#pragma once
// The root view of the main window "Photo Organizer". It is given the
// application's one engine and the action that opens further windows (it
// opens the plan window with the identifier "file-plan"). Creating it cannot
// fail.

#include "OpenWindowAction.h"

#include <QWidget>

class OrganizerEngine;

class ContentView : public QWidget
{
    Q_OBJECT
public:
    ContentView(OrganizerEngine *engine, OpenWindowAction openWindow, QWidget *parent = nullptr);

    OrganizerEngine *engine() const { return m_engine; }

protected:
    // Opens the plan window through the application's window action.
    void openFilePlanWindow();

private:
    OrganizerEngine *m_engine;
    OpenWindowAction m_openWindow;
};
