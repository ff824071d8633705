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

    setWarningBoxShown(m_inputs.options.moveOriginalsWhenReliable);
    showInputs();
}

void RunSummaryView::setEstimate(const std::optional<RunEstimate> &estimate)
{
    m_inputs.estimate = estimate;
    showInputs();
}

void RunSummaryView::setLowSpaceWarning(const std::optional<QString> &warning)
{
    if (m_inputs.lowSpace == warning)
        return;
    m_inputs.lowSpace = warning;
    showInputs();
}

void RunSummaryView::showInputs()
{
    setBullets(runSummaryBullets(m_inputs));
    setSettingsRows(currentSettingsRows());
    // A run into a destination that is gone would sort nothing.
    m_runNow->setEnabled(!(m_inputs.estimate && m_inputs.estimate->destinationGone));
}

QList<PreRunSettingRow> RunSummaryView::currentSettingsRows() const
{
    return preRunSettingsRows(m_inputs, PreRunSheetKind::runSummary);
}
