#pragma once
// The activity log at the foot of the progress panel. Its header row holds
// the title, the filter tabs ALL / ERRORS / MOVED, COPY and EXPORT; below it
// a framed list 180 high shows the engine's log lines, each with its marker
// bar and colour, and a scroll indicator in place of a scroll bar. Each batch
// of new lines brings the newest shown line into view; switching tabs does
// not scroll. COPY and EXPORT take the whole log whatever tab is selected and
// are disabled while the log is empty. Lines can be selected and copied with
// the usual copy shortcut. The export is written off the GUI thread; a failed
// write is passed over silently, and the file is written whole or not at all.

#include "ActivityLogModel.h"
#include "WindowContext.h"

#include <QWidget>

class FlatButton;
class QLabel;
class QListView;
class QStackedWidget;
class ScrollIndicator;

class ActivityLogPanel : public QWidget
{
    Q_OBJECT
public:
    // "brindell_log_", the date and time (year, abbreviated month, day, hour
    // and minute in `locale`'s short form), ".txt"; a "/" of the date becomes
    // "-", so the name is one valid file name.
    static QString exportFileName(const QDateTime &when, const QLocale &locale);
    // The lines joined with "\n", without a final line break.
    static QString logText(const QStringList &lines);

    explicit ActivityLogPanel(const WindowContext &context, QWidget *parent = nullptr);

    LogFilter logFilter() const { return m_model->filter(); }
    void setLogFilter(LogFilter filter);

    ActivityLogModel *model() const { return m_model; }
    QListView *list() const { return m_list; }
    QLabel *emptyLabel() const { return m_empty; }
    const QList<FlatButton *> &filterTabs() const { return m_tabs; }
    FlatButton *copyButton() const { return m_copy; }
    FlatButton *exportButton() const { return m_export; }
    ScrollIndicator *scrollIndicator() const { return m_indicator; }

    // COPY: the whole log on the clipboard as one plain text.
    void copyLogToPasteboard();
    // EXPORT: asks for a file (the kit's save dialog) and writes the whole
    // log there as UTF-8, off the GUI thread.
    void exportLog();
    // Brings the last shown line to the bottom edge of the list.
    void scrollLogToNewest();

public slots:
    void refresh();

signals:
    // An export has been written (or failed to be); for tests.
    void exportFinished(const QString &path, bool written);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildList();
    void updateIndicator();
    void copySelectedLines();
    // Batches of lines that reach the window together (a run's end publishes
    // many at once) cost one layout of the list and one refresh: both wait
    // for the next turn of the event loop.
    void settleAfterBatch(bool scroll);

    WindowContext m_context;
    ActivityLogModel *m_model;
    QList<FlatButton *> m_tabs;
    FlatButton *m_copy = nullptr;
    FlatButton *m_export = nullptr;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_empty = nullptr;
    QListView *m_list = nullptr;
    ScrollIndicator *m_indicator = nullptr;
    bool m_settleQueued = false;
    bool m_scrollWhenSettled = false;
};
