#pragma once
// The root view of the plan window "File Plan Preview": shows the plan rows
// the engine publishes. Its own view state starts empty. Creating it cannot
// fail. The window keeps its title while shown, since the application closes
// plan windows by that title.

#include <QWidget>

class OrganizerEngine;

class FilePlanWindow : public QWidget
{
    Q_OBJECT
public:
    explicit FilePlanWindow(OrganizerEngine *engine, QWidget *parent = nullptr);

    OrganizerEngine *engine() const { return m_engine; }

private:
    OrganizerEngine *m_engine;
};
