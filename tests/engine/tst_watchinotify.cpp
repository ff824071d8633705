// The folder-tree watcher: which events make a batch, new and moved-in
// folders watched and scanned once, renames inside the tree, files still
// being written, the batch timer, excluded and hidden folders, and a root
// that goes away.

#include "TestFiles.h"
#include "InotifyWatcher.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Takes the list by value and returns a sorted copy, so batches whose order comes from a folder
// scan can be compared without depending on that order.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

class WatchInotifyTest : public QObject
{
    Q_OBJECT

private slots:
    // Both temporary folders are members of the one test object, so they outlive each test
    // function; init only checks that they were created.
    void init();
    void cleanup();

    // Latency is set to a minute here and in most tests, so the timer never fires and batches come
    // only from batchNow's explicit flush.
    void onlyFinishedFilesAndFolderChangesMakeABatch();
    void newFoldersAreWatchedAndScannedOnce();
    void folderMovedInIsWatchedAndScanned();
    void renamesInsideTheTreeArePaired();
    void renamedFolderIsWatchedUnderItsNewName();
    void batchTimerStartsWithTheFirstEventOnly();
    void excludedAndHiddenFoldersAreNotWatched();
    void rootThatGoesAwayEndsTheWatch();

private:
    // Handles the pending events and returns the batch they made.
    QStringList batchNow(InotifyWatcher &watcher)
    {
        // The spy must exist before readEvents and flushBatch run, or the batch they emit is
        // missed. Only the first emission is returned, and an empty list also stands for "no batch
        // emitted", so these two cases look the same to callers.
        QSignalSpy batch(&watcher, &InotifyWatcher::batchReady);
        watcher.readEvents();
        watcher.flushBatch();
        return batch.isEmpty() ? QStringList() : batch.first().first().toStringList();
    }
    QString path(const QString &relative) const { return m_root.filePath(relative); }

    QTemporaryDir m_root;
    QTemporaryDir m_outside;
};

void WatchInotifyTest::init()
{
    QVERIFY(m_root.isValid());
    QVERIFY(m_outside.isValid());
}

void WatchInotifyTest::cleanup()
{
    // Empties each folder and makes it again at the same path, so the next test starts from empty
    // folders that are still valid.
    for (QTemporaryDir *dir : {&m_root, &m_outside}) {
        QDir(dir->path()).removeRecursively();
        QDir().mkpath(dir->path());
    }
}

void WatchInotifyTest::onlyFinishedFilesAndFolderChangesMakeABatch()
{
    QVERIFY(writeFile(path(QStringLiteral("old.jpg"))));
    QVERIFY(writeFile(path(QStringLiteral("gone.jpg"))));
    InotifyWatcher watcher;
    watcher.setLatency(60'000);
    QVERIFY(watcher.start(m_root.path()));
    QSignalSpy written(&watcher, &InotifyWatcher::fileWritten);
    QSignalSpy removed(&watcher, &InotifyWatcher::pathRemoved);

    // Reading, opening for writing and writing without closing make none.
    {
        // Only reading an existing file must add nothing to the batch.
        QFile old(path(QStringLiteral("old.jpg")));
        QVERIFY(old.open(QIODevice::ReadOnly));
        old.readAll();
    }
    // The file is kept open after the flush, so the watcher sees a write that has not finished.
    QFile open(path(QStringLiteral("open.jpg")));
    QVERIFY(open.open(QIODevice::WriteOnly));
    QVERIFY(open.write("part") == 4);
    QVERIFY(open.flush());
    QVERIFY(batchNow(watcher).isEmpty());
    // filesBeingWritten holds exactly the one file that is open for writing.
    QCOMPARE(watcher.filesBeingWritten(), QSet<QString>{path(QStringLiteral("open.jpg"))});
    QVERIFY(written.isEmpty());

    // A finished file, a file moved in, a deletion, a new folder.
    open.close();
    // The file is written in the folder outside the tree and then renamed in, so the watcher sees
    // a move into the tree, not a write.
    QVERIFY(writeFile(m_outside.filePath(QStringLiteral("in.jpg"))));
    QVERIFY(QFile::rename(m_outside.filePath(QStringLiteral("in.jpg")), path(QStringLiteral("in.jpg"))));
    QVERIFY(QFile::remove(path(QStringLiteral("gone.jpg"))));
    QVERIFY(QDir().mkdir(path(QStringLiteral("folder"))));
    // The batch keeps the order in which the events happened: the finished write, the move in, the
    // deletion, then the new folder.
    QCOMPARE(batchNow(watcher), (QStringList{path(QStringLiteral("open.jpg")), path(QStringLiteral("in.jpg")),
                                            path(QStringLiteral("gone.jpg")), path(QStringLiteral("folder"))}));
    QVERIFY(watcher.filesBeingWritten().isEmpty());
    // The two signals are for the closed open.jpg and the moved-in in.jpg; the deletion and the
    // new folder add none.
    QCOMPARE(written.count(), 2);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.first().at(0).toString(), path(QStringLiteral("gone.jpg")));
}

void WatchInotifyTest::newFoldersAreWatchedAndScannedOnce()
{
    InotifyWatcher watcher;
    watcher.setLatency(60'000);
    QVERIFY(watcher.start(m_root.path()));
    // Only the root is watched before any subfolder exists.
    QCOMPARE(watcher.watchedFolderCount(), 1);

    // Files that land before the new folders' watches stand are found by the scan.
    QVERIFY(writeFile(path(QStringLiteral("a/b/c/deep.jpg"))));
    QVERIFY(writeFile(path(QStringLiteral("a/top.jpg"))));
    const QStringList first = batchNow(watcher);
    QVERIFY(first.contains(path(QStringLiteral("a"))));
    QVERIFY(first.contains(path(QStringLiteral("a/b/c/deep.jpg"))));
    QVERIFY(first.contains(path(QStringLiteral("a/top.jpg"))));
    // top.jpg can reach the watcher both through a's new watch and through the scan of a, yet it
    // appears only once.
    QCOMPARE(first.count(path(QStringLiteral("a/top.jpg"))), 1);
    // Four watches: the root, a, a/b and a/b/c.
    QCOMPARE(watcher.watchedFolderCount(), 4);

    // From now on the new folders report their own events, and nothing is scanned again.
    QVERIFY(writeFile(path(QStringLiteral("a/b/c/later.jpg"))));
    // Exactly one entry, so deep.jpg and top.jpg are not reported again by a second scan.
    QCOMPARE(batchNow(watcher), QStringList{path(QStringLiteral("a/b/c/later.jpg"))});
}

void WatchInotifyTest::folderMovedInIsWatchedAndScanned()
{
    QVERIFY(writeFile(m_outside.filePath(QStringLiteral("card/DCIM/100/IMG_1.jpg"))));
    QVERIFY(writeFile(m_outside.filePath(QStringLiteral("card/DCIM/100/IMG_2.jpg"))));
    InotifyWatcher watcher;
    watcher.setLatency(60'000);
    QVERIFY(watcher.start(m_root.path()));
    QSignalSpy moved(&watcher, &InotifyWatcher::pathMoved);
    // Moving the whole card folder gives a single event in the root; its files can only be found
    // by scanning it.
    QVERIFY(QFile::rename(m_outside.filePath(QStringLiteral("card")), path(QStringLiteral("card"))));
    QCOMPARE(sorted(batchNow(watcher)),
             sorted({path(QStringLiteral("card")), path(QStringLiteral("card/DCIM/100/IMG_1.jpg")),
                     path(QStringLiteral("card/DCIM/100/IMG_2.jpg"))}));
    // A move from outside the tree has no old path inside it, so it is not reported as pathMoved.
    QVERIFY(moved.isEmpty());
    QVERIFY(writeFile(path(QStringLiteral("card/DCIM/100/IMG_3.jpg"))));
    QCOMPARE(batchNow(watcher), QStringList{path(QStringLiteral("card/DCIM/100/IMG_3.jpg"))});
}

void WatchInotifyTest::renamesInsideTheTreeArePaired()
{
    QVERIFY(writeFile(path(QStringLiteral("a.jpg"))));
    QVERIFY(writeFile(path(QStringLiteral("out.jpg"))));
    QVERIFY(QDir().mkdir(path(QStringLiteral("sub"))));
    InotifyWatcher watcher;
    watcher.setLatency(60'000);
    QVERIFY(watcher.start(m_root.path()));
    QSignalSpy moved(&watcher, &InotifyWatcher::pathMoved);
    QSignalSpy written(&watcher, &InotifyWatcher::fileWritten);
    QSignalSpy removed(&watcher, &InotifyWatcher::pathRemoved);

    // One rename stays inside the tree and gets both halves; the other leaves the tree and gets
    // only the first half.
    QVERIFY(QFile::rename(path(QStringLiteral("a.jpg")), path(QStringLiteral("sub/b.jpg"))));
    QVERIFY(QFile::rename(path(QStringLiteral("out.jpg")), m_outside.filePath(QStringLiteral("out.jpg"))));
    const QStringList batch = batchNow(watcher);
    // The new name is part of the batch (a file finished under a temporary
    // name and renamed is a new file); the old one is not.
    QVERIFY(batch.contains(path(QStringLiteral("sub/b.jpg"))));
    QVERIFY(!batch.contains(path(QStringLiteral("a.jpg"))));
    // The file that left the tree appears in the batch under the path it had before.
    QVERIFY(batch.contains(path(QStringLiteral("out.jpg"))));
    QCOMPARE(moved.count(), 1);
    QCOMPARE(moved.first().at(0).toString(), path(QStringLiteral("a.jpg")));
    QCOMPARE(moved.first().at(1).toString(), path(QStringLiteral("sub/b.jpg")));
    // The third argument is false for this file and true for the folder rename in the next test.
    QCOMPARE(moved.first().at(2).toBool(), false);
    // A paired rename is reported as a move, not as a finished write, even though its new name is
    // in the batch.
    QVERIFY(written.isEmpty());
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.first().at(0).toString(), path(QStringLiteral("out.jpg")));
}

void WatchInotifyTest::renamedFolderIsWatchedUnderItsNewName()
{
    QVERIFY(QDir().mkpath(path(QStringLiteral("old/inner"))));
    InotifyWatcher watcher;
    watcher.setLatency(60'000);
    QVERIFY(watcher.start(m_root.path()));
    QSignalSpy moved(&watcher, &InotifyWatcher::pathMoved);
    QVERIFY(QFile::rename(path(QStringLiteral("old")), path(QStringLiteral("new"))));
    // Only the handling of the events matters here, so the batch is not checked.
    batchNow(watcher);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(moved.first().at(2).toBool(), true);
    // Three watches: the root, new and new/inner, so the old names do not keep their own watches.
    QCOMPARE(watcher.watchedFolderCount(), 3);

    QVERIFY(writeFile(path(QStringLiteral("new/inner/x.jpg"))));
    QCOMPARE(batchNow(watcher), QStringList{path(QStringLiteral("new/inner/x.jpg"))});
}

void WatchInotifyTest::batchTimerStartsWithTheFirstEventOnly()
{
    InotifyWatcher watcher;
    // With a short latency, the real timer produces the batches and flushBatch is not called.
    watcher.setLatency(100);
    QVERIFY(watcher.start(m_root.path()));
    QSignalSpy batches(&watcher, &InotifyWatcher::batchReady);

    QVERIFY(writeFile(path(QStringLiteral("first.jpg"))));
    QVERIFY(writeFile(path(QStringLiteral("second.jpg"))));
    // Both writes happen well within 100 ms, so they arrive together in a single batch.
    QTRY_COMPARE(batches.count(), 1);
    QCOMPARE(batches.first().first().toStringList(),
             (QStringList{path(QStringLiteral("first.jpg")), path(QStringLiteral("second.jpg"))}));

    // A steady stream of events still gives batches at the latency: later
    // events never push the timer back.
    batches.clear();
    // Forty writes spaced 20 ms apart take about 800 ms. If each event restarted the 100 ms timer,
    // the timer could fire only after the loop ended, giving one batch. A timer started by the
    // first event gives several batches.
    for (int i = 0; i < 40; ++i) {
        QVERIFY(writeFile(path(QStringLiteral("stream/%1.jpg").arg(i))));
        QTest::qWait(20);
    }
    // The message shows the actual batch count when the check fails.
    QVERIFY2(batches.count() >= 2, qPrintable(QString::number(batches.count())));
}

void WatchInotifyTest::excludedAndHiddenFoldersAreNotWatched()
{
    QVERIFY(QDir().mkpath(path(QStringLiteral("Sorted/2024"))));
    QVERIFY(QDir().mkpath(path(QStringLiteral(".cache/x"))));
    QVERIFY(QDir().mkpath(path(QStringLiteral("photos"))));
    InotifyWatcher watcher;
    watcher.setLatency(60'000);
    // The exclusion is set before start, so the first walk of the tree already skips Sorted.
    watcher.setExcludedFolder(path(QStringLiteral("Sorted")));
    QVERIFY(watcher.start(m_root.path()));
    // Two watches, the root and photos: Sorted is excluded and .cache is hidden, and neither has
    // its subfolders watched.
    QCOMPARE(watcher.watchedFolderCount(), 2);

    QVERIFY(writeFile(path(QStringLiteral("Sorted/2024/a.jpg"))));
    QVERIFY(writeFile(path(QStringLiteral(".cache/x/b.jpg"))));
    // The root is watched, so this hidden file's event does arrive and has to be filtered out.
    QVERIFY(writeFile(path(QStringLiteral(".hidden.jpg"))));
    QVERIFY(QDir(path(QStringLiteral("Sorted"))).removeRecursively());
    // Removing Sorted and creating it again happens in the watched root, but it must neither add
    // to the batch nor gain a watch.
    QVERIFY(QDir().mkdir(path(QStringLiteral("Sorted"))));
    QVERIFY(batchNow(watcher).isEmpty());
    QCOMPARE(watcher.watchedFolderCount(), 2);
}

void WatchInotifyTest::rootThatGoesAwayEndsTheWatch()
{
    // A subfolder is used as the root so it can be deleted while m_root stays.
    const QString root = path(QStringLiteral("inbox"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/sub")));
    InotifyWatcher watcher;
    watcher.setLatency(60'000);
    QVERIFY(watcher.start(root));
    QSignalSpy lost(&watcher, &InotifyWatcher::watchLost);
    QSignalSpy batches(&watcher, &InotifyWatcher::batchReady);
    QVERIFY(QDir(root).removeRecursively());
    // readEvents is never called here, so the deletion has to be handled from the event loop that
    // QTRY_COMPARE runs.
    QTRY_COMPARE(lost.count(), 1);
    QCOMPARE(lost.first().first().toString(), QStringLiteral("the folder was deleted"));
    QVERIFY(!watcher.isActive());
    QCOMPARE(watcher.watchedFolderCount(), 0);
    // The events that came before the loss, such as the removal of sub, must not be left waiting
    // to form a batch.
    watcher.flushBatch();
    QVERIFY(batches.isEmpty());
}

QTEST_GUILESS_MAIN(WatchInotifyTest)
#include "tst_watchinotify.moc"
