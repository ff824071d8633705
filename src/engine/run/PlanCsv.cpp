/*
 * Writes the plan CSV in one of two ways, both built from the same field, line and header helpers
 * so their output matches. writePlanCSV assembles the whole text in memory and saves it in one
 * atomic step. A PlanCsvSpool instead takes rows one at a time through add(), keeping their lines
 * in a temporary file (or in memory when none can be opened). Its commit() then copies the header
 * and those lines into the destination. Any failed write during add() makes every later commit()
 * give nothing.
 */
#include "PlanCsv.h"

#include "FileName.h"

#include <QDir>
#include <QSaveFile>

QString planCsvField(const QString &field)
{
    // A field with none of these characters is returned unchanged; a field such as a,"b" comes out
    // as "a,""b""".
    const bool needsQuotes = field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"'))
                             || field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r'));
    if (!needsQuotes)
        return field;
    QString quoted = field;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray planCsvLine(const PlanRow &row)
{
    const QString line = planCsvField(row.source) + QLatin1Char(',') + planCsvField(row.destination)
                         + QLatin1Char(',') + planCsvField(row.action) + QLatin1Char(',')
                         + planCsvField(row.resolvedDate) + QLatin1Char(',') + planCsvField(row.decision)
                         + QLatin1Char('\n');
    return line.toUtf8();
}

QByteArray planCsvHeader()
{
    return QByteArrayLiteral("source,destination,action,resolved_date,decision\n");
}

bool writePlanCSV(const QList<PlanRow> &rows, const QString &path)
{
    QByteArray text = planCsvHeader();
    for (const PlanRow &row : rows)
        text += planCsvLine(row);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A short write cancels, so an existing file at `path` is left as it was.
    if (file.write(text) != text.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

PlanCsvSpool::PlanCsvSpool()
{
    // QTemporaryFile fills in the X's; when open() fails, m_spool stays null and add() keeps the
    // lines in m_memory instead.
    auto spool = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/brindell-plan-XXXXXX.csv"));
    if (spool->open())
        m_spool = std::move(spool);
}

PlanCsvSpool::~PlanCsvSpool() = default;

void PlanCsvSpool::add(const PlanRow &row)
{
    // The row is counted before the write, so rowCount() includes rows whose line failed to reach
    // the spool.
    ++m_rows;
    const QByteArray line = planCsvLine(row);
    if (!m_spool) {
        m_memory += line;
        return;
    }
    // A short write is not retried; it only sets m_failed, which makes every commit() return
    // nothing.
    if (m_spool->write(line) != line.size())
        m_failed = true;
}

std::optional<DestinationFile::Placed> PlanCsvSpool::commit(const QString &folder, const QString &name)
{
    int error = 0;
    // The error code of opening the folder is not passed on.
    return commit(openFolderAsGiven(folder, error), name);
}

std::optional<DestinationFile::Placed> PlanCsvSpool::commit(const WorkFolder &folder, const QString &name)
{
    if (m_failed)
        return std::nullopt;
    DestinationFile file(folder, [&name](int attempt) { return numberedName(name, attempt); },
                         DestinationFile::Existing::replaceRegularFile);
    bool ok = file.write(planCsvHeader());
    if (ok && !m_spool) {
        ok = file.write(m_memory);
    } else if (ok) {
        // The flush pushes buffered lines to disk before the spool is read back from its start.
        ok = m_spool->flush() && m_spool->seek(0);
        constexpr qint64 blockSize = 1 << 20;
        // Copies in 1 MiB blocks, so memory use stays bounded however many rows were added.
        while (ok && !m_spool->atEnd()) {
            const QByteArray block = m_spool->read(blockSize);
            // An empty read before atEnd() is a read failure and ends the copy.
            ok = !block.isEmpty() && file.write(block);
        }
        // Puts the position back at the end, so rows added after a commit are appended rather than
        // written over the copied lines.
        m_spool->seek(m_spool->size());
    }
    if (!ok)
        return std::nullopt;
    return file.commit();
}

bool PlanCsvSpool::commit(const QString &path)
{
    const QString name = lastPathComponent(path);
    const std::optional<DestinationFile::Placed> placed = commit(parentPath(path), name);
    // A plan placed under a numbered name such as "name_2.csv" counts as false.
    return placed && placed->name == name;
}
