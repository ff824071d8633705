/*
 * Fills the pre-run sheet for a dry run. The constructor passes fixed header texts to PreRunSheet,
 * keeps the caller's values in m_inputs, and draws the bullets and setting rows from them. Each
 * setter updates one field of m_inputs and redraws only the part built from that field.
 */
#include "DryRunConfirmSheet.h"

#include "FlatButton.h"

DryRunConfirmSheet::DryRunConfirmSheet(const QStringList &sourcePaths, const QString &destPath,
                                       const Options &options, std::int64_t renameRulesCount, QWidget *parent,
                                       std::optional<RunEstimate> estimate)
    : PreRunSheet({QStringLiteral("eye.fill"), QStringLiteral("DRY RUN"),
                   QStringLiteral("Simulates the entire sort without touching any files."),
                   QStringLiteral("WHAT IT DOES"), QStringLiteral("Ready to preview your library sort."),
                   QStringLiteral("Check the File Plan Preview after it finishes.")},
                  parent)
    , m_inputs{sourcePaths, destPath, options, estimate, renameRulesCount}
{
    m_cancel = PreRunButtons::cancel(this);
    m_run = PreRunButtons::primary(QStringLiteral("eye.fill"), QStringLiteral("RUN DRY RUN"), 20, this);
    addFooterButton(m_cancel, [this] { emit dismissRequested(); });
    addFooterButton(m_run, [this] { emit runRequested(); });

    // Both are drawn from m_inputs, so the estimate given to the constructor already shows in the
    // first rows.
    setBullets(currentBullets());
    setSettingsRows(currentSettingsRows());
}

void DryRunConfirmSheet::setDestinationPresence(DestinationPresence presence)
{
    // The destination presence feeds only the bullets, so the settings rows are left as they are.
    m_inputs.destination = presence;
    setBullets(currentBullets());
}

void DryRunConfirmSheet::setEstimate(const std::optional<RunEstimate> &estimate)
{
    // Passing nullopt clears an earlier estimate; only the settings rows are rebuilt.
    m_inputs.estimate = estimate;
    setSettingsRows(currentSettingsRows());
}

QList<PreRunSettingRow> DryRunConfirmSheet::currentSettingsRows() const
{
    return preRunSettingsRows(m_inputs, PreRunSheetKind::dryRun);
}
