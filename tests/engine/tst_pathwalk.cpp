// Walking below an open folder one folder at a time: links and files on the
// way are refused, missing folders are made only when asked (and said), and
// file operations on an anchored folder stay with that folder when its path
// is taken over by a link.

#include "TestFiles.h"

#include "FileOperations.h"
#include "PathWalk.h"
#include "RunFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <sys/stat.h>

class PathWalkTest : public QObject
{
    Q_OBJECT

private slots:
    void walkBelowARoot_data();
    void walkBelowARoot();
    void anchoredOperationsStayWithTheFolder();
    void folderIsReachedFromItsRootUntilItChanges_data();
    void folderIsReachedFromItsRootUntilItChanges();
    void heldSourceFolderIsLookedAtBeforeEachUse_data();
    void heldSourceFolderIsLookedAtBeforeEachUse();
};

void PathWalkTest::walkBelowARoot_data()
{
    // A path relative to the root, split on '/' before the walk.
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("create");
    // The errno the walk should leave in failure; 0 means success.
    QTest::addColumn<int>("error");
    // The folders the walk should make, relative to the root, outermost first.
    QTest::addColumn<QStringList>("created");
    QTest::newRow("existing folders") << "a/b" << false << 0 << QStringList();
    // Without create, a missing folder stops the walk with ENOENT.
    QTest::newRow("missing folder, not made") << "a/new" << false << ENOENT << QStringList();
    // Each folder made is reported, the outer one before the deeper one.
    QTest::newRow("missing folders, made") << "a/new/deeper" << true << 0 << QStringList{"a/new", "a/new/deeper"};
    // A link on the way gives ENOTDIR even when create is asked for, so nothing is made in the
    // folder it points to.
    QTest::newRow("a link to a folder on the way") << "link/b" << true << ENOTDIR << QStringList();
    // A link is refused even as the last folder of the path.
    QTest::newRow("a link as the last folder") << "a/link" << false << ENOTDIR << QStringList();
    QTest::newRow("a file on the way") << "a/file/x" << true << ENOTDIR << QStringList();
    // ".." that climbs above the root is refused with EINVAL before anything is opened.
    QTest::newRow("a path climbing out") << "a/../../outside" << false << EINVAL << QStringList();
}

void PathWalkTest::walkBelowARoot()
{
    QFETCH(QString, relative);
    QFETCH(bool, create);
    QFETCH(int, error);
    QFETCH(QStringList, created);
    QTemporaryDir base;
    const QString root = base.filePath(QStringLiteral("root"));
    const QString outside = base.filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/a/b")));
    QVERIFY(QDir().mkpath(outside + QStringLiteral("/b")));
    QVERIFY(writeFile(root + QStringLiteral("/a/file"), "x"));
    // Both links lead to outside, so following either one would make or open folders there.
    QVERIFY(QFile::link(outside, root + QStringLiteral("/link")));
    QVERIFY(QFile::link(outside, root + QStringLiteral("/a/link")));

    int failure = -1;
    const FolderHandle top = FolderHandle::openRoot(root, failure);
    QVERIFY(top.isOpen());
    QStringList made;
    const QStringList parts = relative.split(QLatin1Char('/'));
    // The walk is given failure by reference and appends every folder it makes to made.
    const FolderHandle folder = top.walk(parts, create, failure, &made);
    QCOMPARE(failure, error);
    // A handle comes back open exactly when the walk reports no error.
    QCOMPARE(folder.isOpen(), error == 0);
    QStringList expected;
    for (const QString &path : created)
        expected.append(root + QLatin1Char('/') + path);
    QCOMPARE(made, expected);
    if (error == 0)
        QCOMPARE(folder.path(), root + QLatin1Char('/') + relative);
    // Nothing was ever made outside the root.
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("b")});
}

void PathWalkTest::anchoredOperationsStayWithTheFolder()
{
    QTemporaryDir base;
    const QString folderPath = base.filePath(QStringLiteral("folder"));
    const QString outside = base.filePath(QStringLiteral("outside"));
    QVERIFY(writeFile(folderPath + QStringLiteral("/photo.jpg"), "mine"));
    QVERIFY(writeFile(outside + QStringLiteral("/photo.jpg"), "theirs"));
    int error = -1;
    const FolderHandle folder = FolderHandle::openRoot(folderPath, error);
    QVERIFY(folder.isOpen());
    {
        // While the anchor lives, operations on paths under folderPath act on the open folder, not
        // on whatever the path text now leads to.
        const FolderAnchor anchor(folder);
        // The folder's path now leads elsewhere.
        QVERIFY(QFile::rename(folderPath, folderPath + QStringLiteral("-moved")));
        // Moved away and replaced by a link to outside, which holds its own photo.jpg.
        QVERIFY(QFile::link(outside, folderPath));
        FileOperations &ops = FileOperations::current();
        QCOMPARE(ops.renameNoReplace(folderPath + QStringLiteral("/photo.jpg"), folderPath + QStringLiteral("/kept.jpg")),
                 0);
        QCOMPARE(ops.removeFile(folderPath + QStringLiteral("/kept.jpg")), 0);
    }
    // The rename and the removal both happened in the moved folder, so its photo is gone.
    QVERIFY(!QFileInfo::exists(folderPath + QStringLiteral("-moved/photo.jpg")));
    // The folder the link leads to is left untouched.
    QCOMPARE(readFile(outside + QStringLiteral("/photo.jpg")), QByteArray("theirs"));
    // Without the anchor, the same path text reaches the other folder again.
    QVERIFY(pathExists(folderPath + QStringLiteral("/photo.jpg")));
}

void PathWalkTest::folderIsReachedFromItsRootUntilItChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("unchanged") << "";
    QTest::newRow("swapped for a link to another folder") << "link";
    QTest::newRow("a folder above it swapped for a link") << "link above";
    QTest::newRow("renamed away") << "rename";
    QTest::newRow("replaced by another folder") << "replace";
}

void PathWalkTest::folderIsReachedFromItsRootUntilItChanges()
{
    QFETCH(QString, change);
    QTemporaryDir base;
    const QString root = base.filePath(QStringLiteral("root"));
    const QString outside = base.filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/a/b")));
    QVERIFY(QDir().mkpath(outside + QStringLiteral("/b")));
    int error = -1;
    const FolderHandle top = FolderHandle::openRoot(root, error);
    // walkTo takes a full path below the root and opens each folder on the way.
    const FolderHandle folder = top.walkTo(root + QStringLiteral("/a/b"), false, error);
    QVERIFY(folder.isOpen());
    QVERIFY(folder.isReachedFrom(top));
    // "link above" changes root/a, and every other change touches b itself.
    const QString changed = change == QLatin1String("link above") ? root + QStringLiteral("/a") : folder.path();
    if (!change.isEmpty())
        QVERIFY(QFile::rename(changed, changed + QStringLiteral("-moved")));
    if (change.startsWith(QLatin1String("link")))
        QVERIFY(QFile::link(change == QLatin1String("link") ? outside + QStringLiteral("/b") : outside, changed));
    else if (change == QLatin1String("replace"))
        QVERIFY(QDir().mkpath(changed));
    // Only the untouched folder is still reached from the root: even a new folder at the same path
    // counts as changed, so the check is on the folder itself, not its path.
    QCOMPARE(folder.isReachedFrom(top), change.isEmpty());
}

void PathWalkTest::heldSourceFolderIsLookedAtBeforeEachUse_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("handed"); // "held", "walked anew" or "none"
    QTest::newRow("unchanged") << "" << "held";
    QTest::newRow("swapped for a link to another folder") << "link" << "none";
    QTest::newRow("a folder above it swapped for a link") << "link above" << "none";
    QTest::newRow("renamed away") << "rename" << "none";
    // A new folder at the old path is opened afresh rather than refused.
    QTest::newRow("replaced by another folder") << "replace" << "walked anew";
    // The path leads to the held folder itself, through a link: the reads
    // still go through the descriptor the walk without links opened.
    QTest::newRow("a folder above it moved, a link to it in its place") << "link above to itself" << "held";
}

// A source folder the run holds open is handed out again only while its
// path still leads to it; a folder swapped for a link is not read from.
void PathWalkTest::heldSourceFolderIsLookedAtBeforeEachUse()
{
    QFETCH(QString, change);
    QFETCH(QString, handed);
    QTemporaryDir base;
    const QString source = base.filePath(QStringLiteral("source"));
    const QString outside = base.filePath(QStringLiteral("outside"));
    const QString path = source + QStringLiteral("/a/b");
    QVERIFY(QDir().mkpath(path));
    QVERIFY(QDir().mkpath(outside + QStringLiteral("/b")));
    // One source folder for the run, with a dest folder beside it.
    const RunRoots roots(base.filePath(QStringLiteral("dest")), {source});
    const FolderHandle *root = roots.sourceOf(path);
    QVERIFY(root);
    int error = -1;
    const std::shared_ptr<const FolderHandle> held = roots.sourceFolder(*root, path, error);
    QVERIFY(held && held->isOpen());
    // While nothing has changed, asking again returns the very same shared handle.
    QCOMPARE(roots.sourceFolder(*root, path, error), held);

    const QString changed = change.startsWith(QLatin1String("link above")) ? source + QStringLiteral("/a") : path;
    if (!change.isEmpty())
        QVERIFY(QFile::rename(changed, changed + QStringLiteral("-moved")));
    if (change == QLatin1String("link"))
        QVERIFY(QFile::link(outside + QStringLiteral("/b"), changed));
    else if (change == QLatin1String("link above"))
        QVERIFY(QFile::link(outside, changed));
    else if (change == QLatin1String("link above to itself"))
        QVERIFY(QFile::link(changed + QStringLiteral("-moved"), changed));
    else if (change == QLatin1String("replace"))
        QVERIFY(QDir().mkpath(changed));

    const std::shared_ptr<const FolderHandle> now = roots.sourceFolder(*root, path, error);
    if (handed == QLatin1String("none")) {
        // A refused folder comes back as null or as a closed handle, with error set.
        QVERIFY(!now || !now->isOpen());
        QVERIFY(error != 0);
        return;
    }
    QVERIFY(now && now->isOpen());
    // Comparing the pointers tells the held handle apart from one opened anew.
    QCOMPARE(now == held, handed == QLatin1String("held"));
    struct stat status {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
    // The handle's inode matches what stat finds at the path now, following any link on the way.
    QCOMPARE(now->inode(), status.st_ino);
}

QTEST_GUILESS_MAIN(PathWalkTest)
#include "tst_pathwalk.moc"
