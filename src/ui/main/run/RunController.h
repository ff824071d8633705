#pragma once
// The road from the main window into the engine: the options record from the
// settings, presets written back into the settings, the two run buttons'
// actions, the run waiting in the summary sheet and what that sheet's and the
// dry-run sheet's buttons do, the estimate, and cancelling. GUI thread only.
//
// Only the newest estimate is kept: each start of an estimate takes a new
// generation number and a result that arrives for an older one is dropped.
// Once the run shown is undone, the estimate counted for it is dropped too.
// The engine alone decides whether a run starts (it refuses while one runs);
// Sort Photos is refused here too while the engine runs.

#include "Options.h"
#include "Records.h"
#include "RunPayload.h"
#include "WindowContext.h"

#include <QFuture>
#include <QObject>

#include <functional>

#include <optional>

class RenameRulesStore;

class RunController : public QObject
{
    Q_OBJECT
public:
    RunController(const WindowContext &context, RenameRulesStore *renameRules, QObject *parent = nullptr);

    // The 25 options as the settings hold them now.
    Options buildOptions() const;
    // Writes a preset's options into the settings: every field a preset
    // holds, "opt_resume" off, "opt_storageIsNAS" untouched.
    void applyPreset(const OptionsPreset &preset);

    const std::optional<RunPayload> &pendingRun() const { return m_pendingRun; }
    // Whether the last run this window started was a dry run (nothing when it
    // started none).
    std::optional<bool> lastStartWasDryRun() const { return m_lastDryRun; }
    // Whether this window is handing a run to the engine at this moment: true
    // while the engine's running flag rises for a run the window started,
    // false for every other running period (an undo, a watch's run).
    bool isStartingRun() const { return m_startingRun; }

    // The dry-run sheet's confirm: closes the sheet and starts a dry run.
    void startDryRun();
    // Sort Photos / Ctrl+R: prepares a real run and waits for confirmation.
    void startSort();
    // RUN NOW in the summary.
    void confirmPendingRun(const RunPayload &payload);
    // CANCEL in the summary.
    void cancelPendingRun();
    // SWITCH TO DRY RUN in the summary.
    void switchPendingRunToDryRun(const RunPayload &payload);
    // CANCEL in the status strip / Ctrl+.
    void requestCancel();
    // Opens or closes the dry-run confirmation.
    void setDryRunSheetShown(bool shown);
    // ESTIMATE in the toolbar: forecasts a dry run of the current sources
    // with the settings as they are now. Nothing without a source or while
    // the engine runs or an earlier toolbar estimate is under way.
    void startToolbarEstimate();
    // Whether a toolbar estimate is under way.
    bool isEstimating() const { return m_toolbarEstimating; }

    // Whether a run can start: a source is listed and a destination chosen.
    bool hasSourceAndDestination() const;

    // What starts an estimate; the engine's estimateRun() unless replaced
    // (tests decide when each estimate finishes).
    using Estimator = std::function<QFuture<RunEstimate>(const QStringList &sources, const Options &options)>;
    void setEstimator(Estimator estimator) { m_estimator = std::move(estimator); }

signals:
    void pendingRunChanged();
    void isEstimatingChanged(bool estimating);

private:
    // `finished`, when given, is called once the estimate has ended, whether
    // its result was kept or a newer one had been asked for.
    // `dest`, for a real run: the estimate also says whether it is gone.
    void startEstimate(const QList<QUrl> &sources, const Options &options, std::function<void()> finished = {},
                       const QUrl &dest = QUrl());
    void start(const QList<QUrl> &sources, const QUrl &dest, const Options &options);
    void setPendingRun(const std::optional<RunPayload> &payload);

    WindowContext m_context;
    RenameRulesStore *m_renameRules;
    std::optional<RunPayload> m_pendingRun;
    std::optional<bool> m_lastDryRun;
    bool m_startingRun = false;
    quint64 m_estimateGeneration = 0;
    bool m_toolbarEstimating = false;
    Estimator m_estimator;
};
