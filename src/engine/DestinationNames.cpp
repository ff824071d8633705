/*
 * Finds out whether a folder's file system treats names that differ only in letter case, or only
 * in Unicode normal form, as one entry, and derives from that a key under which paths compare as
 * that file system compares them. With leave to create, a probe file holding both cases and a
 * composed accent is made, looked up under its other spellings by device and inode, and removed.
 * Without it, existing entries are tried until both questions are answered; a question left
 * unanswered keeps its flag false. The file also tests folder containment by identity and
 * recognises the run's own file names.
 */
#include "DestinationNames.h"

#include "FileName.h"
#include "FileOperations.h"

#include <QDir>
#include <QStringList>

#include <atomic>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Shared with isRunOwnFileName, so a probe file left behind is recognised as the run's own.
const QString probePrefix = QStringLiteral(".brindell_probe_");

// `name` with the case of every letter flipped.
QString flippedCase(const QString &name)
{
    QString flipped = name;
    // Characters without case stay as they are. A name with no cased letter flips to itself, and
    // learnFrom then leaves the case question open.
    for (QChar &c : flipped) {
        if (c.isUpper())
            c = c.toLower();
        else if (c.isLower())
            c = c.toUpper();
    }
    return flipped;
}

std::optional<struct stat> statusOf(const QString &path)
{
    struct stat status = {};
    // A spelling that cannot be looked up gives no status, and sameEntry then answers false.
    if (FileOperations::current().status(path, status, false) != 0)
        return std::nullopt;
    return status;
}

// Whether `other` names the same entry as `path` (same device and inode).
bool sameEntry(const QString &path, const QString &other)
{
    const std::optional<struct stat> a = statusOf(path);
    const std::optional<struct stat> b = statusOf(other);
    return a && b && a->st_dev == b->st_dev && a->st_ino == b->st_ino;
}

// Looks the entry `name` of `folder` up in its other spellings.
void learnFrom(const QString &folder, const QString &name, NameFolding &folding, bool &caseKnown, bool &formKnown)
{
    const QString path = folder + QLatin1Char('/') + name;
    const QString flipped = flippedCase(name);
    // Only the first name able to answer sets a flag. caseKnown and formKnown keep later names
    // from overwriting it.
    if (!caseKnown && flipped != name) {
        folding.caseInsensitive = sameEntry(path, folder + QLatin1Char('/') + flipped);
        caseKnown = true;
    }
    const QString composed = name.normalized(QString::NormalizationForm_C);
    const QString decomposed = name.normalized(QString::NormalizationForm_D);
    // A name without accented letters has equal NFC and NFD forms, so it cannot tell anything
    // about normalisation.
    if (!formKnown && composed != decomposed) {
        // The lookup uses whichever form differs from the spelling that is on disk.
        const QString other = name == composed ? decomposed : composed;
        folding.normalisationInsensitive = sameEntry(path, folder + QLatin1Char('/') + other);
        formKnown = true;
    }
}

NameFolding probeByCreating(const QString &folder)
{
    // The process id plus this counter keeps probe names apart across processes and across
    // concurrent probes in this one.
    static std::atomic<quint64> counter{0};
    NameFolding folding;
    FileOperations &ops = FileOperations::current();
    // One letter in each case and a composed "é".
    const QString name = probePrefix + QString::number(qint64(::getpid())) + QLatin1Char('_')
        + QString::number(counter.fetch_add(1) + 1) + QStringLiteral("_Ab\u00e9");
    const QString path = folder + QLatin1Char('/') + name;
    int fd = -1;
    // When the probe cannot be created, both flags stay false.
    if (ops.createExclusive(path, S_IRUSR | S_IWUSR, fd) != 0)
        return folding;
    ops.close(fd);
    bool caseKnown = false;
    bool formKnown = false;
    learnFrom(folder, name, folding, caseKnown, formKnown);
    (void)ops.removeFile(path);
    return folding;
}

NameFolding probeByLooking(const QString &folder)
{
    NameFolding folding;
    bool caseKnown = false;
    bool formKnown = false;
    // Hidden and system entries count as well. Sorting is skipped because any answering entry will
    // do.
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                         | QDir::NoDotAndDotDot,
                                                     QDir::NoSort);
    for (const QString &name : names) {
        learnFrom(folder, name, folding, caseKnown, formKnown);
        if (caseKnown && formKnown)
            break;
    }
    return folding;
}

} // namespace

QString NameFolding::key(const QString &path) const
{
    QString folded = normalisationInsensitive ? path.normalized(QString::NormalizationForm_C) : path;
    return caseInsensitive ? folded.toCaseFolded() : folded;
}

NameFolding probeNameFolding(const QString &folder, bool mayCreate)
{
    const QString cleaned = QDir::cleanPath(folder);
    if (mayCreate)
        return probeByCreating(cleaned);
    return probeByLooking(cleaned);
}

bool liesWithin(const QString &path, const QString &folder)
{
    FileOperations &ops = FileOperations::current();
    struct stat target = {};
    // The folder's device and inode are read once. Each level from `path` upward is compared with
    // them, so another spelling of the folder still matches. A level that cannot be looked up is
    // passed over.
    if (ops.status(folder, target, true) != 0)
        return false;
    QString current = QDir::cleanPath(path);
    for (;;) {
        struct stat status = {};
        if (ops.status(current, status, true) == 0 && status.st_dev == target.st_dev
            && status.st_ino == target.st_ino)
            return true;
        const QString parent = parentPath(current);
        // The walk ends when parentPath gives nothing or the path itself, which is the root.
        if (parent.isEmpty() || parent == current)
            return false;
        current = parent;
    }
}

bool isRunOwnFileName(const QString &name)
{
    static const QStringList prefixes{
        QStringLiteral("_brindell_undo_"),        QStringLiteral("_brindell_journal_"),
        QStringLiteral("_preview_plan.csv"),      QStringLiteral("_duplicates_report.csv"),
        QStringLiteral("_near_duplicates_report.csv"), probePrefix,
    };
    for (const QString &prefix : prefixes) {
        if (name.startsWith(prefix))
            return true;
    }
    // Names ending in partialSuffix are the temporary copies that are placed under their final
    // name later.
    return name.endsWith(partialSuffix);
}
