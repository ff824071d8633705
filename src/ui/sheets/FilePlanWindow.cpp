/*
 * Shows the engine's plan rows as a searchable, filterable list inside a header, an optional stale
 * notice, a collapsible facet panel, column headings and a footer. Engine change signals go
 * through a 100 ms single-shot timer into refreshRows(), which recomputes the facets and the
 * filtered rows, feeds the model and then calls refreshChrome(). refreshChrome() derives every
 * label, chip, colour and the shown page from m_state, m_filtered and the engine. Search edits
 * take a shorter path that only refilters and redraws the chrome. Facet edits and clears go
 * through refreshRows().
 */
#include "FilePlanWindow.h"

#include "Color.h"
#include "EXIFViewerSheet.h"
#include "FlatButton.h"
#include "IconRegistry.h"
#include "FileInfoSection.h"
#include "OrganizerEngine.h"
#include "PlanFilterPanel.h"
#include "PlanRowModel.h"
#include "PlanWindowList.h"
#include "SymbolImage.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// How long engine changes are gathered before one redraw, so at most about ten refreshes a second
// happen during a run.
constexpr int refreshDelayMs = 100;
// Indexes of the stacked content pages, in the order buildContent() adds them.
enum Page { noPlanPage, noMatchesPage, listPage };

// A one-pixel horizontal divider filled with the given hex colour.
QWidget *rule(const char *hex)
{
    auto *line = filledWith(new QWidget, Color(QLatin1StringView(hex)));
    line->setFixedHeight(1);
    return line;
}

// A centred placeholder: stretches above and below keep the symbol, the message and the optional
// extra widget in the middle of the page.
QWidget *emptyState(const QString &symbol, int size, int spacing, const QString &message, QWidget *extra = nullptr)
{
    auto *state = new QWidget;
    auto *column = new QVBoxLayout(state);
    column->setSpacing(spacing);
    column->addStretch(1);
    column->addWidget(new SymbolImage(symbol, size, Color(QStringLiteral("2A2A2A"))), 0, Qt::AlignHCenter);
    column->addWidget(inspectorLabel(message, Theme::mono(12), Color(QStringLiteral("707068"))), 0, Qt::AlignHCenter);
    if (extra)
        column->addWidget(extra, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return state;
}

// True when any log line reports a written preview plan. Scanning from the newest line reaches a
// recent report soonest.
bool wroteCsv(const QStringList &logLines)
{
    // Returns at the first match, so the order changes only how quickly the answer is found, not
    // the answer.
    for (auto it = logLines.crbegin(); it != logLines.crend(); ++it) {
        if (it->startsWith(QLatin1StringView("Preview plan written: ")))
            return true;
    }
    return false;
}

} // namespace

// The column headings, each over its cell of the rows below; the rows are
// narrower than the headings by the list's scroll bar.
class PlanColumnHeadings : public QWidget
{
public:
    // The five labels are placed by place(), not by a layout, so they line up with the delegate's
    // cells.
    PlanColumnHeadings()
    {
        filledWith(this, Color(QStringLiteral("0F0F0F")));
        setFixedHeight(32);
        for (const char *text : {"SOURCE", "DESTINATION", "CAMERA", "ACTION", "DATE RESOLVED"}) {
            QLabel *label = inspectorLabel(QLatin1StringView(text), Theme::mono(9, Theme::heavy, 1.5),
                                           Color(QStringLiteral("909088")));
            label->setParent(this);
            m_cells.append(label);
        }
    }

    // Both setters re-place the labels at once, because either value shifts every cell.
    void setScrollBarWidth(int width)
    {
        m_scrollBar = width;
        place();
    }
    void setActionWidth(int width)
    {
        m_action = width;
        place();
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    void place()
    {
        // Uses the delegate's own cell geometry over the width minus the scroll bar, clamped at
        // zero, so the headings match the painted rows pixel for pixel.
        const QList<QRect> cells =
            PlanWindowRowDelegate::cellRects(0, 0, qMax(0, width() - m_scrollBar), height(), m_action);
        // Heading i goes over cell i + 1: the first cell rect gets no heading.
        for (qsizetype i = 0; i < m_cells.size(); ++i)
            m_cells.at(i)->setGeometry(cells.at(i + 1).left(), 0, cells.at(i + 1).width(), height());
    }

    QList<QLabel *> m_cells;
    int m_scrollBar = 0;
    // Starts at the delegate's default action width until the list reports its own.
    int m_action = PlanWindowRowDelegate::actionW;
};

// With a null engine, nothing is connected and the window shows the no-plan page.
FilePlanWindow::FilePlanWindow(OrganizerEngine *engine, QWidget *parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_refreshTimer(new QTimer(this))
    , m_model(new PlanRowModel(this))
{
    filledWith(this, Theme::background());
    // Single-shot and not restarted while running: the first change in a burst fixes when the
    // redraw happens, and later changes in the burst join it.
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(refreshDelayMs);
    connect(m_refreshTimer, &QTimer::timeout, this, &FilePlanWindow::refreshRows);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(rule("1E1E1E"));
    column->addWidget(buildStaleNotice());
    m_panel = new PlanFilterPanel;
    m_panel->hide();
    connect(m_panel, &PlanFilterPanel::valueToggled, this,
            [this](PlanFilterPanel::Facet facet, const QString &value) { toggleFacetValue(int(facet), value); });
    connect(m_panel, &PlanFilterPanel::facetCleared, this,
            [this](PlanFilterPanel::Facet facet) { clearFacet(int(facet)); });
    column->addWidget(m_panel);
    m_panelRule = rule("1E1E1E");
    m_panelRule->hide();
    column->addWidget(m_panelRule);
    // buildColumnHeader() must run before buildContent(), which sizes m_headings from the list.
    column->addWidget(buildColumnHeader());
    column->addWidget(rule("1E1E1E"));
    column->addWidget(buildContent(), 1);
    column->addWidget(buildFooter());

    // All five signals only schedule a refresh, so a burst of them still yields one refreshRows().
    if (m_engine) {
        connect(m_engine, &OrganizerEngine::previewRowsChanged, this, &FilePlanWindow::scheduleRefresh);
        connect(m_engine, &OrganizerEngine::previewRowsCappedChanged, this, &FilePlanWindow::scheduleRefresh);
        connect(m_engine, &OrganizerEngine::totalFilesScannedChanged, this, &FilePlanWindow::scheduleRefresh);
        connect(m_engine, &OrganizerEngine::duplicateDestPathsChanged, this, &FilePlanWindow::scheduleRefresh);
        connect(m_engine, &OrganizerEngine::logLinesChanged, this, &FilePlanWindow::scheduleRefresh);
    }
    // Fills the count, pages and footer the first time; every widget above must already exist.
    refreshRows();
}

QWidget *FilePlanWindow::buildHeader()
{
    auto *bar = filledWith(new QWidget, Theme::panel());
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(12);

    auto *title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(new SymbolImage(QStringLiteral("doc.text.magnifyingglass"), 13, Theme::accent()));
    title->addWidget(inspectorLabel(QStringLiteral("FILE PLAN PREVIEW"), Theme::mono(13, Theme::heavy, 1.5),
                                    Color(QStringLiteral("E8E8E0"))));
    // Left empty here; refreshChrome() writes the "· shown of total" text.
    m_count = inspectorLabel(QString(), Theme::mono(11), Color(QStringLiteral("909088")));
    m_count->setObjectName(QStringLiteral("titleCount"));
    title->addWidget(m_count);
    row->addLayout(title);
    row->addStretch(1);

    auto *field = filledWith(new QWidget, Theme::panel());
    field->setObjectName(QStringLiteral("searchField"));
    field->setStyleSheet(QStringLiteral("#searchField { border: 1px solid #3A3A38; border-radius: 6px; }"));
    auto *fieldRow = new QHBoxLayout(field);
    fieldRow->setContentsMargins(12, 7, 12, 7);
    fieldRow->setSpacing(7);
    fieldRow->addWidget(new SymbolImage(QStringLiteral("magnifyingglass"), 13, Color(QStringLiteral("909088"))));
    m_search = new QLineEdit;
    m_search->setPlaceholderText(QStringLiteral("Search…"));
    m_search->setAccessibleName(QStringLiteral("Search"));
    m_search->setFont(Theme::mono(12));
    m_search->setFrame(false);
    m_search->setFixedWidth(170);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: #E8E8E0; }"));
    // Every edit of the field, including programmatic ones, lands in setSearchText().
    connect(m_search, &QLineEdit::textChanged, this, &FilePlanWindow::setSearchText);
    fieldRow->addWidget(m_search);
    // Hidden by refreshChrome() while the search text is empty.
    m_clearSearch = new FlatButton(field, FlatButton::Kind::Quiet);
    m_clearSearch->setIcon(IconRegistry::icon(QStringLiteral("xmark.circle.fill"), 12, Color(QStringLiteral("909088"))));
    m_clearSearch->setIconSize(QSize(12, 12));
    m_clearSearch->setPadding(0, 0);
    m_clearSearch->setAccessibleName(QStringLiteral("Clear search"));
    connect(m_clearSearch, &FlatButton::clicked, this, &FilePlanWindow::clearSearch);
    fieldRow->addWidget(m_clearSearch);
    row->addWidget(field);

    m_filterButton = new FlatButton(QStringLiteral("FILTER"), bar, FlatButton::Kind::Secondary);
    m_filterButton->setObjectName(QStringLiteral("filterButton"));
    m_filterButton->setLabelFont(12, Theme::heavy);
    m_filterButton->setPadding(14, 7);
    m_filterButton->setIconSize(QSize(14, 14));
    connect(m_filterButton, &FlatButton::clicked, this, &FilePlanWindow::toggleFilterPanel);
    row->addWidget(m_filterButton);

    m_clearAll = new FlatButton(bar, FlatButton::Kind::Quiet);
    m_clearAll->setObjectName(QStringLiteral("clearAllFilters"));
    m_clearAll->setIcon(IconRegistry::icon(QStringLiteral("xmark.circle.fill"), 14, Color(QStringLiteral("FF4444"))));
    m_clearAll->setIconSize(QSize(14, 14));
    m_clearAll->setPadding(0, 0);
    m_clearAll->setToolTip(QStringLiteral("Clear all filters"));
    m_clearAll->setAccessibleName(QStringLiteral("Clear all filters"));
    connect(m_clearAll, &FlatButton::clicked, this, &FilePlanWindow::clearAllFilters);
    row->addWidget(m_clearAll);

    m_dupChip = inspectorLabel(QString(), Theme::mono(9, Theme::heavy, 1), Color(QStringLiteral("FF8C42")));
    m_dupChip->setObjectName(QStringLiteral("dupChip"));
    m_dupChip->setStyleSheet(QStringLiteral(
        "QLabel { background: #2A1500; border: 1px solid rgba(255,140,66,102); border-radius: 3px; padding: 4px 8px; }"));
    row->addWidget(m_dupChip);
    return bar;
}

QWidget *FilePlanWindow::buildStaleNotice()
{
    const QColor warning = Color(QStringLiteral("FF8C00"));
    m_stale = filledWith(new QWidget, Color(QStringLiteral("1A0F00")));
    m_stale->setObjectName(QStringLiteral("staleNotice"));
    // A fixed height keeps the notice one line tall when it appears above the list.
    m_stale->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(m_stale);
    row->setContentsMargins(20, 6, 20, 6);
    row->setSpacing(6);
    row->addWidget(new SymbolImage(QStringLiteral("exclamationmark.triangle.fill"), 9, warning));
    m_staleLabel = inspectorLabel(QString(), Theme::mono(10, Theme::bold), warning);
    row->addWidget(m_staleLabel);
    row->addStretch(1);
    m_stale->hide();
    return m_stale;
}

void FilePlanWindow::setStaleNotice(const QString &text)
{
    // An unchanged text returns early, so repeated calls from the application cost no redraw.
    if (text == m_staleText)
        return;
    m_staleText = text;
    m_staleLabel->setText(text);
    m_staleLabel->setAccessibleName(text);
    refreshChrome();
}

// Uses isHidden() rather than isVisible(), so the answer reflects the notice itself even while the
// window is not on screen.
bool FilePlanWindow::staleNoticeShown() const { return !m_stale->isHidden(); }

QWidget *FilePlanWindow::buildColumnHeader()
{
    m_headings = new PlanColumnHeadings;
    return m_headings;
}

QWidget *FilePlanWindow::buildContent()
{
    // Pages are added in Page order: the no-plan state, the no-match state with its clear button,
    // then the list.
    m_content = new QStackedWidget;
    m_content->addWidget(emptyState(QStringLiteral("doc.text.magnifyingglass"), 36, 10,
                                    QStringLiteral("Run a dry run or start a sort to see the file plan.")));
    auto *clear = new FlatButton(QStringLiteral("Clear filters"), nullptr, FlatButton::Kind::Quiet);
    clear->setObjectName(QStringLiteral("clearFiltersEmpty"));
    clear->setLabelFont(11, Theme::regular);
    clear->setColors(Theme::accent(), Qt::transparent, Qt::transparent);
    connect(clear, &FlatButton::clicked, this, &FilePlanWindow::clearAllFilters);
    m_content->addWidget(emptyState(QStringLiteral("line.3.horizontal.decrease.circle"), 32, 8,
                                    QStringLiteral("No files match the active filters."), clear));
    // The list shares m_model, so refreshRows() updates it by feeding the model alone.
    m_list = new PlanWindowList(m_model);
    connect(m_list, &PlanWindowList::rowClicked, this, &FilePlanWindow::inspectRow);
    // Over the list's scroll bar: the rows end where it begins.
    m_headings->setScrollBarWidth(m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list));
    m_headings->setActionWidth(m_list->rowDelegate()->actionWidth());
    // Keeps the headings' action column in step whenever the list's delegate changes width.
    connect(m_list, &PlanWindowList::actionWidthChanged, m_headings, &PlanColumnHeadings::setActionWidth);
    m_content->addWidget(m_list);
    return m_content;
}

QWidget *FilePlanWindow::buildFooter()
{
    auto *bar = filledWith(new QWidget, Theme::panel());
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 8, 20, 8);
    row->setSpacing(5);
    m_footerIcon = new SymbolImage(QStringLiteral("exclamationmark.triangle.fill"), 10, Theme::accent());
    row->addWidget(m_footerIcon);
    m_footer = inspectorLabel(QString(), Theme::mono(10), Color(QStringLiteral("707068")));
    m_footer->setObjectName(QStringLiteral("footer"));
    row->addWidget(m_footer);
    row->addStretch(1);
    return bar;
}

void FilePlanWindow::scheduleRefresh()
{
    // Does not restart a running timer, which caps the delay of the first pending change at
    // refreshDelayMs.
    if (!m_refreshTimer->isActive())
        m_refreshTimer->start();
}

void FilePlanWindow::refreshNow()
{
    // Stopping first keeps the pending timeout from running a second, redundant refresh.
    m_refreshTimer->stop();
    refreshRows();
}

void FilePlanWindow::refreshRows()
{
    const QList<PlanRow> rows = m_engine ? m_engine->previewRows() : QList<PlanRow>();
    // Facets come from all rows, not the filtered ones, so the panel keeps offering values that
    // the current filters hide.
    m_facets = planFacets(rows);
    m_filtered = ::filteredRows(rows, m_state);
    m_model->setDuplicateDestinations(m_engine ? m_engine->duplicateDestPaths() : QSet<QString>());
    m_model->setRows(m_filtered);
    m_csvWritten = m_engine && wroteCsv(m_engine->logLines());
    // A hidden panel is not fed; toggleFilterPanel() hands it the facets when it opens.
    if (m_showFilterPanel)
        m_panel->setFacets(m_facets, m_state);
    refreshChrome();
}

void FilePlanWindow::refreshChrome()
{
    // The total always counts every engine row, so searching and filtering change only the shown
    // number; for example, 3 matches of 10 rows read "· 3 of 10".
    const qint64 total = m_engine ? m_engine->previewRows().size() : 0;
    const qint64 shown = m_filtered.size();
    const qsizetype active = m_state.activeFilterCount();
    m_count->setText(QStringLiteral("· ") + QString::number(shown) + QStringLiteral(" of ") + QString::number(total));
    m_clearSearch->setVisible(!m_state.searchText.isEmpty());

    m_filterButton->setText(filterButtonText(active));
    m_filterButton->setAccessibleName(filterButtonText(active));
    // Any active filter turns the button's text, icon and half-transparent border to the accent
    // colour over a dark fill.
    const QColor ink = active > 0 ? Theme::accent() : Color(QStringLiteral("E8E8E0"));
    QColor border = active > 0 ? Theme::accent() : Color(QStringLiteral("3A3A38"));
    if (active > 0)
        border.setAlphaF(0.5f);
    m_filterButton->setColors(ink, active > 0 ? Color(QStringLiteral("1C1A00")) : Theme::panel(), border);
    m_filterButton->setIcon(IconRegistry::icon(m_showFilterPanel ? QStringLiteral("line.3.horizontal.decrease.circle.fill")
                                                                 : QStringLiteral("line.3.horizontal.decrease.circle"),
                                               14, ink));
    // The clear-all button shows only while at least one filter is active.
    m_clearAll->setVisible(active >= 1);

    const qsizetype dups = m_engine ? m_engine->duplicateDestPaths().size() : 0;
    m_dupChip->setText(QString::number(dups) + QStringLiteral(" DUP"));
    m_dupChip->setVisible(dups > 0);

    // The stale notice needs both a text and at least one row; with an empty plan it stays hidden.
    m_stale->setVisible(total > 0 && !m_staleText.isEmpty());
    // An empty plan wins over filtering: total 0 gives the no-plan page, rows present but shown 0
    // gives the no-match page, otherwise the list.
    m_content->setCurrentIndex(total == 0 ? noPlanPage : shown == 0 ? noMatchesPage : listPage);

    // The footer kind depends on whether the engine capped its rows, the active filter count and
    // the search text; counts for both the filtered and the whole plan are passed.
    const PlanFooterKind kind =
        planFooterKind(m_engine && m_engine->previewRowsCapped(), active, m_state.searchText);
    m_footer->setText(planFooterText(kind, planCount(m_filtered),
                                     planCount(m_engine ? m_engine->previewRows() : QList<PlanRow>()),
                                     m_engine ? m_engine->totalFilesScanned() : 0, m_csvWritten));
    m_footerIcon->setVisible(kind == PlanFooterKind::capNotice);
    // All-files text stays grey. Every other kind uses the accent colour at 0.9 alpha for the cap
    // notice and 0.8 for the rest.
    QColor footerColor = kind == PlanFooterKind::allFiles ? Color(QStringLiteral("707068")) : Theme::accent();
    if (kind != PlanFooterKind::allFiles)
        footerColor.setAlphaF(kind == PlanFooterKind::capNotice ? 0.9f : 0.8f);
    Theme::setTextColor(m_footer, footerColor);
}

void FilePlanWindow::setSearchText(const QString &text)
{
    if (m_search->text() != text)
        m_search->setText(text); // comes back here through textChanged
    // When the call came from clearSearch(), the textChanged round trip above has already applied
    // the text, so this guard stops a second refilter.
    if (m_state.searchText == text)
        return;
    m_state.searchText = text;
    // Search only refilters: facets and duplicate destinations are unchanged, so refreshRows() is
    // not needed.
    const QList<PlanRow> rows = m_engine ? m_engine->previewRows() : QList<PlanRow>();
    m_filtered = ::filteredRows(rows, m_state);
    m_model->setRows(m_filtered);
    refreshChrome();
}

void FilePlanWindow::toggleFilterPanel()
{
    m_showFilterPanel = !m_showFilterPanel;
    if (m_showFilterPanel)
        m_panel->setFacets(m_facets, m_state);
    m_panel->setVisible(m_showFilterPanel);
    m_panelRule->setVisible(m_showFilterPanel);
    refreshChrome();
}

void FilePlanWindow::toggleFacetValue(int facet, const QString &value)
{
    // Any facet number other than camera or year selects the folders set.
    QSet<QString> &selection = facet == int(PlanFilterPanel::Facet::camera) ? m_state.cameras
                               : facet == int(PlanFilterPanel::Facet::year) ? m_state.years
                                                                            : m_state.folders;
    // remove() reports whether the value was present, so a selected value is dropped and an
    // unselected one added.
    if (!selection.remove(value))
        selection.insert(value);
    refreshRows();
}

void FilePlanWindow::clearFacet(int facet)
{
    (facet == int(PlanFilterPanel::Facet::camera) ? m_state.cameras
     : facet == int(PlanFilterPanel::Facet::year) ? m_state.years
                                                  : m_state.folders)
        .clear();
    refreshRows();
}

void FilePlanWindow::clearAllFilters()
{
    // Clears the three facet selections only; the search text stays.
    m_state.cameras.clear();
    m_state.years.clear();
    m_state.folders.clear();
    refreshRows();
}

void FilePlanWindow::inspectRow(const PlanRow &row)
{
    // While a sheet is open, further clicks are ignored. The QPointer turns null once that sheet
    // is destroyed, which allows the next one.
    if (m_inspector)
        return;
    m_inspector = inspectorSheet(row, 500, this);
    m_inspector->open();
}
