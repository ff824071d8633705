#pragma once
// The lower part of the right column: the LAST RUN statistics of the run in
// progress or the last run. Four counters (files sorted, errors, duplicates,
// skipped), the empty notice before any scan, the progress ring with the run
// state, status and throughput while a run goes on or once one has made
// progress, and "Undo Last Run", which opens the undo sheet.
//
// Files Sorted counts the files the run put in place (copied or moved), as
// the engine counts them; after a dry run the cell reads Files Planned with
// the files its plan would put in place. Errors counts every file of the run
// that failed (unreadable items, failed copies and moves, failed
// verifications), so a run whose copies all failed never reads as a clean
// one. A cancelled run reads CANCELLED and a run with failures FINISHED WITH
// ERRORS, each in its warning colour; only a clean finish is green. Undo Last Run
// is disabled while the engine runs (the engine refuses an undo then too) and
// faded while no destination is set. Once the run shown is undone its
// counters are empty and the state reads RUN UNDONE, until a later undo
// that kept or failed entries tells of itself. After any other undo
// the state and the ring tell of that undo, as the status pill does: UNDO
// COMPLETE in green only when every entry was reversed, else UNDO
// INCOMPLETE (amber) or UNDO WITH FAILURES (red), the ring the share of the
// entries reversed, and no throughput (the run's rate is not the undo's).
// A finished run with files passed over as not sorted, or one that left
// something undone (a dry run's plan not written, no undo record saved),
// reads DONE WITH WARNINGS (DRY RUN WITH WARNINGS) in amber.
// Everything follows the engine's published values; the section stores
// nothing.

#include "OrganizerEngine.h"
#include "WindowContext.h"

#include <QColor>
#include <QWidget>

class FlatButton;
class ElidedLabel;
class ProgressRing;
class QLabel;
class QVariantAnimation;

class StatisticsSection : public QWidget
{
    Q_OBJECT
public:
    // What the section reads of the engine.
    struct Input {
        qint64 placedCount = 0;    // files put in place (a dry run: planned to be)
        bool dryRun = false;       // the current or last run is a dry run
        qsizetype skippedRows = 0; // preview rows whose action begins with "SKIP"
        qint64 failedCount = 0;
        qint64 verifyFailures = 0;
        qsizetype duplicates = 0;  // members of duplicateDestPaths
        qint64 totalFilesScanned = 0;
        bool isRunning = false;
        double progress = 0;
        QString statusText;
        double bytesPerSecond = 0;
        OrganizerEngine::RunPhase phase = OrganizerEngine::RunPhase::idle;
        bool undone = false;       // the run shown was undone since
        qint64 notSortedCount = 0; // files the run passed over as not sorted
        QString runNote;           // what the finished run left undone (OrganizerEngine::runNote())
    };
    // What it shows for them.
    struct Texts {
        QString filesLabel; // "Files Sorted", or "Files Planned" for a dry run
        QString filesSorted;
        QString errors;
        QString duplicates;
        QString skipped;
        bool emptyNotice = false;
        bool progressSection = false;
        QString state;
        QColor stateColor;
        QString percent;
        double ring = 0;    // the share the ring draws
        QString status;     // empty: not shown
        QString throughput; // empty: not shown
    };
    static Input read(const OrganizerEngine &engine);
    static Texts texts(const Input &input);
    // The ring's percentage: the whole part of progress × 100 ("99%" for
    // 0.999), kept within 0 to 100.
    static QString ringPercent(double progress);

    explicit StatisticsSection(const WindowContext &context, QWidget *parent = nullptr);

    // For tests and assistive tools.
    QLabel *valueLabel(int cell) const { return m_values[cell]; }
    QLabel *captionLabel(int cell) const { return m_captions[cell]; }
    QLabel *emptyNotice() const { return m_empty; }
    QWidget *progressSection() const { return m_progress; }
    ProgressRing *ring() const { return m_ring; }
    QLabel *stateLabel() const { return m_state; }
    ElidedLabel *statusLabel() const { return m_status; }
    QLabel *throughputLabel() const { return m_throughput; }
    FlatButton *undoLastRunButton() const { return m_undo; }
    // Whether Undo Last Run is drawn faded (no destination).
    bool undoFaded() const { return m_undoFaded; }

public slots:
    void refresh();

private:
    QWidget *buildCounters();
    QWidget *buildProgress();

    WindowContext m_context;
    QLabel *m_values[4] = {};
    QLabel *m_captions[4] = {};
    QLabel *m_empty = nullptr;
    QWidget *m_progress = nullptr;
    ProgressRing *m_ring = nullptr;
    QLabel *m_state = nullptr;
    ElidedLabel *m_status = nullptr;
    QLabel *m_throughput = nullptr;
    FlatButton *m_undo = nullptr;
    bool m_undoFaded = false;
};

// The 44 by 44 ring: a border-coloured circle with the accent arc of the
// progress from the top clockwise (gliding there in 0.3 s) and the
// percentage in its middle.
class ProgressRing : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressRing(QWidget *parent = nullptr);
    void setProgress(double progress);
    double progress() const { return m_target; }
    QString text() const;
    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_target = 0;
    double m_drawn = 0;
    QVariantAnimation *m_glide;
};
