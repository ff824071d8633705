#pragma once
// The file plan preview of the centre column: what the current or last run
// decided for each file. The header holds the title, the row count (or, once
// the engine had to leave rows out, the cap notice) and POP OUT, which asks
// for the plan window; below the column headers the engine's plan rows, a
// NEW EVENT divider above each row that begins a new shooting event and
// duplicates flagged. Clicking a row opens the file inspector over the
// window. With no rows it says that a run is building the plan, or offers the
// dry run (ready once a source and a destination are chosen). Rows made
// by a dry run before the sources, destination, naming style or kinds of
// file changed stand under a notice "Settings changed — run Dry Run again"
// (while a dry run can be started) until the next run.

#include "Records.h"
#include "WindowContext.h"

#include <QPointer>
#include <QWidget>

class EXIFViewerSheet;
class FilePlanList;
class FlatButton;
class PlanPreviewModel;
class QLabel;
class QStackedWidget;

class FilePlanPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int bodyHeight = 360;

    explicit FilePlanPanel(const WindowContext &context, QWidget *parent = nullptr);

    PlanPreviewModel *model() const { return m_model; }
    FilePlanList *list() const { return m_list; }
    QLabel *countLabel() const { return m_count; }
    QWidget *capNotice() const { return m_cap; }
    // The notice over rows that belong to changed settings.
    QWidget *staleNotice() const { return m_stale; }
    QLabel *staleNoticeText() const { return m_staleText; }
    QLabel *capLabel() const { return m_capText; }
    FlatButton *popOutButton() const { return m_popOut; }
    FlatButton *promptButton() const { return m_prompt; }
    // The headings over the rows' columns.
    QWidget *columnHeadings() const { return m_columnHeadings; }
    // The page shown below the column headers: the idle empty state, the
    // building state or the list.
    QWidget *currentBody() const;
    QWidget *idlePage() const { return m_idle; }
    QWidget *buildingPage() const { return m_building; }
    // The open inspector, if any.
    EXIFViewerSheet *inspector() const;

    // Whether the dry run can be offered: a first source and a destination.
    bool promptReady() const;

    void popOutFilePlan();
    // Opens the file inspector for `row` (nothing while one is open).
    void inspectPlanRow(const PlanRow &row);

public slots:
    void refresh();

signals:
    // POP OUT: the window opens the plan window.
    void popOutRequested();

private:
    QWidget *buildHeader();
    QWidget *buildStaleNotice();
    QWidget *buildColumnHeaders();
    QWidget *buildBody();
    QWidget *buildIdlePage();
    QWidget *buildBuildingPage();

    WindowContext m_context;
    PlanPreviewModel *m_model;
    QLabel *m_count = nullptr;
    QWidget *m_cap = nullptr;
    QLabel *m_capText = nullptr;
    QLabel *m_staleText = nullptr;
    QWidget *m_stale = nullptr;
    FlatButton *m_popOut = nullptr;
    QWidget *m_columnHeadings = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_idle = nullptr;
    QWidget *m_building = nullptr;
    FlatButton *m_prompt = nullptr;
    FilePlanList *m_list = nullptr;
    QPointer<EXIFViewerSheet> m_inspector;
};
