/*
 * Indexes the copies that this account's undo manifests recorded in a destination, keyed by part
 * of each source's SHA-256 and holding each copy's path below the root and its strip level.
 * copiesStanding() turns a digest back into the paths that still stand as regular files. The free
 * functions sort a destination path into stands, gone, missing or canBeMade. To do that they
 * compare the disk against the records that name it. makeNewDestination() makes the folder only in
 * the canBeMade case, by name inside its opened parent.
 */
#include "RecordedSorts.h"

#include "FileName.h"
#include "FileOperations.h"
#include "RecordProvenance.h"
#include "Records.h"
#include "UndoManifestFiles.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RecordedSorts RecordedSorts::of(const QString &destRoot)
{
    RecordedSorts index;
    index.m_root = QDir::cleanPath(destRoot);
    for (const UndoManifest &manifest : loadUndoManifests(destRoot)) {
        // Manifests marked foreign are skipped, so only this account's runs fill the index.
        if (!manifest.origin.foreign)
            index.add(manifest, destRoot);
    }
    return index;
}

bool RecordedSorts::keyOf(const QString &hexDigest, Key &key)
{
    const QByteArray bytes = QByteArray::fromHex(hexDigest.toLatin1());
    // Qt's fromHex skips characters that are not hex digits, so a 64-character string holding any
    // of them decodes to fewer than 32 bytes and is rejected; only the first 16 of the 32 bytes
    // form the key.
    if (hexDigest.size() != 64 || bytes.size() != 32)
        return false;
    std::memcpy(&key.first, bytes.constData(), sizeof key.first);
    std::memcpy(&key.second, bytes.constData() + sizeof key.first, sizeof key.second);
    return true;
}

void RecordedSorts::add(const UndoManifest &manifest, const QString &destRoot)
{
    // Lets add() be used on an index that of() did not build; the first root given then stays.
    if (m_root.isEmpty())
        m_root = QDir::cleanPath(destRoot);
    for (const UndoEntry &entry : manifest.entries) {
        const std::optional<QString> digest = entry.sourceDigest();
        Key key;
        // Entries without a digest, or with a malformed one, cannot be looked up later and are
        // dropped.
        if (!digest || !keyOf(*digest, key))
            continue;
        const QString destination = QDir::cleanPath(entry.destination);
        if (!isPathBelow(destination, m_root))
            continue;
        // The root and its slash are cut off: with root "/lib", "/lib/x/a.jpg" is stored as
        // "x/a.jpg"; with root "/" only the leading slash goes.
        const qsizetype prefix = m_root == QLatin1String("/") ? 1 : m_root.size() + 1;
        // A multi-hash keeps every copy of one source, so a photo sorted twice has two entries.
        m_copies.insert(key, Copy{destination.mid(prefix).toUtf8(), entry.stripped});
    }
}

QStringList RecordedSorts::copiesStanding(const QString &sourceDigest, MetadataStrip asked) const
{
    QStringList standing;
    Key key;
    if (m_copies.isEmpty() || !keyOf(sourceDigest, key))
        return standing;
    FileOperations &ops = FileOperations::current();
    const QString prefix = m_root == QLatin1String("/") ? m_root : m_root + QLatin1Char('/');
    // Walks only the entries with this exact key; equal keys sit together in a QMultiHash.
    for (auto it = m_copies.constFind(key); it != m_copies.cend() && it.key() == key; ++it) {
        // Skips copies whose recorded strip does not cover the strip asked for.
        if (!stripCovers(it.value().stripped, asked))
            continue;
        const QString path = prefix + QString::fromUtf8(it.value().path);
        struct stat status = {};
        // The same path recorded by several manifests is listed once, and a path now holding a
        // folder or other non-regular entry is not listed.
        if (!standing.contains(path) && ops.status(path, status, false) == 0 && S_ISREG(status.st_mode))
            standing.append(path);
    }
    return standing;
}

bool destinationIsGone(const QString &destRoot)
{
    struct stat status = {};
    const QByteArray path = QFile::encodeName(destRoot);
    const bool stands = ::stat(path.constData(), &status) == 0;
    if (stands && !S_ISDIR(status.st_mode))
        return false; // something else is in the way: the run says so itself
    if (stands && !QDir(destRoot).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        return false;
    const QList<RecordProvenance::Record> records = RecordProvenance::recordsNaming(destRoot);
    if (records.isEmpty())
        return false;
    if (!stands)
        return true;
    // An empty folder counts as gone only when every record names a different device; a record
    // with device 0 counts as a match and keeps it standing.
    return std::none_of(records.cbegin(), records.cend(), [&status](const RecordProvenance::Record &record) {
        return record.folderDevice == 0 || record.folderDevice == qint64(status.st_dev);
    });
}

QString goneDestinationLine(const QString &destRoot)
{
    return QStringLiteral("✗ The destination ") + destRoot
        + QStringLiteral(" is gone (a drive not connected?) — nothing was sorted");
}

QString notThereDestinationLine(const QString &destRoot)
{
    return QStringLiteral("✗ The destination ") + destRoot
        + QStringLiteral(" is not there (a drive not connected?) — nothing was sorted, and no folder is made in its "
                         "place. Connect its drive, or choose the destination again.");
}

namespace {

// The folders drives are mounted in, and those of each user directly in
// them: a missing folder there is a drive not plugged in.
bool isMountFolder(const QString &folder)
{
    static const QStringList roots{QStringLiteral("/media"), QStringLiteral("/mnt"), QStringLiteral("/run/media")};
    for (const QString &root : roots) {
        if (folder == root || parentPath(folder) == root)
            return true;
    }
    return false;
}

} // namespace

DestinationPresence destinationPresence(const QString &destRoot)
{
    const QString dest = QDir::cleanPath(destRoot);
    struct stat status = {};
    // Uses lstat, so even a dangling link at the path counts as something standing; any error
    // other than ENOENT is treated as standing too.
    if (::lstat(QFile::encodeName(dest).constData(), &status) == 0 || errno != ENOENT) {
        // Something stands there (or cannot be looked at): the run meets it.
        return destinationIsGone(dest) ? DestinationPresence::gone : DestinationPresence::stands;
    }
    if (destinationIsGone(dest))
        return DestinationPresence::gone;
    const QString parent = parentPath(dest);
    // A relative path, the filesystem root, or a mount folder or one directly in it cannot be
    // made: for "/media/u/Drive" the parent "/media/u" is such a folder.
    if (!dest.startsWith(QLatin1Char('/')) || parent.isEmpty() || parent == dest || isMountFolder(parent)
        || isMountFolder(dest))
        return DestinationPresence::missing;
    struct stat parentStatus = {};
    if (::stat(QFile::encodeName(parent).constData(), &parentStatus) != 0 || !S_ISDIR(parentStatus.st_mode))
        return DestinationPresence::missing;
    // An empty parent may itself be an unplugged drive's mount point, so nothing is made inside
    // it.
    if (QDir(parent).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        return DestinationPresence::missing;
    return DestinationPresence::canBeMade;
}

bool makeNewDestination(const QString &destRoot, int *error)
{
    int ignored = 0;
    // Without `error`, failures go to a local that nobody reads.
    int &failure = error ? *error : ignored;
    failure = 0;
    const QString dest = QDir::cleanPath(destRoot);
    // This path leaves `failure` at 0.
    if (destinationPresence(dest) != DestinationPresence::canBeMade)
        return false;
    const QString parent = parentPath(dest);
    const int folder = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        failure = errno;
        return false;
    }
    // Mode 0777 is reduced by the process umask; errno is read before close() can change it.
    const bool made = ::mkdirat(folder, QFile::encodeName(lastPathComponent(dest)).constData(), 0777) == 0;
    if (!made)
        failure = errno;
    ::close(folder);
    return made;
}
