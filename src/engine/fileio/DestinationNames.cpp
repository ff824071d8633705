#include "DestinationNames.h"

#include "FileName.h"
#include "FileOperations.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString probePrefix = QStringLiteral(".brindell_probe_");

// `name` with the case of every letter flipped.
QString flippedCase(const QString &name)
{
    QString flipped = name;
    for (QChar &c : flipped) {
        if (c.isUpper())
            c = c.toLower();
        else if (c.isLower())
            c = c.toUpper();
    }
    return flipped;
}

bool exists(const QString &path)
{
    struct stat status = {};
    return FileOperations::current().status(path, status, false) == 0;
}

// Looks the entry `name` of `folder` up in its other spellings. `listed`
// holds the names the folder lists: a spelling that is found without being
// listed is the same entry (a user-space file system may give it another
// inode number).
void learnFrom(const QString &folder, const QString &name, const QSet<QString> &listed, NameFolding &folding,
               bool &caseKnown, bool &formKnown)
{
    const auto sameEntry = [&](const QString &other) {
        return !listed.contains(other) && exists(folder + QLatin1Char('/') + other);
    };
    const QString flipped = flippedCase(name);
    if (!caseKnown && flipped != name) {
        folding.caseInsensitive = sameEntry(flipped);
        caseKnown = true;
    }
    const QString composed = name.normalized(QString::NormalizationForm_C);
    const QString decomposed = name.normalized(QString::NormalizationForm_D);
    if (!formKnown && composed != decomposed) {
        folding.normalisationInsensitive = sameEntry(name == composed ? decomposed : composed);
        formKnown = true;
    }
}

// Creates a probe named `name` + `tail` in `folder`, learns from it and
// removes it again. False when it could not be created (a file system that
// refuses the name learns nothing).
bool probeWith(const QString &folder, const QString &tail, NameFolding &folding, bool &caseKnown, bool &formKnown)
{
    static std::atomic<quint64> counter{0};
    FileOperations &ops = FileOperations::current();
    const QString name = probePrefix + QString::number(qint64(::getpid())) + QLatin1Char('_')
        + QString::number(counter.fetch_add(1) + 1) + tail;
    const QString path = folder + QLatin1Char('/') + name;
    int fd = -1;
    if (ops.createExclusive(path, S_IRUSR | S_IWUSR, fd) != 0)
        return false;
    ops.close(fd);
    // The probe's name is this process's own: no other entry has any
    // spelling of it.
    learnFrom(folder, name, {name}, folding, caseKnown, formKnown);
    (void)ops.removeFile(path);
    return true;
}

// A run killed in the instant between making its probe and removing it
// leaves the probe: an empty file named after a process that is gone. The
// next run sweeps those away before it probes; a probe of a process still
// running (another run's, at this very moment) is left alone.
void sweepLeftProbes(const QString &folder)
{
    FileOperations &ops = FileOperations::current();
    const QStringList names = QDir(folder).entryList({probePrefix + QLatin1Char('*')},
                                                     QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QString &name : names) {
        bool ok = false;
        const qint64 pid = name.mid(probePrefix.size()).section(QLatin1Char('_'), 0, 0).toLongLong(&ok);
        if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max() || pid == qint64(::getpid()))
            continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        struct stat status = {};
        if (ops.status(path, status, false) == 0 && S_ISREG(status.st_mode) && status.st_size == 0)
            (void)ops.removeFile(path);
    }
}

NameFolding probeByCreating(const QString &folder)
{
    sweepLeftProbes(folder);
    NameFolding folding;
    bool caseKnown = false;
    bool formKnown = false;
    // Letters in both cases first, in plain ASCII that every file system
    // takes; then a composed "é" for the normal form.
    probeWith(folder, QStringLiteral("_Ab"), folding, caseKnown, formKnown);
    probeWith(folder, QStringLiteral("_\u00e9"), folding, caseKnown, formKnown);
    return folding;
}

NameFolding probeByLooking(const QString &folder)
{
    NameFolding folding;
    bool caseKnown = false;
    bool formKnown = false;
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                         | QDir::NoDotAndDotDot,
                                                     QDir::NoSort);
    const QSet<QString> listed(names.cbegin(), names.cend());
    for (const QString &name : names) {
        learnFrom(folder, name, listed, folding, caseKnown, formKnown);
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
    if (ops.status(folder, target, true) != 0)
        return false;
    QString current = QDir::cleanPath(path);
    for (;;) {
        struct stat status = {};
        if (ops.status(current, status, true) == 0 && status.st_dev == target.st_dev
            && status.st_ino == target.st_ino)
            return true;
        const QString parent = parentPath(current);
        if (parent.isEmpty() || parent == current)
            return false;
        current = parent;
    }
}

bool liesWithinPhysically(const QString &path, const QString &folder)
{
    char *resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!resolved)
        return false;
    const QString real = QFile::decodeName(resolved);
    ::free(resolved);
    // The resolved path holds no link, so its folders above are the ones it
    // physically lies in.
    return liesWithin(real, folder);
}

bool isRunOwnFileName(const QString &name)
{
    static const QStringList prefixes{
        QStringLiteral("_brindell_undo_"),        QStringLiteral("_brindell_journal_"),
        // The reports with the names they take when something else holds
        // theirs ("_preview_plan_2.csv") and their temporary files.
        QStringLiteral("_preview_plan"),          QStringLiteral("_duplicates_report"),
        QStringLiteral("_near_duplicates_report"), probePrefix,
    };
    for (const QString &prefix : prefixes) {
        if (name.startsWith(prefix))
            return true;
    }
    return name.endsWith(partialSuffix);
}
