#include "PlanFreshness.h"

#include "OrganizerEngine.h"
#include "SettingsStore.h"
#include "SourceStore.h"
#include "WindowState.h"

#include <QDir>

namespace {

QString cleaned(const QString &path)
{
    return path.isEmpty() ? path : QDir::cleanPath(path);
}

} // namespace

PlanInputs PlanInputs::of(const QStringList &sources, const QString &dest, const Options &options)
{
    PlanInputs inputs;
    for (const QString &source : sources)
        inputs.sources.append(cleaned(source));
    inputs.dest = cleaned(dest);
    inputs.namingStyle = options.namingStyle;
    // The custom format shapes the plan only while the custom style is chosen.
    if (options.namingStyle == NamingStyle::custom)
        inputs.customFormat = options.customFormat;
    inputs.includeImages = options.includeImages;
    inputs.includeVideos = options.includeVideos;
    inputs.includeOther = options.includeOther;
    return inputs;
}

bool PlanInputs::sameScan(const PlanInputs &other) const
{
    return sources == other.sources && includeImages == other.includeImages
        && includeVideos == other.includeVideos && includeOther == other.includeOther;
}

PlanFreshness::PlanFreshness(const WindowContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
    connect(context.sources, &SourceStore::changed, this, &PlanFreshness::recheck);
    connect(context.settings, &SettingsStore::changed, this, &PlanFreshness::recheck);
    connect(context.engine, &OrganizerEngine::runInputsChanged, this, &PlanFreshness::recheck);
    connect(context.engine, &OrganizerEngine::isRunningChanged, this, &PlanFreshness::recheck);
    connect(context.state, &WindowState::estimateChanged, this, &PlanFreshness::recheck);
    recheck();
}

PlanInputs PlanFreshness::current() const
{
    QStringList sources;
    for (const SourceEntry &entry : m_context.sources->entries())
        sources.append(entry.path);
    return PlanInputs::of(sources, m_context.settings->textValue(Setting::destPath), m_context.settings->options());
}

bool PlanFreshness::planStale() const { return m_planStale; }

bool PlanFreshness::estimateStale() const { return m_estimateStale; }

void PlanFreshness::setEstimateInputs(const PlanInputs &inputs) { m_estimateInputs = inputs; }

void PlanFreshness::recheck()
{
    const OrganizerEngine *engine = m_context.engine;
    const PlanInputs now = current();
    const bool running = engine->isRunning();
    const auto &run = engine->runInputs();
    const bool plan = !running && run && PlanInputs::of(run->sources, run->dest, run->options) != now;
    const bool estimate =
        !running && m_context.state->estimate() && m_estimateInputs && !m_estimateInputs->sameScan(now);
    if (plan == m_planStale && estimate == m_estimateStale)
        return;
    m_planStale = plan;
    m_estimateStale = estimate;
    emit changed();
}
