// Walking below an open folder one folder at a time: links and files on the
// way are refused, missing folders are made only when asked (and said), and
// file operations on an anchored folder stay with that folder when its path
// is taken over by a link.

#include "TestFiles.h"

#include "FileOperations.h"
#include "PathWalk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

class PathWalkTest : public QObject
{
    Q_OBJECT

private slots:
    void walkBelowARoot_data();
    void walkBelowARoot();
    void anchoredOperationsStayWithTheFolder();
    void folderIsReachedFromItsRootUntilItChanges_data();
    void folderIsReachedFromItsRootUntilItChanges();
};

void PathWalkTest::walkBelowARoot_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("create");
    QTest::addColumn<int>("error");
    QTest::addColumn<QStringList>("created");
    QTest::newRow("existing folders") << "a/b" << false << 0 << QStringList();
    QTest::newRow("missing folder, not made") << "a/new" << false << ENOENT << QStringList();
    QTest::newRow("missing folders, made") << "a/new/deeper" << true << 0 << QStringList{"a/new", "a/new/deeper"};
    QTest::newRow("a link to a folder on the way") << "link/b" << true << ENOTDIR << QStringList();
    QTest::newRow("a link as the last folder") << "a/link" << false << ENOTDIR << QStringList();
    QTest::newRow("a file on the way") << "a/file/x" << true << ENOTDIR << QStringList();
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
    QVERIFY(QFile::link(outside, root + QStringLiteral("/link")));
    QVERIFY(QFile::link(outside, root + QStringLiteral("/a/link")));

    int failure = -1;
    const FolderHandle top = FolderHandle::openRoot(root, failure);
    QVERIFY(top.isOpen());
    QStringList made;
    const QStringList parts = relative.split(QLatin1Char('/'));
    const FolderHandle folder = top.walk(parts, create, failure, &made);
    QCOMPARE(failure, error);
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
        const FolderAnchor anchor(folder);
        // The folder's path now leads elsewhere.
        QVERIFY(QFile::rename(folderPath, folderPath + QStringLiteral("-moved")));
        QVERIFY(QFile::link(outside, folderPath));
        FileOperations &ops = FileOperations::current();
        QCOMPARE(ops.renameNoReplace(folderPath + QStringLiteral("/photo.jpg"), folderPath + QStringLiteral("/kept.jpg")),
                 0);
        QCOMPARE(ops.removeFile(folderPath + QStringLiteral("/kept.jpg")), 0);
    }
    QVERIFY(!QFileInfo::exists(folderPath + QStringLiteral("-moved/photo.jpg")));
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
    const FolderHandle folder = top.walkTo(root + QStringLiteral("/a/b"), false, error);
    QVERIFY(folder.isOpen());
    QVERIFY(folder.isReachedFrom(top));
    const QString changed = change == QLatin1String("link above") ? root + QStringLiteral("/a") : folder.path();
    if (!change.isEmpty())
        QVERIFY(QFile::rename(changed, changed + QStringLiteral("-moved")));
    if (change.startsWith(QLatin1String("link")))
        QVERIFY(QFile::link(change == QLatin1String("link") ? outside + QStringLiteral("/b") : outside, changed));
    else if (change == QLatin1String("replace"))
        QVERIFY(QDir().mkpath(changed));
    QCOMPARE(folder.isReachedFrom(top), change.isEmpty());
}

QTEST_GUILESS_MAIN(PathWalkTest)
#include "tst_pathwalk.moc"
