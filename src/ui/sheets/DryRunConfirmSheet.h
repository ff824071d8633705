#pragma once
// The sheet in front of a dry run: what a dry run does, the settings it will
// use, and two ways out. "RUN DRY RUN" closes the sheet and emits
// runRequested(); "CANCEL", "✕", Esc and closing the window emit
// dismissRequested(). The sheet neither reads nor writes the stored dry-run
// setting. The estimate arrives later through setEstimate(); without one the
// two estimate rows are left out. What the dry run finds at the destination
// arrives through setDestinationPresence(): a new library's folder it makes
// is said, and a destination gone or not there is said with its cause in
// place of the promise of the reports. GUI thread only.

#include "PreRunSheet.h"

class FlatButton;

class DryRunConfirmSheet : public PreRunSheet
{
    Q_OBJECT
public:
    // `sourcePaths` in the window's list order; `options` as the settings
    // stand (its dryRun flag is ignored); `renameRulesCount` the enabled
    // folder-rename rules.
    DryRunConfirmSheet(const QStringList &sourcePaths, const QString &destPath, const Options &options,
                       std::int64_t renameRulesCount, QWidget *parent,
                       std::optional<RunEstimate> estimate = std::nullopt);

    void setEstimate(const std::optional<RunEstimate> &estimate);
    std::optional<RunEstimate> estimate() const { return m_inputs.estimate; }
    // What the dry run will find at the destination (looked at off the GUI
    // thread by the window); redraws the bullets.
    void setDestinationPresence(DestinationPresence presence);
    QList<PreRunBullet> currentBullets() const { return dryRunSheetBullets(m_inputs); }

    QList<PreRunSettingRow> currentSettingsRows() const;

    FlatButton *cancelButton() const { return m_cancel; }
    FlatButton *runButton() const { return m_run; }

signals:
    // "RUN DRY RUN": start a dry run with the current settings.
    void runRequested();
    // "CANCEL", "✕", Esc or closing the window: nothing else happens.
    void dismissRequested();

protected:
    void emitCancel() override { emit dismissRequested(); }

private:
    PreRunInputs m_inputs;
    FlatButton *m_cancel;
    FlatButton *m_run;
};
