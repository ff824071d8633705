/*
 * Turns the main window's run actions into engine calls, reads the options from the settings store
 * and keeps the estimate shown in WindowState current. Sort Photos stores a RunPayload as the
 * pending run and raises the summary flag; the summary's buttons then start, drop or turn that
 * payload into a dry run. Dry runs and the toolbar estimate start without a pending step.
 * Estimates finish asynchronously, and each one's generation number decides whether its result
 * reaches the state and the freshness tracker.
 */
#include "RunController.h"

#include "OrganizerEngine.h"
#include "PlanFreshness.h"
#include "RenameRulesStore.h"
#include "SettingsStore.h"
#include "SourceStore.h"
#include "WindowState.h"

#include <QFutureWatcher>
#include <QPointer>

RunController::RunController(const WindowContext &context, RenameRulesStore *renameRules, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_renameRules(renameRules)
{
    // The estimate was counted for the run now undone: the summary's tiles
    // no longer report its files beside the emptied plan. The next estimate
    // (ESTIMATE, Sort Photos, a dry run) counts them again.
    connect(context.engine, &OrganizerEngine::shownRunUndoneChanged, this, [this](bool undone) {
        if (undone)
            m_context.state->setEstimate(std::nullopt);
    });
}

Options RunController::buildOptions() const { return m_context.settings->options(); }

void RunController::applyPreset(const OptionsPreset &preset)
{
    // The preset becomes a full options record. Each settings row tied to an option field then
    // gets that field's value back as text, converted according to the row's type.
    const Options record = preset.makeOptions();
    for (const SettingsStore::Row &row : SettingsStore::table()) {
        const OptionField *field = row.optionField ? findOptionField(QString::fromLatin1(row.optionField)) : nullptr;
        // Rows without an option field and the storageIsNetwork setting are skipped, so applying a
        // preset never changes that setting.
        if (!field || row.setting == Setting::storageIsNetwork)
            continue;
        const QString text = optionText(record, *field);
        switch (row.type) {
        // Only the exact text "true" counts as true. An integer that does not parse gives
        // toLongLong's 0.
        case SettingsStore::Type::boolean: m_context.settings->setBool(row.setting, text == QLatin1String("true")); break;
        case SettingsStore::Type::integer: m_context.settings->setInt(row.setting, text.toLongLong()); break;
        default: m_context.settings->setText(row.setting, text); break;
        }
    }
}

bool RunController::hasSourceAndDestination() const
{
    // Checks only that the source list and the destPath setting are not empty, not that the
    // folders exist.
    return !m_context.sources->entries().isEmpty() && !m_context.settings->textValue(Setting::destPath).isEmpty();
}

void RunController::setDryRunSheetShown(bool shown)
{
    m_context.state->setFlag(WindowState::Flag::showDryRunSheet, shown);
}

void RunController::startDryRun()
{
    // The sheet closes first, even when the run is then refused for lack of a source or
    // destination.
    setDryRunSheetShown(false);
    if (!hasSourceAndDestination())
        return;
    const QList<QUrl> sources = m_context.sources->resolvedSourceURLs();
    const QUrl dest = m_context.sources->resolvedDestinationURL();
    Options options = buildOptions();
    options.dryRun = true;
    m_context.engine->setRenameRules(m_renameRules->rules());
    // The old estimate is cleared before the new estimate starts, so the previous numbers are
    // never shown beside the new run.
    m_context.state->setEstimate(std::nullopt);
    startEstimate(sources, options);
    start(sources, dest, options);
}

void RunController::startSort()
{
    if (!hasSourceAndDestination() || m_context.engine->isRunning())
        return;
    RunPayload payload;
    payload.sources = m_context.sources->resolvedSourceURLs();
    payload.dest = m_context.sources->resolvedDestinationURL();
    payload.options = buildOptions();
    payload.options.dryRun = false;
    m_context.engine->setRenameRules(m_renameRules->rules());
    m_context.state->setEstimate(std::nullopt);
    // The destination is passed so that the estimate can report whether it is gone. The run itself
    // waits: setPendingRun raises the summary.
    startEstimate(payload.sources, payload.options, {}, payload.dest);
    setPendingRun(payload);
}

void RunController::confirmPendingRun(const RunPayload &payload)
{
    // The pending run is cleared before start, so the summary closes even if start returns early
    // because the engine is running.
    setPendingRun(std::nullopt);
    start(payload.sources, payload.dest, payload.options);
}

void RunController::cancelPendingRun() { setPendingRun(std::nullopt); }

void RunController::switchPendingRunToDryRun(const RunPayload &payload)
{
    Options options = payload.options;
    options.dryRun = true;
    // The settings' dry-run switch is turned on as well, so options read later match the run
    // started here.
    m_context.settings->setBool(Setting::dryRun, true);
    m_context.engine->setRenameRules(m_renameRules->rules());
    setPendingRun(std::nullopt);
    start(payload.sources, payload.dest, options);
}

void RunController::requestCancel()
{
    if (m_context.engine->isRunning())
        m_context.engine->cancelRun();
}

void RunController::start(const QList<QUrl> &sources, const QUrl &dest, const Options &options)
{
    if (m_context.engine->isRunning())
        return; // the engine would refuse it too
    m_lastDryRun = options.dryRun;
    // The flag is true only while startRun is executing, so handlers of the running signal fired
    // inside startRun can tell that this window started the run.
    m_startingRun = true;
    m_context.engine->startRun(localPaths(sources), dest.toLocalFile(), options);
    m_startingRun = false;
}

void RunController::startToolbarEstimate()
{
    if (m_toolbarEstimating || m_context.sources->entries().isEmpty() || m_context.engine->isRunning())
        return;
    const QList<QUrl> sources = m_context.sources->resolvedSourceURLs();
    // The flag is raised and announced before the estimate starts, so ESTIMATE disables at once.
    // The callback lowers it whether the result is kept or dropped.
    m_toolbarEstimating = true;
    emit isEstimatingChanged(true);
    Options options = buildOptions();
    options.dryRun = true;
    startEstimate(sources, options, [this] {
        m_toolbarEstimating = false;
        emit isEstimatingChanged(false);
    });
}

void RunController::startEstimate(const QList<QUrl> &sources, const Options &options, std::function<void()> finished,
                                  const QUrl &dest)
{
    // Example: estimates started as generations 1 and 2. If 1 finishes after 2 was asked for, 1 !=
    // 2 and its result is dropped, though its finished callback still runs.
    const quint64 generation = ++m_estimateGeneration;
    auto *watcher = new QFutureWatcher<RunEstimate>(this);
    QPointer<RunController> self(this);
    const QStringList paths = localPaths(sources);
    // The inputs are captured at start, with an empty destination, so freshness is compared
    // against what was counted and not against the settings at finish.
    const PlanInputs counted = PlanInputs::of(paths, QString(), options);
    connect(watcher, &QFutureWatcher<RunEstimate>::finished, this, [self, watcher, generation, finished, counted] {
        watcher->deleteLater();
        if (!self)
            return;
        if (generation == self->m_estimateGeneration && !watcher->isCanceled()) {
            if (self->m_context.freshness)
                self->m_context.freshness->setEstimateInputs(counted);
            self->m_context.state->setEstimate(watcher->result());
        }
        // (an older estimate's result is dropped: a newer one has been asked for)
        if (finished)
            finished();
    });
    // A replacement estimator receives no destination.
    watcher->setFuture(m_estimator ? m_estimator(paths, options)
                                   : m_context.engine->estimateRun(paths, options, dest.toLocalFile()));
}

void RunController::setPendingRun(const std::optional<RunPayload> &payload)
{
    m_pendingRun = payload;
    emit pendingRunChanged();
    // The summary flag follows whether a payload is pending.
    m_context.state->setFlag(WindowState::Flag::showRunSummary, payload.has_value());
}
