/*
 * Keeps two lists: m_all mirrors every engine log line, and m_shown holds the lines the current
 * filter passes, one per row. m_heights runs parallel to m_shown as the row-height cache. follow
 * wires the engine's reset, drop and append signals to reset, dropOldest and append. These update
 * both lists and emit the matching model signals so views update in place. The free functions
 * classify a line by the mark after its leading spaces, both for the filter and for the colours.
 */
#include "ActivityLogModel.h"

#include "OrganizerEngine.h"
#include "Theme.h"

namespace {

const QString errorMark = QStringLiteral("✗");
const QString successMark = QStringLiteral("✓");
const QString warningMark = QStringLiteral("⚠");

// The line from its mark on: a line's mark is read after its leading spaces,
// so "  ✗ Suspected corrupt: …" under an indented list is an error too.
QStringView marked(const QString &line)
{
    qsizetype start = 0;
    // Only spaces are skipped; a tab-indented line keeps its tab and so matches no mark.
    while (start < line.size() && line.at(start) == u' ')
        ++start;
    return QStringView(line).mid(start);
}

} // namespace

QString logFilterText(LogFilter filter)
{
    switch (filter) {
    case LogFilter::all: return QStringLiteral("ALL");
    case LogFilter::errors: return QStringLiteral("ERRORS");
    case LogFilter::moved: return QStringLiteral("MOVED");
    }
    // Reached only for a value outside the enum, giving an empty text.
    return {};
}

std::optional<LogFilter> logFilterFromText(const QString &text)
{
    // Parsing goes through logFilterText, so labels and parsing share one source; "all" in lower
    // case gives nothing.
    for (LogFilter filter : {LogFilter::all, LogFilter::errors, LogFilter::moved}) {
        if (text == logFilterText(filter))
            return filter;
    }
    return std::nullopt;
}

bool logFilterShows(LogFilter filter, const QString &text)
{
    const QStringView line = marked(text);
    switch (filter) {
    case LogFilter::all: return true;
    // Warnings count as errors for the ERRORS tab.
    case LogFilter::errors: return line.startsWith(errorMark) || line.startsWith(warningMark);
    case LogFilter::moved: return line.startsWith(successMark) || line.startsWith(QLatin1StringView("[DRY]"));
    }
    return false;
}

namespace {

// The rules both colours share; nothing when none matches.
std::optional<QColor> markedColor(const QString &text)
{
    const QStringView line = marked(text);
    // Order matters: "✓ Copied … Dup" is green, because the success test runs before the "Dup"
    // test. "Dup" is searched anywhere in the line, not only at its start.
    if (line.startsWith(errorMark))
        return Theme::error();
    if (line.startsWith(successMark) || line.startsWith(QLatin1StringView("Copied"))
        || line.startsWith(QLatin1StringView("Moved")))
        return Theme::success();
    if (line.startsWith(warningMark) || line.contains(QLatin1StringView("Dup")))
        return Theme::warning();
    return std::nullopt;
}

} // namespace

QColor logLineColor(const QString &line)
{
    if (const auto color = markedColor(line))
        return *color;
    // Lower-case "dup:" does not match the case-sensitive "Dup" test above, hence its own check
    // here.
    return line.contains(QLatin1StringView("dup:")) ? Theme::warning() : Theme::textPrimary();
}

QColor logLineMarkerColor(const QString &line) { return markedColor(line).value_or(Theme::border()); }

ActivityLogModel::ActivityLogModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int ActivityLogModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant ActivityLogModel::data(const QModelIndex &index, int role) const
{
    // Rows past m_shown's end, or child indexes, give no data instead of reaching at() out of
    // range.
    if (!index.isValid() || index.parent().isValid() || index.row() >= m_shown.size())
        return {};
    const QString &text = m_shown.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return text;
    case Qt::ForegroundRole: return logLineColor(text);
    case MarkerColorRole: return logLineMarkerColor(text);
    default: return {};
    }
}

void ActivityLogModel::setFilter(LogFilter filter)
{
    // The same filter leaves everything, cached heights included, untouched; a new one refilters
    // m_all through reset.
    if (filter == m_filter)
        return;
    m_filter = filter;
    reset(m_all);
}

void ActivityLogModel::follow(OrganizerEngine *engine)
{
    // Old connections are cut first, so following a new engine, or nullptr, never leaves two
    // sources feeding the lists.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_engine = engine;
    // With no engine the current lines remain. m_engine is a QPointer, so a deleted engine reads
    // as null in the append handler.
    if (!engine)
        return;
    // The engine's current lines are loaded before connecting, so the later signals describe
    // changes relative to this snapshot.
    reset(engine->logLines());
    // A reset from the engine empties the mirror rather than re-reading it; drops and appends
    // carry only counts.
    m_connections = {
        connect(engine, &OrganizerEngine::logLinesReset, this, [this] { reset({}); }),
        connect(engine, &OrganizerEngine::logLinesDropped, this, &ActivityLogModel::dropOldest),
        connect(engine, &OrganizerEngine::logLinesAppended, this,
                [this](qsizetype count) {
                    // Guards against a signal arriving after the engine is gone.
                    if (!m_engine)
                        return;
                    const QStringList lines = m_engine->logLines();
                    // The count is capped by the engine's list, so a count of 7 against 5 lines
                    // takes all 5; the new lines are the last `taken` of that list.
                    const qsizetype taken = std::min(count, lines.size());
                    append(lines.mid(lines.size() - taken));
                    emit linesAppended(taken);
                }),
    };
}

// Rebuilds both lists inside one model reset; every height becomes -1, since rows may now hold
// different lines.
void ActivityLogModel::reset(const QStringList &lines)
{
    beginResetModel();
    m_all = lines;
    m_shown.clear();
    for (const QString &line : lines) {
        if (logFilterShows(m_filter, line))
            m_shown.append(line);
    }
    m_heights = QList<int>(m_shown.size(), -1);
    endResetModel();
}

// The engine drops its oldest lines, so the first `count` of m_all go. Only those that pass the
// filter are rows, and they are the first rows, because m_shown keeps m_all's order. If 3 of 5
// dropped lines were shown, rows 0 to 2 go with their heights.
void ActivityLogModel::dropOldest(qsizetype count)
{
    // A count beyond the mirror is capped; zero or a negative count does nothing.
    count = std::min(count, m_all.size());
    if (count <= 0)
        return;
    int shownDropped = 0;
    for (qsizetype i = 0; i < count; ++i) {
        if (logFilterShows(m_filter, m_all.at(i)))
            ++shownDropped;
    }
    m_all.remove(0, count);
    if (shownDropped == 0)
        return;
    beginRemoveRows(QModelIndex(), 0, shownDropped - 1);
    m_shown.remove(0, shownDropped);
    m_heights.remove(0, shownDropped);
    endRemoveRows();
}

// New lines go to the end of m_all. Those passing the filter are inserted after the last row with
// unknown heights; a batch with none shown emits no row signals.
void ActivityLogModel::append(const QStringList &lines)
{
    m_all.append(lines);
    QStringList shown;
    for (const QString &line : lines) {
        if (logFilterShows(m_filter, line))
            shown.append(line);
    }
    if (shown.isEmpty())
        return;
    const int first = int(m_shown.size());
    beginInsertRows(QModelIndex(), first, first + int(shown.size()) - 1);
    m_shown.append(shown);
    m_heights.resize(m_shown.size(), -1);
    endInsertRows();
}

int ActivityLogModel::cachedHeight(int row, int width) const
{
    // A height holds only for the width it was measured at; any other width, or a row out of
    // range, reads as unknown.
    if (width != m_heightWidth || row < 0 || row >= m_heights.size())
        return -1;
    return m_heights.at(row);
}

// Const so the delegate's sizeHint can fill it. The first height stored at a new width clears all
// others, since the cache serves one width at a time.
void ActivityLogModel::cacheHeight(int row, int width, int height) const
{
    if (row < 0 || row >= m_heights.size())
        return;
    if (width != m_heightWidth) {
        m_heights.fill(-1);
        m_heightWidth = width;
    }
    m_heights[row] = height;
}
