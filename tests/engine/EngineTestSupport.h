#pragma once
// Small helpers shared by the engine tests: files made on the spot, and a
// run driven to its end on the test's event loop.

#include "OrganizerEngine.h"
#include "UndoRun.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QSignalSpy>
#include <QString>
#include <QTest>

#include <optional>

namespace EngineTest {

// An entry of an undo record, as a run writes one.
inline UndoEntry undoEntry(UndoEntry::OpType op, const QString &source, const QString &destination,
                           const std::optional<QString> &sha256 = std::nullopt,
                           const QDateTime &timestamp = QDateTime(QDate(2024, 7, 1), QTime(8, 0), Qt::UTC))
{
    UndoEntry entry;
    entry.op = op;
    entry.source = source;
    entry.destination = destination;
    entry.sha256 = sha256;
    entry.timestamp = timestamp;
    return entry;
}

// Every line the engine publishes, in order.
struct LogCollector {
    QStringList lines;
    explicit LogCollector(OrganizerEngine &engine)
    {
        QObject::connect(&engine, &OrganizerEngine::logLinesAppended, &engine, [this, &engine](qsizetype count) {
            const QStringList all = engine.logLines();
            lines.append(all.mid(all.size() - count));
        });
    }
};

// Creates `root`/`relative` (and its folders) holding `size` bytes; sizes
// above a few KB make a sparse file, so large sizes cost no disk.
inline bool makeFile(const QString &root, const QString &relative, qint64 size = 1)
{
    const QString path = root + QLatin1Char('/') + relative;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (size > 0 && size <= 4096)
        return file.write(QByteArray(size, 'x')) == size;
    return file.resize(size);
}

inline bool makeFiles(const QString &root, const QStringList &relatives)
{
    for (const QString &relative : relatives) {
        if (relative.endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(root + QLatin1Char('/') + relative))
                return false;
        } else if (!makeFile(root, relative)) {
            return false;
        }
    }
    return true;
}

// Options of a real run in copy mode without ExifTool reads.
inline Options copyOptions()
{
    Options options;
    options.dryRun = false;
    options.useExifToolForImages = false;
    options.useExifToolForVideo = false;
    return options;
}

// Starts a run and returns once its end has been published (isRunning false).
inline bool runToEnd(OrganizerEngine &engine, const QStringList &sources, const QString &dest,
                     const Options &options, int timeoutMs = 30000)
{
    engine.startRun(sources, dest, options);
    if (!engine.isRunning())
        return false;
    QSignalSpy ended(&engine, &OrganizerEngine::isRunningChanged);
    return ended.wait(timeoutMs) && !engine.isRunning() && !engine.hasActiveJob();
}

inline QStringList linesStartingWith(const QStringList &lines, const QString &prefix)
{
    QStringList found;
    for (const QString &line : lines) {
        if (line.startsWith(prefix))
            found.append(line);
    }
    return found;
}

// Undoes `manifest` by `plan` exactly (none: no plan at all) and gives the
// undo's summary, or "<timeout>" when it never ends.
inline QString undoRunToEnd(OrganizerEngine &engine, const UndoManifest &manifest, const std::optional<UndoPlan> &plan)
{
    QFuture<QString> future = engine.undoRun(manifest, plan);
    if (!QTest::qWaitFor([&] { return future.isFinished() && !engine.isRunning(); }, 60000))
        return QStringLiteral("<timeout>");
    return future.result();
}

// The same, where someone else's run confirmed by the user goes by the plan
// the confirmation showed.
inline QString undoRunToEnd(OrganizerEngine &engine, const UndoManifest &manifest)
{
    return undoRunToEnd(engine, manifest,
                     manifest.origin.foreignConfirmed ? std::optional<UndoPlan>(planUndo(manifest)) : std::nullopt);
}

} // namespace EngineTest
