#pragma once
// The toolbar at the top of the right column: two rows of three buttons.
// DUPES (with the number of duplicate groups as a badge) opens the duplicate
// viewer, STATS the library statistics, ESTIMATE forecasts a run of the
// current sources, CSV exports the file plan, UNDO opens the undo sheet and
// WATCH the watch-folder sheet (its eye filled and tinted while a watch is
// on). A button that cannot act is dimmed and disabled; UNDO while the engine
// runs too, since an undo then would be refused.
//
// The plan CSV is written off the GUI thread by the engine's plan CSV writer
// (fields with a comma, a double quote or a line break quoted, inner quotes
// doubled); a cancelled save dialog or a failed write leaves no message.

#include "Records.h"
#include "WindowContext.h"

#include <QAbstractButton>
#include <QColor>
#include <QFuture>
#include <QWidget>

#include <optional>

class WatchFolderMonitor;

// One toolbar button: a symbol, the caption and an optional badge in a
// rounded box, drawn dim while disabled. Assistive technology sees a push
// button named by its caption; the badge is its description.
class ToolbarButton : public QAbstractButton
{
    Q_OBJECT
public:
    ToolbarButton(const QString &symbol, const QString &caption, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    // Nothing: no badge.
    std::optional<QString> count() const { return m_count; }
    void setCount(const std::optional<QString> &count);
    // The colour of symbol and caption while enabled; nothing for the default.
    std::optional<QColor> tint() const { return m_tint; }
    void setTint(const std::optional<QColor> &tint);
    // The colour symbol and caption are drawn in now.
    QColor foreground() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    std::optional<QString> m_count;
    std::optional<QColor> m_tint;
};

class ToolbarSection : public QWidget
{
    Q_OBJECT
public:
    // The file name the save dialog suggests.
    static QString suggestedCsvName() { return QStringLiteral("brindell_plan.csv"); }
    // Writes the plan CSV of `rows` to `path` on a worker thread; the future
    // tells whether the file was written.
    static QFuture<bool> writePlanCsvInBackground(const QList<PlanRow> &rows, const QString &path);

    explicit ToolbarSection(const WindowContext &context, QWidget *parent = nullptr);

    ToolbarButton *dupesButton() const { return m_dupes; }
    ToolbarButton *statsButton() const { return m_stats; }
    ToolbarButton *estimateButton() const { return m_estimate; }
    ToolbarButton *csvButton() const { return m_csv; }
    ToolbarButton *undoButton() const { return m_undo; }
    ToolbarButton *watchButton() const { return m_watch; }

    // CSV: asks where to save and writes the plan there off the GUI thread.
    void exportPlanCSV();

public slots:
    void refresh();

signals:
    // A plan CSV export has ended (written or not; for tests).
    void planCsvExported(const QString &path, bool written);

private:
    void followMonitor();

    WindowContext m_context;
    ToolbarButton *m_dupes;
    ToolbarButton *m_stats;
    ToolbarButton *m_estimate;
    ToolbarButton *m_csv;
    ToolbarButton *m_undo;
    ToolbarButton *m_watch;
};
