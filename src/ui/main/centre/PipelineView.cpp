#include "PipelineView.h"

#include "OrganizerEngine.h"
#include "Theme.h"

#include <QPainter>

const QStringList &PipelineView::stepLabels()
{
    static const QStringList labels{QStringLiteral("SCAN"), QStringLiteral("HASH"), QStringLiteral("PLAN"),
                                    QStringLiteral("COPY"), QStringLiteral("DONE")};
    return labels;
}

int PipelineView::currentStep(bool isRunning, double progress, const QString &statusText, bool copyingFiles)
{
    if (!isRunning && progress == 0)
        return 0;
    const QString t = statusText.toLower();
    const auto has = [&](const char *word) { return t.contains(QLatin1String(word)); };
    if (has("scan") || has("integrit"))
        return 1;
    if (has("hash") || has("exif") || has("metadata"))
        return 2;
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
    if (step < current)
        return CellState::done;
    return step == current ? CellState::active : CellState::pending;
}

PipelineView::CellState PipelineView::cellState(int step, int current, bool dryRun)
{
    const CellState state = cellState(step, current);
    return dryRun && step == 4 && state == CellState::done ? CellState::pending : state;
}

PipelineView::PipelineView(const WindowContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    OrganizerEngine *engine = context.engine;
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
    m_dryRun = engine->runInputs() && engine->runInputs()->options.dryRun;
    setAccessibleName(tr("Run stage: %1").arg(m_step == 0 ? tr("none") : stepLabels().at(m_step - 1)));
    update();
}

QSize PipelineView::sizeHint() const { return {500, 38}; }

void PipelineView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Theme::panel());
    const int n = stepLabels().size();
    const qreal cellWidth = (width() - (n - 1)) / qreal(n);
    const QFont font = Theme::mono(9, Theme::heavy, 0.5);
    p.setFont(font);
    for (int i = 0; i < n; ++i) {
        const qreal x = i * (cellWidth + 1);
        const CellState state = cellState(i + 1, m_step, m_dryRun);
        QColor fill, ring, markColor, labelColor;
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
        const QRectF dot(x + 14, (height() - 22) / 2.0, 22, 22);
        p.setPen(QPen(ring, 1.5));
        p.setBrush(fill);
        p.drawEllipse(dot.adjusted(0.75, 0.75, -0.75, -0.75));
        p.setPen(markColor);
        p.drawText(dot, Qt::AlignCenter, mark);
        p.setPen(labelColor);
        p.drawText(QRectF(dot.right() + 8, 0, cellWidth - 44, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   stepLabels().at(i));
        if (i < n - 1)
            p.fillRect(QRectF(x + cellWidth, 0, 1, height()), Theme::border());
    }
    p.setPen(QPen(Theme::border(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
