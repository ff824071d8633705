#include "FilePlanWindow.h"

#include "Theme.h"

FilePlanWindow::FilePlanWindow(OrganizerEngine *engine, QWidget *parent)
    : QWidget(parent)
    , m_engine(engine)
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Theme::background());
    setPalette(p);
}
