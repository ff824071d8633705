/*
 * Turns the engine's published state into one lit step of five and paints the strip. Each of five
 * engine signals calls refresh(), which pulls the state, picks the step with currentStep() and the
 * dry-run flag, and schedules a repaint. stepLooks() is the one layout source: paintEvent() draws
 * from it, and resizeEvent() compares its texts with stepLabels() to decide the tooltip. Both
 * recompute the same cell width, so dots, labels and dividers line up.
 */
#include "PipelineView.h"

#include "OrganizerEngine.h"
#include "Theme.h"

#include <QFontMetricsF>
#include <QPainter>

const QStringList &PipelineView::stepLabels()
{
    static const QStringList labels{QStringLiteral("SCAN"), QStringLiteral("HASH"), QStringLiteral("PLAN"),
                                    QStringLiteral("COPY"), QStringLiteral("DONE")};
    return labels;
}

int PipelineView::currentStep(bool isRunning, double progress, const QString &statusText, bool copyingFiles)
{
    // Checked before any text, so an idle engine with no progress lights nothing, whatever its
    // status text still says.
    if (!isRunning && progress == 0)
        return 0;
    const QString t = statusText.toLower();
    const auto has = [&](const char *word) { return t.contains(QLatin1String(word)); };
    if (has("scan") || has("integrit"))
        return 1;
    if (has("hash") || has("exif") || has("metadata"))
        return 2;
    // This flag comes before the "of " test because a dry run's planning shows the same "12 of 40
    // — ETA …" text. With copyingFiles true that text gives 4; with it false it gives 3.
    if (copyingFiles)
        return 4;
    if (has("of ") || has("plan") || has("building"))
        return 3;
    if (has("cop") || has("mov"))
        return 4;
    if (progress >= 1.0 || has("done"))
        return 5;
    return isRunning ? 3 : 0;
}

PipelineView::CellState PipelineView::cellState(int step, int current)
{
    // Steps count from 1, so current 0 leaves all five pending. Current 3 makes steps 1–2 done, 3
    // active, and 4–5 pending.
    if (step < current)
        return CellState::done;
    return step == current ? CellState::active : CellState::pending;
}

PipelineView::CellState PipelineView::cellState(int step, int current, bool dryRun)
{
    const CellState state = cellState(step, current);
    // Only a done COPY is changed. With current 5 in a dry run, step 4 turns pending while 1–3
    // stay done. With current 4, COPY stays active.
    return dryRun && step == 4 && state == CellState::done ? CellState::pending : state;
}

PipelineView::PipelineView(const WindowContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    OrganizerEngine *engine = context.engine;
    // Every signal goes to the same refresh, which reads all the state again. The call at the end
    // sets the first step before any signal arrives.
    connect(engine, &OrganizerEngine::isRunningChanged, this, &PipelineView::refresh);
    connect(engine, &OrganizerEngine::progressChanged, this, &PipelineView::refresh);
    connect(engine, &OrganizerEngine::statusTextChanged, this, &PipelineView::refresh);
    connect(engine, &OrganizerEngine::runPhaseChanged, this, &PipelineView::refresh);
    connect(engine, &OrganizerEngine::runInputsChanged, this, &PipelineView::refresh);
    refresh();
}

void PipelineView::refresh()
{
    const OrganizerEngine *engine = m_context.engine;
    // The engine says when its per-file loop copies or moves files; its status
    // text ("N of M — ETA …") is the same for a dry run's planning.
    const bool copying = engine->isRunning() && engine->runPhase() == OrganizerEngine::RunPhase::copying;
    m_step = currentStep(engine->isRunning(), engine->progress(), engine->statusText(), copying);
    // With no run inputs the view counts as a real run.
    m_dryRun = engine->runInputs() && engine->runInputs()->options.dryRun;
    // m_step runs from 1 to 5 against a list indexed from 0, hence the - 1.
    setAccessibleName(tr("Run stage: %1").arg(m_step == 0 ? tr("none") : stepLabels().at(m_step - 1)));
    update();
}

QSize PipelineView::sizeHint() const { return {500, 38}; }

QList<PipelineView::StepLook> PipelineView::stepLooks(int width, int height)
{
    const QStringList &labels = stepLabels();
    const int n = labels.size();
    // n cells share the width with n − 1 one-pixel dividers. Example: a width of 500 gives (500 −
    // 4) / 5 = 99.2 per cell.
    const qreal cellWidth = (width - (n - 1)) / qreal(n);
    const auto widest = [&labels](const QFont &font) {
        qreal most = 0;
        for (const QString &label : labels)
            most = qMax(most, QFontMetricsF(font).horizontalAdvance(label));
        return most;
    };
    // Beside the dot, in the full size or a smaller one, while every label
    // fits there.
    struct Inline { qreal margin, dot, gap; QFont font; };
    for (const Inline &look : {Inline{14, 22, 8, Theme::mono(9, Theme::heavy, 0.5)},
                               Inline{6, 18, 5, Theme::mono(8, Theme::heavy, 0.3)}}) {
        // The room left for text after the margin, dot, gap and 2 spare pixels. Example: 99.2 − 14
        // − 22 − 8 − 2 = 53.2 for the full size. If the widest label is wider, the smaller look is
        // tried, and then the stacked one.
        const qreal room = cellWidth - look.margin - look.dot - look.gap - 2;
        if (widest(look.font) > room)
            continue;
        QList<StepLook> looks;
        for (int i = 0; i < n; ++i) {
            // Each cell starts one divider past the previous one. paintEvent() puts the divider at
            // x + cellWidth.
            const qreal x = i * (cellWidth + 1);
            const QRectF dot(x + look.margin, (height - look.dot) / 2.0, look.dot, look.dot);
            looks.append({dot, QRectF(dot.right() + look.gap, 0, room, height), labels.at(i), look.font,
                          Qt::AlignLeft | Qt::AlignVCenter});
        }
        return looks;
    }
    // Under a small dot, centred; cut with "…" only where even that is too
    // narrow.
    const QFont font = Theme::mono(8, Theme::heavy, 0.3);
    const QFontMetricsF metrics(font);
    const qreal dotSide = 16;
    // The label starts one pixel below a dot that spans y 3 to 19, so labelTop is 20. A height of
    // 38 leaves a 17-high label.
    const qreal labelTop = 3 + dotSide + 1;
    QList<StepLook> looks;
    for (int i = 0; i < n; ++i) {
        const qreal x = i * (cellWidth + 1);
        const QRectF dot(x + (cellWidth - dotSide) / 2.0, 3, dotSide, dotSide);
        // Widths are clamped at 0 so a very narrow view never gets negative rectangles.
        const QRectF label(x + 2, labelTop, qMax<qreal>(0, cellWidth - 4), qMax<qreal>(0, height - labelTop - 1));
        // elidedText gives the whole label back when it fits, so "…" appears only where the cell
        // is too narrow.
        looks.append({dot, label, metrics.elidedText(labels.at(i), Qt::ElideRight, label.width()), font,
                      Qt::AlignHCenter | Qt::AlignVCenter});
    }
    return looks;
}

void PipelineView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Where a label is cut, the tooltip names every step.
    bool cut = false;
    const QList<StepLook> looks = stepLooks(width(), height());
    for (int i = 0; i < looks.size(); ++i)
        cut = cut || looks.at(i).text != stepLabels().at(i);
    // An empty string clears the tooltip once every label fits again.
    setToolTip(cut ? stepLabels().join(QStringLiteral(" · ")) : QString());
}

void PipelineView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Theme::panel());
    const int n = stepLabels().size();
    const qreal cellWidth = (width() - (n - 1)) / qreal(n);
    const QList<StepLook> looks = stepLooks(width(), height());
    for (int i = 0; i < n; ++i) {
        const StepLook &look = looks.at(i);
        const qreal x = i * (cellWidth + 1);
        // Loop index 0 is step 1.
        const CellState state = cellState(i + 1, m_step, m_dryRun);
        QColor fill, ring, markColor, labelColor;
        // Pending and active dots show the step number; a done dot replaces it with a tick.
        QString mark = QString::number(i + 1);
        switch (state) {
        case CellState::done:
            fill = ring = Theme::success();
            markColor = Qt::white;
            labelColor = Theme::textSecondary();
            mark = QStringLiteral("✓");
            break;
        case CellState::active:
            fill = Theme::accentTint();
            ring = markColor = labelColor = Theme::accent();
            break;
        case CellState::pending:
            fill = Theme::panel();
            ring = Theme::borderStrong();
            markColor = labelColor = Theme::textDim();
            break;
        }
        p.setFont(look.font);
        p.setPen(QPen(ring, 1.5));
        p.setBrush(fill);
        // Inset by half the 1.5 pen so the ring stays inside the dot rectangle.
        p.drawEllipse(look.dot.adjusted(0.75, 0.75, -0.75, -0.75));
        p.setPen(markColor);
        p.drawText(look.dot, Qt::AlignCenter, mark);
        p.setPen(labelColor);
        p.drawText(look.label, int(look.alignment), look.text);
        // This divider fills the one-pixel gap that stepLooks() leaves between cells, and there is
        // none after the last cell.
        if (i < n - 1)
            p.fillRect(QRectF(x + cellWidth, 0, 1, height()), Theme::border());
    }
    p.setPen(QPen(Theme::border(), 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the 1-wide outline exactly on the edge pixels.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
