/*
 * Draws six custom toolbar buttons and connects them to the window's state flags, the run
 * controller and a CSV export that runs in the background. ToolbarButton paints its own rounded
 * box, symbol, caption and optional count badge. It sizes itself from the caption font, so the
 * grid gives it room for the whole caption. ToolbarSection creates the buttons and routes each
 * click either to a WindowState flag, to RunController::startToolbarEstimate or to exportPlanCSV.
 * It calls refresh again whenever the engine, the sources, the run controller or the watch monitor
 * signals a change. refresh sets each button's enabled state, badge, symbol and tint.
 */
#include "ToolbarSection.h"

#include "Color.h"
#include "ControlHold.h"
#include "DesktopSeams.h"
#include "FocusRing.h"
#include "FileWorkPool.h"
#include "IconRegistry.h"
#include "OrganizerEngine.h"
#include "PlanCsv.h"
#include "RunController.h"
#include "SourceStore.h"
#include "Theme.h"
#include "TileGridLayout.h"
#include "WatchFolderMonitor.h"
#include "WindowState.h"

#include <QFutureWatcher>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtConcurrent>


namespace {

// Shared by sizeHint and paintEvent: the symbol's side, the space between symbol, caption and
// badge, and the padding above and below. Measuring and drawing stay in step only while both read
// these.
constexpr int symbolSize = 10;
constexpr int gap = 4;
constexpr int padY = 7;

QFont captionFont() { return Theme::mono(10, Theme::heavy, 0.3); }
QFont badgeFont() { return Theme::mono(8, Theme::heavy); }

// The pill is the text's advance plus 8 and the font height plus 4, so 4 px of padding at each
// side and 2 px above and below. For example, a "12" with an advance of 10 gives a pill 18 px
// wide.
QSize badgeSize(const QString &text)
{
    const QFontMetrics m(badgeFont());
    return {m.horizontalAdvance(text) + 8, m.height() + 4};
}

} // namespace

// ---- ToolbarButton ----------------------------------------------------------------

ToolbarButton::ToolbarButton(const QString &symbol, const QString &caption, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
{
    // The caption is kept as the QAbstractButton text, so text() is what sizeHint measures and
    // paintEvent elides.
    setText(caption);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // An expanding width lets the grid stretch the buttons across a row; the fixed height keeps
    // them at sizeHint's height.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ToolbarButton::setSymbol(const QString &symbol)
{
    if (m_symbol == symbol)
        return;
    m_symbol = symbol;
    update();
}

void ToolbarButton::setCount(const std::optional<QString> &count)
{
    // An unchanged badge returns early. A changed one must call updateGeometry, because the badge
    // adds to sizeHint's width, and update to repaint. Its text also becomes the accessible
    // description, which is empty when there is no badge.
    if (m_count == count)
        return;
    m_count = count;
    setAccessibleDescription(count.value_or(QString()));
    updateGeometry();
    update();
}

void ToolbarButton::setTint(const std::optional<QColor> &tint)
{
    if (m_tint == tint)
        return;
    m_tint = tint;
    update();
}

QColor ToolbarButton::foreground() const
{
    // The dim colour takes precedence over any tint whenever ControlHold::looksEnabled reports
    // false.
    if (!ControlHold::looksEnabled(this))
        return Color(QStringLiteral("444440"));
    return m_tint.value_or(Color(QStringLiteral("D0D0C8")));
}

QSize ToolbarButton::sizeHint() const
{
    const QFontMetrics m(captionFont());
    // The width is the symbol, a gap, the caption's full advance and 12 px of slack; a badge adds
    // another gap and its own width. The height is the taller of the caption line and the symbol,
    // plus padY above and below. For example, a 13 px line gives 13 + 14 = 27.
    int width = symbolSize + gap + m.horizontalAdvance(text()) + 12;
    if (m_count)
        width += gap + badgeSize(*m_count).width();
    return {width, std::max(m.height(), symbolSize) + 2 * padY};
}

QSize ToolbarButton::minimumSizeHint() const
{
    // The whole caption: in a narrow column the toolbar takes a further row
    // instead.
    return sizeHint();
}

void ToolbarButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px antialiased outline on pixel centres inside the widget,
    // so the outline is not clipped at the edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor outline = Color(QStringLiteral("F5C518"));
    outline.setAlphaF(0.35);
    // The outline is the accent colour at 35% opacity, replaced by a flat dim colour while the
    // button looks disabled.
    if (!ControlHold::looksEnabled(this))
        outline = Color(QStringLiteral("222220"));
    QColor fill = Color(QStringLiteral("111111"));
    // A pressed button gets a fill 40% lighter.
    if (isDown())
        fill = fill.lighter(140);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 3, 3);

    const QColor fg = foreground();
    const QFontMetrics m(captionFont());
    const QSize badge = m_count ? badgeSize(*m_count) : QSize();
    // room is what is left for the caption after an 8 px margin, the symbol, a gap and, if
    // present, the badge with its gap. std::max keeps the elide width from going negative on a
    // very narrow button. For example, a width of 120 with no badge leaves 120 - 8 - 10 - 4 = 98.
    const int room = width() - 8 - symbolSize - gap - (m_count ? gap + badge.width() : 0);
    const QString caption = m.elidedText(text(), Qt::ElideRight, std::max(0, room));
    const int contentWidth = symbolSize + gap + m.horizontalAdvance(caption) + (m_count ? gap + badge.width() : 0);
    // The block is centred using the elided caption's actual width, so a short caption sits in the
    // middle rather than at the left.
    qreal x = (width() - contentWidth) / 2.0;
    const qreal mid = height() / 2.0;
    IconRegistry::draw(painter, QRectF(x, mid - symbolSize / 2.0, symbolSize, symbolSize), m_symbol, fg, symbolSize);
    x += symbolSize + gap;
    painter.setFont(captionFont());
    painter.setPen(fg);
    // The text rectangle is one pixel wider than the caption's advance, which leaves a margin for
    // the last glyph.
    painter.drawText(QRectF(x, 0, m.horizontalAdvance(caption) + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, caption);
    x += m.horizontalAdvance(caption) + gap;
    if (m_count) {
        const QRectF pill(x, mid - badge.height() / 2.0, badge.width(), badge.height());
        QPainterPath path;
        path.addRoundedRect(pill, 2, 2);
        painter.fillPath(path, Color(QStringLiteral("F5C518")));
        painter.setFont(badgeFont());
        painter.setPen(Color(QStringLiteral("0A0A0A")));
        painter.drawText(pill, Qt::AlignCenter, *m_count);
    }
    // The focus ring is painted last, over the box and its content.
    if (hasFocus())
        FocusRing::paint(painter, QRectF(rect()), 3, fill);
}

// ---- ToolbarSection ---------------------------------------------------------------

QFuture<bool> ToolbarSection::writePlanCsvInBackground(const QList<PlanRow> &rows, const QString &path)
{
    // The lambda captures rows and path by value, so the worker holds its own copies while the GUI
    // goes on. The job runs on fileWorkPool rather than on Qt's global pool.
    return QtConcurrent::run(&fileWorkPool(), [rows, path] { return writePlanCSV(rows, path); });
}

ToolbarSection::ToolbarSection(const WindowContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_dupes(new ToolbarButton(QStringLiteral("doc.on.doc"), QStringLiteral("DUPES"), this))
    , m_stats(new ToolbarButton(QStringLiteral("chart.bar"), QStringLiteral("STATS"), this))
    , m_estimate(new ToolbarButton(QStringLiteral("ruler"), QStringLiteral("ESTIMATE"), this))
    , m_csv(new ToolbarButton(QStringLiteral("arrow.down.doc"), QStringLiteral("CSV"), this))
    , m_undo(new ToolbarButton(QStringLiteral("arrow.uturn.backward"), QStringLiteral("UNDO"), this))
    , m_watch(new ToolbarButton(QStringLiteral("eye"), QStringLiteral("WATCH"), this))
{
    m_dupes->setToolTip(tr("Show the duplicate groups of the last run"));
    m_stats->setToolTip(tr("Show the library statistics of the last run"));
    m_estimate->setToolTip(tr("Estimate how many files a run would take and how long"));
    m_csv->setToolTip(tr("Export the file plan as CSV"));
    m_undo->setToolTip(tr("Undo a finished run"));
    m_watch->setToolTip(tr("Watch a folder and sort new files"));

    // Two rows of three; three rows of two in a column too narrow for that.
    auto *rows = new TileGridLayout(3, 4, 6, this);
    // The order of this list is the order in which the buttons are added to the grid.
    for (ToolbarButton *button : {m_dupes, m_stats, m_estimate, m_csv, m_undo, m_watch})
        rows->addWidget(button);

    // DUPES, STATS, UNDO and WATCH only raise a WindowState flag. Their lambdas capture the state
    // pointer, not this.
    WindowState *state = m_context.state;
    connect(m_dupes, &QAbstractButton::clicked, this,
            [state] { state->setFlag(WindowState::Flag::showDuplicateViewer, true); });
    connect(m_stats, &QAbstractButton::clicked, this,
            [state] { state->setFlag(WindowState::Flag::showLibraryStats, true); });
    // ESTIMATE goes straight to the run controller. refresh enables it under the same conditions
    // that startToolbarEstimate checks before it acts.
    connect(m_estimate, &QAbstractButton::clicked, m_context.runs, &RunController::startToolbarEstimate);
    connect(m_csv, &QAbstractButton::clicked, this, &ToolbarSection::exportPlanCSV);
    connect(m_undo, &QAbstractButton::clicked, this, [state] { state->setFlag(WindowState::Flag::showUndoSheet, true); });
    connect(m_watch, &QAbstractButton::clicked, this, [state] { state->setFlag(WindowState::Flag::showWatchFolder, true); });

    OrganizerEngine *engine = m_context.engine;
    // Every value that refresh reads has its change signal connected here. The watch monitor may
    // be absent, so its signal is connected only when there is one.
    connect(engine, &OrganizerEngine::duplicateGroupsChanged, this, &ToolbarSection::refresh);
    connect(engine, &OrganizerEngine::libraryStatsChanged, this, &ToolbarSection::refresh);
    connect(engine, &OrganizerEngine::isRunningChanged, this, &ToolbarSection::refresh);
    connect(engine, &OrganizerEngine::previewRowsChanged, this, &ToolbarSection::refresh);
    connect(m_context.sources, &SourceStore::changed, this, &ToolbarSection::refresh);
    connect(m_context.runs, &RunController::isEstimatingChanged, this, &ToolbarSection::refresh);
    if (m_context.watchMonitor)
        connect(m_context.watchMonitor, &WatchFolderMonitor::isWatchingChanged, this, &ToolbarSection::refresh);
    // The first refresh sets the initial state before any signal arrives.
    refresh();
}

void ToolbarSection::refresh()
{
    const OrganizerEngine *engine = m_context.engine;
    const qsizetype groups = engine->duplicateGroups().size();
    // A badge appears only for one or more duplicate groups, for example "3" for three. With zero
    // groups there is no badge and DUPES is disabled.
    m_dupes->setCount(groups > 0 ? std::optional<QString>(QString::number(groups)) : std::nullopt);
    m_dupes->setEnabled(groups > 0);
    // STATS is enabled once the last run's statistics counted at least one file.
    m_stats->setEnabled(engine->libraryStats().totalFiles != 0);
    // Running, having no source and an estimate already under way each disable ESTIMATE.
    m_estimate->setEnabled(!engine->isRunning() && !m_context.sources->entries().isEmpty()
                           && !m_context.runs->isEstimating());
    m_csv->setEnabled(!engine->previewRows().isEmpty());
    m_undo->setEnabled(!engine->isRunning());
    // A missing monitor counts as not watching.
    const bool watching = m_context.watchMonitor && m_context.watchMonitor->isWatching();
    m_watch->setSymbol(watching ? QStringLiteral("eye.fill") : QStringLiteral("eye"));
    m_watch->setTint(watching ? std::optional<QColor>(Color(QStringLiteral("F5C518"))) : std::nullopt);
    // The filled, tinted eye shows watching only visually, so the state is also given as the
    // accessible description.
    m_watch->setAccessibleDescription(watching ? tr("watching") : QString());
}

void ToolbarSection::exportPlanCSV()
{
    DesktopSeams::FileRequest request;
    request.nameFilter = tr("CSV files (*.csv)");
    request.suggestedName = suggestedCsvName();
    request.startFolder = m_context.sources->exportFolder();
    // An empty path means the dialog was cancelled: nothing is written and no signal is emitted.
    const QString path = DesktopSeams::chooseSaveFile(window(), request);
    if (path.isEmpty())
        return;
    // The rows as they are now; the file is written on a worker thread.
    auto *watcher = new QFutureWatcher<bool>(this);
    // The QPointer lets the finished handler check that the section still exists before it emits.
    QPointer<ToolbarSection> self(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [self, watcher, path] {
        // deleteLater, rather than delete, because the watcher is still the sender of the signal
        // being handled.
        watcher->deleteLater();
        if (self)
            emit self->planCsvExported(path, watcher->result());
    });
    // The handler is connected before setFuture, so the result is delivered even if the job
    // finishes very quickly. The preview rows are read here on the GUI thread.
    watcher->setFuture(writePlanCsvInBackground(m_context.engine->previewRows(), path));
}
