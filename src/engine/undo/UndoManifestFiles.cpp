#include "UndoManifestFiles.h"

#include "CarriedSidecars.h"
#include "Clock.h"
#include "DestinationWrite.h"
#include "FileHash.h"
#include "FileName.h"
#include "FileOperations.h"
#include "ManifestStream.h"
#include "RecordProvenance.h"
#include "RegularFile.h"
#include "RunFolders.h"
#include "RunJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <limits>
#include <vector>
#include <utility>

namespace {

const QString manifestPrefix = QStringLiteral("_brindell_undo_");
const QString manifestExtension = QStringLiteral("json");
constexpr qsizetype stampLength = 17; // "yyyy-MM-dd_HHmmss"

// A second manifest written within the same second as an earlier one gets
// "_2", "_3" ... before the extension, so no run's manifest replaces another.
QString manifestNameWithCounter(const QString &stampedName, int counter)
{
    if (counter < 2)
        return stampedName;
    const FileNameParts parts = splitFileName(stampedName);
    return parts.baseName + QLatin1Char('_') + QString::number(counter) + QLatin1Char('.') + parts.extension;
}

bool isManifestName(const QString &name)
{
    return name.startsWith(manifestPrefix) && splitFileName(name).extension == manifestExtension;
}

// Whether `name` is a manifest's plain file name: the name a journal gives
// for its manifest is used only then, never as a path to write elsewhere.
bool isManifestFileName(const QString &name)
{
    return isManifestName(name) && !name.contains(QLatin1Char('/'));
}

// Where a manifest or journal stands in the order of runs: the UTC time its
// name was stamped with and its same-second counter. Invalid time: no stamp.
struct OrderKey {
    QDateTime time;
    int counter = 0;
};

OrderKey manifestOrderKey(const QString &name)
{
    const QString base = splitFileName(name).baseName;
    if (!base.startsWith(manifestPrefix))
        return {};
    const qsizetype stampStart = manifestPrefix.size();
    const bool utc = base.size() > stampStart + stampLength && base.at(stampStart + stampLength) == QLatin1Char('Z');
    const qsizetype stampEnd = stampStart + stampLength + (utc ? 1 : 0);
    OrderKey key{runFileStampTime(base.mid(stampStart, stampEnd - stampStart)), 0};
    if (base.size() > stampEnd + 1 && base.at(stampEnd) == QLatin1Char('_')) {
        bool isNumber = false;
        const int counter = base.mid(stampEnd + 1).toInt(&isNumber);
        key.counter = isNumber ? counter : 0;
    }
    return key;
}

OrderKey journalOrderKey(const QString &name)
{
    return OrderKey{runFileStampTime(journalStamp(name)), 0};
}

// Whether a stamp can be taken at its word: it is one, and not after now
// (this account's runs stamp their files with this machine's clock; a name
// ahead of it was written by another clock, or planted).
bool isTrustedStamp(const OrderKey &key, const QDateTime &now)
{
    return key.time.isValid() && key.time <= now;
}

} // namespace

QStringList undoManifestNames(const QString &folder)
{
    const QDir dir(folder);
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    QStringList names;
    for (const QString &name : entries) {
        if (!isManifestName(name))
            continue;
        struct stat status = {};
        if (::lstat(QFile::encodeName(dir.filePath(name)).constData(), &status) == 0 && S_ISREG(status.st_mode))
            names.append(name);
    }
    return names;
}

namespace {

QString tooLargeLine(const QString &name)
{
    return QStringLiteral("⚠ Undo file over 64 MiB, passed over: ") + name;
}

QString futureLine(const QString &name)
{
    return QStringLiteral("⚠ Undo file dated after now, not taken as the newest run: ") + name;
}

QString notOwnLine(const QString &name)
{
    return QStringLiteral("⚠ Undo file not written by this account's runs, not taken as the newest run: ") + name;
}

QString otherDestinationLine(const QString &name)
{
    return QStringLiteral("⚠ Journal of another destination, passed over: ") + name;
}

// The manifest in `folder` that a run announced in its journal and was
// killed before it noted the name taken: the first of the names the writer
// tried (the name for its time, then "_2", "_3" ...) that holds those very
// bytes.
std::optional<QString> dueManifestName(const QString &folder, const DueManifest &due)
{
    if (!isManifestFileName(due.stampedName))
        return std::nullopt;
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString name = manifestNameWithCounter(due.stampedName, attempt);
        const QString path = QDir(folder).filePath(name);
        struct stat status = {};
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
            return std::nullopt; // the writer took the first free name
        if (!S_ISREG(status.st_mode))
            continue;
        int error = 0;
        const int fd = openRegularFile(path, error);
        if (fd < 0)
            continue;
        const std::optional<QString> digest = sha256OfDescriptor(fd);
        ::close(fd);
        if (digest == due.sha256)
            return name;
    }
    return std::nullopt;
}

// A manifest of this account's in `folder` that marks the run of `journal`
// undone, holding the journal's very record: the mark an undo writes from a
// left journal before it removes the journal. A journal it outlived (the
// undo killed in between) is settled by it. Only the headers of other runs
// are read.
std::optional<QString> undoneManifestOf(const QString &folder, const UndoManifest &journal)
{
    for (const QString &name : undoManifestNames(folder)) {
        const QString path = QDir(folder).filePath(name);
        RunCounts counted;
        const std::optional<UndoManifest> header =
            readUndoManifestFile(path, UndoManifestOrigin::Kind::destination, nullptr, &counted);
        if (!header || header->runID != journal.runID || !header->undoneAt || header->origin.foreign)
            continue;
        std::optional<UndoManifest> marked = readUndoManifestFile(path, UndoManifestOrigin::Kind::destination);
        if (!marked || marked->origin.foreign)
            continue;
        marked->undoneAt.reset();
        if (marked->storesSameAs(journal))
            return name;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> journalManifestName(const JournalContents &contents, const QString &folder)
{
    if (contents.manifestName && isManifestFileName(*contents.manifestName))
        return contents.manifestName;
    if (contents.manifestDue) {
        if (std::optional<QString> due = dueManifestName(folder, *contents.manifestDue))
            return due;
    }
    if (contents.manifest.entries.isEmpty() || contents.manifest.origin.foreign)
        return std::nullopt;
    return undoneManifestOf(folder, contents.manifest);
}

namespace {

// A journal left in `folder` by a run that did not finish it: read, when no
// live run holds it, it is no larger than the cap and its header names this
// folder. The name of its manifest is kept only when it is a manifest's
// plain file name; a manifest it announced without noting its name, or one
// that marks its run undone, is looked for.
// `reached`, when given, is the path under which the folder itself is read
// (folderPathThrough()): every look and read goes there.
std::optional<JournalContents> readLeftJournal(const QString &folder, const QString &name, QStringList &warnings,
                                               const QString &reached = {})
{
    const QString path = QDir(folder).filePath(name);
    const QString &through = reached.isEmpty() ? folder : reached;
    const QString readPath = QDir(through).filePath(name);
    if (journalInUse(readPath))
        return std::nullopt;
    JournalReadOutcome outcome = JournalReadOutcome::notAJournal;
    std::optional<JournalContents> contents;
    int error = 0;
    if (const int fd = openRegularFile(readPath, error); fd >= 0) {
        contents = readJournal(fd, path, &outcome);
        ::close(fd);
    }
    if (outcome == JournalReadOutcome::tooLarge)
        warnings.append(tooLargeLine(name));
    if (!contents)
        return std::nullopt;
    const QString &recorded = contents->manifest.destRoot;
    struct stat status = {};
    const bool recordedGone = ::stat(QFile::encodeName(recorded).constData(), &status) != 0 && errno == ENOENT;
    // A journal whose destination is no longer there lies in that
    // destination renamed: its entries are read relative to this folder.
    if (!recordedGone && !isSameFolder(recorded, through)) {
        warnings.append(otherDestinationLine(name) + QStringLiteral(" — its run sorted into ") + recorded
                        + QStringLiteral("; choose that folder as the destination to undo it"));
        return std::nullopt;
    }
    contents->manifestName = journalManifestName(*contents, through);
    return contents;
}

// Runs `act` with the folder of `path` (a file a journal names) anchored on
// this thread, walked from the open destination `root` one folder at a time
// without following a link, and the file's path in that folder: the file
// operations `act` makes on it go through the folder's descriptor. The folder
// is found by the path's text below the root, or else by where both lead (a
// destination named by another path to it). False, `act` not called, when
// the folder is not reached that way: outside the destination, a link on the
// way, gone.
bool inDestinationFolder(const FolderHandle &root, const QString &path,
                         const std::function<void(const QString &inFolder)> &act)
{
    const QString cleaned = QDir::cleanPath(path);
    if (!QDir::isAbsolutePath(cleaned) || hasNulCharacter(cleaned) || lastPathComponent(cleaned).isEmpty())
        return false;
    int error = 0;
    FolderHandle folder = root.walkTo(parentPath(cleaned), false, error);
    if (!folder.isOpen() && error == EINVAL) {
        const QString realRoot = QFileInfo(root.path()).canonicalFilePath();
        const QString realFolder = QFileInfo(parentPath(cleaned)).canonicalFilePath();
        if (!realRoot.isEmpty() && realFolder == realRoot)
            folder = root.walk({}, false, error);
        else if (!realRoot.isEmpty() && !realFolder.isEmpty() && isPathBelow(realFolder, realRoot))
            folder = root.walk(realFolder.mid(realRoot.size() + (realRoot.endsWith(QLatin1Char('/')) ? 0 : 1))
                                   .split(QLatin1Char('/')),
                               false, error);
    }
    if (!folder.isOpen())
        return false;
    const FolderAnchor anchored(folder);
    act(folder.path() + QLatin1Char('/') + lastPathComponent(cleaned));
    return true;
}

// One run found in a folder, before it is read (manifests) or as read
// (journals).
struct Found {
    OrderKey key;
    QString manifestName; // empty for a journal's own record
    std::optional<UndoManifest> fromJournal;
    // The file whose record of this account places the run: the manifest, the
    // journal, or the manifest a journal stands in for.
    QString recordName;
    // The record's number in the order of this account's runs; 0 for a
    // record without one, -1 for no record.
    qint64 sequence = -1;
};

// Whether a run's place can be taken at its word: this account's record
// numbers it (whatever the clock said when its name was stamped), or its
// stamp is trusted.
bool isTrustedPlace(const Found &item, const QDateTime &now)
{
    return item.sequence > 0 || isTrustedStamp(item.key, now);
}

// Newest first. Each run by its stamp: trusted stamps by time and counter,
// then the rest in the same order. Then the runs this account's records
// note are put in their own order among the places they hold: those with a
// number by it, highest first (a clock set back never makes a later run
// look older), then those noted before records had numbers, as their stamps
// place them (they were all written before any numbered one). Runs of
// others keep their places by their stamps.
void sortNewestFirst(QList<Found> &found, const QHash<QString, qint64> &sequences)
{
    const QDateTime now = Clock::now().toUTC();
    for (Found &item : found)
        item.sequence = sequences.value(item.recordName, -1);
    std::stable_sort(found.begin(), found.end(), [&now](const Found &a, const Found &b) {
        const bool aTrusted = isTrustedPlace(a, now);
        const bool bTrusted = isTrustedPlace(b, now);
        if (aTrusted != bTrusted)
            return aTrusted;
        if (a.key.time != b.key.time)
            return a.key.time.isValid() && (!b.key.time.isValid() || a.key.time > b.key.time);
        return a.key.counter > b.key.counter;
    });
    QList<qsizetype> places;
    QList<Found> own;
    for (qsizetype i = 0; i < found.size(); ++i) {
        if (found.at(i).sequence >= 0) {
            places.append(i);
            own.append(std::move(found[i]));
        }
    }
    std::stable_sort(own.begin(), own.end(), [](const Found &a, const Found &b) {
        return a.sequence > 0 && a.sequence > b.sequence;
    });
    for (qsizetype i = 0; i < places.size(); ++i)
        found[places.at(i)] = std::move(own[i]);
}

// The numbers of this account's records of files in `folder`, by file name.
// A manifest whose writer noted it before it took a name and was killed
// before it said which (the name for its second was taken: it stands under
// "_2" or later) is noted again under the name it has, keeping its number:
// it is not taken for the file of the name first noted, and stays this
// account's own once that note would have been waited for long enough.
QHash<QString, qint64> recordedSequences(const QString &folder)
{
    QHash<QString, qint64> sequences;
    for (const RecordProvenance::Record &record : RecordProvenance::recordsIn(folder)) {
        QString name = record.name;
        if (record.pending && !record.journal) {
            const std::optional<QString> placed = dueManifestName(folder, DueManifest{record.name, record.digest});
            if (placed && *placed != record.name
                && RecordProvenance::noteManifestDigest(QDir(folder).filePath(*placed), record.digest,
                                                        record.runStarted, false, record.sequence))
                name = *placed;
        }
        qint64 &sequence = sequences[name];
        sequence = std::max(sequence, record.sequence);
    }
    return sequences;
}

// The journals of `folder` that stand for runs, and the manifests they
// stand in for.
QList<Found> journalsOf(const QString &folder, QSet<QString> &superseded, QStringList &warnings)
{
    QList<Found> found;
    const QDir dir(folder);
    for (const QString &name : journalNames(folder)) {
        std::optional<JournalContents> contents = readLeftJournal(folder, name, warnings);
        if (!contents || (contents->manifest.entries.isEmpty() && !contents->manifestName))
            continue;
        OrderKey key = journalOrderKey(name);
        QString recordName = name;
        if (contents->manifestName) {
            // The journal holds its run's later changes; it stands in for the
            // manifest written from it, never for another run's manifest.
            // Its header tells; its entries are not kept.
            RunCounts counted;
            const std::optional<UndoManifest> written = readUndoManifestFile(
                dir.filePath(*contents->manifestName), UndoManifestOrigin::Kind::destination, nullptr, &counted);
            // Only this account's journal stands in for this account's
            // manifest: a planted one never hides the run it names.
            if (written && written->runID == contents->manifest.runID && !written->origin.foreign
                && !contents->manifest.origin.foreign) {
                // A run marked undone is listed by its mark: the journal an
                // undo killed before it removed it offers nothing more.
                if (written->undoneAt)
                    continue;
                superseded.insert(*contents->manifestName);
                key = manifestOrderKey(*contents->manifestName);
                recordName = *contents->manifestName;
            }
        }
        found.append(Found{key, QString(), std::move(contents->manifest), recordName});
    }
    return found;
}

ManifestListing listing(const QString &folder, bool newestOnly, bool headersOnly = false)
{
    ManifestListing result;
    result.entriesLeftOut = headersOnly;
    QSet<QString> superseded;
    QList<Found> found = journalsOf(folder, superseded, result.warnings);
    for (const QString &name : undoManifestNames(folder)) {
        if (!superseded.contains(name))
            found.append(Found{manifestOrderKey(name), name, std::nullopt, name});
    }
    sortNewestFirst(found, recordedSequences(folder));
    const QDateTime now = Clock::now().toUTC();
    const QDir dir(folder);
    // A stamp after now is said, save for the newest of this account's
    // numbered runs, which is taken as the newest whatever its stamp (a
    // clock that ran ahead, put right since).
    const Found *newestNumbered = nullptr;
    for (const Found &item : std::as_const(found)) {
        if (item.sequence > 0) {
            newestNumbered = &item;
            break;
        }
    }
    for (const Found &item : std::as_const(found)) {
        if (&item != newestNumbered && !isTrustedStamp(item.key, now) && item.key.time.isValid()
            && !item.manifestName.isEmpty())
            result.warnings.append(futureLine(item.manifestName));
    }
    for (Found &item : found) {
        const QString &name = item.manifestName;
        if (newestOnly && !isTrustedPlace(item, now))
            continue;
        bool tooLarge = false;
        RunCounts counts;
        const bool fromJournal = item.fromJournal.has_value();
        std::optional<UndoManifest> manifest = fromJournal
            ? std::move(item.fromJournal)
            : readUndoManifestFile(dir.filePath(name), UndoManifestOrigin::Kind::destination, &tooLarge,
                                   headersOnly ? &counts : nullptr);
        if (tooLarge)
            result.warnings.append(tooLargeLine(name));
        if (!manifest)
            continue;
        // The newest run is the newest of this account's own: someone
        // else's file is no run to undo or resume without a word.
        if (newestOnly && manifest->origin.foreign) {
            result.warnings.append(notOwnLine(fromJournal ? lastPathComponent(manifest->origin.file) : name));
            continue;
        }
        if (headersOnly) {
            // A manifest's entries were counted as it was read, never kept.
            if (fromJournal) {
                const RecordCounts counted = countRecordEntries(manifest->entries);
                counts = RunCounts{counted.moved, counted.copied, counted.sidecars};
                manifest->entries = QList<UndoEntry>();
            }
            result.counts.append(counts);
        }
        result.manifests.append(std::move(*manifest));
        if (newestOnly)
            break;
    }
    // This account's records of runs whose files left this folder go; the
    // listing runs off the GUI thread and has just looked at those files.
    (void)RecordProvenance::pruneRecordsOf(folder);
    return result;
}

// Whether `folder` is the destination a record of this account names: by
// device and inode where the record has them, else by its path.
bool isRecordedFolder(const RecordProvenance::Record &record, const QString &folder)
{
    struct stat status = {};
    if (folder.isEmpty() || ::stat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    if (record.folderDevice == 0 && record.folderInode == 0)
        return QDir::cleanPath(record.folder) == QDir::cleanPath(folder);
    return qint64(status.st_dev) == record.folderDevice && qint64(status.st_ino) == record.folderInode;
}

} // namespace

QString undoManifestFileName(const QDateTime &when)
{
    return manifestPrefix + runFileStamp(when) + QLatin1Char('.') + manifestExtension;
}

bool isSameFolder(const QString &path, const QString &folder)
{
    struct stat a = {};
    struct stat b = {};
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &a) == 0 && S_ISDIR(a.st_mode)
        && ::stat(QFile::encodeName(folder).constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

namespace {

// Whether the regular file `name` in `folder`, read through the folder's
// descriptor, holds `size` bytes whose SHA-256 is `digest`: a written file
// checked without holding a second copy of its bytes.
bool holdsInFolder(const WorkFolder &folder, const QString &name, qint64 size, const QString &digest)
{
    const WorkFolderAnchors anchored(folder);
    FileOperations &ops = FileOperations::current();
    int fd = -1;
    if (ops.openForReading(QDir(folder.path()).filePath(name), fd) != 0)
        return false;
    struct stat status = {};
    const bool holds = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && qint64(status.st_size) == size
        && sha256OfDescriptor(fd) == digest;
    ops.close(fd);
    return holds;
}

// The manifest that a rewrite replaces, as read through its folder: the
// file's device and inode, the SHA-256 of its bytes and its layout.
struct ReplacedManifest {
    dev_t device = 0;
    ino_t inode = 0;
    std::optional<QString> digest;
    bool compact = false; // one line, not indented
};

// The regular file `name` in `folder`, opened there without following a
// link; nothing when there is none.
std::optional<ReplacedManifest> replacedManifest(const WorkFolder &folder, const QString &name)
{
    const WorkFolderAnchors anchored(folder);
    FileOperations &ops = FileOperations::current();
    int fd = -1;
    if (ops.openForReading(QDir(folder.path()).filePath(name), fd) != 0)
        return std::nullopt;
    struct stat status = {};
    std::optional<ReplacedManifest> replaced;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        replaced = ReplacedManifest{status.st_dev, status.st_ino, sha256OfDescriptor(fd), false};
        char head[2] = {};
        replaced->compact = ::pread(fd, head, 2, 0) == 2 && head[0] == '{' && head[1] != '\n';
    }
    ops.close(fd);
    return replaced;
}

// The size and SHA-256 of a manifest's text as it was written.
struct WrittenText {
    qint64 size = 0;
    QString digest;
};

// Writes the manifest's text into `file` a block at a time, so that the
// text of a run of hundreds of thousands of files is never held whole.
// Nothing when it could not all be written.
std::optional<WrittenText> writeManifestText(const UndoManifest &manifest, QJsonDocument::JsonFormat format,
                                             DestinationFile &file)
{
    constexpr qsizetype blockSize = 1 << 20;
    Sha256 sha;
    WrittenText written;
    QByteArray block;
    block.reserve(blockSize);
    bool ok = true;
    manifest.writeJsonText(format, [&](QByteArrayView piece) {
        sha.add(piece);
        written.size += piece.size();
        block += piece;
        if (block.size() >= blockSize) {
            ok = file.write(block) && ok;
            block.truncate(0);
        }
    });
    ok = file.write(block) && ok;
    std::optional<QString> digest = sha.hex();
    if (!ok || !digest)
        return std::nullopt;
    written.digest = std::move(*digest);
    return written;
}

} // namespace

std::optional<QString> writeUndoManifest(const UndoManifest &manifest, const QString &destRoot, bool *noted,
                                         const ManifestAnnounce &beforeNaming, qint64 sequence)
{
    int error = 0;
    return writeUndoManifest(manifest, openFolderAsGiven(destRoot, error), noted, beforeNaming, sequence);
}

std::optional<QString> writeUndoManifest(const UndoManifest &manifest, const WorkFolder &destination, bool *noted,
                                         const ManifestAnnounce &beforeNaming, qint64 runSequence)
{
    if (noted)
        *noted = false;
    if (!destination.isOpen())
        return std::nullopt;
    const QString &destRoot = destination.path();
    const QString stamped = undoManifestFileName(Clock::now());
    const QDateTime runStarted = ownRunStart(manifest);
    // The whole file is written under a temporary name and only then takes
    // the first free name, never replacing anything there: two runs ending
    // in one second never share a name, and a run killed on the way leaves
    // no manifest that is empty or cut.
    DestinationFile file(destination, [&stamped](int attempt) { return manifestNameWithCounter(stamped, attempt); },
                         DestinationFile::Existing::keep);
    const std::optional<WrittenText> written = writeManifestText(manifest, QJsonDocument::Indented, file);
    if (!written)
        return std::nullopt;
    // This account's record comes before the manifest takes its name: a run
    // killed right after the manifest appears has still noted it as its
    // own. A note of the same bytes from before is kept whatever happens.
    const QString &digest = written->digest;
    const std::optional<RecordProvenance::Record> before = RecordProvenance::manifestRecord(digest);
    const bool notedBefore = before.has_value();
    // Its place in the order of this account's runs: the one its note
    // already has, else the run's own, else the next.
    const qint64 sequence = notedBefore ? before->sequence
        : runSequence > 0               ? runSequence
                                        : RecordProvenance::takeSequence();
    const bool pending = notedBefore
        || RecordProvenance::noteManifestDigest(QDir(destRoot).filePath(stamped), digest, runStarted, true,
                                                sequence);
    if (beforeNaming)
        beforeNaming(stamped, digest);
    const std::optional<DestinationFile::Placed> placed = file.commit();
    // Read back from the folder it was written into: the name holds this
    // run's manifest, or it is not saved.
    const QString path = placed ? QDir(destRoot).filePath(placed->name) : QString();
    if (!placed || !holdsInFolder(destination, placed->name, written->size, digest)) {
        if (pending && !notedBefore)
            RecordProvenance::forgetManifest(digest);
        return std::nullopt;
    }
    // Noted again under the name it took, no longer pending.
    const bool recorded = pending && RecordProvenance::noteManifestDigest(path, digest, runStarted, false, sequence);
    if (noted)
        *noted = recorded;
    return placed->name;
}

std::optional<QString> rewriteUndoManifest(const UndoManifest &manifest, const QString &destRoot,
                                           const QString &name)
{
    int error = 0;
    return rewriteUndoManifest(manifest, openFolderAsGiven(destRoot, error), name);
}

std::optional<QString> rewriteUndoManifest(const UndoManifest &manifest, const WorkFolder &destination,
                                           const QString &name, int expected)
{
    if (!destination.isOpen())
        return std::nullopt;
    // That name alone: a manifest moving to another name would leave its
    // journal naming the wrong one.
    const QString path = QDir(destination.path()).filePath(name);
    const std::optional<ReplacedManifest> old = replacedManifest(destination, name);
    struct stat expectedStatus = {};
    if (old && expected >= 0
        && (::fstat(expected, &expectedStatus) != 0 || expectedStatus.st_dev != old->device
            || expectedStatus.st_ino != old->inode))
        return std::nullopt;
    if (!old && expected >= 0)
        return std::nullopt;
    const std::optional<RecordProvenance::Record> record =
        old && old->digest ? RecordProvenance::manifestRecord(*old->digest) : std::nullopt;
    const auto nameFor = [&name](int attempt) { return attempt == 1 ? name : QString(); };
    DestinationFile file(destination, nameFor, DestinationFile::Existing::replaceRegularFile);
    // Only the file read above is replaced, looked at again right before
    // the new one takes its name.
    if (old)
        file.replaceOnly(old->device, old->inode);
    // Written again in the form it has: a compact manifest stays compact.
    const std::optional<WrittenText> written =
        writeManifestText(manifest, old && old->compact ? QJsonDocument::Compact : QJsonDocument::Indented, file);
    if (!written)
        return std::nullopt;
    // This account's record follows its own manifest's new bytes, noted
    // before they take the name: bytes that cannot be noted never replace
    // bytes that are. Someone else's manifest stays someone else's.
    const QString &newDigest = written->digest;
    const bool renoted = record && newDigest != *old->digest;
    if (renoted
        && !RecordProvenance::noteManifestDigest(path, newDigest, record->runStarted, true, record->sequence))
        return std::nullopt;
    const std::optional<DestinationFile::Placed> placed = file.commit();
    if (!placed) {
        if (renoted)
            RecordProvenance::forgetManifest(newDigest);
        return std::nullopt;
    }
    if (renoted && RecordProvenance::noteManifestDigest(path, newDigest, record->runStarted, false, record->sequence))
        RecordProvenance::forgetManifest(*old->digest);
    return placed->name;
}

std::optional<UndoManifest> readUndoManifest(int fd, const QString &path, UndoManifestOrigin::Kind kind,
                                             bool *tooLarge, RunCounts *counts)
{
    if (tooLarge)
        *tooLarge = false;
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    const qint64 size = qint64(status.st_size);
    // Read a block at a time, never as one text: with `counts` only the
    // header is kept.
    ManifestStreamRead read;
    std::optional<RecordProvenance::Record> record;
    if (size <= recordFileCap) {
        // Read once, its digest taken on the way.
        read = readManifestStream(fd, !counts, recordFileCap);
        if (read.tooLarge && tooLarge)
            *tooLarge = true;
        if (!read.manifest || !read.sha256)
            return std::nullopt;
        record = RecordProvenance::manifestRecord(*read.sha256);
    } else {
        // Over the cap: read only when it is this account's own, which its
        // digest tells first; what is then read must be those very bytes.
        const std::optional<QString> digest = sha256OfDescriptor(fd);
        if (!digest)
            return std::nullopt;
        record = RecordProvenance::manifestRecord(*digest);
        if (!record) {
            if (tooLarge)
                *tooLarge = true;
            return std::nullopt;
        }
        read = readManifestStream(fd, !counts, std::numeric_limits<qint64>::max());
        if (!read.manifest || read.sha256 != digest)
            return std::nullopt;
    }
    std::optional<UndoManifest> manifest = std::move(read.manifest);
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // This account's bytes act only in the destination they were written
    // into: a copy lying in another folder, or an import whose destination
    // is not that folder (gone, or another one at its path), is someone
    // else's file.
    if (record && !isRecordedFolder(*record, kind == UndoManifestOrigin::Kind::imported ? manifest->destRoot
                                                                                        : parentPath(absolute)))
        record.reset();
    if (counts)
        *counts = RunCounts{read.moved, read.copied, read.sidecars};
    UndoManifestOrigin &origin = manifest->origin;
    origin = UndoManifestOrigin{kind, absolute};
    origin.foreign = !record;
    origin.fileSize = size;
    origin.fileModified = QDateTime::fromSecsSinceEpoch(qint64(status.st_mtim.tv_sec), Qt::UTC);
    if (record)
        origin.runStarted = record->runStarted;
    return manifest;
}

std::optional<UndoManifest> readUndoManifestFile(const QString &path, UndoManifestOrigin::Kind kind, bool *tooLarge,
                                                 RunCounts *counts)
{
    if (tooLarge)
        *tooLarge = false;
    int error = 0;
    const int fd = openRegularFile(path, error);
    if (fd < 0)
        return std::nullopt;
    std::optional<UndoManifest> manifest = readUndoManifest(fd, path, kind, tooLarge, counts);
    ::close(fd);
    return manifest;
}

RunFileOrder runFileOrder(const QString &fileName)
{
    const OrderKey key = journalStamp(fileName).isEmpty() ? manifestOrderKey(fileName) : journalOrderKey(fileName);
    RunFileOrder order{key.time, key.counter, false};
    order.datedAfterNow = key.time.isValid() && !isTrustedStamp(key, Clock::now().toUTC());
    return order;
}

ManifestListing listUndoManifests(const QString &folder)
{
    return listing(folder, false);
}

ManifestListing listUndoManifestHeaders(const QString &folder)
{
    return listing(folder, false, true);
}

std::optional<UndoManifest> readUndoEntries(const UndoManifest &header)
{
    const UndoManifestOrigin &origin = header.origin;
    if (origin.file.isEmpty())
        return std::nullopt;
    std::optional<UndoManifest> full;
    if (origin.kind == UndoManifestOrigin::Kind::journal) {
        if (std::optional<JournalContents> contents = readJournal(origin.file))
            full = std::move(contents->manifest);
    } else {
        full = readUndoManifestFile(origin.file, origin.kind);
    }
    if (!full || full->runID != header.runID || full->sourceRoot != header.sourceRoot
        || full->destRoot != header.destRoot || full->origin.foreign != origin.foreign)
        return std::nullopt;
    // What the window set on the header (the destination chosen ...) stays.
    UndoManifestOrigin kept = origin;
    kept.fileSize = full->origin.fileSize;
    full->origin = kept;
    return full;
}

QList<UndoManifest> loadUndoManifests(const QString &folder)
{
    return listing(folder, false).manifests;
}

std::optional<UndoManifest> loadNewestUndoManifest(const QString &folder, QStringList *warnings)
{
    ManifestListing newest = listing(folder, true);
    if (warnings)
        warnings->append(newest.warnings);
    if (newest.manifests.isEmpty())
        return std::nullopt;
    return std::move(newest.manifests.first());
}

namespace {

using LineSink = std::function<void(const QString &)>;

// Regular files under a temporary copy's name in a folder of the open
// destination `root` (reached from it without a link); anything else a
// journal lists is never removed. `log` (when given) hears of each one
// removed.
void removeTemporariesIn(const JournalContents &contents, const FolderHandle &root, const LineSink &log = {})
{
    for (const QString &listed : contents.temporaries) {
        if (!lastPathComponent(QDir::cleanPath(listed)).endsWith(partialSuffix))
            continue;
        (void)inDestinationFolder(root, listed, [&log, &listed](const QString &temporary) {
            struct stat status = {};
            if (FileOperations::current().status(temporary, status, false) == 0 && S_ISREG(status.st_mode)
                && !removeFileIfPresent(temporary) && log)
                log(QStringLiteral("Temporary copy of an interrupted run removed: ") + QDir::cleanPath(listed));
        });
    }
}

// The copies into a final name that the run did not finish (the fallback
// where a file system takes neither a no-replace rename nor a hard link):
// each is removed while it is still the file the run created there, in its
// folder reached from the open destination `root` without a link.
void removeUnfinishedCopiesIn(const JournalContents &contents, const FolderHandle &root, const LineSink &log)
{
    for (const UnfinishedCopy &unfinished : contents.unfinishedCopies) {
        (void)inDestinationFolder(root, unfinished.path, [&unfinished, &log](const QString &path) {
            const std::optional<DiskIdentity> found = diskIdentityOf(path);
            if (found && found->device == unfinished.identity.device && found->inode == unfinished.identity.inode
                && !removeFileIfPresent(path) && log)
                log(QStringLiteral("Unfinished copy of an interrupted run removed (its source stays): ")
                    + QDir::cleanPath(unfinished.path));
        });
    }
}

// The files the journal's run was writing directly in the destination when
// it stopped (its undo manifest, plan or report under a temporary name: the
// file's name, ".", the writer's process id, "-", a counter and ".tmp"),
// found by the process id in the journal's name: this account's regular
// files only.
void removeUnfinishedRunFilesIn(const JournalContents &contents, const FolderHandle &root, const LineSink &log)
{
    const qint64 pid = journalWriterPid(lastPathComponent(contents.manifest.origin.file));
    if (pid <= 0 || !root.isOpen())
        return;
    const QRegularExpression written(QStringLiteral("^_brindell_.+\\.") + QString::number(pid)
                                     + QStringLiteral("-[0-9]+\\.tmp$"));
    const QStringList names = QDir(root.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QString &name : names) {
        if (!written.match(name).hasMatch())
            continue;
        (void)inDestinationFolder(root, root.path() + QLatin1Char('/') + name, [&log, &name](const QString &path) {
            struct stat status = {};
            if (FileOperations::current().status(path, status, false) == 0 && S_ISREG(status.st_mode)
                && status.st_uid == ::geteuid() && !removeFileIfPresent(path) && log)
                log(QStringLiteral("Unfinished file of an interrupted run removed: ") + name);
        });
    }
}

void settleLeftCopiesIn(const JournalContents &contents, const FolderHandle &root, const LineSink &log = {})
{
    // Copies into a final name first: one whose temporary copy is gone
    // counts as whole when the journal is read again.
    removeUnfinishedCopiesIn(contents, root, log);
    removeTemporariesIn(contents, root, log);
    removeUnfinishedRunFilesIn(contents, root, log);
}

} // namespace

void removeAnnouncedTemporaries(const JournalContents &contents, const QString &destRoot)
{
    int error = 0;
    const FolderHandle root = FolderHandle::openRoot(destRoot, error);
    if (root.isOpen())
        removeTemporariesIn(contents, root);
}

// The manifest it names is kept as it is when it holds the same run;
// anything else there is never replaced: the journal's manifest then goes
// under a new name.
bool saveJournalManifest(const JournalContents &contents, const WorkFolder &destination,
                         const std::function<void(const QString &)> &log)
{
    if (contents.manifestName) {
        const std::optional<UndoManifest> written =
            readUndoManifestFile(QDir(folderPathThrough(destination)).filePath(*contents.manifestName),
                                 UndoManifestOrigin::Kind::destination);
        if (written && written->storesSameAs(contents.manifest))
            return true;
        // The run was undone since (an undo killed before it removed the
        // journal): the mark stands, never a second record of the run.
        if (written && !written->origin.foreign && written->runID == contents.manifest.runID && written->undoneAt)
            return true;
        // The run's own manifest, written before the later changes the
        // journal holds (a run killed in its duplicate stage): brought up to
        // date under its name, so one run keeps one manifest.
        if (written && !written->origin.foreign && written->runID == contents.manifest.runID) {
            const bool updated =
                rewriteUndoManifest(contents.manifest, destination, *contents.manifestName).has_value();
            if (updated && log)
                log(QStringLiteral("Undo manifest of an interrupted run updated: ") + *contents.manifestName);
            return updated;
        }
    } else if (contents.manifest.entries.isEmpty()) {
        return true;
    }
    // In the place of the journal's run among this account's runs.
    const std::optional<QString> name = writeUndoManifest(contents.manifest, destination, nullptr, {}, contents.sequence);
    if (name && log)
        log(QStringLiteral("Undo manifest of an interrupted run saved: ") + *name);
    return name.has_value();
}

namespace {

// Removes the source of an unfinished move while its placed copy holds the
// same bytes; the reason it stays otherwise. A source that another program
// took since the run stopped sets `sourceGone` (the placed copy is then the
// photo's copy); a placed copy that is gone while the source stands (an
// undo put the photo back) sets `inOnePlace`: there is nothing to finish.
// The destination is `destination` when it is open, else the folder at
// `destRoot`.
std::optional<QString> finishMove(const UnfinishedMove &move, const UndoEntry &entry, const QString &destRoot,
                                  const FolderHandle *destination, const QStringList &sourceRoots, bool &sourceGone,
                                  bool &inOnePlace)
{
    sourceGone = false;
    inOnePlace = false;
    const auto roots = destination ? std::make_shared<const RunRoots>(*destination, sourceRoots)
                                   : std::make_shared<const RunRoots>(destRoot, sourceRoots);
    int error = 0;
    const WorkFolder sourceFolder = openWorkFolder(roots, move.source, false, false, error);
    const WorkFolder destinationFolder =
        sourceFolder.isOpen() ? openWorkFolder(roots, move.destination, true, false, error) : WorkFolder();
    if (!sourceFolder.isOpen() || !destinationFolder.isOpen())
        return QStringLiteral("its folders cannot be reached as the run reached them");
    // Every look and the removal go through the two folders' descriptors.
    const WorkFolderAnchors anchored(sourceFolder, destinationFolder);
    FileOperations &ops = FileOperations::current();
    struct stat source = {};
    struct stat copy = {};
    const int sourceLooked = ops.status(move.source, source, false);
    const int copyLooked = ops.status(move.destination, copy, false);
    if (copyLooked == ENOENT && sourceLooked == 0 && S_ISREG(source.st_mode)) {
        inOnePlace = true;
        return QStringLiteral("its copy is gone");
    }
    if (copyLooked != 0 || !S_ISREG(copy.st_mode))
        return QStringLiteral("one of them is not a plain file");
    if (sourceLooked == ENOENT) {
        sourceGone = true;
        return QStringLiteral("its source is gone");
    }
    if (sourceLooked != 0 || !S_ISREG(source.st_mode))
        return QStringLiteral("one of them is not a plain file");
    const std::optional<FileStamp> before = stampOf(move.source);
    const std::optional<FileStamp> placed = stampOf(move.destination);
    const std::optional<QString> sourceDigest = digestOfFile(move.source);
    const std::optional<QString> copyDigest = digestOfFile(move.destination);
    // Taken by another program meanwhile, the copy still as it was placed.
    const auto taken = [&] {
        struct stat status = {};
        sourceGone = ops.status(move.source, status, false) == ENOENT && placed
            && stampOf(move.destination) == placed;
        return sourceGone;
    };
    if (!sourceDigest && taken())
        return QStringLiteral("its source is gone");
    if (!sourceDigest || !copyDigest || *sourceDigest != *copyDigest || (entry.sha256 && *entry.sha256 != *copyDigest))
        return QStringLiteral("the copy no longer matches its source");
    // Looked at once more right before the source goes. Another account's
    // file whose writers cannot be told is never removed: that account may
    // still be writing it after a pause of any length.
    const std::optional<FileStamp> last = stampOf(move.source);
    if (!last && taken())
        return QStringLiteral("its source is gone");
    if (!sourceFolder.stands() || !destinationFolder.stands() || !before || !(last == before)
        || !placed || !(stampOf(move.destination) == placed))
        return QStringLiteral("the source changed meanwhile");
    switch (writersBeforeRemoval(move.source)) {
    case RemovalWriters::none:
        break;
    case RemovalWriters::writing:
        return QStringLiteral("the source changed meanwhile");
    case RemovalWriters::unseen:
        return QStringLiteral("its source belongs to another account, which may still be writing it");
    case RemovalWriters::untold:
        return QStringLiteral("it could not be told whether another program is still writing its source");
    }
    // The copy's name must survive a power cut before the source goes.
    if (const std::optional<FileError> unsynced = syncFolder(parentPath(move.destination)))
        return unsynced->description;
    if (const std::optional<FileError> kept = removeFileIfPresent(move.source))
        return kept->description;
    return std::nullopt;
}

} // namespace

namespace {

void finishMovesIn(JournalContents &contents, const QString &destRoot, const FolderHandle *destination,
                   const std::function<void(const QString &)> &log)
{
    QStringList sourceRoots;
    for (const QString &root : contents.manifest.sourceRoot.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(root) && !hasNulCharacter(root))
            sourceRoots.append(QDir::cleanPath(root));
    }
    QList<UndoEntry> &entries = contents.manifest.entries;
    for (const UnfinishedMove &move : std::as_const(contents.unfinishedMoves)) {
        const qsizetype at = newestEntryAt(entries, move.destination);
        if (at < 0 || entries.at(at).source != move.source)
            continue;
        bool sourceGone = false;
        bool inOnePlace = false;
        const std::optional<QString> kept =
            finishMove(move, entries.at(at), destRoot, destination, sourceRoots, sourceGone, inOnePlace);
        // The photo stands at its source alone (an undo put it back, killed
        // before it could say so): nothing to finish, nothing to say.
        if (inOnePlace)
            continue;
        if (sourceGone) {
            // Taken by another program since the run stopped: the placed copy
            // is the photo's copy, recorded as moved so that an undo puts it
            // back where the photo was.
            entries[at].op = UndoEntry::OpType::move;
            if (log)
                log(QStringLiteral("⚠ Source of an interrupted move gone meanwhile; the photo stays at: ")
                    + move.destination + QStringLiteral(" (recorded as moved from ") + move.source
                    + QStringLiteral(")"));
        } else if (!kept) {
            entries[at].op = UndoEntry::OpType::move;
            if (log)
                log(QStringLiteral("✓ Move of an interrupted run finished: ") + lastPathComponent(move.source)
                    + QStringLiteral(" → ") + move.destination);
        } else if (log) {
            log(QStringLiteral("⚠ Move of an interrupted run not finished (") + *kept
                + QStringLiteral("), the photo stays in both places: ") + move.source + QStringLiteral(" and ")
                + move.destination);
        }
    }
    contents.unfinishedMoves.clear();
}

} // namespace

void finishInterruptedMoves(JournalContents &contents, const QString &destRoot,
                            const std::function<void(const QString &)> &log)
{
    finishMovesIn(contents, destRoot, nullptr, log);
}

void settleLeftCopies(const JournalContents &contents, const QString &destRoot,
                      const std::function<void(const QString &)> &log)
{
    int error = 0;
    const FolderHandle root = FolderHandle::openRoot(destRoot, error);
    if (root.isOpen())
        settleLeftCopiesIn(contents, root, log);
}

void dropUnfinishedStrips(QList<UndoEntry> &entries, const FolderHandle &root)
{
    const bool anyDue = std::any_of(entries.cbegin(), entries.cend(), [](const UndoEntry &entry) { return entry.stripDue; });
    if (!anyDue)
        return;
    entries.removeIf([&root](const UndoEntry &entry) {
        if (!entry.stripDue)
            return false;
        // The tool's half-written file, in the copy's folder reached from the
        // open destination without a link: only a regular file goes.
        (void)inDestinationFolder(root, QDir::cleanPath(entry.destination) + QStringLiteral("_exiftool_tmp"),
                                  [](const QString &leftover) {
                                      struct stat status = {};
                                      if (FileOperations::current().status(leftover, status, false) == 0
                                          && S_ISREG(status.st_mode))
                                          (void)removeFileIfPresent(leftover);
                                  });
        return !diskIdentityOf(entry.destination).has_value();
    });
}

void recoverJournals(const QString &destRoot, const std::function<void(const QString &)> &log)
{
    int error = 0;
    recoverJournals(openFolderAsGiven(destRoot, error), log);
}

void recoverJournals(const WorkFolder &destination, const std::function<void(const QString &)> &log)
{
    if (!destination.isOpen())
        return;
    const QString &destRoot = destination.path();
    // Every name directly in the destination is listed, read, written and
    // removed in the open folder: a link put at its path meanwhile leads
    // nothing elsewhere.
    const WorkFolderAnchors anchored(destination);
    const QString through = folderPathThrough(destination);
    QStringList warnings;
    for (const QString &name : journalNames(through)) {
        // A run killed before its journal's header was written left an
        // empty file: nothing to settle.
        if (isEmptyLeftJournal(QDir(through).filePath(name))) {
            (void)removeJournal(QDir(destRoot).filePath(name));
            continue;
        }
        const std::optional<JournalContents> contents = readLeftJournal(destRoot, name, warnings, through);
        if (!contents)
            continue;
        // A journal no run of this account wrote is someone else's file: it
        // is never settled into a manifest, nor does it remove anything.
        if (contents->manifest.origin.foreign) {
            warnings.append(QStringLiteral("⚠ Journal not written by this account's runs, left as it is: ") + name);
            continue;
        }
        // Only the run's own temporary copies: each was announced before it
        // was created exclusively, so the name was free then.
        settleLeftCopiesIn(*contents, *destination.folder, log);
        // A move placed and not finished is finished now, while its copy
        // still holds its source's bytes: the photo stays in one place.
        JournalContents settled = *contents;
        finishMovesIn(settled, destRoot, destination.folder.get(), log);
        dropUnfinishedStrips(settled.manifest.entries, *destination.folder);
        if (saveJournalManifest(settled, destination, log))
            (void)removeJournal(QDir(destRoot).filePath(name));
    }
    if (log) {
        for (const QString &line : std::as_const(warnings))
            log(line);
    }
}
