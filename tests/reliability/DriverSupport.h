#pragma once
// Runs the headless driver from the reliability tests and takes stock of the
// photos in a tree: where each original's bytes exist now, and which files
// stand under a final name without being a complete photo.

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaType>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>

#include "TestFiles.h"

namespace reliability {

using ::driverPath;

#define REQUIRE_DRIVER()                                                                                               \
    do {                                                                                                               \
        if (!QFileInfo(reliability::driverPath()).isExecutable())                                                      \
            QSKIP("brindell-driver is not built");                                                                     \
    } while (false)

// Whether the long variants were asked for (many more trials).
inline bool longTests()
{
    return qEnvironmentVariableIntValue("BRINDELL_LONG_TESTS") > 0;
}

struct DriverResult {
    bool finished = false; // exited on its own (not killed, not timed out)
    int exitCode = -1;
    QString output;        // standard output: the log lines and the final status
    QString errors;        // standard error

    bool endedWith(const QString &status) const
    {
        return finished && exitCode == 0 && output.contains(QStringLiteral("Status: ") + status);
    }
    QStringList lines() const { return output.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

inline QStringList runArguments(const QString &dest, const QStringList &sets, const QStringList &sources)
{
    QStringList arguments{QStringLiteral("run"), QStringLiteral("--dest"), dest};
    for (const QString &set : sets)
        arguments << QStringLiteral("--set") << set;
    return arguments + sources;
}

// Runs the driver to its end (or kills it after `timeoutMs`).
inline DriverResult runDriver(const QStringList &arguments, int timeoutMs = 120000)
{
    QProcess process;
    process.start(driverPath(), arguments);
    DriverResult result;
    if (!process.waitForStarted(10000))
        return result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(10000);
    }
    result.finished = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    result.errors = QString::fromUtf8(process.readAllStandardError());
    return result;
}

inline QByteArray fileDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// The regular files below `root` (hidden ones included), by path relative to
// the root, with their SHA-256.
inline QHash<QString, QByteArray> digestTree(const QString &root)
{
    QHash<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileInfo().isFile() && !it.fileInfo().isSymLink())
            files.insert(base.relativeFilePath(path), fileDigest(path));
    }
    return files;
}

// Copies a tree of regular files, keeping modification times.
inline bool copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    const QDir base(from);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + QLatin1Char('/') + base.relativeFilePath(path);
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(path, target))
            return false;
        QFile copy(target);
        if (!copy.open(QIODevice::ReadWrite)
            || !copy.setFileTime(it.fileInfo().lastModified(), QFileDevice::FileModificationTime))
            return false;
    }
    return true;
}

// What a destination tree holds, apart from the files the run writes into
// its root (undo manifests, reports, their temporary files).
struct DestinationStock {
    QHash<QString, QByteArray> finals;   // relative path -> digest, under final names
    QStringList partials;                // ".__partial" copies, ExifTool's files, and probes left in the root
};

// What a file at `relative` below a destination (or a source, where an undo
// puts photos back) is.
enum class FileKind { written, partial, final };

inline FileKind fileKind(const QString &relative)
{
    const bool inRoot = !relative.contains(QLatin1Char('/'));
    if (inRoot && relative.startsWith(QLatin1Char('_')))
        return FileKind::written; // manifests and reports in the root
    // A killed run's own leftovers: temporary copies, the file ExifTool
    // was writing when it stripped a copy, and the empty probe it makes
    // in the root to learn how the volume compares names (the next run
    // sweeps them away).
    if (relative.endsWith(QStringLiteral(".__partial")) || relative.endsWith(QStringLiteral("_exiftool_tmp"))
        || (inRoot && relative.startsWith(QStringLiteral(".brindell_probe_"))))
        return FileKind::partial;
    return FileKind::final;
}

inline DestinationStock destinationStock(const QString &dest)
{
    DestinationStock stock;
    const QHash<QString, QByteArray> all = digestTree(dest);
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        switch (fileKind(it.key())) {
        case FileKind::written:
            break;
        case FileKind::partial:
            stock.partials.append(it.key());
            break;
        case FileKind::final:
            stock.finals.insert(it.key(), it.value());
            break;
        }
    }
    return stock;
}

// How many files stand below `root` under final names, how many under a
// temporary copy's name, and how many a run or an undo wrote into the root
// (its journal, its manifest), read without opening any of them.
struct FileCounts {
    int finals = 0;
    int temporaries = 0;
    int written = 0;
};

inline FileCounts fileCounts(const QString &root)
{
    FileCounts counts;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString relative = base.relativeFilePath(it.next());
        switch (fileKind(relative)) {
        case FileKind::written:
            ++counts.written;
            break;
        case FileKind::partial:
            if (relative.endsWith(QStringLiteral(".__partial")))
                ++counts.temporaries;
            break;
        case FileKind::final:
            ++counts.finals;
            break;
        }
    }
    return counts;
}

// When a driver is killed (SIGKILL): `furtherMs` after it has done
// `afterFiles` files of its work. With `afterFiles` 0, before its first
// file: `furtherMs` after its journal showed (`afterJournal`) or after it
// started, or as soon as a temporary copy of its first file shows, whichever
// comes first (before its first file, unless that is quicker than the trial
// can see).
struct KillPoint {
    int afterFiles = 0;
    int furtherMs = 0;
    bool afterJournal = false;

    // The same point in a job of `files` files instead of `of`: the file at
    // the same share of the work.
    KillPoint scaled(int files, int of) const
    {
        if (afterFiles == 0 || of <= 0 || files >= of)
            return *this;
        return {std::max(1, (afterFiles * files + of - 1) / of), furtherMs};
    }
    QString text() const
    {
        if (afterFiles > 0)
            return QStringLiteral("kill %1 ms after file %2").arg(furtherMs).arg(afterFiles);
        return (afterJournal ? QStringLiteral("kill %1 ms after its journal showed") : QStringLiteral("kill at %1 ms"))
                   .arg(furtherMs)
            + QStringLiteral(", before the first file");
    }
};

// A driver followed by the files it does, as they show in the file system:
// a run adds copies to the destination (and, moving, takes originals from
// the source), an undo does the reverse. Its files done are the most by
// which the count of files under final names in one of the folders moved
// away from where it stood at the start.
struct WatchedRun {
    DriverResult result;
    bool killed = false;    // killed at its point, not ended on its own
    bool timedOut = false;  // killed because it ran too long
    bool crashed = false;   // ended by a signal nobody sent it
    QList<qint64> fileMs;   // when each further file was seen done, in ms from the start
    qint64 journalMs = -1;  // when a file it wrote into a root (its journal) was first seen
    int filesDone = 0;      // once it ended (killed or not)
    qint64 ms = 0;          // from its start to its end

    // What a kill met: the work not yet begun, under way, or ended already.
    QString met() const
    {
        return timedOut ? QStringLiteral("ran too long")
            : crashed   ? QStringLiteral("crashed")
            : !killed   ? QStringLiteral("had ended")
            : filesDone == 0 ? QStringLiteral("killed before its first file")
                             : QStringLiteral("killed after %1 files").arg(filesDone);
    }
};

// Runs the driver with `arguments`, looking at `folders` every few
// milliseconds, and kills it at `kill` (never without one); kills it too
// when it runs for longer than `timeoutMs`.
inline WatchedRun runDriverWatched(const QStringList &arguments, const QStringList &folders,
                                   const std::optional<KillPoint> &kill = std::nullopt, int timeoutMs = 300000)
{
    constexpr int pollMs = 5;
    QList<FileCounts> start;
    for (const QString &folder : folders)
        start.append(fileCounts(folder));
    // Files done, and whether more temporary copies, and more files written
    // into a root, stand than at the start.
    struct Seen {
        int done = 0;
        bool temporary = false;
        bool written = false;
    };
    const auto look = [&] {
        Seen seen;
        for (qsizetype i = 0; i < folders.size(); ++i) {
            const FileCounts counts = fileCounts(folders.at(i));
            seen.done = std::max(seen.done, std::abs(counts.finals - start.at(i).finals));
            seen.temporary = seen.temporary || counts.temporaries > start.at(i).temporaries;
            seen.written = seen.written || counts.written > start.at(i).written;
        }
        return seen;
    };
    WatchedRun watched;
    QProcess process;
    process.start(driverPath(), arguments);
    if (!process.waitForStarted(10000))
        return watched;
    QElapsedTimer clock;
    clock.start();
    qint64 killAt = kill && kill->afterFiles == 0 && !kill->afterJournal ? kill->furtherMs : -1;
    bool ended = false;
    while (!ended) {
        const qint64 now = clock.elapsed();
        if (killAt >= 0 && now >= killAt)
            break;
        if (now >= timeoutMs) {
            watched.timedOut = true;
            break;
        }
        const bool looking = killAt < 0 || kill->afterFiles == 0;
        ended = process.waitForFinished(int(killAt < 0 ? pollMs : std::min<qint64>(pollMs, killAt - now)));
        if (ended || !looking)
            continue;
        const Seen seen = look();
        while (watched.fileMs.size() < seen.done)
            watched.fileMs.append(clock.elapsed());
        if (seen.written && watched.journalMs < 0) {
            watched.journalMs = clock.elapsed();
            if (kill && kill->afterFiles == 0 && kill->afterJournal)
                killAt = watched.journalMs + kill->furtherMs;
        }
        if (kill && kill->afterFiles == 0 && (seen.done > 0 || seen.temporary))
            break;
        if (kill && kill->afterFiles > 0 && seen.done >= kill->afterFiles)
            killAt = clock.elapsed() + kill->furtherMs;
    }
    if (!ended) {
        process.kill();
        process.waitForFinished(10000);
    }
    watched.ms = clock.elapsed();
    watched.result.finished = process.exitStatus() == QProcess::NormalExit;
    watched.killed = !ended && !watched.timedOut && !watched.result.finished;
    watched.crashed = ended && !watched.result.finished;
    watched.result.exitCode = process.exitCode();
    watched.result.output = QString::fromUtf8(process.readAllStandardOutput());
    watched.result.errors = QString::fromUtf8(process.readAllStandardError());
    watched.filesDone = look().done;
    while (watched.fileMs.size() < watched.filesDone)
        watched.fileMs.append(watched.ms);
    return watched;
}

// How often each digest occurs among the values of `files`.
inline QHash<QByteArray, int> digestCounts(const QHash<QString, QByteArray> &files)
{
    QHash<QByteArray, int> counts;
    for (const QByteArray &digest : files)
        ++counts[digest];
    return counts;
}

} // namespace reliability

Q_DECLARE_METATYPE(reliability::KillPoint)
