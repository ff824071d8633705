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
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QtTest>

#include <functional>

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

// Starts the driver and kills it (SIGKILL) `killAfterMs` after it started, or
// lets it end when it ends first. Returns what it printed.
inline DriverResult runDriverKilledAfter(const QStringList &arguments, int killAfterMs)
{
    return runDriver(arguments, killAfterMs);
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

inline DestinationStock destinationStock(const QString &dest)
{
    DestinationStock stock;
    const QHash<QString, QByteArray> all = digestTree(dest);
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        const QString &relative = it.key();
        if (!relative.contains(QLatin1Char('/')) && relative.startsWith(QLatin1Char('_')))
            continue; // manifests and reports in the root
        // A killed run's own leftovers: temporary copies, the file ExifTool
        // was writing when it stripped a copy, and the empty probe it makes
        // in the root to learn how the volume compares names (the next run
        // sweeps them away).
        if (relative.endsWith(QStringLiteral(".__partial")) || relative.endsWith(QStringLiteral("_exiftool_tmp"))
            || (!relative.contains(QLatin1Char('/')) && relative.startsWith(QStringLiteral(".brindell_probe_"))))
            stock.partials.append(relative);
        else
            stock.finals.insert(relative, it.value());
    }
    return stock;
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
