/*
 * Builds the summary sheet for a real run and keeps it in step with its inputs. Every setter
 * stores into m_inputs and calls showInputs(), which recomputes the subtitle, bullets, warning
 * box, settings rows and the state of RUN NOW from the PreRunTexts functions. The three footer
 * buttons only emit signals. setDestinationPresence() and setLowSpaceWarning() skip the redraw
 * when the value is unchanged; setEstimate() always redraws.
 */
#include "RunSummaryView.h"

#include "FlatButton.h"

// The subtitle handed to PreRunSheet comes from the options alone; showInputs() at the end
// replaces it with the one for the full inputs. renameRulesCount starts at 0, and lowSpace and
// destination start absent.
RunSummaryView::RunSummaryView(const QStringList &sources, const QString &dest, const Options &options,
                               QWidget *parent, std::optional<RunEstimate> estimate)
    : PreRunSheet({QStringLiteral("play.fill"), QStringLiteral("NORMAL RUN"), runSummarySubtitle(options),
                   QStringLiteral("WHAT WILL HAPPEN"), QStringLiteral("Not sure? Switch to Dry Run first."),
                   QStringLiteral("Dry Run previews every action without touching files.")},
                  parent)
    , m_inputs{sources, dest, options, estimate, 0}
{
    // The sheet summarises a real run, so the stored options never carry dry run, whatever the
    // caller passed.
    m_inputs.options.dryRun = false;
    m_cancel = PreRunButtons::cancel(this);
    m_switch = PreRunButtons::outlinedAccent(QStringLiteral("eye.fill"), QStringLiteral("SWITCH TO DRY RUN"), this);
    m_runNow = PreRunButtons::primary(QStringLiteral("play.fill"), QStringLiteral("RUN NOW"), 20, this);
    addFooterButton(m_cancel, [this] { emit cancelRequested(); });
    addFooterButton(m_switch, [this] { emit switchToDryRunRequested(); });
    addFooterButton(m_runNow, [this] { emit confirmRequested(); });

    showInputs();
}

void RunSummaryView::setDestinationPresence(DestinationPresence presence)
{
    // An unchanged presence returns early, so repeated reports cause no redraw and no focus moves.
    if (m_inputs.destination == presence)
        return;
    m_inputs.destination = presence;
    showInputs();
}

void RunSummaryView::setEstimate(const std::optional<RunEstimate> &estimate)
{
    // There is no equality check here, so every call redraws, even with the same estimate.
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
    // A run into a destination that is gone or not there would sort
    // nothing: the sheet says only that (and why).
    const bool notThere = runSummaryDestinationNotThere(m_inputs);
    setSubtitle(runSummarySubtitle(m_inputs));
    setBullets(runSummaryBullets(m_inputs));
    // The move-mode warning box is hidden when the destination is not there, since such a run
    // would move nothing.
    setWarningBoxShown(!notThere && m_inputs.options.moveOriginalsWhenReliable);
    setSettingsRows(currentSettingsRows());
    // The keyboard never waits on a disabled RUN NOW: the sheet opens on
    // CANCEL, and a RUN NOW that had the focus hands it to CANCEL.
    setInitialFocus(notThere ? m_cancel : m_runNow);
    // Focus is moved before RUN NOW is disabled, so it lands on CANCEL rather than wherever Qt
    // would pass it.
    if (notThere && focusWidget() == m_runNow)
        m_cancel->setFocus(Qt::OtherFocusReason);
    m_runNow->setEnabled(!notThere);
    // When the destination is not there, the first shown bullet is the failure bullet saying why.
    // Otherwise the empty string clears the tooltip and the description. value(0) yields an empty
    // bullet if the list is empty.
    const QString why = notThere ? shownBullets().value(0).text : QString();
    m_runNow->setToolTip(why);
    m_runNow->setAccessibleDescription(why);
}

QList<PreRunSettingRow> RunSummaryView::currentSettingsRows() const
{
    return preRunSettingsRows(m_inputs, PreRunSheetKind::runSummary);
}
