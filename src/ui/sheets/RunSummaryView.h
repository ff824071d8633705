#pragma once
// The sheet between "Sort Photos" and a real run: what the run will do, a
// warning in move mode, the settings it will use with the estimate, and three
// ways out. It starts nothing itself: each control closes the sheet and emits
// one signal, and the window decides what follows. Built anew for each
// pending run; the estimate arrives later through setEstimate() and shows
// "Calculating…" until then. GUI thread only.

#include "PreRunSheet.h"

class FlatButton;

class RunSummaryView : public PreRunSheet
{
    Q_OBJECT
public:
    // `sources` in the window's list order; `options` of the real run.
    RunSummaryView(const QStringList &sources, const QString &dest, const Options &options,
                   QWidget *parent, std::optional<RunEstimate> estimate = std::nullopt);

    // Replaces the estimate (nothing: "Calculating…") and redraws the rows.
    void setEstimate(const std::optional<RunEstimate> &estimate);
    std::optional<RunEstimate> estimate() const { return m_inputs.estimate; }
    // What the run will find at the destination (looked at off the GUI
    // thread by the window). Gone or not there: the sheet says so and why,
    // in red, in place of what the run would do, and RUN NOW is disabled
    // (the keyboard goes to CANCEL); a new library's folder the run makes
    // is said.
    void setDestinationPresence(DestinationPresence presence);
    // The window's low-space text for the destination (nothing: enough
    // room, or not known); said among the bullets. RUN NOW stays enabled:
    // the estimate also counts files the run will find already sorted.
    void setLowSpaceWarning(const std::optional<QString> &warning);

    // The settings rows for the current inputs.
    QList<PreRunSettingRow> currentSettingsRows() const;

    FlatButton *cancelButton() const { return m_cancel; }
    FlatButton *switchToDryRunButton() const { return m_switch; }
    FlatButton *runNowButton() const { return m_runNow; }

signals:
    // "RUN NOW": start the run as summarised.
    void confirmRequested();
    // "SWITCH TO DRY RUN": store dry run on and start the same run as a dry run.
    void switchToDryRunRequested();
    // "CANCEL", "✕", Esc or closing the window: start nothing.
    void cancelRequested();

protected:
    void emitCancel() override { emit cancelRequested(); }

private:
    // Draws the subtitle, the bullets, the warning box, the rows and RUN
    // NOW for the current inputs.
    void showInputs();

    PreRunInputs m_inputs;
    FlatButton *m_cancel;
    FlatButton *m_switch;
    FlatButton *m_runNow;
};
