/*
 * Decides whether the dry-run plan and the estimate on screen still match the current settings.
 * PlanInputs reduces a run's sources, destination, options and enabled rename rules to a
 * comparable form: paths are cleaned, and options that cannot alter a plan are reset to their
 * defaults. PlanFreshness listens to the source, settings, rename-rule, engine and estimate
 * signals. On each signal it rebuilds the current inputs and compares them with the last run's
 * inputs and with those recorded through setEstimateInputs. It emits changed only when a flag or
 * the notice text actually differs.
 */
#include "PlanFreshness.h"

#include "CenterColumn.h"
#include "OrganizerEngine.h"
#include "RenameRulesStore.h"
#include "SettingsStore.h"
#include "SourceStore.h"
#include "WindowState.h"

#include <QDir>

namespace {

// Cleaning makes "/a/b/" and "/a//b" compare equal to "/a/b"; an empty path is returned as it is.
QString cleaned(const QString &path)
{
    return path.isEmpty() ? path : QDir::cleanPath(path);
}

} // namespace

Options PlanInputs::planShaping(const Options &options)
{
    // A default-constructed Options supplies the reset values; every field not reset below is
    // copied as given and so takes part in the comparison.
    const Options defaults;
    Options shaping = options;
    shaping.dryRun = defaults.dryRun;
    shaping.storageIsNetwork = defaults.storageIsNetwork;
    shaping.verifyAfterCopy = defaults.verifyAfterCopy;
    shaping.syncFSDates = defaults.syncFSDates;
    shaping.stripGPS = defaults.stripGPS;
    shaping.stripAllMetadata = defaults.stripAllMetadata;
    // The custom format shapes the plan only while the custom style is chosen.
    if (options.namingStyle != NamingStyle::custom)
        shaping.customFormat.clear();
    return shaping;
}

PlanInputs PlanInputs::of(const QStringList &sources, const QString &dest, const Options &options,
                          const QList<FolderRenameRule> &renameRules)
{
    // Sources keep their order, so the same folders listed in another order compare as different
    // inputs.
    PlanInputs inputs;
    for (const QString &source : sources)
        inputs.sources.append(cleaned(source));
    inputs.dest = cleaned(dest);
    inputs.options = planShaping(options);
    // Only enabled rules enter, as (matchText, replacement) pairs in list order, so switching a
    // rule off changes the inputs exactly as deleting it would.
    for (const FolderRenameRule &rule : renameRules) {
        if (rule.isEnabled)
            inputs.renameRules.append({rule.matchText, rule.replacement});
    }
    return inputs;
}

bool PlanInputs::sameScan(const PlanInputs &other) const
{
    // Destination, rename rules and every other option are ignored, since only the sources and the
    // three kinds of file decide which files an estimate counts.
    return sources == other.sources && options.includeImages == other.options.includeImages
        && options.includeVideos == other.options.includeVideos && options.includeOther == other.options.includeOther;
}

PlanFreshness::PlanFreshness(const WindowContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
    // Every signal that can change either side of a comparison leads to recheck; without a
    // rename-rule store that signal is simply not connected.
    connect(context.sources, &SourceStore::changed, this, &PlanFreshness::recheck);
    connect(context.settings, &SettingsStore::changed, this, &PlanFreshness::recheck);
    connect(context.engine, &OrganizerEngine::runInputsChanged, this, &PlanFreshness::recheck);
    connect(context.engine, &OrganizerEngine::isRunningChanged, this, &PlanFreshness::recheck);
    connect(context.engine, &OrganizerEngine::shownRunUndoneChanged, this, &PlanFreshness::recheck);
    if (context.renameRules)
        connect(context.renameRules, &RenameRulesStore::changed, this, &PlanFreshness::recheck);
    connect(context.state, &WindowState::estimateChanged, this, &PlanFreshness::recheck);
    // Sets the first state; the changed signal emitted here reaches no one, because nothing can be
    // connected before the constructor returns.
    recheck();
}

PlanInputs PlanFreshness::current() const
{
    // Reads the live stores rather than the engine, so the result describes a run started now;
    // without a rename-rule store the rules list is empty.
    QStringList sources;
    for (const SourceEntry &entry : m_context.sources->entries())
        sources.append(entry.path);
    return PlanInputs::of(sources, m_context.settings->textValue(Setting::destPath), m_context.settings->options(),
                          m_context.renameRules ? m_context.renameRules->rules() : QList<FolderRenameRule>());
}

bool PlanFreshness::planStale() const { return m_planStale; }

bool PlanFreshness::estimateStale() const { return m_estimateStale; }

QString PlanFreshness::noticeText() const { return m_notice; }

void PlanFreshness::setEstimateInputs(const PlanInputs &inputs) { m_estimateInputs = inputs; }

void PlanFreshness::recheck()
{
    const OrganizerEngine *engine = m_context.engine;
    const PlanInputs now = current();
    const bool running = engine->isRunning();
    const auto &run = engine->runInputs();
    // A finished run's rows are shown when no run is going, a run exists and it was not undone.
    const bool shown = !running && run && !engine->shownRunUndone();
    // Only a dry run's plan can go stale. The run's inputs also pass through of(), so both sides
    // are cleaned and shaped alike. For example, changing only verifyAfterCopy leaves the two
    // equal, and the plan stays fresh.
    const bool plan = shown && run->options.dryRun
        && PlanInputs::of(run->sources, run->dest, run->options, run->renameRules) != now;
    const bool estimate =
        !running && m_context.state->estimate() && m_estimateInputs && !m_estimateInputs->sameScan(now);
    QString notice;
    // Plan staleness takes precedence. The estimate notice appears when no run exists, or when no
    // real run's rows are shown; for example, after the run was undone, or while the shown run was
    // itself a dry run.
    if (plan)
        notice = CenterColumn::canRun(m_context) ? staleText() : stalePlanText();
    else if (estimate && !run)
        notice = staleEstimateText();
    else if (estimate && !(shown && !run->options.dryRun))
        notice = changedSinceEstimateText();
    // Emitting only on a real difference spares listeners a redraw for every settings write.
    if (plan == m_planStale && estimate == m_estimateStale && notice == m_notice)
        return;
    m_planStale = plan;
    m_estimateStale = estimate;
    m_notice = notice;
    emit changed();
}
