// Whole runs and undos in the situations where a photo used to be lost: a
// destination reached through a link, a case-blind destination, files under
// temporary names, copies that fail their check, cancelled and killed runs,
// duplicate actions, sources that change while they are moved, and the
// run's own files lying among the sources.

#include "CaseBlindFileOperations.h"
#include "EngineTestSupport.h"
#include "FileHash.h"
#include "FileOperations.h"
#include "OrganizerEngine.h"
#include "RunJournal.h"
#include "TestFiles.h"
#include "UndoManifestFiles.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFuture>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

using EngineTest::linesStartingWith;
using EngineTest::runToEnd;

namespace {

QByteArray digestOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// How many regular files below the roots hold each digest (links are not
// followed, so a file reached twice counts once).
QHash<QByteArray, int> digestCounts(const QStringList &roots)
{
    QHash<QByteArray, int> counts;
    for (const QString &root : roots) {
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (it.fileInfo().isSymLink())
                continue;
            ++counts[digestOf(readFile(path))];
        }
    }
    return counts;
}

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

QString undoToEnd(OrganizerEngine &engine, const UndoManifest &manifest)
{
    QFuture<QString> future = engine.undoRun(manifest);
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 30000))
        return QStringLiteral("<timeout>");
    return future.result();
}

QStringList logOf(OrganizerEngine &engine)
{
    engine.flushLog();
    return engine.logLines();
}

// Cancels the engine's run once `after` files have been put under their
// final names.
class CancellingOperations : public FileOperations
{
public:
    CancellingOperations(OrganizerEngine &engine, int after) : m_engine(&engine), m_after(after) {}
    int renameNoReplace(const QString &from, const QString &to) override
    {
        const int error = FileOperations::renameNoReplace(from, to);
        if (error == 0 && from.endsWith(partialSuffix) && ++m_placed == m_after)
            QMetaObject::invokeMethod(m_engine, [engine = m_engine] { engine->cancelRun(); }, Qt::QueuedConnection);
        return error;
    }

private:
    OrganizerEngine *m_engine;
    int m_after;
    std::atomic<int> m_placed{0};
};

// Appends to `source` once, at a chosen moment of its move: when its copy is
// flushed (the source grows while it is copied) or when the copy's folder
// "2020/01" is flushed (it changes after the copy was placed).
class GrowingSource : public FileOperations
{
public:
    enum class Moment { copyFlushed, folderFlushed };
    GrowingSource(QString source, Moment moment) : m_source(std::move(source)), m_moment(moment) {}

    int openFolder(const QString &path, int &fd) override
    {
        const int error = FileOperations::openFolder(path, fd);
        if (error == 0 && path.endsWith(QLatin1String("/2020/01")))
            m_folderFd = fd;
        return error;
    }
    int createExclusive(const QString &path, mode_t mode, int &fd) override
    {
        const int error = FileOperations::createExclusive(path, mode, fd);
        if (error == 0 && path.endsWith(partialSuffix))
            m_copyFd = fd;
        return error;
    }
    int sync(int fd) override
    {
        const int watched = m_moment == Moment::folderFlushed ? m_folderFd : m_copyFd;
        if (!m_done && fd == watched) {
            m_done = true;
            QFile file(m_source);
            if (file.open(QIODevice::Append))
                file.write(QByteArray(5000, 'g'));
        }
        return FileOperations::sync(fd);
    }

private:
    QString m_source;
    Moment m_moment;
    int m_folderFd = -1;
    int m_copyFd = -1;
    bool m_done = false;
};

// Makes the run's undo manifest impossible to replace (a folder takes its
// name) at the moment the duplicate action first moves or removes a file
// that the run placed in `dest`.
class ManifestBlockedAtDuplicateAction : public FileOperations
{
public:
    explicit ManifestBlockedAtDuplicateAction(QString dest) : m_dest(std::move(dest)) {}

    int renameNoReplace(const QString &from, const QString &to) override
    {
        const int error = FileOperations::renameNoReplace(from, to);
        blockOnce(from);
        return error;
    }
    int removeFile(const QString &path) override
    {
        const int error = FileOperations::removeFile(path);
        blockOnce(path);
        return error;
    }
    bool blocked() const { return m_blocked; }

private:
    void blockOnce(const QString &placed)
    {
        // Photos only: the run's own manifest is put in place through the
        // same operations.
        if (m_blocked || placed.endsWith(partialSuffix) || !placed.startsWith(m_dest + QLatin1Char('/'))
            || QFileInfo(placed).fileName().startsWith(QLatin1String("_brindell_undo_")))
            return;
        QDir dest(m_dest);
        for (const QString &name : dest.entryList({QStringLiteral("_brindell_undo_*.json")}, QDir::Files)) {
            m_blocked = dest.remove(name) && dest.mkdir(name);
            return;
        }
    }

    const QString m_dest;
    bool m_blocked = false;
};

// Another program (a second sorter, a sync client) that takes each photo
// from `source` as soon as its copy appears under its name anywhere below
// `dest`: it watches the destination's folders with inotify, on a thread of
// its own, and removes the source file of the same name.
class SourceTaker
{
public:
    SourceTaker(QString source, const QString &dest) : m_source(std::move(source))
    {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        watch(dest);
        m_thread = std::thread([this] { takeUntilStopped(); });
    }
    ~SourceTaker() { stop(); }
    SourceTaker(const SourceTaker &) = delete;
    SourceTaker &operator=(const SourceTaker &) = delete;

    bool watching() const { return m_fd >= 0; }
    // Stops watching; returns how many sources it took.
    int stop()
    {
        if (m_thread.joinable()) {
            m_stop.store(true);
            m_thread.join();
        }
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        return m_taken;
    }

private:
    void watch(const QString &folder)
    {
        const int wd = ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(),
                                           IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
        if (wd < 0)
            return;
        m_folders.insert(wd, folder);
        // What came into the folder before the watch.
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QFileInfo &entry : entries) {
            if (entry.isDir() && !entry.isSymLink())
                watch(entry.filePath());
            else
                take(entry.fileName());
        }
    }
    void take(const QString &name)
    {
        if (name.endsWith(partialSuffix) || name.startsWith(QLatin1Char('_')))
            return;
        if (::unlink(QFile::encodeName(m_source + QLatin1Char('/') + name).constData()) == 0)
            ++m_taken;
    }
    void takeUntilStopped()
    {
        alignas(struct inotify_event) char buffer[16384];
        while (!m_stop.load()) {
            struct pollfd ready = {m_fd, POLLIN, 0};
            if (::poll(&ready, 1, 10) <= 0)
                continue;
            const ssize_t size = ::read(m_fd, buffer, sizeof buffer);
            for (ssize_t at = 0; at < size;) {
                const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
                at += ssize_t(sizeof(struct inotify_event) + event->len);
                if (event->len == 0 || !m_folders.contains(event->wd))
                    continue;
                const QString name = QFile::decodeName(event->name);
                if (event->mask & IN_ISDIR)
                    watch(m_folders.value(event->wd) + QLatin1Char('/') + name);
                else
                    take(name);
            }
        }
    }

    const QString m_source;
    int m_fd = -1;
    QHash<int, QString> m_folders;
    int m_taken = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Two photos whose names differ only in letter case, in two source folders
// below `base`.
struct CaseTwins {
    QString a;
    QString b;
    QByteArray first = distinctPhotoBytes(QStringLiteral("first"), 5000);
    QByteArray second = distinctPhotoBytes(QStringLiteral("second"), 7000);

    explicit CaseTwins(const QTemporaryDir &base)
        : a(base.filePath(QStringLiteral("a"))), b(base.filePath(QStringLiteral("b")))
    {
    }
    bool write() const
    {
        return writeFile(a + QStringLiteral("/IMG_20200115_120000.JPG"), first)
            && writeFile(b + QStringLiteral("/img_20200115_120000.jpg"), second);
    }
    // Each photo stands exactly once in `dest`.
    void verifyBothIn(const QString &dest) const
    {
        const QHash<QByteArray, int> inDest = digestCounts({dest});
        QCOMPARE(inDest.value(digestOf(first)), 1);
        QCOMPARE(inDest.value(digestOf(second)), 1);
    }
};

} // namespace

class RunSafetyTest : public QObject
{
    Q_OBJECT

private slots:
    void linkedDestinationNeverReplacesASourcePhoto_data();
    void linkedDestinationNeverReplacesASourcePhoto();
    void caseBlindDestinationKeepsBothPhotos_data();
    void caseBlindDestinationKeepsBothPhotos();
    void fatVolumeKeepsBothPhotos_data();
    void fatVolumeKeepsBothPhotos();
    void filesUnderTemporaryNamesAreKept();
    void cancelledMoveRunCanBeUndone();
    void journalOfARunThatDidNotFinish();
    void duplicateActionsAreUndone_data();
    void duplicateActionsAreUndone();
    void sourceThatChangesIsNeverRemoved_data();
    void sourceThatChangesIsNeverRemoved();
    void copyOfASourceBeingWrittenIsNeverPlaced_data();
    void copyOfASourceBeingWrittenIsNeverPlaced();
    void sourcesTakenAsTheirCopiesAppearAreRecorded();
    void runOwnFilesAreNeverSorted();
    void probesLeftByAKilledRunAreSwept();
    void convertedJpegIsNeverReplaced_data();
    void convertedJpegIsNeverReplaced();
};

void RunSafetyTest::linkedDestinationNeverReplacesASourcePhoto_data()
{
    QTest::addColumn<bool>("move");
    QTest::newRow("copy") << false;
    QTest::newRow("move") << true;
}

// The library is a source and, through a link, the destination lies inside
// it: a same-named photo from another folder must not replace the
// library's. (A destination that is the source folder itself is refused.)
void RunSafetyTest::linkedDestinationNeverReplacesASourcePhoto()
{
    QFETCH(bool, move);
    QTemporaryDir base;
    const QString lib = base.filePath(QStringLiteral("lib"));
    const QString in = base.filePath(QStringLiteral("in"));
    const QString link = base.filePath(QStringLiteral("link"));
    const QByteArray kept = distinctPhotoBytes(QStringLiteral("library photo"));
    const QByteArray incoming = distinctPhotoBytes(QStringLiteral("incoming photo"));
    QVERIFY(writeFile(lib + QStringLiteral("/sorted/2020/01/IMG_20200115_120000.jpg"), kept));
    QVERIFY(writeFile(in + QStringLiteral("/IMG_20200115_120000.jpg"), incoming));
    for (int i = 0; i < 30; ++i)
        QVERIFY(writeFile(in + QStringLiteral("/f%1/IMG_202103%2_120000.jpg").arg(i).arg(10 + i % 18),
                          distinctPhotoBytes(QStringLiteral("filler %1").arg(i))));
    QVERIFY(QFile::link(lib + QStringLiteral("/sorted"), link));

    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {in, lib}, link, realRun(move, ConflictPolicy::overwrite)));
    const QHash<QByteArray, int> counts = digestCounts({lib, in});
    QVERIFY2(counts.value(digestOf(kept)) >= 1, "the library's photo was replaced");
    QVERIFY2(counts.value(digestOf(incoming)) >= 1, "the incoming photo was lost");
    QVERIFY(!linesStartingWith(logOf(engine), QStringLiteral("⚠ Not overwriting a file in a source folder: ")).isEmpty());
}

void RunSafetyTest::caseBlindDestinationKeepsBothPhotos_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<ConflictPolicy>("policy");
    for (const bool move : {false, true}) {
        for (const ConflictPolicy policy : {ConflictPolicy::overwrite, ConflictPolicy::rename, ConflictPolicy::skip})
            QTest::addRow("%s, %s", move ? "move" : "copy", qPrintable(textValue(policy))) << move << policy;
    }
}

// Two photos whose names differ only in case, sorted onto a volume that
// does not tell such names apart: both must arrive, under two names.
void RunSafetyTest::caseBlindDestinationKeepsBothPhotos()
{
    QFETCH(bool, move);
    QFETCH(ConflictPolicy, policy);
    QTemporaryDir base;
    const QString dest = base.filePath(QStringLiteral("card"));
    const CaseTwins twins(base);
    QVERIFY(twins.write());
    QVERIFY(QDir().mkpath(dest));

    CaseBlindFileOperations operations(dest);
    {
        ScopedFileOperations installed(operations);
        OrganizerEngine engine;
        QVERIFY(runToEnd(engine, {twins.a, twins.b}, dest, realRun(move, policy)));
    }
    // Both arrive under names of their own, whatever the policy: they never
    // met a file that was there before the run.
    twins.verifyBothIn(dest);
}

void RunSafetyTest::fatVolumeKeepsBothPhotos_data()
{
    caseBlindDestinationKeepsBothPhotos_data();
}

// The same on a real FAT file system, mounted from an image in user space.
void RunSafetyTest::fatVolumeKeepsBothPhotos()
{
    QFETCH(bool, move);
    QFETCH(ConflictPolicy, policy);
    const QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.vfat"), {QStringLiteral("/usr/sbin"),
                                                                                      QStringLiteral("/sbin")});
    const QString fuse = QStandardPaths::findExecutable(QStringLiteral("fusefat"));
    if (::geteuid() != 0 || mkfs.isEmpty() || fuse.isEmpty() || !QFileInfo::exists(QStringLiteral("/dev/fuse")))
        QSKIP("a FAT volume needs root, mkfs.vfat (dosfstools), fusefat and /dev/fuse");
    QTemporaryDir base;
    const QString image = base.filePath(QStringLiteral("card.img"));
    const QString dest = base.filePath(QStringLiteral("card"));
    QVERIFY(QDir().mkpath(dest));
    {
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(16 * 1024 * 1024));
    }
    QCOMPARE(QProcess::execute(mkfs, {QStringLiteral("-n"), QStringLiteral("CARD"), image}), 0);
    if (QProcess::execute(fuse, {QStringLiteral("-o"), QStringLiteral("rw+"), image, dest}) != 0)
        QSKIP("the FAT image could not be mounted here");
    struct Unmount {
        QString path;
        ~Unmount()
        {
            // A volume still busy for a moment is detached lazily, never left mounted.
            if (QProcess::execute(QStringLiteral("fusermount"), {QStringLiteral("-u"), path}) != 0)
                QProcess::execute(QStringLiteral("fusermount"), {QStringLiteral("-u"), QStringLiteral("-z"), path});
        }
    } unmount{dest};

    const CaseTwins twins(base);
    QVERIFY(twins.write());
    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {twins.a, twins.b}, dest, realRun(move, policy), 60000));
    twins.verifyBothIn(dest);
}

// A file whose name ends like a temporary copy, in the destination or among
// the sources, is nobody's temporary copy: it stays.
void RunSafetyTest::filesUnderTemporaryNamesAreKept()
{
    QTemporaryDir base;
    const QString in = base.filePath(QStringLiteral("in"));
    const QString dest = base.filePath(QStringLiteral("out"));
    const QByteArray shot = distinctPhotoBytes(QStringLiteral("shot"));
    const QByteArray inSource = distinctPhotoBytes(QStringLiteral("user file among the sources"));
    const QByteArray inDest = distinctPhotoBytes(QStringLiteral("user file in the destination"));
    QVERIFY(writeFile(in + QStringLiteral("/IMG_20200115_120000.jpg"), shot));
    QVERIFY(writeFile(in + QStringLiteral("/IMG_20200115_120000.jpg.__partial"), inSource));
    QVERIFY(writeFile(dest + QStringLiteral("/2020/01/IMG_20200115_120000.jpg.__partial"), inDest));

    Options options = realRun(true);
    options.includeOther = true;
    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {in}, dest, options));
    QCOMPARE(readFile(dest + QStringLiteral("/2020/01/IMG_20200115_120000.jpg")), shot);
    QCOMPARE(readFile(in + QStringLiteral("/IMG_20200115_120000.jpg.__partial")), inSource);
    QCOMPARE(readFile(dest + QStringLiteral("/2020/01/IMG_20200115_120000.jpg.__partial")), inDest);
}

// A move run cancelled half-way leaves the manifest of what it moved, and
// its undo brings every moved photo back.
void RunSafetyTest::cancelledMoveRunCanBeUndone()
{
    QTemporaryDir base;
    const QString in = base.filePath(QStringLiteral("in"));
    const QString dest = base.filePath(QStringLiteral("out"));
    QHash<QString, QByteArray> originals;
    for (int i = 0; i < 12; ++i) {
        const QString path = in + QStringLiteral("/IMG_202001%1_120000.jpg").arg(10 + i);
        originals.insert(path, distinctPhotoBytes(path));
        QVERIFY(writeFile(path, originals.value(path)));
    }
    OrganizerEngine engine;
    CancellingOperations operations(engine, 4);
    {
        ScopedFileOperations installed(operations);
        QVERIFY(runToEnd(engine, {in}, dest, realRun(true)));
    }
    const QStringList log = logOf(engine);
    QVERIFY(log.contains(QStringLiteral("Cancelled before post-processing.")));
    const qsizetype moved = linesStartingWith(log, QStringLiteral("✓ Moved: ")).size();
    QVERIFY(moved >= 4 && moved < 12);
    const std::optional<UndoManifest> manifest = loadNewestUndoManifest(dest);
    QVERIFY(manifest.has_value());
    QCOMPARE(manifest->entries.size(), moved);
    QVERIFY(journalNames(dest).isEmpty());

    QVERIFY(undoToEnd(engine, *manifest).startsWith(QStringLiteral("Undo complete — reversed: %1 ").arg(moved)));
    for (auto it = originals.cbegin(); it != originals.cend(); ++it)
        QCOMPARE(readFile(it.key()), it.value());
}

// A run killed half-way leaves its journal: undo and resume read it (but not
// the journal of a run still going), and the next run writes its manifest
// and removes the temporary copies it announced.
void RunSafetyTest::journalOfARunThatDidNotFinish()
{
    QTemporaryDir base;
    const QString dest = base.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(dest));
    UndoManifest header;
    header.runID = QStringLiteral("2024-05-01T10:00:00");
    header.sourceRoot = base.filePath(QStringLiteral("in"));
    header.destRoot = dest;
    const auto entry = [&](const QString &name) {
        UndoEntry made;
        made.op = UndoEntry::OpType::move;
        made.source = base.filePath(QStringLiteral("in/") + name);
        made.destination = dest + QStringLiteral("/2024/") + name;
        made.timestamp = QDateTime::currentDateTimeUtc();
        return made;
    };
    const QString temporary = dest + QStringLiteral("/2024/c.jpg.99-1.__partial");
    QVERIFY(writeFile(temporary, "half a copy"));
    QString journalPath;
    {
        std::unique_ptr<RunJournal> journal = RunJournal::create(dest, header);
        QVERIFY(journal);
        journalPath = journal->path();
        journal->addEntry(entry(QStringLiteral("a.jpg")));
        journal->addEntry(entry(QStringLiteral("b.jpg")));
        journal->noteRelocated(dest + QStringLiteral("/2024/b.jpg"), dest + QStringLiteral("/_Duplicates/b.jpg"));
        journal->addEntry(entry(QStringLiteral("d.jpg")));
        journal->noteDropped(dest + QStringLiteral("/2024/d.jpg"));
        journal->noteTemporary(temporary);
        // While the run holds it, it is nobody's to read.
        QVERIFY(loadUndoManifests(dest).isEmpty());
        recoverJournals(dest, {});
        QVERIFY(QFileInfo::exists(journalPath));
        QVERIFY(QFileInfo::exists(temporary));
    } // killed: the journal stays behind, unfinished
    {
        QFile file(journalPath); // a last line cut short by the kill
        QVERIFY(file.open(QIODevice::Append) && file.write("{\"entry\":{\"op\":\"mo") > 0);
    }

    const std::optional<UndoManifest> read = loadNewestUndoManifest(dest);
    QVERIFY(read.has_value());
    QCOMPARE(read->runID, header.runID);
    QCOMPARE(read->entries.size(), 2);
    QCOMPARE(read->entries.at(0).destination, dest + QStringLiteral("/2024/a.jpg"));
    QCOMPARE(read->entries.at(1).destination, dest + QStringLiteral("/_Duplicates/b.jpg"));

    QStringList lines;
    recoverJournals(dest, [&lines](const QString &line) { lines.append(line); });
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.first(), QStringLiteral("Temporary copy of an interrupted run removed: ") + temporary);
    QVERIFY(lines.last().startsWith(QStringLiteral("Undo manifest of an interrupted run saved: _brindell_undo_")));
    QVERIFY(!QFileInfo::exists(journalPath));
    QVERIFY(!QFileInfo::exists(temporary));
    const QList<UndoManifest> manifests = loadUndoManifests(dest);
    QCOMPARE(manifests.size(), 1);
    QCOMPARE(manifests.first().entries.size(), 2);
}

void RunSafetyTest::duplicateActionsAreUndone_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<DuplicateAction>("action");
    QTest::addColumn<bool>("manifestBlocked");
    QTest::newRow("move, skip duplicate") << true << DuplicateAction::skip << false;
    QTest::newRow("move, move to _Duplicates") << true << DuplicateAction::moveToBin << false;
    QTest::newRow("copy, skip duplicate") << false << DuplicateAction::skip << false;
    QTest::newRow("copy, move to _Duplicates") << false << DuplicateAction::moveToBin << false;
    QTest::newRow("move, skip duplicate, manifest not updatable") << true << DuplicateAction::skip << true;
    QTest::newRow("move, move to _Duplicates, manifest not updatable")
        << true << DuplicateAction::moveToBin << true;
}

// Two identical photos: whatever the duplicate action did, the undo of the
// run brings both back to their sources and leaves no copy behind, also when
// the manifest could not be updated after the action (the run's journal
// then stands in for it).
void RunSafetyTest::duplicateActionsAreUndone()
{
    QFETCH(bool, move);
    QFETCH(DuplicateAction, action);
    QFETCH(bool, manifestBlocked);
    QTemporaryDir base;
    const QString in = base.filePath(QStringLiteral("in"));
    const QString dest = base.filePath(QStringLiteral("out"));
    const QByteArray same = distinctPhotoBytes(QStringLiteral("the same photo twice"));
    const QString older = in + QStringLiteral("/a/IMG_20200115_120000.jpg");
    const QString newer = in + QStringLiteral("/b/IMG_20210115_120000.jpg");
    QVERIFY(writeFile(older, same));
    QVERIFY(writeFile(newer, same));
    Options options = realRun(move);
    options.duplicateAction = action;
    OrganizerEngine engine;
    {
        ManifestBlockedAtDuplicateAction blocking(dest);
        std::optional<ScopedFileOperations> installed;
        if (manifestBlocked)
            installed.emplace(blocking);
        QVERIFY(runToEnd(engine, {in}, dest, options));
        QCOMPARE(blocking.blocked(), manifestBlocked);
    }
    if (move && action == DuplicateAction::skip) {
        // The duplicate went back where it came from.
        QCOMPARE(readFile(newer), same);
        QVERIFY(!linesStartingWith(logOf(engine), QStringLiteral("♻ Returned duplicate to its source: ")).isEmpty());
    }

    const std::optional<UndoManifest> manifest = loadNewestUndoManifest(dest);
    QVERIFY(manifest.has_value());
    const QString summary = undoToEnd(engine, *manifest);
    QVERIFY2(summary.endsWith(QStringLiteral("skipped: 0  failed: 0")), qPrintable(summary));
    QCOMPARE(readFile(older), same);
    QCOMPARE(readFile(newer), same);
    QCOMPARE(digestCounts({dest}).value(digestOf(same)), 0);
    if (manifestBlocked)
        QVERIFY(!linesStartingWith(logOf(engine), QStringLiteral("✗ Could not update undo manifest ")).isEmpty());
}

void RunSafetyTest::sourceThatChangesIsNeverRemoved_data()
{
    QTest::addColumn<bool>("verify");
    QTest::addColumn<bool>("afterPlacing");
    QTest::newRow("grows while copied, no verification") << false << false;
    QTest::newRow("grows while copied, verification") << true << false;
    QTest::newRow("changes after its copy was placed") << false << true;
}

// A file still being written is never moved away half-read: the source
// stays with every byte, whether or not the copy is verified.
void RunSafetyTest::sourceThatChangesIsNeverRemoved()
{
    QFETCH(bool, verify);
    QFETCH(bool, afterPlacing);
    QTemporaryDir base;
    const QString in = base.filePath(QStringLiteral("in"));
    const QString dest = base.filePath(QStringLiteral("out"));
    const QString source = in + QStringLiteral("/VID_20200115_120000.mp4");
    const QByteArray start = distinctPhotoBytes(QStringLiteral("recording"), 350000);
    QVERIFY(writeFile(source, start));
    Options options = realRun(true);
    options.verifyAfterCopy = verify;
    options.computeHashForDuplicates = false;
    GrowingSource operations(source, afterPlacing ? GrowingSource::Moment::folderFlushed
                                                  : GrowingSource::Moment::copyFlushed);
    OrganizerEngine engine;
    {
        ScopedFileOperations installed(operations);
        QVERIFY(runToEnd(engine, {in}, dest, options));
    }
    QCOMPARE(readFile(source), start + QByteArray(5000, 'g'));
    const QStringList log = logOf(engine);
    QCOMPARE(linesStartingWith(log, QStringLiteral("✓ Moved: ")), QStringList());
    const QList<UndoManifest> manifests = loadUndoManifests(dest);
    if (afterPlacing) {
        // The copy of what was there stays, recorded as a copy.
        QCOMPARE(log.filter(QStringLiteral("⚠ Source changed during the move, left in place: ")).size(), 1);
        QCOMPARE(manifests.size(), 1);
        QCOMPARE(manifests.first().entries.size(), 1);
        QCOMPARE(manifests.first().entries.first().op, UndoEntry::OpType::copy);
    } else {
        QVERIFY(manifests.isEmpty());
        QCOMPARE(digestCounts({dest}).value(digestOf(start)), 0);
    }
}

void RunSafetyTest::copyOfASourceBeingWrittenIsNeverPlaced_data()
{
    QTest::addColumn<bool>("verify");
    QTest::newRow("no verification") << false;
    // The digest the check compares with was taken before the copy began.
    QTest::newRow("verification") << true;
}

// Copy mode: a file still being written is not put in place half-copied and
// reported as copied; it fails, and a later run copies it whole.
void RunSafetyTest::copyOfASourceBeingWrittenIsNeverPlaced()
{
    QFETCH(bool, verify);
    QTemporaryDir base;
    const QString in = base.filePath(QStringLiteral("in"));
    const QString dest = base.filePath(QStringLiteral("out"));
    const QString source = in + QStringLiteral("/VID_20200115_120000.mp4");
    const QByteArray start = distinctPhotoBytes(QStringLiteral("recording"), 350000);
    QVERIFY(writeFile(source, start));
    Options options = realRun(false);
    options.verifyAfterCopy = verify;
    GrowingSource operations(source, GrowingSource::Moment::copyFlushed);
    OrganizerEngine engine;
    {
        ScopedFileOperations installed(operations);
        QVERIFY(runToEnd(engine, {in}, dest, options));
    }
    const QStringList log = logOf(engine);
    const QString logText = log.join(QLatin1Char('\n'));
    QVERIFY2(linesStartingWith(log, QStringLiteral("✓ Copied: ")).isEmpty(), qPrintable(logText));
    QVERIFY2(log.contains(QStringLiteral("✗ Copy failed [VID_20200115_120000.mp4]: The source changed while it was "
                                         "copied (domain=Brindell code=3)")),
             qPrintable(logText));
    QCOMPARE(engine.statusText(), QStringLiteral("Done — 1 failed"));
    QCOMPARE(readFile(source), start + QByteArray(5000, 'g'));
    QCOMPARE(digestCounts({dest}).value(digestOf(start)), 0);
    QVERIFY(loadUndoManifests(dest).isEmpty());
}

// A move of 300 photos while another program takes each source as soon as
// its copy appears: whenever it takes one (before the run looks at the
// source, between the run's record of the move and its last look, or after
// the removal), every photo left in the library is in the run's manifest or
// named in a warning, none is lost, and an undo that leaves photos behind
// never says it is complete.
void RunSafetyTest::sourcesTakenAsTheirCopiesAppearAreRecorded()
{
    QTemporaryDir base;
    const QString in = base.filePath(QStringLiteral("in"));
    const QString dest = base.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(dest));
    constexpr int photoCount = 300;
    QSet<QByteArray> digests;
    for (int i = 0; i < photoCount; ++i) {
        const QString name = QStringLiteral("IMG_2020%1%2_12%3%4.jpg")
                                 .arg(1 + i % 3, 2, 10, QLatin1Char('0'))
                                 .arg(10 + i % 17, 2, 10, QLatin1Char('0'))
                                 .arg(i / 60, 2, 10, QLatin1Char('0'))
                                 .arg(i % 60, 2, 10, QLatin1Char('0'));
        const QByteArray bytes = distinctPhotoBytes(name, 2000);
        QVERIFY(writeFile(in + QLatin1Char('/') + name, bytes));
        digests.insert(digestOf(bytes));
    }
    Options options = realRun(true);
    options.computeHashForDuplicates = false;
    OrganizerEngine engine;
    SourceTaker taker(in, dest);
    QVERIFY(taker.watching());
    QVERIFY(runToEnd(engine, {in}, dest, options));
    const int taken = taker.stop();
    qInfo("sources taken by the other program: %d", taken);

    const QStringList log = logOf(engine);
    const QStringList warnings = linesStartingWith(log, QStringLiteral("⚠"));
    const std::optional<UndoManifest> manifest = loadNewestUndoManifest(dest);
    QVERIFY(manifest);
    QSet<QString> recorded;
    for (const UndoEntry &entry : manifest->entries)
        recorded.insert(entry.destination);
    const auto photosIn = [](const QString &root) {
        QStringList photos;
        QDirIterator it(root, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            photos.append(it.next());
        return photos;
    };
    const QStringList library = photosIn(dest);
    for (const QString &photo : library) {
        const bool named = std::any_of(warnings.cbegin(), warnings.cend(), [&](const QString &line) {
            return line.contains(photo) || line.contains(lastPathComponent(photo));
        });
        QVERIFY2(recorded.contains(photo) || named, qPrintable(photo));
    }
    // No photo is lost.
    const QHash<QByteArray, int> afterRun = digestCounts({in, dest});
    for (const QByteArray &digest : std::as_const(digests))
        QVERIFY(afterRun.value(digest) >= 1);

    const QString summary = undoToEnd(engine, *manifest);
    const QStringList left = photosIn(dest);
    QVERIFY2(left.isEmpty() || !summary.startsWith(QStringLiteral("Undo complete")),
             qPrintable(summary + QLatin1Char('\n') + left.join(QLatin1Char('\n'))));
    const QHash<QByteArray, int> afterUndo = digestCounts({in, dest});
    for (const QByteArray &digest : std::as_const(digests))
        QVERIFY(afterUndo.value(digest) >= 1);
}

// Sorting a folder that was a destination before: the manifests, journals,
// reports and temporary copies that runs left there stay where they are.
// A run killed between making its probe of the destination and removing it
// leaves an empty file named after its process; the next run sweeps it
// away, and nothing else that only looks like one.
void RunSafetyTest::probesLeftByAKilledRunAreSwept()
{
    QTemporaryDir base;
    const QString in = base.filePath(QStringLiteral("in"));
    const QString dest = base.filePath(QStringLiteral("out"));
    QVERIFY(writeFile(in + QStringLiteral("/IMG_20200115_120000.jpg"), distinctPhotoBytes(QStringLiteral("shot"))));
    // A process that has ended, as a killed run has.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0)
        ::_exit(0);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    const QString gone = QStringLiteral(".brindell_probe_%1_1_Ab").arg(child);
    const QString live = QStringLiteral(".brindell_probe_%1_9_Ab").arg(::getppid()); // a running process's
    const QString notEmpty = QStringLiteral(".brindell_probe_%1_2_Ab").arg(child);
    const QString notAProbe = QStringLiteral(".brindell_probe_notes.txt");
    QVERIFY(writeFile(dest + QLatin1Char('/') + gone, QByteArray()));
    QVERIFY(writeFile(dest + QLatin1Char('/') + live, QByteArray()));
    QVERIFY(writeFile(dest + QLatin1Char('/') + notEmpty, QByteArrayLiteral("someone's")));
    QVERIFY(writeFile(dest + QLatin1Char('/') + notAProbe, QByteArray()));
    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {in}, dest, realRun(false)));
    QStringList left = QDir(dest).entryList({QStringLiteral(".brindell_probe_*")}, QDir::Files | QDir::Hidden);
    QStringList kept{live, notEmpty, notAProbe};
    left.sort();
    kept.sort();
    QCOMPARE(left, kept);
}

void RunSafetyTest::runOwnFilesAreNeverSorted()
{
    QTemporaryDir base;
    const QString folder = base.filePath(QStringLiteral("library"));
    const QString dest = base.filePath(QStringLiteral("new library"));
    const QStringList own{
        QStringLiteral("_brindell_undo_2024-01-01_000000.json"),
        QStringLiteral("_brindell_journal_2024-01-01_000000_77.jsonl"),
        QStringLiteral("_preview_plan.csv"),
        QStringLiteral("_duplicates_report.csv"),
        QStringLiteral("_near_duplicates_report.csv"),
        QStringLiteral("IMG_20200115_120000.jpg.77-3.__partial"),
    };
    for (const QString &name : own)
        QVERIFY(writeFile(folder + QLatin1Char('/') + name, name.toUtf8()));
    QVERIFY(writeFile(folder + QStringLiteral("/IMG_20200115_120000.jpg"), distinctPhotoBytes(QStringLiteral("shot"))));
    Options options = realRun(true);
    options.includeOther = true;
    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {folder}, dest, options));
    QVERIFY(QFileInfo::exists(dest + QStringLiteral("/2020/01/IMG_20200115_120000.jpg")));
    for (const QString &name : own)
        QVERIFY2(QFileInfo::exists(folder + QLatin1Char('/') + name), qPrintable(name));
}

void RunSafetyTest::convertedJpegIsNeverReplaced_data()
{
    QTest::addColumn<ConflictPolicy>("policy");
    QTest::newRow("overwrite") << ConflictPolicy::overwrite;
    QTest::newRow("skip") << ConflictPolicy::skip;
}

// A HEIC converted to JPEG and a JPEG of the same name in one run: the later
// file is planned beside the converted one, never onto it.
void RunSafetyTest::convertedJpegIsNeverReplaced()
{
    QFETCH(ConflictPolicy, policy);
    if (QStandardPaths::findExecutable(QStringLiteral("heif-enc")).isEmpty())
        QSKIP("heif-enc is not installed");
    QTemporaryDir base;
    const QString in = base.filePath(QStringLiteral("in"));
    const QString dest = base.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(in));
    const QString png = base.filePath(QStringLiteral("in.png"));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QVERIFY(image.save(png));
    QProcess encoder;
    encoder.start(QStringLiteral("heif-enc"), {png, QStringLiteral("-o"), in + QStringLiteral("/IMG_20200115_120000.heic")});
    QVERIFY(encoder.waitForFinished(60000) && encoder.exitCode() == 0);
    const QByteArray jpeg = distinctPhotoBytes(QStringLiteral("a jpeg from another camera"));
    QVERIFY(writeFile(in + QStringLiteral("/IMG_20200115_120000.jpg"), jpeg));

    Options options = realRun(false, policy);
    options.convertHEICToJPEG = true;
    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {in}, dest, options));
    const QStringList jpegs =
        QDir(dest + QStringLiteral("/2020/01")).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    QCOMPARE(jpegs.size(), 2);
    QCOMPARE(digestCounts({dest}).value(digestOf(jpeg)), 1);
}

QTEST_GUILESS_MAIN(RunSafetyTest)
#include "tst_runsafety.moc"
