#include "ExifDateShift.h"

#include "ExifDateShiftRecord.h"
#include "ExifTool.h"
#include "Options.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ExifDateShift {
namespace {

struct Guard {
    std::mutex mutex;
    std::condition_variable idle;
    bool held = false;
};

Guard &guard()
{
    static Guard instance;
    return instance;
}

std::atomic<bool> g_stopRequested{false};

QString plural(int n, const QString &word)
{
    return QString::number(n) + QLatin1Char(' ') + word + (n == 1 ? QString() : QStringLiteral("s"));
}

int summaryCount(const QString &text, const QString &what)
{
    const QRegularExpression pattern(QStringLiteral("(\\d+) (?:image )?files? ") + what);
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// --- The walk -------------------------------------------------------------

struct NodeId {
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const NodeId &) const = default;
};

size_t qHash(const NodeId &id, size_t seed = 0)
{
    return ::qHash(id.device, seed) ^ ::qHash(id.inode, seed + 1);
}

NodeId nodeOf(const struct stat &st)
{
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

class PhotoWalk
{
public:
    explicit PhotoWalk(const std::function<bool()> &stop) : m_stop(stop) {}

    void walkTarget(const QString &target)
    {
        // A target named through a link is walked: the user chose it.
        struct stat st {};
        if (::stat(QFile::encodeName(target).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return;
        QString root = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
        const QString shown = root == QLatin1String("/") ? QString() : QFileInfo(root).fileName();
        if (root == QLatin1String("/"))
            root.clear();
        walkFolder(root, nodeOf(st), shown, true);
    }

    Collection result;

private:
    struct Subfolder {
        QString name;
        NodeId id;
    };

    bool stopped() const { return m_stop && m_stop(); }

    // Takes one item of `folder`; a folder to walk later goes to `subfolders`.
    void take(int folderFd, const QByteArray &rawName, const QString &folder, const QString &shown,
              QList<Subfolder> &subfolders)
    {
        const QString name = QFile::decodeName(rawName);
        if (QFile::encodeName(name) != rawName)
            return; // no path text can name it unchanged
        struct stat st {};
        if (::fstatat(folderFd, rawName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        const bool hidden = rawName.startsWith('.');
        if (S_ISDIR(st.st_mode)) {
            if (hidden)
                ++result.hiddenFolders;
            else
                subfolders.append({name, nodeOf(st)});
            return;
        }
        if (!S_ISREG(st.st_mode) || mediaKind(name) != MediaKind::image)
            return;
        if (hidden) {
            ++result.hiddenImages;
            return;
        }
        if (m_files.contains(nodeOf(st)))
            return; // the same photo through another hard link
        m_files.insert(nodeOf(st));
        result.files.append(folder + QLatin1Char('/') + name);
        result.shownNames.append(shown.isEmpty() ? name : shown + QLatin1Char('/') + name);
    }

    // Opens `folder` if it is still the folder `id`; -1 otherwise. Below a
    // target a link is never followed.
    static int openFolder(const QString &folder, NodeId id, bool followLink)
    {
        const QString opened = folder.isEmpty() ? QStringLiteral("/") : folder;
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
        const int fd = ::open(QFile::encodeName(opened).constData(), flags);
        struct stat st {};
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !(nodeOf(st) == id))) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    void walkFolder(const QString &folder, NodeId id, const QString &shown, bool followLink = false)
    {
        if (m_folders.contains(id))
            return; // walked before, as or inside an earlier target
        m_folders.insert(id);
        const int fd = openFolder(folder, id, followLink);
        if (fd < 0)
            return;
        DIR *dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return;
        }
        QList<Subfolder> subfolders;
        while (const dirent *entry = ::readdir(dir)) {
            if (stopped())
                break;
            const QByteArray rawName(entry->d_name);
            if (rawName == "." || rawName == "..")
                continue;
            take(::dirfd(dir), rawName, folder, shown, subfolders);
        }
        ::closedir(dir);
        for (const Subfolder &sub : subfolders) {
            if (stopped())
                return;
            walkFolder(folder + QLatin1Char('/') + sub.name, sub.id,
                       shown.isEmpty() ? sub.name : shown + QLatin1Char('/') + sub.name);
        }
    }

    std::function<bool()> m_stop;
    QSet<NodeId> m_folders;
    QSet<NodeId> m_files;
};

// --- One pass of a shift --------------------------------------------------

// Gives the photo now at `path` (ExifTool's rewritten file) the access and
// modification times it had before, when it is a regular file; a link is
// never followed. The time a photo was last written is date evidence of its
// own: a shift of its tags must not make it "now".
void keepFileTimes(const QString &path, const struct timespec &accessed, qint64 modifiedNs)
{
    if (!identityOf(path))
        return;
    struct timespec times[2];
    times[0] = accessed;
    times[1].tv_sec = time_t(modifiedNs / 1'000'000'000);
    times[1].tv_nsec = long(modifiedNs % 1'000'000'000);
    if (times[1].tv_nsec < 0) {
        times[1].tv_sec -= 1;
        times[1].tv_nsec += 1'000'000'000;
    }
    (void)::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

struct timespec accessTimeOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {0, UTIME_OMIT};
    return st.st_atim;
}

// Shifts the photos of one collection, keeping the record as it goes.
class ShiftPass
{
public:
    ShiftPass(const Request &request, const Runner &runner, Record &record, RecordWriter &writer, Report &report)
        : m_request(request), m_runner(runner), m_record(record), m_writer(writer), m_report(report)
    {
    }

    // False when the record could not be written: the pass stops there.
    bool handle(const QString &path, const QString &shown)
    {
        if (m_record.isDone(path)) {
            count(m_record.done.value(path), shown);
            return true;
        }
        const std::optional<Outcome> outcome = shift(path);
        if (!outcome)
            return false;
        count(*outcome, shown);
        return true;
    }

private:
    void count(Outcome outcome, const QString &shown)
    {
        switch (outcome) {
        case Outcome::updated: ++m_report.counts.updated; break;
        case Outcome::unchanged: ++m_report.counts.unchanged; break;
        case Outcome::failed:
            ++m_report.counts.failed;
            m_report.failed.append(shown);
            break;
        case Outcome::readOnly:
            ++m_report.counts.readOnly;
            m_report.readOnly.append(shown);
            break;
        }
    }

    // Nothing when the record could not be written.
    std::optional<Outcome> shift(const QString &path)
    {
        const std::optional<FileIdentity> before = identityOf(path);
        if (!before)
            return Outcome::failed; // gone, or replaced by something that is no file
        if (path == m_record.begun && settleBegunPhoto(m_record)) {
            // Cut short after ExifTool replaced the photo, maybe before its
            // times were put back.
            keepFileTimes(path, {0, UTIME_OMIT}, m_record.begunIdentity.modifiedNs);
            return recorded(path, Outcome::updated);
        }
        if (!userMayWrite(path))
            return Outcome::readOnly;
        const QString temporary = exifToolTemporaryOf(path);
        const bool temporaryWasThere = QFileInfo::exists(temporary) || QFileInfo(temporary).isSymLink();
        const struct timespec accessed = accessTimeOf(path);
        if (!m_writer.begin(path, *before, temporaryWasThere))
            return std::nullopt;
        Outcome outcome = classify(m_runner(shiftArguments(m_request.totalHours, path), timeoutFor(before->size)));
        if (outcome == Outcome::failed) {
            const std::optional<FileIdentity> after = identityOf(path);
            if (after && *after != *before)
                outcome = Outcome::updated; // the tool was stopped after it had replaced the photo
            else if (!temporaryWasThere && identityOf(temporary))
                QFile::remove(temporary); // its own half-written new file
        }
        if (outcome == Outcome::updated)
            keepFileTimes(path, accessed, before->modifiedNs);
        return recorded(path, outcome);
    }

    std::optional<Outcome> recorded(const QString &path, Outcome outcome)
    {
        if (!m_writer.done(path, outcome))
            return std::nullopt;
        m_record.done.insert(path, outcome);
        return outcome;
    }

    const Request &m_request;
    const Runner &m_runner;
    Record &m_record;
    RecordWriter &m_writer;
    Report &m_report;
};

bool sameRequest(const Record &record, const Request &request)
{
    return record.targets == request.targets && record.totalHours == request.totalHours;
}

// Opens the record to go on with, or starts a new one for `photos`.
bool openRecord(const std::optional<Record> &existing, const Request &request, const Collection &photos,
                Record &record, RecordWriter &writer)
{
    if (existing) {
        record = *existing;
        return writer.openExisting();
    }
    record.targets = request.targets;
    record.totalHours = request.totalHours;
    record.photoCount = int(photos.files.size());
    record.started = QDateTime::currentDateTimeUtc();
    return writer.create(record);
}

void shiftAll(const Request &request, const Runner &runner, const Collection &photos, Record &record,
              RecordWriter &writer, Report &report, const std::function<void(const Progress &)> &onProgress)
{
    ShiftPass pass(request, runner, record, writer, report);
    const int n = int(photos.files.size());
    for (int i = 0; i < n; ++i) {
        if (stopRequested()) {
            report.status = Report::Status::stopped;
            return;
        }
        if (!pass.handle(photos.files.at(i), photos.shownNames.at(i))) {
            report.status = Report::Status::noRecord;
            report.recordError = writer.error();
            return;
        }
        if (onProgress)
            onProgress({i + 1, n, QFileInfo(photos.files.at(i)).fileName()});
    }
    if (!writer.remove()) {
        report.status = Report::Status::noRecord;
        report.recordError = writer.error();
    }
}

} // namespace

QString shiftDescription(int totalHours)
{
    if (totalHours == 0)
        return QStringLiteral("No change");
    const int magnitude = std::abs(totalHours);
    QStringList parts;
    if (magnitude >= 24)
        parts << plural(magnitude / 24, QStringLiteral("day"));
    if (magnitude % 24 != 0)
        parts << plural(magnitude % 24, QStringLiteral("hour"));
    return (totalHours > 0 ? QStringLiteral("+") : QStringLiteral("-")) + parts.join(QLatin1Char(' '));
}

QString quickSetLabel(int hours)
{
    return (hours > 0 ? QStringLiteral("+") : QString()) + QString::number(hours) + QLatin1Char('h');
}

QString signedHours(int totalHours)
{
    return (totalHours > 0 ? QStringLiteral("+") : QString()) + QString::number(totalHours)
           + (std::abs(totalHours) == 1 ? QStringLiteral(" hour") : QStringLiteral(" hours"));
}

QString targetPath(const QString &typed)
{
    if (typed == QLatin1String("~"))
        return QDir::homePath();
    if (typed.startsWith(QLatin1String("~/")))
        return QDir::cleanPath(QDir::homePath() + typed.mid(1));
    return QFileInfo(typed).absoluteFilePath();
}

bool sameTargets(const QStringList &a, const QStringList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (QDir::cleanPath(a.at(i)) != QDir::cleanPath(b.at(i)))
            return false;
    }
    return true;
}

QStringList shiftArguments(int totalHours, const QString &path)
{
    return {QStringLiteral("-AllDates") + (totalHours > 0 ? QLatin1Char('+') : QLatin1Char('-'))
                + QStringLiteral("=0:0:0 ") + QString::number(std::abs(totalHours)) + QStringLiteral(":0:0"),
            QStringLiteral("-overwrite_original"), QFileInfo(path).absoluteFilePath()};
}

int timeoutFor(qint64 fileBytes)
{
    return 60'000 + int(std::min<qint64>(fileBytes / 1'000'000, 3'600)) * 1000;
}

Collection collectPhotos(const QStringList &targets, const std::function<bool()> &stop)
{
    PhotoWalk walk(stop);
    for (const QString &target : targets) {
        if (stop && stop())
            break;
        walk.walkTarget(target);
    }
    return std::move(walk.result);
}

QStringList collectImageFiles(const QStringList &targets)
{
    return collectPhotos(targets).files;
}

QString firstMissingFolder(const QStringList &targets)
{
    for (const QString &target : targets) {
        struct stat st {};
        if (::stat(QFile::encodeName(target).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return target;
    }
    return {};
}

QString shownName(const QString &path, const QStringList &targets)
{
    for (const QString &target : targets) {
        const QString root = QDir::cleanPath(target);
        if (path.startsWith(root + QLatin1Char('/')))
            return QFileInfo(root).fileName() + path.mid(root.size());
    }
    return path;
}

Outcome classify(const ToolOutput &output)
{
    if (!output.started || !output.finished)
        return Outcome::failed;
    const QString text = QString::fromUtf8(output.standardOutput);
    if (output.exitCode == 0 && summaryCount(text, QStringLiteral("updated")) > 0)
        return Outcome::updated;
    if (output.exitCode == 0 && summaryCount(text, QStringLiteral("unchanged")) > 0)
        return Outcome::unchanged;
    return Outcome::failed;
}

QString finalMessage(const Counts &counts, int totalHours)
{
    const int n = counts.total();
    if (counts.updated == n)
        return QStringLiteral("Done — shifted ") + plural(n, QStringLiteral("file")) + QStringLiteral(" by ")
               + signedHours(totalHours);
    QStringList rest;
    if (counts.unchanged > 0)
        rest << QString::number(counts.unchanged) + QStringLiteral(" unchanged");
    if (counts.readOnly > 0)
        rest << QString::number(counts.readOnly) + QStringLiteral(" read-only");
    if (counts.failed > 0)
        rest << QString::number(counts.failed) + QStringLiteral(" failed");
    return QStringLiteral("Shifted ") + QString::number(counts.updated) + QStringLiteral(" of ")
           + plural(n, QStringLiteral("file")) + QStringLiteral(" by ") + signedHours(totalHours)
           + QStringLiteral(" — ") + rest.join(QStringLiteral(", "));
}

QString hiddenText(int hiddenImages, int hiddenFolders)
{
    QStringList parts;
    if (hiddenImages > 0)
        parts << plural(hiddenImages, QStringLiteral("hidden image"));
    if (hiddenFolders > 0)
        parts << plural(hiddenFolders, QStringLiteral("hidden folder"));
    return parts.isEmpty() ? QString() : parts.join(QStringLiteral(" and ")) + QStringLiteral(" passed over");
}

QString reportMessage(const Report &report)
{
    const int n = report.counts.total();
    switch (report.status) {
    case Report::Status::finished:
        return finalMessage(report.counts, report.totalHours);
    case Report::Status::stopped:
        return QStringLiteral("Stopped after ") + QString::number(n) + QStringLiteral(" files — the rest are "
               "shifted when you finish this shift");
    case Report::Status::busy:
        return QStringLiteral("Another date shift is still running — wait for it to end.");
    case Report::Status::otherRecord:
        return QStringLiteral("An interrupted shift waits to be finished or forgotten — no file was changed.");
    case Report::Status::noRecord:
        if (n == 0)
            return QStringLiteral("No file was changed: the record of the shift could not be kept (")
                   + report.recordError + QLatin1Char(')');
        return QStringLiteral("Stopped: the record of the shift could not be kept (") + report.recordError
               + QStringLiteral(") — ") + QString::number(report.counts.updated)
               + QStringLiteral(" files shifted so far");
    case Report::Status::missingTarget:
        return QStringLiteral("A folder of the unfinished shift is not there: ") + report.missingTarget
               + QStringLiteral(" — connect it, then finish the shift.");
    case Report::Status::noSuchFolder:
        return QStringLiteral("No such folder: ") + report.missingTarget + QStringLiteral(" — no file was changed.");
    case Report::Status::nothingFound:
        return QStringLiteral("No image files found in ") + report.targets.join(QStringLiteral(", "))
               + QStringLiteral(" — no file was changed.");
    }
    return {};
}

ToolOutput runExifToolCapturing(const QStringList &arguments, int timeoutMs)
{
    ToolOutput output;
    const std::optional<ExifToolCommand> command = exifToolCommand();
    if (!command)
        return output;
    QProcess process;
    process.setProgram(command->executable);
    process.setArguments(command->leadingArguments + exifToolBaseArgs + arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted())
        return output;
    output.started = true;
    const QDeadlineTimer deadline(timeoutMs);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        process.waitForFinished(200);
        output.standardOutput += process.readAllStandardOutput();
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(2000);
        return output;
    }
    output.standardOutput += process.readAllStandardOutput();
    output.finished = process.exitStatus() == QProcess::NormalExit;
    output.exitCode = process.exitCode();
    return output;
}

bool claimGuard()
{
    std::lock_guard<std::mutex> lock(guard().mutex);
    if (guard().held)
        return false;
    guard().held = true;
    g_stopRequested.store(false);
    return true;
}

void releaseGuard()
{
    {
        std::lock_guard<std::mutex> lock(guard().mutex);
        guard().held = false;
    }
    guard().idle.notify_all();
}

bool isRunning()
{
    std::lock_guard<std::mutex> lock(guard().mutex);
    return guard().held;
}

void stopAfterCurrentFile()
{
    g_stopRequested.store(true);
}

bool stopRequested()
{
    return g_stopRequested.load();
}

bool waitUntilIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(guard().mutex);
    const auto idle = [] { return !guard().held; };
    if (timeoutMs < 0) {
        guard().idle.wait(lock, idle);
        return true;
    }
    return guard().idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), idle);
}

Report runClaimed(const Request &request, const Runner &runner,
                  const std::function<void(const Progress &)> &onProgress)
{
    Report report;
    report.totalHours = request.totalHours;
    report.targets = request.targets;
    RecordLock lock;
    switch (lock.tryLock()) {
    case RecordLock::Result::locked: break;
    case RecordLock::Result::busy: report.status = Report::Status::busy; return report;
    case RecordLock::Result::failed:
    case RecordLock::Result::absent:
        report.status = Report::Status::noRecord;
        report.recordError = lock.error();
        return report;
    }
    const std::optional<Record> existing = readRecord(recordPath());
    if (existing && !sameRequest(*existing, request)) {
        report.status = Report::Status::otherRecord;
        return report;
    }
    if (existing) {
        for (const QString &target : existing->targets) {
            if (!QFileInfo(target).isDir()) {
                report.status = Report::Status::missingTarget;
                report.missingTarget = target;
                return report;
            }
        }
    }
    if (!existing) {
        // A folder that is not there (a typing error, a card not inserted)
        // is refused, never shifted as "0 files".
        if (const QString missing = firstMissingFolder(request.targets); !missing.isEmpty()) {
            report.status = Report::Status::noSuchFolder;
            report.missingTarget = missing;
            return report;
        }
    }
    const Collection photos = collectPhotos(request.targets, stopRequested);
    if (stopRequested()) {
        report.status = Report::Status::stopped;
        return report;
    }
    if (!existing && photos.files.isEmpty()) {
        report.status = Report::Status::nothingFound;
        return report;
    }
    Record record;
    RecordWriter writer;
    if (!openRecord(existing, request, photos, record, writer)) {
        report.status = Report::Status::noRecord;
        report.recordError = writer.error();
        return report;
    }
    shiftAll(request, runner, photos, record, writer, report, onProgress);
    return report;
}

bool run(const QStringList &targets, int totalHours, const Runner &runner,
         const std::function<void(const Progress &)> &onProgress, Counts *counts)
{
    if (!claimGuard())
        return false;
    const Report report = runClaimed({targets, totalHours}, runner, onProgress);
    releaseGuard();
    const bool ran = report.status == Report::Status::finished || report.status == Report::Status::stopped;
    if (ran && counts)
        *counts = report.counts;
    return ran;
}

} // namespace ExifDateShift
