#include "RunSummaryView.h"

#include "FlatButton.h"

RunSummaryView::RunSummaryView(const QStringList &sources, const QString &dest, const Options &options,
                               QWidget *parent, std::optional<RunEstimate> estimate)
    : PreRunSheet({QStringLiteral("play.fill"), QStringLiteral("NORMAL RUN"), runSummarySubtitle(options),
                   QStringLiteral("WHAT WILL HAPPEN"), QStringLiteral("Not sure? Switch to Dry Run first."),
                   QStringLiteral("Dry Run previews every action without touching files.")},
                  parent)
    , m_inputs{sources, dest, options, estimate, 0}
{
    m_inputs.options.dryRun = false;
    m_cancel = PreRunButtons::cancel(this);
    m_switch = PreRunButtons::outlinedAccent(QStringLiteral("eye.fill"), QStringLiteral("SWITCH TO DRY RUN"), this);
    m_runNow = PreRunButtons::primary(QStringLiteral("play.fill"), QStringLiteral("RUN NOW"), 20, this);
    addFooterButton(m_cancel, [this] { emit cancelRequested(); });
    addFooterButton(m_switch, [this] { emit switchToDryRunRequested(); });
    addFooterButton(m_runNow, [this] { emit confirmRequested(); });

    setBullets(whatWillHappenBullets(m_inputs.options));
    setWarningBoxShown(m_inputs.options.moveOriginalsWhenReliable);
    setSettingsRows(currentSettingsRows());
}

void RunSummaryView::setEstimate(const std::optional<RunEstimate> &estimate)
{
    m_inputs.estimate = estimate;
    setSettingsRows(currentSettingsRows());
}

QList<PreRunSettingRow> RunSummaryView::currentSettingsRows() const
{
    return preRunSettingsRows(m_inputs, PreRunSheetKind::runSummary);
}
