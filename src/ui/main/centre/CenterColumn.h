#pragma once
// The centre column: the run buttons on top, then a scroll area (no platform
// scroll bars) holding the summary with the naming-style panel, the file plan
// and the "Progress" panel, with the custom scroll indicator beside it. The
// indicator follows the visible height, the content height and the scroll
// offset as they change. The column works out whether a run can start.

#include "WindowContext.h"

#include <QWidget>

class FilePlanPanel;
class IndicatedScrollArea;
class NamingStylePanel;
class ProgressPanel;
class QScrollArea;
class RunActionBar;
class ScrollIndicator;
class SummarySection;

class CenterColumn : public QWidget
{
    Q_OBJECT
public:
    // A first source, a destination and at least one kind of file included.
    static bool canRun(const QString &firstSourcePath, const QString &destPath, bool includeImages,
                       bool includeVideos, bool includeOther);
    // The same for the window's settings and sources, and never while the
    // destination is one of the sources: whether a run (a dry run too) can
    // be started now.
    static bool canRun(const WindowContext &context);

    explicit CenterColumn(const WindowContext &context, QWidget *parent = nullptr);

    bool canRun() const;

    RunActionBar *runActionBar() const { return m_actionBar; }
    SummarySection *summarySection() const { return m_summary; }
    NamingStylePanel *namingStylePanel() const { return m_naming; }
    FilePlanPanel *filePlanPanel() const { return m_filePlan; }
    ProgressPanel *progressPanel() const { return m_progress; }
    QScrollArea *scrollArea() const;
    ScrollIndicator *scrollIndicator() const;

    qreal centerScrollOffset() const;
    qreal centerContentHeight() const;
    qreal centerContainerHeight() const;

public slots:
    // Re-reads whether a run can start and hands it to the run buttons.
    void refresh();

private:
    QWidget *buildScrollContent();

    WindowContext m_context;
    RunActionBar *m_actionBar;
    SummarySection *m_summary;
    NamingStylePanel *m_naming;
    FilePlanPanel *m_filePlan;
    ProgressPanel *m_progress;
    IndicatedScrollArea *m_scroll;
};
