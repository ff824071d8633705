/*
 * Turns the engine's published run values into the LAST RUN panel and draws the progress ring.
 * Every refresh takes a fresh snapshot with read, maps it with the static, widget-free texts, and
 * writes the result into the labels; the order in which engine signals arrive therefore does not
 * matter. ProgressRing keeps a target and a drawn value. Its percentage follows the target at
 * once, while a QVariantAnimation carries the arc from the drawn value to the target. Undo Last
 * Run only raises a window-state flag.
 */
#include "StatisticsSection.h"

#include "Animations.h"
#include "ByteSize.h"
#include "ElidedLabel.h"
#include "FlatButton.h"
#include "IconRegistry.h"
#include "PanelParts.h"
#include "SettingsStore.h"
#include "Theme.h"
#include "UndoRun.h"
#include "WindowState.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

// The index order is shared with m_values, m_captions and the 2 by 2 grid; in a dry run index 0's
// caption is replaced by plannedLabel.
const char *const cellLabels[4] = {"Files Sorted", "Errors", "Duplicates", "Skipped"};
const char *const plannedLabel = "Files Planned";

// Zero or negative counts read as a dash, so a run that sorted nothing shows "—" rather than "0".
QString countText(qint64 count) { return count >= 1 ? QString::number(count) : QStringLiteral("—"); }

// One counter: the value over its upper-case label, on a rounded card.
QWidget *lastRunCell(const QString &label, QLabel **value, QLabel **caption)
{
    // The object name lets the style sheet selector reach only the card and not the labels inside
    // it.
    auto *cell = new QWidget;
    cell->setObjectName(QStringLiteral("lastRunCell"));
    cell->setAttribute(Qt::WA_StyledBackground);
    cell->setStyleSheet(QStringLiteral("#lastRunCell { background: #111111; border: 1px solid #1E1E1E; border-radius: 6px; }"));
    auto *column = new QVBoxLayout(cell);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(3);
    *value = plainLabel(QStringLiteral("—"), Theme::mono(18, Theme::heavy), Theme::textDim());
    *caption = plainLabel(label.toUpper(), Theme::mono(9, Theme::bold, 1), Theme::textDim());
    (*value)->setAccessibleName(label);
    column->addWidget(*value);
    column->addWidget(*caption);
    return cell;
}

} // namespace

// One snapshot of the engine. dryRun is false while the engine has no run inputs, and skippedRows
// counts the preview rows whose action starts with "SKIP".
StatisticsSection::Input StatisticsSection::read(const OrganizerEngine &engine)
{
    Input in;
    const QList<PlanRow> rows = engine.previewRows();
    in.placedCount = engine.placedCount();
    in.dryRun = engine.runInputs() && engine.runInputs()->options.dryRun;
    in.skippedRows = std::count_if(rows.begin(), rows.end(),
                                   [](const PlanRow &row) { return row.action.startsWith(QLatin1String("SKIP")); });
    in.failedCount = engine.failedCount();
    in.verifyFailures = engine.verifyFailures();
    in.duplicates = engine.duplicateDestPaths().size();
    in.totalFilesScanned = engine.totalFilesScanned();
    in.isRunning = engine.isRunning();
    in.progress = engine.progress();
    in.statusText = engine.statusText();
    in.bytesPerSecond = engine.bytesPerSecond();
    in.phase = engine.runPhase();
    in.undone = engine.shownRunUndone();
    in.notSortedCount = engine.notSortedCount();
    in.runNote = engine.runNote();
    return in;
}

QString StatisticsSection::ringPercent(double progress)
{
    // NaN and infinities read as 0%. Example: 0.999 gives floor(99.9 + 1e-9) = 99, so "99%"; 1.5
    // is clamped to 1 and reads "100%".
    if (!std::isfinite(progress))
        progress = 0;
    // A hair above the product so that 0.57 (56.99999… × 100) reads 57%.
    const double whole = std::floor(std::clamp(progress, 0.0, 1.0) * 100 + 1e-9);
    return QString::number(int(whole)) + QLatin1Char('%');
}

StatisticsSection::Texts StatisticsSection::texts(const Input &in)
{
    Texts t;
    t.filesLabel = QString::fromLatin1(in.dryRun ? plannedLabel : cellLabels[0]);
    t.filesSorted = countText(in.placedCount);
    // Every failed file, verification failures among them.
    t.errors = countText(std::max(in.failedCount, in.verifyFailures));
    t.duplicates = countText(in.duplicates);
    // Unlike the other counters, skipped reads "0" rather than a dash once anything was scanned.
    t.skipped = in.totalFilesScanned >= 1 ? QString::number(in.skippedRows) : QStringLiteral("—");
    // The empty notice shows only before any scan and while nothing runs; a run in progress hides
    // it.
    t.emptyNotice = in.totalFilesScanned == 0 && !in.isRunning;
    t.progressSection = in.isRunning || in.progress > 0;
    t.ring = in.progress;
    // An undo's summary is the status until the next run: the state, the
    // ring and the rate are the undo's, not those of the run it undid.
    const std::optional<UndoEnd> undoEnd = in.isRunning ? std::nullopt : undoEndOf(in.statusText);
    // The branches are tried in order and the first match wins: running, then undo results, then a
    // refused start, cancellation, errors, warnings and finally a clean finish.
    if (in.isRunning) {
        t.state = QStringLiteral("RUNNING");
        t.stateColor = Theme::accent();
    } else if (in.undone && (!undoEnd || undoEnd == UndoEnd::complete)) {
        // (A later undo that kept or failed entries, of another run, tells
        // of itself below: the run shown was undone before it.)
        t.state = QStringLiteral("RUN UNDONE");
        t.stateColor = Theme::warning();
    } else if (undoEnd == UndoEnd::complete) {
        t.state = QStringLiteral("UNDO COMPLETE");
        t.stateColor = Theme::success();
    } else if (undoEnd == UndoEnd::incomplete) {
        t.state = QStringLiteral("UNDO INCOMPLETE");
        t.stateColor = Theme::warning();
    } else if (undoEnd == UndoEnd::failed) {
        t.state = QStringLiteral("UNDO WITH FAILURES");
        t.stateColor = Theme::error();
    } else if (in.phase == OrganizerEngine::RunPhase::cancelled && in.statusText.startsWith(QLatin1String("Not started"))) {
        // Refused as it began (the destination not there): nothing was done.
        t.state = QStringLiteral("NOT STARTED");
        t.stateColor = Theme::error();
    } else if (in.phase == OrganizerEngine::RunPhase::cancelled) {
        t.state = QStringLiteral("CANCELLED");
        t.stateColor = Theme::warning();
    } else if (in.phase == OrganizerEngine::RunPhase::done && std::max(in.failedCount, in.verifyFailures) > 0) {
        t.state = QStringLiteral("FINISHED WITH ERRORS");
        t.stateColor = Theme::error();
    } else if (in.phase == OrganizerEngine::RunPhase::done && (in.notSortedCount > 0 || !in.runNote.isEmpty())) {
        t.state = in.dryRun ? QStringLiteral("DRY RUN WITH WARNINGS") : QStringLiteral("DONE WITH WARNINGS");
        t.stateColor = Theme::warning();
    } else {
        // Every other case, an idle phase among them, reads COMPLETE; DRY RUN COMPLETE needs a dry
        // run in the done phase.
        t.state = in.dryRun && in.phase == OrganizerEngine::RunPhase::done ? QStringLiteral("DRY RUN COMPLETE")
                                                                            : QStringLiteral("COMPLETE");
        t.stateColor = Theme::success();
    }
    // The ring shows the reversed share of the entries walked. Example: 8 reversed, 1 skipped and
    // 1 failed give 0.8, "80%". With no entries walked, a complete undo draws 1 and any other
    // draws 0.
    if (undoEnd) {
        if (const std::optional<UndoCounts> counts = undoCountsOf(in.statusText)) {
            const qint64 walked = counts->reversed + counts->skipped + counts->failed;
            t.ring = walked > 0 ? double(counts->reversed) / double(walked) : (undoEnd == UndoEnd::complete ? 1.0 : 0.0);
        }
    }
    t.percent = ringPercent(t.ring);
    t.status = in.statusText;
    // No rate is shown while the rate is zero or after an undo.
    if (in.bytesPerSecond > 0 && !undoEnd)
        t.throughput = formatRateDecimal(in.bytesPerSecond);
    return t;
}

StatisticsSection::StatisticsSection(const WindowContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    // The section paints its own background so that it covers the scrolling content behind it when
    // it stands in place.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Theme::background());
    setPalette(p);
    setMinimumHeight(180);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Stretches at both ends centre the content vertically in any height above the 180-pixel
    // minimum.
    column->addStretch(1);

    auto *header = new QWidget(this);
    header->setAutoFillBackground(true);
    QPalette hp = header->palette();
    hp.setColor(QPalette::Window, Theme::panel());
    header->setPalette(hp);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 10, 14, 10);
    headerRow->addWidget(plainLabel(QStringLiteral("LAST RUN"), Theme::mono(9, Theme::heavy, 2), Theme::textDim()));
    headerRow->addStretch(1);
    column->addWidget(header);
    column->addWidget(dividerLine());

    column->addWidget(buildCounters());

    m_empty = plainLabel(tr("Run a sort to see stats here"), Theme::mono(9), Theme::textDim());
    m_empty->setAlignment(Qt::AlignHCenter);
    m_empty->setContentsMargins(0, 0, 0, 8);
    column->addWidget(m_empty);

    column->addWidget(buildProgress());
    column->addWidget(dividerLine());

    auto *undoBox = new QWidget(this);
    auto *undoRow = new QVBoxLayout(undoBox);
    undoRow->setContentsMargins(10, 8, 10, 8);
    m_undo = new FlatButton(tr("Undo Last Run"), undoBox);
    m_undo->setLabelFont(10, Theme::medium);
    m_undo->setPadding(10, 9);
    undoRow->addWidget(m_undo);
    column->addWidget(undoBox);
    column->addStretch(1);

    // The button only raises the window flag; it does not start an undo itself.
    connect(m_undo, &QAbstractButton::clicked, this, [this] {
        m_context.state->setFlag(WindowState::Flag::showUndoSheet, true);
    });

    OrganizerEngine *engine = m_context.engine;
    // Any of these changes recomputes every text from a new read.
    connect(engine, &OrganizerEngine::isRunningChanged, this, &StatisticsSection::refresh);
    connect(engine, &OrganizerEngine::previewRowsChanged, this, &StatisticsSection::refresh);
    connect(engine, &OrganizerEngine::placedCountChanged, this, &StatisticsSection::refresh);
    connect(engine, &OrganizerEngine::runInputsChanged, this, &StatisticsSection::refresh);
    connect(engine, &OrganizerEngine::failedCountChanged, this, &StatisticsSection::refresh);
    connect(engine, &OrganizerEngine::verifyFailuresChanged, this, &StatisticsSection::refresh);
    connect(engine, &OrganizerEngine::duplicateDestPathsChanged, this, &StatisticsSection::refresh);
    connect(engine, &OrganizerEngine::totalFilesScannedChanged, this, &StatisticsSection::refresh);
    connect(engine, &OrganizerEngine::progressChanged, this, &StatisticsSection::refresh);
    connect(engine, &OrganizerEngine::statusTextChanged, this, &StatisticsSection::refresh);
    connect(engine, &OrganizerEngine::bytesPerSecondChanged, this, &StatisticsSection::refresh);
    connect(engine, &OrganizerEngine::runPhaseChanged, this, &StatisticsSection::refresh);
    connect(engine, &OrganizerEngine::shownRunUndoneChanged, this, &StatisticsSection::refresh);
    connect(engine, &OrganizerEngine::notSortedCountChanged, this, &StatisticsSection::refresh);
    // A destination change matters here only for the fading of Undo Last Run.
    connect(m_context.settings, &SettingsStore::changed, this, [this](const QString &key) {
        if (key == SettingsStore::key(Setting::destPath))
            refresh();
    });
    // The first refresh fills the labels and, since the button still has no icon, styles Undo Last
    // Run.
    refresh();
}

QWidget *StatisticsSection::buildCounters()
{
    auto *box = new QWidget(this);
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setVerticalSpacing(8);
    grid->setHorizontalSpacing(8);
    // Cell i goes to row i / 2 and column i % 2: sorted (0,0), errors (0,1), duplicates (1,0),
    // skipped (1,1).
    for (int i = 0; i < 4; ++i) {
        QWidget *cell = lastRunCell(tr(cellLabels[i]), &m_values[i], &m_captions[i]);
        // A small minimum width lets the cards shrink with a narrow column instead of their text
        // setting the column's width.
        cell->setMinimumWidth(10);
        grid->addWidget(cell, i / 2, i % 2);
    }
    // Equal stretches keep the two columns of cards the same width.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return box;
}

QWidget *StatisticsSection::buildProgress()
{
    m_progress = new QWidget(this);
    auto *column = new QVBoxLayout(m_progress);
    column->setContentsMargins(0, 0, 0, 6);
    column->setSpacing(6);
    column->addWidget(dividerLine());
    auto *row = new QHBoxLayout;
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(14);
    m_ring = new ProgressRing(m_progress);
    row->addWidget(m_ring, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_state = plainLabel(QString(), Theme::mono(10, Theme::heavy), Theme::success());
    m_status = new ElidedLabel(QString(), m_progress, Qt::ElideRight);
    m_status->setFont(Theme::mono(9));
    Theme::setTextColor(m_status, Theme::textSecondary());
    // The throughput is drawn in the accent colour at 70% opacity, dimmer than the state line.
    QColor rate = Theme::accent();
    rate.setAlphaF(0.7);
    m_throughput = plainLabel(QString(), Theme::mono(9), rate);
    texts->addWidget(m_state);
    texts->addWidget(m_status);
    texts->addWidget(m_throughput);
    row->addLayout(texts, 1);
    column->addLayout(row);
    return m_progress;
}

void StatisticsSection::refresh()
{
    const Texts t = texts(read(*m_context.engine));
    const QString values[4] = {t.filesSorted, t.errors, t.duplicates, t.skipped};
    for (int i = 0; i < 4; ++i) {
        m_values[i]->setText(values[i]);
        m_values[i]->setAccessibleDescription(values[i]);
    }
    // The caption is upper-cased to match the captions that lastRunCell builds.
    m_captions[0]->setText(t.filesLabel.toUpper());
    m_values[0]->setAccessibleName(t.filesLabel);
    m_empty->setVisible(t.emptyNotice);
    m_progress->setVisible(t.progressSection);
    m_ring->setProgress(t.ring);
    m_state->setText(t.state);
    Theme::setTextColor(m_state, t.stateColor);
    m_status->setFullText(t.status);
    m_status->setVisible(!t.status.isEmpty());
    m_throughput->setText(t.throughput);
    m_throughput->setVisible(!t.throughput.isEmpty());

    const bool faded = m_context.settings->textValue(Setting::destPath).isEmpty();
    // The button is restyled only when the fade changes or before its first icon. Faded, the text
    // alpha is 0.4 and the border's 0.3 × 0.4 = 0.12.
    if (faded != m_undoFaded || m_undo->icon().isNull()) {
        m_undoFaded = faded;
        QColor text = Theme::warning();
        QColor border = Theme::warning();
        border.setAlphaF(0.3);
        if (faded) {
            text.setAlphaF(0.4);
            border.setAlphaF(0.3 * 0.4);
        }
        m_undo->setColors(text, Qt::transparent, border);
        m_undo->setIcon(IconRegistry::icon(QStringLiteral("arrow.uturn.backward"), 10, text));
        m_undo->setIconSize(QSize(10, 10));
    }
    // An undo while the engine runs would be refused; say so by disabling it.
    m_undo->setEnabled(!m_context.engine->isRunning());
}

ProgressRing::ProgressRing(QWidget *parent)
    : QWidget(parent)
    , m_glide(new QVariantAnimation(this))
{
    setFixedSize(44, 44);
    setAccessibleName(tr("Run progress"));
    m_glide->setEasingCurve(QEasingCurve::Linear);
    connect(m_glide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_drawn = value.toDouble();
        update();
    });
}

// The percentage uses the target, not the drawn value, so it jumps at once while the arc glides.
QString ProgressRing::text() const { return StatisticsSection::ringPercent(m_target); }

void ProgressRing::setProgress(double progress)
{
    if (!std::isfinite(progress))
        progress = 0;
    progress = std::clamp(progress, 0.0, 1.0);
    // refresh sets the same progress on many unrelated signals; an equal target returns here so a
    // running glide is not restarted.
    if (progress == m_target)
        return;
    m_target = progress;
    setAccessibleDescription(text());
    // The percentage follows the target at once, also when the arc has no
    // way to go (the glide then reports no step to repaint on).
    update();
    const int ms = Animations::duration(300);
    m_glide->stop();
    // With no duration, or while the ring is hidden, the arc jumps straight to the target.
    if (ms <= 0 || !isVisible()) {
        m_drawn = progress;
        update();
        return;
    }
    m_glide->setDuration(ms);
    // Starting from the drawn value lets a glide interrupted by a new target go on from where the
    // arc stands.
    m_glide->setStartValue(m_drawn);
    m_glide->setEndValue(progress);
    m_glide->start();
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 2-pixel inset is half the 4-pixel pen, so the stroke stays inside the 44 by 44 widget.
    const QRectF circle = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(Theme::border(), 4));
    painter.drawEllipse(circle);
    // At zero no arc is drawn, since a round cap would still leave a dot at the top.
    if (m_drawn > 0) {
        QPen arc(Theme::accent(), 4);
        arc.setCapStyle(Qt::RoundCap);
        painter.setPen(arc);
        // Qt angles run counter-clockwise from three o'clock in 1/16 degrees.
        painter.drawArc(circle, 90 * 16, -int(std::lround(m_drawn * 360 * 16)));
    }
    painter.setPen(Theme::accent());
    painter.setFont(Theme::mono(10, Theme::heavy));
    painter.drawText(rect(), Qt::AlignCenter, text());
}
