#include "RunJournal.h"

#include "Clock.h"
#include "FileName.h"
#include "FileOperations.h"
#include "Naming.h"
#include "RegularFile.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTimeZone>

#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString journalPrefix = QStringLiteral("_brindell_journal_");
const QString journalExtension = QStringLiteral(".jsonl");
constexpr qsizetype stampLength = 17; // "yyyy-MM-dd_HHmmss"
constexpr qint64 syncIntervalMs = 1000;
// A header line is a few hundred bytes; more is no journal of this system.
constexpr qsizetype maxHeaderBytes = 64 * 1024;

const QString kHeader = QStringLiteral("run");
const QString kEntry = QStringLiteral("entry");
const QString kTemporary = QStringLiteral("temporary");
const QString kRelocated = QStringLiteral("relocated");
const QString kTo = QStringLiteral("to");
const QString kDropped = QStringLiteral("dropped");
const QString kManifest = QStringLiteral("manifest");
const QString kPid = QStringLiteral("pid");
const QString kHost = QStringLiteral("host");

qint64 monotonicMs()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return timer.elapsed();
}

QString hostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return QString::fromLocal8Bit(name);
}

bool writeAllBytes(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

// The process id and host written in a journal's header.
struct Writer {
    qint64 pid = 0;
    QString host;
};

// The header is the first line; it is read from the descriptor that was
// opened as a regular file.
std::optional<Writer> writerOf(int fd)
{
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return std::nullopt;
    QByteArray line;
    char c = 0;
    while (line.size() < maxHeaderBytes && ::read(fd, &c, 1) == 1 && c != '\n')
        line.append(c);
    const QJsonObject header = QJsonDocument::fromJson(line).object();
    if (!header.contains(kHeader))
        return std::nullopt;
    return Writer{header.value(kPid).toInteger(), header.value(kHost).toString()};
}

// The run's header: its three texts, each required; the destination must
// be an absolute path without control characters.
std::optional<UndoManifest> headerOf(const QJsonObject &record)
{
    const QJsonObject run = record.value(kHeader).toObject();
    const QJsonValue runID = run.value(QStringLiteral("runID"));
    const QJsonValue sourceRoot = run.value(QStringLiteral("sourceRoot"));
    const QJsonValue destRoot = run.value(QStringLiteral("destRoot"));
    if (!runID.isString() || !sourceRoot.isString() || !destRoot.isString()
        || !QDir::isAbsolutePath(destRoot.toString()) || hasControlCharacters(destRoot.toString()))
        return std::nullopt;
    UndoManifest manifest;
    manifest.runID = runID.toString();
    manifest.sourceRoot = sourceRoot.toString();
    manifest.destRoot = destRoot.toString();
    return manifest;
}

} // namespace

qsizetype newestEntryAt(const QList<UndoEntry> &entries, const QString &destination)
{
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        if (entries.at(i).destination == destination)
            return i;
    }
    return -1;
}

RunJournal::RunJournal(QString path, int fd) : m_path(std::move(path)), m_fd(fd) {}

RunJournal::~RunJournal()
{
    if (m_fd >= 0) {
        ::fdatasync(m_fd);
        ::close(m_fd);
    }
}

std::unique_ptr<RunJournal> RunJournal::create(const QString &destRoot, const UndoManifest &header)
{
    const QString base = journalPrefix + runFileStamp(Clock::now()) + QLatin1Char('_') + QString::number(::getpid());
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString name = base + (attempt > 1 ? QLatin1Char('-') + QString::number(attempt) : QString())
            + journalExtension;
        const QString path = QDir(destRoot).filePath(name);
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return nullptr;
        }
        // Held until the journal is closed: readers tell a live run's
        // journal from one left behind by this lock.
        ::flock(fd, LOCK_EX | LOCK_NB);
        std::unique_ptr<RunJournal> journal(new RunJournal(path, fd));
        QJsonObject run{{QStringLiteral("runID"), header.runID},
                        {QStringLiteral("sourceRoot"), header.sourceRoot},
                        {QStringLiteral("destRoot"), header.destRoot}};
        journal->append(QJsonObject{{kHeader, run}, {kPid, qint64(::getpid())}, {kHost, hostName()}});
        journal->flush();
        (void)syncFolder(destRoot);
        return journal;
    }
    return nullptr;
}

void RunJournal::append(const QJsonObject &record)
{
    const QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
    QMutexLocker lock(&m_mutex);
    if (m_fd < 0)
        return;
    // One write per line (O_APPEND): a kill leaves whole lines and at most
    // one cut short at the end.
    writeAllBytes(m_fd, line);
    m_dirty = true;
    const qint64 now = monotonicMs();
    if (now - m_lastSyncMs >= syncIntervalMs) {
        ::fdatasync(m_fd);
        m_lastSyncMs = now;
        m_dirty = false;
    }
}

void RunJournal::addEntry(const UndoEntry &entry)
{
    append(QJsonObject{{kEntry, entry.toJson()}});
}

void RunJournal::noteTemporary(const QString &path)
{
    append(QJsonObject{{kTemporary, path}});
}

void RunJournal::noteRelocated(const QString &from, const QString &to)
{
    append(QJsonObject{{kRelocated, from}, {kTo, to}});
}

void RunJournal::noteDropped(const QString &destination)
{
    append(QJsonObject{{kDropped, destination}});
}

void RunJournal::noteManifestSaved(const QString &name)
{
    append(QJsonObject{{kManifest, name}});
    flush();
}

void RunJournal::flush()
{
    QMutexLocker lock(&m_mutex);
    if (m_fd < 0 || !m_dirty)
        return;
    ::fdatasync(m_fd);
    m_lastSyncMs = monotonicMs();
    m_dirty = false;
}

void RunJournal::discard()
{
    QMutexLocker lock(&m_mutex);
    if (m_fd < 0)
        return;
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
}

std::optional<JournalContents> readJournal(const QString &path, JournalReadOutcome *outcome)
{
    const RegularFileRead read = readRegularFile(path, recordFileCap);
    if (outcome)
        *outcome = read.outcome == RegularFileRead::Outcome::tooLarge ? JournalReadOutcome::tooLarge
                                                                      : JournalReadOutcome::notAJournal;
    if (!read.ok())
        return std::nullopt;
    return readJournalBytes(read.bytes, path, outcome);
}

std::optional<JournalContents> readJournalBytes(const QByteArray &bytes, const QString &path,
                                                JournalReadOutcome *outcome)
{
    if (outcome)
        *outcome = JournalReadOutcome::notAJournal;
    JournalContents contents;
    bool haveHeader = false;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', at);
        if (end < 0)
            break; // cut short by a kill
        const QByteArray line = bytes.mid(at, end + 1 - at);
        at = end + 1;
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        if (!haveHeader) {
            std::optional<UndoManifest> header = headerOf(record);
            if (!header)
                return std::nullopt;
            contents.manifest = std::move(*header);
            contents.manifest.origin = UndoManifestOrigin{UndoManifestOrigin::Kind::journal, path};
            haveHeader = true;
            continue;
        }
        QList<UndoEntry> &entries = contents.manifest.entries;
        if (record.contains(kEntry)) {
            if (const std::optional<UndoEntry> entry = UndoEntry::fromJson(record.value(kEntry).toObject()))
                entries.append(*entry);
        } else if (record.contains(kTemporary)) {
            contents.temporaries.append(record.value(kTemporary).toString());
        } else if (record.contains(kRelocated)) {
            const qsizetype at = newestEntryAt(entries, record.value(kRelocated).toString());
            if (at >= 0)
                entries[at].destination = record.value(kTo).toString();
        } else if (record.contains(kDropped)) {
            const qsizetype at = newestEntryAt(entries, record.value(kDropped).toString());
            if (at >= 0)
                entries.removeAt(at);
        } else if (record.contains(kManifest)) {
            contents.manifestName = record.value(kManifest).toString();
        }
    }
    if (!haveHeader)
        return std::nullopt;
    if (outcome)
        *outcome = JournalReadOutcome::read;
    return contents;
}

QStringList journalNames(const QString &folder)
{
    QStringList names;
    const QDir dir(folder);
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QString &name : entries) {
        if (journalStamp(name).isEmpty())
            continue;
        // Regular files only, looked at without following a link: a pipe
        // under a journal's name must never be opened.
        struct stat status = {};
        if (::lstat(QFile::encodeName(dir.filePath(name)).constData(), &status) == 0 && S_ISREG(status.st_mode))
            names.append(name);
    }
    return names;
}

QString runFileStamp(const QDateTime &when)
{
    return QLocale::c().toString(when.toUTC(), QStringLiteral("yyyy-MM-dd_HHmmss")) + QLatin1Char('Z');
}

QDateTime runFileStampTime(const QString &stamp)
{
    const bool utc = stamp.size() == stampLength + 1 && stamp.endsWith(QLatin1Char('Z'));
    if (!utc && stamp.size() != stampLength)
        return {};
    QDateTime time = QLocale::c().toDateTime(stamp.left(stampLength), QStringLiteral("yyyy-MM-dd_HHmmss"));
    if (!time.isValid())
        return {};
    // Names written before the stamps were in UTC hold local time.
    if (utc)
        time.setTimeZone(QTimeZone::utc());
    return time.toUTC();
}

QString journalStamp(const QString &name)
{
    if (!name.startsWith(journalPrefix) || !name.endsWith(journalExtension)
        || name.size() < journalPrefix.size() + stampLength + journalExtension.size())
        return {};
    const bool utc = name.size() > journalPrefix.size() + stampLength
        && name.at(journalPrefix.size() + stampLength) == QLatin1Char('Z');
    return name.mid(journalPrefix.size(), stampLength + (utc ? 1 : 0));
}

bool journalInUse(const QString &path)
{
    int error = 0;
    const int fd = openRegularFile(path, error);
    if (fd < 0)
        return false;
    const int locked = ::flock(fd, LOCK_SH | LOCK_NB);
    error = errno;
    if (locked == 0) {
        ::close(fd);
        return false;
    }
    std::optional<Writer> writer;
    if (error != EWOULDBLOCK)
        writer = writerOf(fd);
    ::close(fd);
    if (error == EWOULDBLOCK)
        return true;
    // A file system without these locks: the writer's process tells.
    if (!writer || writer->host != hostName() || writer->pid <= 0)
        return false;
    return ::kill(pid_t(writer->pid), 0) == 0 || errno == EPERM;
}
