#include "RunSheetWiring.h"

#include "DryRunConfirmSheet.h"
#include "FileWorkPool.h"
#include "LowSpace.h"
#include "PlanFreshness.h"
#include "RenameRulesStore.h"
#include "RunController.h"
#include "RunSummaryView.h"
#include "SettingsStore.h"
#include "SheetPresenter.h"
#include "SourceStore.h"
#include "WindowContext.h"
#include "WindowState.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace {

// Looks at what a run would find at the destination (the one rule the
// engine's runs follow, destinationPresence()) off the GUI thread, and
// tells the sheet while it is open: now, and again each time the
// destination's free space has been read again (see DestinationSpace),
// since a drive may have come or gone. Of two looks the later one asked for
// wins.
template<typename SheetType>
void followDestinationPresence(SheetType *sheet, const QString &dest, DestinationSpace *space)
{
    if (dest.isEmpty())
        return;
    auto asked = std::make_shared<quint64>(0);
    const auto look = [sheet, dest, asked] {
        QPointer<SheetType> target(sheet);
        const quint64 request = ++*asked;
        (void)QtConcurrent::run(&fileWorkPool(), [target, dest, asked, request] {
            const DestinationPresence presence = destinationPresence(dest);
            QMetaObject::invokeMethod(
                qApp,
                [target, presence, asked, request] {
                    if (target && request == *asked)
                        target->setDestinationPresence(presence);
                },
                Qt::QueuedConnection);
        });
    };
    look();
    if (space) {
        QObject::connect(space, &DestinationSpace::changed, sheet, [space, look] {
            if (space->freeBytes())
                look();
        });
    }
}

QWidget *buildRunSummary(const WindowContext &context, QWidget *window)
{
    RunController *runs = context.runs;
    if (!runs->pendingRun())
        return nullptr;
    const RunPayload payload = *runs->pendingRun();
    auto *sheet = new RunSummaryView(localPaths(payload.sources), payload.dest.toLocalFile(), payload.options,
                                     window, context.state->estimate());
    sheet->setMinimumSize(560, 520);
    // Each action is for the run this sheet shows, not for whatever waits
    // by the time the signal is handled.
    QObject::connect(sheet, &RunSummaryView::confirmRequested, runs,
                     [runs, payload] { runs->confirmPendingRun(payload); });
    QObject::connect(sheet, &RunSummaryView::switchToDryRunRequested, runs,
                     [runs, payload] { runs->switchPendingRunToDryRun(payload); });
    QObject::connect(sheet, &RunSummaryView::cancelRequested, runs, [runs, id = payload.id] {
        if (runs->pendingRun() && runs->pendingRun()->id == id)
            runs->cancelPendingRun();
    });
    // The destination's free space against the estimate, as the window's
    // column and summary say it: from the same computation.
    const auto showLowSpace = [sheet, context] {
        sheet->setLowSpaceWarning(context.space ? context.space->warning(context.state->estimate()) : std::nullopt);
    };
    QObject::connect(context.state, &WindowState::estimateChanged, sheet, [sheet, state = context.state, showLowSpace] {
        sheet->setEstimate(state->estimate());
        showLowSpace();
    });
    if (context.space) {
        QObject::connect(context.space, &DestinationSpace::changed, sheet, showLowSpace);
        // The free space is read again as the sheet opens: a drive plugged
        // in since it was last read shows its own.
        context.space->refresh();
    }
    showLowSpace();
    followDestinationPresence(sheet, payload.dest.toLocalFile(), context.space);
    return sheet;
}

QWidget *buildDryRunConfirmation(const WindowContext &context, QWidget *window)
{
    QStringList sourcePaths;
    for (const SourceEntry &entry : context.sources->entries())
        sourcePaths.append(entry.path);
    // An estimate counted for other sources or kinds of file is not shown:
    // a new one is counted and reaches the sheet when it is done.
    const bool stale = context.freshness && context.freshness->estimateStale();
    const std::optional<RunEstimate> estimate = stale ? std::nullopt : context.state->estimate();
    auto *sheet = new DryRunConfirmSheet(sourcePaths, context.settings->textValue(Setting::destPath),
                                         context.runs->buildOptions(), context.renameRules->enabledCount(),
                                         window, estimate);
    sheet->setMinimumSize(560, 520);
    RunController *runs = context.runs;
    if (!estimate)
        runs->startToolbarEstimate();
    if (context.space)
        context.space->refresh();
    followDestinationPresence(sheet, context.settings->textValue(Setting::destPath), context.space);
    QObject::connect(sheet, &DryRunConfirmSheet::runRequested, runs, &RunController::startDryRun);
    QObject::connect(context.state, &WindowState::estimateChanged, sheet,
                     [sheet, state = context.state] { sheet->setEstimate(state->estimate()); });
    return sheet;
}

} // namespace

void registerRunSheets(const WindowContext &context)
{
    context.sheets->setBuilder(WindowState::Flag::showRunSummary,
                               [context](QWidget *window) { return buildRunSummary(context, window); });
    context.sheets->setBuilder(WindowState::Flag::showDryRunSheet,
                               [context](QWidget *window) { return buildDryRunConfirmation(context, window); });
}
