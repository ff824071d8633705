#pragma once
// The five-step pipeline of the progress panel: SCAN, HASH, PLAN, COPY, DONE.
// Steps before the current one are done (green tick), the current one is
// active (accent), the rest pending. The current step follows the engine's
// published state (see currentStep()).
//
// Each step's label keeps its whole text at every width the window allows:
// beside its dot where there is room, beside a smaller dot in a smaller type
// where there is less, under the dot where there is less still; only past
// that is it cut, with "…", and the whole list of steps is the tooltip.

#include "WindowContext.h"

#include <QFont>
#include <QRectF>
#include <QWidget>

class PipelineView : public QWidget
{
    Q_OBJECT
public:
    enum class CellState { done, active, pending };

    static const QStringList &stepLabels();
    // 0 (none lit) to 5, first rule that holds: idle with no progress 0;
    // the status text (any case) holding "scan" or "integrit" 1; "hash",
    // "exif" or "metadata" 2; the per-file loop of a real run 4; "of ",
    // "plan" or "building" 3; "cop" or "mov" 4; progress at 1 or "done" 5;
    // else 3 while running, 0 when idle.
    static int currentStep(bool isRunning, double progress, const QString &statusText, bool copyingFiles);
    static CellState cellState(int step, int current);
    // The same for a run that copies nothing: in a dry run the COPY step (4)
    // never counts as done.
    static CellState cellState(int step, int current, bool dryRun);

    // Where a step's dot and label go in a pipeline of `width` by `height`,
    // and the label text drawn there (whole, or cut with "…").
    struct StepLook {
        QRectF dot;
        QRectF label;
        QString text;
        QFont font;
        Qt::Alignment alignment;
    };
    static QList<StepLook> stepLooks(int width, int height);

    explicit PipelineView(const WindowContext &context, QWidget *parent = nullptr);

    int step() const { return m_step; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {200, 38}; }

public slots:
    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    WindowContext m_context;
    int m_step = 0;
    bool m_dryRun = false;
};
