#include "PhotoOrganizerApp.h"

#include "AppDelegate.h"
#include "ContentView.h"
#include "FilePlanWindow.h"
#include "OrganizerEngine.h"
#include "PlanFreshness.h"
#include "QuitGuard.h"
#include "SceneWindow.h"
#include "SettingsStore.h"
#include "TerminationSignals.h"

#include <QApplication>
#include <QScreen>
#include <QPointer>
#include <QTimer>

QString PhotoOrganizerApp::mainWindowTitle()
{
    return QStringLiteral("Photo Organizer");
}

QString PhotoOrganizerApp::filePlanWindowTitle()
{
    return QStringLiteral("File Plan Preview");
}

QString PhotoOrganizerApp::filePlanWindowId()
{
    return QStringLiteral("file-plan");
}

PhotoOrganizerApp::PhotoOrganizerApp(QObject *parent)
    : QObject(parent)
    , m_delegate(new AppDelegate(this))
{
}

PhotoOrganizerApp::~PhotoOrganizerApp()
{
    // The views hold the engine; they go first. Deleting a window deletes the
    // sheets open over it (top-level widgets too), so the windows are picked
    // out before any is deleted.
    QList<QPointer<QWidget>> scenes;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (qobject_cast<SceneWindow *>(widget))
            scenes.append(widget);
    for (const QPointer<QWidget> &scene : scenes)
        delete scene.data();
}

OrganizerEngine *PhotoOrganizerApp::engine()
{
    if (!m_engine)
        m_engine = std::make_unique<OrganizerEngine>();
    return m_engine.get();
}

QuitGuard *PhotoOrganizerApp::quitGuard()
{
    if (!m_quitGuard)
        m_quitGuard = new QuitGuard(engine(), this);
    return m_quitGuard;
}

void PhotoOrganizerApp::launch()
{
    if (!m_terminationSignals) {
        m_terminationSignals = new TerminationSignals(this);
        connect(m_terminationSignals, &TerminationSignals::received, quitGuard(), &QuitGuard::quitWhenIdle);
    }
    openMainWindow();
    QTimer::singleShot(0, m_delegate, &AppDelegate::applicationDidFinishLaunching);
}

QWidget *PhotoOrganizerApp::openMainWindow()
{
    auto opener = std::make_shared<QPointer<ContentView>>();
    auto *view = new ContentView(engine(), [this, opener](const QString &identifier) { openWindow(identifier, *opener); });
    *opener = view;
    view->setMinimumSize(mainContentMinimumSize);
    auto *window = new SceneWindow(mainWindowTitle(), view, mainWindowSize);
    window->setCloseGuard([guard = quitGuard(), window] { return guard->mayClose(window); });
    // Where the window was and how large, as it was left at its last close,
    // kept on the screen it opens on; the first time, in the middle of the
    // screen, frame and all on it.
    SettingsStore *settings = view->settings();
    if (const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
        if (!window->restoreSavedGeometry(settings->bytesValue(Setting::mainWindowGeometry), screen->availableGeometry()))
            window->placeIn(screen->availableGeometry());
    }
    connect(window, &SceneWindow::closing, settings,
            [settings, window] { settings->setBytes(Setting::mainWindowGeometry, window->saveGeometry()); });
    window->show();
    return window;
}

QWidget *PhotoOrganizerApp::openWindow(const QString &identifier, ContentView *from)
{
    if (identifier != filePlanWindowId())
        return nullptr;
    auto *plan = new FilePlanWindow(engine());
    if (from && from->context().freshness)
        followFreshness(plan, from->context().freshness);
    auto *window = new SceneWindow(filePlanWindowTitle(), plan, filePlanWindowSize);
    // On the main window's screen, frame and all.
    const QScreen *screen = from ? from->screen() : window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        window->placeIn(screen->availableGeometry());
    window->show();
    return window;
}

void PhotoOrganizerApp::followFreshness(FilePlanWindow *plan, PlanFreshness *freshness)
{
    const auto apply = [plan, freshness] {
        plan->setStaleNotice(freshness->planStale() ? freshness->noticeText() : QString());
    };
    apply();
    connect(freshness, &PlanFreshness::changed, plan, apply);
}
