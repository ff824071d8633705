#include "PlanPreviewModel.h"

namespace {

const QString dateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Walks rows in order and tells for each whether it begins a new event.
class EventGapWalk
{
public:
    explicit EventGapWalk(double gapHours, std::optional<QDateTime> previous = std::nullopt)
        : m_gapSeconds(gapHours * 3600.0)
        , m_previous(std::move(previous))
    {
    }

    bool step(const QString &resolvedDate)
    {
        const QDateTime current = QDateTime::fromString(resolvedDate, dateFormat);
        if (!current.isValid())
            return false;
        const bool starts = m_previous && double(m_previous->secsTo(current)) > m_gapSeconds;
        m_previous = current;
        return starts;
    }

    const std::optional<QDateTime> &previous() const { return m_previous; }

private:
    double m_gapSeconds;
    std::optional<QDateTime> m_previous;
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
