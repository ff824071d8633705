#pragma once
// The plan rows of the main window's preview: the kit's plan-row model plus,
// for each row, whether it begins a new shooting event. A row begins one when
// its resolved date lies strictly more than 4 hours after the last row before
// it whose date could be read; rows whose date cannot be read neither begin
// nor end an event, and the first row never begins one. Appended rows are
// checked as they arrive, so a run's stream of rows costs one step per row.

#include "PlanRowModel.h"

#include <QSet>

#include <optional>

class PlanPreviewModel : public PlanRowModel
{
    Q_OBJECT
public:
    static constexpr double eventGapHours = 4.0;
    enum Role {
        EventStartRole = PositionRole + 1, // bool: the NEW EVENT divider stands above the row
    };

    // The positions of `rows` that begin a new event for a gap of `gapHours`
    // (dates "yyyy-MM-dd HH:mm:ss", told apart as the clock times they are).
    static QSet<int> newEventRowIndexes(const QList<PlanRow> &rows, double gapHours);

    explicit PlanPreviewModel(QObject *parent = nullptr);

    bool isEventStart(int position) const;
    // Prefixes the row's spoken text with "New event" where it begins one.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    void recompute();
    void extend(int first);

    QList<bool> m_eventStarts;
    std::optional<qint64> m_lastDate; // seconds on the clock, see EventGapWalk
};
