#include "RunActionBar.h"

#include "OrganizerEngine.h"
#include "RunActionButton.h"
#include "RunController.h"
#include "Theme.h"
#include "WindowState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include <utility>

RunActionBar::RunActionBar(const WindowContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_dryRun(new RunActionButton(RunActionButton::Look::dryRun, this))
    , m_sort(new RunActionButton(RunActionButton::Look::sort, this))
    , m_hint(new QLabel(tr("Run Dry Run first to preview every file move before sorting"), this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(10, 10, 10, 11);
    row->setSpacing(8);
    row->addWidget(m_dryRun);
    row->addWidget(m_sort);
    column->addLayout(row);
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setFont(Theme::mono(9));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    m_hint->setContentsMargins(0, 6, 0, 7);
    Theme::setTextColor(m_hint, Theme::textDim());
    column->addWidget(m_hint);

    // A disabled button does not answer its shortcut.
    m_sort->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    m_sort->setToolTip(m_sort->text() + QStringLiteral(" (") + m_sort->shortcut().toString(QKeySequence::NativeText)
                       + QLatin1Char(')'));
    RunController *runs = context.runs;
    connect(m_dryRun, &RunActionButton::clicked, runs, [runs] { runs->setDryRunSheetShown(true); });
    connect(m_sort, &RunActionButton::clicked, runs, &RunController::startSort);
    connect(m_dryRun, &RunActionButton::clicked, this, [this] { m_startedBy = m_dryRun; });
    connect(m_sort, &RunActionButton::clicked, this, [this] { m_startedBy = m_sort; });
    // A run confirmed in the sheet starts as the sheet closes, in the same
    // turn of the event loop; a sheet closed without one leaves the button
    // without a run to wait for.
    connect(context.state, &WindowState::flagChanged, this, [this](WindowState::Flag flag, bool on) {
        if (!on && (flag == WindowState::Flag::showRunSummary || flag == WindowState::Flag::showDryRunSheet))
            QTimer::singleShot(0, this, [this] { m_startedBy = nullptr; });
    });
    connect(context.engine, &OrganizerEngine::isRunningChanged, this, &RunActionBar::refresh);
    refresh();
}

void RunActionBar::setCanRun(bool canRun)
{
    m_canRun = canRun;
    refresh();
}

void RunActionBar::refresh()
{
    const bool enabled = m_canRun && !m_context.engine->isRunning();
    m_dryRun->setEnabled(enabled);
    m_sort->setEnabled(enabled);
    // The button that started a run has the keyboard again once the run is
    // over: while it was disabled the focus went on to whatever came first
    // in the window (the version badge, far from the plan). Not while a
    // sheet holds the window: it gives the focus back itself.
    const bool running = m_context.engine->isRunning();
    if (running && !m_wasRunning) {
        // A running period begins: the button's own run, or something else.
        m_runStarted = m_context.runs->isStartingRun() ? std::exchange(m_startedBy, nullptr) : nullptr;
    }
    m_wasRunning = running;
    if (!running && enabled && m_runStarted && m_runStarted->isEnabled()) {
        m_runStarted->setFocus(Qt::OtherFocusReason);
        m_runStarted = nullptr;
    }
}

void RunActionBar::paintEvent(QPaintEvent *)
{
    // Both the button row and the hint lie on the inset colour, each with a
    // border line along its bottom edge.
    QPainter p(this);
    p.fillRect(rect(), Theme::inset());
    const int hintTop = m_hint->geometry().top();
    p.fillRect(QRect(0, hintTop - 1, width(), 1), Theme::border());
    p.fillRect(QRect(0, height() - 1, width(), 1), Theme::border());
}
