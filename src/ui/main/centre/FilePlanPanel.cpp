/*
 * Builds the file plan panel as one column: a header, a stale-plan notice, the column headings
 * between dividers, and a fixed-height stacked body. The header holds the title, a file count or
 * cap notice, and POP OUT. The body switches between an idle page, a "Building plan…" page and the
 * plan list. A single refresh() recomputes every visible part from the engine, the model, the run
 * controller and the freshness tracker. It runs at construction and on each engine, source or
 * freshness signal, and on destination changes. ColumnHeadings follows the list's row delegate, so
 * the headings sit over the row columns even when narrow rows stack their columns onto several
 * lines. A row click opens at most one inspector sheet at a time.
 */
#include "FilePlanPanel.h"

#include "EngineUpdates.h"

#include "Color.h"
#include "CountedNoun.h"
#include "EXIFViewerSheet.h"
#include "ElidedLabel.h"
#include "FilePlanList.h"
#include "FilePlanRow.h"
#include "FlatButton.h"
#include "IconRegistry.h"
#include "FileInfoSection.h"
#include "OrganizerEngine.h"
#include "PanelParts.h"
#include "PlanFreshness.h"
#include "PlanPreviewModel.h"
#include "PlanPreviewRow.h"
#include "RunController.h"
#include "SettingsStore.h"
#include "SourceStore.h"
#include "SymbolImage.h"
#include "ThumbnailCache.h"
#include "Theme.h"
#include "WrapRowLayout.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>

namespace {

// A body page on the window background: a faint symbol and a bold line,
// centred; `column` receives the page's column, whose last item is the
// stretch below, for more items.
QWidget *emptyStatePage(const QString &symbol, int size, const QString &title, int spacing,
                        QVBoxLayout **column = nullptr)
{
    // The layout runs stretch, symbol, title, stretch. Callers that insert at count() - 1
    // therefore land above the bottom stretch and stay centred with the rest.
    QWidget *page = filledWith(new QWidget, Theme::background());
    auto *items = new QVBoxLayout(page);
    items->setSpacing(spacing);
    items->addStretch(1);
    items->addWidget(new SymbolImage(symbol, size, withAlpha(Theme::textSecondary(), 0.5f), page), 0,
                     Qt::AlignHCenter);
    items->addWidget(plainLabel(title, Theme::mono(13, Theme::bold), Theme::textSecondary()), 0, Qt::AlignHCenter);
    items->addStretch(1);
    if (column)
        *column = items;
    return page;
}

// The column headings, each over its column of the rows below: the rows'
// columns share the width by what the rows hold, and the rows are narrower
// by the list's scroll bar while it shows.
class ColumnHeadings : public QWidget
{
public:
    explicit ColumnHeadings(QWidget *parent)
        : QWidget(parent)
    {
        // The cells are kept in this order: Source, Destination, Camera, Action, Date resolved. In
        // placeCells, cell i sits over column i + 1 of FilePlanRow::columnRects, so the first
        // column rect gets no heading.
        for (const QString &text : {FilePlanPanel::tr("Source"), FilePlanPanel::tr("Destination"),
                                    FilePlanPanel::tr("Camera"), FilePlanPanel::tr("Action"),
                                    FilePlanPanel::tr("Date resolved")}) {
            // A narrow column ends its heading with an ellipsis.
            auto *cell = new ElidedLabel(text.toUpper(), this, Qt::ElideRight);
            cell->setFont(Theme::mono(10, Theme::regular, 1.5));
            Theme::setTextColor(cell, Theme::textPrimary());
            m_cells.append(cell);
        }
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    void follow(FilePlanList *list)
    {
        m_list = list;
        // The action and camera columns are never narrower than their
        // headings, nor is the destination while the rows keep one line
        // (wide badges such as "SKIP (already sorted)" once squeezed it).
        const QFontMetrics heading(m_cells.first()->font());
        // The floors are passed in the order action (cell 3), camera (cell 2), destination (cell
        // 1). Each one is the heading's advance in the heading font plus one pixel.
        list->rowDelegate()->setColumnFloor({heading.horizontalAdvance(m_cells.at(3)->text()) + 1,
                                             heading.horizontalAdvance(m_cells.at(2)->text()) + 1,
                                             heading.horizontalAdvance(m_cells.at(1)->text()) + 1});
        // Headings are re-placed when the rows' content changes the column split. They are also
        // re-placed when the scroll bar's range changes, because a scroll bar that appears or
        // vanishes changes the row width.
        connect(list, &FilePlanList::columnContentChanged, this, &ColumnHeadings::placeCells);
        connect(list->verticalScrollBar(), &QScrollBar::rangeChanged, this, &ColumnHeadings::placeCells);
    }
    QSize sizeHint() const override
    {
        // Eight pixels above and below the lines, with lineGap between them. For example, two
        // lines of 14 px cells give 2*14 + 1*4 + 16 = 48.
        return {0, m_lines * m_cells.first()->sizeHint().height() + (m_lines - 1) * lineGap + 16};
    }
    // The minimum equals the hint, so the layout never squeezes stacked heading lines together.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *) override { placeCells(); }

private:
    void placeCells()
    {
        int rowWidth = width();
        // A maximum above zero means the list scrolls and its scroll bar is showing. The rows are
        // then narrower by the style's scroll bar extent.
        if (m_list && m_list->verticalScrollBar()->maximum() > 0)
            rowWidth -= m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list);
        // Before follow() has run there is no list, and default column content is used.
        const FilePlanRow::ColumnContent content =
            m_list ? m_list->rowDelegate()->columnContent() : FilePlanRow::ColumnContent();
        const QList<QRect> columns = FilePlanRow::columnRects(QRect(0, 0, rowWidth, FilePlanRow::rowHeight()), content);
        // Rows too narrow for one line stack their columns: so do the
        // headings, a line for each line of the rows.
        QList<int> tops;
        for (qsizetype i = 1; i < columns.size(); ++i) {
            if (!tops.contains(columns.at(i).top()))
                tops.append(columns.at(i).top());
        }
        std::sort(tops.begin(), tops.end());
        const int cellHeight = m_cells.first()->sizeHint().height();
        for (qsizetype i = 0; i < m_cells.size(); ++i) {
            const QRect column = columns.at(i + 1);
            const int line = int(tops.indexOf(column.top()));
            m_cells.at(i)->setGeometry(column.left(), 8 + line * (cellHeight + lineGap), column.width(), cellHeight);
        }
        // updateGeometry is only called when the line count changes. That makes the layout re-read
        // sizeHint without relayouting on every resize.
        if (m_lines != tops.size()) {
            m_lines = int(tops.size());
            updateGeometry();
        }
    }

    static constexpr int lineGap = 4;
    QList<ElidedLabel *> m_cells;
    FilePlanList *m_list = nullptr;
    int m_lines = 1;
};

} // namespace

FilePlanPanel::FilePlanPanel(const WindowContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_model(new PlanPreviewModel(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(buildStaleNotice());
    column->addWidget(dividerLine());
    column->addWidget(buildColumnHeaders());
    column->addWidget(dividerLine());
    column->addWidget(buildBody());
    column->addStretch(1);

    // The model follows the engine, and refresh reads the row count from the model.
    m_model->follow(context.engine);
    OrganizerEngine *engine = context.engine;
    // Any engine change that alters the rows, the cap, the scanned total or the running state
    // re-runs refresh.
    connect(engine, &OrganizerEngine::previewRowsChanged, this, &FilePlanPanel::refresh);
    connect(engine, &OrganizerEngine::previewRowsCappedChanged, this, &FilePlanPanel::refresh);
    connect(engine, &OrganizerEngine::totalFilesScannedChanged, this, &FilePlanPanel::refresh);
    connect(engine, &OrganizerEngine::isRunningChanged, this, &FilePlanPanel::refresh);
    // An undo puts files back where they were: thumbnails that failed while
    // a file was away are read again.
    connect(engine, &OrganizerEngine::shownRunUndoneChanged, this, [this](bool undone) {
        // Only an undo clears the thumbnail cache. A redo (false) keeps it.
        if (undone)
            m_list->rowDelegate()->cache().clear();
    });
    connect(context.sources, &SourceStore::changed, this, &FilePlanPanel::refresh);
    // The freshness tracker is optional. Without one the stale notice never shows (see refresh).
    if (context.freshness)
        connect(context.freshness, &PlanFreshness::changed, this, &FilePlanPanel::refresh);
    // Among settings only the destination matters here, because it feeds promptReady and the
    // prompt's colours.
    connect(context.settings, &SettingsStore::changed, this, [this](const QString &key) {
        if (key == SettingsStore::key(Setting::destPath))
            refresh();
    });
    refresh();
}

QWidget *FilePlanPanel::buildHeader()
{
    auto *header = filledWith(new QWidget(this), Theme::panel());
    header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The count and POP OUT go onto a line of their own in a narrow column.
    auto *row = new WrapRowLayout(10, 6, header);
    row->setContentsMargins(20, 10, 20, 10);
    row->addWidget(plainLabel(tr("FILE PLAN PREVIEW"), Theme::mono(10, Theme::regular, 2), Theme::textSecondary()));
    row->addStretch();

    m_count = plainLabel(QString(), Theme::monoSmall(), Theme::textSecondary());
    row->addWidget(m_count);

    // The cap notice and the count share the header row. refresh shows exactly one of them.
    const QColor capColor = Color(QStringLiteral("F5C518"));
    m_cap = new QWidget(header);
    auto *cap = new QHBoxLayout(m_cap);
    cap->setContentsMargins(0, 0, 0, 0);
    cap->setSpacing(4);
    cap->addWidget(new SymbolImage(QStringLiteral("exclamationmark.triangle.fill"), 9, capColor, m_cap));
    m_capText = plainLabel(QString(), Theme::monoSmall(), capColor);
    cap->addWidget(m_capText);
    row->addWidget(m_cap);

    m_popOut = new FlatButton(tr("POP OUT"), header);
    m_popOut->setFont(Theme::mono(10, Theme::regular, 1));
    m_popOut->setPadding(8, 4);
    m_popOut->setIconSize(QSize(10, 10));
    connect(m_popOut, &FlatButton::clicked, this, &FilePlanPanel::popOutFilePlan);
    row->addWidget(m_popOut);
    return header;
}

QWidget *FilePlanPanel::buildStaleNotice()
{
    const QColor warning = Color(QStringLiteral("FF8C00"));
    m_stale = filledWith(new QWidget(this), Color(QStringLiteral("1A0F00")));
    m_stale->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(m_stale);
    row->setContentsMargins(20, 6, 20, 6);
    row->setSpacing(6);
    row->addWidget(new SymbolImage(QStringLiteral("exclamationmark.triangle.fill"), 9, warning, m_stale));
    m_staleText = plainLabel(PlanFreshness::staleText(), Theme::mono(10, Theme::bold), warning);
    m_staleText->setAccessibleName(PlanFreshness::staleText());
    row->addWidget(m_staleText);
    row->addStretch(1);
    // The notice starts hidden. Only refresh shows it, and only over existing rows.
    m_stale->hide();
    return m_stale;
}

QWidget *FilePlanPanel::buildColumnHeaders()
{
    m_columnHeadings = filledWith(new ColumnHeadings(this), Theme::panel());
    return m_columnHeadings;
}

QWidget *FilePlanPanel::buildBody()
{
    m_body = new QStackedWidget(this);
    // The fixed height keeps the panel the same size whichever page is current, so the column
    // below does not jump.
    m_body->setFixedHeight(bodyHeight);
    m_idle = buildIdlePage();
    m_building = buildBuildingPage();
    m_body->addWidget(m_idle);
    m_body->addWidget(m_building);

    m_list = new FilePlanList(m_body);
    // Rows are asked for their own sizes rather than all sharing the first row's size.
    m_list->setUniformItemSizes(false);
    // The list's own row delegate is wrapped by a PlanPreviewRow, which is then installed as the
    // list's item delegate.
    m_list->setItemDelegate(new PlanPreviewRow(m_list->rowDelegate(), m_list));
    m_list->setModel(m_model);
    m_list->setAccessibleName(tr("File plan preview"));
    connect(m_list, &FilePlanList::rowTapped, this, [this](const PlanRow &row) { inspectPlanRow(row); });
    // The cast relies on m_columnHeadings holding the ColumnHeadings made in buildColumnHeaders.
    // The constructor must therefore build the headings before the body.
    static_cast<ColumnHeadings *>(m_columnHeadings)->follow(m_list);
    m_body->addWidget(m_list);
    return m_body;
}

QWidget *FilePlanPanel::buildIdlePage()
{
    QVBoxLayout *column = nullptr;
    QWidget *page = emptyStatePage(QStringLiteral("doc.text.magnifyingglass"), 36, tr("No preview yet"), 12, &column);
    QLabel *hint = plainLabel(tr("Run Dry Run to see exactly where every photo will go — source path, destination "
                                 "path, and camera model for each file."),
                              Theme::mono(11), Theme::textDim());
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignHCenter);
    hint->setMaximumWidth(340);
    hint->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Centred in a row of its own, at most 340 wide, so its height follows
    // its own width.
    auto *hintRow = new QHBoxLayout;
    hintRow->addStretch(0);
    hintRow->addWidget(hint, 1);
    hintRow->addStretch(0);
    // Inserted before the trailing stretch so the hint stays in the centred group.
    column->insertLayout(column->count() - 1, hintRow);

    m_prompt = new FlatButton(tr("◉ Run Dry Run to preview"), page);
    m_prompt->setAccessibleName(tr("Run Dry Run to preview"));
    m_prompt->setFont(Theme::mono(11, Theme::bold, 0.3));
    m_prompt->setPadding(14, 8);
    // Re-checks readiness at click time, and opens the dry-run sheet only when a source and a
    // destination are set.
    connect(m_prompt, &FlatButton::clicked, this, [this] {
        if (promptReady())
            m_context.runs->setDryRunSheetShown(true);
    });
    column->insertWidget(column->count() - 1, m_prompt, 0, Qt::AlignHCenter);
    return page;
}

QWidget *FilePlanPanel::buildBuildingPage()
{
    return emptyStatePage(QStringLiteral("arrow.triangle.2.circlepath"), 28, tr("Building plan…"), 8);
}

EXIFViewerSheet *FilePlanPanel::inspector() const { return m_inspector; }

QWidget *FilePlanPanel::currentBody() const { return m_body->currentWidget(); }

bool FilePlanPanel::promptReady() const { return m_context.runs->hasSourceAndDestination(); }

void FilePlanPanel::popOutFilePlan() { emit popOutRequested(); }

void FilePlanPanel::inspectPlanRow(const PlanRow &row)
{
    // QPointer becomes null once the sheet is destroyed. Until then further row taps are ignored,
    // so only one inspector is ever open from here.
    if (m_inspector)
        return;
    m_inspector = inspectorSheet(row, 420, this);
    m_inspector->open();
}

void FilePlanPanel::refresh()
{
    const OrganizerEngine *engine = m_context.engine;
    // The row count comes from the model, while the sidecar count below comes from the engine's
    // previewRows.
    const qsizetype rows = m_model->rowCount();
    const bool hasRows = rows > 0;

    const bool capped = engine->previewRowsCapped();
    m_cap->setVisible(capped);
    m_count->setVisible(!capped);
    // The cap text is set even while hidden, so it already carries the engine's scanned total when
    // the cap turns on.
    m_capText->setText(tr("Showing 5,000 of %1 — full plan in CSV").arg(engine->totalFilesScanned()));
    // The sidecars that go with their photos have rows of their own; they
    // are said apart, as the estimate counts them apart from the files.
    const QList<PlanRow> planRows = engine->previewRows();
    // For example, 12 rows of which 2 are sidecars give the count for 10 "file" followed by " + "
    // and the count for 2 "sidecar". With no sidecars only the file count is shown.
    const qsizetype sidecars = std::count_if(planRows.cbegin(), planRows.cend(),
                                             [](const PlanRow &row) { return isSidecarDecision(row.decision); });
    QString count = countedNoun(rows - sidecars, QStringLiteral("file"));
    if (sidecars > 0)
        count += QStringLiteral(" + ") + countedNoun(sidecars, QStringLiteral("sidecar"));
    m_count->setText(count);

    // With no rows, POP OUT is disabled and drawn in secondary text and border colours. Its
    // tooltip then points to a dry run instead.
    const QColor popColor = hasRows ? Theme::accent() : Theme::textSecondary();
    m_popOut->setEnabled(hasRows);
    m_popOut->setIcon(IconRegistry::icon(QStringLiteral("arrow.up.forward.app"), 10, popColor));
    m_popOut->setColors(popColor, Theme::inset(), hasRows ? withAlpha(Theme::accent(), 0.3f) : Theme::border());
    m_popOut->setToolTip(hasRows ? tr("Open file plan in separate window")
                                 : tr("Run a Dry Run first to populate the file plan"));

    const bool ready = promptReady();
    m_prompt->setEnabled(ready);
    if (ready)
        m_prompt->setColors(Theme::accent(), Theme::accentTint(), withAlpha(Theme::accent(), 0.5f));
    else
        m_prompt->setColors(Theme::textSecondary(), Qt::transparent, Theme::borderStrong());

    // The notice needs rows and a tracker that reports the plan stale. Its text and accessible
    // name are re-read on each refresh.
    const bool stale = hasRows && m_context.freshness && m_context.freshness->planStale();
    if (stale) {
        m_staleText->setText(m_context.freshness->noticeText());
        m_staleText->setAccessibleName(m_staleText->text());
    }
    m_stale->setVisible(stale);
    // Rows win. Otherwise the building page shows while the engine runs, and the idle page with
    // the dry-run prompt shows while it does not.
    if (hasRows)
        m_body->setCurrentWidget(m_list);
    else
        m_body->setCurrentWidget(engine->isRunning() ? m_building : m_idle);
}
