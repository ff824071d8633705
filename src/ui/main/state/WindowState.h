#pragma once
// The main window's view state: what lives as long as the window and starts
// afresh on every launch (which sheet is up, the last estimate). Every value
// announces its changes. GUI thread only.

#include "Records.h"

#include <QObject>

#include <optional>

class WindowState : public QObject
{
    Q_OBJECT
public:
    // The sheets and overlays that hang on a flag of the window.
    enum class Flag {
        showRunSummary, // raised while a real run waits for confirmation
        showDryRunSheet,
        showWizard,
        showHelp,
        showChangelog,
        showDateCorrector,
        showCardImportSheet,
        showExifToolGuide,
        showDuplicateViewer,
        showLibraryStats,
        showWatchFolder,
        showPresetsSheet,
        showRenameRules,
        showUndoSheet,
        showTour,
    };
    Q_ENUM(Flag)

    using QObject::QObject;

    bool flag(Flag flag) const { return m_flags.value(flag, false); }
    void setFlag(Flag flag, bool on);

    const std::optional<RunEstimate> &estimate() const { return m_estimate; }
    void setEstimate(const std::optional<RunEstimate> &estimate);

signals:
    void flagChanged(WindowState::Flag flag, bool on);
    void estimateChanged();

private:
    QHash<Flag, bool> m_flags;
    std::optional<RunEstimate> m_estimate;
};
