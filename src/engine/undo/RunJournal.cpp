#include "RunJournal.h"

#include "Clock.h"
#include "FileName.h"
#include "FileOperations.h"
#include "Naming.h"
#include "RecordProvenance.h"
#include "RegularFile.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTimeZone>

#include <cerrno>
#include <functional>
#include <vector>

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
const QString kManifestDue = QStringLiteral("manifestDue");
const QString kPlacing = QStringLiteral("placing");
const QString kClaimed = QStringLiteral("claimed");
const QString kClaiming = QStringLiteral("claiming");
const QString kStripDue = QStringLiteral("stripDue");
const QString kRewriting = QStringLiteral("rewriting");
const QString kWas = QStringLiteral("was");
const QString kRelocating = QStringLiteral("relocating");
const QString kDropping = QStringLiteral("dropping");
const QString kSha256 = QStringLiteral("sha256");
const QString kDevice = QStringLiteral("device");
const QString kInode = QStringLiteral("inode");
const QString kSize = QStringLiteral("size");
const QString kModified = QStringLiteral("modified");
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
// be an absolute path (without NUL).
std::optional<UndoManifest> headerOf(const QJsonObject &record)
{
    const QJsonObject run = record.value(kHeader).toObject();
    const QJsonValue runID = run.value(QStringLiteral("runID"));
    const QJsonValue sourceRoot = run.value(QStringLiteral("sourceRoot"));
    const QJsonValue destRoot = run.value(QStringLiteral("destRoot"));
    if (!runID.isString() || !sourceRoot.isString() || !destRoot.isString()
        || !QDir::isAbsolutePath(destRoot.toString()) || hasNulCharacter(destRoot.toString()))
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
        FileOperations &ops = FileOperations::current();
        if (!m_failed && m_dirty)
            (void)ops.syncData(m_fd);
        ops.close(m_fd);
    }
}

std::unique_ptr<RunJournal> RunJournal::create(const QString &destRoot, const UndoManifest &header, int *error)
{
    int failure = 0;
    const WorkFolder destination = openFolderAsGiven(destRoot, failure);
    if (!destination.isOpen()) {
        if (error)
            *error = failure;
        return nullptr;
    }
    return create(destination, header, error);
}

std::unique_ptr<RunJournal> RunJournal::create(const WorkFolder &destination, const UndoManifest &header, int *error)
{
    if (!destination.isOpen()) {
        if (error)
            *error = EBADF;
        return nullptr;
    }
    // Every step names the journal in the destination folder, and acts
    // through its descriptor.
    const WorkFolderAnchors anchored(destination);
    const QString &destRoot = destination.path();
    FileOperations &ops = FileOperations::current();
    const QString base = journalPrefix + runFileStamp(Clock::now()) + QLatin1Char('_') + QString::number(::getpid());
    int failure = EEXIST;
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString name = base + (attempt > 1 ? QLatin1Char('-') + QString::number(attempt) : QString())
            + journalExtension;
        const QString path = QDir(destRoot).filePath(name);
        int fd = -1;
        failure = ops.createExclusive(path, 0644, fd);
        if (failure == EEXIST)
            continue;
        if (failure != 0)
            break;
        // Held until the journal is closed: readers tell a live run's
        // journal from one left behind by this lock.
        ::flock(fd, LOCK_EX | LOCK_NB);
        std::unique_ptr<RunJournal> journal(new RunJournal(path, fd));
        journal->m_folder = destination;
        QJsonObject run{{QStringLiteral("runID"), header.runID},
                        {QStringLiteral("sourceRoot"), header.sourceRoot},
                        {QStringLiteral("destRoot"), header.destRoot}};
        const QJsonObject headerRecord{{kHeader, run}, {kPid, qint64(::getpid())}, {kHost, hostName()}};
        journal->m_header = QJsonDocument(headerRecord).toJson(QJsonDocument::Compact);
        // This account's record that the journal is its own run's comes
        // before its header: a journal without one is never settled into a
        // manifest, and a run killed right after writing the header has
        // still noted it. (Killed before the header, it leaves an empty file,
        // which the next run removes.)
        const QDateTime started = ownRunStart(header);
        const qint64 sequence = RecordProvenance::takeSequence();
        journal->m_noted = RecordProvenance::noteJournal(path, journal->m_header, started, true, fd, sequence);
        const bool written = journal->append(headerRecord) && journal->flush();
        std::optional<FileError> unsynced = written ? syncFolder(destRoot) : std::nullopt;
        if (written && !unsynced) {
            // Noted again, no longer pending, now that the header stands.
            if (journal->m_noted)
                (void)RecordProvenance::noteJournal(path, journal->m_header, started, false, fd, sequence);
            return journal;
        }
        // A journal whose start is not on the disk is no journal: gone again.
        failure = unsynced ? int(unsynced->code) : EIO;
        journal->discard();
        break;
    }
    if (error)
        *error = failure;
    return nullptr;
}

bool RunJournal::append(const QJsonObject &record)
{
    const QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
    QMutexLocker lock(&m_mutex);
    if (m_fd < 0 || m_failed)
        return false;
    FileOperations &ops = FileOperations::current();
    // Lines are written one after the other under the lock: a kill leaves
    // whole lines and at most one cut short at the end. After a failed write
    // nothing more is written, so the cut line stays the last.
    const char *data = line.constData();
    qint64 left = line.size();
    while (left > 0) {
        int error = 0;
        const qint64 written = ops.write(m_fd, data, left, error);
        if (written <= 0 || written > left) {
            m_failed = true;
            return false;
        }
        data += written;
        left -= written;
    }
    m_dirty = true;
    const qint64 now = monotonicMs();
    if (now - m_lastSyncMs >= syncIntervalMs) {
        if (ops.syncData(m_fd) != 0) {
            m_failed = true;
            return false;
        }
        m_lastSyncMs = now;
        m_dirty = false;
    }
    return true;
}

namespace {

// Device and inode numbers may need all 64 bits, more than a JSON number
// keeps exactly: they are written as decimal texts.
QJsonObject identityJson(const DiskIdentity &identity)
{
    return QJsonObject{{kDevice, QString::number(identity.device)},
                       {kInode, QString::number(identity.inode)},
                       {kSize, QString::number(identity.size)}};
}

} // namespace

bool RunJournal::addEntry(const UndoEntry &entry)
{
    return append(QJsonObject{{kEntry, entry.toJson()}});
}

bool RunJournal::noteTemporary(const QString &path)
{
    return append(QJsonObject{{kTemporary, path}});
}

bool RunJournal::notePlacing(const UndoEntry &entry, const QString &temporary, const DiskIdentity &identity)
{
    QJsonObject placing = identityJson(identity);
    placing.insert(kTemporary, temporary);
    placing.insert(kEntry, entry.toJson());
    return append(QJsonObject{{kPlacing, placing}});
}

bool RunJournal::noteClaimed(const QString &destination, const DiskIdentity &identity)
{
    QJsonObject claimed = identityJson(identity);
    claimed.insert(kTo, destination);
    return append(QJsonObject{{kClaimed, claimed}});
}

bool RunJournal::noteClaiming(const QString &destination, const QString &temporary)
{
    return append(QJsonObject{{kClaiming, QJsonObject{{kTo, destination}, {kTemporary, temporary}}}});
}

bool RunJournal::noteRelocating(const QString &from, const QString &to, const DiskIdentity &identity)
{
    QJsonObject relocating = identityJson(identity);
    relocating.insert(kRelocated, from);
    relocating.insert(kTo, to);
    return append(QJsonObject{{kRelocating, relocating}});
}

bool RunJournal::noteRelocated(const QString &from, const QString &to, const std::optional<QString> &sha256,
                               const UndoEntry *rewritten)
{
    QJsonObject record{{kRelocated, from}, {kTo, to}};
    if (sha256)
        record.insert(kSha256, *sha256);
    if (rewritten && rewritten->size)
        record.insert(kSize, QString::number(*rewritten->size));
    if (rewritten && rewritten->modified)
        record.insert(kModified, iso8601UtcText(rewritten->modified->toUTC()));
    return append(record);
}

bool RunJournal::noteStripDue(const QString &destination, const DiskIdentity &identity)
{
    QJsonObject due = identityJson(identity);
    due.insert(kTo, destination);
    return append(QJsonObject{{kStripDue, due}});
}

bool RunJournal::noteRewriting(const QString &replaced, const DiskIdentity &replacedIdentity, const QString &name,
                               const QString &temporary, const DiskIdentity &identity,
                               const std::optional<QString> &sha256, const UndoEntry &rewritten)
{
    QJsonObject rewriting = identityJson(identity);
    rewriting.insert(kRelocated, replaced);
    rewriting.insert(kTo, name);
    rewriting.insert(kTemporary, temporary);
    rewriting.insert(kWas, identityJson(replacedIdentity));
    if (sha256)
        rewriting.insert(kSha256, *sha256);
    if (rewritten.modified)
        rewriting.insert(kModified, iso8601UtcText(rewritten.modified->toUTC()));
    return append(QJsonObject{{kRewriting, rewriting}});
}

bool RunJournal::noteDropping(const QString &destination, const DiskIdentity &identity)
{
    QJsonObject dropping = identityJson(identity);
    dropping.insert(kDropped, destination);
    return append(QJsonObject{{kDropping, dropping}});
}

bool RunJournal::noteDropped(const QString &destination)
{
    return append(QJsonObject{{kDropped, destination}});
}

bool RunJournal::noteManifestDue(const QString &stampedName, const QString &sha256)
{
    return append(QJsonObject{{kManifestDue, QJsonObject{{kTo, stampedName}, {kSha256, sha256}}}}) && flush();
}

bool RunJournal::noteManifestSaved(const QString &name)
{
    return append(QJsonObject{{kManifest, name}}) && flush();
}

bool RunJournal::flush()
{
    QMutexLocker lock(&m_mutex);
    if (m_fd < 0 || m_failed)
        return false;
    if (!m_dirty)
        return true;
    if (FileOperations::current().syncData(m_fd) != 0) {
        m_failed = true;
        return false;
    }
    m_lastSyncMs = monotonicMs();
    m_dirty = false;
    return true;
}

bool RunJournal::intact() const
{
    QMutexLocker lock(&m_mutex);
    return !m_failed;
}

void RunJournal::discard()
{
    QMutexLocker lock(&m_mutex);
    if (m_fd < 0)
        return;
    FileOperations &ops = FileOperations::current();
    {
        // From the folder it was created in.
        const WorkFolderAnchors anchored(m_folder);
        (void)ops.removeFile(m_path);
    }
    // The record goes with the file, once no name of it is left.
    struct stat status {};
    if (::fstat(m_fd, &status) == 0 && status.st_nlink == 0)
        RecordProvenance::forgetJournal(m_header, qint64(status.st_dev), qint64(status.st_ino));
    ops.close(m_fd);
    m_fd = -1;
}

bool removeJournal(const QString &path)
{
    int error = 0;
    const int fd = openRegularFile(path, error);
    std::optional<QByteArray> header;
    if (fd >= 0) {
        QByteArray line;
        char c = 0;
        while (line.size() <= maxHeaderBytes && ::pread(fd, &c, 1, line.size()) == 1 && c != '\n')
            line.append(c);
        if (c == '\n')
            header = line;
    }
    const bool removed = !removeFileIfPresent(path).has_value();
    // The record of the very file that was opened, once no name of it is
    // left (a file put at the name meanwhile keeps its own).
    struct stat status {};
    if (removed && header && ::fstat(fd, &status) == 0 && status.st_nlink == 0)
        RecordProvenance::forgetJournal(*header, qint64(status.st_dev), qint64(status.st_ino));
    if (fd >= 0)
        ::close(fd);
    return removed;
}

std::optional<DiskIdentity> diskIdentityOf(const QString &path)
{
    struct stat status = {};
    if (FileOperations::current().status(path, status, false) != 0)
        return std::nullopt;
    return DiskIdentity{qint64(status.st_dev), qint64(status.st_ino), qint64(status.st_size)};
}

namespace {

std::optional<qint64> numberFromJson(const QJsonValue &value)
{
    bool ok = false;
    const qint64 number = value.toString().toLongLong(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

std::optional<DiskIdentity> identityFromJson(const QJsonObject &object)
{
    const std::optional<qint64> device = numberFromJson(object.value(kDevice));
    const std::optional<qint64> inode = numberFromJson(object.value(kInode));
    if (!device || !inode)
        return std::nullopt;
    return DiskIdentity{*device, *inode, numberFromJson(object.value(kSize)).value_or(0)};
}

// Whether the file at `path` is the one with `identity` (device and inode).
bool standsAt(const QString &path, const DiskIdentity &identity)
{
    const std::optional<DiskIdentity> found = diskIdentityOf(path);
    return found && found->device == identity.device && found->inode == identity.inode;
}

// The journal's records applied in order, with the intents that have not
// met their result yet.
class JournalReplay
{
public:
    explicit JournalReplay(JournalContents &contents) : m_contents(contents) {}

    void apply(const QJsonObject &record);
    // Settles the intents left without a result by looking at the disk.
    void settle();

private:
    struct Placing {
        UndoEntry entry;
        QString temporary;
        DiskIdentity identity;
    };
    struct Move {
        QString from;
        QString to; // empty for a drop
        DiskIdentity identity;
    };

    QList<UndoEntry> &entries() { return m_contents.manifest.entries; }
    // A rewritten file's size and modification time, when the record gives
    // them (journals written before they were recorded do not).
    struct Rewritten {
        std::optional<qint64> size;
        std::optional<QDateTime> modified;
    };
    // A file a step made from a placed copy, about to take its name.
    struct Rewriting {
        QString from;
        QString to;
        QString temporary; // where it was complete (empty in journals written before it was recorded)
        DiskIdentity identity;
        DiskIdentity was; // the placed copy before the step
        std::optional<QString> sha256;
        Rewritten rewritten;
    };
    void relocate(const QString &from, const QString &to, const std::optional<QString> &sha256,
                  const Rewritten &rewritten = {});
    void drop(const QString &destination);
    void settlePlacing(const Placing &placing);
    std::optional<DiskIdentity> wholeCopyInto(const QString &destination, const QString &temporary,
                                              bool announced = false);

    JournalContents &m_contents;
    QList<Placing> m_placings;
    QHash<QString, DiskIdentity> m_claims; // destination -> the file a fallback copy created there
    QHash<QString, QString> m_claimings;   // destination -> the temporary copy a fallback copy was to take
    QList<Move> m_moves;
    QHash<QString, DiskIdentity> m_strips; // copies whose strip began and did not end -> their file before it
    QList<Rewriting> m_rewritings;         // rewritten files not yet known to have taken their name
    // The destination of the last move recorded: a run moves one file at a
    // time and removes its source right after the record, so only that move
    // can have been cut short there.
    QString m_lastMove;
};

void JournalReplay::relocate(const QString &from, const QString &to, const std::optional<QString> &sha256,
                             const Rewritten &rewritten)
{
    const qsizetype at = newestEntryAt(entries(), from);
    if (at < 0)
        return;
    entries()[at].destination = to;
    if (sha256)
        entries()[at].sha256 = sha256;
    if (rewritten.size)
        entries()[at].size = rewritten.size;
    if (rewritten.modified)
        entries()[at].modified = rewritten.modified;
}

void JournalReplay::drop(const QString &destination)
{
    const qsizetype at = newestEntryAt(entries(), destination);
    if (at >= 0)
        entries().removeAt(at);
}

void JournalReplay::apply(const QJsonObject &record)
{
    if (record.contains(kEntry)) {
        const std::optional<UndoEntry> entry = UndoEntry::fromJson(record.value(kEntry).toObject());
        if (!entry)
            return;
        entries().append(*entry);
        m_placings.removeIf([&entry](const Placing &placing) { return placing.entry.destination == entry->destination; });
        if (entry->op == UndoEntry::OpType::move)
            m_lastMove = entry->destination;
    } else if (record.contains(kTemporary)) {
        m_contents.temporaries.append(record.value(kTemporary).toString());
    } else if (record.contains(kRelocated)) {
        const QString from = record.value(kRelocated).toString();
        const QString to = record.value(kTo).toString();
        std::optional<QString> sha256;
        if (record.value(kSha256).isString())
            sha256 = record.value(kSha256).toString();
        Rewritten rewritten;
        if (record.value(kSize).isString())
            rewritten.size = numberFromJson(record.value(kSize));
        if (record.value(kModified).isString()) {
            const QDateTime modified = parseIso8601(record.value(kModified).toString());
            if (modified.isValid())
                rewritten.modified = modified;
        }
        // A JPEG made from a HEIC copy whose strip was due keeps it due under
        // its own name, as the file that stands there: where it took that
        // name by a copy into a file created there, that file, not the
        // temporary it was copied from.
        if (from != to && m_strips.contains(to)) {
            for (const Rewriting &rewriting : std::as_const(m_rewritings)) {
                if (rewriting.from != from || rewriting.to != to)
                    continue;
                const auto claim = m_claims.constFind(to);
                if (!rewriting.temporary.isEmpty() && m_claimings.value(to) == rewriting.temporary
                    && claim != m_claims.cend())
                    m_strips.insert(to, *claim);
            }
        }
        relocate(from, to, sha256, rewritten);
        m_moves.removeIf([&](const Move &move) { return move.from == from && move.to == to; });
        m_rewritings.removeIf([&](const Rewriting &rewriting) { return rewriting.from == from && rewriting.to == to; });
        m_strips.remove(from);
    } else if (record.contains(kDropped)) {
        const QString destination = record.value(kDropped).toString();
        drop(destination);
        m_moves.removeIf([&](const Move &move) { return move.from == destination && move.to.isEmpty(); });
    } else if (record.contains(kManifest)) {
        m_contents.manifestName = record.value(kManifest).toString();
    } else if (record.contains(kManifestDue)) {
        const QJsonObject due = record.value(kManifestDue).toObject();
        m_contents.manifestDue = DueManifest{due.value(kTo).toString(), due.value(kSha256).toString()};
    } else if (record.contains(kPlacing)) {
        const QJsonObject placing = record.value(kPlacing).toObject();
        const std::optional<UndoEntry> entry = UndoEntry::fromJson(placing.value(kEntry).toObject());
        const std::optional<DiskIdentity> identity = identityFromJson(placing);
        if (entry && identity) {
            const QString temporary = placing.value(kTemporary).toString();
            // A new attempt for the same copy: the names tried before were
            // taken, and whatever stands there is not the run's.
            m_claimings.removeIf([&temporary](QHash<QString, QString>::iterator claiming) { return claiming.value() == temporary; });
            m_placings.append(Placing{*entry, temporary, *identity});
        }
    } else if (record.contains(kStripDue)) {
        const QJsonObject due = record.value(kStripDue).toObject();
        if (const std::optional<DiskIdentity> identity = identityFromJson(due))
            m_strips.insert(due.value(kTo).toString(), *identity);
    } else if (record.contains(kRewriting)) {
        const QJsonObject intent = record.value(kRewriting).toObject();
        const std::optional<DiskIdentity> identity = identityFromJson(intent);
        const std::optional<DiskIdentity> was = identityFromJson(intent.value(kWas).toObject());
        if (identity && was) {
            Rewriting rewriting{intent.value(kRelocated).toString(),
                                intent.value(kTo).toString(),
                                intent.value(kTemporary).toString(),
                                *identity,
                                *was,
                                std::nullopt,
                                {}};
            // A new attempt for the same file: the names tried before were
            // taken, and whatever stands there is not the run's.
            if (!rewriting.temporary.isEmpty())
                m_claimings.removeIf([&rewriting](QHash<QString, QString>::iterator claiming) {
                    return claiming.value() == rewriting.temporary;
                });
            if (intent.value(kSha256).isString())
                rewriting.sha256 = intent.value(kSha256).toString();
            rewriting.rewritten.size = identity->size;
            if (intent.value(kModified).isString()) {
                const QDateTime modified = parseIso8601(intent.value(kModified).toString());
                if (modified.isValid())
                    rewriting.rewritten.modified = modified;
            }
            // A JPEG made from a HEIC copy whose strip was due has its own
            // strip due, whether or not it takes its name.
            if (rewriting.from != rewriting.to && m_strips.contains(rewriting.from))
                m_strips.insert(rewriting.to, *identity);
            m_rewritings.append(rewriting);
        }
    } else if (record.contains(kClaiming)) {
        const QJsonObject claiming = record.value(kClaiming).toObject();
        m_claimings.insert(claiming.value(kTo).toString(), claiming.value(kTemporary).toString());
    } else if (record.contains(kClaimed)) {
        const QJsonObject claimed = record.value(kClaimed).toObject();
        if (const std::optional<DiskIdentity> identity = identityFromJson(claimed))
            m_claims.insert(claimed.value(kTo).toString(), *identity);
    } else if (record.contains(kRelocating) || record.contains(kDropping)) {
        const bool dropping = record.contains(kDropping);
        const QJsonObject intent = record.value(dropping ? kDropping : kRelocating).toObject();
        if (const std::optional<DiskIdentity> identity = identityFromJson(intent)) {
            m_moves.append(Move{intent.value(dropping ? kDropped : kRelocated).toString(),
                                dropping ? QString() : intent.value(kTo).toString(), *identity});
        }
    }
}

// Where the file complete at `temporary` was to take the name
// `destination` by a copy into a file created there (the fallback where a
// file system takes neither a no-replace rename nor a hard link): the
// identity of that file when the copy is whole, which it is once its
// temporary is gone (removed only after the copy was flushed). A copy cut
// short is unfinished, and so is the empty file of a run killed between
// creating the name and noting it (its bytes come after the note). With
// `announced`, only a copy whose name was announced for `temporary` counts
// (a name can hold a file a placement copied there, and a step rewriting
// that file is no copy into it).
std::optional<DiskIdentity> JournalReplay::wholeCopyInto(const QString &destination, const QString &temporary,
                                                         bool announced)
{
    if (announced && (temporary.isEmpty() || m_claimings.value(destination) != temporary))
        return std::nullopt;
    const auto claim = m_claims.constFind(destination);
    if (claim != m_claims.cend() && standsAt(destination, *claim)) {
        if (!diskIdentityOf(temporary))
            return *claim;
        m_contents.unfinishedCopies.append(UnfinishedCopy{destination, *claim});
    } else if (claim == m_claims.cend() && !temporary.isEmpty() && m_claimings.value(destination) == temporary
               && diskIdentityOf(temporary)) {
        struct stat status = {};
        if (FileOperations::current().status(destination, status, false) == 0 && S_ISREG(status.st_mode)
            && status.st_size == 0)
            m_contents.unfinishedCopies.append(
                UnfinishedCopy{destination, DiskIdentity{qint64(status.st_dev), qint64(status.st_ino), 0}});
    }
    return std::nullopt;
}

void JournalReplay::settlePlacing(const Placing &placing)
{
    const QString &destination = placing.entry.destination;
    const bool placed =
        standsAt(destination, placing.identity) || wholeCopyInto(destination, placing.temporary).has_value();
    if (!placed)
        return;
    UndoEntry entry = placing.entry;
    // A move whose source was not removed yet left a copy, until the move
    // is finished.
    if (entry.op == UndoEntry::OpType::move && diskIdentityOf(entry.source)) {
        entry.op = UndoEntry::OpType::copy;
        m_contents.unfinishedMoves.append(UnfinishedMove{entry.source, entry.destination});
    }
    entries().append(entry);
}

void JournalReplay::settle()
{
    for (const Placing &placing : std::as_const(m_placings))
        settlePlacing(placing);
    // A move recorded whose source is still there: the run was stopped
    // between the record and the removal of its source.
    if (const qsizetype at = m_lastMove.isEmpty() ? -1 : newestEntryAt(entries(), m_lastMove); at >= 0) {
        const UndoEntry &entry = entries().at(at);
        if (entry.op == UndoEntry::OpType::move && diskIdentityOf(entry.source))
            m_contents.unfinishedMoves.append(UnfinishedMove{entry.source, entry.destination});
    }
    for (const Move &move : std::as_const(m_moves)) {
        if (standsAt(move.from, move.identity))
            continue; // not moved or removed
        if (move.to.isEmpty())
            drop(move.from);
        else if (diskIdentityOf(move.to))
            relocate(move.from, move.to, std::nullopt);
    }
    // A rewritten file found under its name took the copy's place (a strip
    // done, a JPEG made); one not found never did, and the copy is as it
    // was. A HEIC copy still there beside its JPEG is unfinished work of the
    // conversion: removed while it is still the file the run placed.
    for (const Rewriting &rewriting : std::as_const(m_rewritings)) {
        // Under its name as it was made, or copied there whole.
        std::optional<DiskIdentity> took;
        if (standsAt(rewriting.to, rewriting.identity))
            took = rewriting.identity;
        else
            took = wholeCopyInto(rewriting.to, rewriting.temporary, true);
        if (!took)
            continue;
        relocate(rewriting.from, rewriting.to, rewriting.sha256, rewriting.rewritten);
        m_strips.remove(rewriting.from);
        // The JPEG whose strip is due is the file that took the name.
        if (rewriting.from != rewriting.to && m_strips.contains(rewriting.to))
            m_strips.insert(rewriting.to, *took);
        if (rewriting.from != rewriting.to && standsAt(rewriting.from, rewriting.was))
            m_contents.unfinishedCopies.append(UnfinishedCopy{rewriting.from, rewriting.was});
    }
    // A copy whose strip never finished is unfinished: removed by whoever
    // settles the journal while it is still the file the run placed (its
    // source is still where it was), never skipped by a resumed run.
    for (auto strip = m_strips.cbegin(); strip != m_strips.cend(); ++strip) {
        const qsizetype at = newestEntryAt(entries(), strip.key());
        if (at < 0)
            continue;
        entries()[at].stripDue = true;
        if (standsAt(strip.key(), strip.value()))
            m_contents.unfinishedCopies.append(UnfinishedCopy{strip.key(), strip.value()});
    }
}

} // namespace

std::optional<JournalContents> readJournal(const QString &path, JournalReadOutcome *outcome)
{
    int error = 0;
    const int fd = openRegularFile(path, error);
    if (outcome)
        *outcome = JournalReadOutcome::notAJournal;
    if (fd < 0)
        return std::nullopt;
    std::optional<JournalContents> contents = readJournal(fd, path, outcome);
    ::close(fd);
    return contents;
}

namespace {

// Reads the journal open at `fd` line by line (never the whole file at
// once), handing each whole line to `take`; a last line without its line
// feed (cut short by a kill) is passed over. `first` gets the first line
// before the rest is read and answers whether to go on.
bool readLines(int fd, const std::function<bool(const QByteArray &)> &first,
               const std::function<void(const QByteArray &)> &take)
{
    constexpr qsizetype chunk = 1 << 20;
    QByteArray pending;
    bool haveFirst = false;
    std::vector<char> buffer(chunk);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return haveFirst;
        pending.append(buffer.data(), qsizetype(got));
        qsizetype at = 0;
        for (qsizetype end = pending.indexOf('\n', at); end >= 0; end = pending.indexOf('\n', at)) {
            const QByteArray line = pending.mid(at, end - at);
            at = end + 1;
            if (!haveFirst) {
                haveFirst = true;
                if (!first(line))
                    return false;
            } else {
                take(line);
            }
        }
        pending.remove(0, at);
        // A first line longer than any header is no journal of this system.
        if (!haveFirst && pending.size() > maxHeaderBytes)
            return false;
    }
}

} // namespace

std::optional<JournalContents> readJournal(int fd, const QString &path, JournalReadOutcome *outcome)
{
    if (outcome)
        *outcome = JournalReadOutcome::notAJournal;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || ::lseek(fd, 0, SEEK_SET) != 0)
        return std::nullopt;
    JournalContents contents;
    JournalReplay replay(contents);
    bool tooLarge = false;
    const auto header = [&](const QByteArray &line) {
        std::optional<UndoManifest> manifest = headerOf(QJsonDocument::fromJson(line).object());
        if (!manifest)
            return false;
        contents.manifest = std::move(*manifest);
        UndoManifestOrigin &origin = contents.manifest.origin;
        origin = UndoManifestOrigin{UndoManifestOrigin::Kind::journal, path};
        origin.fileSize = qint64(status.st_size);
        origin.fileModified = QDateTime::fromSecsSinceEpoch(qint64(status.st_mtim.tv_sec), Qt::UTC);
        const std::optional<RecordProvenance::Record> record = RecordProvenance::journalRecord(line, fd);
        origin.foreign = !record;
        if (record) {
            origin.runStarted = record->runStarted;
            contents.sequence = record->sequence;
        }
        // The caps are for someone else's files; this account's own
        // journals are read whatever their size.
        tooLarge = origin.foreign && qint64(status.st_size) > recordFileCap;
        return !tooLarge;
    };
    const auto entry = [&](const QByteArray &line) { replay.apply(QJsonDocument::fromJson(line).object()); };
    if (!readLines(fd, header, entry)) {
        if (outcome && tooLarge)
            *outcome = JournalReadOutcome::tooLarge;
        return std::nullopt;
    }
    replay.settle();
    if (outcome)
        *outcome = JournalReadOutcome::read;
    return contents;
}

std::optional<JournalContents> readJournalBytes(const QByteArray &bytes, const QString &path,
                                                JournalReadOutcome *outcome)
{
    if (outcome)
        *outcome = JournalReadOutcome::notAJournal;
    JournalContents contents;
    JournalReplay replay(contents);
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
            // Bytes alone prove nothing about who wrote them.
            contents.manifest.origin.foreign = true;
            haveHeader = true;
            continue;
        }
        replay.apply(record);
    }
    if (!haveHeader)
        return std::nullopt;
    replay.settle();
    if (outcome)
        *outcome = JournalReadOutcome::read;
    return contents;
}

QDateTime ownRunStart(const UndoManifest &manifest)
{
    // A run ID may lie ahead of the clock (RecordProvenance::takeRunTime()).
    if (manifest.origin.runStarted.isValid())
        return manifest.origin.runStarted.toUTC();
    return QDateTime::fromString(manifest.runID, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toUTC();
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

qint64 journalWriterPid(const QString &name)
{
    const QString stamp = journalStamp(name);
    if (stamp.isEmpty())
        return 0;
    const qsizetype start = journalPrefix.size() + stamp.size();
    if (name.size() <= start || name.at(start) != QLatin1Char('_'))
        return 0;
    qsizetype end = start + 1;
    while (end < name.size() && name.at(end).isDigit())
        ++end;
    bool ok = false;
    const qint64 pid = name.mid(start + 1, end - start - 1).toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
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

bool isEmptyLeftJournal(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode)
        && status.st_size == 0 && !journalInUse(path);
}
