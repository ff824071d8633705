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

#include <cerrno>

#include <fcntl.h>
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
    return record;
}

QJsonObject recordJson(const QString &path, const QDateTime &runStarted)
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

} // namespace

QString recordsFolder()
{
    return stateHome() + QStringLiteral("/brindell/records");
}

QString digestOf(const QByteArray &bytes)
{
    return sha256OfBytes(bytes);
}

bool noteManifest(const QString &path, const QByteArray &bytes, const QDateTime &runStarted)
{
    return writeRecord(QStringLiteral("m-") + digestOf(bytes) + QStringLiteral(".json"), recordJson(path, runStarted));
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

bool noteJournal(const QString &path, const QByteArray &headerLine, const QDateTime &runStarted)
{
    QJsonObject object = recordJson(path, runStarted);
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    object.insert(kFileDevice, QString::number(qint64(status.st_dev)));
    object.insert(kFileInode, QString::number(qint64(status.st_ino)));
    return writeRecord(QStringLiteral("j-") + digestOf(headerLine) + QStringLiteral(".json"), object);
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
