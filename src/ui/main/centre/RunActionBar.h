#pragma once
// The run buttons at the top of the centre column: "Dry Run — Preview" (opens
// the dry-run confirmation) and "Sort Photos" (Ctrl+R; prepares a real run),
// both enabled only while a run can start and the engine is idle, and the
// hint line under them.

#include "WindowContext.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class RunActionButton;

class RunActionBar : public QWidget
{
    Q_OBJECT
public:
    explicit RunActionBar(const WindowContext &context, QWidget *parent = nullptr);

    bool canRun() const { return m_canRun; }
    void setCanRun(bool canRun);

    RunActionButton *dryRunButton() const { return m_dryRun; }
    RunActionButton *sortButton() const { return m_sort; }
    QLabel *hint() const { return m_hint; }

public slots:
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    WindowContext m_context;
    bool m_canRun = false;
    RunActionButton *m_dryRun;
    RunActionButton *m_sort;
    QLabel *m_hint;
    // The run button last pressed, until the sheet it opened closes (its
    // run may not start: the sheet was cancelled), and the one whose run is
    // going on: only a run this window starts from that sheet, never an
    // undo or a watch's run that comes later.
    QPointer<RunActionButton> m_startedBy;
    QPointer<RunActionButton> m_runStarted;
    bool m_wasRunning = false;
};
