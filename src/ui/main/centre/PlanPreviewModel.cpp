#include "PlanPreviewModel.h"

#include <QDate>
#include <QTime>

namespace {

// The seconds of a resolved date ("yyyy-MM-dd HH:mm:ss") on the clock it was
// read from, counted without a time zone: a gap is the one the clocks show,
// and no local-time conversion is made. Those take a lock that the whole
// process shares, and during a run the pool's threads hold it so often that
// the GUI thread, stepping through a batch of new rows, stood still for a
// tenth of a second and more.
std::optional<qint64> clockSeconds(const QString &resolvedDate)
{
    static constexpr char pattern[] = "dddd-dd-dd dd:dd:dd";
    if (resolvedDate.size() != qsizetype(sizeof pattern - 1))
        return std::nullopt;
    int fields[6] = {};
    int field = 0;
    for (qsizetype i = 0; i < resolvedDate.size(); ++i) {
        const char16_t c = resolvedDate.at(i).unicode();
        if (pattern[i] != 'd') {
            if (c != char16_t(pattern[i]))
                return std::nullopt;
            ++field;
        } else if (c < u'0' || c > u'9') {
            return std::nullopt;
        } else {
            fields[field] = fields[field] * 10 + int(c - u'0');
        }
    }
    const QDate date(fields[0], fields[1], fields[2]);
    const QTime time(fields[3], fields[4], fields[5]);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return date.toJulianDay() * 86400 + time.msecsSinceStartOfDay() / 1000;
}

// Walks rows in order and tells for each whether it begins a new event.
class EventGapWalk
{
public:
    explicit EventGapWalk(double gapHours, std::optional<qint64> previous = std::nullopt)
        : m_gapSeconds(gapHours * 3600.0)
        , m_hasPrevious(previous.has_value())
        , m_previous(previous.value_or(0))
    {
    }

    bool step(const QString &resolvedDate)
    {
        const std::optional<qint64> current = clockSeconds(resolvedDate);
        if (!current)
            return false;
        const bool starts = m_hasPrevious && double(*current - m_previous) > m_gapSeconds;
        m_hasPrevious = true;
        m_previous = *current;
        return starts;
    }

    std::optional<qint64> previous() const { return m_hasPrevious ? std::optional<qint64>(m_previous) : std::nullopt; }

private:
    double m_gapSeconds;
    bool m_hasPrevious;
    qint64 m_previous;
};

} // namespace

QSet<int> PlanPreviewModel::newEventRowIndexes(const QList<PlanRow> &rows, double gapHours)
{
    QSet<int> starts;
    EventGapWalk walk(gapHours);
    for (int i = 0; i < rows.size(); ++i) {
        if (walk.step(rows.at(i).resolvedDate) && i > 0)
            starts.insert(i);
    }
    return starts;
}

PlanPreviewModel::PlanPreviewModel(QObject *parent)
    : PlanRowModel(parent)
{
    // Connected before any view, so the flags are in place when views ask.
    connect(this, &QAbstractItemModel::modelReset, this, &PlanPreviewModel::recompute);
    connect(this, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int) { extend(first); });
}

void PlanPreviewModel::recompute()
{
    m_eventStarts.clear();
    m_lastDate.reset();
    extend(0);
}

void PlanPreviewModel::extend(int first)
{
    // Rows are only ever appended; anything else starts over.
    if (first != m_eventStarts.size()) {
        recompute();
        return;
    }
    EventGapWalk walk(eventGapHours, m_lastDate);
    const QList<PlanRow> &all = rows();
    for (qsizetype i = first; i < all.size(); ++i)
        m_eventStarts.append(walk.step(all.at(i).resolvedDate));
    m_lastDate = walk.previous();
}

bool PlanPreviewModel::isEventStart(int position) const
{
    return position >= 0 && position < m_eventStarts.size() && m_eventStarts.at(position);
}

QVariant PlanPreviewModel::data(const QModelIndex &index, int role) const
{
    if (role == EventStartRole)
        return isEventStart(index.row());
    const QVariant value = PlanRowModel::data(index, role);
    if (role == Qt::AccessibleTextRole && isEventStart(index.row()))
        return tr("New event") + QStringLiteral(", ") + value.toString();
    return value;
}
