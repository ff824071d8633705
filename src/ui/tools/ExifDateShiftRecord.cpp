/*
 * Keeps a journal of a date shift as JSON lines in the application's data folder, built so that it
 * can be read back after a kill. RecordWriter makes the file at a temporary name and renames it
 * into place. It then appends one synced line per photo step. readRecord turns the first object
 * line into a Record through headerFrom and folds each later line in through applyLine. A flock
 * held by RecordLock on a file beside the record keeps inspectRecord and forgetRecord away from a
 * record while a shift runs. forgetRecord calls settleBegunPhoto, which uses the begun line's file
 * identity to tell whether the interrupted photo was already replaced, and then deletes the
 * record.
 */
#include "ExifDateShiftRecord.h"

#include "FileName.h"
#include "PathWalk.h"
#include "RegularFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ExifDateShift {
namespace {

// Cap passed to readRegularFile; a larger file reads as no record at all.
constexpr qint64 maxRecordBytes = 64LL * 1024 * 1024;
// Written into the header and required to be equal on read, so a header of any other version
// refuses the whole record.
constexpr int recordVersion = 1;

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

QString lockPath()
{
    return QFileInfo(recordPath()).dir().filePath(QStringLiteral("date-shift.lock"));
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// These names are written into "done" lines, and outcomeFromName must find the same text, so
// renaming a case makes such lines in existing records be passed over. A value outside the listed
// cases is written as failed.
const char *outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::updated: return "updated";
    case Outcome::unchanged: return "unchanged";
    case Outcome::failed: return "failed";
    case Outcome::readOnly: return "readOnly";
    case Outcome::skipped: return "skipped";
    case Outcome::passedOver: return "passedOver";
    }
    return "failed";
}

// Linear search over the six outcomes; an unknown or empty name gives nothing, and applyLine then
// drops the line.
std::optional<Outcome> outcomeFromName(const QString &name)
{
    for (Outcome outcome : {Outcome::updated, Outcome::unchanged, Outcome::failed, Outcome::readOnly, Outcome::skipped,
                            Outcome::passedOver}) {
        if (name == QLatin1String(outcomeName(outcome)))
            return outcome;
    }
    return std::nullopt;
}

// A path the record may name: absolute, without NUL.
bool isUsablePath(const QString &path)
{
    return path.startsWith(QLatin1Char('/')) && !path.contains(QChar(0));
}

QString numberText(quint64 value)
{
    return QString::number(value);
}

// Inodes and times do not fit a JSON number without loss; they are texts.
QJsonObject identityJson(const FileIdentity &identity)
{
    // identityFromJson reads these same keys back with toULongLong and toLongLong, so both sides
    // must change together.
    return {{QStringLiteral("dev"), numberText(identity.device)},
            {QStringLiteral("ino"), numberText(identity.inode)},
            {QStringLiteral("size"), QString::number(identity.size)},
            {QStringLiteral("mtime"), QString::number(identity.modifiedNs)},
            {QStringLiteral("ctime"), QString::number(identity.changedNs)}};
}

FileIdentity identityFromJson(const QJsonObject &object)
{
    FileIdentity identity;
    // A missing or non-numeric field converts to 0 rather than failing the line.
    identity.device = object.value(QStringLiteral("dev")).toString().toULongLong();
    identity.inode = object.value(QStringLiteral("ino")).toString().toULongLong();
    identity.size = object.value(QStringLiteral("size")).toString().toLongLong();
    identity.modifiedNs = object.value(QStringLiteral("mtime")).toString().toLongLong();
    identity.changedNs = object.value(QStringLiteral("ctime")).toString().toLongLong();
    return identity;
}

// The whole record file, or nothing when it is not a regular file, cannot be
// read or is larger than a record ever gets.
std::optional<Record> headerFrom(const QJsonObject &object)
{
    // Anything that does not name itself a date-shift record of recordVersion is refused, and
    // readRecord then reports no record.
    if (object.value(QStringLiteral("record")).toString() != QLatin1String("date-shift")
        || object.value(QStringLiteral("version")).toInt() != recordVersion)
        return std::nullopt;
    Record record;
    // A single target that is not an absolute, NUL-free path rejects the header, since
    // settleBegunPhoto walks from these roots.
    for (const QJsonValue &target : object.value(QStringLiteral("targets")).toArray()) {
        if (!isUsablePath(target.toString()))
            return std::nullopt;
        record.targets << target.toString();
    }
    record.totalHours = object.value(QStringLiteral("hours")).toInt();
    // A negative photo count is clamped to 0.
    record.photoCount = std::max(0, object.value(QStringLiteral("photos")).toInt());
    // An unreadable start time leaves started invalid without rejecting the header.
    record.started = QDateTime::fromString(object.value(QStringLiteral("started")).toString(), Qt::ISODate);
    // Zero hours would shift nothing. The bound is 365 * 24 + 23 = 8783 hours either way, so 8783
    // passes and 8784 or -8784 is refused.
    if (record.targets.isEmpty() || record.totalHours == 0 || std::abs(record.totalHours) > 365 * 24 + 23)
        return std::nullopt;
    return record;
}

void applyLine(Record &record, const QJsonObject &object)
{
    // A begin line replaces any earlier begun photo, so only the latest unfinished one is kept.
    if (object.contains(QStringLiteral("begin"))) {
        const QString path = object.value(QStringLiteral("begin")).toString();
        if (!isUsablePath(path))
            return;
        const QString temporary = object.value(QStringLiteral("temporary")).toString();
        record.begun = path;
        record.begunIdentity = identityFromJson(object);
        if (object.contains(QStringLiteral("temporary"))) {
            // Only a bare name in the photo's own folder is kept. A value with a slash, "." or
            // ".." is cleared, and settleBegunPhoto removes nothing when the name is empty.
            if (temporary.isEmpty() || temporary.contains(QLatin1Char('/')) || temporary == QLatin1String(".")
                || temporary == QLatin1String(".."))
                record.begunTemporary.clear();
            else
                record.begunTemporary = temporary;
            // In this format the begin line is synced before the shift creates its new file, so
            // whatever stands at that name counts as the shift's.
            record.begunTemporaryWasThere = false;
        } else {
            // Written by an earlier version, which had ExifTool rewrite the
            // photo in place through its own temporary.
            record.begunTemporary = QFileInfo(exifToolTemporaryOf(path)).fileName();
            // A line without a "tmp" flag takes the old temporary as already there, so settling
            // never removes it.
            record.begunTemporaryWasThere = object.value(QStringLiteral("tmp")).toBool(true);
        }
        return;
    }
    const QString path = object.value(QStringLiteral("done")).toString();
    const std::optional<Outcome> outcome = outcomeFromName(object.value(QStringLiteral("outcome")).toString());
    // A done line with a bad path or an unknown outcome is ignored, which leaves the photo begun.
    if (!isUsablePath(path) || !outcome)
        return;
    // A later done line for the same path overwrites the earlier outcome.
    record.done.insert(path, *outcome);
    // begun is cleared only when the finished photo is the one begun; a done line for another path
    // leaves it.
    if (record.begun == path)
        record.begun.clear();
}

QByteArray jsonLine(const QJsonObject &object)
{
    // Compact form keeps each object on one line, which readRecord relies on when it splits at
    // newlines.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

std::optional<FileIdentity> identityOf(const QString &path)
{
    struct stat st {};
    // lstat is used, so a symbolic link at path gives nothing rather than its target's identity.
    if (::lstat(encoded(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    // Times become nanoseconds: tv_sec 2 and tv_nsec 5 give 2000000005.
    return FileIdentity{quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
                        qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                        qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
}

QString exifToolTemporaryOf(const QString &path)
{
    return path + QStringLiteral("_exiftool_tmp");
}

bool Record::isDone(const QString &path) const
{
    const auto found = done.constFind(path);
    // failed, readOnly, skipped and passedOver count as not done, so those photos are tried again.
    return found != done.cend() && (*found == Outcome::updated || *found == Outcome::unchanged);
}

int Record::doneCount() const
{
    int count = 0;
    for (auto it = done.cbegin(); it != done.cend(); ++it)
        count += (*it == Outcome::updated || *it == Outcome::unchanged) ? 1 : 0;
    return count;
}

QString recordPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("date-shift.jsonl"));
}

std::optional<Record> readRecord(const QString &path)
{
    const RegularFileRead read = readRegularFile(path, maxRecordBytes);
    if (!read.ok())
        return std::nullopt;
    const QList<QByteArray> lines = read.bytes.split('\n');
    std::optional<Record> record;
    for (const QByteArray &line : lines) {
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (!document.isObject())
            continue; // an empty line, or one cut short by a kill
        // The first parseable object must be the header. If it fails headerFrom, the whole record
        // is refused rather than the next line being tried.
        if (!record) {
            record = headerFrom(document.object());
            if (!record)
                return std::nullopt;
            continue;
        }
        applyLine(*record, document.object());
    }
    return record;
}

RecordLock::~RecordLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing the descriptor releases the lock
}

RecordLock::Result RecordLock::tryLock(bool create)
{
    const QString path = lockPath();
    // Only a creating caller makes the data folder; a caller that is only checking leaves none
    // behind.
    if (create && !QDir().mkpath(QFileInfo(path).path())) {
        m_error = QStringLiteral("cannot make the folder ") + QFileInfo(path).path();
        return Result::failed;
    }
    // O_NOFOLLOW refuses a link at the lock's name; the 0600 mode matters only when the file is
    // made.
    m_fd = ::open(encoded(path).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (m_fd < 0) {
        m_error = errnoText(errno);
        // With create false, a missing lock file is reported as absent rather than as a failure.
        return !create && errno == ENOENT ? Result::absent : Result::failed;
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        return Result::locked;
    // errno is saved before close, which may change it.
    const int error = errno;
    ::close(m_fd);
    m_fd = -1;
    m_error = errnoText(error);
    // EWOULDBLOCK under LOCK_NB means another open descriptor holds the lock; the descriptor is
    // already closed, so this object holds nothing.
    return error == EWOULDBLOCK ? Result::busy : Result::failed;
}

RecordWriter::~RecordWriter()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool RecordWriter::fail(const QString &what, int error)
{
    m_error = what + QStringLiteral(" (") + errnoText(error) + QLatin1Char(')');
    return false;
}

bool RecordWriter::create(const Record &header)
{
    const QString path = recordPath();
    if (!QDir().mkpath(QFileInfo(path).path()))
        return fail(QStringLiteral("cannot make ") + QFileInfo(path).path(), errno);
    const QString temporary = path + QStringLiteral(".new");
    ::unlink(encoded(temporary).constData()); // left by a kill while a record was being made
    // O_EXCL after the unlink ensures the header goes into a file this call made.
    const int fd = ::open(encoded(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(QStringLiteral("cannot create ") + temporary, errno);
    QJsonArray targets;
    for (const QString &target : header.targets)
        targets.append(target);
    const QJsonObject object{{QStringLiteral("record"), QStringLiteral("date-shift")},
                             {QStringLiteral("version"), recordVersion},
                             {QStringLiteral("targets"), targets},
                             {QStringLiteral("hours"), header.totalHours},
                             {QStringLiteral("photos"), header.photoCount},
                             {QStringLiteral("started"), header.started.toUTC().toString(Qt::ISODate)}};
    // The header is synced before the rename makes it visible, so a kill leaves either the earlier
    // record or the complete new one.
    const bool written = writeFully(fd, jsonLine(object)) && ::fsync(fd) == 0;
    // Kept before close, so a write or fsync failure reports its own cause.
    const int error = errno;
    ::close(fd);
    if (!written || ::rename(encoded(temporary).constData(), encoded(path).constData()) != 0) {
        // When writing succeeded, the failure came from rename, whose errno is still current.
        const int cause = written ? errno : error;
        ::unlink(encoded(temporary).constData());
        return fail(QStringLiteral("cannot write ") + path, cause);
    }
    // Reopens the renamed file for appending, so later lines go to the record.
    return openExisting();
}

bool RecordWriter::openExisting()
{
    const QString path = recordPath();
    // O_APPEND keeps each line at the end. Without O_CREAT, a missing record fails instead of
    // starting a file with no header.
    m_fd = ::open(encoded(path).constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    // A file that opens but is not regular is reported with EINVAL.
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
        return fail(QStringLiteral("cannot open ") + path, m_fd < 0 ? errno : EINVAL);
    return true;
}

bool RecordWriter::append(const QByteArray &line)
{
    if (m_fd < 0)
        return fail(QStringLiteral("the record is not open"), EBADF);
    // Syncing every line is what lets a begin line be on disk before the photo is touched.
    if (!writeFully(m_fd, line) || ::fdatasync(m_fd) != 0)
        return fail(QStringLiteral("cannot write ") + recordPath(), errno);
    return true;
}

bool RecordWriter::begin(const QString &path, const FileIdentity &identity, const QString &temporary)
{
    QJsonObject object = identityJson(identity);
    object.insert(QStringLiteral("begin"), path);
    // The temporary key is always written, so applyLine reads this line through its current-format
    // branch.
    object.insert(QStringLiteral("temporary"), temporary);
    return append(jsonLine(object));
}

bool RecordWriter::done(const QString &path, Outcome outcome)
{
    return append(jsonLine({{QStringLiteral("done"), path},
                            {QStringLiteral("outcome"), QString::fromLatin1(outcomeName(outcome))}}));
}

bool RecordWriter::remove()
{
    // Closing first keeps later appends from going to an unlinked file.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // A record that is already gone counts as removed.
    if (::unlink(encoded(recordPath()).constData()) != 0 && errno != ENOENT)
        return fail(QStringLiteral("cannot remove ") + recordPath(), errno);
    return true;
}

RecordCheck inspectRecord()
{
    RecordCheck check;
    RecordLock lock;
    // Only busy stops the check; absent or failed falls through to the read. A lock taken here
    // stays held until return, so no shift can start during the read.
    if (lock.tryLock(false) == RecordLock::Result::busy) {
        check.state = RecordCheck::State::busy;
        return check;
    }
    // A record that exists but cannot be read leaves the state as none.
    if (std::optional<Record> record = readRecord(recordPath())) {
        check.state = RecordCheck::State::unfinished;
        check.record = *record;
    }
    return check;
}

bool settleBegunPhoto(const Record &record)
{
    if (record.begun.isEmpty())
        return false;
    const QString folderPath = QFileInfo(record.begun).path();
    const QByteArray name = encoded(QFileInfo(record.begun).fileName());
    // The folder as the shift reached it: from the target that holds it.
    FolderHandle folder;
    // The first target that contains the folder and can be walked to is used; a folder outside
    // every target is never touched.
    for (const QString &target : record.targets) {
        const QString root = QDir::cleanPath(target);
        if (folderPath != root && !isPathBelow(folderPath, root))
            continue;
        int error = 0;
        const FolderHandle opened = FolderHandle::openRoot(root, error);
        folder = opened.walkTo(folderPath, false, error);
        if (folder.isOpen())
            break;
    }
    if (!folder.isOpen())
        return false;
    struct stat st {};
    // Only a regular file with another device or inode counts as the replaced photo; the same
    // inode means the rename never happened.
    if (::fstatat(folder.fd(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
        && (quint64(st.st_dev) != record.begunIdentity.device || quint64(st.st_ino) != record.begunIdentity.inode)) {
        // Cut short after the new file replaced the photo, maybe before the
        // photo's time was given to it.
        struct timespec times[2];
        // UTIME_OMIT keeps the access time; only the modification time is restored.
        times[0] = {0, UTIME_OMIT};
        times[1].tv_sec = time_t(record.begunIdentity.modifiedNs / 1'000'000'000);
        times[1].tv_nsec = long(record.begunIdentity.modifiedNs % 1'000'000'000);
        // Division truncates toward zero, so -1 ns gives 0 s and -1 ns. This step turns that into
        // -1 s and 999999999 ns, the form utimensat takes.
        if (times[1].tv_nsec < 0) {
            times[1].tv_sec -= 1;
            times[1].tv_nsec += 1'000'000'000;
        }
        (void)::utimensat(folder.fd(), name.constData(), times, AT_SYMLINK_NOFOLLOW);
        // Returns true even if utimensat failed, since the photo itself was shifted.
        return true;
    }
    // The photo is as it was: a kill stopped the shift before its rename,
    // and its half-written new file may still stand beside the photo.
    const QByteArray temporary = encoded(record.begunTemporary);
    // The file is removed only when the begin line says nothing stood there, the name is set, and
    // a regular file is there now.
    if (!record.begunTemporaryWasThere && !temporary.isEmpty()
        && ::fstatat(folder.fd(), temporary.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        ::unlinkat(folder.fd(), temporary.constData(), 0);
    return false;
}

bool forgetRecord(QString *error)
{
    RecordLock lock;
    // As in inspectRecord, only a running shift blocks forgetting; an absent or failed lock does
    // not.
    if (lock.tryLock(false) == RecordLock::Result::busy) {
        if (error)
            *error = QStringLiteral("a date shift is running");
        return false;
    }
    if (const std::optional<Record> record = readRecord(recordPath()))
        settleBegunPhoto(*record);
    RecordWriter writer;
    if (!writer.remove()) {
        if (error)
            *error = writer.error();
        return false;
    }
    return true;
}

} // namespace ExifDateShift
