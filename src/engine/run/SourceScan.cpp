#include "SourceScan.h"

#include "CarriedSidecars.h"

#include "DestinationNames.h"
#include "DirectoryWalk.h"
#include "FileError.h"
#include "FileName.h"
#include "FileActions.h"
#include "FileOperations.h"
#include "FileHash.h"
#include "RawJpegPairing.h"
#include "RunFolders.h"
#include "UndoManifestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>

const QSet<QString> &junkFileNames()
{
    static const QSet<QString> names{
        QStringLiteral("thumbs.db"),        QStringLiteral("desktop.ini"),       QStringLiteral(".ds_store"),
        QStringLiteral("picasa.ini"),       QStringLiteral("thumbs.db:encryptable"), QStringLiteral("ethumbs.db"),
        QStringLiteral("zbthumbnail.info"), QStringLiteral("albumartsmall.jpg"), QStringLiteral("folder.jpg"),
        QStringLiteral(".bridgesort"),      QStringLiteral(".apdisk"),           QStringLiteral("mspaint.exe"),
    };
    return names;
}

const QSet<QString> &junkExtensions()
{
    static const QSet<QString> extensions{QStringLiteral("db"), QStringLiteral("ini"), QStringLiteral("lnk"),
                                          QStringLiteral("url"), QStringLiteral("tmp")};
    return extensions;
}

bool isJunkItem(const QString &lowerName, const QString &lowerExtension)
{
    return junkFileNames().contains(lowerName) || junkExtensions().contains(lowerExtension)
        || lowerName.startsWith(QLatin1Char('.'));
}

namespace {

// "1 file", "2 files".
QString filesText(qint64 count)
{
    return count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count);
}

// Whether `name` is a file that runs leave in their destination (a
// manifest, a journal, a report, a temporary copy) by its whole form, not
// by its prefix alone: a photo whose name happens to begin with one of
// their prefixes ("_preview_plan_beach.jpg") is sorted like any photo.
bool isEarlierRunRecord(const QString &name)
{
    if (!isRunOwnFileName(name))
        return false;
    if (name.endsWith(partialSuffix))
        return true;
    const QString extension = pathExtensionLower(name);
    return extension == QLatin1String("json") || extension == QLatin1String("jsonl")
        || extension == QLatin1String("csv");
}

// Extensions this long are bundles and databases, never media (network storage).
constexpr qsizetype maxNetworkExtensionLength = 10;
constexpr qsizetype scanProgressEvery = 500;

class Scanner
{
public:
    Scanner(const Options &options, const QSet<QString> &resumeSet, const ScanHooks &hooks,
            const SourceOverlap &overlap)
        : m_options(options), m_resumeSet(resumeSet), m_hooks(hooks), m_overlap(overlap)
    {
    }

    void scan(const QString &source)
    {
        WalkHandlers handlers;
        handlers.entry = [&](const WalkEntry &entry) { take(entry, source); };
        handlers.badName = [&](const BadName &bad) { noteBadName(bad); };
        handlers.stop = m_hooks.stop;
        handlers.unreadable = [&](const QString &path, int error) { noteUnreadable(path, error); };
        handlers.skipFolder = [&](const QString &folder) { return isSkipped(folder); };
        handlers.folderChanged = [&](const QString &folder) { noteFolderChanged(folder); };
        // The source folder the run opened, when it has it.
        const FolderHandle *opened = m_hooks.roots ? m_hooks.roots->sourceOf(source) : nullptr;
        if (opened && opened->path() != QDir::cleanPath(source))
            opened = nullptr;
        int error = 0;
        if (!walkTree(source, opened ? opened->fd() : -1, handlers, &error)) {
            log(QStringLiteral("Failed to enumerate source: ") + source);
            // A source that is not there is named by the line above; one that
            // is there but cannot be read leaves its photos unsorted.
            if (error != ENOENT && error != ENOTDIR)
                noteUnreadable(source, error);
        }
    }

    ScanResult result;

private:
    void log(const QString &line) const
    {
        if (m_hooks.log)
            m_hooks.log(line);
    }

    void noteUnreadable(const QString &path, int error)
    {
        // An item removed while the scan ran holds nothing to sort.
        if (error == ENOENT)
            return;
        struct stat st {};
        const bool folder = ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
        log((folder ? QStringLiteral("⚠ Cannot read folder: ") : QStringLiteral("⚠ Cannot read file: ")) + path
            + QStringLiteral(" (") + FileError::posix(error).description + QLatin1Char(')'));
        ++result.unreadable;
    }

    // A folder swapped for a link (or a file) while the scan ran: nothing of
    // it is listed, and the run does not end on a plain "Done".
    void noteFolderChanged(const QString &folder)
    {
        log(folderChangedLine(folder, parentPath(folder)));
        ++result.notSorted;
    }

    // A name that a path text cannot hold cannot be copied, planned or
    // recorded as it is: the item stays where it is, said and counted.
    void noteBadName(const BadName &bad)
    {
        const QString path = childPath(bad.folder, printableName(bad.rawName));
        if (bad.type == WalkEntry::Type::directory) {
            log(QStringLiteral("⏭ Not sorted (folder name is not valid UTF-8): %1 (%2)")
                    .arg(path, filesText(bad.filesInside)));
            result.notSorted += bad.filesInside;
            return;
        }
        log(QStringLiteral("⏭ Not sorted (name is not valid UTF-8): ") + path);
        ++result.notSorted;
    }

    static QString childPath(const QString &folder, const QString &name)
    {
        return folder == QLatin1String("/") ? folder + name : folder + QLatin1Char('/') + name;
    }

    bool isSkipped(const QString &folder)
    {
        switch (m_overlap.skip(folder)) {
        case SourceOverlap::Skip::none:
            return false;
        case SourceOverlap::Skip::excluded:
            log(QStringLiteral("⏭ Not scanning the destination inside a source: ") + folder);
            return true;
        case SourceOverlap::Skip::walkedBefore:
            log(QStringLiteral("⏭ Already scanned as a source: ") + folder);
            return true;
        }
        return false;
    }

    // Name filters and sizes; false when the item is passed over.
    bool passesNetworkFilters(const WalkEntry &entry)
    {
        const QString extension = pathExtensionLower(entry.name);
        if (extension.isEmpty())
            return false;
        if (isJunkItem(entry.name.toLower(), extension) || extension.size() > maxNetworkExtensionLength)
            return false;
        if (entry.size >= 0)
            result.sizes.insert(entry.path, entry.size);
        return true;
    }

    // Regular files, and links and special files (which take() names as not
    // sorted), pass; folders are entered instead, and items whose type could
    // not be read were named as unreadable.
    bool passesLocalFilters(const WalkEntry &entry)
    {
        if (entry.type == WalkEntry::Type::directory || entry.type == WalkEntry::Type::unknown)
            return false;
        if (isJunkItem(entry.name.toLower(), pathExtensionLower(entry.name)))
            return false;
        if (entry.size >= 0)
            result.sizes.insert(entry.path, entry.size);
        return true;
    }

    // Links and special files are never sorted: a link names a file that may
    // lie anywhere (outside every source), and a pipe or device has no end.
    bool isNotSortedType(const WalkEntry &entry)
    {
        const QString reason = notSortedReason(entry.type);
        if (reason.isEmpty())
            return false;
        log(QStringLiteral("⏭ Not sorted (") + reason + QStringLiteral("): ") + entry.path);
        ++result.notSorted;
        return true;
    }

    static QString notSortedReason(WalkEntry::Type type)
    {
        switch (type) {
        case WalkEntry::Type::symlink:
            return QStringLiteral("symbolic link");
        case WalkEntry::Type::fifo:
            return QStringLiteral("named pipe");
        case WalkEntry::Type::socket:
            return QStringLiteral("socket");
        case WalkEntry::Type::device:
            return QStringLiteral("device file");
        case WalkEntry::Type::other:
            return QStringLiteral("special file");
        case WalkEntry::Type::regular:
        case WalkEntry::Type::directory:
        case WalkEntry::Type::unknown:
            break;
        }
        return {};
    }

    // Counts the file by kind; false when its kind is off.
    bool countKind(const QString &name)
    {
        switch (mediaKind(name)) {
        case MediaKind::image:
            ++(m_options.includeImages ? result.counts.images : result.leftOut.images);
            return m_options.includeImages;
        case MediaKind::video:
            ++(m_options.includeVideos ? result.counts.videos : result.leftOut.videos);
            return m_options.includeVideos;
        case MediaKind::other:
            ++(m_options.includeOther ? result.counts.other : result.leftOut.other);
            return m_options.includeOther;
        }
        return false;
    }

    void take(const WalkEntry &entry, const QString &source)
    {
        const bool passes = m_options.storageIsNetwork ? passesNetworkFilters(entry) : passesLocalFilters(entry);
        if (!passes || m_resumeSet.contains(entry.path) || (m_hooks.passOver && m_hooks.passOver(entry.path)))
            return;
        // Manifests, journals, reports and temporary copies of earlier runs
        // are never sorted as photos; each one is said.
        if (isEarlierRunRecord(entry.name)) {
            log(QStringLiteral("⏭ Not sorted (left by an earlier run): ") + entry.path);
            ++result.notSorted;
            return;
        }
        if (isNotSortedType(entry))
            return;
        if (m_hooks.alreadyDone && m_hooks.alreadyDone(entry.path, entry.size)) {
            ++result.resumed;
            return;
        }
        if (!countKind(entry.name)) {
            const QString extension = pathExtensionLower(entry.name);
            if (sidecarExtensions().contains(extension) || extension == QLatin1String("aae"))
                result.leftOutSidecars.insert(entry.path);
            return;
        }
        ScannedIdentity scanned;
        if (entry.type == WalkEntry::Type::regular && entry.inode != 0)
            scanned = ScannedIdentity{entry.device, entry.inode, entry.size, true};
        result.files.append(TaggedFile{entry.path, source, scanned});
        if (result.files.size() % scanProgressEvery == 0 && m_hooks.progress)
            m_hooks.progress(result.files.size());
    }

    const Options &m_options;
    const QSet<QString> &m_resumeSet;
    const ScanHooks &m_hooks;
    const SourceOverlap &m_overlap;
};

// The folder `path` names on disk, links resolved; empty when there is
// none (a source that is not there is scanned, and named as missing, on its
// own).
QString resolvedFolder(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() ? info.canonicalFilePath() : QString();
}

// Whether the walk of the folder `outer` reaches the folder `inner` (both
// resolved): `inner` lies below it, with no hidden folder on the way, and
// neither it nor a folder on the way is the folder the scan never enters.
bool walkReaches(const QString &outer, const QString &inner, const QString &excluded)
{
    if (!isPathBelow(inner, outer))
        return false;
    if (!excluded.isEmpty() && isPathBelow(excluded, outer) && (inner == excluded || isPathBelow(inner, excluded)))
        return false;
    const QStringList steps = inner.mid(outer.size() + (outer == QLatin1String("/") ? 0 : 1)).split(QLatin1Char('/'));
    for (const QString &step : steps) {
        if (step.startsWith(QLatin1Char('.')))
            return false;
    }
    return true;
}

} // namespace

SourceOverlap::SourceOverlap(const QStringList &sources, const QString &excludedFolder)
{
    m_sources.reserve(sources.size());
    m_resolved.reserve(sources.size());
    for (const QString &source : sources) {
        m_sources.append(trimTrailingSlashes(source));
        m_resolved.append(resolvedFolder(m_sources.last()));
    }
    if (!excludedFolder.isEmpty()) {
        m_excluded = resolvedFolder(excludedFolder);
        m_excludedId = identityOf(excludedFolder);
    }
}

std::optional<SourceOverlap::FolderId> SourceOverlap::identityOf(const QString &path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return FolderId{quint64(st.st_dev), quint64(st.st_ino)};
}

std::optional<qsizetype> SourceOverlap::coveringSource(qsizetype index) const
{
    const QString &folder = m_resolved.at(index);
    if (folder.isEmpty())
        return std::nullopt;
    for (qsizetype earlier = 0; earlier < index; ++earlier) {
        const QString &outer = m_resolved.at(earlier);
        if (!outer.isEmpty() && (outer == folder || walkReaches(outer, folder, m_excluded)))
            return earlier;
    }
    return std::nullopt;
}

void SourceOverlap::noteWalked(qsizetype index)
{
    if (const std::optional<FolderId> id = identityOf(m_sources.at(index)))
        m_walked.append(*id);
}

SourceOverlap::Skip SourceOverlap::skip(const QString &folder) const
{
    if (!m_excludedId && m_walked.isEmpty())
        return Skip::none;
    const std::optional<FolderId> id = identityOf(folder);
    if (!id)
        return Skip::none;
    if (id == m_excludedId)
        return Skip::excluded;
    return m_walked.contains(*id) ? Skip::walkedBefore : Skip::none;
}

ScanResult scanSources(const QStringList &sources, const Options &options, const QSet<QString> &resumeSet,
                       const ScanHooks &hooks)
{
    // Sources that overlap (one given twice, one inside another) list each
    // file once, under the first source that reaches it: it would otherwise
    // be listed twice, copied twice, or found gone the second time in move
    // mode.
    SourceOverlap overlap(sources, hooks.excludedFolder);
    Scanner scanner(options, resumeSet, hooks, overlap);
    for (qsizetype index = 0; index < sources.size(); ++index) {
        if (hooks.stop && hooks.stop())
            break;
        const QString source = trimTrailingSlashes(sources.at(index));
        if (const std::optional<qsizetype> outer = overlap.coveringSource(index)) {
            if (hooks.log)
                hooks.log(QStringLiteral("⏭ Already scanned with source ") + trimTrailingSlashes(sources.at(*outer))
                          + QStringLiteral(": ") + source);
            continue;
        }
        scanner.scan(source);
        overlap.noteWalked(index);
    }
    // The list lives as long as the run; give back what its growth reserved.
    scanner.result.files.squeeze();
    return std::move(scanner.result);
}

qint64 leaveOutSidecarsBesidePhotos(ScanResult &scan, const QHash<QString, QStringList> &beside)
{
    QSet<QString> sidecars;
    for (const QStringList &own : beside) {
        for (const QString &sidecar : own)
            sidecars.insert(sidecar);
    }
    if (sidecars.isEmpty())
        return 0;
    const qsizetype before = scan.files.size();
    scan.files.removeIf([&sidecars](const TaggedFile &file) { return sidecars.contains(file.url); });
    const qint64 taken = before - scan.files.size();
    scan.counts.other -= taken;
    for (const QString &sidecar : std::as_const(sidecars))
        scan.sizes.remove(sidecar);
    return taken;
}

QString leftOutSidecarsLine(qint64 count)
{
    return QStringLiteral("⏭ %1 not sorted: sidecars are off (each stays beside its photo)")
        .arg(count == 1 ? QStringLiteral("1 sidecar file") : QStringLiteral("%1 sidecar files").arg(count));
}

qint64 holdBackSidecars(ScanResult &scan, const QSet<QString> &heldBeside, const Options &options)
{
    qint64 held = 0;
    for (const QString &sidecar : heldBeside) {
        if (scan.leftOutSidecars.remove(sidecar)) {
            --scan.leftOut.other;
            ++held;
        }
    }
    QStringList taken;
    scan.files.removeIf([&](const TaggedFile &file) {
        if (!hasSidecarName(file.url) || carriesSidecar(file.url, options))
            return false;
        taken.append(file.url);
        return true;
    });
    scan.counts.other -= taken.size();
    for (const QString &sidecar : std::as_const(taken))
        scan.sizes.remove(sidecar);
    return held + taken.size();
}

QString heldBackSidecarsLine(qint64 count, const Options &options)
{
    return QStringLiteral("⏭ %1 not carried: ")
               .arg(count == 1 ? QStringLiteral("1 sidecar") : QStringLiteral("%1 sidecars").arg(count))
        + heldBackSidecarsReason(options);
}

QStringList leftOutLines(const MediaBreakdown &leftOut)
{
    const QList<QPair<std::int64_t, QString>> kinds{{leftOut.images, QStringLiteral("images")},
                                                    {leftOut.videos, QStringLiteral("videos")},
                                                    {leftOut.other, QStringLiteral("other files")}};
    QStringList lines;
    for (const auto &[count, kind] : kinds) {
        if (count > 0)
            lines.append(QStringLiteral("⏭ %1 not sorted: %2 are off").arg(filesText(count), kind));
    }
    return lines;
}

ResumeCheck::ResumeCheck(const UndoManifest &manifest)
{
    if (!manifest.origin.file.isEmpty())
        m_folder = QDir::cleanPath(parentPath(QFileInfo(manifest.origin.file).absoluteFilePath()));
    for (const UndoEntry &entry : manifest.entries)
        m_entries.insert(entry.source, entry);
}

QSet<QString> ResumeCheck::listedPaths() const
{
    QSet<QString> paths;
    paths.reserve(m_entries.size());
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        paths.insert(it.key());
    return paths;
}

namespace {

// Time stamps in a manifest are whole seconds; a file written within the
// recorded second still counts as written before it.
constexpr qint64 recordSlackMs = 1000;

std::optional<struct stat> regularFileStatus(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return st;
}

qint64 modifiedMs(const struct stat &st)
{
    return qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

} // namespace

bool ResumeCheck::alreadyDone(const QString &path, qint64 size) const
{
    const auto found = m_entries.constFind(path);
    if (found == m_entries.cend())
        return false;
    const UndoEntry &entry = found.value();
    // A copy whose metadata strip a killed run never finished is not done,
    // nor one placed without the strip this run asks for.
    if (entry.stripDue || (isSortedKind(path) && !stripCovers(entry.stripped, m_stripAsked)))
        return false;
    const std::optional<struct stat> copy = regularFileStatus(entry.destination);
    const std::optional<struct stat> source = regularFileStatus(path);
    if (!copy || !source)
        return false;
    if (size >= 0 && size != qint64(source->st_size))
        return false;
    // A copy is never the file itself, nor outside the destination.
    if ((!m_folder.isEmpty() && !isPathBelow(QDir::cleanPath(entry.destination), m_folder))
        || (copy->st_dev == source->st_dev && copy->st_ino == source->st_ino))
        return false;
    // A copy whose bytes a later step changed (a metadata strip, HEIC to
    // JPEG) has a size of its own; its source is compared with the
    // source's recorded digest.
    if (!entry.sourceSha256 && copy->st_size != source->st_size)
        return false;
    if (entry.sha256) {
        // The copy and the file both still hold the bytes the run recorded.
        const std::optional<QString> sourceDigest = sha256OfFile(path);
        if (!sourceDigest || sourceDigest != entry.sourceDigest())
            return false;
        const std::optional<QString> copyDigest = sha256OfFile(entry.destination);
        return copyDigest && *copyDigest == *entry.sha256;
    }
    if (!entry.timestamp.isValid())
        return false;
    const qint64 recordedMs = entry.timestamp.toMSecsSinceEpoch() + recordSlackMs;
    return modifiedMs(*copy) <= recordedMs && modifiedMs(*source) <= recordedMs;
}

std::optional<ResumeCheck> resumeCheckFromNewestManifest(const QString &dest,
                                                         const std::function<void(const QString &)> &log)
{
    QStringList warnings;
    const std::optional<UndoManifest> newest = loadNewestUndoManifest(dest, &warnings);
    if (log) {
        for (const QString &line : std::as_const(warnings))
            log(line);
    }
    if (!newest)
        return std::nullopt;
    return ResumeCheck(*newest);
}
