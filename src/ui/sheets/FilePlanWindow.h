#pragma once
// The root view of the plan window "File Plan Preview": the engine's plan
// rows in a list with a search field and three facet filters, the duplicate
// count, a footer, and the file inspector for any row that is clicked. It
// reads the engine and changes nothing but its own view state, which starts
// empty in every new window. The window keeps its title while shown, since
// the application closes plan windows by that title. GUI thread only.

#include "EXIFViewerSheet.h"
#include "PlanFilters.h"

#include <QPointer>
#include <QWidget>

class FlatButton;
class OrganizerEngine;
class PlanFilterPanel;
class PlanRowModel;
class PlanWindowList;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTimer;
class SymbolImage;

class PlanColumnHeadings;
class FilePlanWindow : public QWidget
{
    Q_OBJECT
public:
    explicit FilePlanWindow(OrganizerEngine *engine, QWidget *parent = nullptr);

    OrganizerEngine *engine() const { return m_engine; }

    // View state.
    const PlanFilterState &filterState() const { return m_state; }
    QString searchText() const { return m_state.searchText; }
    void setSearchText(const QString &text);
    void clearSearch() { setSearchText(QString()); }
    bool showFilterPanel() const { return m_showFilterPanel; }
    void toggleFilterPanel();
    void toggleFacetValue(int facet, const QString &value);
    void clearFacet(int facet);
    void clearAllFilters();
    // The rows shown (after the search and the filters).
    const QList<PlanRow> &filteredRows() const { return m_filtered; }
    // The open inspector, if any.
    EXIFViewerSheet *inspector() const { return m_inspector; }
    void inspectRow(const PlanRow &row);

    // The sign that the plan belongs to settings other than the main
    // window's present ones (its text, said above the rows while there are
    // rows); empty: the plan is current. The application keeps it in step.
    void setStaleNotice(const QString &text);
    QString staleNotice() const { return m_staleText; }
    // Whether the sign shows now.
    bool staleNoticeShown() const;

    // Applies pending engine changes now (they are otherwise gathered for a
    // moment so a run's stream of rows redraws the window a few times a second).
    void refreshNow();

private:
    QWidget *buildHeader();
    QWidget *buildColumnHeader();
    QWidget *buildContent();
    QWidget *buildFooter();
    QWidget *buildStaleNotice();
    void scheduleRefresh();
    void refreshRows();
    void refreshChrome();

    OrganizerEngine *m_engine;
    PlanFilterState m_state;
    bool m_showFilterPanel = false;
    QList<PlanRow> m_filtered;
    PlanFacets m_facets;
    bool m_csvWritten = false;
    QString m_staleText;
    QPointer<EXIFViewerSheet> m_inspector;

    QTimer *m_refreshTimer = nullptr;
    PlanRowModel *m_model = nullptr;
    QLabel *m_count = nullptr;
    QLineEdit *m_search = nullptr;
    FlatButton *m_clearSearch = nullptr;
    FlatButton *m_filterButton = nullptr;
    FlatButton *m_clearAll = nullptr;
    QLabel *m_dupChip = nullptr;
    QWidget *m_stale = nullptr;
    QLabel *m_staleLabel = nullptr;
    PlanFilterPanel *m_panel = nullptr;
    QWidget *m_panelRule = nullptr;
    QStackedWidget *m_content = nullptr;
    PlanWindowList *m_list = nullptr;
    PlanColumnHeadings *m_headings = nullptr;
    SymbolImage *m_footerIcon = nullptr;
    QLabel *m_footer = nullptr;
};
