// The application shell: its two kinds of window with their titles, sizes and
// shared engine, where they open on a large and a small screen, and the
// delegate that closes plan windows by title at launch and 0.1 s after each
// activation. Both windows are saved as screenshots.
//
// The test has a desk of two screens side by side, 1920 by 1080 (the
// primary) and 900 by 600, whose windows have frames.

#include "AppDelegate.h"
#include "Animations.h"
#include "CenterColumn.h"
#include "ContentView.h"
#include "FilePlanPanel.h"
#include "FilePlanWindow.h"
#include "OrganizerEngine.h"
#include "PhotoOrganizerApp.h"
#include "RunController.h"
#include "Screenshot.h"
#include "SceneWindow.h"
#include "SourceStore.h"
#include "Theme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A bare top-level window with a title, standing in for any window.
QPointer<QWidget> titledWindow(const QString &title)
{
    auto *window = new QWidget(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    window->resize(200, 100);
    window->show();
    return window;
}

bool isOpen(const QPointer<QWidget> &window)
{
    return window && window->isVisible();
}

} // namespace

class TestAppShell : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void mainWindowTitleSizeAndMinimum();
    void planWindowsAreNewEachTimeAndShareTheEngine();
    void planWindowSaysWhenThePlanIsStale();
    void unknownIdentifierOpensNothing();
    void closesPlanWindowsByExactTitle_data();
    void closesPlanWindowsByExactTitle();
    void launchClosesPlanWindowsAtOnce();
    void comingBackToTheFrontKeepsPlanWindows();
    void windowScreenshots();
    void geometryIsFittedToTheScreen_data();
    void geometryIsFittedToTheScreen();
    void firstPlacementFitsTheScreen_data();
    void firstPlacementFitsTheScreen();
    void windowsOpenWithinTheScreen_data();
    void windowsOpenWithinTheScreen();
    void mainWindowGeometryIsRemembered();
};

void TestAppShell::initTestCase()
{
    // The main window reads and writes the application's settings.
    QStandardPaths::setTestModeEnabled(true);
    QSettings().clear();
    Theme::applyApplicationLook(*qApp);
    Animations::setEnabled(false);
}

void TestAppShell::cleanup()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        widget->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestAppShell::mainWindowTitleSizeAndMinimum()
{
    PhotoOrganizerApp app;
    QPointer<QWidget> window = app.openMainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->windowTitle(), QStringLiteral("Photo Organizer"));
    QCOMPARE(window->size(), QSize(1280, 860));

    auto *scene = qobject_cast<SceneWindow *>(window.data());
    QVERIFY(scene);
    auto *view = qobject_cast<ContentView *>(scene->content());
    QVERIFY(view);
    QCOMPARE(view->engine(), app.engine());

    // The content never gets smaller than 900 by 600.
    window->resize(500, 300);
    QCOMPARE(window->size(), QSize(900, 600));
    QCOMPARE(view->size(), QSize(900, 600));
    QCOMPARE(view->minimumSize(), QSize(900, 600));
}

void TestAppShell::planWindowsAreNewEachTimeAndShareTheEngine()
{
    PhotoOrganizerApp app;
    QPointer<QWidget> main = app.openMainWindow();
    QPointer<QWidget> first = app.openWindow(QStringLiteral("file-plan"));
    QPointer<QWidget> second = app.openWindow(QStringLiteral("file-plan"));
    QVERIFY(first && second);
    QVERIFY(first != second);
    for (const QPointer<QWidget> &window : {first, second}) {
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->windowTitle(), QStringLiteral("File Plan Preview"));
        QCOMPARE(window->size(), QSize(1400, 800));
        auto *plan = qobject_cast<FilePlanWindow *>(qobject_cast<SceneWindow *>(window.data())->content());
        QVERIFY(plan);
        QCOMPARE(plan->engine(), app.engine());
    }
    auto *view = qobject_cast<ContentView *>(qobject_cast<SceneWindow *>(main.data())->content());
    QCOMPARE(view->engine(), app.engine());

    // Closing a plan window deletes it; the other and the main window stay.
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);
    QVERIFY(isOpen(second));
    QVERIFY(isOpen(main));
}

// After a dry run, a change of the destination makes the plan belong to the
// previous settings: a plan window opened from the main window says so, as
// the main window does, and stops saying so after the next dry run.
void TestAppShell::planWindowSaysWhenThePlanIsStale()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("Pictures"))));
    QFile photo(dir.filePath(QStringLiteral("Pictures/IMG_20240514_101112.jpg")));
    QVERIFY(photo.open(QIODevice::WriteOnly) && photo.write("photo") == 5);
    photo.close();
    for (const char *folder : {"Sorted", "Other"})
        QVERIFY(QDir().mkpath(dir.filePath(QLatin1String(folder))));

    PhotoOrganizerApp app;
    QPointer<QWidget> main = app.openMainWindow();
    auto *view = qobject_cast<ContentView *>(qobject_cast<SceneWindow *>(main.data())->content());
    view->sources()->addSource(dir.filePath(QStringLiteral("Pictures")));
    view->sources()->chooseDestination(dir.filePath(QStringLiteral("Sorted")));
    const auto dryRun = [&] {
        view->context().runs->startDryRun();
        QTRY_VERIFY_WITH_TIMEOUT(!app.engine()->isRunning() && !app.engine()->previewRows().isEmpty(), 20000);
    };
    const auto popOut = [&]() -> FilePlanWindow * {
        const QList<QWidget *> before = QApplication::topLevelWidgets();
        emit view->centerColumn()->filePlanPanel()->popOutRequested();
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *scene = qobject_cast<SceneWindow *>(widget);
            if (scene && !before.contains(widget))
                return qobject_cast<FilePlanWindow *>(scene->content());
        }
        return nullptr;
    };
    dryRun();
    FilePlanWindow *first = popOut();
    QVERIFY(first);
    first->refreshNow();
    QVERIFY(!first->staleNoticeShown());

    view->sources()->chooseDestination(dir.filePath(QStringLiteral("Other")));
    QVERIFY(first->staleNoticeShown());
    QCOMPARE(first->staleNotice(), QStringLiteral("Settings changed — run Dry Run again"));
    FilePlanWindow *second = popOut();
    QVERIFY(second);
    second->refreshNow();
    QVERIFY(second->staleNoticeShown());

    dryRun();
    QVERIFY(!first->staleNoticeShown());
    QVERIFY(!second->staleNoticeShown());
}

void TestAppShell::unknownIdentifierOpensNothing()
{
    PhotoOrganizerApp app;
    const int before = int(QApplication::topLevelWidgets().size());
    QCOMPARE(app.openWindow(QStringLiteral("File Plan Preview")), nullptr);
    QCOMPARE(app.openWindow(QString()), nullptr);
    QCOMPARE(int(QApplication::topLevelWidgets().size()), before);
}

void TestAppShell::closesPlanWindowsByExactTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("closed");

    QTest::newRow("exact title") << "File Plan Preview" << true;
    QTest::newRow("other letter case") << "file plan preview" << false;
    QTest::newRow("title only contains it") << "File Plan Preview 2" << false;
    QTest::newRow("leading blank") << " File Plan Preview" << false;
    QTest::newRow("main window title") << "Photo Organizer" << false;
    QTest::newRow("empty title") << "" << false;
}

void TestAppShell::closesPlanWindowsByExactTitle()
{
    QFETCH(QString, title);
    QFETCH(bool, closed);

    QPointer<QWidget> window = titledWindow(title);
    QPointer<QWidget> bystander = titledWindow(QStringLiteral("Photo Organizer"));
    QCOMPARE(AppDelegate::closeFilePlanWindows(), closed ? 1 : 0);
    QCOMPARE(isOpen(window), !closed);
    QVERIFY(isOpen(bystander));
}

void TestAppShell::launchClosesPlanWindowsAtOnce()
{
    QPointer<QWidget> restored1 = titledWindow(QStringLiteral("File Plan Preview"));
    QPointer<QWidget> restored2 = titledWindow(QStringLiteral("File Plan Preview"));
    QPointer<QWidget> hidden = titledWindow(QStringLiteral("File Plan Preview"));
    hidden->hide();

    PhotoOrganizerApp app;
    AppDelegate *delegate = app.delegate();
    delegate->applicationDidFinishLaunching();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!restored1);
    QVERIFY(!restored2);
    QVERIFY(!hidden); // a hidden plan window is closed too

    // With no plan window, nothing changes.
    QPointer<QWidget> main = app.openMainWindow();
    delegate->applicationDidFinishLaunching();
    QVERIFY(isOpen(main));
}

// Only launching closes plan windows: one the user opened afterwards stays
// open, with the engine's plan in it, however often the application loses
// and regains the front.
void TestAppShell::comingBackToTheFrontKeepsPlanWindows()
{
    QPointer<QWidget> restored = titledWindow(QStringLiteral("File Plan Preview"));
    PhotoOrganizerApp app;
    app.launch();
    QTRY_VERIFY_WITH_TIMEOUT(!isOpen(restored), 5000);

    QPointer<QWidget> plan = app.openWindow(QStringLiteral("file-plan"));
    QVERIFY(isOpen(plan));
    for (Qt::ApplicationState state : {Qt::ApplicationInactive, Qt::ApplicationActive, Qt::ApplicationHidden,
                                       Qt::ApplicationActive, Qt::ApplicationActive})
        emit qApp->applicationStateChanged(state);
    // Longer than the delayed close after each activation that the
    // application once made; nothing is waited for but that.
    QTest::qWait(500);
    QVERIFY(isOpen(plan));
    QVERIFY(isOpen(app.openWindow(QStringLiteral("file-plan"))));
}

void TestAppShell::windowScreenshots()
{
    PhotoOrganizerApp app;
    QWidget *main = app.openMainWindow();
    QWidget *plan = app.openWindow(QStringLiteral("file-plan"));
    const QString dir = QStringLiteral(BRINDELL_BINARY_DIR "/screenshots");
    QVERIFY(QTest::qWaitForWindowExposed(main));
    QVERIFY(QTest::qWaitForWindowExposed(plan));
    QVERIFY(!Screenshot::save(main, dir, QStringLiteral("app_main_window")).isEmpty());
    QVERIFY(!Screenshot::save(plan, dir, QStringLiteral("app_file_plan_window")).isEmpty());
}

void TestAppShell::geometryIsFittedToTheScreen_data()
{
    QTest::addColumn<QRect>("wanted");
    QTest::addColumn<QRect>("fitted");
    QTest::newRow("inside stays") << QRect(100, 80, 1280, 860) << QRect(100, 80, 1280, 860);
    QTest::newRow("off the right and bottom moves back") << QRect(1500, 900, 1280, 860) << QRect(640, 220, 1280, 860);
    QTest::newRow("left of the screen moves in") << QRect(-3000, -50, 1280, 860) << QRect(0, 0, 1280, 860);
    QTest::newRow("on a screen that is gone") << QRect(4000, 2000, 1280, 860) << QRect(640, 220, 1280, 860);
    QTest::newRow("larger than the screen shrinks") << QRect(10, 10, 2500, 1400) << QRect(0, 0, 1920, 1080);
}

void TestAppShell::geometryIsFittedToTheScreen()
{
    QFETCH(QRect, wanted);
    QFETCH(QRect, fitted);
    QCOMPARE(SceneWindow::fittedInto(wanted, QRect(0, 0, 1920, 1080), QSize(900, 600)), fitted);
    // A screen smaller than the minimum: the minimum wins, at the top left.
    QCOMPARE(SceneWindow::fittedInto(wanted, QRect(0, 0, 800, 500), QSize(900, 600)).size(), QSize(900, 600));
}

// Where a window opens the first time: in the middle of the screen's free
// area, its frame (a title bar of 37 and borders of 1) on the screen too;
// smaller where the screen would not hold it, never below its minimum, and
// then with its title bar on the screen.
void TestAppShell::firstPlacementFitsTheScreen_data()
{
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("placed");
    QTest::newRow("main window, full HD under a top panel")
        << QSize(1280, 860) << QSize(900, 600) << QRect(0, 27, 1920, 1053) << QRect(320, 142, 1280, 860);
    // Without the frame counted, 15 pixels of it hung below the screen.
    QTest::newRow("main window, full HD above a bottom panel")
        << QSize(1280, 860) << QSize(900, 600) << QRect(0, 0, 1920, 1040) << QRect(320, 108, 1280, 860);
    QTest::newRow("plan window, full HD") << QSize(1400, 800) << QSize(700, 400) << QRect(0, 0, 1920, 1080)
                                          << QRect(260, 158, 1400, 800);
    QTest::newRow("plan window, small screen") << QSize(1400, 800) << QSize(700, 400) << QRect(0, 0, 900, 600)
                                               << QRect(1, 37, 898, 562);
    QTest::newRow("plan window, small screen to the right") << QSize(1400, 800) << QSize(700, 400)
                                                            << QRect(1920, 0, 900, 600) << QRect(1921, 37, 898, 562);
    QTest::newRow("main window, smaller than its minimum") << QSize(1280, 860) << QSize(900, 600)
                                                           << QRect(0, 0, 900, 600) << QRect(1, 37, 900, 600);
}

void TestAppShell::firstPlacementFitsTheScreen()
{
    QFETCH(QSize, wanted);
    QFETCH(QSize, minimum);
    QFETCH(QRect, available);
    QFETCH(QRect, placed);
    QCOMPARE(SceneWindow::placedIn(wanted, available, minimum, QMargins(1, 37, 1, 1)), placed);
}

// Both windows open, frame and all, within the free area of a full HD screen
// and of a small one; the plan window's search field and FILTER button are
// on the screen.
void TestAppShell::windowsOpenWithinTheScreen_data()
{
    QTest::addColumn<int>("screen");
    QTest::newRow("full HD") << 0;
    QTest::newRow("900 by 600") << 1;
}

void TestAppShell::windowsOpenWithinTheScreen()
{
    QFETCH(int, screen);
    const QList<QScreen *> screens = QGuiApplication::screens();
    QCOMPARE(screens.size(), 2);
    QCOMPARE(screens.at(0)->geometry(), QRect(0, 0, 1920, 1080));
    const QRect available = screens.at(screen)->availableGeometry();
    PhotoOrganizerApp app;
    QPointer<QWidget> main = app.openMainWindow();
    QPointer<QWidget> plan = app.openWindow(QStringLiteral("file-plan"));
    QVERIFY(QTest::qWaitForWindowExposed(main));
    QVERIFY(QTest::qWaitForWindowExposed(plan));
    if (screen != 0) {
        for (QWidget *window : {main.data(), plan.data()})
            qobject_cast<SceneWindow *>(window)->placeIn(available);
    }
    QVERIFY(plan->frameGeometry() != plan->geometry()); // the frame is counted
    QTRY_VERIFY2(available.contains(plan->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(plan->frameGeometry().x())
                                .arg(plan->frameGeometry().y())
                                .arg(plan->frameGeometry().width())
                                .arg(plan->frameGeometry().height())));
    for (const char *name : {"searchField", "filterButton"}) {
        QWidget *control = plan->findChild<QWidget *>(QLatin1StringView(name));
        QVERIFY2(control, name);
        const QRect onScreen(control->mapToGlobal(QPoint(0, 0)), control->size());
        QVERIFY2(available.contains(onScreen), name);
    }
    if (screen == 0) {
        QTRY_VERIFY(available.contains(main->frameGeometry()));
        QCOMPARE(main->size(), QSize(1280, 860));
    } else {
        // The main window's least content is as large as the small screen:
        // its title bar is on the screen.
        QTRY_COMPARE(main->frameGeometry().topLeft(), available.topLeft());
    }
}

// The main window opens where and as large as it was closed, kept on the
// screen; without a saved place it opens at its default size.
void TestAppShell::mainWindowGeometryIsRemembered()
{
    QSettings().remove(QStringLiteral("main_window_geometry"));
    QRect closedAt;
    {
        PhotoOrganizerApp app;
        QPointer<QWidget> window = app.openMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->size(), QSize(1280, 860));
        window->resize(1000, 700);
        window->move(40, 30);
        closedAt = window->geometry();
        QVERIFY(window->close());
        QVERIFY(!QSettings().value(QStringLiteral("main_window_geometry")).toByteArray().isEmpty());
    }
    cleanup();
    {
        PhotoOrganizerApp app;
        QPointer<QWidget> window = app.openMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QRect available = window->screen()->availableGeometry();
        const QRect expected =
            SceneWindow::fittedInto(closedAt, available, window->minimumSizeHint().expandedTo(window->minimumSize()));
        QCOMPARE(window->size(), expected.size());
        QVERIFY(window->size() != QSize(1280, 860));
    }
    QSettings().remove(QStringLiteral("main_window_geometry"));
}

int main(int argc, char **argv)
{
    // Two screens side by side, and windows with frames, for the windows'
    // first places.
    QTemporaryDir config;
    const QString path = config.filePath(QStringLiteral("screens.json"));
    QFile file(path);
    if (!config.isValid() || !file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({"windowFrameMargins": true, "screens": [
        {"name": "large", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96},
        {"name": "small", "x": 1920, "y": 0, "width": 900, "height": 600, "logicalDpi": 96}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
    QApplication application(argc, argv);
    TestAppShell test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_appshell.moc"
