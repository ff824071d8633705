/*
 * Turns an undo manifest into an UndoScope: the destination root the undo may touch, the source
 * folders files may go back to, and whether emptied folders may be pruned and since when.
 * undoScopeOf first refuses any path holding NUL or a destRoot that is not absolute. It then takes
 * the root either from the folder the manifest file lies in (found in a destination or a journal)
 * or from its recorded destRoot (imported or made in memory). Next it filters the sourceRoot list,
 * narrows a foreign manifest's scope further, and for this account's own runs sets madeSince from
 * the recorded start. A failure comes back as one refusal line instead of a scope.
 */
#include "UndoScope.h"

#include "FileName.h"
#include "UndoManifestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>

namespace {

// Every refusal line shares this prefix, the form undoScopeOf documents for its refusals.
QString refusal(const QString &reason)
{
    return QStringLiteral("✗ Undo refused: ") + reason;
}

// `path` cleaned when it is absolute; nothing otherwise.
std::optional<QString> absoluteClean(const QString &path)
{
    // An empty or relative path yields nothing rather than being resolved against the working
    // folder.
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return std::nullopt;
    return QDir::cleanPath(path);
}

bool isExistingFolder(const QString &path)
{
    struct stat status {};
    // stat follows links, so a link to a folder counts as an existing folder; a missing path or
    // any stat failure counts as not a folder.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isAtOrAbove(const QString &folder, const QString &inner)
{
    // True when folder equals inner or inner lies below folder; empty paths never match. E.g.
    // folder "/home" and inner "/home/u" give true, which is how isTooWideFolder catches folders
    // above home.
    return !folder.isEmpty() && !inner.isEmpty() && (folder == inner || isPathBelow(inner, folder));
}

// A tab or a line feed in a name is no reason to refuse: every path is
// reached by walking folder descriptors, and every line escapes it.
bool manifestHasNulCharacter(const UndoManifest &manifest)
{
    if (hasNulCharacter(manifest.destRoot) || hasNulCharacter(manifest.sourceRoot))
        return true;
    for (const UndoEntry &entry : manifest.entries) {
        if (hasNulCharacter(entry.source) || hasNulCharacter(entry.destination))
            return true;
    }
    return false;
}

QStringList usableSourceRoots(const QString &sourceRoot)
{
    QStringList roots;
    // sourceRoot joins several folders with '|'. E.g. "/a||rel|/a/" yields ["/a"]: the empty part
    // is skipped, "rel" is not absolute, and "/a/" cleans to a duplicate of "/a".
    for (const QString &part : sourceRoot.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const std::optional<QString> root = absoluteClean(part);
        if (root && !isTooWideFolder(*root) && !roots.contains(*root))
            roots.append(*root);
    }
    return roots;
}

// The root of a manifest found in a destination folder.
std::variant<UndoScope, QString> foundScope(const UndoManifest &manifest, const QString &recorded)
{
    // The root is the manifest file's own folder, not its recorded destRoot, so the text of the
    // manifest cannot point the undo at another folder.
    const QString folder = QDir::cleanPath(parentPath(QFileInfo(manifest.origin.file).absoluteFilePath()));
    UndoScope scope;
    scope.root = folder;
    // A recorded destRoot that still exists must be the same folder as the one the manifest lies
    // in. When it is gone, recordedRoot is kept so destinationOf rebases entries onto root.
    if (!isExistingFolder(recorded)) {
        scope.recordedRoot = recorded; // the destination was renamed
    } else if (!isSameFolder(recorded, folder)) {
        return refusal(QStringLiteral("the manifest names another destination (") + recorded
                       + QStringLiteral(") than the folder it lies in (") + folder + QLatin1Char(')'));
    }
    return scope;
}

// The root of an imported manifest, or one made in memory.
std::variant<UndoScope, QString> importedScope(const UndoManifest &manifest, const QString &recorded)
{
    UndoScope scope;
    // An existing recorded destRoot is used as is. Otherwise the imported file's folder stands in
    // and recordedRoot is kept for rebasing. A manifest made in memory has no file, so a missing
    // destRoot refuses it.
    if (isExistingFolder(recorded)) {
        scope.root = recorded;
    } else if (!manifest.origin.file.isEmpty()) {
        scope.root = QDir::cleanPath(parentPath(QFileInfo(manifest.origin.file).absoluteFilePath()));
        scope.recordedRoot = recorded;
    } else {
        return refusal(QStringLiteral("its destination ") + recorded + QStringLiteral(" does not exist"));
    }
    // Checked after both branches, so neither a recorded root nor the fallback folder may be "/",
    // home or a folder above home.
    if (isTooWideFolder(scope.root))
        return refusal(QStringLiteral("its destination ") + scope.root
                       + QStringLiteral(" is not a folder a run sorts into (\"/\", the home folder or a folder "
                                        "above it)"));
    return scope;
}

// Folders made this long before a run's recorded start still count as its
// own (the start is taken when the run sets up, after some folders may be
// looked at).
constexpr qint64 madeSinceSlackSeconds = 120;

QString recordName(const UndoManifest &manifest)
{
    // Names the manifest in refusal lines by its file's last path component, or by a generic
    // phrase for one made in memory.
    return manifest.origin.file.isEmpty() ? QStringLiteral("this undo file") : lastPathComponent(manifest.origin.file);
}

// Whether the part of `path` below `root` has a hidden component.
bool hasHiddenPartBelow(const QString &path, const QString &root)
{
    // Assumes path lies below root: it drops root plus its separator and checks each remaining
    // component. E.g. root "/home/u" and path "/home/u/.ssh/k" give [".ssh", "k"] and so true;
    // "/home/u/docs" gives false.
    const QStringList parts = path.mid(root.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return std::any_of(parts.cbegin(), parts.cend(), [](const QString &part) { return part.startsWith(QLatin1Char('.')); });
}

bool isHiddenBelowHome(const QString &folder, const QString &home)
{
    return !folder.isEmpty() && !home.isEmpty() && isPathBelow(folder, home) && hasHiddenPartBelow(folder, home);
}

// The restrictions on a foreign manifest's scope, or the line that refuses it.
std::optional<QString> restrictForeign(const UndoManifest &manifest, UndoScope &scope)
{
    // Confirmation is checked first, so an unconfirmed manifest is refused before any scope field
    // changes.
    if (!manifest.origin.foreignConfirmed)
        return unconfirmedForeignLine(manifest);
    scope.foreign = true;
    // A foreign scope never prunes emptied folders, so the age limit from madeSince is cleared as
    // well.
    scope.pruneFolders = false;
    scope.madeSince.reset();
    if (manifest.origin.kind == UndoManifestOrigin::Kind::imported) {
        // A non-empty recordedRoot means importedScope fell back to the imported file's own
        // folder, which a foreign import may never use.
        if (!scope.recordedRoot.isEmpty())
            return refusal(recordName(manifest) + QStringLiteral(" was not written by this account's runs and its "
                                                               "destination ")
                           + scope.recordedRoot
                           + QStringLiteral(" does not exist; the folder an imported file lies in is never undone"));
        const QString &chosen = manifest.origin.chosenDestination;
        // The root must also be the same folder as the destination chosen in the window; an empty
        // choice refuses.
        if (chosen.isEmpty() || !isSameFolder(scope.root, chosen))
            return refusal(recordName(manifest) + QStringLiteral(" was not written by this account's runs and its "
                                                               "destination ")
                           + scope.root + QStringLiteral(" is not the destination chosen in this window"));
    }
    if (isInHiddenHomeFolder(scope.root))
        return refusal(QStringLiteral("its destination ") + scope.root + QStringLiteral(" is a hidden folder of home"));
    QStringList kept;
    // Source folders that are missing now or lie in a hidden home folder are dropped here;
    // claimedSourceRoots keeps them so noSourceFolderLine can explain the skip.
    for (const QString &root : std::as_const(scope.sourceRoots)) {
        if (isExistingFolder(root) && !isInHiddenHomeFolder(root))
            kept.append(root);
    }
    scope.sourceRoots = kept;
    return std::nullopt;
}

} // namespace

bool isInHiddenHomeFolder(const QString &folder)
{
    const QString cleaned = QDir::cleanPath(folder);
    const QString home = QDir::cleanPath(QDir::homePath());
    const QString realHome = QFileInfo(home).canonicalFilePath();
    const QString real = QFileInfo(cleaned).canonicalFilePath();
    // Three comparisons so a link cannot hide the folder: the cleaned path against home, the
    // resolved path against resolved home, and the resolved path against home as written.
    // canonicalFilePath is empty for a missing path, which isHiddenBelowHome treats as no match.
    return isHiddenBelowHome(cleaned, home) || isHiddenBelowHome(real, realHome) || isHiddenBelowHome(real, home);
}

QString unconfirmedForeignLine(const UndoManifest &manifest)
{
    return refusal(recordName(manifest)
                   + QStringLiteral(" was not written by this account's runs; its undo needs the confirmation of "
                                    "the folders it names"));
}

bool isTooWideFolder(const QString &folder)
{
    const QString cleaned = QDir::cleanPath(folder);
    if (cleaned == QLatin1String("/"))
        return true;
    const QString home = QDir::cleanPath(QDir::homePath());
    const QString realHome = QFileInfo(home).canonicalFilePath();
    const QString real = QFileInfo(cleaned).canonicalFilePath();
    // Beyond "/", a folder is too wide when it is home or any ancestor of home, compared as
    // written and after resolving links. E.g. with home "/home/u", "/home" and "/home/u" are too
    // wide but "/home/u/Sorted" is not.
    return isAtOrAbove(cleaned, home) || real == QLatin1String("/") || isAtOrAbove(real, realHome);
}

std::optional<QString> UndoScope::destinationOf(const QString &recorded) const
{
    const std::optional<QString> cleaned = absoluteClean(recorded);
    if (!cleaned)
        return std::nullopt;
    // Without a recorded root the cleaned path must lie below root and is returned as is.
    if (recordedRoot.isEmpty())
        return isPathBelow(*cleaned, root) ? cleaned : std::nullopt;
    if (!isPathBelow(*cleaned, recordedRoot))
        return std::nullopt;
    // The tail below recordedRoot moves onto root: recordedRoot "/old/D", root "/new/D" and
    // recorded "/old/D/a/b.txt" give "/new/D/a/b.txt".
    return root + cleaned->mid(recordedRoot.size());
}

std::optional<QString> UndoScope::sourceRootOf(const QString &source) const
{
    // Folders are tried in sourceRoots order; the first that holds the source wins.
    for (const QString &folder : sourceRoots) {
        // Someone else's manifest never puts a file into a hidden folder.
        if (isPathBelow(source, folder) && !(foreign && hasHiddenPartBelow(source, folder)))
            return folder;
    }
    return std::nullopt;
}

QString UndoScope::noSourceFolderLine(const QString &source) const
{
    const std::optional<QString> cleaned = absoluteClean(source);
    // Only a foreign manifest gets a specific reason, found among the claimed folders that hold
    // the source. A hidden location is named before a missing folder. Otherwise, and for this
    // account's own runs, the generic outside line is used.
    if (foreign && cleaned) {
        for (const QString &claimed : claimedSourceRoots) {
            if (!isPathBelow(*cleaned, claimed))
                continue;
            if (isInHiddenHomeFolder(claimed) || hasHiddenPartBelow(*cleaned, claimed))
                return QStringLiteral("⚠ SKIP (a hidden folder, which someone else's record never writes into): ")
                    + source;
            if (!sourceRoots.contains(claimed))
                return QStringLiteral("⚠ SKIP (its source folder does not exist): ") + source;
        }
    }
    return QStringLiteral("⚠ SKIP (source outside the run's source folders): ") + source;
}

std::variant<UndoScope, QString> undoScopeOf(const UndoManifest &manifest)
{
    // The NUL check runs first, so no other rule ever looks at such a path.
    if (manifestHasNulCharacter(manifest))
        return refusal(QStringLiteral("the manifest holds a path with a NUL character, which no file can have"));
    const std::optional<QString> recorded = absoluteClean(manifest.destRoot);
    if (!recorded)
        return refusal(QStringLiteral("the manifest names no absolute destination"));
    // Only a manifest found in a destination or journal that has a file takes its root from that
    // file's folder. Any other, including a found one without a file, goes through importedScope.
    const bool found = manifest.origin.kind == UndoManifestOrigin::Kind::destination
        || manifest.origin.kind == UndoManifestOrigin::Kind::journal;
    std::variant<UndoScope, QString> scope = found && !manifest.origin.file.isEmpty()
        ? foundScope(manifest, *recorded)
        : importedScope(manifest, *recorded);
    auto *usable = std::get_if<UndoScope>(&scope);
    if (!usable)
        return scope;
    usable->sourceRoots = usableSourceRoots(manifest.sourceRoot);
    // Copied before restrictForeign narrows sourceRoots, so it keeps every folder the common rules
    // allowed.
    usable->claimedSourceRoots = usable->sourceRoots;
    if (manifest.origin.foreign) {
        if (std::optional<QString> refused = restrictForeign(manifest, *usable))
            return *refused;
        return scope;
    }
    // This account's own run: the folders it made are no older than its
    // start as recorded when its manifest was written (a manifest made in
    // memory is the program's own).
    QDateTime started = manifest.origin.runStarted;
    // A manifest made in memory (kind unknown) with no recorded start takes its start from runID.
    // A runID in another format leaves started invalid and madeSince unset.
    if (!started.isValid() && manifest.origin.kind == UndoManifestOrigin::Kind::unknown)
        started = QDateTime::fromString(manifest.runID, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    if (started.isValid())
        usable->madeSince = started.addSecs(-madeSinceSlackSeconds);
    return scope;
}
