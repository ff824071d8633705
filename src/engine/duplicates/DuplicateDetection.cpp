#include "DuplicateDetection.h"

#include "DestinationWrite.h"
#include "FileError.h"
#include "FileHash.h"
#include "FileName.h"
#include "FileOperations.h"
#include "NearDuplicateIndex.h"
#include "RunFolders.h"
#include "Naming.h"
#include "StreamCopy.h"

#include <QDir>

#include <algorithm>
#include <optional>
#include <sys/stat.h>
#include <utility>

namespace {

const QString duplicatesReportName = QStringLiteral("_duplicates_report.csv");
const QString nearDuplicatesReportName = QStringLiteral("_near_duplicates_report.csv");
const QString duplicatesFolderName = QStringLiteral("_Duplicates");

void logLine(const DuplicateHooks &hooks, const QString &line)
{
    if (hooks.log)
        hooks.log(line);
}

// A field as it stands, or quoted with inner quotes doubled when it holds a
// comma, a double quote or a line break.
QString csvField(const QString &text)
{
    const bool needsQuotes = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"'))
        || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    if (!needsQuotes)
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString csvLine(const QStringList &fields)
{
    QStringList written;
    written.reserve(fields.size());
    for (const QString &field : fields)
        written.append(csvField(field));
    return written.join(QLatin1Char(',')) + QLatin1Char('\n');
}

// A report written line by line, so that a long one is never held whole in
// memory: UTF-8 into a new file in the destination that replaces an older
// report only on commit(), never through a link or other non-regular file at
// the report's name (that is left alone and the report goes under
// "name_2.csv" ..., with a "⚠" line). The first failure stops the writing.
class ReportFile
{
public:
    // Written into `folder`, the open folder at the path `folderPath`.
    ReportFile(const QString &folderPath, const WorkFolder &folder, const QString &name)
        : m_folder(folderPath), m_name(name),
          m_file(folder, [name](int attempt) { return numberedName(name, attempt); },
                 DestinationFile::Existing::replaceRegularFile)
    {
    }

    void write(const QString &text) { m_file.write(text.toUtf8()); }

    // The report's path once written, after its "⚠" line when the name was
    // taken; nothing (with the failure logged) otherwise.
    std::optional<QString> commit(const DuplicateHooks &hooks, const QString &failurePrefix)
    {
        const std::optional<DestinationFile::Placed> placed = m_file.commit();
        if (!placed) {
            logLine(hooks, failurePrefix + m_file.failure());
            return std::nullopt;
        }
        if (placed->wishedNameTaken)
            logLine(hooks, nameLeftAloneLine(m_name, placed->name));
        return QDir(m_folder).filePath(placed->name);
    }

private:
    QString m_folder;
    QString m_name;
    DestinationFile m_file;
};

// Whether a regular file (not a link) is at `path`.
bool isRegularFile(const QString &path)
{
    struct stat status {};
    return FileOperations::current().status(path, status, false) == 0 && S_ISREG(status.st_mode);
}

// Whether the file at `path` holds exactly the bytes with `digest` (read
// through its folder's descriptor when the caller anchored it).
bool holdsDigest(const QString &path, const QString &digest)
{
    if (!isRegularFile(path))
        return false;
    const std::optional<QString> actual = digestOfFile(path);
    return actual && *actual == digest;
}

// The folder of `path` in the destination, walked from the run's open
// destination without following a link (with `create`, made when missing).
WorkFolder destinationFolderOf(const std::shared_ptr<const RunRoots> &roots, const QString &path, bool create = false)
{
    int error = 0;
    return openWorkFolder(roots, path, true, create, error);
}

// holdsDigest() for a file of the destination, through its folder.
bool destinationFileHolds(const std::shared_ptr<const RunRoots> &roots, const QString &path, const QString &digest)
{
    const WorkFolder folder = destinationFolderOf(roots, path);
    if (!folder.isOpen())
        return false;
    const WorkFolderAnchors anchored(folder);
    return holdsDigest(path, digest);
}

// One duplicate the real run may act on, with the group it belongs to.
struct DuplicateTarget {
    QString path;
    QString digest;
    QString canonical;
};

enum class Verdict { gone, act, notPlaced, keeperMissing };

// A duplicate whose move or removal the run's journal could not announce:
// done anyway, a kill at that moment would leave a record that no longer
// matches the disk.
const QString journalFailedLine = QStringLiteral("⚠ Duplicate left in place (the undo journal could not be written): ");

// With the target's folder anchored by the caller.
Verdict judge(const std::shared_ptr<const RunRoots> &roots, const DuplicateTarget &target,
              const PlacedFiles &placedFiles, QHash<QString, bool> &keeperInPlace)
{
    if (!pathExists(target.path))
        return Verdict::gone;
    auto keeper = keeperInPlace.find(target.canonical);
    if (keeper == keeperInPlace.end())
        keeper = keeperInPlace.insert(target.canonical, destinationFileHolds(roots, target.canonical, target.digest));
    if (!*keeper)
        return Verdict::keeperMissing;
    if (!placedFiles.placedWith(target.path, target.digest))
        return Verdict::notPlaced;
    if (!holdsDigest(target.path, target.digest))
        return Verdict::notPlaced;
    return Verdict::act;
}

void applyDuplicateAction(const QList<DuplicateTarget> &targets, const PlacedFiles &placedFiles,
                          DuplicateAction action, const QString &destRoot, const DuplicateHooks &hooks)
{
    if (action == DuplicateAction::log)
        return;
    const QString bin = QDir(destRoot).filePath(duplicatesFolderName);
    // Every duplicate is looked at, moved and removed through the folders
    // walked from the run's open destination (and source) folders, each
    // looked at again just before the act.
    const std::shared_ptr<const RunRoots> roots =
        hooks.roots ? hooks.roots : std::make_shared<const RunRoots>(destRoot, QStringList());
    const auto folderChanged = [&hooks](const QString &name) {
        logLine(hooks, QStringLiteral("⚠ Duplicate left in place (its folder changed during the run): ") + name);
    };
    QHash<QString, bool> keeperInPlace;
    for (const DuplicateTarget &target : targets) {
        const QString name = lastPathComponent(target.path);
        const WorkFolder folder = destinationFolderOf(roots, target.path);
        if (!folder.isOpen()) {
            if (pathExists(parentPath(target.path)))
                folderChanged(name);
            continue;
        }
        const WorkFolderAnchors anchored(folder);
        switch (judge(roots, target, placedFiles, keeperInPlace)) {
        case Verdict::gone:
            continue;
        case Verdict::keeperMissing:
            logLine(hooks, QStringLiteral("⚠ Duplicate left in place (the copy to keep is missing): ") + name);
            continue;
        case Verdict::notPlaced:
            logLine(hooks, QStringLiteral("⚠ Duplicate left in place (not the file this run placed): ") + name);
            continue;
        case Verdict::act:
            break;
        }
        if (action == DuplicateAction::moveToBin) {
            // The destination itself is never made again.
            const WorkFolder binFolder = destinationFolderOf(roots, QDir(bin).filePath(name), true);
            if (!binFolder.isOpen()) {
                logLine(hooks, QStringLiteral("⚠ Could not move duplicate: ")
                                   + FileError::posix(pathExists(bin) ? ENOTDIR : ENOENT).description);
                continue;
            }
            const WorkFolderAnchors anchoredBin(binFolder);
            const QString targetPath = uniqueDestination(QDir(bin).filePath(name));
            if (hooks.relocating && !hooks.relocating(target.path, targetPath)) {
                logLine(hooks, journalFailedLine + name);
                continue;
            }
            if (!folder.stands() || !binFolder.stands()) {
                folderChanged(name);
                continue;
            }
            if (const std::optional<FileError> error = moveFile(target.path, targetPath)) {
                logLine(hooks, QStringLiteral("⚠ Could not move duplicate: ") + error->description);
            } else {
                logLine(hooks, QStringLiteral("♻ Moved duplicate to _Duplicates: ") + name);
                if (hooks.relocated)
                    hooks.relocated(target.path, targetPath);
            }
        } else if (hooks.dropping && !hooks.dropping(target.path)) {
            logLine(hooks, journalFailedLine + name);
        } else if (const std::optional<QString> origin = hooks.origin ? hooks.origin(target.path) : std::nullopt) {
            // A moved file's source is gone: the duplicate goes back there
            // (beside anything that took its place), never away for good;
            // its folder is walked from the source folder (and made again
            // there when it is gone), never reached through a link.
            int error = 0;
            const WorkFolder sourceFolder = openWorkFolder(roots, *origin, false, true, error);
            if (!sourceFolder.isOpen()) {
                logLine(hooks, QStringLiteral("⚠ Could not return duplicate: ") + FileError::posix(error).description);
                continue;
            }
            const WorkFolderAnchors anchoredSource(sourceFolder);
            const QString back = pathExists(*origin) ? uniqueDestination(*origin) : *origin;
            if (!folder.stands() || !sourceFolder.stands()) {
                folderChanged(name);
                continue;
            }
            if (const std::optional<FileError> error = moveFile(target.path, back)) {
                logLine(hooks, QStringLiteral("⚠ Could not return duplicate: ") + error->description);
            } else {
                logLine(hooks, QStringLiteral("♻ Returned duplicate to its source: ") + name + QStringLiteral(" → ")
                                   + back);
                if (hooks.dropped)
                    hooks.dropped(target.path);
            }
        } else if (!folder.stands()) {
            folderChanged(name);
        } else {
            if (const int error = FileOperations::current().removeFile(target.path)) {
                logLine(hooks, QStringLiteral("⚠ Could not remove duplicate: ") + FileError::posix(error).description);
            } else {
                logLine(hooks, QStringLiteral("♻ Removed duplicate: ") + name);
                if (hooks.dropped)
                    hooks.dropped(target.path);
            }
        }
    }
}

} // namespace

bool keeperBefore(const QString &a, const QString &b, const QHash<QString, QDateTime> &dates)
{
    const auto dateA = dates.constFind(a);
    const auto dateB = dates.constFind(b);
    // A path without a date counts as the earliest possible.
    const bool hasA = dateA != dates.constEnd() && dateA->isValid();
    const bool hasB = dateB != dates.constEnd() && dateB->isValid();
    if (hasA != hasB)
        return !hasA;
    if (hasA && *dateA != *dateB)
        return *dateA < *dateB;
    return a < b;
}

QStringList sortedInKeeperOrder(QStringList paths, const QHash<QString, QDateTime> &dates)
{
    std::stable_sort(paths.begin(), paths.end(),
                     [&dates](const QString &a, const QString &b) { return keeperBefore(a, b, dates); });
    return paths;
}

DuplicateFindings reportDuplicates(const SourceDigests &digests,
                                   const QHash<QString, QDateTime> &dates,
                                   const PlacedFiles &placedFiles, const Options &options,
                                   const QString &destRoot, const DuplicateHooks &hooks)
{
    DuplicateFindings findings;
    // In ascending order of the digest text.
    const QList<SourceDigests::Group> shared = digests.groups(2);
    if (shared.isEmpty()) {
        logLine(hooks, QStringLiteral("No duplicates detected."));
        return findings;
    }
    logLine(hooks, QStringLiteral("Found %1 duplicate group(s).").arg(shared.size()));

    // A dry run writes the report, a real run acts on the duplicates.
    std::optional<ReportFile> report;
    if (options.dryRun && hooks.writesReports) {
        report.emplace(destRoot, destinationFolder(hooks.roots, destRoot), duplicatesReportName);
        report->write(QStringLiteral("sha256,canonical,duplicate\n"));
    }
    QList<DuplicateTarget> targets;
    for (const SourceDigests::Group &digestGroup : shared) {
        const QString &digest = digestGroup.digest;
        const QStringList ordered = sortedInKeeperOrder(digestGroup.destinations, dates);
        const DuplicateGroup group{ordered.first(), ordered.mid(1)};
        findings.groups.append(group);
        logLine(hooks, QStringLiteral("Duplicate group sha=") + digest.left(12) + QStringLiteral(" count=")
                           + QString::number(ordered.size()) + QStringLiteral(" canonical='") + group.canonical
                           + QLatin1Char('\''));
        for (const QString &duplicate : group.duplicates) {
            findings.duplicatePaths.insert(duplicate);
            logLine(hooks, QStringLiteral("  dup: ") + duplicate);
            if (report)
                report->write(csvLine({digest, group.canonical, duplicate}));
            else
                targets.append(DuplicateTarget{duplicate, digest, group.canonical});
        }
    }
    if (hooks.publish)
        hooks.publish(findings.duplicatePaths, findings.groups);

    if (report) {
        if (const std::optional<QString> written =
                report->commit(hooks, QStringLiteral("Failed writing duplicates report: ")))
            logLine(hooks, QStringLiteral("Duplicates report written: ") + *written);
        return findings;
    }
    if (options.dryRun)
        return findings;
    applyDuplicateAction(targets, placedFiles, options.duplicateAction, destRoot, hooks);
    logLine(hooks, QStringLiteral("Duplicate report generation skipped (not a dry run)."));
    return findings;
}

QList<NearDuplicatePair> reportNearDuplicates(const QMap<std::uint64_t, QList<PlannedImage>> &perceptualHashPaths,
                                              std::int64_t threshold, const QString &destRoot, bool dryRun,
                                              const DuplicateHooks &hooks)
{
    QList<NearDuplicatePair> pairs;
    QSet<std::pair<QString, QString>> seen;
    const auto addPair = [&](const PlannedImage &a, const PlannedImage &b, int distance) {
        if (a.source == b.source)
            return;
        auto key = a.source < b.source ? std::make_pair(a.source, b.source) : std::make_pair(b.source, a.source);
        if (seen.contains(key))
            return;
        seen.insert(std::move(key));
        pairs.append(NearDuplicatePair{a.source, b.source, distance});
        logLine(hooks, QStringLiteral("≈ Near-dup (dist=%1): ").arg(distance) + lastPathComponent(a.source)
                           + QStringLiteral(" ↔ ") + lastPathComponent(b.source));
    };

    // Across hashes, in ascending hash order, without comparing every pair.
    const QList<std::uint64_t> keys = perceptualHashPaths.keys();
    if (keys.size() >= 2) {
        NearDuplicateIndex index(std::vector<std::uint64_t>(keys.cbegin(), keys.cend()), threshold);
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const QList<PlannedImage> &first = perceptualHashPaths[keys.at(i)];
            for (const NearDuplicateIndex::Neighbour &neighbour : index.neighboursAfter(i)) {
                const QList<PlannedImage> &second = perceptualHashPaths[keys.at(neighbour.index)];
                for (const PlannedImage &a : first) {
                    for (const PlannedImage &b : second)
                        addPair(a, b, neighbour.distance);
                }
            }
        }
    }
    // Within one hash, whatever the threshold.
    for (auto it = perceptualHashPaths.cbegin(); it != perceptualHashPaths.cend(); ++it) {
        const QList<PlannedImage> &images = *it;
        for (qsizetype i = 0; i < images.size(); ++i) {
            for (qsizetype j = i + 1; j < images.size(); ++j)
                addPair(images.at(i), images.at(j), 0);
        }
    }

    if (pairs.isEmpty()) {
        logLine(hooks, QStringLiteral("No near-duplicates detected."));
        return pairs;
    }
    logLine(hooks, QStringLiteral("Found %1 near-duplicate pair(s).").arg(pairs.size()));
    if (dryRun && hooks.writesReports) {
        ReportFile report(destRoot, destinationFolder(hooks.roots, destRoot), nearDuplicatesReportName);
        report.write(QStringLiteral("file_a,file_b\n"));
        for (const NearDuplicatePair &pair : std::as_const(pairs))
            report.write(csvLine({pair.first, pair.second}));
        if (const std::optional<QString> written =
                report.commit(hooks, QStringLiteral("Failed writing near-duplicates report: ")))
            logLine(hooks, QStringLiteral("Near-duplicates report: ") + lastPathComponent(*written));
    }
    return pairs;
}
