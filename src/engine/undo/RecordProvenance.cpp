#include "RecordProvenance.h"

#include "FileHash.h"

#include "FileName.h"
#include "Records.h"
#include "RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RecordProvenance {

namespace {

// A record is a few hundred bytes.
constexpr qint64 recordCap = 64 * 1024;

const QString kName = QStringLiteral("name");
const QString kFolder = QStringLiteral("folder");
const QString kFolderDevice = QStringLiteral("folderDevice");
const QString kFolderInode = QStringLiteral("folderInode");
const QString kFileDevice = QStringLiteral("fileDevice");
const QString kFileInode = QStringLiteral("fileInode");
const QString kRecorded = QStringLiteral("recorded");
const QString kRunStarted = QStringLiteral("runStarted");
const QString kPending = QStringLiteral("pending");
const QString kSequence = QStringLiteral("sequence");
// Records are named by their kind and digest: "m-" or "j-", the SHA-256,
// ".json".
const QString manifestPrefix = QStringLiteral("m-");
const QString journalPrefix = QStringLiteral("j-");
const QString recordExtension = QStringLiteral(".json");
// The counter the records' numbers are taken from, in the records folder.
const QString counterName = QStringLiteral("sequence");
// The second of the last run this account began (seconds since 1970, UTC),
// in the records folder: runs never share a run ID.
const QString runTimeName = QStringLiteral("lastRun");
// A record noted before its file took its name is not taken for a file
// that is gone while its writer may still be placing it.
constexpr qint64 pendingSeconds = 3600;

QString stateHome()
{
    const QString configured = QFile::decodeName(qgetenv("XDG_STATE_HOME"));
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return QDir::cleanPath(configured);
    return QDir::cleanPath(QDir::homePath() + QStringLiteral("/.local/state"));
}

// Whether `path` is a folder of this account that nobody else can write
// (looked at without following a link).
bool isOwnPrivateFolder(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode)
        && status.st_uid == ::getuid() && (status.st_mode & 0077) == 0;
}

// Makes `path` (one level) as a private folder, or makes an existing folder
// of this account private. False when it is not, or cannot be made, one.
bool ensurePrivateFolder(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat status {};
    if (::lstat(encoded.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid())
        return false;
    if ((status.st_mode & 0077) != 0 && ::chmod(encoded.constData(), 0700) != 0)
        return false;
    return isOwnPrivateFolder(path);
}

// The records folder when it is this account's private folder; made when
// `create` is set. Empty otherwise.
QString usableFolder(bool create)
{
    const QString home = stateHome();
    const QString brindell = home + QStringLiteral("/brindell");
    const QString records = recordsFolder();
    if (create) {
        if (!QDir().mkpath(home))
            return {};
        if (!ensurePrivateFolder(brindell) || !ensurePrivateFolder(records))
            return {};
    }
    return isOwnPrivateFolder(brindell) && isOwnPrivateFolder(records) ? records : QString();
}

// Writes `record` as `name` into the records folder: a new file under a
// temporary name, flushed, renamed onto the name, the folder flushed.
bool writeRecord(const QString &name, const QJsonObject &record)
{
    const QString folder = usableFolder(true);
    if (folder.isEmpty())
        return false;
    const QByteArray bytes = QJsonDocument(record).toJson(QJsonDocument::Compact);
    const QString temporary = folder + QStringLiteral("/.") + name + QLatin1Char('.')
        + QString::number(QRandomGenerator::global()->generate64(), 16) + QStringLiteral(".tmp");
    const QByteArray encodedTemporary = QFile::encodeName(temporary);
    const int fd = ::open(encodedTemporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = writeFully(fd, bytes) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written
        || ::rename(encodedTemporary.constData(), QFile::encodeName(folder + QLatin1Char('/') + name).constData()) != 0) {
        ::unlink(encodedTemporary.constData());
        return false;
    }
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        (void)::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

std::optional<Record> readRecord(const QString &name)
{
    const QString folder = usableFolder(false);
    if (folder.isEmpty())
        return std::nullopt;
    const RegularFileRead read = readRegularFile(folder + QLatin1Char('/') + name, recordCap);
    if (!read.ok())
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(read.bytes).object();
    if (object.isEmpty() || !object.value(kName).isString())
        return std::nullopt;
    Record record;
    record.name = object.value(kName).toString();
    record.folder = object.value(kFolder).toString();
    record.folderDevice = object.value(kFolderDevice).toString().toLongLong();
    record.folderInode = object.value(kFolderInode).toString().toLongLong();
    record.fileDevice = object.value(kFileDevice).toString().toLongLong();
    record.fileInode = object.value(kFileInode).toString().toLongLong();
    record.recorded = parseIso8601(object.value(kRecorded).toString());
    record.runStarted = parseIso8601(object.value(kRunStarted).toString());
    record.pending = object.value(kPending).toBool();
    record.sequence = std::max<qint64>(0, object.value(kSequence).toString().toLongLong());
    record.journal = name.startsWith(journalPrefix);
    if (name.size() > 2 + recordExtension.size())
        record.digest = name.mid(2, name.size() - 2 - recordExtension.size());
    return record;
}

QJsonObject recordJson(const QString &path, const QDateTime &runStarted, qint64 sequence)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString folder = parentPath(absolute);
    QJsonObject object{{kName, lastPathComponent(absolute)},
                       {kFolder, folder},
                       {kRecorded, iso8601UtcText(QDateTime::currentDateTimeUtc())}};
    struct stat status {};
    if (::stat(QFile::encodeName(folder).constData(), &status) == 0) {
        object.insert(kFolderDevice, QString::number(qint64(status.st_dev)));
        object.insert(kFolderInode, QString::number(qint64(status.st_ino)));
    }
    if (runStarted.isValid())
        object.insert(kRunStarted, iso8601UtcText(runStarted.toUTC()));
    if (sequence > 0)
        object.insert(kSequence, QString::number(sequence));
    return object;
}

bool isDigest(const QString &text)
{
    static const QString hex = QStringLiteral("0123456789abcdef");
    if (text.size() != 64)
        return false;
    for (QChar c : text) {
        if (!hex.contains(c))
            return false;
    }
    return true;
}

void removeRecord(const QString &name)
{
    const QString folder = usableFolder(false);
    if (!folder.isEmpty())
        ::unlink(QFile::encodeName(folder + QLatin1Char('/') + name).constData());
}

// The first line of the file open at `fd` (without its line feed), read
// from its start; nothing when it cannot be read. A file whose first line
// is longer than any header, or has none, gives an empty line.
std::optional<QByteArray> firstLineOf(int fd)
{
    constexpr qsizetype longest = 64 * 1024;
    QByteArray line;
    char buffer[4096];
    off_t offset = 0;
    while (line.size() <= longest) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return QByteArray();
        if (const void *end = std::memchr(buffer, '\n', std::size_t(got)))
            return line.append(buffer, static_cast<const char *>(end) - buffer);
        line.append(buffer, got);
        offset += got;
    }
    return QByteArray();
}

// What stands under a record's name in its folder.
enum class Standing { same, other, unknown };

// Whether the regular file `name` in the folder open at `folderFd` is the
// one a record with `digest` notes: the digest of its bytes (a manifest) or
// of its first line (a journal). `other` when nothing of that name stands
// there, or something else does; `unknown` when it cannot be told.
Standing standingOf(int folderFd, const QString &name, const QString &digest, bool journal)
{
    const QByteArray encoded = QFile::encodeName(name);
    struct stat status {};
    if (::fstatat(folderFd, encoded.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Standing::other : Standing::unknown;
    if (!S_ISREG(status.st_mode))
        return Standing::other;
    const int fd = ::openat(folderFd, encoded.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? Standing::other : Standing::unknown;
    Standing standing = Standing::unknown;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        std::optional<QString> found;
        if (journal) {
            if (const std::optional<QByteArray> line = firstLineOf(fd))
                found = digestOf(*line);
        } else {
            found = sha256OfDescriptor(fd);
        }
        if (found)
            standing = *found == digest ? Standing::same : Standing::other;
    }
    ::close(fd);
    return standing;
}

// Whether `name` is a plain file name (no folder, no "." or "..").
bool isPlainName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
        && name != QLatin1String("..") && !name.contains(QChar(0));
}

} // namespace

QString recordsFolder()
{
    return stateHome() + QStringLiteral("/brindell/records");
}

QString digestOf(const QByteArray &bytes)
{
    return sha256OfBytes(bytes);
}

namespace {

// Takes the number kept in the file `name` of the records folder (made when
// missing) under a lock on it, held until the number `next` gives for it
// (from the one stored, 0 when none or spoilt) is written: two writers never
// take one. The number written; 0 when it could not be (records folder not
// usable, not this account's regular file, not written).
qint64 takeNumber(const QString &name, const std::function<qint64(const QString &folder, qint64 stored)> &next)
{
    const QString folder = usableFolder(true);
    if (folder.isEmpty())
        return 0;
    const int fd = ::open(QFile::encodeName(folder + QLatin1Char('/') + name).constData(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;
    struct stat status {};
    qint64 taken = 0;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::getuid()
        && ::flock(fd, LOCK_EX) == 0) {
        char buffer[32] = {};
        ssize_t got = 0;
        do {
            got = ::pread(fd, buffer, sizeof buffer - 1, 0);
        } while (got < 0 && errno == EINTR);
        bool isNumber = false;
        const qint64 stored = got > 0 ? QByteArray(buffer, got).trimmed().toLongLong(&isNumber) : 0;
        const qint64 number = next(folder, isNumber && stored > 0 ? stored : 0);
        const QByteArray text = QByteArray::number(number) + '\n';
        if (number > 0 && ::pwrite(fd, text.constData(), size_t(text.size()), 0) == text.size()
            && ::ftruncate(fd, text.size()) == 0 && ::fsync(fd) == 0)
            taken = number;
    }
    ::close(fd);
    return taken;
}

} // namespace

qint64 takeSequence()
{
    return takeNumber(counterName, [](const QString &folder, qint64 last) {
        if (last == 0) {
            // A counter lost or spoilt: above every number a record holds,
            // so a later run never orders before an earlier one.
            const QStringList names = QDir(folder).entryList(
                {manifestPrefix + QLatin1Char('*') + recordExtension, journalPrefix + QLatin1Char('*') + recordExtension},
                QDir::Files, QDir::NoSort);
            for (const QString &name : names) {
                if (const std::optional<Record> record = readRecord(name))
                    last = std::max(last, record->sequence);
            }
        }
        return last + 1;
    });
}

QDateTime takeRunTime(const QDateTime &now)
{
    const qint64 second = now.toSecsSinceEpoch();
    const qint64 taken = takeNumber(runTimeName, [second](const QString &, qint64 last) {
        // A run made in the second of the last one, or while the clock is
        // behind it by any amount, takes the second after it.
        return last > 0 && second <= last ? last + 1 : second;
    });
    return taken > 0 ? now.addSecs(taken - second) : now;
}

bool noteManifest(const QString &path, const QByteArray &bytes, const QDateTime &runStarted, bool pending,
                  qint64 sequence)
{
    return noteManifestDigest(path, digestOf(bytes), runStarted, pending, sequence);
}

bool noteManifestDigest(const QString &path, const QString &sha256, const QDateTime &runStarted, bool pending,
                        qint64 sequence)
{
    QJsonObject object = recordJson(path, runStarted, sequence);
    if (pending)
        object.insert(kPending, true);
    return writeRecord(QStringLiteral("m-") + sha256 + QStringLiteral(".json"), object);
}

bool canWriteRecords()
{
    const QString folder = usableFolder(true);
    if (folder.isEmpty())
        return false;
    const QByteArray probe = QFile::encodeName(folder + QStringLiteral("/.probe.")
                                               + QString::number(QRandomGenerator::global()->generate64(), 16));
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, "0", 1) == 1;
    ::close(fd);
    ::unlink(probe.constData());
    return written;
}

std::optional<Record> manifestRecord(const QString &sha256)
{
    if (!isDigest(sha256))
        return std::nullopt;
    return readRecord(QStringLiteral("m-") + sha256 + QStringLiteral(".json"));
}

void forgetManifest(const QString &sha256)
{
    const QString folder = usableFolder(false);
    if (folder.isEmpty() || !isDigest(sha256))
        return;
    ::unlink(QFile::encodeName(folder + QStringLiteral("/m-") + sha256 + QStringLiteral(".json")).constData());
}

bool noteJournal(const QString &path, const QByteArray &headerLine, const QDateTime &runStarted, bool pending,
                 int journalFd, qint64 sequence)
{
    QJsonObject object = recordJson(path, runStarted, sequence);
    if (pending)
        object.insert(kPending, true);
    struct stat status {};
    const int looked = journalFd >= 0 ? ::fstat(journalFd, &status)
                                      : ::lstat(QFile::encodeName(path).constData(), &status);
    if (looked != 0 || !S_ISREG(status.st_mode))
        return false;
    object.insert(kFileDevice, QString::number(qint64(status.st_dev)));
    object.insert(kFileInode, QString::number(qint64(status.st_ino)));
    return writeRecord(QStringLiteral("j-") + digestOf(headerLine) + QStringLiteral(".json"), object);
}

void forgetJournal(const QByteArray &headerLine, qint64 device, qint64 inode)
{
    const QString name = journalPrefix + digestOf(headerLine) + recordExtension;
    const std::optional<Record> record = readRecord(name);
    if (record && record->fileDevice == device && record->fileInode == inode)
        removeRecord(name);
}

int pruneRecordsOf(const QString &folder)
{
    const QString records = usableFolder(false);
    struct stat listed {};
    if (records.isEmpty() || ::stat(QFile::encodeName(folder).constData(), &listed) != 0 || !S_ISDIR(listed.st_mode))
        return 0;
    const QStringList names = QDir(records).entryList(
        {manifestPrefix + QLatin1Char('*') + recordExtension, journalPrefix + QLatin1Char('*') + recordExtension},
        QDir::Files, QDir::NoSort);
    int dropped = 0;
    for (const QString &name : names) {
        const bool journal = name.startsWith(journalPrefix);
        const QString digest = name.mid(2, name.size() - 2 - recordExtension.size());
        if (!isDigest(digest))
            continue;
        // The record is read before its file is looked at: a manifest
        // rewritten meanwhile has its new bytes in place before its new
        // record is written.
        const std::optional<Record> record = readRecord(name);
        if (!record || record->folderDevice != qint64(listed.st_dev) || record->folderInode != qint64(listed.st_ino)
            || !isPlainName(record->name) || !QDir::isAbsolutePath(record->folder))
            continue;
        if (record->pending
            && (!record->recorded.isValid()
                || record->recorded.secsTo(QDateTime::currentDateTimeUtc()) < pendingSeconds))
            continue;
        // That very folder, where the record says it is.
        const int folderFd = ::open(QFile::encodeName(record->folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd < 0)
            continue;
        struct stat there {};
        const bool same = ::fstat(folderFd, &there) == 0 && qint64(there.st_dev) == record->folderDevice
            && qint64(there.st_ino) == record->folderInode;
        const Standing standing = same ? standingOf(folderFd, record->name, digest, journal) : Standing::unknown;
        ::close(folderFd);
        if (standing == Standing::other) {
            removeRecord(name);
            ++dropped;
        }
    }
    return dropped;
}

QList<Record> recordsNaming(const QString &folder)
{
    QList<Record> found;
    const QString records = usableFolder(false);
    if (records.isEmpty())
        return found;
    const QString wanted = QDir::cleanPath(folder);
    const QStringList names = QDir(records).entryList(
        {manifestPrefix + QLatin1Char('*') + recordExtension, journalPrefix + QLatin1Char('*') + recordExtension},
        QDir::Files, QDir::NoSort);
    for (const QString &name : names) {
        const std::optional<Record> record = readRecord(name);
        if (record && QDir::isAbsolutePath(record->folder) && QDir::cleanPath(record->folder) == wanted)
            found.append(*record);
    }
    return found;
}

QList<Record> recordsIn(const QString &folder)
{
    QList<Record> found;
    const QString records = usableFolder(false);
    struct stat listed {};
    if (records.isEmpty() || ::stat(QFile::encodeName(folder).constData(), &listed) != 0 || !S_ISDIR(listed.st_mode))
        return found;
    const QStringList names = QDir(records).entryList(
        {manifestPrefix + QLatin1Char('*') + recordExtension, journalPrefix + QLatin1Char('*') + recordExtension},
        QDir::Files, QDir::NoSort);
    for (const QString &name : names) {
        const std::optional<Record> record = readRecord(name);
        if (record && record->folderDevice == qint64(listed.st_dev) && record->folderInode == qint64(listed.st_ino)
            && isPlainName(record->name))
            found.append(*record);
    }
    return found;
}

std::optional<Record> journalRecord(const QByteArray &headerLine, int fd)
{
    std::optional<Record> record = readRecord(QStringLiteral("j-") + digestOf(headerLine) + QStringLiteral(".json"));
    struct stat status {};
    if (!record || ::fstat(fd, &status) != 0 || qint64(status.st_dev) != record->fileDevice
        || qint64(status.st_ino) != record->fileInode)
        return std::nullopt;
    return record;
}

} // namespace RecordProvenance
