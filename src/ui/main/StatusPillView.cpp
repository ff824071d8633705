/*
 * Draws the header's status pill from the engine's state. refresh() recomputes the label, colour,
 * tooltip and accessible name, and is connected to five engine change signals. A change of the
 * running flag starts or settles the dot's pulse through runningChanged(). The pulse value, set
 * only by m_animation, scales the dot's radius in paintEvent. sizeHint, shownLabel and paintEvent
 * all leave the width less 31 for the text.
 */
#include "StatusPillView.h"

#include "Animations.h"
#include "Theme.h"
#include "UndoRun.h"

#include <QPainter>
#include <QVariantAnimation>

namespace {
constexpr int dotSize = 6;
constexpr int spacing = 5;
constexpr int padX = 10;
constexpr int padY = 5;

QFont labelFont() { return Theme::mono(9, Theme::heavy, 1); }
// A long status ends in "…" at this width; the whole text is the tooltip.
constexpr int maxLabelWidth = 240;
} // namespace

QString StatusPillView::labelText(bool isRunning, const QString &statusText)
{
    if (isRunning)
        return QStringLiteral("RUNNING");
    // An empty status reads READY; any other is upper-cased, so "done" shows as "DONE".
    return statusText.isEmpty() ? QStringLiteral("READY") : statusText.toUpper();
}

QColor StatusPillView::pillColor(bool isRunning, OrganizerEngine::RunPhase phase, qint64 failedCount,
                                 const QString &statusText, bool warned)
{
    if (isRunning)
        return Theme::accent();
    // An undo summary in the status text takes precedence over the run phase and the counts.
    if (const std::optional<UndoEnd> undo = undoEndOf(statusText)) {
        return *undo == UndoEnd::complete ? Theme::success()
            : *undo == UndoEnd::failed    ? Theme::error()
                                          : Theme::warning();
    }
    if (phase == OrganizerEngine::RunPhase::cancelled)
        return Theme::warning();
    // A finished run with failures is red even when it was also warned. A done run without
    // failures but with a warning is amber, and anything else falls through to green.
    if (phase == OrganizerEngine::RunPhase::done && failedCount > 0)
        return Theme::error();
    if (phase == OrganizerEngine::RunPhase::done && warned)
        return Theme::warning();
    return Theme::success();
}

StatusPillView::StatusPillView(OrganizerEngine *engine, QWidget *parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_animation(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_pulse = v.toReal();
        update();
    });
    connect(engine, &OrganizerEngine::isRunningChanged, this, &StatusPillView::refresh);
    connect(engine, &OrganizerEngine::statusTextChanged, this, &StatusPillView::refresh);
    connect(engine, &OrganizerEngine::runPhaseChanged, this, &StatusPillView::refresh);
    connect(engine, &OrganizerEngine::failedCountChanged, this, &StatusPillView::refresh);
    connect(engine, &OrganizerEngine::notSortedCountChanged, this, &StatusPillView::refresh);
    // A run already going at construction starts the pulse here, because the refresh below sees no
    // change of the flag.
    m_wasRunning = engine->isRunning();
    if (m_wasRunning)
        runningChanged(true);
    refresh();
}

void StatusPillView::refresh()
{
    const bool running = m_engine->isRunning();
    m_label = labelText(running, m_engine->statusText());
    m_color = pillColor(running, m_engine->runPhase(), m_engine->failedCount(), m_engine->statusText(),
                        m_engine->notSortedCount() > 0 || !m_engine->runNote().isEmpty());
    setAccessibleName(tr("Status: %1").arg(m_label));
    // The tooltip carries the full label only when the label is cut at the current width.
    setToolTip(shownLabel() == m_label ? QString() : m_label);
    if (running != m_wasRunning) {
        m_wasRunning = running;
        runningChanged(running);
    }
    // The label's width changes the size hint, so the layout must be told to recompute.
    updateGeometry();
    update();
}

bool StatusPillView::isPulsing() const { return m_animation->state() == QAbstractAnimation::Running; }

void StatusPillView::runningChanged(bool running)
{
    m_animation->stop();
    if (running && Animations::enabled()) {
        // 1.0 → 1.4 → 1.0, 0.7 s each way, for ever.
        m_animation->setDuration(1400);
        m_animation->setKeyValueAt(0, 1.0);
        // The three key values make each loop rise and fall: 1.0 at the start, 1.4 halfway (at 700
        // ms) and 1.0 again at 1400 ms.
        m_animation->setKeyValueAt(0.5, 1.4);
        m_animation->setKeyValueAt(1, 1.0);
        m_animation->setEasingCurve(QEasingCurve::Linear);
        m_animation->setLoopCount(-1);
        m_animation->start();
        return;
    }
    const int ms = Animations::duration(200);
    if (!running && ms > 0 && m_pulse != 1.0) {
        // When the run stops, a dot caught mid-pulse eases back to 1.0. The loop's key values are
        // cleared first so that the start and end values apply.
        m_animation->setKeyValues({});
        m_animation->setDuration(ms);
        m_animation->setStartValue(m_pulse);
        m_animation->setEndValue(1.0);
        m_animation->setEasingCurve(QEasingCurve::OutQuad);
        m_animation->setLoopCount(1);
        m_animation->start();
        return;
    }
    // In every other case, including a run with animations off, the dot is set straight to normal
    // size.
    m_pulse = 1.0;
}

QString StatusPillView::shownLabel() const
{
    // Example: a 120-wide pill leaves 120 − 20 − 6 − 5 = 89 pixels for the text.
    const int room = width() - padX * 2 - dotSize - spacing;
    return QFontMetrics(labelFont()).elidedText(m_label, Qt::ElideRight, room);
}

void StatusPillView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    setToolTip(shownLabel() == m_label ? QString() : m_label);
}

QSize StatusPillView::sizeHint() const
{
    const QFontMetrics fm(labelFont());
    // The width is 31, plus the text width capped at 240, plus 2: a label 100 wide gives 133.
    return {padX * 2 + dotSize + spacing + std::min(fm.horizontalAdvance(m_label), maxLabelWidth) + 2,
            padY * 2 + std::max(fm.height(), dotSize)};
}

void StatusPillView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The rectangle is inset by half a pixel so that the 1-pixel outline falls on whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = m_color;
    fill.setAlphaF(0.12f);
    QColor outline = m_color;
    outline.setAlphaF(0.4f);
    p.setPen(QPen(outline, 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);

    const qreal cy = height() / 2.0;
    // The radius is 3 at rest and grows to 4.2 at the pulse's peak of 1.4.
    const qreal r = dotSize / 2.0 * m_pulse;
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawEllipse(QPointF(padX + dotSize / 2.0, cy), r, r);

    p.setFont(labelFont());
    p.setPen(m_color);
    const QRectF text(padX + dotSize + spacing, 0, width() - padX * 2 - dotSize - spacing, height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, shownLabel());
}
