#pragma once
// The list model behind the plan views: one entry per PlanRow, in order,
// plus the duplicate flag of each row (its destination is one of the
// duplicate destinations the caller hands in). Rows are appended as they
// arrive, so views insert only the new rows instead of rebuilding the list.

#include "Records.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QSet>

class OrganizerEngine;

class PlanRowModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        RowRole = Qt::UserRole + 1, // the whole PlanRow
        IdRole,
        SourceRole,
        DestinationRole,
        ActionRole,
        ResolvedDateRole,
        DecisionRole,
        CameraModelRole,
        IsDupRole,
        // The position used for the row's shading. This model does not
        // answer it (the row number is used); a model that places other
        // entries between rows can answer it with the row's own position.
        PositionRole,
    };

    explicit PlanRowModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<PlanRow> &rows() const { return m_rows; }
    // The row at `position`; a default row when out of range.
    PlanRow row(int position) const;

    void appendRows(const QList<PlanRow> &rows);
    // Shows `rows`. When they continue the rows shown (the same rows, then
    // more), only the new ones are inserted and a row whose action changed
    // (its file failed) is replaced in place with dataChanged; otherwise
    // the list is replaced.
    void setRows(const QList<PlanRow> &rows);
    void clear();

    const QSet<QString> &duplicateDestinations() const { return m_duplicates; }
    // Rows whose destination is exactly one of `paths` are duplicates.
    void setDuplicateDestinations(const QSet<QString> &paths);
    bool isDuplicate(int position) const;

    // Mirrors the engine's published plan rows and duplicate destinations,
    // now and on every change, for as long as both live. A model follows one
    // engine at a time: following another stops following the first, and
    // follow(nullptr) stops following (the rows shown stay).
    void follow(OrganizerEngine *engine);
    OrganizerEngine *followed() const;

private:
    QList<PlanRow> m_rows;
    QSet<QString> m_duplicates;
    QPointer<OrganizerEngine> m_followed;
    QList<QMetaObject::Connection> m_followConnections;
};
