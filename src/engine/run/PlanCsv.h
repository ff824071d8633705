#pragma once
// The plan CSV ("_preview_plan.csv"): UTF-8 without byte-order mark, lines
// ended by a single line feed, the header
// "source,destination,action,resolved_date,decision", then one line per
// planned file. A field that holds a comma, a double quote or a line break is
// enclosed in double quotes with its inner quotes doubled; every other field
// is written exactly as it stands. The functions may be called from any
// thread; a PlanCsvSpool is used by one thread at a time (the run's).

#include "DestinationWrite.h"
#include "Records.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryFile>

#include <memory>
#include <optional>

// One field as written into a line of the plan CSV.
QString planCsvField(const QString &field);
// One line (with its line feed) for a plan row; its id, camera and decision
// log are not written.
QByteArray planCsvLine(const PlanRow &row);
// The header line with its line feed.
QByteArray planCsvHeader();

// Writes the header and `rows` to `path` atomically, replacing an existing
// file. True when the file was written. Logs nothing.
bool writePlanCSV(const QList<PlanRow> &rows, const QString &path);

// Collects every planned row of a run without keeping the rows in memory:
// the lines go to a temporary file outside the destination (or, when no
// temporary file can be made, to memory) and reach the destination only when
// commit() is called, so a cancelled dry run leaves nothing behind.
class PlanCsvSpool
{
public:
    PlanCsvSpool();
    ~PlanCsvSpool();
    PlanCsvSpool(const PlanCsvSpool &) = delete;
    PlanCsvSpool &operator=(const PlanCsvSpool &) = delete;

    void add(const PlanRow &row);
    qint64 rowCount() const { return m_rows; }
    // Writes the header and every added row into `folder` under `name` as
    // DestinationWrite.h says: a regular file of that name is replaced;
    // anything else there (a link, a pipe) is left alone and the plan goes
    // under "name_2.csv" ... (wishedNameTaken says so). Nothing when any
    // write failed, leaving the folder as it was.
    std::optional<DestinationFile::Placed> commit(const QString &folder, const QString &name);
    // The same into the open folder `folder` (a run's destination).
    std::optional<DestinationFile::Placed> commit(const WorkFolder &folder, const QString &name);
    // The same for the folder and name of `path`; true when it was written
    // under that very name.
    bool commit(const QString &path);

private:
    std::unique_ptr<QTemporaryFile> m_spool; // null when the lines are kept in m_memory
    QByteArray m_memory;
    qint64 m_rows = 0;
    bool m_failed = false;
};
