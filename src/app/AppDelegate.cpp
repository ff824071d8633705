#include "AppDelegate.h"

#include "PhotoOrganizerApp.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent)
{
}

void AppDelegate::install()
{
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &AppDelegate::onApplicationStateChanged,
            Qt::UniqueConnection);
}

void AppDelegate::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive)
        applicationWillBecomeActive();
}

void AppDelegate::applicationDidFinishLaunching()
{
    closeFilePlanWindows();
}

void AppDelegate::applicationWillBecomeActive()
{
    scheduleFilePlanWindowClose();
}

void AppDelegate::scheduleFilePlanWindowClose()
{
    QTimer::singleShot(closeDelayMs, this, [] { closeFilePlanWindows(); });
}

int AppDelegate::closeFilePlanWindows()
{
    QList<QPointer<QWidget>> matches;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isWindow() && widget->windowTitle() == PhotoOrganizerApp::filePlanWindowTitle())
            matches.append(widget);
    int closed = 0;
    for (const QPointer<QWidget> &window : matches) {
        if (window && window->close())
            ++closed;
    }
    return closed;
}
