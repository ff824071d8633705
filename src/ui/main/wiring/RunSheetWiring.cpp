#include "RunSheetWiring.h"

#include "DryRunConfirmSheet.h"
#include "PlanFreshness.h"
#include "RenameRulesStore.h"
#include "RunController.h"
#include "RunSummaryView.h"
#include "SettingsStore.h"
#include "SheetPresenter.h"
#include "SourceStore.h"
#include "WindowContext.h"
#include "WindowState.h"

namespace {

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
    QObject::connect(context.state, &WindowState::estimateChanged, sheet,
                     [sheet, state = context.state] { sheet->setEstimate(state->estimate()); });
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
