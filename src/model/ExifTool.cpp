#include "ExifTool.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>

#include <QDirIterator>

#include <algorithm>
#include <csignal>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// `outputFd`, when not -1, becomes the tool's standard output.
void prepareProcess(QProcess &process, const ExifToolCommand &command, const QStringList &fixedArgs,
                    const QStringList &args, int outputFd = -1)
{
    process.setProgram(command.executable);
    process.setArguments(command.leadingArguments + fixedArgs + args);
    // ExifTool reads standard input only when told to; give it nothing to wait on.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // The tool ends with the thread that started it: a run killed by a signal
    // leaves no ExifTool behind. Runs in the child between fork and exec, so
    // only async-signal-safe calls; a parent that died before the request took
    // hold is noticed by the changed parent. The output descriptor is put
    // in place of what QProcess set up as standard output (this runs after
    // it); the copy on 1 stays open across exec.
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent, outputFd] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        if (outputFd >= 0 && ::dup2(outputFd, STDOUT_FILENO) < 0)
            ::_exit(127);
    });
}

// The regular files the process `pid` holds open, from its descriptor table.
QList<ExifToolFileIdentity> openRegularFiles(qint64 pid)
{
    QList<ExifToolFileIdentity> files;
    QDirIterator entries(QStringLiteral("/proc/%1/fd").arg(pid), QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        struct stat status {};
        // stat() of the descriptor's entry looks at the open file itself.
        if (::stat(QFile::encodeName(entries.next()).constData(), &status) == 0 && S_ISREG(status.st_mode))
            files.append(ExifToolFileIdentity{quint64(status.st_dev), quint64(status.st_ino)});
    }
    return files;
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

// How much later than asked a look at the tool may come before the gap is
// taken for a pause of this process (a job-control stop of the whole
// process group, a debugger) rather than time the tool ran.
constexpr qint64 kPauseGapMs = 1000;

// True while the process `pid` is stopped by a signal or a tracer.
bool isStopped(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    // "pid (name) S ...": the state follows the name's closing parenthesis.
    const QByteArray line = stat.read(512);
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return false;
    const char state = line.at(close + 2);
    return state == 'T' || state == 't';
}

// The time a tool has been running towards its limit. Only time in which
// both the tool and this process were running counts: a stop of the tool
// (SIGSTOP, a job-control stop), a stop of this process (seen as a look that
// comes much later than asked for) and a suspend of the machine (the
// monotonic clock stands still) are not progress lost.
class RunningTimeLimit
{
public:
    // No limit for 0 or less; a limit of centuries is no limit.
    explicit RunningTimeLimit(double seconds)
        : m_limitMs(seconds <= 0 ? -1 : static_cast<qint64>(std::min(seconds, 1e9) * 1000.0))
    {
        m_sinceLook.start();
    }

    // How long to wait for the tool before the next look.
    int nextWaitMs() const
    {
        if (m_limitMs < 0)
            return kPollSliceMs;
        return static_cast<int>(std::clamp<qint64>(m_limitMs - m_countedMs, 1, kPollSliceMs));
    }

    // Counts the time since the previous look at the tool `pid`; true once
    // it has run for the whole limit.
    bool expired(qint64 pid)
    {
        const qint64 step = m_sinceLook.restart();
        if (m_limitMs < 0)
            return false;
        if (step <= kPollSliceMs + kPauseGapMs && !isStopped(pid))
            m_countedMs += step;
        return m_countedMs >= m_limitMs;
    }

    // The running time counted so far, in milliseconds.
    qint64 countedMs() const { return m_countedMs; }

private:
    const qint64 m_limitMs; // -1: none
    qint64 m_countedMs = 0;
    QElapsedTimer m_sinceLook;
};

// Runs the tool with `outputFd` (-1: the null device) as its standard
// output, and the limits of runExifTool().
bool runExifToolWithOutput(const ExifToolCommand &command, const QStringList &args, const ExifToolRunLimits &limits,
                           int outputFd)
{
    QProcess process;
    // Standard output is set to the null device here, so that nothing of
    // this process reads it, and replaced by `outputFd` in the child.
    prepareProcess(process, command, exifToolBaseArgs, args, outputFd);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted())
        return false;
    RunningTimeLimit limit(limits.timeoutSeconds);
    while (!process.waitForFinished(limit.nextWaitMs())) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (limit.expired(process.processId()) || (limits.isCancelled && limits.isCancelled())) {
            stopProcess(process);
            return false;
        }
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Runs one write of `path` whose result the tool writes to its standard
// output ("-o -"), which is `outputFd`, with the limit for the size of `path`.
bool runExifToolWriteInto(const QStringList &args, const QString &path, int outputFd,
                          const std::function<bool()> &isCancelled)
{
    const std::optional<ExifToolCommand> command = exifToolCommand();
    if (!command || outputFd < 0)
        return false;
    const QString target = exifToolPathArgument(path);
    const ExifToolRunLimits limits{exifToolWriteTimeout(QFileInfo(target).size()), isCancelled};
    return runExifToolWithOutput(*command, args + QStringList{QStringLiteral("-o"), QStringLiteral("-"), target},
                                 limits, outputFd);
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

double exifToolWriteTimeout(qint64 bytes)
{
    constexpr double baseSeconds = 60;
    constexpr double bytesPerSecond = 4.0 * 1024 * 1024;
    return baseSeconds + double(std::max<qint64>(bytes, 0)) / bytesPerSecond;
}

bool runExifTool(const ExifToolCommand &command, const QStringList &args, const ExifToolRunLimits &limits)
{
    return runExifToolWithOutput(command, args, limits, -1);
}

bool runExifToolToFile(const ExifToolCommand &command, const QStringList &args, int outputFd,
                       const ExifToolRunLimits &limits)
{
    return outputFd >= 0 && runExifToolWithOutput(command, args, limits, outputFd);
}

bool runExifTool(const QStringList &args, const ExifToolRunLimits &limits)
{
    const std::optional<ExifToolCommand> command = exifToolCommand();
    return command ? runExifTool(*command, args, limits) : false;
}

ExifToolJSONRead readExifToolJSON(const ExifToolCommand &command, const QStringList &args,
                                  const ExifToolRunLimits &limits)
{
    ExifToolJSONRead read;
    QProcess process;
    prepareProcess(process, command, exifToolJSONArgs, args);
    process.start();
    if (!process.waitForStarted())
        return read;

    RunningTimeLimit limit(limits.timeoutSeconds);
    QByteArray output;
    while (process.state() != QProcess::NotRunning) {
        // Waiting also drains the tool's output pipe into the process buffer.
        process.waitForFinished(limit.nextWaitMs());
        output += process.readAllStandardOutput();
        if (process.state() == QProcess::NotRunning)
            break;
        if (limits.isCancelled && limits.isCancelled()) {
            stopProcess(process);
            read.cancelled = true;
            read.runningMs = limit.countedMs();
            return read;
        }
        if (limit.expired(process.processId())) {
            read.openFiles = openRegularFiles(process.processId());
            stopProcess(process);
            read.timedOut = true;
            read.runningMs = limit.countedMs();
            return read;
        }
    }
    read.runningMs = limit.countedMs();
    output += process.readAllStandardOutput();
    read.objects = parseExifToolJSON(output);
    return read;
}

std::optional<QList<QJsonObject>> runExifToolJSON(const ExifToolCommand &command, const QStringList &args,
                                                  double timeoutSeconds)
{
    return readExifToolJSON(command, args, ExifToolRunLimits{timeoutSeconds, {}}).objects;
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

bool exifToolStripGPSInto(const QString &path, int outputFd, const std::function<bool()> &isCancelled)
{
    return runExifToolWriteInto(exifToolStripGPSArgs, path, outputFd, isCancelled);
}

bool exifToolStripAllInto(const QString &path, int outputFd, const std::function<bool()> &isCancelled)
{
    return runExifToolWriteInto({QStringLiteral("-all=")}, path, outputFd, isCancelled);
}
