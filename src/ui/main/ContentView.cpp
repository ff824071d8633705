/*
 * Builds the shared WindowContext first, then the panels that read it, and stacks them vertically.
 * Header requests are turned into WindowState flags. The sheets are registered and the onboarding
 * wiring is created, which also follows mounted cards. Tab order is taken over through
 * ReadingOrder. A window shortcut toggles floppy mode. Every store in the context is parented to
 * the view.
 */
#include "ContentView.h"

#include "CenterColumn.h"
#include "CardFlow.h"
#include "ColumnArea.h"
#include "FilePlanPanel.h"
#include "HeaderBar.h"
#include "LowSpace.h"
#include "MountWatcher.h"
#include "OnboardingWiring.h"
#include "OrganizerEngine.h"
#include "PlanFreshness.h"
#include "PresetsStore.h"
#include "ReadingOrder.h"
#include "RenameRulesStore.h"
#include "RunActionBar.h"
#include "RunController.h"
#include "RunSheetWiring.h"
#include "RunStatusStrip.h"
#include "SettingsStore.h"
#include "SheetPresenter.h"
#include "SidebarColumn.h"
#include "SourceStore.h"
#include "SourcesColumn.h"
#include "StatusStripSlot.h"
#include "Theme.h"
#include "ToolSheetWiring.h"
#include "ToolbarSheetWiring.h"
#include "WatchFolderMonitor.h"
#include "WindowState.h"

#include <QApplication>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

WindowContext makeContext(OrganizerEngine *engine, SettingsStore *settings, QWidget *owner)
{
    WindowContext context;
    context.engine = engine;
    // The passed-in settings and a newly created store are both reparented below, so the view owns
    // its settings either way.
    context.settings = settings ? settings : new SettingsStore;
    context.settings->setParent(owner);
    context.sources = new SourceStore(context.settings, owner);
    // The stores are created in dependency order: sources need settings, and the destination space
    // needs sources.
    context.space = new DestinationSpace(context.sources, context.settings, engine, owner);
    context.state = new WindowState(owner);
    context.renameRules = new RenameRulesStore(owner);
    context.presets = new PresetsStore(&context.settings->settings(), owner);
    context.presets->load();
    context.sheets = new SheetPresenter(context.state, owner, owner);
    context.watchMonitor = new WatchFolderMonitor(engine, owner);
    // The plan freshness and run controller are created after the stores they are given.
    context.freshness = new PlanFreshness(context, owner);
    context.runs = new RunController(context, context.renameRules, owner);
    return context;
}

} // namespace

// Members are initialised in declaration order, so m_context is filled before any panel receives
// it. The columns and the run strip are created without a parent and reparented by the layouts of
// ColumnArea and StatusStripSlot.
ContentView::ContentView(OrganizerEngine *engine, OpenWindowAction openWindow, QWidget *parent,
                         SettingsStore *settings)
    : QWidget(parent)
    , m_context(makeContext(engine, settings, this))
    , m_openWindow(std::move(openWindow))
    , m_header(new HeaderBar(engine, m_context.settings, this))
    , m_left(new SourcesColumn(m_context))
    , m_center(new CenterColumn(m_context))
    , m_right(new SidebarColumn(m_context))
    , m_columns(new ColumnArea(m_left, m_center, m_right, this))
    , m_runStrip(new RunStatusStrip(m_context))
    , m_strip(new StatusStripSlot(engine, m_runStrip, this))
{
    setAutoFillBackground(true);
    // ClickFocus lets the view itself take focus in showEvent.
    setFocusPolicy(Qt::ClickFocus);
    QPalette p = palette();
    p.setColor(QPalette::Window, Theme::background());
    setPalette(p);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(m_header);
    root->addWidget(m_columns, 1);
    root->addWidget(m_strip);

    connect(m_header, &HeaderBar::helpRequested, this,
            [this] { m_context.state->setFlag(WindowState::Flag::showHelp, true); });
    connect(m_header, &HeaderBar::changelogRequested, this,
            [this] { m_context.state->setFlag(WindowState::Flag::showChangelog, true); });

    registerRunSheets(m_context);
    connect(m_center->filePlanPanel(), &FilePlanPanel::popOutRequested, this, &ContentView::openFilePlanWindow);
    m_onboarding = new OnboardingWiring(m_context, this);
    // A drive plugged in or taken away may hold the destination: its free
    // space is read again.
    connect(m_onboarding->cardFlow()->mountWatcher(), &MountWatcher::mountsChanged, m_context.space,
            &DestinationSpace::refresh);
    registerToolbarSheets(m_context);
    registerToolSheets(m_context);

    auto *floppy = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_F), this);
    // WindowShortcut makes the shortcut fire anywhere in this window.
    floppy->setContext(Qt::WindowShortcut);
    connect(floppy, &QShortcut::activated, this, &ContentView::toggleFloppyMode);
}

bool ContentView::canRun() const { return m_center->canRun(); }

void ContentView::toggleFloppyMode()
{
    SettingsStore *s = m_context.settings;
    // HeaderBar watches this setting and shows or hides its paw button accordingly.
    s->setBool(Setting::floppyMode, !s->boolValue(Setting::floppyMode));
}

void ContentView::mainWindowAppeared() { m_onboarding->mainWindowAppeared(); }

void ContentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous shows, which come from the window system, are skipped. Only shows triggered by
    // the application move focus and run the onboarding steps.
    if (event->spontaneous())
        return;
    // The window itself holds the first focus; Tab leads to the controls.
    setFocus(Qt::OtherFocusReason);
    mainWindowAppeared();
}

QList<QWidget *> ContentView::tabStops() const
{
    // The run buttons sit inside the centre column but come second in the order. Their controls
    // are skipped below so they are not visited twice.
    QWidget *runs = m_center->runActionBar();
    QList<QWidget *> stops = ReadingOrder::tabStops(m_header);
    stops += ReadingOrder::tabStops(runs);
    stops += ReadingOrder::tabStops(m_columns->leftColumn());
    for (QWidget *w : ReadingOrder::tabStops(m_columns->centreColumn())) {
        if (!runs->isAncestorOf(w))
            stops.append(w);
    }
    stops += ReadingOrder::tabStops(m_columns->rightColumn());
    stops += ReadingOrder::tabStops(m_strip);
    return stops;
}

bool ContentView::focusNextPrevChild(bool next)
{
    QWidget *focus = QApplication::focusWidget();
    // No focus, or focus on the view itself, counts as inside the regions, so the first Tab goes
    // to the first stop.
    const bool inRegions = !focus || focus == this || m_header->isAncestorOf(focus) || m_columns->isAncestorOf(focus)
                           || m_strip->isAncestorOf(focus);
    // If moveFocus() does not handle the move, Qt's own order applies.
    if (inRegions && ReadingOrder::moveFocus(tabStops(), next))
        return true;
    return QWidget::focusNextPrevChild(next);
}

void ContentView::openFilePlanWindow()
{
    // An empty action opens nothing.
    if (m_openWindow)
        m_openWindow(QStringLiteral("file-plan"));
}
