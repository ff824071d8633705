// The undo's walk as someone who can write in the destination or a source
// sees it: folders swapped for links between the check and the act, volumes
// that refuse no-replace renames and hard links, the destination's locks,
// and what a killed run leaves for the undo to settle.

#include "TestFiles.h"
#include "EngineTestSupport.h"

#include "DestinationLock.h"
#include "FileHash.h"
#include "FileName.h"
#include "FileOperations.h"
#include "RunJournal.h"
#include "UndoManifestFiles.h"
#include "UndoRun.h"

#include <QDirIterator>
#include <QFuture>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace EngineTest;

class UndoWalkTest : public QObject
{
    Q_OBJECT

private slots:
    void folderSwappedForALinkBeforeTheActReachesNothingOutside_data();
    void folderSwappedForALinkBeforeTheActReachesNothingOutside();
    void restoreWorksWithoutNoReplaceRenamesOrHardLinks_data();
    void restoreWorksWithoutNoReplaceRenamesOrHardLinks();
    void failedUndoIsNotCalledComplete();
    void lockOnTheDestinationFolderItselfIsNotObeyed();
    void runsOfThisAccountWaitForEachOther_data();
    void runsOfThisAccountWaitForEachOther();
    void undoSettlesWhatAKilledRunLeft_data();
    void undoSettlesWhatAKilledRunLeft();
    void runKilledAfterItsManifestLeavesNoJournalOnceUndone_data();
    void runKilledAfterItsManifestLeavesNoJournalOnceUndone();
};

namespace {

const auto copyOp = UndoEntry::OpType::copy;
const auto moveOp = UndoEntry::OpType::move;

QString undoToEnd(OrganizerEngine &engine, const UndoManifest &manifest)
{
    QFuture<QString> future = engine.undoRun(manifest);
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 60000))
        return QStringLiteral("<timeout>");
    (void)QTest::qWaitFor([&] { return !engine.isRunning() && !engine.hasActiveJob(); }, 10000);
    return future.result();
}

// Calls `beforeAct` once, just before the first removal or no-replace
// rename of `victim`: the moment between the undo's checks and its act;
// `afterRead` once when a descriptor of `victim` is closed, after it was
// read for its digest.
class SwapBeforeAct : public FileOperations
{
public:
    QString victim;
    std::function<void()> beforeAct;
    std::function<void()> afterRead;
    bool fired = false;

    int openForReading(const QString &path, int &fd) override
    {
        const int error = FileOperations::openForReading(path, fd);
        if (error == 0 && path == victim)
            m_victimFd = fd;
        return error;
    }
    int close(int fd) override
    {
        if (fd == m_victimFd && afterRead && !fired) {
            m_victimFd = -1;
            fired = true;
            afterRead();
        }
        return FileOperations::close(fd);
    }

    int removeFile(const QString &path) override
    {
        fire(path);
        return FileOperations::removeFile(path);
    }
    int renameNoReplace(const QString &from, const QString &to) override
    {
        fire(from);
        return FileOperations::renameNoReplace(from, to);
    }

private:
    void fire(const QString &path)
    {
        if (!fired && beforeAct && path == victim) {
            fired = true;
            beforeAct();
        }
    }
    int m_victimFd = -1;
};

// A volume as some network and FUSE file systems are: no-replace renames
// refused (EINVAL), hard links refused (EPERM) when asked, and (when asked)
// the first rename of `crossing` across volumes.
class NetworkVolumeOperations : public FileOperations
{
public:
    bool refuseLinks = false;
    QString crossing;
    int renamesRefused = 0;
    int linksRefused = 0;

    int renameNoReplace(const QString &from, const QString &/*to*/) override
    {
        if (!crossing.isEmpty() && from == crossing) {
            crossing.clear();
            return EXDEV;
        }
        ++renamesRefused;
        return EINVAL;
    }
    int link(const QString &from, const QString &to) override
    {
        if (refuseLinks) {
            ++linksRefused;
            return EPERM;
        }
        return FileOperations::link(from, to);
    }
};

QStringList filesBelow(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next().mid(folder.size() + 1));
    found.sort();
    return found;
}

} // namespace

void UndoWalkTest::folderSwappedForALinkBeforeTheActReachesNothingOutside_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<QString>("swapped"); // "destination" or "source": whose folder becomes a link
    QTest::newRow("copy: destination folder swapped") << false << "destination";
    QTest::newRow("move: destination folder swapped") << true << "destination";
    QTest::newRow("move: source folder swapped") << true << "source";
    // The file itself is replaced once it was read for its digest.
    QTest::newRow("copy: file replaced after its check") << false << "file";
    QTest::newRow("move: file replaced after its check") << true << "file";
}

// Someone who can write in the destination (or a source) swaps a folder the
// undo has checked for a link to a private folder just before the undo acts:
// the file there is neither removed nor moved, and nothing is put there.
void UndoWalkTest::folderSwappedForALinkBeforeTheActReachesNothingOutside()
{
    QFETCH(bool, move);
    QFETCH(QString, swapped);
    QTemporaryDir base;
    const QString card = base.filePath(QStringLiteral("card"));
    const QString dest = base.filePath(QStringLiteral("library"));
    const QString secret = base.filePath(QStringLiteral("private"));
    const QByteArray photo = distinctPhotoBytes(QStringLiteral("key"));
    // Behind a swapped destination folder: a file of the same name and
    // bytes, which the undo's checks cannot tell from the checked one by its
    // contents. Behind a swapped source folder: a folder the moved file must
    // not land in.
    if (swapped == QLatin1String("destination"))
        QVERIFY(writeFile(secret + QStringLiteral("/id_key"), photo));
    else
        QVERIFY(writeFile(secret + QStringLiteral("/settings.conf"), "mine"));
    const QStringList secretBefore = filesBelow(secret);
    const QString placed = dest + QStringLiteral("/2024/05/id_key");
    const QString source = card + QStringLiteral("/sub/id_key");
    QVERIFY(writeFile(placed, photo));
    if (move)
        QVERIFY(QDir().mkpath(card + QStringLiteral("/sub")));
    else
        QVERIFY(writeFile(source, photo));

    UndoManifest manifest;
    manifest.sourceRoot = card;
    manifest.destRoot = dest;
    manifest.entries = {undoEntry(move ? moveOp : copyOp, source, placed, sha256OfFile(placed))};

    const QString folder = swapped == QLatin1String("source") ? card + QStringLiteral("/sub")
                                                                : dest + QStringLiteral("/2024/05");
    SwapBeforeAct operations;
    operations.victim = placed;
    const bool fileSwap = swapped == QLatin1String("file");
    if (fileSwap) {
        operations.afterRead = [&] {
            QVERIFY(writeFile(placed + QStringLiteral(".new"), "the user's new file"));
            QVERIFY(QFile::remove(placed));
            QVERIFY(QFile::rename(placed + QStringLiteral(".new"), placed));
        };
    } else {
        operations.beforeAct = [&] {
            QVERIFY(QFile::rename(folder, folder + QStringLiteral("-moved")));
            QVERIFY(QFile::link(secret, folder));
        };
    }
    OrganizerEngine engine;
    LogCollector log(engine);
    {
        ScopedFileOperations installed(operations);
        const QString summary = undoToEnd(engine, manifest);
        QVERIFY(operations.fired);
        QCOMPARE(summary, fileSwap ? QStringLiteral("Nothing undone — reversed: 0  skipped: 1  failed: 0")
                                   : QStringLiteral("Undo complete — reversed: 1  skipped: 0  failed: 0"));
    }
    if (fileSwap) {
        QTRY_VERIFY(log.lines.contains(QStringLiteral("⚠ SKIP (file replaced while it was checked): id_key")));
        QCOMPARE(readFile(placed), QByteArray("the user's new file"));
        return;
    }
    // The private folder is as it was.
    QCOMPARE(filesBelow(secret), secretBefore);
    // The undo acted on the folders it had checked, wherever they are now.
    if (swapped == QLatin1String("destination")) {
        QCOMPARE(readFile(secret + QStringLiteral("/id_key")), photo);
        QVERIFY(!QFileInfo::exists(dest + QStringLiteral("/2024/05-moved/id_key")));
        if (move)
            QCOMPARE(readFile(source), photo);
    } else {
        QCOMPARE(readFile(card + QStringLiteral("/sub-moved/id_key")), photo);
        QVERIFY(!QFileInfo::exists(placed));
    }
}

void UndoWalkTest::restoreWorksWithoutNoReplaceRenamesOrHardLinks_data()
{
    QTest::addColumn<bool>("refuseLinks");
    QTest::addColumn<bool>("acrossVolumes");
    QTest::newRow("no-replace rename refused, hard link taken") << false << false;
    QTest::newRow("no-replace rename and hard link refused") << true << false;
    QTest::newRow("back across volumes, then rename and link refused") << true << true;
}

// On NFS, sshfs and most FUSE volumes the no-replace rename answers EINVAL:
// the undo puts moved files back the way a run places them.
void UndoWalkTest::restoreWorksWithoutNoReplaceRenamesOrHardLinks()
{
    QFETCH(bool, refuseLinks);
    QFETCH(bool, acrossVolumes);
    QTemporaryDir base;
    const QString card = base.filePath(QStringLiteral("card"));
    const QString dest = base.filePath(QStringLiteral("library"));
    const QString source = card + QStringLiteral("/DCIM/IMG_0001.JPG");
    const QString taken = card + QStringLiteral("/DCIM/IMG_0002.JPG");
    const QString placedA = dest + QStringLiteral("/2024/IMG_0001.JPG");
    const QString placedB = dest + QStringLiteral("/2024/IMG_0002.JPG");
    const QByteArray photoA = distinctPhotoBytes(QStringLiteral("a"), 300000);
    const QByteArray photoB = distinctPhotoBytes(QStringLiteral("b"));
    QVERIFY(writeFile(placedA, photoA));
    QVERIFY(writeFile(placedB, photoB));
    // Something new took the second photo's old name: it comes back beside.
    QVERIFY(writeFile(taken, "a new photo"));

    UndoManifest manifest;
    manifest.sourceRoot = card;
    manifest.destRoot = dest;
    manifest.entries = {undoEntry(moveOp, source, placedA, sha256OfFile(placedA)),
                        undoEntry(moveOp, taken, placedB, sha256OfFile(placedB))};

    NetworkVolumeOperations operations;
    operations.refuseLinks = refuseLinks;
    if (acrossVolumes)
        operations.crossing = placedA;
    OrganizerEngine engine;
    LogCollector log(engine);
    {
        ScopedFileOperations installed(operations);
        QCOMPARE(undoToEnd(engine, manifest), QStringLiteral("Undo complete — reversed: 2  skipped: 0  failed: 0"));
    }
    QVERIFY(operations.renamesRefused >= 2);
    QCOMPARE(operations.linksRefused > 0, refuseLinks);
    const QString twin = card + QStringLiteral("/DCIM/IMG_0002 (1).JPG");
    QTRY_VERIFY(log.lines.contains(QStringLiteral("✓ Restored: IMG_0002.JPG → ") + twin));
    QVERIFY(log.lines.contains(QStringLiteral("✓ Restored: IMG_0001.JPG → ") + source));
    QCOMPARE(readFile(source), photoA);
    QCOMPARE(readFile(twin), photoB);
    QCOMPARE(readFile(taken), QByteArray("a new photo"));
    // Nothing left behind: no temporary copies, no second names.
    QCOMPARE(filesBelow(card), (QStringList{QStringLiteral("DCIM/IMG_0001.JPG"), QStringLiteral("DCIM/IMG_0002 (1).JPG"),
                                            QStringLiteral("DCIM/IMG_0002.JPG")}));
    QVERIFY(filesBelow(dest).filter(QStringLiteral("IMG_")).isEmpty());
}

// A file that could not be put back leaves a status that says so.
void UndoWalkTest::failedUndoIsNotCalledComplete()
{
    QTemporaryDir base;
    const QString card = base.filePath(QStringLiteral("card"));
    const QString dest = base.filePath(QStringLiteral("library"));
    const QString placed = dest + QStringLiteral("/2024/IMG_0001.JPG");
    QVERIFY(writeFile(placed, "photo"));
    QVERIFY(QDir().mkpath(card));
    UndoManifest manifest;
    manifest.sourceRoot = card;
    manifest.destRoot = dest;
    manifest.entries = {undoEntry(moveOp, card + QStringLiteral("/IMG_0001.JPG"), placed)};
    // A volume that refuses the rename outright (not as unsupported).
    class RefusingVolume : public FileOperations
    {
    public:
        int renameNoReplace(const QString &, const QString &) override { return EACCES; }
    } operations;
    OrganizerEngine engine;
    ScopedFileOperations installed(operations);
    const QString expected = QStringLiteral("Undo finished with failures — reversed: 0  skipped: 0  failed: 1");
    QCOMPARE(undoToEnd(engine, manifest), expected);
    QCOMPARE(engine.statusText(), expected);
    QCOMPARE(readFile(placed), QByteArray("photo"));
}

// Another account that can read the destination takes a lock on the folder
// itself: the undo's removal of emptied folders does not wait for it, and
// its lock lies in a folder only this account can open.
void UndoWalkTest::lockOnTheDestinationFolderItselfIsNotObeyed()
{
    QTemporaryDir base;
    const QString card = base.filePath(QStringLiteral("card"));
    const QString dest = base.filePath(QStringLiteral("library"));
    UndoManifest manifest;
    manifest.runID = QDateTime::currentDateTime().addSecs(-60).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    manifest.sourceRoot = card;
    manifest.destRoot = dest;
    for (const QString &name : {QStringLiteral("a"), QStringLiteral("b")}) {
        const QString placed = dest + QStringLiteral("/2024/") + name + QStringLiteral("/") + name + ".jpg";
        const QString source = card + QLatin1Char('/') + name + QStringLiteral(".jpg");
        QVERIFY(writeFile(placed, name.toUtf8()));
        QVERIFY(writeFile(source, name.toUtf8()));
        manifest.entries.append(undoEntry(copyOp, source, placed, sha256OfFile(source)));
    }
    const int held = ::open(QFile::encodeName(dest).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);

    OrganizerEngine engine;
    QCOMPARE(undoToEnd(engine, manifest), QStringLiteral("Undo complete — reversed: 2  skipped: 0  failed: 0"));
    ::close(held);
    QVERIFY(!QFileInfo::exists(dest + QStringLiteral("/2024")));
    QVERIFY(QFileInfo(dest).isDir());

    const QString locks = destinationLockFolder();
    QVERIFY(!locks.isEmpty());
    struct stat status {};
    QCOMPARE(::lstat(QFile::encodeName(locks).constData(), &status), 0);
    QVERIFY(S_ISDIR(status.st_mode));
    QCOMPARE(status.st_uid, ::getuid());
    QCOMPARE(status.st_mode & 077, mode_t(0));
}

void UndoWalkTest::runsOfThisAccountWaitForEachOther_data()
{
    QTest::addColumn<QString>("job");
    QTest::newRow("a run") << "run";
    QTest::newRow("an undo") << "undo";
}

// Two real runs of this account into one destination (or a run and an
// undo) never work at once: the second says once that it waits and touches
// nothing until the first (here: the test holding the same lock) is done.
void UndoWalkTest::runsOfThisAccountWaitForEachOther()
{
    QFETCH(QString, job);
    QTemporaryDir base;
    const QString card = base.filePath(QStringLiteral("card"));
    const QString dest = base.filePath(QStringLiteral("library"));
    const QString photo = card + QStringLiteral("/IMG_20240501_100000.jpg");
    const QString copy = dest + QStringLiteral("/2024/IMG_20240501_100000.jpg");
    QVERIFY(writeFile(photo, distinctPhotoBytes(QStringLiteral("x"))));
    QVERIFY(QDir().mkpath(dest));
    const bool undo = job == QLatin1String("undo");
    UndoManifest manifest;
    manifest.sourceRoot = card;
    manifest.destRoot = dest;
    if (undo) {
        QVERIFY(writeFile(copy, distinctPhotoBytes(QStringLiteral("x"))));
        manifest.entries = {undoEntry(copyOp, photo, copy, sha256OfFile(photo))};
    }

    DestinationLock other = DestinationLock::takeForJob(dest, {}, {});
    QVERIFY(other.isHeld());
    OrganizerEngine engine;
    LogCollector log(engine);
    QFuture<QString> undone;
    if (undo)
        undone = engine.undoRun(manifest);
    else
        engine.startRun({card}, dest, copyOptions());
    QVERIFY(engine.isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(log.lines.contains(waitingForDestinationLine()), 30000);
    QCOMPARE(filesBelow(dest), undo ? QStringList{QStringLiteral("2024/IMG_20240501_100000.jpg")} : QStringList());
    other.release();
    QTRY_VERIFY_WITH_TIMEOUT(!engine.isRunning() && !engine.hasActiveJob(), 60000);
    QCOMPARE(log.lines.count(waitingForDestinationLine()), 1);
    QVERIFY(QFileInfo::exists(photo));
    if (undo) {
        QCOMPARE(undone.result(), QStringLiteral("Undo complete — reversed: 1  skipped: 0  failed: 0"));
        QVERIFY(!QFileInfo::exists(copy));
    } else {
        QCOMPARE(filesBelow(dest).filter(QStringLiteral("IMG_20240501_100000")).size(), 1);
    }
}

void UndoWalkTest::undoSettlesWhatAKilledRunLeft_data()
{
    QTest::addColumn<QString>("left");
    // Killed while the bytes went into the final name (a volume with neither
    // no-replace renames nor hard links): a cut photo under its final name
    // and the whole temporary copy beside it.
    QTest::newRow("copy into the final name cut short") << "cut";
    // Killed before its first file: the journal holds its header alone,
    // whether that journal is undone or another run of the destination.
    QTest::newRow("journal with its header alone") << "header";
    QTest::newRow("journal with its header alone, another run undone") << "header, other";
}

void UndoWalkTest::undoSettlesWhatAKilledRunLeft()
{
    QFETCH(QString, left);
    QTemporaryDir base;
    const QString card = base.filePath(QStringLiteral("card"));
    const QString dest = base.filePath(QStringLiteral("library"));
    const QByteArray photo = distinctPhotoBytes(QStringLiteral("whole"), 200000);
    const QString source = card + QStringLiteral("/IMG_0001.JPG");
    const QString final = dest + QStringLiteral("/2024/IMG_0001.JPG");
    const QString temporary = temporaryPathFor(final);
    QVERIFY(writeFile(source, photo));
    QVERIFY(QDir().mkpath(dest + QStringLiteral("/2024")));

    UndoManifest header;
    header.runID = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    header.sourceRoot = card;
    header.destRoot = dest;
    QString journalPath;
    {
        std::unique_ptr<RunJournal> journal = RunJournal::create(dest, header);
        QVERIFY(journal);
        journalPath = journal->path();
        if (left == QLatin1String("cut")) {
            QVERIFY(journal->noteTemporary(temporary));
            QVERIFY(writeFile(temporary, photo));
            UndoEntry placing = undoEntry(moveOp, source, final, sha256OfFile(temporary));
            QVERIFY(journal->notePlacing(placing, temporary, *diskIdentityOf(temporary)));
            QVERIFY(writeFile(final, photo.left(photo.size() / 3)));
            QVERIFY(journal->noteClaimed(final, *diskIdentityOf(final)));
        }
        QVERIFY(journal->flush());
    } // killed here: the journal stays, unlocked

    std::optional<JournalContents> contents = readJournal(journalPath);
    QVERIFY(contents);
    UndoManifest undone = contents->manifest;
    const bool other = left.endsWith(QLatin1String("other"));
    if (other) {
        // An earlier run's copy of the same photo, undone from memory.
        undone = header;
        undone.runID = QStringLiteral("2024-05-01T10:00:00");
        QVERIFY(writeFile(final, photo));
        undone.entries = {undoEntry(copyOp, source, final, sha256OfFile(source))};
    }
    OrganizerEngine engine;
    QCOMPARE(undoToEnd(engine, undone),
             QStringLiteral("Undo complete — reversed: %1  skipped: 0  failed: 0").arg(other ? 1 : 0));
    // The photo is whole at its source, once; nothing of the run is left.
    QCOMPARE(readFile(source), photo);
    QCOMPARE(filesBelow(card), QStringList{QStringLiteral("IMG_0001.JPG")});
    QCOMPARE(filesBelow(dest), QStringList());
}

void UndoWalkTest::runKilledAfterItsManifestLeavesNoJournalOnceUndone_data()
{
    QTest::addColumn<bool>("undoKilled"); // its first undo was killed after it put the newest photo back
    QTest::addColumn<bool>("nameNoted");  // the journal noted the name the manifest took
    QTest::addColumn<QString>("summary");
    const QString complete = QStringLiteral("Undo complete — reversed: 3  skipped: 0  failed: 0");
    const QString incomplete = QStringLiteral("Undo incomplete — reversed: 2  skipped: 1  failed: 0");
    QTest::newRow("undone at once") << false << true << complete;
    QTest::newRow("undo killed, then run again") << true << true << incomplete;
    // Killed after the manifest took its name, before the journal said so.
    QTest::newRow("name not noted, undone at once") << false << false << complete;
    QTest::newRow("name not noted, undo killed, then run again") << true << false << incomplete;
}

// A move run killed after its manifest was written and before its journal
// went: the journal stands in for the manifest. Its undo, also one run
// again after an undo that was killed, leaves the manifest as the run's one
// record and removes the journal; neither it nor the next run says that a
// photo put back stays in both places.
void UndoWalkTest::runKilledAfterItsManifestLeavesNoJournalOnceUndone()
{
    QFETCH(bool, undoKilled);
    QFETCH(bool, nameNoted);
    QFETCH(QString, summary);
    QTemporaryDir base;
    const QString card = base.filePath(QStringLiteral("card"));
    const QString dest = base.filePath(QStringLiteral("library"));
    QVERIFY(QDir().mkpath(dest));
    UndoManifest run;
    run.runID = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    run.sourceRoot = card;
    run.destRoot = dest;
    QList<QPair<QString, QByteArray>> photos;
    {
        std::unique_ptr<RunJournal> journal = RunJournal::create(dest, run);
        QVERIFY(journal && journal->isNoted());
        // Each photo as a move leaves it: its copy placed and recorded, then
        // its source removed.
        for (int i = 1; i <= 3; ++i) {
            const QString source = card + QStringLiteral("/IMG_000%1.JPG").arg(i);
            const QString placed = dest + QStringLiteral("/2024/IMG_000%1.JPG").arg(i);
            const QByteArray bytes = distinctPhotoBytes(source);
            QVERIFY(writeFile(placed, bytes));
            const UndoEntry entry = undoEntry(moveOp, source, placed, sha256OfFile(placed));
            QVERIFY(journal->addEntry(entry) && journal->flush());
            run.entries.append(entry);
            photos.append({source, bytes});
        }
        RunJournal *announcing = journal.get();
        const std::optional<QString> name = writeUndoManifest(
            run, dest, nullptr,
            [announcing](const QString &stamped, const QString &sha256) { (void)announcing->noteManifestDue(stamped, sha256); });
        QVERIFY(name);
        if (nameNoted)
            QVERIFY(journal->noteManifestSaved(*name));
        QVERIFY(journal->flush());
    } // killed here, before the journal went
    QVERIFY(QDir().mkpath(card));
    if (undoKilled) // it had put the newest photo back (the undo walks from the last entry)
        QVERIFY(QFile::rename(run.entries.last().destination, run.entries.last().source));
    const QList<UndoManifest> listed = loadUndoManifests(dest);
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.first().origin.kind, UndoManifestOrigin::Kind::journal);

    OrganizerEngine engine;
    LogCollector log(engine);
    QCOMPARE(undoToEnd(engine, listed.first()), summary);
    for (const auto &[source, bytes] : std::as_const(photos))
        QCOMPARE(readFile(source), bytes);
    QCOMPARE(journalNames(dest), QStringList());
    QCOMPARE(QDir(dest).entryList({QStringLiteral("_brindell_*")}, QDir::Files | QDir::Hidden).size(), 1);
    QCOMPARE(log.lines.filter(QStringLiteral("both places")), QStringList());

    // The next run into the library has nothing of the killed run to settle.
    const QString more = base.filePath(QStringLiteral("more"));
    QVERIFY(writeFile(more + QStringLiteral("/IMG_20240601_120000.jpg"), "another photo"));
    QVERIFY(runToEnd(engine, {more}, dest, copyOptions()));
    engine.flushLog();
    QCOMPARE(engine.logLines().filter(QStringLiteral("both places")), QStringList());
    QCOMPARE(engine.logLines().filter(QStringLiteral("interrupted run")), QStringList());
}

QTEST_GUILESS_MAIN(UndoWalkTest)
#include "tst_undowalk.moc"
