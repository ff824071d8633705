#include "ContentView.h"

#include "Theme.h"

ContentView::ContentView(OrganizerEngine *engine, OpenWindowAction openWindow, QWidget *parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_openWindow(std::move(openWindow))
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Theme::background());
    setPalette(p);
}

void ContentView::openFilePlanWindow()
{
    if (m_openWindow)
        m_openWindow(QStringLiteral("file-plan"));
}
