#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brindell"));
    QApplication::setOrganizationName(QStringLiteral("Brindell"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Photo Organizer"));
    window.resize(1280, 860);
    window.setMinimumSize(900, 600);
    window.show();
    return app.exec();
}
