#pragma once
// The content of the centre column's "Progress" panel: the pipeline, the
// progress bar row (bar, status text or "Ready", percentage) and, while the
// engine runs or once it has processed bytes, the throughput row (amount
// processed and rate), then the activity log. Everything follows the engine's
// published values; the panel stores nothing. The status text ends in "…"
// where it is too long for its room (the whole text is its tooltip); the
// amount and the rate keep room for the widest figure a run can reach.

#include "WindowContext.h"

#include <QWidget>

class ActivityLogPanel;
class PipelineView;
class ProgressBarTrack;
class QLabel;

class ProgressPanel : public QWidget
{
    Q_OBJECT
public:
    // "%.0f%%" of progress × 100: 0.4567 → "46%", 0.999 → "100%".
    static QString percentText(double progress);
    // The widest rate and amount texts a run can show; their labels keep
    // room for them.
    static QString widestRateText();
    static QString widestAmountText();

    explicit ProgressPanel(const WindowContext &context, QWidget *parent = nullptr);

    PipelineView *pipeline() const { return m_pipeline; }
    QLabel *statusLabel() const { return m_status; }
    QLabel *percentLabel() const { return m_percent; }
    QWidget *throughputRow() const { return m_throughput; }
    QLabel *amountLabel() const { return m_amount; }
    QWidget *rateItem() const { return m_rateItem; }
    QLabel *rateLabel() const { return m_rate; }
    qreal barFraction() const;
    ActivityLogPanel *activityLog() const { return m_log; }

public slots:
    void refresh();

private:
    QWidget *buildBarRow();
    QWidget *buildThroughputRow();

    WindowContext m_context;
    PipelineView *m_pipeline;
    ProgressBarTrack *m_bar = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_percent = nullptr;
    QWidget *m_throughput = nullptr;
    QLabel *m_amount = nullptr;
    QWidget *m_rateItem = nullptr;
    QLabel *m_rate = nullptr;
    ActivityLogPanel *m_log;
};
