#pragma once
// Finding ExifTool and running it as a child process: a JSON reader for batch
// reads, a plain runner for in-place writes, and the metadata writers built on
// it. ExifTool is optional: without it every runner reports its neutral result
// (false or nothing) and starts no process.
//
// All runners are synchronous and block the calling thread until the tool ends
// (or its time-out handling is over). Every tool started here is killed by the
// system when the thread that started it ends, and so when this process is
// killed: no ExifTool outlives the run that started it. They are meant for worker threads; each
// call starts and waits for its own process on the calling thread, so several
// may run at once. No runner throws, logs or shows anything.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// How to start ExifTool: the executable, then the arguments that go before
// all others.
struct ExifToolCommand {
    QString executable;
    QStringList leadingArguments;

    bool operator==(const ExifToolCommand &) const = default;
};

// "-api", "LargeFileSupport=1": put after the leading arguments of every run.
extern const QStringList exifToolBaseArgs;
// exifToolBaseArgs followed by "-json": the fixed part of every JSON read.
extern const QStringList exifToolJSONArgs;

// The fixed install locations, tried in this order.
QStringList defaultExifToolCandidates();

// The application's resource folder: "share/brindell" beside the folder of the
// executable ("/usr/bin/brindell" -> "/usr/share/brindell"). Empty when no
// application object exists.
QString exifToolResourceFolder();

// Pure locator. First hit wins:
//  1. resourceFolder is not empty and holds a file named "exiftool" (existence
//     alone counts, it need not be executable): "/usr/bin/perl" with the leading
//     arguments "-I", resourceFolder, resourceFolder + "/exiftool";
//  2. the first of candidates that is an executable file, with no leading
//     arguments;
//  3. nothing.
// The search path (PATH) is not consulted. Never fails.
std::optional<ExifToolCommand> locateExifTool(const QString &resourceFolder,
                                              const QStringList &candidates);
// The locator on this process's inputs: exifToolResourceFolder() and
// defaultExifToolCandidates().
std::optional<ExifToolCommand> locateExifTool();

// The process-wide located command, found on the first call (safe against
// concurrent first calls) and kept unchanged for the life of the process: a
// tool installed or removed later is noticed after a restart.
const std::optional<ExifToolCommand> &initExifToolCommand();

// The command the runners without an explicit command use: the override when
// one is set, otherwise initExifToolCommand(). Thread-safe.
std::optional<ExifToolCommand> exifToolCommand();
// Replaces the located command for this process until cleared; nothing means
// "no ExifTool". Meant for tests and for a headless driver. Thread-safe.
void overrideExifToolCommand(const std::optional<ExifToolCommand> &command);
void clearExifToolCommandOverride();

// How long a run of the tool may take and how it can be ended early.
//
// A time limit counts only the time the tool was running: while the tool is
// stopped (SIGSTOP, a job-control stop), while this process is stopped (the
// whole process group paused, seen as a look at the tool that comes over a
// second late) and while the machine is suspended, the time does not count.
// A paused run is therefore not ended the moment it goes on.
struct ExifToolRunLimits {
    // Seconds of running time until the tool is stopped; 0 or less: no limit.
    double timeoutSeconds = 0;
    // Asked about four times a second while the tool runs; true stops it.
    std::function<bool()> isCancelled;
};

// The time limit of an in-place write to a file of `bytes` bytes. ExifTool
// reads the whole file and writes a new one, so the limit grows with the
// size: 60 s, and one second more for every 4 MiB (a 4 GiB video gets about
// 17 minutes).
double exifToolWriteTimeout(qint64 bytes);

// Runs command + exifToolBaseArgs + args with standard input, output and error
// on the null device, and waits for the end within `limits`. True when the
// tool started and exited normally with status 0. A tool stopped at the time
// limit or on a cancel is sent the terminate signal, given 0.5 s, then killed
// and reaped, and the result is false.
bool runExifTool(const ExifToolCommand &command, const QStringList &args, const ExifToolRunLimits &limits = {});
// As above with exifToolCommand(); false at once when there is no tool.
bool runExifTool(const QStringList &args, const ExifToolRunLimits &limits = {});
// runExifTool() with the open file `outputFd` as the tool's standard output
// (what "-o -" writes goes there); false at once when `outputFd` is not open.
bool runExifToolToFile(const ExifToolCommand &command, const QStringList &args, int outputFd,
                       const ExifToolRunLimits &limits = {});

// Runs command + exifToolJSONArgs + args, collecting all of standard output
// while the tool runs (so a large output never stalls it on a full pipe);
// standard error is discarded. With timeoutSeconds > 0 a tool that has run
// that long (running time as in ExifToolRunLimits) is sent the terminate
// signal, given 0.5 s, then killed and reaped (bounded wait), and the result
// is nothing. With timeoutSeconds <= 0
// the call waits as long as the tool runs. After a normal end the exit status
// is not consulted; the output is parsed with parseExifToolJSON().
// Nothing also when the tool cannot be started.
std::optional<QList<QJsonObject>> runExifToolJSON(const ExifToolCommand &command,
                                                  const QStringList &args,
                                                  double timeoutSeconds);
// As above with exifToolCommand(); nothing at once when there is no tool.
std::optional<QList<QJsonObject>> runExifToolJSON(const QStringList &args, double timeoutSeconds);

// A file by its device and inode number.
struct ExifToolFileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const ExifToolFileIdentity &) const = default;
};

// The outcome of one JSON read with its reasons.
struct ExifToolJSONRead {
    std::optional<QList<QJsonObject>> objects; // set when the output was a JSON array of objects
    bool timedOut = false;                     // stopped at the time limit
    bool cancelled = false;                    // stopped because isCancelled answered true
    // The regular files the tool held open when it was stopped at the time
    // limit: the file it was stuck on is among them. Empty otherwise.
    QList<ExifToolFileIdentity> openFiles;
    // The running time counted towards the limit, in milliseconds (as far
    // as the runner looked; 0 without a limit).
    qint64 runningMs = 0;
};

// runExifToolJSON() with a cancellation test (asked about four times a second
// while the tool runs; true stops it as a time-out does) and the reasons of a
// failed read.
ExifToolJSONRead readExifToolJSON(const ExifToolCommand &command, const QStringList &args,
                                  const ExifToolRunLimits &limits);

// The objects of a JSON array whose every element is an object; an empty array
// gives an empty list. Nothing for empty output, invalid JSON or any other shape.
std::optional<QList<QJsonObject>> parseExifToolJSON(const QByteArray &output);

// Arguments that remove every GPS and location tag (EXIF GPS, XMP GPS,
// QuickTime Keys and UserData coordinates, location information).
extern const QStringList exifToolStripGPSArgs;

// The writers leave the file at `path` as it is and write what it becomes to
// the open file `outputFd` ("-o -": the tool's standard output is that
// descriptor; standard input and error stay the null device). The caller
// creates that file itself, so the tool never opens a name for its output.
// The file name comes after every option, made absolute, so it can never be
// read as an option. False when the tool is missing, refuses the file, runs
// past exifToolWriteTimeout() of the file's size or is ended by
// `isCancelled`, and for a descriptor below 0; a tool that failed or was
// stopped may have written part of its output, which the caller removes.
//
// exifToolStripGPSArgs, "-o", "-", path.
bool exifToolStripGPSInto(const QString &path, int outputFd, const std::function<bool()> &isCancelled = {});
// "-all=", "-o", "-", path.
bool exifToolStripAllInto(const QString &path, int outputFd, const std::function<bool()> &isCancelled = {});

// The path as ExifTool must get it: absolute, so that it cannot begin with "-".
QString exifToolPathArgument(const QString &path);
