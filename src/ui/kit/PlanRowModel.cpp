/*
 * Keeps the plan rows in a list beside a set of duplicate destinations, and computes each row's
 * duplicate flag when it is read. setRows() chooses between an incremental update and a full
 * reset. The incremental update reports rows whose action changed in place and inserts the new
 * rows. follow() feeds an engine's change signals into setRows() and setDuplicateDestinations().
 * It keeps the connections so that following another engine, or none, can drop them.
 */
#include "PlanRowModel.h"

#include "FilePlanRow.h"
#include "OrganizerEngine.h"
#include "PrintableText.h"

#include <QTextDocument>

PlanRowModel::PlanRowModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int PlanRowModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: any valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PlanRowModel::data(const QModelIndex &index, int role) const
{
    // Invalid, child or out-of-range indexes get an empty QVariant for every role.
    if (!index.isValid() || index.parent().isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const PlanRow &row = m_rows.at(index.row());
    switch (role) {
    // The text shown has its control and bidirectional characters escaped;
    // the roles hand on the stored texts exactly.
    case Qt::DisplayRole: return printableText(row.source);
    case SourceRole: return row.source;
    case RowRole: return QVariant::fromValue(row);
    case IdRole: return row.id;
    case DestinationRole: return row.destination;
    case ActionRole: return row.action;
    case ResolvedDateRole: return row.resolvedDate;
    case DecisionRole: return row.decision;
    case CameraModelRole: return row.cameraModel;
    // Exact string membership of the destination in the duplicate set.
    case IsDupRole: return m_duplicates.contains(row.destination);
    case Qt::AccessibleTextRole: return FilePlanRow::accessibleText(row, m_duplicates.contains(row.destination));
    // Escaped, so that a name that looks like markup shows as it is.
    case Qt::ToolTipRole: return Qt::convertFromPlainText(FilePlanRow::toolTipText(row), Qt::WhiteSpacePre);
    default: return {};
    }
}

QHash<int, QByteArray> PlanRowModel::roleNames() const
{
    // Keeps the default names (display and the rest) and adds one name per custom role.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(RowRole, "row");
    names.insert(IdRole, "id");
    names.insert(SourceRole, "source");
    names.insert(DestinationRole, "destination");
    names.insert(ActionRole, "action");
    names.insert(ResolvedDateRole, "resolvedDate");
    names.insert(DecisionRole, "decision");
    names.insert(CameraModelRole, "cameraModel");
    names.insert(IsDupRole, "isDup");
    names.insert(PositionRole, "position");
    return names;
}

PlanRow PlanRowModel::row(int position) const
{
    if (position < 0 || position >= m_rows.size())
        return {};
    return m_rows.at(position);
}

void PlanRowModel::appendRows(const QList<PlanRow> &rows)
{
    if (rows.isEmpty())
        return;
    // Example: 3 rows shown and 2 appended gives beginInsertRows(root, 3, 4).
    const int first = int(m_rows.size());
    beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
    m_rows.append(rows);
    endInsertRows();
}

void PlanRowModel::setRows(const QList<PlanRow> &rows)
{
    // Continues only when the new list is at least as long and every shown row keeps its id at its
    // position. Shown [a, b] and new [a, b, c] continue; new [a, c, d] or [a] reset the model.
    bool continues = rows.size() >= m_rows.size();
    for (qsizetype i = 0; continues && i < m_rows.size(); ++i)
        continues = rows.at(i).id == m_rows.at(i).id;
    if (continues) {
        // A row shown already may have changed since (its file failed):
        // each run of changed rows is replaced in place.
        qsizetype first = -1;
        // Running one past the end (i == size) flushes a run that reaches the last row. Example:
        // actions changing at rows 1 and 2 of 4 give one dataChanged(1, 2).
        for (qsizetype i = 0; i <= m_rows.size(); ++i) {
            // Only the action is compared; a row that differs only in other fields is not
            // replaced.
            const bool changed = i < m_rows.size() && rows.at(i).action != m_rows.at(i).action;
            if (changed) {
                m_rows[i] = rows.at(i);
                if (first < 0)
                    first = i;
            } else if (first >= 0) {
                emit dataChanged(index(int(first)), index(int(i) - 1));
                first = -1;
            }
        }
        // Only the rows beyond those shown; an empty remainder makes appendRows() return at once.
        appendRows(rows.mid(m_rows.size()));
        return;
    }
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

void PlanRowModel::clear()
{
    // An empty model skips the reset, so views see no signal.
    if (m_rows.isEmpty())
        return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void PlanRowModel::setDuplicateDestinations(const QSet<QString> &paths)
{
    // An equal set changes no flag, so no signal is sent.
    if (m_duplicates == paths)
        return;
    m_duplicates = paths;
    // Any row's flag may have flipped, so the whole range is reported.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {IsDupRole});
}

bool PlanRowModel::isDuplicate(int position) const
{
    return position >= 0 && position < m_rows.size() && m_duplicates.contains(m_rows.at(position).destination);
}

OrganizerEngine *PlanRowModel::followed() const
{
    return m_followed;
}

void PlanRowModel::follow(OrganizerEngine *engine)
{
    // Returns only when the same live engine is followed, or when nothing is followed and no
    // connections remain. After the engine is destroyed, the QPointer reads null, so
    // follow(nullptr) still drops the stale connections.
    if (engine == m_followed && (engine || m_followConnections.isEmpty()))
        return;
    for (const QMetaObject::Connection &connection : std::as_const(m_followConnections))
        disconnect(connection);
    m_followConnections.clear();
    m_followed = engine;
    if (!engine)
        return;
    // Synced once now, before the connections, so the model starts with the engine's current
    // state.
    setRows(engine->previewRows());
    setDuplicateDestinations(engine->duplicateDestPaths());
    // The model is the context of each connection, so these connections end when the model is
    // destroyed.
    m_followConnections = {
        connect(engine, &OrganizerEngine::previewRowsChanged, this, [this, engine] { setRows(engine->previewRows()); }),
        connect(engine, &OrganizerEngine::duplicateDestPathsChanged, this,
                [this, engine] { setDuplicateDestinations(engine->duplicateDestPaths()); }),
    };
}
