/*
 * Gathers the pre-run warnings into an IntegrityReport in a fixed order: the first source volume's
 * read-only flag (only when originals are moved), then the destination's write problem and free
 * space, then a sample of the first files. A cancellation test runs between steps and before each
 * sampled file, and an early return keeps whatever was gathered so far. Destination checks go
 * through the run's open destination folder when `roots` has one open; otherwise they go through
 * the nearest existing ancestor of `dest`. integrityLogLines turns the report into log text.
 */
#include "IntegrityCheck.h"

#include "FileName.h"
#include "FileOperations.h"
#include "RunFolders.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// Caps both the files sampled and the count in the passed line: with 101 files, 20 are sampled and
// the line reads "first 20 of 101".
constexpr qsizetype sampleSize = 20;
// With 8 unreadable files, 5 are listed and then "… and 3 more unreadable files".
constexpr qsizetype unreadableLinesShown = 5;

bool cancelledNow(const std::function<bool()> &isCancelled)
{
    return isCancelled && isCancelled();
}

// Clamps at the qint64 maximum instead of overflowing; only a positive `b` can overflow upward
// here, and a negative one simply subtracts.
qint64 saturatingAdd(qint64 a, qint64 b)
{
    if (b > 0 && a > std::numeric_limits<qint64>::max() - b)
        return std::numeric_limits<qint64>::max();
    return a + b;
}

bool hasIssues(const IntegrityReport &report)
{
    return !report.unreadableFiles.isEmpty() || !report.suspectedCorrupt.isEmpty() || report.readOnlySource
        || report.insufficientSpace || !report.unwritableDestination.isEmpty();
}

// `path` itself when something exists there, else its nearest ancestor that
// exists (a destination not made yet lives on the volume of that folder).
// Empty for an empty path.
QString nearestExisting(const QString &path)
{
    if (path.isEmpty())
        return {};
    // A relative path is made absolute against the current directory first, so walking up its
    // parents ends at the root rather than at an empty string.
    QString at = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    struct stat info {};
    // Climbs one parent at a time until stat succeeds; it gives up, returning empty, once
    // parentPath yields nothing or the same path, i.e. past the root.
    while (::stat(QFile::encodeName(at).constData(), &info) != 0) {
        const QString parent = parentPath(at);
        if (parent.isEmpty() || parent == at)
            return {};
        at = parent;
    }
    return at;
}

// The bytes the statistics of a volume give to an unprivileged user, or
// nothing when they are not positive.
std::optional<qint64> availableBytes(const struct statvfs &stats)
{
    std::uint64_t bytes = 0;
    const auto max = static_cast<std::uint64_t>(std::numeric_limits<qint64>::max());
    // Free blocks times fragment size; an overflowing product, or one above the qint64 maximum, is
    // clamped to that maximum rather than wrapping.
    if (__builtin_mul_overflow(std::uint64_t(stats.f_bavail), std::uint64_t(stats.f_frsize), &bytes) || bytes > max)
        bytes = max;
    // Zero counts as unknown, so the caller skips the space comparison instead of flagging every
    // run.
    if (bytes == 0)
        return std::nullopt;
    return static_cast<qint64>(bytes);
}

// Why files cannot be created in the open folder `folder`; empty when they can.
QString folderWriteProblem(const FolderHandle &folder)
{
    // Checks "." relative to the open descriptor, so the folder already opened is judged and not
    // whatever its path now names; creating entries needs both write and search permission.
    if (::faccessat(folder.fd(), ".", W_OK | X_OK, 0) == 0)
        return {};
    // errno is saved at once because the string building below may overwrite it.
    const int error = errno;
    if (error == EROFS)
        return folder.path() + QStringLiteral(" is on a read-only file system");
    if (error == EACCES || error == EPERM)
        return QStringLiteral("no permission to write in ") + folder.path();
    return folder.path() + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString destinationWriteProblem(const QString &dest)
{
    const QString folder = nearestExisting(dest);
    if (folder.isEmpty())
        return QStringLiteral("no folder of it exists");
    const QByteArray encoded = QFile::encodeName(folder);
    struct stat info {};
    // The nearest existing ancestor may be a regular file, which is reported as not a folder.
    if (::stat(encoded.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return folder + QStringLiteral(" is not a folder");
    if (::access(encoded.constData(), W_OK | X_OK) == 0)
        return {};
    const int error = errno;
    if (error == EROFS)
        return folder + QStringLiteral(" is on a read-only file system");
    if (error == EACCES || error == EPERM)
        return QStringLiteral("no permission to write in ") + folder;
    return folder + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

std::optional<qint64> freeBytes(const QString &path)
{
    const QString existing = nearestExisting(path);
    if (existing.isEmpty())
        return std::nullopt;
    struct statvfs stats {};
    if (::statvfs(QFile::encodeName(existing).constData(), &stats) != 0)
        return std::nullopt;
    return availableBytes(stats);
}

bool volumeIsReadOnly(const QString &path)
{
    struct statvfs stats {};
    // A failing statvfs reports false, so an unknown volume is treated as writable.
    if (::statvfs(QFile::encodeName(path).constData(), &stats) != 0)
        return false;
    return (stats.f_flag & ST_RDONLY) != 0;
}

IntegrityReport checkIntegrity(const QStringList &files, const QHash<QString, qint64> &sizes,
                                                const QString &dest, const Options &options,
                                                const std::function<bool()> &isCancelled,
                                                const std::shared_ptr<const RunRoots> &roots)
{
    IntegrityReport report;
    report.totalScanned = files.size();
    if (cancelledNow(isCancelled))
        return report;

    // Only the first file's volume is examined; a read-only source matters
    // only when originals are to be removed.
    if (!files.isEmpty() && options.moveOriginalsWhenReliable) {
        const QString &first = files.first();
        readInSourceFolder(roots, first,
                           [&] { report.readOnlySource = volumeIsReadOnly(pathThroughFolder(first)); });
    }
    if (cancelledNow(isCancelled))
        return report;

    // The destination the run opened, when it has one; else the nearest
    // folder of it that exists.
    const FolderHandle *opened = roots && roots->destination().isOpen() ? &roots->destination() : nullptr;
    // The opened folder is judged through its descriptor; only without one is `dest` resolved by
    // path.
    report.unwritableDestination = opened ? folderWriteProblem(*opened) : destinationWriteProblem(dest);
    std::optional<qint64> free;
    // When the folder is open but fstatvfs fails, `free` stays empty with no fallback to the path,
    // and the space check is skipped.
    if (struct statvfs stats {}; opened && ::fstatvfs(opened->fd(), &stats) == 0)
        free = availableBytes(stats);
    else if (!opened)
        free = freeBytes(dest);
    if (free) {
        qint64 needed = 0;
        // Sums every value in `sizes`, not only the listed files: free 10 with sizes 4 and 8 gives
        // needed 12, so the space is insufficient.
        for (const qint64 size : sizes)
            needed = saturatingAdd(needed, size);
        report.insufficientSpace = *free < needed;
    }
    if (cancelledNow(isCancelled))
        return report;

    const qsizetype sampled = std::min(files.size(), sampleSize);
    for (qsizetype i = 0; i < sampled; ++i) {
        if (cancelledNow(isCancelled))
            return report;
        const QString &path = files.at(i);
        const auto size = sizes.constFind(path);
        // A zero-byte file is reported by name and not opened; a file missing from `sizes` is
        // opened like any other.
        if (size != sizes.constEnd() && *size == 0) {
            report.suspectedCorrupt.append(lastPathComponent(path));
            continue;
        }
        // Opened as the run will read it; a file whose folder changed is
        // not read here.
        bool readable = true;
        // If the folder cannot be reached the callback does not run and `readable` stays true, so
        // such a file is not listed as unreadable.
        readInSourceFolder(roots, path, [&] {
            FileOperations &ops = FileOperations::current();
            int fd = -1;
            readable = ops.openForReading(path, fd) == 0;
            if (readable)
                ops.close(fd);
        });
        if (!readable)
            report.unreadableFiles.append(path);
    }
    return report;
}

QStringList integrityLogLines(const IntegrityReport &report)
{
    if (!hasIssues(report))
        return {QStringLiteral("✓ Integrity check passed — the first %1 of %2 files were read")
                    .arg(std::min(report.totalScanned, std::int64_t(sampleSize)))
                    .arg(report.totalScanned)};
    QStringList lines{QStringLiteral("⚠ Integrity issues found:")};
    if (report.readOnlySource)
        lines.append(QStringLiteral("  ✗ Source volume is read-only (safe for copy, not move)"));
    if (!report.unwritableDestination.isEmpty())
        lines.append(QStringLiteral("  ✗ Destination cannot be written: ") + report.unwritableDestination);
    if (report.insufficientSpace)
        lines.append(QStringLiteral("  ✗ Insufficient space on destination"));
    for (const QString &name : report.suspectedCorrupt)
        lines.append(QStringLiteral("  ✗ Suspected corrupt: ") + name);
    // mid(0, 5) yields fewer entries when the list is shorter.
    for (const QString &path : report.unreadableFiles.mid(0, unreadableLinesShown))
        lines.append(QStringLiteral("  ✗ Unreadable: ") + path);
    if (report.unreadableFiles.size() > unreadableLinesShown)
        lines.append(QStringLiteral("  … and %1 more unreadable files")
                         .arg(report.unreadableFiles.size() - unreadableLinesShown));
    return lines;
}
