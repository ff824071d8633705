#pragma once
// The activity log as a list model: a mirror of the engine's published log
// lines, narrowed by the log filter. It follows the engine batch by batch:
// the new lines that pass the filter are inserted at the end and, once the
// engine keeps only its newest 5,000 lines, the oldest rows are removed, so
// a view over it never rebuilds for a batch. GUI thread only.

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>

#include <optional>

class OrganizerEngine;

// The tabs of the log: every line, the errors and warnings, or the moved
// (and, in a dry run, planned) files.
enum class LogFilter { all, errors, moved };

// "ALL", "ERRORS", "MOVED": the tab labels and the filter's text values.
QString logFilterText(LogFilter filter);
// The filter of exactly one of those texts (case-sensitive); nothing otherwise.
std::optional<LogFilter> logFilterFromText(const QString &text);
// Whether a line stands under the filter: errors are the lines beginning with
// "✗" or "⚠", moved files those beginning with "✓" or "[DRY]". Here and in
// the colours below a line's mark is read after its leading spaces.
bool logFilterShows(LogFilter filter, const QString &line);

// A line's text colour, first match wins: red for "✗…"; green for "✓…",
// "Copied…" or "Moved…"; amber for "⚠…" or a line containing "Dup" or
// "dup:"; the primary text colour otherwise.
QColor logLineColor(const QString &line);
// The colour of a line's marker bar: the same rules without the "dup:" test,
// and the border colour for the rest.
QColor logLineMarkerColor(const QString &line);

class ActivityLogModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        MarkerColorRole = Qt::UserRole + 1, // QColor of the marker bar
    };

    explicit ActivityLogModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // DisplayRole and AccessibleTextRole: the line verbatim; ForegroundRole:
    // its text colour; MarkerColorRole: its marker colour.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    LogFilter filter() const { return m_filter; }
    // Shows the lines under `filter` (the list is rebuilt once).
    void setFilter(LogFilter filter);

    // Every line, in the order written (the engine's whole log).
    const QStringList &allLines() const { return m_all; }
    // The lines shown, one per row.
    const QStringList &shownLines() const { return m_shown; }
    const QString &line(int row) const { return m_shown.at(row); }

    // Mirrors the engine's log now and on every change for as long as it
    // lives; follow(nullptr) stops (the lines shown stay).
    void follow(OrganizerEngine *engine);

    // A height worked out for a row at a width, kept until the row goes or
    // the width changes; -1 when none is kept. For the painting delegate.
    int cachedHeight(int row, int width) const;
    void cacheHeight(int row, int width, int height) const;

signals:
    // A batch of new lines reached the log (whether or not any is shown).
    void linesAppended(qsizetype count);

private:
    void reset(const QStringList &lines);
    void dropOldest(qsizetype count);
    void append(const QStringList &lines);

    QStringList m_all;
    QStringList m_shown;
    LogFilter m_filter = LogFilter::all;
    mutable QList<int> m_heights; // per shown row; -1 unknown
    mutable int m_heightWidth = -1;
    QPointer<OrganizerEngine> m_engine;
    QList<QMetaObject::Connection> m_connections;
};
