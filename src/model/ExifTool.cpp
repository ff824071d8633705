#include "ExifTool.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>

#include <algorithm>

const QStringList exifToolBaseArgs = {QStringLiteral("-api"), QStringLiteral("LargeFileSupport=1")};
const QStringList exifToolJSONArgs = {QStringLiteral("-api"), QStringLiteral("LargeFileSupport=1"),
                                      QStringLiteral("-json")};
const QStringList exifToolStripGPSArgs = {QStringLiteral("-gps*="),
                                          QStringLiteral("-LocationInformation=")};

namespace {

// How long a terminated tool gets before it is killed, and how long the kill
// is given to be reaped.
constexpr int kTerminateGraceMs = 500;
constexpr int kReapAfterKillMs = 5000;
// How often a waiting runner moves the tool's output into its own buffer and
// looks at the deadline.
constexpr int kPollSliceMs = 250;

// Guards the override below.
QMutex g_overrideMutex;
bool g_overrideSet = false;                    // protected by g_overrideMutex
std::optional<ExifToolCommand> g_overrideCmd;  // protected by g_overrideMutex

void prepareProcess(QProcess &process, const ExifToolCommand &command, const QStringList &fixedArgs,
                    const QStringList &args)
{
    process.setProgram(command.executable);
    process.setArguments(command.leadingArguments + fixedArgs + args);
    // ExifTool reads standard input only when told to; give it nothing to wait on.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
}

// Terminate, give the tool a moment to end, then kill it and reap it. Every
// wait is bounded, so a tool that ignores the terminate signal cannot hang the
// caller and leaves no zombie behind.
void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (process.waitForFinished(kTerminateGraceMs) || process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(kReapAfterKillMs);
}

} // namespace

QStringList defaultExifToolCandidates()
{
    return {QStringLiteral("/opt/homebrew/bin/exiftool"), QStringLiteral("/usr/local/bin/exiftool"),
            QStringLiteral("/usr/bin/exiftool")};
}

QString exifToolResourceFolder()
{
    if (!QCoreApplication::instance())
        return {};
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/brindell"));
}

std::optional<ExifToolCommand> locateExifTool(const QString &resourceFolder, const QStringList &candidates)
{
    if (!resourceFolder.isEmpty()) {
        const QString bundled = resourceFolder + QStringLiteral("/exiftool");
        if (QFileInfo::exists(bundled))
            return ExifToolCommand{QStringLiteral("/usr/bin/perl"),
                                   {QStringLiteral("-I"), resourceFolder, bundled}};
    }
    for (const QString &candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return ExifToolCommand{candidate, {}};
    }
    return std::nullopt;
}

std::optional<ExifToolCommand> locateExifTool()
{
    return locateExifTool(exifToolResourceFolder(), defaultExifToolCandidates());
}

const std::optional<ExifToolCommand> &initExifToolCommand()
{
    // A function-local static is initialised exactly once, also when several
    // threads arrive at the same time.
    static const std::optional<ExifToolCommand> located = locateExifTool();
    return located;
}

std::optional<ExifToolCommand> exifToolCommand()
{
    {
        QMutexLocker lock(&g_overrideMutex);
        if (g_overrideSet)
            return g_overrideCmd;
    }
    return initExifToolCommand();
}

void overrideExifToolCommand(const std::optional<ExifToolCommand> &command)
{
    QMutexLocker lock(&g_overrideMutex);
    g_overrideSet = true;
    g_overrideCmd = command;
}

void clearExifToolCommandOverride()
{
    QMutexLocker lock(&g_overrideMutex);
    g_overrideSet = false;
    g_overrideCmd.reset();
}

bool runExifTool(const ExifToolCommand &command, const QStringList &args)
{
    QProcess process;
    prepareProcess(process, command, exifToolBaseArgs, args);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted())
        return false;
    process.waitForFinished(-1);
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool runExifTool(const QStringList &args)
{
    const std::optional<ExifToolCommand> command = exifToolCommand();
    return command ? runExifTool(*command, args) : false;
}

std::optional<QList<QJsonObject>> runExifToolJSON(const ExifToolCommand &command, const QStringList &args,
                                                  double timeoutSeconds)
{
    QProcess process;
    prepareProcess(process, command, exifToolJSONArgs, args);
    process.start();
    if (!process.waitForStarted())
        return std::nullopt;

    const bool limited = timeoutSeconds > 0;
    // Clamp to a span QDeadlineTimer can hold; a limit of centuries is no limit.
    const qint64 limitMs = limited ? static_cast<qint64>(std::min(timeoutSeconds, 1e9) * 1000.0) : 0;
    const QDeadlineTimer deadline = limited ? QDeadlineTimer(limitMs) : QDeadlineTimer(QDeadlineTimer::Forever);

    QByteArray output;
    while (process.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            stopProcess(process);
            return std::nullopt;
        }
        const int slice = limited
                              ? static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 1, kPollSliceMs))
                              : kPollSliceMs;
        // Waiting also drains the tool's output pipe into the process buffer.
        process.waitForFinished(slice);
        output += process.readAllStandardOutput();
    }
    output += process.readAllStandardOutput();
    return parseExifToolJSON(output);
}

std::optional<QList<QJsonObject>> runExifToolJSON(const QStringList &args, double timeoutSeconds)
{
    const std::optional<ExifToolCommand> command = exifToolCommand();
    if (!command)
        return std::nullopt;
    return runExifToolJSON(*command, args, timeoutSeconds);
}

std::optional<QList<QJsonObject>> parseExifToolJSON(const QByteArray &output)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(output, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray array = document.array();
    QList<QJsonObject> objects;
    objects.reserve(array.size());
    for (const QJsonValue &value : array) {
        if (!value.isObject())
            return std::nullopt;
        objects.append(value.toObject());
    }
    return objects;
}

QString exifToolPathArgument(const QString &path)
{
    return QDir::isAbsolutePath(path) ? path : QFileInfo(path).absoluteFilePath();
}

bool exifToolWriteTag(const QString &assignment, const QString &path)
{
    return runExifTool({assignment, QStringLiteral("-overwrite_original"), exifToolPathArgument(path)});
}

bool exifToolStripGPS(const QString &path)
{
    return runExifTool(exifToolStripGPSArgs
                       + QStringList{QStringLiteral("-overwrite_original"), exifToolPathArgument(path)});
}

bool exifToolStripAll(const QString &path)
{
    return runExifTool(
        {QStringLiteral("-all="), QStringLiteral("-overwrite_original"), exifToolPathArgument(path)});
}
