/*
 * Fills the summary of the centre column: five stat tiles and, below them, at most one banner.
 * refresh rebuilds it all from the engine, the window state, the sources, the settings, the
 * destination space and the plan freshness whenever any of them signals. currentInputs gathers the
 * plan counts, tileValues turns them into the five texts, and either the stale-plan notice or
 * banner() picks the one message to show by a fixed order. The banner lives in a BannerSlot that
 * keeps its height while hidden, so nothing below it moves. The static helpers take plain values
 * and need no widget.
 */
#include "SummarySection.h"

#include "ByteSize.h"
#include "EngineUpdates.h"
#include "Color.h"
#include "IconRegistry.h"
#include "LowSpace.h"
#include "OrganizerEngine.h"
#include "PlanFreshness.h"
#include "RunEstimation.h"
#include "SettingsStore.h"
#include "SourceStore.h"
#include "StatCard.h"
#include "Theme.h"
#include "TileGridLayout.h"
#include "WindowState.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QEvent>
#include <QPainter>

namespace {

// The banner's frame: a faint fill and outline in its colour.
class BannerBox : public QWidget
{
public:
    using QWidget::QWidget;
    // Set by refresh before each repaint; fill and outline both take it with fixed alphas.
    QColor color;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = color, line = color;
        fill.setAlphaF(0.08f);
        line.setAlphaF(0.25f);
        p.setPen(QPen(line, 1));
        p.setBrush(fill);
        // The half-pixel inset puts the 1-pixel antialiased outline on whole pixels instead of
        // spreading it over two.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }
};

// The banner's place below the tiles, kept while no banner shows, so that
// nothing below moves when one appears. It is as tall as a banner of up to
// `reservedCharacters` characters at the current width, room for the
// integrity check's message of the largest library (taller only for a longer
// message); the banner stands at its top.
class BannerSlot : public QWidget
{
public:
    static constexpr int reservedCharacters = 64;

    BannerSlot(QWidget *banner, QLabel *text, QWidget *parent)
        : QWidget(parent)
        , m_banner(banner)
        , m_text(text)
    {
        // The slot becomes the banner's parent and places it by hand; the event filter lets it
        // hear the banner show, hide or relayout. A reparented widget is left hidden until refresh
        // calls setVisible.
        banner->setParent(this);
        banner->installEventFilter(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // isVisibleTo(this) rather than isVisible, so the answer holds even before the slot itself
        // is shown.
        const int shown = m_banner->isVisibleTo(this) ? m_banner->heightForWidth(width) : 0;
        // Never shorter than the reserved room; only a banner whose text wraps to more lines makes
        // the slot taller.
        return qMax(shown, reservedHeight(width));
    }
    // Before the first layout the width is 0, so a 600-pixel width stands in for it.
    QSize sizeHint() const override { return {0, heightForWidth(width() > 0 ? width() : 600)}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent *) override { placeBanner(); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        // Showing, hiding or relayouting the banner changes the height the slot must report, so it
        // asks its own layout again and resizes the banner to match.
        if (watched == m_banner && (type == QEvent::Show || type == QEvent::Hide || type == QEvent::LayoutRequest)) {
            updateGeometry();
            placeBanner();
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    // The banner sits at the top at full width and at its own height for that width; any reserved
    // room left over stays empty below it.
    void placeBanner() { m_banner->setGeometry(0, 0, width(), m_banner->heightForWidth(width())); }
    int reservedHeight(int width) const
    {
        const QMargins box = m_banner->layout()->contentsMargins();
        // The width left for the text: the slot width minus the banner's left and right margins,
        // the 11-pixel icon set in refresh and the row spacing. It is at least 1, so the division
        // below never divides by zero.
        const int room = qMax(1, width - box.left() - box.right() - 11 - m_banner->layout()->spacing());
        const QFontMetrics metrics(m_text->font());
        // Estimates lines as 64 widths of 'M' over the room, rounded up and held to 1–2: an
        // 8-pixel 'M' gives 512, which takes (512 + 399) / 400 = 2 lines in 400 pixels of room and
        // 1 line in 600.
        const int lines = qBound(1, (metrics.horizontalAdvance(QLatin1Char('M')) * reservedCharacters + room - 1) / room, 2);
        // A wrapped label takes a pixel or two more than its lines.
        return box.top() + box.bottom() + lines * metrics.lineSpacing() + 4;
    }

    QWidget *m_banner;
    QLabel *m_text;
};

// cleanPath drops "." and ".." parts and doubled separators; the loop then strips any trailing
// slash left over, but keeps a lone "/".
QString cleaned(const QString &path)
{
    QString clean = QDir::cleanPath(path);
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    return clean;
}

} // namespace

// Only while running: the ETA is whatever follows the first "ETA " in the status text, so "Copying
// 3 of 10, ETA 2m" gives "2m"; no marker gives nothing.
std::optional<QString> SummarySection::etaText(bool isRunning, const QString &statusText)
{
    if (!isRunning)
        return std::nullopt;
    const qsizetype at = statusText.indexOf(QLatin1String("ETA "));
    if (at < 0)
        return std::nullopt;
    return statusText.mid(at + 4);
}

// Compares paths only after cleaning, so "/a/b/" and "/a/./b" both equal "/a/b". Case and symbolic
// links play no part. An empty source list or an empty destination never counts as the same
// folder.
bool SummarySection::destinationIsSource(const QStringList &sourcePaths, const QString &destPath)
{
    if (sourcePaths.isEmpty() || destPath.isEmpty())
        return false;
    const QString dest = cleaned(destPath);
    for (const QString &source : sourcePaths) {
        if (cleaned(source) == dest)
            return true;
    }
    return false;
}

// Returns five texts in tile order (files, size, time, skipped, duplicates), each "—" when
// unknown. While running with an estimate, files reads rows over estimated files: 120 rows of 480
// gives "120 / 480".
QStringList SummarySection::tileValues(const Inputs &in, QString *timeLabel)
{
    const QString dash = QStringLiteral("—");
    QString files = dash;
    if (in.isRunning && in.estimate)
        files = QString::number(in.planRows) + QStringLiteral(" / ") + QString::number(in.estimate->fileCount);
    else if (in.isRunning)
        files = QString::number(in.planRows);
    else if (in.estimate)
        files = QString::number(in.estimate->fileCount);
    const QString size = in.estimate ? formatBytesDecimal(in.estimate->totalBytes) : dash;
    QString time = dash;
    // A running ETA comes before the estimate; without either the time stays a dash.
    if (const auto eta = etaText(in.isRunning, in.statusText))
        time = *eta;
    else if (in.estimate)
        time = formatEstimate(in.estimate->estimatedSeconds);
    // The label depends on running alone, so a run whose status has no ETA shows the estimate
    // under "ETA".
    if (timeLabel)
        *timeLabel = in.isRunning ? QStringLiteral("ETA") : QStringLiteral("Est. time");
    // Skipped shows 0 once a plan has rows and none are skipped; duplicates show a dash for zero
    // too.
    const QString skipped = in.planRows > 0 ? QString::number(in.skippedRows) : dash;
    const QString duplicates = in.duplicates > 0 ? QString::number(in.duplicates) : dash;
    return {files, size, time, skipped, duplicates};
}

// Returns at most one banner, the first that applies in this order: same folder, too little space,
// unwritable destination, unwritten preview plan, read-only source, unreadable files, suspected
// corrupt files, failures beyond verification, verification failures, low space, anything passed
// over or noted, then the green integrity pass; if none applies there is no banner.
std::optional<SummarySection::Banner> SummarySection::banner(bool sameFolder, const IntegrityReport &report,
                                                             qint64 verifyFailures, qint64 failedCount,
                                                             const std::optional<QString> &lowSpace,
                                                             bool lastRunCancelled, qint64 notSortedCount,
                                                             const QString &runNote)
{
    const QColor red = Color(QStringLiteral("FF4444"));
    const QColor orange = Color(QStringLiteral("FF8C00"));
    // What the run passed over or left undone, in one amber banner.
    const auto passedOverBanner = [&] {
        QStringList said;
        if (notSortedCount >= 1)
            said.append(QString::number(notSortedCount)
                        + QStringLiteral(" file(s) passed over, not sorted — the log names each and why."));
        if (!runNote.isEmpty())
            said.append(runNote.left(1).toUpper() + runNote.mid(1) + QLatin1Char('.'));
        return Banner{QStringLiteral("exclamationmark.triangle.fill"), orange, said.join(QLatin1Char(' '))};
    };
    if (sameFolder)
        return Banner{QStringLiteral("exclamationmark.triangle.fill"), red,
                      QStringLiteral("Source and destination are the same folder.")};
    if (report.insufficientSpace)
        return Banner{QStringLiteral("externaldrive.badge.exclamationmark"), red,
                      QStringLiteral("Not enough free space at the destination for the files of this run.")};
    // Nothing could be placed: said before anything the sources show.
    if (!report.unwritableDestination.isEmpty())
        return Banner{QStringLiteral("lock.fill"), red,
                      QStringLiteral("The destination cannot be written: ") + report.unwritableDestination};
    // A dry run whose plan could not be written (its destination not
    // there): the cause of that is what the run has to say, before
    // anything the sources show.
    if (runNote.contains(QLatin1String("preview plan not written")))
        return passedOverBanner();
    if (report.readOnlySource)
        return Banner{QStringLiteral("lock.fill"), orange,
                      QStringLiteral("The source volume is read-only: originals cannot be moved off it.")};
    if (!report.unreadableFiles.isEmpty())
        return Banner{QStringLiteral("exclamationmark.shield.fill"), red,
                      QString::number(report.unreadableFiles.size())
                          + QStringLiteral(" unreadable file(s) detected. Check the log for details.")};
    if (!report.suspectedCorrupt.isEmpty())
        return Banner{QStringLiteral("exclamationmark.triangle.fill"), orange,
                      QString::number(report.suspectedCorrupt.size())
                          + QStringLiteral(" suspected corrupt file(s) (zero bytes). Check log.")};
    // Failures other than verification (copies, moves, unreadable items)
    // are counted with it; the verification banner tells only of itself.
    if (failedCount > verifyFailures)
        return Banner{QStringLiteral("xmark.circle.fill"), red,
                      QString::number(failedCount) + QStringLiteral(" file(s) failed. Check the log for details.")};
    if (verifyFailures >= 1)
        return Banner{QStringLiteral("xmark.shield.fill"), red,
                      QString::number(verifyFailures)
                          + QStringLiteral(" copy verification failure(s) — source files were kept safe.")};
    if (lowSpace)
        return Banner{QStringLiteral("externaldrive.badge.exclamationmark"), Color(QStringLiteral("F5C518")),
                      *lowSpace};
    // Something passed over or left undone: never the green of a clean run.
    if (notSortedCount >= 1 || !runNote.isEmpty())
        return passedOverBanner();
    // A cancelled run never gets the green banner. checked is the smaller of the files scanned and
    // integritySampleSize, so a library smaller than the sample reports all of its files as read.
    if (report.totalScanned >= 1 && !lastRunCancelled) {
        const qint64 checked = std::min<qint64>(report.totalScanned, integritySampleSize);
        return Banner{QStringLiteral("checkmark.shield.fill"), Color(QStringLiteral("3D8B5E")),
                      QStringLiteral("Integrity check passed: the first %1 of %2 files were read.")
                          .arg(checked)
                          .arg(report.totalScanned)};
    }
    return std::nullopt;
}

// An empty text falls back to PlanFreshness's own stale message.
SummarySection::Banner SummarySection::staleBanner(const QString &text)
{
    return Banner{QStringLiteral("arrow.triangle.2.circlepath"), Color(QStringLiteral("FF8C00")),
                  text.isEmpty() ? PlanFreshness::staleText() : text};
}

SummarySection::SummarySection(const WindowContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_banner(new BannerBox(this))
    , m_bannerIcon(new QLabel(m_banner))
    , m_bannerText(new QLabel(m_banner))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // One row of five where the column is wide enough, else three and two.
    auto *tiles = new TileGridLayout(5, 6, 6);
    const QStringList labels{QStringLiteral("Total files"), QStringLiteral("Total size"), QStringLiteral("Est. time"),
                             QStringLiteral("Skipped"), QStringLiteral("Duplicates")};
    for (int i = 0; i < labels.size(); ++i) {
        // Only the first tile, the file count, has its figure in the accent.
        auto *card = new StatCard(QStringLiteral("—"), labels.at(i), this,
                                  i == 0 ? StatCard::Figure::accent : StatCard::Figure::plain);
        m_tiles.append(card);
        tiles->addWidget(card);
    }
    column->addLayout(tiles);

    auto *row = new QHBoxLayout(m_banner);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(8);
    row->addWidget(m_bannerIcon);
    m_bannerText->setTextFormat(Qt::PlainText);
    m_bannerText->setFont(Theme::monoBody());
    m_bannerText->setWordWrap(true);
    row->addWidget(m_bannerText, 1);
    // The banner is never put in the column itself; the slot takes it as a child and stands in its
    // place.
    column->addWidget(new BannerSlot(m_banner, m_bannerText, this));

    OrganizerEngine *engine = context.engine;
    // Every source that can change a tile or the banner leads to the same full refresh, which
    // reads everything anew, so the order of the signals does not matter.
    for (auto signal : {&OrganizerEngine::previewRowsChanged, &OrganizerEngine::duplicateDestPathsChanged,
                        &OrganizerEngine::integrityReportChanged})
        connect(engine, signal, this, &SummarySection::refresh);
    connect(engine, &OrganizerEngine::isRunningChanged, this, &SummarySection::refresh);
    connect(engine, &OrganizerEngine::statusTextChanged, this, &SummarySection::refresh);
    connect(engine, &OrganizerEngine::verifyFailuresChanged, this, &SummarySection::refresh);
    connect(engine, &OrganizerEngine::failedCountChanged, this, &SummarySection::refresh);
    connect(engine, &OrganizerEngine::runPhaseChanged, this, &SummarySection::refresh);
    connect(engine, &OrganizerEngine::shownRunUndoneChanged, this, &SummarySection::refresh);
    connect(engine, &OrganizerEngine::notSortedCountChanged, this, &SummarySection::refresh);
    connect(context.state, &WindowState::estimateChanged, this, &SummarySection::refresh);
    // space and freshness may be null; refresh checks for them as well, reading a missing one as
    // no warning and no staleness.
    if (context.space)
        connect(context.space, &DestinationSpace::changed, this, &SummarySection::refresh);
    connect(context.sources, &SourceStore::changed, this, &SummarySection::refresh);
    if (context.freshness)
        connect(context.freshness, &PlanFreshness::changed, this, &SummarySection::refresh);
    // Only a change of the destination path matters here; other keys are ignored.
    connect(context.settings, &SettingsStore::changed, this, [this](const QString &key) {
        if (key == SettingsStore::key(Setting::destPath))
            refresh();
    });
    refresh();
}

SummarySection::Inputs SummarySection::currentInputs() const
{
    const OrganizerEngine *engine = m_context.engine;
    Inputs in;
    in.isRunning = engine->isRunning();
    in.estimate = m_context.state->estimate();
    const QList<PlanRow> rows = engine->previewRows();
    // Files, as the estimate counts them: the rows of sidecars that go with
    // their photos are not among them.
    for (const PlanRow &row : rows) {
        if (isSidecarDecision(row.decision))
            continue;
        ++in.planRows;
        // A row counts as skipped when its action text begins with "SKIP".
        if (row.action.startsWith(QLatin1String("SKIP")))
            ++in.skippedRows;
    }
    in.statusText = engine->statusText();
    // Counts the duplicated destination paths listed by the engine.
    in.duplicates = engine->duplicateDestPaths().size();
    return in;
}

void SummarySection::refresh()
{
    QString timeLabel;
    const QStringList values = tileValues(currentInputs(), &timeLabel);
    const PlanFreshness *freshness = m_context.freshness;
    const bool planStale = freshness && freshness->planStale();
    const bool estimateStale = freshness && freshness->estimateStale();
    for (int i = 0; i < m_tiles.size(); ++i) {
        m_tiles.at(i)->setValue(values.at(i));
        m_tiles.at(i)->setAccessibleName(m_tiles.at(i)->label() + QStringLiteral(": ") + values.at(i));
        // Total files, size and time come from the estimate, the rest from the plan.
        m_tiles.at(i)->setStale(i < 3 ? estimateStale : planStale);
    }
    // Tile 2 is the time tile; its label switches between "ETA" and "Est. time" with tileValues.
    m_tiles.at(2)->setLabel(timeLabel);

    const OrganizerEngine *engine = m_context.engine;
    QStringList sourcePaths;
    for (const SourceEntry &entry : m_context.sources->entries())
        sourcePaths.append(entry.path);
    const QString dest = m_context.settings->textValue(Setting::destPath);
    // A cancelled phase counts only once the engine has stopped.
    const bool cancelled = !engine->isRunning() && engine->runPhase() == OrganizerEngine::RunPhase::cancelled;
    const std::optional<QString> lowSpace =
        m_context.space ? m_context.space->warning(m_context.state->estimate()) : std::nullopt;
    const bool sameFolder = destinationIsSource(sourcePaths, dest);
    const QString notice = freshness ? freshness->noticeText() : QString();
    // A freshness notice takes the banner's place over every other message except the same-folder
    // warning.
    const auto shown = !sameFolder && !notice.isEmpty()
        ? std::optional<Banner>(staleBanner(notice))
        : banner(sameFolder, engine->integrityReport(), engine->verifyFailures(), engine->failedCount(), lowSpace,
                 cancelled, engine->isRunning() ? 0 : engine->notSortedCount(), engine->runNote());
    // This show or hide reaches the slot's event filter, which resizes the slot and the banner.
    m_banner->setVisible(shown.has_value());
    if (!shown)
        return;
    // m_banner is built as a BannerBox, whose paintEvent reads this colour.
    static_cast<BannerBox *>(m_banner)->color = shown->color;
    m_bannerIcon->setPixmap(IconRegistry::pixmap(shown->symbol, 11, shown->color, devicePixelRatioF()));
    m_bannerText->setText(shown->message);
    m_bannerText->setAccessibleName(shown->message);
    Theme::setTextColor(m_bannerText, shown->color);
    // Setting the colour field alone does not repaint, so the frame is updated here.
    m_banner->update();
}
