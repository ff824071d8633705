// Putting photos in place safely: a photo another user is still writing, a
// destination whose undo journal cannot be made or written, sidecars that
// travel with their photo in move mode, kills between acting and recording,
// file systems that cannot refuse to replace a name, a destination that goes
// away or leads out through a link, folders left by failed placements,
// photos that are in the destination already, and a source that another run
// moved away.

#include "EngineTestAccess.h"
#include "EngineTestSupport.h"
#include "FaultyFileOperations.h"
#include "TestFiles.h"

#include "Clock.h"
#include "DuplicateStages.h"
#include "FileActions.h"
#include "FileHash.h"
#include "FileName.h"
#include "FileOperations.h"
#include "OrganizerEngine.h"
#include "OwnWriters.h"
#include "RunContext.h"
#include "RecordProvenance.h"
#include "RunJournal.h"
#include "RunLoopState.h"
#include "SourceScan.h"
#include "UndoGuards.h"
#include "UndoManifestFiles.h"
#include "UndoRun.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFuture>
#include <QMutex>
#include <QStandardPaths>
#include <QProcess>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using EngineTest::linesStartingWith;
using EngineTest::runToEnd;

namespace {

Options realRun(bool move, ConflictPolicy policy = ConflictPolicy::rename)
{
    Options options;
    options.dryRun = false;
    options.moveOriginalsWhenReliable = move;
    options.conflictPolicy = policy;
    options.namingStyle = NamingStyle::original;
    options.useExifToolForImages = false;
    options.useExifToolForVideo = false;
    return options;
}

QStringList logOf(OrganizerEngine &engine)
{
    engine.flushLog();
    return engine.logLines();
}

QString undoToEnd(OrganizerEngine &engine, const UndoManifest &manifest)
{
    QFuture<QString> future = engine.undoRun(manifest);
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 30000))
        return QStringLiteral("<timeout>");
    return future.result();
}

// Every file below `root` (relative path -> bytes), the run's own files left
// out.
QMap<QString, QByteArray> photosBelow(const QString &root)
{
    QMap<QString, QByteArray> found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName();
        if (name.startsWith(QLatin1String("_brindell_")) || name.startsWith(QLatin1Char('_')))
            continue;
        found.insert(QDir(root).relativeFilePath(path), readFile(path));
    }
    return found;
}

QStringList partialFiles(const QString &root)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(partialSuffix))
            found.append(path);
    }
    return found;
}

bool isEmptyFolder(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}

// The path after "→ " of the success line that names `name`.
QString placedPathOf(const QStringList &log, const QString &verb, const QString &name)
{
    for (const QString &line : log) {
        if (line.startsWith(verb + name + QStringLiteral(" → ")))
            return line.section(QStringLiteral(" → "), 1);
    }
    return {};
}

// The journal of a run from `card` into `dst` that a kill will leave behind.
std::unique_ptr<RunJournal> leftJournal(const QString &card, const QString &dst)
{
    UndoManifest header;
    header.runID = QStringLiteral("2020-01-01T00:00:00");
    header.sourceRoot = card;
    header.destRoot = dst;
    return RunJournal::create(dst, header);
}

// The loop state of a real run from `src` into `dst` whose journal records
// what it places, as a child that is killed on the way sets it up.
void setUpJournaledRun(RunLoopState &state, const QString &src, const QString &dst, bool journalRequired)
{
    state.manifest.runID = QStringLiteral("2024-01-01T00:00:00");
    state.manifest.sourceRoot = src;
    state.manifest.destRoot = dst;
    state.journal = RunJournal::create(dst, state.manifest);
    state.placement.destRoot = dst;
    state.placement.journal = state.journal.get();
    state.placement.journalRequired = journalRequired;
}

// One run's context and loop state, for placing single files.
class Placing
{
public:
    explicit Placing(Options options, bool withJournal = false)
        : src(m_dir.filePath(QStringLiteral("src"))), dst(m_dir.filePath(QStringLiteral("dst")))
    {
        QDir().mkpath(src);
        QDir().mkpath(dst);
        options.dryRun = false;
        m_options = options;
        m_run = std::make_unique<RunContext>(EngineTestAccess::link(engine), QStringList{src}, dst, m_options,
                                             QList<FolderRenameRule>{});
        state.manifest.runID = QStringLiteral("2024-01-01T00:00:00");
        state.manifest.sourceRoot = src;
        state.manifest.destRoot = dst;
        state.placement.destRoot = dst;
        state.placement.journalRequired = options.moveOriginalsWhenReliable;
        if (withJournal) {
            state.journal = RunJournal::create(dst, state.manifest);
            state.placement.journal = state.journal.get();
        }
    }

    DecisionResult decisionFor(const QString &dest, ConflictPolicy policy = ConflictPolicy::rename) const
    {
        DecisionResult decision;
        decision.finalDest = dest;
        decision.isStrongDate = true;
        decision.conflictPolicy = policy;
        decision.dateUsed = QDateTime(QDate(2020, 1, 15), QTime(12, 0));
        return decision;
    }
    void perform(const QString &source, const DecisionResult &decision)
    {
        performFileAction(*m_run, state, TaggedFile{source, src}, decision);
    }
    RunContext &run() { return *m_run; }
    QStringList lines()
    {
        m_run->flushLog();
        QCoreApplication::processEvents();
        return engine.logLines();
    }

private:
    QTemporaryDir m_dir;

public:
    OrganizerEngine engine;
    RunLoopState state;
    const QString src;
    const QString dst;

private:
    Options m_options;
    std::unique_ptr<RunContext> m_run;
};

// What the kernel's leases answer for the files of a run, and whose they
// are: `lease` is what every lease probe gives (0 taken, EAGAIN refused for a
// writer, EINVAL a volume without leases, EACCES another owner's file); the
// files below `othersFolder` (none when empty) belong to another account.
// Where leases cannot tell, this account's processes are looked for in
// `processes` (see processFolder()), not in the whole /proc, so that other
// programs of the machine never sway the answer.
class LeaseAnswers : public FileOperations
{
public:
    LeaseAnswers(int lease, QString othersFolder, QString processes)
        : m_lease(lease), m_othersFolder(std::move(othersFolder)), m_processes(std::move(processes))
    {
    }

    int probeReadLease(int) override { return m_lease; }
    int status(const QString &path, struct stat &status, bool followLinks) override
    {
        const int result = FileOperations::status(path, status, followLinks);
        if (result == 0 && !m_othersFolder.isEmpty() && path.startsWith(m_othersFolder + QLatin1Char('/')))
            status.st_uid = ::geteuid() + 1;
        return result;
    }
    WriterState ownWriters(int fd) override
    {
        struct stat status = {};
        if (::fstat(fd, &status) != 0)
            return WriterState::unknown;
        return writersAmongOwnProcesses(status.st_dev, status.st_ino, m_processes);
    }

private:
    const int m_lease;
    const QString m_othersFolder;
    const QString m_processes;
};

// A folder of processes in `folder` that holds this test's own process (a
// link to its folder under /proc, so the kernel says what it holds open)
// and, with `unreadable`, a process of this account whose descriptors
// cannot be read (as one that made itself unreadable).
QString processFolder(const QString &folder, bool unreadable)
{
    const QString processes = folder + QStringLiteral("/processes");
    const QString self = QString::number(qint64(::getpid()));
    if (!QDir().mkpath(processes) || !QFile::link(QStringLiteral("/proc/") + self, processes + QLatin1Char('/') + self))
        return {};
    if (unreadable && !writeFile(processes + QStringLiteral("/999999999/fd"), "not a folder"))
        return {};
    return processes;
}

// Leases cannot tell whether this file has a writer (a volume without
// leases; with `othersFile`, another account's file). Its writer adds to it
// once: never, while the run copies it (after the run's first look at its
// writers), or as the run looks at its writers again before removing it;
// or (afterTheRun) the test's writer, which holds the file open from before
// the run, goes on after a pause that outlasts the run. This account's
// processes are looked for in `processes` (see processFolder()).
class OtherUsersWriter : public FileOperations
{
public:
    enum class Writes { never, duringTheCopy, beforeRemoval, afterTheRun };
    OtherUsersWriter(QString path, bool othersFile, Writes writes, QString processes)
        : m_path(std::move(path)), m_othersFile(othersFile), m_writes(writes), m_processes(std::move(processes))
    {
    }

    WriterState ownWriters(int fd) override
    {
        struct stat status = {};
        if (::fstat(fd, &status) != 0)
            return WriterState::unknown;
        return writersAmongOwnProcesses(status.st_dev, status.st_ino, m_processes);
    }

    int probeReadLease(int) override
    {
        if (++m_probes == 2 && m_writes == Writes::beforeRemoval)
            append();
        return EACCES;
    }
    qint64 read(int fd, char *buffer, qint64 size, int &error) override
    {
        if (m_probes >= 1 && m_writes == Writes::duringTheCopy)
            append();
        return FileOperations::read(fd, buffer, size, error);
    }
    int status(const QString &path, struct stat &status, bool followLinks) override
    {
        const int result = FileOperations::status(path, status, followLinks);
        if (result == 0 && m_othersFile && path == m_path)
            status.st_uid = ::geteuid() + 1;
        return result;
    }

private:
    void append()
    {
        if (m_written.exchange(true))
            return;
        QFile file(m_path);
        if (file.open(QIODevice::Append))
            file.write(QByteArray(500, 'w'));
    }

    const QString m_path;
    const bool m_othersFile;
    const Writes m_writes;
    const QString m_processes;
    std::atomic<int> m_probes{0};
    std::atomic<bool> m_written{false};
};

// No journal can be made in the destination (a root that takes no new file).
class JournalRefused : public FileOperations
{
public:
    int createExclusive(const QString &path, mode_t mode, int &fd) override
    {
        if (lastPathComponent(path).startsWith(QLatin1String("_brindell_journal_")))
            return EACCES;
        return FileOperations::createExclusive(path, mode, fd);
    }
};

// The journal's disk fills at one chosen line: the first line that begins
// with `linePrefix` and names `victim` is cut short (or, with
// `failFlush`, written but not flushed), and nothing after it is written.
class JournalFills : public FileOperations
{
public:
    JournalFills(QString linePrefix, QString victim, bool failFlush)
        : m_prefix(std::move(linePrefix)), m_victim(std::move(victim)), m_failFlush(failFlush)
    {
    }

    int createExclusive(const QString &path, mode_t mode, int &fd) override
    {
        const int error = FileOperations::createExclusive(path, mode, fd);
        if (error == 0 && lastPathComponent(path).startsWith(QLatin1String("_brindell_journal_")))
            m_journal = fd;
        return error;
    }
    qint64 write(int fd, const char *data, qint64 size, int &error) override
    {
        if (fd == m_journal) {
            const QString line = QString::fromUtf8(data, size);
            if (!m_hit && line.startsWith(m_prefix) && line.contains(m_victim)) {
                m_hit = true;
                if (!m_failFlush) {
                    // Half the line fits, then the disk is full.
                    FileOperations::write(fd, data, size / 2, error);
                    error = ENOSPC;
                    return -1;
                }
                m_flushFails = true;
            }
        }
        return FileOperations::write(fd, data, size, error);
    }
    int syncData(int fd) override
    {
        if (fd == m_journal && m_flushFails)
            return ENOSPC;
        return FileOperations::syncData(fd);
    }
    bool hit() const { return m_hit; }

private:
    const QString m_prefix;
    const QString m_victim;
    const bool m_failFlush;
    std::atomic<int> m_journal{-1};
    std::atomic<bool> m_hit{false};
    std::atomic<bool> m_flushFails{false};
};

// A file system that refuses a rename that must not replace (some network
// and FUSE volumes), optionally hard links too; another placer writes its own
// photo under the final name in the very moment this run tries to take it.
class RacingPlacer : public FileOperations
{
public:
    RacingPlacer(QString finalName, QByteArray theirs, bool linksRefused)
        : m_final(std::move(finalName)), m_theirs(std::move(theirs)), m_linksRefused(linksRefused)
    {
    }

    int renameNoReplace(const QString &from, const QString &to) override
    {
        if (from.endsWith(partialSuffix))
            return EINVAL;
        return FileOperations::renameNoReplace(from, to);
    }
    int rename(const QString &from, const QString &to) override
    {
        race(to);
        return FileOperations::rename(from, to);
    }
    int link(const QString &from, const QString &to) override
    {
        if (m_linksRefused)
            return EPERM;
        race(to);
        return FileOperations::link(from, to);
    }
    int createExclusive(const QString &path, mode_t mode, int &fd) override
    {
        race(path);
        return FileOperations::createExclusive(path, mode, fd);
    }
    bool raced() const { return m_raced; }

private:
    void race(const QString &to)
    {
        if (m_raced || to != m_final)
            return;
        m_raced = true;
        writeFile(to, m_theirs);
    }

    const QString m_final;
    const QByteArray m_theirs;
    const bool m_linksRefused;
    bool m_raced = false;
};

// The first time a temporary copy is put in place, the destination folder is
// renamed away (and, when asked, an empty folder made at its path): a disk
// renamed, unmounted or swapped while the run goes on.
class DestinationSwapped : public FileOperations
{
public:
    DestinationSwapped(QString dest, bool replaced) : m_dest(std::move(dest)), m_replaced(replaced) {}

    int renameNoReplace(const QString &from, const QString &to) override
    {
        const int error = FileOperations::renameNoReplace(from, to);
        if (error == 0 && from.endsWith(partialSuffix) && !m_swapped.exchange(true)) {
            QDir().rename(m_dest, m_dest + QStringLiteral("-moved"));
            if (m_replaced)
                QDir().mkdir(m_dest);
        }
        return error;
    }

private:
    const QString m_dest;
    const bool m_replaced;
    std::atomic<bool> m_swapped{false};
};

// Another run moves the same source away while this one places it: it puts
// its copy under the planned name (when `twin` is given) just before this
// run's placing, and removes the source just after.
class AnotherRunMoves : public FileOperations
{
public:
    // When the source goes: as the run flushes the copy's folder (before its
    // own look at the source), or once the run's record of the move is on
    // the disk (between that record and the last look before the removal).
    enum class Moment { folderFlushed, moveRecorded };
    AnotherRunMoves(QString source, QString planned, std::optional<QByteArray> twin,
                    Moment moment = Moment::folderFlushed)
        : m_source(std::move(source)), m_planned(std::move(planned)), m_twin(std::move(twin)), m_moment(moment)
    {
    }

    int renameNoReplace(const QString &from, const QString &to) override
    {
        if (m_twin && from.endsWith(partialSuffix) && to == m_planned && !QFile::exists(m_planned))
            writeFile(m_planned, *m_twin);
        return FileOperations::renameNoReplace(from, to);
    }
    int openFolder(const QString &path, int &fd) override
    {
        if (m_moment == Moment::folderFlushed)
            QFile::remove(m_source);
        return FileOperations::openFolder(path, fd);
    }
    qint64 write(int fd, const char *data, qint64 size, int &error) override
    {
        const QByteArray line(data, int(size));
        if (m_moment == Moment::moveRecorded && line.startsWith("{\"entry\"") && line.contains("\"op\":\"move\""))
            m_recorded = true;
        return FileOperations::write(fd, data, size, error);
    }
    int syncData(int fd) override
    {
        const int error = FileOperations::syncData(fd);
        if (m_recorded.exchange(false))
            QFile::remove(m_source);
        return error;
    }

private:
    const QString m_source;
    const QString m_planned;
    const std::optional<QByteArray> m_twin;
    const Moment m_moment;
    std::atomic<bool> m_recorded{false};
};

// Removes `source` (another program taking it) the first time `copy` is
// opened for reading.
class SourceTakenOnRead : public FileOperations
{
public:
    SourceTakenOnRead(QString copy, QString source) : m_copy(std::move(copy)), m_source(std::move(source)) {}

    int openForReading(const QString &path, int &fd) override
    {
        if (path == m_copy && !m_taken.exchange(true))
            QFile::remove(m_source);
        return FileOperations::openForReading(path, fd);
    }

private:
    const QString m_copy;
    const QString m_source;
    std::atomic<bool> m_taken{false};
};

// Ends the process at once (as a kill would) right after a chosen step has
// been done on the disk, before the run can record it.
class KilledAfter : public FileOperations
{
public:
    enum class Step { placing, placingThroughLink, relocating, removing, removingSource };
    KilledAfter(Step step, QString dest) : m_step(step), m_dest(std::move(dest)) {}

    int renameNoReplace(const QString &from, const QString &to) override
    {
        if (m_step == Step::placingThroughLink && from.endsWith(partialSuffix))
            return EINVAL;
        const int error = FileOperations::renameNoReplace(from, to);
        if (error == 0 && m_armed
            && ((m_step == Step::placing && from.endsWith(partialSuffix))
                || (m_step == Step::relocating && to.contains(QLatin1String("/_Duplicates/")))))
            ::_exit(killedStatus);
        return error;
    }
    int link(const QString &from, const QString &to) override
    {
        const int error = FileOperations::link(from, to);
        if (error == 0 && m_armed && m_step == Step::placingThroughLink)
            ::_exit(killedStatus);
        return error;
    }
    int removeFile(const QString &path) override
    {
        // Right before a move's source goes, its move recorded.
        if (m_armed && m_step == Step::removingSource && !path.startsWith(m_dest + QLatin1Char('/'))
            && !path.endsWith(partialSuffix))
            ::_exit(killedStatus);
        const int error = FileOperations::removeFile(path);
        if (error == 0 && m_armed && m_step == Step::removing && path.startsWith(m_dest + QLatin1Char('/'))
            && !path.endsWith(partialSuffix) && !lastPathComponent(path).startsWith(QLatin1Char('_')))
            ::_exit(killedStatus);
        return error;
    }
    void arm() { m_armed = true; }

    static constexpr int killedStatus = 77;

private:
    const Step m_step;
    const QString m_dest;
    bool m_armed = false;
};

// Ends the process as a kill would at a chosen moment of a step that
// rewrites a placed copy (its metadata strip, its conversion to JPEG).
// Temporary files are numbered as they first show up: 0 is the copy's own,
// 1 the first a step makes, 2 the next. With `noReplaceRefused`, the volume
// takes neither a rename that refuses to replace nor a hard link (some
// network and FUSE volumes): a file takes a free name by a copy into it.
class KilledWhileRewriting : public FileOperations
{
public:
    enum class Moment {
        none,             // a stand-in ExifTool ends the run while it writes
        written,          // the temporary is complete, not yet recorded
        beforeRename,     // recorded, about to take its name
        afterRename,      // it took its name, nothing recorded since
        afterRemoved,     // it was removed, once the next step's file was written (the HEIC copy once converted)
        nameMade,         // copied into its name: the name made, nothing copied yet
        copyingIn,        // copied into its name: part of its bytes there
        copiedIn,         // copied into its name: all of it there, the temporary too
        temporaryRemoved, // copied into its name: the temporary gone, nothing recorded since
    };
    KilledWhileRewriting(Moment moment, int temporary, bool noReplaceRefused = false)
        : m_moment(moment), m_temporary(temporary), m_noReplaceRefused(noReplaceRefused)
    {
    }
    static constexpr int killedStatus = 77;

    int createExclusive(const QString &path, mode_t mode, int &fd) override
    {
        (void)sight(path);
        const int error = FileOperations::createExclusive(path, mode, fd);
        if (error == 0 && path == m_copyTarget) {
            if (m_moment == Moment::nameMade)
                ::_exit(killedStatus);
            m_copyFd = fd;
        }
        return error;
    }
    qint64 write(int fd, const char *data, qint64 size, int &error) override
    {
        if (fd != m_copyFd || m_moment != Moment::copyingIn)
            return FileOperations::write(fd, data, size, error);
        (void)FileOperations::write(fd, data, std::min<qint64>(size, 100), error);
        ::_exit(killedStatus);
    }
    int link(const QString &from, const QString &to) override
    {
        if (m_noReplaceRefused)
            return EPERM;
        return FileOperations::link(from, to);
    }
    int openForReading(const QString &path, int &fd) override
    {
        if (sight(path) == m_temporary && m_moment == Moment::written)
            ::_exit(killedStatus);
        return FileOperations::openForReading(path, fd);
    }
    int rename(const QString &from, const QString &to) override
    {
        return renamed(from, [&] { return FileOperations::rename(from, to); });
    }
    int renameNoReplace(const QString &from, const QString &to) override
    {
        if (m_noReplaceRefused) {
            if (sight(from) == m_temporary)
                m_copyTarget = to;
            return EINVAL;
        }
        return renamed(from, [&] { return FileOperations::renameNoReplace(from, to); });
    }
    int removeFile(const QString &path) override
    {
        const bool chosen = sight(path) == m_temporary;
        const bool copiedTemporary = !m_copyTarget.isEmpty() && chosen;
        if (copiedTemporary && m_moment == Moment::copiedIn)
            ::_exit(killedStatus);
        const int error = FileOperations::removeFile(path);
        if (error == 0
            && ((m_moment == Moment::afterRemoved && chosen)
                || (copiedTemporary && m_moment == Moment::temporaryRemoved)))
            ::_exit(killedStatus);
        return error;
    }

private:
    // The number of the temporary file at `path`; -1 for any other file.
    int sight(const QString &path)
    {
        if (!path.endsWith(partialSuffix))
            return -1;
        QMutexLocker lock(&m_mutex);
        if (!m_seen.contains(path))
            m_seen.append(path);
        return int(m_seen.indexOf(path));
    }
    int renamed(const QString &from, const std::function<int()> &act)
    {
        const bool chosen = sight(from) == m_temporary;
        if (chosen && m_moment == Moment::beforeRename)
            ::_exit(killedStatus);
        const int error = act();
        if (chosen && error == 0 && m_moment == Moment::afterRename)
            ::_exit(killedStatus);
        return error;
    }

    const Moment m_moment;
    const int m_temporary;
    const bool m_noReplaceRefused;
    QMutex m_mutex;
    QStringList m_seen;
    QString m_copyTarget; // the name the chosen temporary is copied into
    int m_copyFd = -1;
};

} // namespace

class PlacementTest : public QObject
{
    Q_OBJECT

private slots:
    void killBetweenActingAndRecording_data();
    void killBetweenActingAndRecording();
    void rewrittenCopyOfAKilledRunIsStillKnown_data();
    void rewrittenCopyOfAKilledRunIsStillKnown();
    void photoOfAnotherUserStillBeingWritten_data();
    void photoOfAnotherUserStillBeingWritten();
    void ownWriterOfAPhotoOnAVolumeWithoutLeases_data();
    void ownWriterOfAPhotoOnAVolumeWithoutLeases();
    void moveWithoutAJournalMovesNothing_data();
    void moveWithoutAJournalMovesNothing();
    void journalThatFillsUpStopsTheMoves_data();
    void journalThatFillsUpStopsTheMoves();
    void sidecarsTravelWithTheirPhoto_data();
    void sidecarsTravelWithTheirPhoto();
    void nameIsNeverTakenFromAnotherPlacer_data();
    void nameIsNeverTakenFromAnotherPlacer();
    void destinationThatGoesAwayStopsTheRun_data();
    void destinationThatGoesAwayStopsTheRun();
    void destinationSortedIntoBeforeIsNotMadeAgain_data();
    void destinationSortedIntoBeforeIsNotMadeAgain();
    void realRunMakesOnlyANewLibrarysFolder_data();
    void realRunMakesOnlyANewLibrarysFolder();
    void folderLinkIsNeverPlacedThrough_data();
    void folderLinkIsNeverPlacedThrough();
    void failedPlacementLeavesNoFolders_data();
    void failedPlacementLeavesNoFolders();
    void secondRunPlacesNothingNew_data();
    void secondRunPlacesNothingNew();
    void changedCopiesAreStillSorted_data();
    void changedCopiesAreStillSorted();
    void copyKeepingWhatAStripRemovesIsNotSorted_data();
    void copyKeepingWhatAStripRemovesIsNotSorted();
    void copyWhoseStripWasCutShortIsStrippedAgain_data();
    void copyWhoseStripWasCutShortIsStrippedAgain();
    void leftoverOfACutShortStripGoesOnlyInsideTheDestination_data();
    void leftoverOfACutShortStripGoesOnlyInsideTheDestination();
    void jpegOfAConvertedHeicStaysPrivateUntilStripped();
    void copyRewrittenByAKilledRunIsSettled_data();
    void copyRewrittenByAKilledRunIsSettled();
    void stripGivenUpOnACopyCopiedIntoItsNameStaysDue();
    void dryRunNamesWhereTheRunPlaces_data();
    void dryRunNamesWhereTheRunPlaces();
    void sourceMovedByAnotherRun_data();
    void sourceMovedByAnotherRun();
    void fallbackCopyCutShortIsRemoved_data();
    void fallbackCopyCutShortIsRemoved();
    void journalOfARunKilledBeforeItsFirstFileGoesWithTheUndo();
    void manifestOfAKilledRunHalfWrittenIsRemoved();
};

// ---- Kills between acting and recording --------------------------------------

void PlacementTest::killBetweenActingAndRecording_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("sourceChanged"); // the source is written to after the kill
    QTest::addColumn<bool>("undoAtOnce");    // undone from the journal, without a run in between
    // another program takes the source while the next run finishes the move
    QTest::addColumn<bool>("sourceTaken");
    using Step = KilledAfter::Step;
    QTest::newRow("copy placed") << int(Step::placing) << false << false << false << false;
    QTest::newRow("move placed, source not yet removed") << int(Step::placing) << true << false << false << false;
    QTest::newRow("move placed through a hard link") << int(Step::placingThroughLink) << true << false << false << false;
    QTest::newRow("move recorded, source not yet removed") << int(Step::removingSource) << true << false << false << false;
    QTest::newRow("move placed, source changed since") << int(Step::placing) << true << true << false << false;
    QTest::newRow("move recorded, source changed since") << int(Step::removingSource) << true << true << false << false;
    QTest::newRow("move placed, undone at once") << int(Step::placing) << true << false << true << false;
    QTest::newRow("move recorded, undone at once") << int(Step::removingSource) << true << false << true << false;
    QTest::newRow("move placed, source taken as the next run finishes it")
        << int(Step::placing) << true << false << false << true;
    QTest::newRow("move recorded, source taken as the next run finishes it")
        << int(Step::removingSource) << true << false << false << true;
    QTest::newRow("duplicate moved to _Duplicates") << int(Step::relocating) << false << false << false << false;
    QTest::newRow("duplicate removed") << int(Step::removing) << false << false << false << false;
}

// The run is killed (in a child process) right after a file was put in
// place, or a duplicate moved or removed, and before the result was written
// to its journal, or a move's source removed. What the next run recovers,
// and the undo, still account for every file: a move cut short is finished
// while its copy holds its source's bytes, and left in both places
// otherwise.
void PlacementTest::killBetweenActingAndRecording()
{
    QFETCH(int, step);
    QFETCH(bool, move);
    QFETCH(bool, sourceChanged);
    QFETCH(bool, undoAtOnce);
    QFETCH(bool, sourceTaken);
    const auto killedStep = KilledAfter::Step(step);
    const bool duplicates = killedStep == KilledAfter::Step::relocating || killedStep == KilledAfter::Step::removing;
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    const QString dst = dir.filePath(QStringLiteral("dst"));
    const QString first = src + QStringLiteral("/IMG_20200115_120000.jpg");
    const QString second = src + QStringLiteral("/IMG_20200116_120000.jpg");
    const QByteArray bytes = distinctPhotoBytes(QStringLiteral("one"));
    QVERIFY(writeFile(first, bytes));
    QVERIFY(writeFile(second, duplicates ? bytes : distinctPhotoBytes(QStringLiteral("two"))));
    QVERIFY(QDir().mkpath(dst));
    const QString firstDest = dst + QStringLiteral("/2020/01/IMG_20200115_120000.jpg");
    const QString secondDest = dst + QStringLiteral("/2020/01/IMG_20200116_120000.jpg");

    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        Options options = realRun(move);
        options.duplicateAction =
            killedStep == KilledAfter::Step::relocating ? DuplicateAction::moveToBin : DuplicateAction::skip;
        OrganizerEngine engine;
        RunContext run(EngineTestAccess::link(engine), {src}, dst, options, {});
        RunLoopState state;
        setUpJournaledRun(state, src, dst, move);
        KilledAfter killer(killedStep, dst);
        ScopedFileOperations installed(killer);
        DecisionResult decision;
        decision.isStrongDate = true;
        decision.dateUsed = QDateTime(QDate(2020, 1, 15), QTime(12, 0));
        decision.finalDest = firstDest;
        if (!duplicates)
            killer.arm();
        performFileAction(run, state, TaggedFile{first, src}, decision);
        if (duplicates) {
            decision.finalDest = secondDest;
            decision.dateUsed = decision.dateUsed.addDays(1);
            performFileAction(run, state, TaggedFile{second, src}, decision);
            const QString digest = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
            state.noteSourceDigest(digest, firstDest);
            state.noteSourceDigest(digest, secondDest);
            state.destinationDates.insert(firstDest, QDateTime(QDate(2020, 1, 15), QTime(12, 0)));
            state.destinationDates.insert(secondDest, QDateTime(QDate(2020, 1, 16), QTime(12, 0)));
            killer.arm();
            runDuplicateStages(run, state);
        }
        ::_exit(1); // never killed: the step was not reached
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), KilledAfter::killedStatus);

    const QByteArray changed = bytes + "more";
    if (sourceChanged)
        QVERIFY(writeFile(first, changed));
    if (undoAtOnce) {
        // Undone from the journal: a move it recorded is finished first and
        // then put back; one it had not recorded is undone as a copy.
        const std::optional<UndoManifest> journal = loadNewestUndoManifest(dst);
        QVERIFY(journal);
        QCOMPARE(journal->origin.kind, UndoManifestOrigin::Kind::journal);
        OrganizerEngine engine;
        undoToEnd(engine, *journal);
        QCOMPARE(photosBelow(dst), (QMap<QString, QByteArray>{}));
        QCOMPARE(photosBelow(src), (QMap<QString, QByteArray>{{lastPathComponent(first), bytes},
                                                              {lastPathComponent(second), readFile(second)}}));
        return;
    }

    // The next run into the destination settles the journal it left.
    QStringList logged;
    {
        // Another program takes the source as soon as the next run reads
        // its copy.
        SourceTakenOnRead taker(firstDest, first);
        std::optional<ScopedFileOperations> installed;
        if (sourceTaken)
            installed.emplace(taker);
        recoverJournals(dst, [&logged](const QString &line) { logged.append(line); });
    }
    QVERIFY(partialFiles(dst).isEmpty());
    const std::optional<UndoManifest> manifest = loadNewestUndoManifest(dst);
    QVERIFY(manifest);
    QStringList destinations;
    // A move whose source another program took is recorded as moved: its
    // copy is the photo's copy, and an undo puts it back.
    const bool finished = move && !sourceChanged && !sourceTaken;
    for (const UndoEntry &entry : manifest->entries) {
        destinations.append(entry.destination);
        QVERIFY2(QFile::exists(entry.destination), qPrintable(entry.destination));
        // A move cut short is a move once finished; left in both places, the
        // copy the run had not yet recorded as moved is a copy.
        const bool recordedAsMove = killedStep == KilledAfter::Step::removingSource || sourceTaken;
        QCOMPARE(entry.op, finished || (move && recordedAsMove) ? UndoEntry::OpType::move : UndoEntry::OpType::copy);
    }
    if (sourceTaken) {
        QVERIFY(!QFile::exists(first));
        QCOMPARE(logged.filter(QStringLiteral("⚠ Source of an interrupted move gone meanwhile; the photo stays at: ")
                               + firstDest)
                     .size(),
                 1);
    } else if (move) {
        QCOMPARE(QFile::exists(first), sourceChanged);
        QCOMPARE(logged.filter(finished ? QStringLiteral("✓ Move of an interrupted run finished: ")
                                        : QStringLiteral("⚠ Move of an interrupted run not finished (the copy no "
                                                         "longer matches its source), the photo stays in both places: "))
                     .size(),
                 1);
    }
    switch (killedStep) {
    case KilledAfter::Step::placing:
    case KilledAfter::Step::placingThroughLink:
    case KilledAfter::Step::removingSource:
        QCOMPARE(destinations, QStringList{firstDest});
        QCOMPARE(readFile(firstDest), bytes);
        break;
    case KilledAfter::Step::relocating:
        QCOMPARE(destinations.size(), 2);
        QCOMPARE(destinations.filter(QStringLiteral("/_Duplicates/")).size(), 1);
        break;
    case KilledAfter::Step::removing:
        QCOMPARE(destinations, QStringList{firstDest});
        break;
    }

    // The undo takes back everything the killed run placed: the photo is
    // back at its own path, once. A source changed since keeps its change,
    // and the photo's first bytes are kept too.
    OrganizerEngine engine;
    undoToEnd(engine, *manifest);
    if (sourceChanged) {
        QCOMPARE(readFile(first), changed);
        QVERIFY(photosBelow(dst).values().contains(bytes) || photosBelow(src).values().contains(bytes));
        return;
    }
    QCOMPARE(photosBelow(dst), (QMap<QString, QByteArray>{}));
    QCOMPARE(readFile(first), bytes);
    QCOMPARE(QDir(src).entryList(QDir::Files).size(), 2);
    QVERIFY(undoEndOf(engine.statusText()) == UndoEnd::complete);
}

// ---- A copy into its final name, killed ------------------------------------------

namespace {

// A volume that takes neither a rename that refuses to replace nor a hard
// link: a copy is placed by creating its final name and copying into it.
// The process ends as a kill would right after the final name was created,
// or after the first bytes were written into it.
class KilledInFallbackCopy : public FileOperations
{
public:
    static constexpr int killedStatus = 77;
    KilledInFallbackCopy(QString finalName, bool afterFirstWrite)
        : m_finalName(std::move(finalName)), m_afterFirstWrite(afterFirstWrite)
    {
    }

    int renameNoReplace(const QString &, const QString &) override { return EINVAL; }
    int link(const QString &, const QString &) override { return EPERM; }
    int createExclusive(const QString &path, mode_t mode, int &fd) override
    {
        const int error = FileOperations::createExclusive(path, mode, fd);
        if (error == 0 && path == m_finalName) {
            if (!m_afterFirstWrite)
                ::_exit(killedStatus);
            m_fd = fd;
        }
        return error;
    }
    qint64 write(int fd, const char *data, qint64 size, int &error) override
    {
        const qint64 written = FileOperations::write(fd, data, std::min<qint64>(size, 1000), error);
        if (fd == m_fd)
            ::_exit(killedStatus);
        return written;
    }

private:
    const QString m_finalName;
    const bool m_afterFirstWrite;
    int m_fd = -1;
};

} // namespace

void PlacementTest::fallbackCopyCutShortIsRemoved_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("afterFirstWrite");
    // Settled by the next run, by "undo --dest" ("driver") or by the engine
    // for the window's undo ("window"), both of which find no run to undo.
    QTest::addColumn<QString>("settledBy");
    const QString run = QStringLiteral("run");
    const QString driver = QStringLiteral("driver");
    const QString window = QStringLiteral("window");
    QTest::newRow("copy: killed as the final name was made") << false << false << run;
    QTest::newRow("copy: killed while copying into it") << false << true << run;
    QTest::newRow("move: killed as the final name was made") << true << false << run;
    QTest::newRow("move: killed while copying into it") << true << true << run;
    QTest::newRow("copy: killed while copying into it, then undone") << false << true << driver;
    QTest::newRow("move: killed as the final name was made, then undone") << true << false << driver;
    QTest::newRow("copy: killed while copying into it, then undone in the window") << false << true << window;
    QTest::newRow("move: killed as the final name was made, then undone in the window") << true << false << window;
}

// Where a copy is placed by copying into its final name, the journal notes
// that name (durably) before it is made: a run killed before the copy is
// whole, before its first entry, leaves what the next run or an undo needs
// to remove the cut copy and the temporary copy, each removal said, and the
// photo stays at its source.
void PlacementTest::fallbackCopyCutShortIsRemoved()
{
    QFETCH(bool, move);
    QFETCH(bool, afterFirstWrite);
    QFETCH(QString, settledBy);
    if (settledBy == QLatin1String("driver") && !QFileInfo(driverPath()).isExecutable())
        QSKIP("the headless driver is not built");
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    const QString dst = dir.filePath(QStringLiteral("dst"));
    const QString photo = src + QStringLiteral("/IMG_20200115_120000.jpg");
    const QByteArray bytes = distinctPhotoBytes(QStringLiteral("one")).repeated(40);
    QVERIFY(writeFile(photo, bytes));
    QVERIFY(QDir().mkpath(dst));
    const QString placed = dst + QStringLiteral("/2020/01/IMG_20200115_120000.jpg");

    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        Options options = realRun(move);
        OrganizerEngine engine;
        RunContext run(EngineTestAccess::link(engine), {src}, dst, options, {});
        RunLoopState state;
        setUpJournaledRun(state, src, dst, move);
        KilledInFallbackCopy killer(placed, afterFirstWrite);
        ScopedFileOperations installed(killer);
        DecisionResult decision;
        decision.isStrongDate = true;
        decision.dateUsed = QDateTime(QDate(2020, 1, 15), QTime(12, 0));
        decision.finalDest = placed;
        performFileAction(run, state, TaggedFile{photo, src}, decision);
        ::_exit(1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), KilledInFallbackCopy::killedStatus);
    QVERIFY(QFileInfo(placed).size() < bytes.size()); // the cut copy
    const QStringList temporaries = partialFiles(dst);
    QCOMPARE(temporaries.size(), 1);

    QStringList lines;
    if (settledBy == QLatin1String("window")) {
        OrganizerEngine engine;
        QFuture<void> settled = engine.settleKilledLeftovers(dst);
        settled.waitForFinished();
        QTRY_COMPARE(engine.logLines().size(), 2);
        lines = engine.logLines();
        QVERIFY(!engine.isRunning());
    } else if (settledBy == QLatin1String("driver")) {
        QProcess driver;
        driver.start(driverPath(), {QStringLiteral("undo"), QStringLiteral("--dest"), dst});
        QVERIFY(driver.waitForFinished(120000));
        lines = QString::fromUtf8(driver.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(driver.readAllStandardError().contains("no undo manifest"));
    } else {
        recoverJournals(dst, [&lines](const QString &line) { lines.append(line); });
    }
    QVERIFY2(!QFileInfo::exists(placed), "the cut copy is still there");
    QVERIFY(partialFiles(dst).isEmpty());
    QVERIFY(journalNames(dst).isEmpty());
    QCOMPARE(readFile(photo), bytes);
    QVERIFY2(lines.contains(QStringLiteral("Unfinished copy of an interrupted run removed (its source stays): ") + placed),
             qPrintable(lines.join('\n')));
    QVERIFY2(lines.contains(QStringLiteral("Temporary copy of an interrupted run removed: ") + temporaries.first()),
             qPrintable(lines.join('\n')));
}

// A run killed right after its journal's header, before any file: "undo
// --dest" finds no run to undo and says so, and the journal goes with it
// rather than staying behind after the last undo.
void PlacementTest::journalOfARunKilledBeforeItsFirstFileGoesWithTheUndo()
{
    if (!QFileInfo(driverPath()).isExecutable())
        QSKIP("the headless driver is not built");
    QTemporaryDir dir;
    const QString card = dir.filePath(QStringLiteral("card"));
    const QString dst = dir.filePath(QStringLiteral("library"));
    QVERIFY(QDir().mkpath(card));
    QVERIFY(QDir().mkpath(dst));
    QVERIFY(leftJournal(card, dst)); // closed again at once, as a kill leaves it
    QCOMPARE(journalNames(dst).size(), 1);
    QProcess driver;
    driver.start(driverPath(), {QStringLiteral("undo"), QStringLiteral("--dest"), dst});
    QVERIFY(driver.waitForFinished(120000));
    QCOMPARE(driver.exitCode(), 1);
    QVERIFY(driver.readAllStandardError().contains("no undo manifest"));
    QVERIFY(journalNames(dst).isEmpty());
}

// A run killed while it wrote its undo manifest under a temporary name: the
// next run removes that file and says so; the same kind of name with
// another writer's process id is not the killed run's and stays.
void PlacementTest::manifestOfAKilledRunHalfWrittenIsRemoved()
{
    QTemporaryDir dir;
    const QString card = dir.filePath(QStringLiteral("card"));
    const QString dst = dir.filePath(QStringLiteral("library"));
    QVERIFY(QDir().mkpath(card));
    QVERIFY(QDir().mkpath(dst));
    std::unique_ptr<RunJournal> journal = leftJournal(card, dst);
    QVERIFY(journal);
    const qint64 pid = journalWriterPid(lastPathComponent(journal->path()));
    QCOMPARE(pid, qint64(::getpid()));
    journal.reset();
    const QString ours = QStringLiteral("_brindell_undo_2020-01-01_000000Z.json.%1-1.tmp").arg(pid);
    const QString theirs = QStringLiteral("_brindell_undo_2020-01-01_000000Z.json.%1-1.tmp").arg(pid + 1);
    QVERIFY(writeFile(dst + QLatin1Char('/') + ours, "{\"runID\": "));
    QVERIFY(writeFile(dst + QLatin1Char('/') + theirs, "{\"runID\": "));
    QStringList lines;
    recoverJournals(dst, [&lines](const QString &line) { lines.append(line); });
    QVERIFY(!QFileInfo::exists(dst + QLatin1Char('/') + ours));
    QVERIFY(QFileInfo::exists(dst + QLatin1Char('/') + theirs));
    QVERIFY(journalNames(dst).isEmpty());
    QVERIFY2(lines.contains(QStringLiteral("Unfinished file of an interrupted run removed: ") + ours),
             qPrintable(lines.join('\n')));
}

// ---- A copy rewritten by a post-copy step, then killed --------------------------

void PlacementTest::rewrittenCopyOfAKilledRunIsStillKnown_data()
{
    QTest::addColumn<bool>("stripAll"); // else the GPS strip
    QTest::addColumn<bool>("hashed");   // the copy's digest is taken
    QTest::newRow("GPS strip") << false << true;
    QTest::newRow("full strip") << true << true;
    // Without a digest the undo knows the copy by its size and time, as the
    // strip left them.
    QTest::newRow("GPS strip, no digest") << false << false;
    QTest::newRow("full strip, no digest") << true << false;
}

// A run whose strip rewrote a copy is killed before its end: the record the
// next run recovers from its journal still holds the source's digest beside
// the rewritten copy's, so a resumed run knows the photo is done and an
// undo takes the copy back. The record gives the rewritten copy's size and
// time, not those it had before the strip.
void PlacementTest::rewrittenCopyOfAKilledRunIsStillKnown()
{
    QFETCH(bool, stripAll);
    QFETCH(bool, hashed);
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        QSKIP("exiftool is not installed");
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    const QString dst = dir.filePath(QStringLiteral("dst"));
    const QString photo = src + QStringLiteral("/IMG_20200115_120000.jpg");
    QVERIFY(QDir().mkpath(src));
    QVERIFY(QDir().mkpath(dst));
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(photo, "JPEG"));
    QProcess tagger;
    tagger.start(QStringLiteral("exiftool"), {QStringLiteral("-overwrite_original"), QStringLiteral("-GPSLatitude=48.1"),
                                              QStringLiteral("-GPSLatitudeRef=N"), photo});
    QVERIFY(tagger.waitForFinished(60000) && tagger.exitCode() == 0);
    const QByteArray bytes = readFile(photo);
    const QString sourceDigest =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    const QString placed = dst + QStringLiteral("/2020/01/IMG_20200115_120000.jpg");

    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        Options options = realRun(false);
        options.computeHashForDuplicates = hashed;
        options.stripAllMetadata = stripAll;
        options.stripGPS = !stripAll;
        OrganizerEngine engine;
        RunContext run(EngineTestAccess::link(engine), {src}, dst, options, {});
        RunLoopState state;
        setUpJournaledRun(state, src, dst, false);
        DecisionResult decision;
        decision.isStrongDate = true;
        decision.dateUsed = QDateTime(QDate(2020, 1, 15), QTime(12, 0));
        decision.finalDest = placed;
        decision.sha256 = sourceDigest;
        performFileAction(run, state, TaggedFile{photo, src}, decision);
        state.journal->flush();
        // Killed after the file's steps, before the end of the run.
        ::_exit(readFile(placed) != bytes ? KilledAfter::killedStatus : 1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), KilledAfter::killedStatus); // the strip rewrote the copy

    recoverJournals(dst, {});
    const std::optional<UndoManifest> manifest = loadNewestUndoManifest(dst);
    QVERIFY(manifest);
    QCOMPARE(manifest->entries.size(), 1);
    const UndoEntry &entry = manifest->entries.first();
    QCOMPARE(entry.destination, placed);
    QCOMPARE(entry.sourceDigest(), std::optional<QString>(sourceDigest));
    QCOMPARE(entry.size, std::optional<qint64>(QFileInfo(placed).size()));
    QCOMPARE(entry.modified->toSecsSinceEpoch(), QFileInfo(placed).lastModified().toSecsSinceEpoch());
    QVERIFY(ResumeCheck(*manifest).alreadyDone(photo, bytes.size()));

    OrganizerEngine engine;
    undoToEnd(engine, *manifest);
    QVERIFY(!QFile::exists(placed));
    QCOMPARE(readFile(photo), bytes);
}

// ---- Another user's photo still being written ----------------------------------

void PlacementTest::photoOfAnotherUserStillBeingWritten_data()
{
    using Writes = OtherUsersWriter::Writes;
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("othersFile"); // else this account's own, on a volume without leases
    QTest::addColumn<int>("changedSecondsAgo");
    QTest::addColumn<int>("writes");
    // "left", "failed", "copied", "moved", "kept" (copied, the source kept as
    // it changed) or "held" (copied, the source kept as another account's)
    QTest::addColumn<QString>("outcome");
    const int never = int(Writes::never);
    QTest::newRow("copy: another's, changed 5 s ago") << false << true << 5 << never << "left";
    QTest::newRow("copy: another's, changed 30 s ago") << false << true << 30 << never << "left";
    QTest::newRow("copy: another's, changed 2 min ago") << false << true << 120 << never << "copied";
    QTest::newRow("copy: own, changed 5 s ago") << false << false << 5 << never << "copied";
    QTest::newRow("copy: own, written during the copy") << false << false << 5 << int(Writes::duringTheCopy)
                                                       << "failed";
    QTest::newRow("move: another's, changed 5 s ago") << true << true << 5 << never << "left";
    QTest::newRow("move: another's, changed 30 s ago") << true << true << 30 << never << "left";
    QTest::newRow("move: another's, changed 2 min ago") << true << true << 120 << never << "held";
    QTest::newRow("move: another's, its writer goes on after a pause of a day")
        << true << true << 86400 << int(Writes::afterTheRun) << "held";
    QTest::newRow("move: own, changed 5 s ago") << true << false << 5 << never << "moved";
    QTest::newRow("move: own, written during the copy") << true << false << 5 << int(Writes::duringTheCopy)
                                                       << "failed";
    QTest::newRow("move: another's writer resumes as the source is about to go")
        << true << true << 120 << int(Writes::beforeRemoval) << "held";
    QTest::newRow("move: own, writer resumes as the source is about to go")
        << true << false << 120 << int(Writes::beforeRemoval) << "kept";
}

// The writer of a photo cannot be asked (another owner, a network volume).
// A writer that stalls (an upload, a sync client) may pause far longer than
// any watch: another account's photo that changed within the last minute
// stays where it is (the next run takes it), in both modes, never copied
// cut short under its own name. An older one is copied, and a move never
// removes it, however long ago it changed: its writer may only have paused,
// and what it writes next would go into a removed file. This account's own
// photo is taken when it held still across its copy, and a move looks at
// it once more right before the source goes. The clock is pinned: "now" is
// the photo's last change plus the row's age.
void PlacementTest::photoOfAnotherUserStillBeingWritten()
{
    QFETCH(bool, move);
    QFETCH(bool, othersFile);
    QFETCH(int, changedSecondsAgo);
    QFETCH(int, writes);
    QFETCH(QString, outcome);
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    const QString dst = dir.filePath(QStringLiteral("dst"));
    const QString name = QStringLiteral("IMG_20200115_120000.jpg");
    const QString path = src + QLatin1Char('/') + name;
    const QByteArray written = distinctPhotoBytes(QStringLiteral("first part"));
    QVERIFY(writeFile(path, written));
    struct stat status = {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
    const qint64 changedMs = qint64(std::max(status.st_mtim.tv_sec, status.st_ctim.tv_sec)) * 1000 + 999;
    Clock::setNowOverride(QDateTime::fromMSecsSinceEpoch(changedMs + qint64(changedSecondsAgo) * 1000));
    const auto unpin = qScopeGuard([] { Clock::setNowOverride({}); });

    OrganizerEngine engine;
    const QString processes = processFolder(dir.path(), false);
    QVERIFY(!processes.isEmpty());
    OtherUsersWriter writer(path, othersFile, OtherUsersWriter::Writes(writes), processes);
    const bool writesAfterTheRun = writes == int(OtherUsersWriter::Writes::afterTheRun);
    QFile pausedWriter(path);
    if (writesAfterTheRun)
        QVERIFY(pausedWriter.open(QIODevice::WriteOnly | QIODevice::Append));
    {
        ScopedFileOperations installed(writer);
        QVERIFY(runToEnd(engine, {src}, dst, realRun(move)));
    }
    const QByteArray later(400000, 'w');
    if (writesAfterTheRun) {
        QCOMPARE(pausedWriter.write(later), qint64(later.size()));
        pausedWriter.close();
    }
    const QStringList log = logOf(engine);
    const QString leftLine = QStringLiteral("⚠ Could not tell whether ") + name
        + QStringLiteral(" is still being written; left in place");
    QVERIFY2(log.contains(leftLine) == (outcome == QLatin1String("left")), qPrintable(log.join('\n')));
    QVERIFY2(linesStartingWith(log, QStringLiteral("⚠ Copied as it stood")).isEmpty(), qPrintable(log.join('\n')));
    QCOMPARE(linesStartingWith(log, QStringLiteral("✓ Copied: ")).size(), outcome == QLatin1String("copied") ? 1 : 0);
    QCOMPARE(linesStartingWith(log, QStringLiteral("✓ Moved: ")).size(), outcome == QLatin1String("moved") ? 1 : 0);
    const QByteArray whole = writes == int(OtherUsersWriter::Writes::never) ? written
        : writesAfterTheRun                                                ? written + later
                                                                           : written + QByteArray(500, 'w');
    if (outcome == QLatin1String("left") || outcome == QLatin1String("failed")) {
        QCOMPARE(readFile(path), whole);
        QCOMPARE(photosBelow(dst), (QMap<QString, QByteArray>{}));
        QCOMPARE(engine.statusText(), QStringLiteral("Done — 1 failed"));
    } else if (outcome == QLatin1String("kept") || outcome == QLatin1String("held")) {
        // Nothing the writer added is lost; the copy stays, recorded as one.
        QCOMPARE(readFile(path), whole);
        QCOMPARE(photosBelow(dst).value(QStringLiteral("2020/01/") + name), written);
        const QString line = outcome == QLatin1String("kept")
            ? QStringLiteral("⚠ Source changed during the move, left in place: ")
            : QStringLiteral("⚠ Source belongs to another account, which may still be writing it; copied, left in "
                             "place: ");
        QVERIFY2(log.contains(line + path), qPrintable(log.join('\n')));
        const std::optional<UndoManifest> manifest = loadNewestUndoManifest(dst);
        QVERIFY(manifest);
        QCOMPARE(manifest->entries.size(), 1);
        QCOMPARE(manifest->entries.first().op, UndoEntry::OpType::copy);
    } else {
        QCOMPARE(photosBelow(dst).value(QStringLiteral("2020/01/") + name), written);
        QCOMPARE(QFile::exists(path), !move);
        QCOMPARE(engine.statusText(), QStringLiteral("Done"));
    }
}

void PlacementTest::ownWriterOfAPhotoOnAVolumeWithoutLeases_data()
{
    QTest::addColumn<int>("lease");      // what the lease probe answers
    QTest::addColumn<bool>("othersFile"); // the photo belongs to another account
    // "none"; "writer": a program of this account holds the photo open for
    // writing and goes on after the run; "reader": it holds it open for
    // reading only; "unreadable": a process of this account cannot be
    // looked at
    QTest::addColumn<QString>("writers");
    QTest::addColumn<bool>("move");
    // "moved"; "copied"; "left" (not sorted: still being written); "held"
    // (copied, the photo left as another account's); "untold" (copied, the
    // photo left as one whose writers could not all be looked at)
    QTest::addColumn<QString>("outcome");
    QTest::newRow("lease taken, own photo") << 0 << false << "none" << true << "moved";
    QTest::newRow("lease taken, another account's photo") << 0 << true << "none" << true << "moved";
    QTest::newRow("lease refused for a writer, own photo") << EAGAIN << false << "writer" << true << "left";
    QTest::newRow("lease refused for a writer, another account's photo") << EAGAIN << true << "writer" << true
                                                                         << "left";
    QTest::newRow("no leases, own photo, no writer") << EINVAL << false << "none" << true << "moved";
    QTest::newRow("no leases, own photo, its writer paused") << EINVAL << false << "writer" << true << "left";
    QTest::newRow("no leases, own photo, a reader only") << EINVAL << false << "reader" << true << "moved";
    QTest::newRow("no leases, own photo, a process that cannot be looked at") << EINVAL << false << "unreadable"
                                                                              << true << "untold";
    QTest::newRow("no leases, another account's photo") << EINVAL << true << "none" << true << "held";
    QTest::newRow("no leases, another account's photo, this account's writer paused")
        << EINVAL << true << "writer" << true << "held";
    QTest::newRow("copy: no leases, own photo, its writer paused") << EINVAL << false << "writer" << false << "left";
    QTest::newRow("copy: no leases, own photo, a process that cannot be looked at")
        << EINVAL << false << "unreadable" << false << "copied";
}

// On a volume without leases (network shares, most FUSE volumes) a photo's
// writers cannot be asked of the kernel: a program of this account that
// writes it slowly and paused (a stalled phone transfer) is found by its open
// descriptor, and the photo is left to be sorted later, never removed (what
// the writer adds next would go into a removed file) nor copied cut short.
// When a process of this account cannot be looked at, a move copies the
// photo and leaves it, as it leaves another account's. Where the lease
// answers, the processes are not looked at. The photo last changed two
// minutes before the run (the clock is pinned).
void PlacementTest::ownWriterOfAPhotoOnAVolumeWithoutLeases()
{
    QFETCH(int, lease);
    QFETCH(bool, othersFile);
    QFETCH(QString, writers);
    QFETCH(bool, move);
    QFETCH(QString, outcome);
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    const QString dst = dir.filePath(QStringLiteral("dst"));
    const QString name = QStringLiteral("IMG_20200115_120000.jpg");
    const QString path = src + QLatin1Char('/') + name;
    const QByteArray written = distinctPhotoBytes(QStringLiteral("first part"));
    QVERIFY(writeFile(path, written));
    struct stat status = {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
    Clock::setNowOverride(QDateTime::fromSecsSinceEpoch(std::max(status.st_mtim.tv_sec, status.st_ctim.tv_sec) + 120));
    const auto unpin = qScopeGuard([] { Clock::setNowOverride({}); });
    const QString processes = processFolder(dir.path(), writers == QLatin1String("unreadable"));
    QVERIFY(!processes.isEmpty());

    QFile program(path);
    if (writers == QLatin1String("writer"))
        QVERIFY(program.open(QIODevice::WriteOnly | QIODevice::Append));
    else if (writers == QLatin1String("reader"))
        QVERIFY(program.open(QIODevice::ReadOnly));
    OrganizerEngine engine;
    LeaseAnswers answers(lease, othersFile ? src : QString(), processes);
    {
        ScopedFileOperations installed(answers);
        QVERIFY(runToEnd(engine, {src}, dst, realRun(move)));
    }
    // The writer goes on after its pause.
    const QByteArray later(400000, 'w');
    QByteArray whole = written;
    if (writers == QLatin1String("writer")) {
        QCOMPARE(program.write(later), qint64(later.size()));
        whole += later;
    }
    program.close();

    const QStringList log = logOf(engine);
    const QString copy = QStringLiteral("2020/01/") + name;
    QCOMPARE(linesStartingWith(log, QStringLiteral("✓ Moved: ")).size(), outcome == QLatin1String("moved") ? 1 : 0);
    QCOMPARE(linesStartingWith(log, QStringLiteral("✓ Copied: ")).size(), outcome == QLatin1String("copied") ? 1 : 0);
    if (outcome == QLatin1String("moved")) {
        QVERIFY(!QFile::exists(path));
        QCOMPARE(photosBelow(dst).value(copy), written);
        return;
    }
    // Nothing the writer added is lost.
    QCOMPARE(readFile(path), whole);
    if (outcome == QLatin1String("left")) {
        QVERIFY2(log.contains(QStringLiteral("✗ Still being written by another program, not sorted: ") + path),
                 qPrintable(log.join('\n')));
        QCOMPARE(photosBelow(dst), (QMap<QString, QByteArray>{}));
        QCOMPARE(engine.statusText(), QStringLiteral("Done — 1 failed"));
        return;
    }
    QCOMPARE(photosBelow(dst).value(copy), written);
    if (outcome == QLatin1String("copied"))
        return;
    const QString line = outcome == QLatin1String("held")
        ? QStringLiteral("⚠ Source belongs to another account, which may still be writing it; copied, left in place: ")
        : QStringLiteral("⚠ Could not tell whether another program is still writing the source; copied, left in "
                         "place: ");
    QVERIFY2(log.contains(line + path), qPrintable(log.join('\n')));
    const std::optional<UndoManifest> manifest = loadNewestUndoManifest(dst);
    QVERIFY(manifest);
    QCOMPARE(manifest->entries.size(), 1);
    QCOMPARE(manifest->entries.first().op, UndoEntry::OpType::copy);
}

// ---- The undo journal ------------------------------------------------------------

void PlacementTest::moveWithoutAJournalMovesNothing_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("status");
    QTest::newRow("copy") << false << "⚠ Could not create the undo journal in " << "Done";
    QTest::newRow("move") << true << "✗ Could not create the undo journal in "
                          << "Done — stopped: the undo journal could not be created";
}

// A destination root that takes no new file (its year folders may): a move
// removes no source when its undo journal cannot be made; a copy goes on and
// relies on its manifest.
void PlacementTest::moveWithoutAJournalMovesNothing()
{
    QFETCH(bool, move);
    QFETCH(QString, line);
    QFETCH(QString, status);
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    const QString dst = dir.filePath(QStringLiteral("dst"));
    const QMap<QString, QByteArray> photos{{QStringLiteral("IMG_20200115_120000.jpg"), distinctPhotoBytes(QStringLiteral("a"))},
                                           {QStringLiteral("IMG_20200116_120000.jpg"), distinctPhotoBytes(QStringLiteral("b"))}};
    for (auto it = photos.cbegin(); it != photos.cend(); ++it)
        QVERIFY(writeFile(src + QLatin1Char('/') + it.key(), it.value()));
    QVERIFY(QDir().mkpath(dst + QStringLiteral("/2020/01")));

    OrganizerEngine engine;
    JournalRefused refused;
    {
        ScopedFileOperations installed(refused);
        QVERIFY(runToEnd(engine, {src}, dst, realRun(move)));
    }
    const QStringList log = logOf(engine);
    QCOMPARE(linesStartingWith(log, line).size(), 1);
    QCOMPARE(engine.statusText(), status);
    if (move) {
        QVERIFY(linesStartingWith(log, QStringLiteral("✓ Moved: ")).isEmpty());
        QCOMPARE(photosBelow(src), photos);
        QCOMPARE(photosBelow(dst), (QMap<QString, QByteArray>{}));
    } else {
        QCOMPARE(linesStartingWith(log, QStringLiteral("✓ Copied: ")).size(), 2);
        QCOMPARE(linesStartingWith(log, QStringLiteral("Undo manifest saved: ")).size(), 1);
    }
}

void PlacementTest::journalThatFillsUpStopsTheMoves_data()
{
    QTest::addColumn<QString>("linePrefix");
    QTest::addColumn<bool>("failFlush");
    QTest::newRow("temporary copy not announced") << "{\"temporary\"" << false;
    QTest::newRow("placing not announced") << "{\"placing\"" << false;
    QTest::newRow("entry cut short") << "{\"entry\"" << false;
    QTest::newRow("entry not flushed") << "{\"entry\"" << true;
}

// The journal's disk fills during a move. The photo whose record does not
// reach the disk in full keeps its source (and leaves no copy), counts as
// failed, and no photo after it is moved; what was moved before it can be
// undone.
void PlacementTest::journalThatFillsUpStopsTheMoves()
{
    QFETCH(QString, linePrefix);
    QFETCH(bool, failFlush);
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    const QString dst = dir.filePath(QStringLiteral("dst"));
    QMap<QString, QByteArray> photos;
    for (const QString &name : {QStringLiteral("IMG_20200115_120000.jpg"), QStringLiteral("IMG_20200116_120000.jpg"),
                                QStringLiteral("IMG_20200117_120000.jpg")}) {
        photos.insert(name, distinctPhotoBytes(name));
        QVERIFY(writeFile(src + QLatin1Char('/') + name, photos.value(name)));
    }
    const QString victim = QStringLiteral("IMG_20200116_120000.jpg");

    OrganizerEngine engine;
    JournalFills fills(linePrefix, victim, failFlush);
    {
        ScopedFileOperations installed(fills);
        QVERIFY(runToEnd(engine, {src}, dst, realRun(true)));
    }
    QVERIFY(fills.hit());
    const QStringList log = logOf(engine);
    const qsizetype failure =
        log.indexOf(QStringLiteral("✗ Could not write the undo journal; left in place: ") + src + QLatin1Char('/') + victim);
    QVERIFY2(failure >= 0, qPrintable(log.join('\n')));
    QCOMPARE(readFile(src + QLatin1Char('/') + victim), photos.value(victim));
    QVERIFY(!photosBelow(dst).values().contains(photos.value(victim)));
    QVERIFY(partialFiles(dst).isEmpty());
    QCOMPARE(engine.failedCount(), 1);
    QVERIFY2(engine.statusText().endsWith(QStringLiteral("stopped: the undo journal could not be written")),
             qPrintable(engine.statusText()));
    // Nothing moves after the failure; whatever moved before is undone.
    for (qsizetype i = failure + 1; i < log.size(); ++i)
        QVERIFY2(!log.at(i).startsWith(QStringLiteral("✓ Moved: ")), qPrintable(log.at(i)));
    const std::optional<UndoManifest> manifest = loadNewestUndoManifest(dst);
    if (!linesStartingWith(log, QStringLiteral("✓ Moved: ")).isEmpty()) {
        QVERIFY(manifest);
        undoToEnd(engine, *manifest);
    }
    QCOMPARE(photosBelow(src), photos);
    QCOMPARE(photosBelow(dst), (QMap<QString, QByteArray>{}));
}

// ---- Sidecars that go with their photo ------------------------------------------

void PlacementTest::sidecarsTravelWithTheirPhoto_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("nameTaken"); // the RAW file's name holds another file in the destination
    // Whose the card's files are: "own"; "another's" (another account's,
    // whose writers cannot be told); "untold" (this account's own on a
    // volume without leases, a process of this account not to be looked at)
    QTest::addColumn<QString>("owner");
    QTest::newRow("move, names kept") << true << int(NamingStyle::original) << false << "own";
    QTest::newRow("move, dated names") << true << int(NamingStyle::recommended) << false << "own";
    QTest::newRow("move, photo renamed for a conflict") << true << int(NamingStyle::original) << true << "own";
    QTest::newRow("copy, names kept") << false << int(NamingStyle::original) << false << "own";
    QTest::newRow("copy, dated names") << false << int(NamingStyle::recommended) << false << "own";
    QTest::newRow("copy, photo renamed for a conflict") << false << int(NamingStyle::original) << true << "own";
    QTest::newRow("move of another account's photos, copied and left")
        << true << int(NamingStyle::recommended) << false << "another's";
    QTest::newRow("move of another account's photos, copied and left, renamed for a conflict")
        << true << int(NamingStyle::original) << true << "another's";
    QTest::newRow("copy of another account's photos") << false << int(NamingStyle::recommended) << false
                                                        << "another's";
    QTest::newRow("move of photos whose writers cannot all be told, copied and left")
        << true << int(NamingStyle::recommended) << false << "untold";
}

// Each sidecar (XMP, AAE ...) goes with its photo into the same folder,
// under the photo's new base name, moved or copied (other files off, as by
// default), and the undo takes it back; a card is never left holding
// sidecars whose photos are gone, and a library never holds a sidecar
// beside a photo that no longer has its name. A photo a move copies and
// leaves where it is (another account's, or one whose writers cannot all
// be told) gets its sidecars copied as a copy run copies them, with the
// same lines, their originals left beside it.
void PlacementTest::sidecarsTravelWithTheirPhoto()
{
    QFETCH(bool, move);
    QFETCH(int, style);
    QFETCH(bool, nameTaken);
    QFETCH(QString, owner);
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("card"));
    const QString dst = dir.filePath(QStringLiteral("library"));
    const QString raw = QStringLiteral("IMG_20200115_120000.CR2");
    const QString jpeg = QStringLiteral("IMG_20200116_090000.jpg");
    // photo -> its sidecars
    const QMap<QString, QStringList> groups{
        {raw, {QStringLiteral("IMG_20200115_120000.xmp"), QStringLiteral("IMG_20200115_120000.AAE")}},
        {jpeg, {QStringLiteral("IMG_20200116_090000.xmp")}}};
    QMap<QString, QByteArray> card;
    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        for (const QString &name : QStringList{group.key()} + group.value())
            card.insert(name, distinctPhotoBytes(name, 500));
    }
    card.insert(QStringLiteral("notes.txt"), "not a sidecar");
    for (auto it = card.cbegin(); it != card.cend(); ++it)
        QVERIFY(writeFile(src + QLatin1Char('/') + it.key(), it.value()));
    const QString taken = dst + QStringLiteral("/2020/01/") + raw;
    if (nameTaken)
        QVERIFY(writeFile(taken, "another camera's photo"));

    Options options = realRun(move);
    options.namingStyle = NamingStyle(style);
    OrganizerEngine engine;
    const QString processes = processFolder(dir.path(), owner == QLatin1String("untold"));
    QVERIFY(!processes.isEmpty());
    LeaseAnswers answers(owner == QLatin1String("own") ? 0 : owner == QLatin1String("untold") ? EINVAL : EACCES,
                         owner == QLatin1String("another's") ? src : QString(), processes);
    // Another account's photos are taken once they held still for a while.
    if (owner == QLatin1String("another's"))
        Clock::setNowOverride(QDateTime::currentDateTime().addSecs(600));
    const auto unpin = qScopeGuard([] { Clock::setNowOverride({}); });
    {
        std::optional<ScopedFileOperations> installed;
        if (owner != QLatin1String("own"))
            installed.emplace(answers);
        QVERIFY(runToEnd(engine, {src}, dst, options));
    }
    const QStringList log = logOf(engine);
    // Moved, or copied (by a copy run, or by a move that leaves them).
    const bool moved = move && owner == QLatin1String("own");
    const std::optional<UndoManifest> manifest = loadNewestUndoManifest(dst);
    QVERIFY(manifest);
    QCOMPARE(manifest->entries.size(), 5);

    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        const QString photo = src + QLatin1Char('/') + group.key();
        QString placed;
        for (const UndoEntry &entry : manifest->entries) {
            if (entry.source == photo) {
                QCOMPARE(entry.op, moved ? UndoEntry::OpType::move : UndoEntry::OpType::copy);
                placed = entry.destination;
            }
        }
        QVERIFY2(!placed.isEmpty(), qPrintable(log.join('\n')));
        if (moved || !move)
            QCOMPARE(placedPathOf(log, moved ? QStringLiteral("✓ Moved: ") : QStringLiteral("✓ Copied: "), group.key()),
                     placed);
        const FileNameParts parts = splitFileName(lastPathComponent(placed));
        for (const QString &sidecar : group.value()) {
            const QString target = parentPath(placed) + QLatin1Char('/') + parts.baseName + QLatin1Char('.')
                + splitFileName(sidecar).extension;
            QCOMPARE(readFile(target), card.value(sidecar));
            QCOMPARE(QFile::exists(src + QLatin1Char('/') + sidecar), !moved);
            QVERIFY2(log.contains(QStringLiteral("  ↳ Sidecar: ") + sidecar + QStringLiteral(" → ") + target),
                     qPrintable(log.join('\n')));
        }
        if (nameTaken && group.key() == raw)
            QCOMPARE(parts.baseName, QStringLiteral("IMG_20200115_120000 (1)"));
    }
    QVERIFY(linesStartingWith(log, QStringLiteral("⚠ Sidecar")).isEmpty());
    if (moved)
        QCOMPARE(photosBelow(src).keys(), QStringList{QStringLiteral("notes.txt")});
    else
        QCOMPARE(photosBelow(src), card);
    QCOMPARE(photosBelow(dst).size(), 5 + (nameTaken ? 1 : 0));

    undoToEnd(engine, *manifest);
    QCOMPARE(photosBelow(src), card);
    const QMap<QString, QByteArray> left =
        nameTaken ? QMap<QString, QByteArray>{{QStringLiteral("2020/01/") + raw, "another camera's photo"}}
                  : QMap<QString, QByteArray>{};
    QCOMPARE(photosBelow(dst), left);
}

// ---- Names that must not be replaced ----------------------------------------------

void PlacementTest::nameIsNeverTakenFromAnotherPlacer_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("linksRefused");
    for (const bool move : {false, true}) {
        const char *mode = move ? "move" : "copy";
        QTest::addRow("%s: hard links work", mode) << move << false;
        QTest::addRow("%s: hard links refused too", mode) << move << true;
    }
}

// Where the file system refuses a rename that must not replace, the copy is
// put in place another way that never replaces either: another run that
// writes its photo under the same name in that very moment keeps it, and
// this run's photo takes the next free name.
void PlacementTest::nameIsNeverTakenFromAnotherPlacer()
{
    QFETCH(bool, move);
    QFETCH(bool, linksRefused);
    Options options;
    options.moveOriginalsWhenReliable = move;
    Placing placing(options, true);
    const QString source = placing.src + QStringLiteral("/IMG_1.jpg");
    const QString dest = placing.dst + QStringLiteral("/2020/01/IMG_1.jpg");
    const QString next = placing.dst + QStringLiteral("/2020/01/IMG_1 (1).jpg");
    const QByteArray ours = distinctPhotoBytes(QStringLiteral("ours"));
    const QByteArray theirs = distinctPhotoBytes(QStringLiteral("theirs"));
    QVERIFY(writeFile(source, ours));

    RacingPlacer racer(dest, theirs, linksRefused);
    {
        ScopedFileOperations installed(racer);
        placing.perform(source, placing.decisionFor(dest));
    }
    QVERIFY(racer.raced());
    QCOMPARE(readFile(dest), theirs);
    QCOMPARE(readFile(next), ours);
    QCOMPARE(QFile::exists(source), !move);
    QVERIFY(partialFiles(placing.dst).isEmpty());
    const QStringList lines = placing.lines();
    QVERIFY2(lines.contains((move ? QStringLiteral("✓ Moved: ") : QStringLiteral("✓ Copied: ")) + QStringLiteral("IMG_1.jpg → ") + next),
             qPrintable(lines.join('\n')));
    QCOMPARE(placing.state.manifest.entries.size(), 1);
    QCOMPARE(placing.state.manifest.entries.first().destination, next);
}

// ---- The destination as the run found it ----------------------------------------

void PlacementTest::destinationThatGoesAwayStopsTheRun_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("replaced");
    for (const bool move : {false, true}) {
        const char *mode = move ? "move" : "copy";
        QTest::addRow("%s: renamed away", mode) << move << false;
        QTest::addRow("%s: another folder in its place", mode) << move << true;
    }
}

// The destination is renamed (or unmounted, or swapped for another folder)
// while the run goes on: the run stops with a clear line, places nothing
// more and never makes the destination again.
void PlacementTest::destinationThatGoesAwayStopsTheRun()
{
    QFETCH(bool, move);
    QFETCH(bool, replaced);
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    const QString dst = dir.filePath(QStringLiteral("dst"));
    QMap<QString, QByteArray> photos;
    for (int day = 15; day <= 18; ++day) {
        const QString name = QStringLiteral("IMG_202001%1_120000.jpg").arg(day);
        photos.insert(name, distinctPhotoBytes(name));
        QVERIFY(writeFile(src + QLatin1Char('/') + name, photos.value(name)));
    }

    OrganizerEngine engine;
    DestinationSwapped swapped(dst, replaced);
    {
        ScopedFileOperations installed(swapped);
        QVERIFY(runToEnd(engine, {src}, dst, realRun(move)));
    }
    const QStringList log = logOf(engine);
    QCOMPARE(linesStartingWith(log, QStringLiteral("✗ The destination is gone: ") + dst).size(), 1);
    QVERIFY2(engine.statusText().endsWith(QStringLiteral("stopped: the destination is gone")),
             qPrintable(engine.statusText()));
    if (replaced)
        QVERIFY2(isEmptyFolder(dst), qPrintable(QDir(dst).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(',')));
    else
        QVERIFY(!QFileInfo::exists(dst));
    // One photo was placed before the destination went; none is lost.
    // Copies made ahead for later photos may stay in the folder that moved
    // away, under their temporary names; its journal lists them for the next
    // run there.
    QMap<QString, QByteArray> moved = photosBelow(dst + QStringLiteral("-moved"));
    moved.removeIf([](const auto &item) { return item.key().endsWith(partialSuffix); });
    QCOMPARE(moved.size(), 1);
    QMap<QString, QByteArray> everywhere = photosBelow(src);
    for (auto it = moved.cbegin(); it != moved.cend(); ++it)
        everywhere.insert(lastPathComponent(it.key()), it.value());
    QCOMPARE(everywhere, photos);
}

void PlacementTest::destinationSortedIntoBeforeIsNotMadeAgain_data()
{
    QTest::addColumn<bool>("sortedBefore"); // this account sorted into the destination, which is gone now
    QTest::addColumn<bool>("emptiedOnly");  // its folder still stands, emptied, on the same disk
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<bool>("made"); // the run makes the destination and fills it
    QTest::newRow("never sorted into, beside other folders: made") << false << false << false << true;
    QTest::newRow("sorted into, gone: not made") << true << false << false << false;
    QTest::newRow("sorted into, emptied on its disk: filled") << true << true << false << true;
    QTest::newRow("sorted into, gone, dry run: plans only") << true << false << true << false;
}

// A destination this account sorted into that is not there now is a drive
// that is not plugged in: a real run makes nothing in its place (on the
// internal disk), says so, and the estimate the window shows before the
// run says so too. A new destination is made as before.
void PlacementTest::destinationSortedIntoBeforeIsNotMadeAgain()
{
    QFETCH(bool, sortedBefore);
    QFETCH(bool, emptiedOnly);
    QFETCH(bool, dryRun);
    QFETCH(bool, made);
    QTemporaryDir dir;
    const QString card = dir.filePath(QStringLiteral("card"));
    const QString dst = dir.filePath(QStringLiteral("drive/Photos"));
    QVERIFY(writeFile(card + QStringLiteral("/IMG_20200115_120000.jpg"), distinctPhotoBytes(QStringLiteral("one"))));
    // The folder the destination goes in holds something: a new library's
    // folder may be made there.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("drive/notes.txt")), "notes"));
    OrganizerEngine engine;
    Options options = realRun(false);
    if (sortedBefore) {
        QVERIFY(runToEnd(engine, {card}, dst, options));
        QCOMPARE(photosBelow(dst).size(), 1);
        if (emptiedOnly) {
            for (const QString &entry : QDir(dst).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
                QVERIFY(QFileInfo(dst + QLatin1Char('/') + entry).isDir()
                            ? QDir(dst + QLatin1Char('/') + entry).removeRecursively()
                            : QFile::remove(dst + QLatin1Char('/') + entry));
        } else {
            QVERIFY(QDir(dir.filePath(QStringLiteral("drive"))).removeRecursively());
        }
    }
    options.dryRun = dryRun;
    QFuture<OrganizerEngine::RunEstimate> estimate = engine.estimateRun({card}, options, dst);
    QVERIFY(QTest::qWaitFor([&] { return estimate.isFinished(); }, 30000));
    QCOMPARE(estimate.result().destinationGone, sortedBefore && !emptiedOnly && !dryRun);

    QVERIFY(runToEnd(engine, {card}, dst, options));
    const QStringList log = logOf(engine);
    QCOMPARE(QFileInfo(dst).isDir(), made || emptiedOnly);
    QCOMPARE(photosBelow(dst).size(), made ? 1 : 0);
    const QString goneLine = QStringLiteral("✗ The destination ") + dst
        + QStringLiteral(" is gone (a drive not connected?) — nothing was sorted");
    QCOMPARE(log.contains(goneLine), sortedBefore && !emptiedOnly && !dryRun);
}

void PlacementTest::realRunMakesOnlyANewLibrarysFolder_data()
{
    QTest::addColumn<QString>("parent"); // "full", "empty" (a drive's bare mount point) or "missing"
    QTest::addColumn<bool>("standing");  // the destination folder itself stands (empty)
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("sorted");
    QTest::newRow("new library beside other folders") << "full" << false << false << true;
    QTest::newRow("empty destination folder") << "full" << true << false << true;
    QTest::newRow("below an empty folder, copy") << "empty" << false << false << false;
    QTest::newRow("below an empty folder, move") << "empty" << false << true << false;
    QTest::newRow("below a missing folder") << "missing" << false << false << false;
}

// A real run makes a destination's folder only where a dry run would make
// it: in a folder that stands and holds something. Below an empty folder
// (a drive's mount point with the drive unplugged) or a missing one it
// makes nothing, places nothing, writes no undo manifest, keeps every
// source, and ends saying why, not as a finished sort.
void PlacementTest::realRunMakesOnlyANewLibrarysFolder()
{
    QFETCH(QString, parent);
    QFETCH(bool, standing);
    QFETCH(bool, move);
    QFETCH(bool, sorted);
    QTemporaryDir dir;
    const QString card = dir.filePath(QStringLiteral("card"));
    const QString mountPoint = dir.filePath(QStringLiteral("mpt"));
    const QString dst = mountPoint + QStringLiteral("/Photos");
    const QMap<QString, QByteArray> photos{{QStringLiteral("IMG_20200115_120000.jpg"), distinctPhotoBytes(QStringLiteral("one"))},
                                           {QStringLiteral("IMG_20200116_120000.jpg"), distinctPhotoBytes(QStringLiteral("two"))}};
    for (auto it = photos.cbegin(); it != photos.cend(); ++it)
        QVERIFY(writeFile(card + QLatin1Char('/') + it.key(), it.value()));
    if (parent == QLatin1String("full"))
        QVERIFY(writeFile(mountPoint + QStringLiteral("/notes.txt"), "notes"));
    else if (parent == QLatin1String("empty"))
        QVERIFY(QDir().mkpath(mountPoint));
    if (standing)
        QVERIFY(QDir().mkpath(dst));

    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {card}, dst, realRun(move)));
    const QStringList log = logOf(engine);
    QCOMPARE(QFileInfo(dst).isDir(), sorted);
    QCOMPARE(photosBelow(dst).size(), sorted ? 2 : 0);
    if (sorted) {
        QVERIFY2(engine.statusText().startsWith(QStringLiteral("Done")), qPrintable(engine.statusText()));
        return;
    }
    QCOMPARE(QFileInfo::exists(mountPoint), parent == QLatin1String("empty"));
    if (QFileInfo::exists(mountPoint))
        QVERIFY(isEmptyFolder(mountPoint));
    QCOMPARE(photosBelow(card), photos);
    QCOMPARE(engine.statusText(), QStringLiteral("Not started — the destination folder is not there"));
    QCOMPARE(engine.runPhase(), RunPhase::cancelled);
    QCOMPARE(engine.placedCount(), 0);
    QVERIFY(engine.savedUndoManifest().isEmpty());
    QCOMPARE(linesStartingWith(log, QStringLiteral("✗ The destination ")),
             QStringList{QStringLiteral("✗ The destination ") + dst
                         + QStringLiteral(" is not there (a drive not connected?) — nothing was sorted, and no "
                                          "folder is made in its place. Connect its drive, or choose the "
                                          "destination again.")});
}

void PlacementTest::folderLinkIsNeverPlacedThrough_data()
{
    QTest::addColumn<bool>("leadsOut");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("linked"); // the folder below the destination that is a link
    const QString out = QStringLiteral("✗ Not placed: the folder leads out of the destination (a link): ");
    const QString within =
        QStringLiteral("✗ Not placed: the folder is reached through a link, which an undo does not follow: ");
    QTest::newRow("year folder linked to another disk") << true << out << QStringLiteral("2020");
    QTest::newRow("year folder linked within the destination") << false << within << QStringLiteral("2020");
    QTest::newRow("month folder below a real year linked to another disk") << true << out << QStringLiteral("2020/01");
    QTest::newRow("month folder below a real year linked within the destination")
        << false << within << QStringLiteral("2020/01");
}

// What a run places, its undo can bring back. An undo never follows a link
// below the destination, so a photo is never placed through one: a year
// folder that is a link (out of the destination, or to another of its
// folders) is refused and the photo stays at its source; the same photo
// placed once the link is gone is undone.
void PlacementTest::folderLinkIsNeverPlacedThrough()
{
    QFETCH(bool, leadsOut);
    QFETCH(QString, refusal);
    QFETCH(QString, linked);
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    const QString dst = dir.filePath(QStringLiteral("dst"));
    const QString elsewhere = leadsOut ? dir.filePath(QStringLiteral("old-disk/2020")) : dst + QStringLiteral("/archive/2020");
    const QString name = QStringLiteral("IMG_20200115_120000.jpg");
    const QByteArray bytes = distinctPhotoBytes(name);
    QVERIFY(writeFile(src + QLatin1Char('/') + name, bytes));
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(QDir().mkpath(parentPath(dst + QLatin1Char('/') + linked)));
    QVERIFY(QFile::link(elsewhere, dst + QLatin1Char('/') + linked));

    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {src}, dst, realRun(true)));
    QCOMPARE(linesStartingWith(logOf(engine), QStringLiteral("✗ Not placed: the folder")),
             QStringList{refusal + dst + QStringLiteral("/2020/01")});
    QCOMPARE(readFile(src + QLatin1Char('/') + name), bytes);
    QVERIFY(isEmptyFolder(elsewhere));
    QCOMPARE(engine.failedCount(), 1);

    // Without the link the photo is placed, and its undo brings it back.
    QVERIFY(QFile::remove(dst + QLatin1Char('/') + linked));
    QVERIFY(runToEnd(engine, {src}, dst, realRun(true)));
    QCOMPARE(readFile(dst + QStringLiteral("/2020/01/") + name), bytes);
    QVERIFY(!QFile::exists(src + QLatin1Char('/') + name));
    const std::optional<UndoManifest> manifest = loadNewestUndoManifest(dst);
    QVERIFY(manifest);
    undoToEnd(engine, *manifest);
    QCOMPARE(readFile(src + QLatin1Char('/') + name), bytes);
    QVERIFY(!QFile::exists(dst + QStringLiteral("/2020/01/") + name));
}

void PlacementTest::failedPlacementLeavesNoFolders_data()
{
    QTest::addColumn<bool>("tooDeep");
    QTest::newRow("copy that fails") << false;
    QTest::newRow("folder path too deep for the system") << true;
}

// Folders made for a photo that was then not placed are removed again.
void PlacementTest::failedPlacementLeavesNoFolders()
{
    QFETCH(bool, tooDeep);
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    const QString dst = dir.filePath(QStringLiteral("dst"));
    const QString name = QStringLiteral("IMG_20200115_120000.jpg");
    QVERIFY(writeFile(src + QLatin1Char('/') + name, distinctPhotoBytes(name)));
    QVERIFY(QDir().mkpath(dst));
    Options options = realRun(false);
    FaultyFileOperations faults;
    if (tooDeep) {
        options.namingStyle = NamingStyle::custom;
        options.customFormat = QStringList(2500, QStringLiteral("d")).join(QLatin1Char('/'));
    } else {
        faults.target = name;
        faults.readFails = EIO;
    }

    OrganizerEngine engine;
    {
        ScopedFileOperations installed(faults);
        QVERIFY(runToEnd(engine, {src}, dst, options));
    }
    const QStringList log = logOf(engine);
    QCOMPARE(linesStartingWith(log, tooDeep ? QStringLiteral("✗ Cannot create dest dir [")
                                            : QStringLiteral("✗ Copy failed [")).size(), 1);
    QCOMPARE(QDir(dst).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
}

// ---- Photos that are in the destination already ----------------------------------

void PlacementTest::secondRunPlacesNothingNew_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<int>("policy");
    QTest::newRow("copy, rename") << false << int(ConflictPolicy::rename);
    QTest::newRow("copy, overwrite") << false << int(ConflictPolicy::overwrite);
    QTest::newRow("copy, skip") << false << int(ConflictPolicy::skip);
    QTest::newRow("move, rename") << true << int(ConflictPolicy::rename);
}

// A card sorted a second time into the same library adds nothing: a photo
// whose name (or a numbered variant of it) holds its bytes already is not
// placed again, its row says so, and in move mode its source stays. Two
// different photos of one second from two cards (the second under a
// numbered name) count too.
void PlacementTest::secondRunPlacesNothingNew()
{
    QFETCH(bool, move);
    QFETCH(int, policy);
    QTemporaryDir dir;
    const QStringList sources{dir.filePath(QStringLiteral("card1")), dir.filePath(QStringLiteral("card2"))};
    const QString dst = dir.filePath(QStringLiteral("library"));
    const QMap<QString, QByteArray> cards{
        {QStringLiteral("card1/IMG_20200115_120000.jpg"), distinctPhotoBytes(QStringLiteral("burst one"))},
        {QStringLiteral("card2/IMG_20200115_120000.jpg"), distinctPhotoBytes(QStringLiteral("burst two"))},
        {QStringLiteral("card1/IMG_20200116_090000.jpg"), distinctPhotoBytes(QStringLiteral("single"))}};
    const auto layOut = [&] {
        for (auto it = cards.cbegin(); it != cards.cend(); ++it)
            QVERIFY(writeFile(dir.filePath(it.key()), it.value()));
    };
    layOut();
    const Options options = realRun(move, ConflictPolicy(policy));
    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, sources, dst, options));
    const QMap<QString, QByteArray> sorted = photosBelow(dst);
    QCOMPARE(sorted.size(), 3);
    if (move)
        layOut(); // the same cards again

    QVERIFY(runToEnd(engine, sources, dst, options));
    const QStringList log = logOf(engine);
    QCOMPARE(photosBelow(dst), sorted);
    QMap<QString, QByteArray> onCards = photosBelow(sources.at(0));
    for (auto it = onCards.begin(); it != onCards.end(); ++it)
        QCOMPARE(it.value(), cards.value(QStringLiteral("card1/") + it.key()));
    QCOMPARE(onCards.size() + photosBelow(sources.at(1)).size(), 3);
    QCOMPARE(linesStartingWith(log, QStringLiteral("⏭ Already in the destination: IMG_2020011")).size(), 3);
    QVERIFY(log.contains(QStringLiteral("  Already sorted:     3")));
    const QList<PlanRow> rows = engine.previewRows();
    QCOMPARE(rows.size(), 3);
    for (const PlanRow &row : rows) {
        QCOMPARE(row.action, QStringLiteral("SKIP (already sorted)->") + row.destination);
        QCOMPARE(readFile(row.destination), readFile(row.source));
    }
    QCOMPARE(engine.statusText(), QStringLiteral("Done"));
}

void PlacementTest::changedCopiesAreStillSorted_data()
{
    QTest::addColumn<QString>("change"); // stripGPS, stripAll or corrected (the copy rewritten after the run)
    QTest::addColumn<bool>("ownRecords");
    QTest::addColumn<int>("placedAgain");
    QTest::newRow("GPS stripped") << "stripGPS" << true << 0;
    QTest::newRow("all metadata stripped") << "stripAll" << true << 0;
    QTest::newRow("date corrected afterwards") << "corrected" << true << 0;
    // A manifest no record of this account vouches for says nothing.
    QTest::newRow("GPS stripped, manifest not this account's") << "stripGPS" << false << 2;
}

// A copy that a step changed after copying it (or the user changed later)
// no longer holds its source's bytes, yet sorting the same card again adds
// no numbered twin of it: this account's records of the destination know
// which source it was copied from.
void PlacementTest::changedCopiesAreStillSorted()
{
    QFETCH(QString, change);
    QFETCH(bool, ownRecords);
    QFETCH(int, placedAgain);
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        QSKIP("exiftool is not installed");
    QTemporaryDir dir;
    const QString card = dir.filePath(QStringLiteral("card"));
    const QString dst = dir.filePath(QStringLiteral("library"));
    const QStringList names{QStringLiteral("IMG_20200115_120000.jpg"), QStringLiteral("IMG_20200116_090000.jpg")};
    int shade = 0;
    for (const QString &name : names) {
        const QString path = card + QLatin1Char('/') + name;
        QVERIFY(QDir().mkpath(card));
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(QColor(40 * ++shade, 90, 120));
        QVERIFY(image.save(path, "JPEG"));
        QVERIFY(QProcess::execute(QStringLiteral("exiftool"),
                                  {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                   QStringLiteral("-GPSLatitude=48.5"), QStringLiteral("-GPSLatitudeRef=N"), path})
                == 0);
    }
    Options options = realRun(false);
    options.stripGPS = change == QLatin1String("stripGPS");
    options.stripAllMetadata = change == QLatin1String("stripAll");
    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {card}, dst, options));
    QMap<QString, QByteArray> sorted = photosBelow(dst);
    QCOMPARE(sorted.size(), 2);
    for (auto it = sorted.begin(); it != sorted.end(); ++it) {
        if (change == QLatin1String("corrected")) {
            QVERIFY(writeFile(dst + QLatin1Char('/') + it.key(), it.value() + QByteArrayLiteral("corrected")));
            it.value() = readFile(dst + QLatin1Char('/') + it.key());
        }
        QVERIFY(it.value() != readFile(card + QLatin1Char('/') + lastPathComponent(it.key())));
    }
    if (!ownRecords) {
        for (const QString &name : undoManifestNames(dst))
            RecordProvenance::forgetManifest(RecordProvenance::digestOf(readFile(dst + QLatin1Char('/') + name)));
    }

    QVERIFY(runToEnd(engine, {card}, dst, options));
    const QStringList log = logOf(engine);
    QCOMPARE(photosBelow(dst).size(), 2 + placedAgain);
    QCOMPARE(linesStartingWith(log, QStringLiteral("⏭ Already in the destination: IMG_2020011")).size(),
             2 - placedAgain);
    if (placedAgain == 0) {
        QCOMPARE(photosBelow(dst), sorted);
        for (const PlanRow &row : engine.previewRows())
            QCOMPARE(row.action, QStringLiteral("SKIP (already sorted)->") + row.destination);
    }
    QCOMPARE(engine.statusText(), QStringLiteral("Done"));
}

void PlacementTest::copyKeepingWhatAStripRemovesIsNotSorted_data()
{
    QTest::addColumn<QString>("first");  // the strip of the run that placed the copies: "", "stripGPS" or "stripAll"
    QTest::addColumn<QString>("second"); // the strip of the run over the same card
    QTest::addColumn<bool>("resume");
    QTest::addColumn<int>("placedAgain");
    QTest::newRow("plain copies, then Strip GPS") << "" << "stripGPS" << false << 2;
    QTest::newRow("plain copies, then Strip GPS resumed") << "" << "stripGPS" << true << 2;
    QTest::newRow("plain copies, then Strip all") << "" << "stripAll" << false << 2;
    QTest::newRow("GPS stripped, then Strip all") << "stripGPS" << "stripAll" << false << 2;
    QTest::newRow("all stripped, then Strip GPS") << "stripAll" << "stripGPS" << false << 0;
    QTest::newRow("GPS stripped, then Strip GPS resumed") << "stripGPS" << "stripGPS" << true << 0;
}

// A card copied without a strip (or with a lesser one) and then sorted again
// with Strip GPS or Strip all: the copies in the library still hold what the
// user now asks to remove, so they do not count as sorted, however their
// bytes match the card's (resumed or not). The run places stripped copies
// beside them; the copies it leaves never keep a position. A copy stripped
// at least as far counts as sorted.
void PlacementTest::copyKeepingWhatAStripRemovesIsNotSorted()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, resume);
    QFETCH(int, placedAgain);
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        QSKIP("exiftool is not installed");
    QTemporaryDir dir;
    const QString card = dir.filePath(QStringLiteral("card"));
    const QString dst = dir.filePath(QStringLiteral("library"));
    QVERIFY(QDir().mkpath(card));
    int shade = 0;
    for (const QString &name : {QStringLiteral("IMG_20200115_120000.jpg"), QStringLiteral("IMG_20200116_090000.jpg")}) {
        const QString path = card + QLatin1Char('/') + name;
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(QColor(40 * ++shade, 90, 120));
        QVERIFY(image.save(path, "JPEG"));
        QVERIFY(QProcess::execute(QStringLiteral("exiftool"),
                                  {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                   QStringLiteral("-GPSLatitude=48.5"), QStringLiteral("-GPSLatitudeRef=N"), path})
                == 0);
    }
    const auto gpsOf = [](const QString &path) {
        QProcess tool;
        tool.start(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-GPSLatitude"), path});
        return tool.waitForFinished(60000) ? tool.readAllStandardOutput().trimmed() : QByteArray("<no answer>");
    };
    Options options = realRun(false);
    options.stripGPS = first == QLatin1String("stripGPS");
    options.stripAllMetadata = first == QLatin1String("stripAll");
    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {card}, dst, options));
    const QMap<QString, QByteArray> before = photosBelow(dst);
    QCOMPARE(before.size(), 2);

    options.stripGPS = second == QLatin1String("stripGPS");
    options.stripAllMetadata = second == QLatin1String("stripAll");
    options.resumeFromManifest = resume;
    QVERIFY(runToEnd(engine, {card}, dst, options));
    const QStringList log = logOf(engine);
    const QMap<QString, QByteArray> after = photosBelow(dst);
    QCOMPARE(after.size(), 2 + placedAgain);
    QCOMPARE(linesStartingWith(log, QStringLiteral("⏭ Already in the destination: IMG_2020011")).size(),
             resume && placedAgain == 0 ? 0 : 2 - placedAgain);
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (before.contains(it.key()))
            QCOMPARE(it.value(), before.value(it.key())); // left as it was
        else
            QVERIFY2(gpsOf(dst + QLatin1Char('/') + it.key()).isEmpty(), qPrintable(it.key()));
    }
    QCOMPARE(engine.statusText(), QStringLiteral("Done"));
}

void PlacementTest::copyWhoseStripWasCutShortIsStrippedAgain_data()
{
    QTest::addColumn<bool>("resume");
    QTest::addColumn<bool>("undo"); // the killed run is undone instead
    QTest::newRow("next run") << false << false;
    QTest::newRow("resumed run") << true << false;
    QTest::newRow("undo") << false << true;
}

// A run killed after placing a copy and before its GPS strip ended leaves a
// copy that still tells where the photo was taken. Its journal says the
// strip was due: the journal read back calls the copy unfinished, and the
// next run (resumed or not) replaces it with a stripped copy instead of
// calling it sorted. An undo of the killed run removes it with the rest of
// the run's unfinished work and calls the run undone: nothing of it is
// left to reverse.
void PlacementTest::copyWhoseStripWasCutShortIsStrippedAgain()
{
    QFETCH(bool, resume);
    QFETCH(bool, undo);
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        QSKIP("exiftool is not installed");
    QTemporaryDir dir;
    const QString card = dir.filePath(QStringLiteral("card"));
    const QString dst = dir.filePath(QStringLiteral("library"));
    const QString source = card + QStringLiteral("/IMG_20200115_120000.jpg");
    QVERIFY(QDir().mkpath(card));
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(source, "JPEG"));
    const auto gpsOf = [](const QString &path) {
        QProcess tool;
        tool.start(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-GPSLatitude"), path});
        return tool.waitForFinished(60000) ? tool.readAllStandardOutput().trimmed() : QByteArray("<no answer>");
    };
    QVERIFY(QProcess::execute(QStringLiteral("exiftool"),
                              {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                               QStringLiteral("-GPSLatitude=48.5"), QStringLiteral("-GPSLatitudeRef=N"), source})
            == 0);
    QVERIFY(!gpsOf(source).isEmpty());

    // The killed run: its copy placed and recorded, its strip announced.
    const QString copy = dst + QStringLiteral("/2020/01/IMG_20200115_120000.jpg");
    QVERIFY(writeFile(copy, readFile(source)));
    {
        std::unique_ptr<RunJournal> journal = leftJournal(card, dst);
        QVERIFY(journal);
        UndoEntry entry = EngineTest::undoEntry(UndoEntry::OpType::copy, source, copy, std::nullopt,
                                                QDateTime::currentDateTimeUtc());
        entry.sourceSha256 = sha256OfFile(source);
        QVERIFY(journal->addEntry(entry));
        QVERIFY(journal->noteStripDue(copy, *diskIdentityOf(copy)));
        QVERIFY(journal->flush());
        const std::optional<JournalContents> read = readJournal(journal->path());
        QVERIFY(read);
        QCOMPARE(read->manifest.entries.size(), 1);
        QVERIFY(read->manifest.entries.first().stripDue);
        QCOMPARE(read->unfinishedCopies.size(), 1);
    } // the journal is left behind, as a kill leaves it

    if (undo) {
        const QList<UndoManifest> left = loadUndoManifests(dst);
        QCOMPARE(left.size(), 1);
        OrganizerEngine engine;
        const QString summary = EngineTest::undoRunToEnd(engine, left.first());
        QVERIFY2(summary.startsWith(QStringLiteral("Undo complete")), qPrintable(logOf(engine).join('\n')));
        QVERIFY(photosBelow(dst).isEmpty());
        QVERIFY(!gpsOf(source).isEmpty());
        // The run counts as undone: no journal stays to offer it again.
        QVERIFY(QDir(dst).entryList({QStringLiteral("_brindell_journal_*")}, QDir::Files).isEmpty());
        for (const UndoManifest &manifest : loadUndoManifests(dst))
            QVERIFY(manifest.undoneAt.has_value());
        return;
    }

    Options options = realRun(false);
    options.stripGPS = true;
    options.resumeFromManifest = resume;
    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {card}, dst, options));
    const QStringList log = logOf(engine);
    QCOMPARE(photosBelow(dst).keys(), QStringList{QStringLiteral("2020/01/IMG_20200115_120000.jpg")});
    QVERIFY2(gpsOf(copy).isEmpty(), qPrintable(log.join('\n')));
    QVERIFY(!gpsOf(source).isEmpty());
    QCOMPARE(engine.statusText(), QStringLiteral("Done"));
    // One manifest holds the copy this run made, and nothing is left over.
    const QList<UndoManifest> manifests = loadUndoManifests(dst);
    qsizetype entries = 0;
    for (const UndoManifest &manifest : manifests)
        entries += manifest.entries.size();
    QCOMPARE(entries, qsizetype(1));
}

void PlacementTest::leftoverOfACutShortStripGoesOnlyInsideTheDestination_data()
{
    QTest::addColumn<bool>("undo");   // the killed run is undone; else the next run settles its journal
    QTest::addColumn<bool>("linked"); // the copy's folder is a link by now, to a folder outside
    QTest::newRow("next run, leftover in the copy's folder") << false << false;
    QTest::newRow("next run, the copy's folder leads outside") << false << true;
    QTest::newRow("undo, leftover in the copy's folder") << true << false;
    QTest::newRow("undo, the copy's folder leads outside") << true << true;
}

// A run of an older version killed in a metadata strip left the tool's
// half-written "_exiftool_tmp" file beside the copy. Settling the journal
// removes it from the copy's folder as reached from the destination; where
// that folder has become a link to a folder outside, the file of that name
// there is someone else's and stays.
void PlacementTest::leftoverOfACutShortStripGoesOnlyInsideTheDestination()
{
    QFETCH(bool, undo);
    QFETCH(bool, linked);
    QTemporaryDir dir;
    const QString card = dir.filePath(QStringLiteral("card"));
    const QString dst = dir.filePath(QStringLiteral("library"));
    const QString outside = dir.filePath(QStringLiteral("elsewhere"));
    const QString source = card + QStringLiteral("/IMG_20200115_120000.jpg");
    const QString folder = dst + QStringLiteral("/2020/01");
    const QString copy = folder + QStringLiteral("/IMG_20200115_120000.jpg");
    const QString leftoverName = QStringLiteral("IMG_20200115_120000.jpg_exiftool_tmp");
    QVERIFY(writeFile(source, distinctPhotoBytes(QStringLiteral("card photo"))));
    QVERIFY(writeFile(copy, readFile(source)));
    QVERIFY(writeFile(outside + QLatin1Char('/') + leftoverName, "someone else's file"));
    {
        std::unique_ptr<RunJournal> journal = leftJournal(card, dst);
        QVERIFY(journal);
        QVERIFY(journal->addEntry(EngineTest::undoEntry(UndoEntry::OpType::copy, source, copy, sha256OfFile(source),
                                                        QDateTime::currentDateTimeUtc())));
        QVERIFY(journal->noteStripDue(copy, *diskIdentityOf(copy)));
        QVERIFY(journal->flush());
    } // the journal is left behind, as a kill leaves it
    QVERIFY(writeFile(folder + QLatin1Char('/') + leftoverName, "half-written by the tool"));
    if (linked) {
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(QFile::link(outside, folder));
    }

    if (undo) {
        const QList<UndoManifest> left = loadUndoManifests(dst);
        QCOMPARE(left.size(), 1);
        OrganizerEngine engine;
        EngineTest::undoRunToEnd(engine, left.first());
    } else {
        recoverJournals(dst, {});
    }

    QCOMPARE(readFile(outside + QLatin1Char('/') + leftoverName), QByteArray("someone else's file"));
    if (!linked) {
        QVERIFY(!QFileInfo::exists(folder + QLatin1Char('/') + leftoverName));
        QVERIFY(!QFileInfo::exists(copy));
    }
    QCOMPARE(readFile(source), distinctPhotoBytes(QStringLiteral("card photo")));
}

// A HEIC copy turned into a JPEG whose GPS strip is under way: the run's
// journal names the temporaries it made and nothing else, no name in the
// library holds the photo, and neither temporary may be read by another
// account. A cancel reaches the strip: the run ends cancelled, says which
// photo it did not copy, and leaves nothing behind.
void PlacementTest::jpegOfAConvertedHeicStaysPrivateUntilStripped()
{
    if (QStandardPaths::findExecutable(QStringLiteral("heif-enc")).isEmpty())
        QSKIP("heif-enc is not installed");
    QTemporaryDir dir;
    const QString card = dir.filePath(QStringLiteral("card"));
    const QString dst = dir.filePath(QStringLiteral("library"));
    QVERIFY(QDir().mkpath(card));
    const QString png = dir.filePath(QStringLiteral("photo.png"));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkYellow);
    QVERIFY(image.save(png));
    const QString heic = card + QStringLiteral("/IMG_20200115_120000.heic");
    QCOMPARE(QProcess::execute(QStringLiteral("heif-enc"), {png, QStringLiteral("-o"), heic}), 0);
    QVERIFY(QFile::setPermissions(heic, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                            | QFileDevice::ReadOther));
    // A stand-in ExifTool that hangs on every write: the strip stays under
    // way while the library is looked at.
    overrideExifToolCommand(ExifToolCommand{QStringLiteral("/usr/bin/perl"),
                                            {QStringLiteral("-e"), QStringLiteral("sleep 1 while 1"),
                                             QStringLiteral("--")}});
    const auto restore = qScopeGuard([] { clearExifToolCommandOverride(); });
    Options options = realRun(false);
    options.convertHEICToJPEG = true;
    options.stripGPS = true;
    OrganizerEngine engine;
    engine.startRun({card}, dst, options);
    std::optional<JournalContents> read;
    const bool stripUnderWay = QTest::qWaitFor(
        [&] {
            const QStringList names = journalNames(dst);
            read = names.isEmpty() ? std::nullopt : readJournal(QDir(dst).filePath(names.first()));
            // The copy, the JPEG made from it and the file the strip writes.
            return read && read->temporaries.size() >= 3;
        },
        60000);
    const QStringList partials = partialFiles(dst);
    const QMap<QString, QByteArray> placed = photosBelow(dst);
    engine.cancelRun();
    QVERIFY(QTest::qWaitFor([&] { return !engine.isRunning() && !engine.hasActiveJob(); }, 60000));
    QVERIFY2(stripUnderWay, qPrintable(logOf(engine).join('\n')));
    QVERIFY(read->manifest.entries.isEmpty());
    for (const QString &partial : partials) {
        QFileInfo info(partial);
        QVERIFY2(!(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)), qPrintable(partial));
    }
    for (auto it = placed.cbegin(); it != placed.cend(); ++it)
        QVERIFY2(it.key().endsWith(partialSuffix), qPrintable(it.key()));

    QVERIFY2(engine.statusText().startsWith(QLatin1String("Cancelled")), qPrintable(engine.statusText()));
    QVERIFY(logOf(engine).contains(QStringLiteral("⏭ Cancelled before it was finished, not copied: IMG_20200115_120000.heic")));
    QVERIFY(photosBelow(dst).isEmpty());
    QVERIFY(partialFiles(dst).isEmpty());
}

void PlacementTest::copyRewrittenByAKilledRunIsSettled_data()
{
    using Moment = KilledWhileRewriting::Moment;
    QTest::addColumn<bool>("heic");       // a HEIC copy turned into a JPEG, then stripped; else a JPEG stripped
    QTest::addColumn<int>("moment");      // KilledWhileRewriting::Moment
    QTest::addColumn<int>("temporary");   // the temporary the moment is about
    QTest::addColumn<QString>("then");    // "run again", "resume" or "undo"
    QTest::addColumn<bool>("hashed");     // the run takes digests
    QTest::addColumn<bool>("refused");    // the volume refuses a no-replace rename and hard links
    QTest::addColumn<bool>("strip");      // Strip GPS is on
    struct Kill {
        const char *name;
        bool heic;
        Moment moment;
        int temporary;
        bool refused = false;
        bool strip = true; // Strip GPS is on
        // Its undo row goes through what another row's does: made only in
        // the long form (BRINDELL_LONG_TESTS=1).
        bool undoInLongFormOnly = false;
        // Both rows go through what the rows of other kills do: long form only.
        bool longFormOnly = false;
    };
    // The temporaries in the order a run makes them: 0 the copy, 1 what
    // its strip writes (for a HEIC: 1 the JPEG made from it, 2 what the
    // JPEG's strip writes).
    const Kill kills[] = {
        {"strip: ExifTool killed with the run while it writes", false, Moment::none, 1},
        {"strip: stripped copy written, still private", false, Moment::written, 1},
        {"strip: copy removed, stripped copy not yet placed", false, Moment::afterRemoved, 0},
        {"strip: stripped copy about to take its name", false, Moment::beforeRename, 1},
        {"strip: stripped copy took its name, not recorded since", false, Moment::afterRename, 1},
        {"HEIC: JPEG written, still private", true, Moment::written, 1},
        {"HEIC: HEIC copy removed, JPEG not yet stripped", true, Moment::afterRemoved, 0},
        {"HEIC: JPEG's strip written, still private", true, Moment::written, 2},
        {"HEIC: JPEG's strip about to take its name", true, Moment::beforeRename, 2},
        {"HEIC: JPEG's strip took its name, not recorded since", true, Moment::afterRename, 2},
        // A volume that takes names by a copy into them places the stripped
        // copy as any other copy: the HEIC rows below go through it.
        {"strip of a copy copied into its name: ExifTool killed while it writes", false, Moment::none, 1, true, true,
         false, true},
        {"strip of a copy copied into its name: name made, nothing copied", false, Moment::nameMade, 1, true, true,
         false, true},
        {"HEIC copied into its name: name made, nothing copied", true, Moment::nameMade, 2, true},
        {"HEIC copied into its name: part copied", true, Moment::copyingIn, 2, true},
        {"HEIC copied into its name: all copied, temporary still there", true, Moment::copiedIn, 2, true},
        {"HEIC copied into its name: temporary removed, not recorded", true, Moment::temporaryRemoved, 2, true},
        {"HEIC copied into its name: its JPEG's strip killed while ExifTool writes", true, Moment::none, 1, true, true,
         true},
        {"HEIC without a strip: JPEG written, not placed", true, Moment::written, 1, false, false, true},
        {"HEIC without a strip, copied into its name: part copied", true, Moment::copyingIn, 1, true, false, true},
    };
    const bool longForm = qEnvironmentVariableIntValue("BRINDELL_LONG_TESTS") > 0;
    int row = 0;
    for (const Kill &kill : kills) {
        // Every moment is undone without digests (the undo then knows the
        // copy by its size and time alone) and run again or resumed.
        const char *then = row++ % 2 == 0 ? "run again" : "resume";
        if (kill.longFormOnly && !longForm)
            continue;
        if (!kill.undoInLongFormOnly || longForm)
            QTest::addRow("%s, undo", kill.name)
                << kill.heic << int(kill.moment) << kill.temporary << "undo" << false << kill.refused << kill.strip;
        QTest::addRow("%s, %s", kill.name, then)
            << kill.heic << int(kill.moment) << kill.temporary << then << true << kill.refused << kill.strip;
    }
}

// A run is killed while a step rewrites its copy: the strip, or the HEIC
// copy's conversion to JPEG and the JPEG's strip. Whatever the moment, no
// name in the library holds the photo with its position (the copy is
// finished while it is private), what settles the run leaves no temporary
// behind, the next run (resumed or not) leaves one stripped copy, and an
// undo takes back everything: no copy is kept as changed since the sort.
void PlacementTest::copyRewrittenByAKilledRunIsSettled()
{
    QFETCH(bool, heic);
    QFETCH(int, moment);
    QFETCH(int, temporary);
    QFETCH(QString, then);
    QFETCH(bool, hashed);
    QFETCH(bool, refused);
    QFETCH(bool, strip);
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        QSKIP("exiftool is not installed");
    if (heic && QStandardPaths::findExecutable(QStringLiteral("heif-enc")).isEmpty())
        QSKIP("heif-enc is not installed");
    QTemporaryDir dir;
    const QString card = dir.filePath(QStringLiteral("card"));
    const QString dst = dir.filePath(QStringLiteral("library"));
    QVERIFY(QDir().mkpath(card));
    QVERIFY(QDir().mkpath(dst));
    const QString name = heic ? QStringLiteral("IMG_20200115_120000.heic") : QStringLiteral("IMG_20200115_120000.jpg");
    const QString source = card + QLatin1Char('/') + name;
    const auto gpsOf = [](const QString &path) {
        QProcess tool;
        tool.start(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-GPSLatitude"), path});
        return tool.waitForFinished(60000) ? tool.readAllStandardOutput().trimmed() : QByteArray("<no answer>");
    };
    // The photo with its position is made once for all rows (its tools
    // take most of a row's time), then written afresh for each.
    static QHash<bool, QByteArray> made;
    if (!made.contains(heic)) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        if (heic) {
            const QString png = dir.filePath(QStringLiteral("photo.png"));
            QVERIFY(image.save(png));
            QCOMPARE(QProcess::execute(QStringLiteral("heif-enc"), {png, QStringLiteral("-o"), source}), 0);
        } else {
            QVERIFY(image.save(source, "JPEG"));
        }
        QCOMPARE(QProcess::execute(QStringLiteral("exiftool"),
                                   {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                    QStringLiteral("-GPSLatitude=48.5"), QStringLiteral("-GPSLatitudeRef=N"), source}),
                 0);
        QVERIFY(!gpsOf(source).isEmpty());
        made.insert(heic, readFile(source));
    } else {
        QVERIFY(writeFile(source, made.value(heic)));
    }
    const QByteArray bytes = readFile(source);
    const QString placed = dst + QStringLiteral("/2020/01/") + name;
    Options options = realRun(false);
    options.stripGPS = strip;
    options.convertHEICToJPEG = heic;
    options.computeHashForDuplicates = hashed;

    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        if (KilledWhileRewriting::Moment(moment) == KilledWhileRewriting::Moment::none) {
            // Writes part of its new file, then the run is killed (and the
            // tool with it).
            overrideExifToolCommand(ExifToolCommand{
                QStringLiteral("/usr/bin/perl"),
                {QStringLiteral("-e"), QStringLiteral("$| = 1; print 'half'; kill 'KILL', getppid(); sleep 5;"),
                 QStringLiteral("--")}});
        }
        KilledWhileRewriting killer(KilledWhileRewriting::Moment(moment), temporary, refused);
        ScopedFileOperations installed(killer);
        OrganizerEngine engine;
        RunContext run(EngineTestAccess::link(engine), {card}, dst, options, {});
        RunLoopState state;
        setUpJournaledRun(state, card, dst, false);
        DecisionResult decision;
        decision.isStrongDate = true;
        decision.dateUsed = QDateTime(QDate(2020, 1, 15), QTime(12, 0));
        decision.finalDest = placed;
        performFileAction(run, state, TaggedFile{source, card}, decision);
        ::_exit(1); // never killed: the moment never came
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2((WIFEXITED(status) && WEXITSTATUS(status) == KilledWhileRewriting::killedStatus)
                 || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL),
             "the run was not killed at the chosen moment");
    // Whatever the moment, no name in the library ever held the photo with
    // its position: the copy was finished while it was private.
    const QMap<QString, QByteArray> left = photosBelow(dst);
    for (auto it = left.cbegin(); strip && it != left.cend(); ++it) {
        if (!it.key().endsWith(partialSuffix))
            QVERIFY2(gpsOf(dst + QLatin1Char('/') + it.key()).isEmpty(), qPrintable(it.key()));
    }

    OrganizerEngine engine;
    if (then != QLatin1String("undo")) {
        options.resumeFromManifest = then == QLatin1String("resume");
        QVERIFY(runToEnd(engine, {card}, dst, options, 120000));
        const QStringList log = logOf(engine);
        const QMap<QString, QByteArray> photos = photosBelow(dst);
        QVERIFY2(photos.size() == 1, qPrintable(photos.keys().join(QStringLiteral(", ")) + '\n' + log.join('\n')));
        QCOMPARE(photos.firstKey(), QStringLiteral("2020/01/IMG_20200115_120000.jpg"));
        QVERIFY2(gpsOf(dst + QLatin1Char('/') + photos.firstKey()).isEmpty() || !strip, qPrintable(log.join('\n')));
        QCOMPARE(engine.statusText(), QStringLiteral("Done"));
    }
    QVERIFY2(partialFiles(dst).isEmpty() || then == QLatin1String("undo"), qPrintable(partialFiles(dst).join('\n')));
    // Every run of the destination undone: nothing of them stays. A run
    // killed before it placed its copy left no run to undo: what it left
    // goes as the undo sheet and "undo --dest" make it go then.
    bool undone = false;
    for (const UndoManifest &manifest : loadUndoManifests(dst)) {
        if (manifest.undoneAt)
            continue;
        undone = true;
        const QString summary = undoToEnd(engine, manifest);
        QVERIFY2(summary.contains(QStringLiteral("skipped: 0")) && summary.contains(QStringLiteral("failed: 0")),
                 qPrintable(summary + '\n' + logOf(engine).join('\n')));
    }
    if (!undone)
        settleKilledLeftovers(dst, {});
    QVERIFY2(photosBelow(dst).isEmpty(), qPrintable(QStringList(photosBelow(dst).keys()).join(QStringLiteral(", "))));
    QVERIFY2(partialFiles(dst).isEmpty(), qPrintable(partialFiles(dst).join('\n')));
    QVERIFY(journalNames(dst).isEmpty());
    QCOMPARE(readFile(source), bytes);
}

// A copy placed by a copy into its final name (a volume that refuses the
// no-replace rename) whose strip wrote its new file and then gave up (the
// copy changed meanwhile: the new file is removed again) when the run is
// killed. The name's record of that placement is no sign that the strip's
// file took the name: the strip stays due and the copy unfinished.
void PlacementTest::stripGivenUpOnACopyCopiedIntoItsNameStaysDue()
{
    QTemporaryDir dir;
    const QString card = dir.filePath(QStringLiteral("card"));
    const QString dst = dir.filePath(QStringLiteral("library"));
    const QString source = card + QStringLiteral("/IMG_20200115_120000.jpg");
    const QString copy = dst + QStringLiteral("/2020/01/IMG_20200115_120000.jpg");
    const QByteArray bytes = distinctPhotoBytes(QStringLiteral("with GPS"));
    QVERIFY(writeFile(source, bytes));
    QVERIFY(QDir().mkpath(parentPath(copy)));
    std::unique_ptr<RunJournal> journal = leftJournal(card, dst);
    QVERIFY(journal);
    const UndoEntry entry = EngineTest::undoEntry(UndoEntry::OpType::copy, source, copy, sha256OfFile(source),
                                                  QDateTime::currentDateTimeUtc());
    // Placed by a copy into its name.
    const QString placing = temporaryPathFor(copy);
    QVERIFY(journal->noteTemporary(placing));
    QVERIFY(writeFile(placing, bytes));
    QVERIFY(journal->notePlacing(entry, placing, *diskIdentityOf(placing)));
    QVERIFY(journal->noteClaiming(copy, placing));
    QVERIFY(writeFile(copy, bytes));
    QVERIFY(journal->noteClaimed(copy, *diskIdentityOf(copy)));
    QVERIFY(QFile::remove(placing));
    QVERIFY(journal->addEntry(entry));
    // Its strip: the new file written and recorded, then removed again.
    const DiskIdentity placed = *diskIdentityOf(copy);
    QVERIFY(journal->noteStripDue(copy, placed));
    const QString stripped = temporaryPathFor(copy);
    QVERIFY(journal->noteTemporary(stripped));
    QVERIFY(writeFile(stripped, "stripped"));
    UndoEntry rewritten;
    rewritten.modified = QDateTime::currentDateTimeUtc();
    QVERIFY(journal->noteRewriting(copy, placed, copy, stripped, *diskIdentityOf(stripped),
                                   sha256OfFile(stripped), rewritten));
    QVERIFY(QFile::remove(stripped));
    QVERIFY(journal->flush());

    const std::optional<JournalContents> read = readJournal(journal->path());
    QVERIFY(read);
    QCOMPARE(read->manifest.entries.size(), 1);
    const UndoEntry &recorded = read->manifest.entries.first();
    QCOMPARE(recorded.destination, copy);
    QVERIFY(recorded.stripDue);
    QCOMPARE(recorded.sha256, sha256OfFile(source));
    QCOMPARE(read->unfinishedCopies.size(), 1);
    QCOMPARE(read->unfinishedCopies.first().path, copy);
}

void PlacementTest::dryRunNamesWhereTheRunPlaces_data()
{
    QTest::addColumn<int>("policy");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("name"); // the file name the real run takes
    QTest::newRow("rename") << int(ConflictPolicy::rename) << "COPY" << "IMG_20200115_120000 (2).jpg";
    QTest::newRow("skip") << int(ConflictPolicy::skip) << "SKIP (exists)" << "IMG_20200115_120000.jpg";
    QTest::newRow("overwrite") << int(ConflictPolicy::overwrite) << "COPY" << "IMG_20200115_120000.jpg";
}

// With the name taken by another file (and its first numbered variant
// too), the dry run's row names where the real run then puts the photo
// under each policy.
void PlacementTest::dryRunNamesWhereTheRunPlaces()
{
    QFETCH(int, policy);
    QFETCH(QString, action);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    const QString dst = dir.filePath(QStringLiteral("dst"));
    const QString folder = dst + QStringLiteral("/2020/01/");
    QVERIFY(writeFile(src + QStringLiteral("/IMG_20200115_120000.jpg"), distinctPhotoBytes(QStringLiteral("new"))));
    QVERIFY(writeFile(folder + QStringLiteral("IMG_20200115_120000.jpg"), "another photo"));
    QVERIFY(writeFile(folder + QStringLiteral("IMG_20200115_120000 (1).jpg"), "yet another photo"));

    Options options = realRun(false, ConflictPolicy(policy));
    options.dryRun = true;
    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {src}, dst, options));
    QCOMPARE(engine.previewRows().size(), 1);
    const PlanRow planned = engine.previewRows().first();
    QCOMPARE(planned.action, action + QStringLiteral("->") + folder + name);

    options.dryRun = false;
    QVERIFY(runToEnd(engine, {src}, dst, options));
    if (ConflictPolicy(policy) == ConflictPolicy::skip)
        QCOMPARE(readFile(folder + name), QByteArray("another photo"));
    else
        QCOMPARE(readFile(folder + name), distinctPhotoBytes(QStringLiteral("new")));
    QCOMPARE(engine.previewRows().first().destination, planned.destination);
}

// ---- Two runs over one source ----------------------------------------------------

void PlacementTest::sourceMovedByAnotherRun_data()
{
    using Moment = AnotherRunMoves::Moment;
    QTest::addColumn<bool>("twin");
    QTest::addColumn<int>("moment");
    QTest::newRow("the other run's copy stands under the planned name") << true << int(Moment::folderFlushed);
    QTest::newRow("no other copy to be seen") << false << int(Moment::folderFlushed);
    QTest::newRow("taken after the move's record, the other copy under the planned name")
        << true << int(Moment::moveRecorded);
    QTest::newRow("taken after the move's record, no other copy") << false << int(Moment::moveRecorded);
}

// Another run (or a program that takes each file once its copy appears)
// moves the source away while this one moves it, before the run looks at
// the source or between its record of the move and its last look: said so;
// the second copy goes when the other run's copy holds the same bytes under
// the planned name, else it stays as the photo's copy and is recorded as
// moved, in the manifest and in the journal alike.
void PlacementTest::sourceMovedByAnotherRun()
{
    QFETCH(bool, twin);
    QFETCH(int, moment);
    Options options;
    options.moveOriginalsWhenReliable = true;
    Placing placing(options, true);
    const QString source = placing.src + QStringLiteral("/IMG_1.jpg");
    const QString planned = placing.dst + QStringLiteral("/2020/01/IMG_1.jpg");
    const QString numbered = placing.dst + QStringLiteral("/2020/01/IMG_1 (1).jpg");
    const QByteArray bytes = distinctPhotoBytes(QStringLiteral("one"));
    QVERIFY(writeFile(source, bytes));

    AnotherRunMoves other(source, planned, twin ? std::optional(bytes) : std::nullopt,
                          AnotherRunMoves::Moment(moment));
    {
        ScopedFileOperations installed(other);
        placing.perform(source, placing.decisionFor(planned));
    }
    QVERIFY(placing.state.journal->flush());
    const std::optional<JournalContents> journal = readJournal(placing.state.journal->path());
    QVERIFY(journal);
    const QStringList lines = placing.lines();
    QCOMPARE(lines, QStringList{QStringLiteral("⏭ Moved by another run: IMG_1.jpg")});
    QVERIFY(!QFile::exists(source));
    QCOMPARE(readFile(planned), bytes);
    QVERIFY(!QFile::exists(numbered));
    for (const QList<UndoEntry> &entries : {placing.state.manifest.entries, journal->manifest.entries}) {
        if (twin) {
            QVERIFY(entries.isEmpty());
        } else {
            QCOMPARE(entries.size(), 1);
            QCOMPARE(entries.first().op, UndoEntry::OpType::move);
            QCOMPARE(entries.first().destination, planned);
        }
    }
}

QTEST_GUILESS_MAIN(PlacementTest)
#include "tst_placement.moc"
