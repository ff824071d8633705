#include "UndoGuards.h"

#include "Clock.h"
#include "FileHash.h"
#include "FileName.h"
#include "FileOperations.h"
#include "PathWalk.h"
#include "RecordProvenance.h"
#include "RegularFile.h"
#include "UndoManifestFiles.h"
#include "UndoPlan.h"
#include "UndoScope.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString undoJournalPrefix = QStringLiteral("_brindell_undo_journal_");
const QString undoJournalExtension = QStringLiteral(".jsonl");
const QString kUndo = QStringLiteral("undo");
const QString kTemporary = QStringLiteral("temporary");

QString notStarted(const QString &reason)
{
    return QStringLiteral("⚠ Undo not started: ") + reason;
}

bool writeLine(int fd, const QJsonObject &record)
{
    const QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
    return writeFully(fd, line) && ::fdatasync(fd) == 0;
}

// Whether the name at `path` still names the file open at `fd`.
bool stillNames(const QString &path, int fd)
{
    struct stat named {};
    struct stat opened {};
    return ::lstat(QFile::encodeName(path).constData(), &named) == 0 && ::fstat(fd, &opened) == 0
        && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// A temporary copy an undo journal names, when it is one that undo could
// have made: a temporary copy's name, below one of its source folders.
// Returns the cleaned path and the source folder it lies below.
std::optional<std::pair<QString, QString>> sweepableTemporary(const QString &listed, const QStringList &sourceRoots)
{
    if (listed.isEmpty() || !QDir::isAbsolutePath(listed) || hasNulCharacter(listed))
        return std::nullopt;
    const QString cleaned = QDir::cleanPath(listed);
    if (!lastPathComponent(cleaned).endsWith(partialSuffix))
        return std::nullopt;
    for (const QString &root : sourceRoots) {
        if (isPathBelow(cleaned, root))
            return std::pair(cleaned, root);
    }
    return std::nullopt;
}

// Removes the temporary copy `path` below the source folder `root` while it
// is a regular file, reaching its folder from the root without following a
// link and removing it from that folder. True when it was removed.
bool removeTemporaryBelow(const QString &path, const QString &root)
{
    int error = 0;
    const FolderHandle top = FolderHandle::openRoot(root, error);
    const FolderHandle folder = top.isOpen() ? top.walkTo(parentPath(path), false, error) : FolderHandle();
    if (!folder.isOpen())
        return false;
    const FolderAnchor anchor(folder);
    struct stat status {};
    if (FileOperations::current().status(path, status, false) != 0 || !S_ISREG(status.st_mode))
        return false;
    return FileOperations::current().removeFile(path) == 0;
}

QStringList sourceRootsOf(const QJsonObject &header)
{
    QStringList roots;
    for (const QJsonValue &value : header.value(QStringLiteral("sourceRoots")).toArray()) {
        const QString root = value.toString();
        if (QDir::isAbsolutePath(root) && !hasNulCharacter(root) && !isTooWideFolder(root))
            roots.append(QDir::cleanPath(root));
    }
    return roots;
}

enum class Swept { done, notOwn, notSwept };

// Removes what one left undo journal (open and locked at `fd`) names, when
// it is the journal of one of this account's undos (RecordProvenance.h);
// someone else's journal never makes an undo remove a file. `headerLine` gets
// the journal's first line.
Swept sweepJournal(int fd, const QString &root, const std::function<void(const QString &)> &log, QByteArray &headerLine)
{
    const RegularFileRead read = readRegularFile(fd, recordFileCap);
    if (!read.ok())
        return Swept::notSwept;
    const QList<QByteArray> lines = read.bytes.split('\n');
    headerLine = lines.value(0);
    // A journal that names no temporary copy (an undo killed as it began
    // its journal: empty, or its header alone) has nothing to finish, whoever
    // wrote it: it only goes.
    const bool namesAny = std::any_of(lines.cbegin() + std::min<qsizetype>(1, lines.size()), lines.cend(),
                                      [](const QByteArray &line) {
                                          return QJsonDocument::fromJson(line).object().contains(kTemporary);
                                      });
    if (!namesAny)
        return Swept::done;
    if (!RecordProvenance::journalRecord(headerLine, fd))
        return Swept::notOwn;
    const QJsonObject header = QJsonDocument::fromJson(headerLine).object().value(kUndo).toObject();
    if (!isSameFolder(header.value(QStringLiteral("destRoot")).toString(), root))
        return Swept::notSwept;
    const QStringList sourceRoots = sourceRootsOf(header);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString listed = QJsonDocument::fromJson(lines.at(i)).object().value(kTemporary).toString();
        const std::optional<std::pair<QString, QString>> temporary = sweepableTemporary(listed, sourceRoots);
        if (temporary && removeTemporaryBelow(temporary->first, temporary->second) && log)
            log(QStringLiteral("✓ Removed the temporary copy of an interrupted undo: ") + temporary->first);
    }
    return Swept::done;
}

// Removes the journal at `path` (open at `fd`) and this account's record
// of it, once no name of it is left.
void removeUndoJournal(const QString &path, int fd, const QByteArray &header)
{
    ::unlink(QFile::encodeName(path).constData());
    struct stat status {};
    if (::fstat(fd, &status) == 0 && status.st_nlink == 0)
        RecordProvenance::forgetJournal(header, qint64(status.st_dev), qint64(status.st_ino));
}

} // namespace

// ---- The lock on the manifest -----------------------------------------------------

UndoRecordLock::UndoRecordLock(UndoRecordLock &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_journal(std::move(other.m_journal))
{
}

UndoRecordLock &UndoRecordLock::operator=(UndoRecordLock &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_journal = std::move(other.m_journal);
    }
    return *this;
}

UndoRecordLock::~UndoRecordLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

QString alreadyUndoneLine(const UndoManifest &manifest)
{
    const QString when = manifest.undoneAt
        ? QLocale::c().toString(manifest.undoneAt->toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm"))
        : QString();
    const QString at = when.isEmpty() ? QString() : QStringLiteral(" (") + when + QLatin1Char(')');
    return notStarted(QStringLiteral("this run was undone already") + at);
}

std::variant<UndoRecordLock, QString> UndoRecordLock::take(const UndoManifest &manifest)
{
    if (manifest.undoneAt)
        return alreadyUndoneLine(manifest);
    const UndoManifestOrigin &origin = manifest.origin;
    if (origin.kind == UndoManifestOrigin::Kind::unknown || origin.file.isEmpty())
        return UndoRecordLock();
    const QString name = lastPathComponent(origin.file);
    int error = 0;
    UndoRecordLock lock;
    lock.m_fd = openRegularFile(origin.file, error);
    if (lock.m_fd < 0) {
        if (origin.kind == UndoManifestOrigin::Kind::imported && error == ENOENT)
            return UndoRecordLock(); // the imported file was removed; its copy in memory stands
        return notStarted(name + QStringLiteral(" is no longer there"));
    }
    if (::flock(lock.m_fd, LOCK_EX | LOCK_NB) != 0) {
        return notStarted(origin.kind == UndoManifestOrigin::Kind::journal
                              ? QStringLiteral("the run is still going, or another undo of it is in progress")
                              : QStringLiteral("another undo of this run is in progress"));
    }
    // Read again through the locked descriptor, which also tells again
    // whether the file is this account's own. A file that holds the very
    // text of the manifest (the common case) is read without its entries,
    // so the run's entries are never held twice.
    std::optional<UndoManifest> now;
    bool same = false;
    if (stillNames(origin.file, lock.m_fd) && origin.kind == UndoManifestOrigin::Kind::journal) {
        lock.m_journal = readJournal(lock.m_fd, origin.file);
        if (lock.m_journal)
            now = lock.m_journal->manifest;
        same = now && now->storesSameAs(manifest);
    } else if (stillNames(origin.file, lock.m_fd)) {
        const std::optional<QString> fileDigest = sha256OfDescriptor(lock.m_fd);
        if (fileDigest && *fileDigest == QString::fromLatin1(manifestDigest(manifest).toHex())) {
            RunCounts counts;
            now = readUndoManifest(lock.m_fd, origin.file, origin.kind, nullptr, &counts);
            same = now.has_value();
        } else {
            now = readUndoManifest(lock.m_fd, origin.file, origin.kind);
            same = now && now->storesSameAs(manifest);
        }
    }
    if (now && now->undoneAt)
        return alreadyUndoneLine(*now);
    if (!same || (now->origin.foreign && !origin.foreign))
        return notStarted(name + QStringLiteral(" changed since it was listed; open the undo sheet again"));
    return lock;
}

// ---- The undo's own temporary copies ------------------------------------------------

bool isUndoJournalName(const QString &name)
{
    return name.startsWith(undoJournalPrefix) && name.endsWith(undoJournalExtension);
}

UndoTemporaries::UndoTemporaries(QString root, QStringList sourceRoots)
    : m_root(std::move(root)), m_sourceRoots(std::move(sourceRoots))
{
}

UndoTemporaries::~UndoTemporaries()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool UndoTemporaries::announce(const QString &path)
{
    if (m_fd < 0) {
        const QString name = undoJournalPrefix + runFileStamp(Clock::now()) + QLatin1Char('_')
            + QString::number(qint64(::getpid())) + undoJournalExtension;
        m_path = QDir(m_root).filePath(name);
        m_fd = ::open(QFile::encodeName(m_path).constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (m_fd < 0)
            return false;
        // Held while this undo lives: a sweep passes over a held journal.
        (void)::flock(m_fd, LOCK_EX | LOCK_NB);
        const QJsonObject header{{QStringLiteral("destRoot"), m_root},
                                 {QStringLiteral("sourceRoots"), QJsonArray::fromStringList(m_sourceRoots)}};
        const QJsonObject record{{kUndo, header}, {QStringLiteral("pid"), qint64(::getpid())}};
        m_header = QJsonDocument(record).toJson(QJsonDocument::Compact);
        // Noted as this account's own before it names any temporary copy:
        // a journal without the note is someone else's, and the next undo
        // removes nothing it names.
        if (!RecordProvenance::noteJournal(m_path, m_header, QDateTime(), true))
            return false;
        // The header and the first temporary copy in one write: a journal
        // never holds its header alone.
        const QByteArray lines = m_header + '\n'
            + QJsonDocument(QJsonObject{{kTemporary, path}}).toJson(QJsonDocument::Compact) + '\n';
        if (!writeFully(m_fd, lines) || ::fdatasync(m_fd) != 0)
            return false;
        (void)syncFolder(m_root);
        (void)RecordProvenance::noteJournal(m_path, m_header, QDateTime());
        return true;
    }
    return writeLine(m_fd, QJsonObject{{kTemporary, path}});
}

void UndoTemporaries::finish()
{
    if (m_fd < 0)
        return;
    removeUndoJournal(m_path, m_fd, m_header);
    ::close(m_fd);
    m_fd = -1;
}

void sweepUndoTemporaries(const QString &root, const std::function<void(const QString &)> &log)
{
    const QDir dir(root);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QString &name : names) {
        if (!isUndoJournalName(name))
            continue;
        const QString path = dir.filePath(name);
        int error = 0;
        const int fd = openRegularFile(path, error);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillNames(path, fd)) {
            QByteArray header;
            const Swept swept = sweepJournal(fd, root, log, header);
            if (swept == Swept::done)
                removeUndoJournal(path, fd, header);
            else if (swept == Swept::notOwn && log)
                log(QStringLiteral("⚠ Undo journal not written by this account's undos, left as it is: ") + name);
        }
        ::close(fd);
    }
}

void removeJournalsWithoutEntries(const QString &root, const UndoManifest &undone,
                                  const std::function<void(const QString &)> &log)
{
    const QDir dir(root);
    for (const QString &name : journalNames(root)) {
        const QString path = dir.filePath(name);
        if (isEmptyLeftJournal(path)) {
            (void)removeJournal(path);
            continue;
        }
        if (undone.origin.kind == UndoManifestOrigin::Kind::journal
            && QDir::cleanPath(undone.origin.file) == QDir::cleanPath(path))
            continue;
        if (journalInUse(path))
            continue;
        const std::optional<JournalContents> contents = readJournal(path);
        // Only this account's own journals are cleaned up.
        if (!contents || contents->manifest.origin.foreign || !contents->manifest.entries.isEmpty()
            || !isSameFolder(contents->manifest.destRoot, root))
            continue;
        settleLeftCopies(*contents, root, log);
        (void)removeJournal(path);
    }
}

void settleKilledLeftovers(const QString &root, const std::function<void(const QString &)> &log)
{
    sweepUndoTemporaries(root, log);
    removeJournalsWithoutEntries(root, UndoManifest(), log);
}

// ---- The mark of an undone run ---------------------------------------------------------

namespace {

// Whether `name` in the open `folder` names the file open at `fd`, looked at
// on the folder's descriptor without following a link.
bool namesLockedFile(const WorkFolder &folder, const QString &name, int fd)
{
    struct stat named {};
    struct stat locked {};
    return folder.isOpen() && fd >= 0
        && ::fstatat(folder.folder->fd(), QFile::encodeName(name).constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && ::fstat(fd, &locked) == 0 && named.st_dev == locked.st_dev && named.st_ino == locked.st_ino;
}

} // namespace

void markUndone(const UndoManifest &manifest, const WorkFolder &destination, const UndoRecordLock &lock)
{
    const UndoManifestOrigin &origin = manifest.origin;
    if (origin.file.isEmpty() || origin.kind == UndoManifestOrigin::Kind::unknown || !destination.isOpen())
        return;
    const QString &root = destination.path();
    const QString folder = QDir::cleanPath(parentPath(QFileInfo(origin.file).absoluteFilePath()));
    const QString name = lastPathComponent(origin.file);
    if (folder != root && !isSameFolder(folder, root))
        return; // an imported file from elsewhere is only ever read
    if (!namesLockedFile(destination, name, lock.fd()))
        return; // the file checked is no longer there under its name
    if (origin.kind == UndoManifestOrigin::Kind::journal) {
        // Someone else's journal is never turned into a manifest.
        if (!lock.journal() || lock.journal()->manifest.origin.foreign)
            return;
        UndoManifest done = lock.journal()->manifest;
        done.undoneAt = Clock::now().toUTC();
        const auto removeRunJournal = [&] {
            const WorkFolderAnchors anchored(destination);
            (void)removeJournal(QDir(root).filePath(name));
        };
        // The manifest the run wrote before it was killed is marked in its
        // place, never beside it: one run keeps one manifest.
        const QString through = folderPathThrough(destination);
        if (const std::optional<QString> own = journalManifestName(*lock.journal(), through)) {
            RunCounts counted;
            const std::optional<UndoManifest> written = readUndoManifestFile(
                QDir(through).filePath(*own), UndoManifestOrigin::Kind::destination, nullptr, &counted);
            if (written && !written->origin.foreign && written->runID == done.runID) {
                if (written->undoneAt || rewriteUndoManifest(done, destination, *own))
                    removeRunJournal();
                return;
            }
        }
        // A journal of a run that placed nothing leaves no record behind.
        if (done.entries.isEmpty() || writeUndoManifest(done, destination, nullptr, {}, lock.journal()->sequence))
            removeRunJournal();
        return;
    }
    UndoManifest done = manifest;
    done.undoneAt = Clock::now().toUTC();
    (void)rewriteUndoManifest(done, destination, name, lock.fd());
}

void settleUndoneJournal(const JournalContents &settled, const WorkFolder &destination, const UndoRecordLock &lock,
                         const std::function<void(const QString &)> &log)
{
    const UndoManifestOrigin &origin = settled.manifest.origin;
    if (origin.kind != UndoManifestOrigin::Kind::journal || origin.file.isEmpty() || !destination.isOpen()
        || !lock.journal() || lock.journal()->manifest.origin.foreign || settled.manifest.origin.foreign)
        return;
    const QString &root = destination.path();
    const QString folder = QDir::cleanPath(parentPath(QFileInfo(origin.file).absoluteFilePath()));
    const QString name = lastPathComponent(origin.file);
    if ((folder != root && !isSameFolder(folder, root)) || !namesLockedFile(destination, name, lock.fd()))
        return;
    // The manifest the run wrote before it was killed, also one that took
    // its name before the journal could say which: it is brought up to date,
    // never joined by a second one.
    JournalContents contents = settled;
    contents.manifestName = journalManifestName(settled, folderPathThrough(destination));
    if (!saveJournalManifest(contents, destination, log))
        return; // the journal stays the run's record
    const WorkFolderAnchors anchored(destination);
    (void)removeJournal(QDir(root).filePath(name));
}
