#include "PhotoOrganizerApp.h"
#include "Theme.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    // Qt's own file dialogs belong to the application, so opening one never
    // counts as leaving it (which would close the plan windows).
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brindell"));
    QApplication::setOrganizationName(QStringLiteral("Brindell"));
    // The installed desktop entry and icon carry this name; the desktop
    // matches the windows to them by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Brindell"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/brindell/brindell.svg")));
    Theme::applyApplicationLook(app);

    PhotoOrganizerApp photoOrganizer;
    photoOrganizer.launch();
    return app.exec();
}
