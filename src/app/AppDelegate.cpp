/*
 * Closes plan windows that the platform restored at launch. After launching, every top-level
 * window with the plan window's title is closed, and the number actually closed is counted.
 */
#include "AppDelegate.h"

#include "PhotoOrganizerApp.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent)
{
}

void AppDelegate::applicationDidFinishLaunching()
{
    closeFilePlanWindows();
}

int AppDelegate::closeFilePlanWindows()
{
    // Matches are gathered first and held as QPointer, so a window deleted while an earlier one
    // closes reads as null and is skipped.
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
