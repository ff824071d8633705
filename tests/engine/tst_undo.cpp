// The undo of a run over a temporary tree: copies removed, moved files put
// back, changed and gone files kept apart, entries outside the destination
// folder refused, only the emptied folders pruned, and the engine's running
// flag shared fairly between runs and undos.

#include "TestFiles.h"
#include "EngineTestSupport.h"

#include "FileHash.h"
#include "FileName.h"
#include "FileOperations.h"
#include "RecordProvenance.h"
#include "UndoManifestFiles.h"
#include "UndoRun.h"

#include <QFuture>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace EngineTest;

class UndoTest : public QObject
{
    Q_OBJECT

private slots:
    void undoOverATree();
    void emptyManifest();
    void ownRunOfNamesWithControlCharacters();
    void pruningFollowsOnlyTheGivenChains();
    void moveBackAcrossFileSystemsCopiesThenRemoves();
    void failedRemovalIsCountedAndKept();
    void copyIsKeptUnlessTheSourceStillHoldsIt_data();
    void copyIsKeptUnlessTheSourceStillHoldsIt();
    void movedFileWhoseSourceStayedIsNotDoubled_data();
    void movedFileWhoseSourceStayedIsNotDoubled();
    void undoAndRunNeverOverlap_data();
    void undoAndRunNeverOverlap();
    void manifestFileChangedSinceListed_data();
    void manifestFileChangedSinceListed();
    void startTextCountsOperations_data();
    void startTextCountsOperations();
    void movedPhotoGoesBackAsItWas_data();
    void movedPhotoGoesBackAsItWas();
    void photoWithoutARecordGoesBackAsANewFileWould_data();
    void photoWithoutARecordGoesBackAsANewFileWould();
    void photoSomeoneMayBeWritingIsNotHandedBack_data();
    void photoSomeoneMayBeWritingIsNotHandedBack();
};

namespace {

// The bytes of the file at `path`; empty when it cannot be read.
QByteArray bytesOrEmpty(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const auto copyOp = UndoEntry::OpType::copy;
const auto moveOp = UndoEntry::OpType::move;

// Every line the engine publishes, whatever a run's reset clears later.
// Starts the undo and waits until its future has finished.
QString undoToEnd(OrganizerEngine &engine, const UndoManifest &manifest, bool *idleAtEnd = nullptr)
{
    QFuture<QString> future = engine.undoRun(manifest);
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 30000))
        return QStringLiteral("<timeout>");
    if (idleAtEnd)
        *idleAtEnd = !engine.isRunning() && !engine.hasActiveJob();
    return future.result();
}

// Moves across "volumes": the first rename of `from` reports EXDEV, as
// between two file systems.
class OtherVolumeOperations : public FileOperations
{
public:
    QString crossing;
    int refused = 0;
    int renameNoReplace(const QString &from, const QString &to) override
    {
        if (from == crossing) {
            ++refused;
            return EXDEV;
        }
        return FileOperations::renameNoReplace(from, to);
    }
};

// A group of this account's beside its own, to share a library with: any
// group for root (which may give a file any group), else one of the
// account's supplementary groups; nothing when it is in no other group.
std::optional<gid_t> otherGroupOfTheAccount()
{
    if (::geteuid() == 0)
        return ::getegid() == 4242 ? 4243 : 4242;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(std::size_t(std::max(count, 0)));
    if (count <= 0 || ::getgroups(count, groups.data()) != count)
        return std::nullopt;
    for (const gid_t group : groups) {
        if (group != ::getegid())
            return group;
    }
    return std::nullopt;
}

const char *const noOtherGroup = "the test account is in no group but its own, so no library can be shared "
                                 "with it through a group (run the tests in an account with a supplementary "
                                 "group, or as root)";

// The process's umask for a test's lifetime.
class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask) : m_previous(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_previous); }
    ScopedUmask(const ScopedUmask &) = delete;
    ScopedUmask &operator=(const ScopedUmask &) = delete;

private:
    mode_t m_previous;
};

struct stat statusOf(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        status.st_ino = 0;
    return status;
}

bool setModeAndGroup(const QString &path, mode_t mode, std::optional<gid_t> group = std::nullopt)
{
    const QByteArray name = QFile::encodeName(path);
    return (!group || ::chown(name.constData(), uid_t(-1), *group) == 0) && ::chmod(name.constData(), mode) == 0;
}

// A system that refuses to give a file the group `refused` (the account
// left it), and, when asked, has no leases (a network volume: no one can
// tell whether a file is being written).
class GroupsAndLeases : public FileOperations
{
public:
    std::optional<gid_t> refused;
    bool noLeases = false;
    int setFileGroup(int fd, gid_t group) override
    {
        return refused && group == *refused ? EPERM : FileOperations::setFileGroup(fd, group);
    }
    int probeReadLease(int fd) override { return noLeases ? EINVAL : FileOperations::probeReadLease(fd); }
};

class FailingRemoval : public FileOperations
{
public:
    QString path;
    int removeFile(const QString &target) override
    {
        return target == path ? EACCES : FileOperations::removeFile(target);
    }
};

} // namespace

void UndoTest::undoOverATree()
{
    QTemporaryDir base;
    const QString S = base.filePath(QStringLiteral("src"));
    const QString D = base.filePath(QStringLiteral("dest"));
    const QString O = base.filePath(QStringLiteral("elsewhere"));
    auto s = [&](const QString &rel) { return S + QLatin1Char('/') + rel; };
    auto d = [&](const QString &rel) { return D + QLatin1Char('/') + rel; };
    auto o = [&](const QString &rel) { return O + QLatin1Char('/') + rel; };

    const QByteArray photoA("photo a"), photoB("photo b"), photoE("photo e"), photoF("photo f"), photoG("photo g");
    // Sources of the copies stay where they are.
    QVERIFY(writeFile(s(QStringLiteral("a.jpg")), photoA));
    QVERIFY(writeFile(s(QStringLiteral("b.jpg")), photoB));
    QVERIFY(writeFile(s(QStringLiteral("g.jpg")), photoG));
    QVERIFY(writeFile(s(QStringLiteral("v.jpg")), "inside v"));
    // The copies and moved files in the destination.
    QVERIFY(writeFile(d(QStringLiteral("2024/05/01/a.jpg")), photoA));
    QVERIFY(writeFile(d(QStringLiteral("2024/07/b.jpg")), "edited by the user"));
    QVERIFY(writeFile(d(QStringLiteral("2024/09/e.jpg")), photoE));
    QVERIFY(writeFile(d(QStringLiteral("2024/09/f.jpg")), photoF));
    QVERIFY(writeFile(d(QStringLiteral("2024/10/g.jpg")), photoG));
    QVERIFY(writeFile(d(QStringLiteral("2024/10/.hidden")), "kept"));
    // A new file took f.jpg's old place in the source folder.
    QVERIFY(writeFile(s(QStringLiteral("f.jpg")), "new file at the old place"));
    // The user's own empty folders.
    QVERIFY(QDir().mkpath(d(QStringLiteral("Albums"))));
    QVERIFY(QDir().mkpath(d(QStringLiteral("2024/06/keep"))));
    // Files outside the destination folder, reached in different ways.
    QVERIFY(writeFile(o(QStringLiteral("x.jpg")), "outside x"));
    QVERIFY(writeFile(o(QStringLiteral("y.jpg")), "outside y"));
    QVERIFY(writeFile(o(QStringLiteral("z.jpg")), "outside z"));
    QVERIFY(writeFile(o(QStringLiteral("w.jpg")), "outside w"));
    QVERIFY(QFile::link(o(QStringLiteral("z.jpg")), d(QStringLiteral("link.jpg"))));
    QVERIFY(QFile::link(O, d(QStringLiteral("linkdir"))));
    QVERIFY(QDir().mkpath(d(QStringLiteral("folder.jpg"))));
    // "linkdeep/.." names the destination folder as text but the other
    // folder on disk; only the file the text names may be touched.
    QVERIFY(QDir().mkpath(o(QStringLiteral("deep"))));
    QVERIFY(QFile::link(o(QStringLiteral("deep")), d(QStringLiteral("linkdeep"))));
    QVERIFY(writeFile(o(QStringLiteral("v.jpg")), "outside v"));
    QVERIFY(writeFile(d(QStringLiteral("v.jpg")), "inside v"));

    const auto hashOf = [](const QString &path) { return sha256OfFile(path); };
    UndoManifest manifest;
    manifest.runID = QStringLiteral("2024-05-01T10:00:00");
    manifest.sourceRoot = S;
    manifest.destRoot = D;
    manifest.entries = {
        undoEntry(copyOp, s(QStringLiteral("a.jpg")), d(QStringLiteral("2024/05/01/a.jpg")),
                  hashOf(d(QStringLiteral("2024/05/01/a.jpg")))),
        undoEntry(copyOp, s(QStringLiteral("b.jpg")), d(QStringLiteral("2024/07/b.jpg")), hashOf(s(QStringLiteral("b.jpg")))),
        undoEntry(copyOp, s(QStringLiteral("c.jpg")), d(QStringLiteral("2024/08/c.jpg")), QString(64, QLatin1Char('0'))),
        undoEntry(copyOp, s(QStringLiteral("d.jpg")), d(QStringLiteral("2024/08/d.jpg"))),
        undoEntry(moveOp, s(QStringLiteral("sub/e.jpg")), d(QStringLiteral("2024/09/e.jpg")),
                  hashOf(d(QStringLiteral("2024/09/e.jpg")))),
        undoEntry(moveOp, s(QStringLiteral("f.jpg")), d(QStringLiteral("2024/09/f.jpg"))),
        undoEntry(copyOp, s(QStringLiteral("x.jpg")), o(QStringLiteral("x.jpg")), hashOf(o(QStringLiteral("x.jpg")))),
        undoEntry(copyOp, s(QStringLiteral("y.jpg")), D + QStringLiteral("/../elsewhere/y.jpg")),
        undoEntry(copyOp, s(QStringLiteral("z.jpg")), d(QStringLiteral("link.jpg"))),
        undoEntry(copyOp, s(QStringLiteral("w.jpg")), d(QStringLiteral("linkdir/w.jpg")), hashOf(o(QStringLiteral("w.jpg")))),
        undoEntry(copyOp, s(QStringLiteral("folder.jpg")), d(QStringLiteral("folder.jpg"))),
        undoEntry(copyOp, s(QStringLiteral("g.jpg")), d(QStringLiteral("2024/10/g.jpg")), hashOf(d(QStringLiteral("2024/10/g.jpg")))),
        undoEntry(copyOp, s(QStringLiteral("v.jpg")), d(QStringLiteral("linkdeep/../v.jpg"))),
    };

    OrganizerEngine engine;
    LogCollector log(engine);
    QSignalSpy statuses(&engine, &OrganizerEngine::statusTextChanged);
    bool idle = false;
    const QString summary = undoToEnd(engine, manifest, &idle);
    const QString expectedSummary = QStringLiteral("Undo incomplete — reversed: 5  skipped: 8  failed: 0");
    QCOMPARE(summary, expectedSummary);
    QVERIFY(idle);
    QCOMPARE(engine.statusText(), expectedSummary);
    QCOMPARE(engine.progress(), 1.0);
    QCOMPARE(statuses.size(), 2);
    QCOMPARE(statuses.at(0).at(0).toString(), QStringLiteral("Undoing 13 operations..."));
    QTRY_COMPARE(log.lines.size(), 13);

    const QString outside = QStringLiteral("⚠ SKIP (not a file inside the destination folder): ");
    const QString mismatch = QStringLiteral("⚠ SKIP (file changed since sort — hash mismatch): ");
    QCOMPARE(log.lines,
             (QStringList{
                 QStringLiteral("✓ Removed copy: ") + d(QStringLiteral("v.jpg")),
                 QStringLiteral("✓ Removed copy: ") + d(QStringLiteral("2024/10/g.jpg")),
                 outside + d(QStringLiteral("folder.jpg")),
                 outside + d(QStringLiteral("linkdir/w.jpg")),
                 outside + d(QStringLiteral("link.jpg")),
                 outside + D + QStringLiteral("/../elsewhere/y.jpg"),
                 outside + o(QStringLiteral("x.jpg")),
                 QStringLiteral("✓ Restored: f.jpg → ") + s(QStringLiteral("f (1).jpg")),
                 QStringLiteral("✓ Restored: e.jpg → ") + s(QStringLiteral("sub/e.jpg")),
                 QStringLiteral("⚠ SKIP (already gone): d.jpg"),
                 QStringLiteral("⚠ SKIP (already gone): c.jpg"),
                 mismatch + QStringLiteral("b.jpg"),
                 QStringLiteral("✓ Removed copy: ") + d(QStringLiteral("2024/05/01/a.jpg")),
             }));

    // Files: copies gone, moved files back, everything else as it was.
    QCOMPARE(bytesOrEmpty(s(QStringLiteral("a.jpg"))), photoA);
    QCOMPARE(bytesOrEmpty(s(QStringLiteral("b.jpg"))), photoB);
    QCOMPARE(bytesOrEmpty(d(QStringLiteral("2024/07/b.jpg"))), QByteArray("edited by the user"));
    QCOMPARE(bytesOrEmpty(s(QStringLiteral("sub/e.jpg"))), photoE);
    QCOMPARE(bytesOrEmpty(s(QStringLiteral("f.jpg"))), QByteArray("new file at the old place"));
    QCOMPARE(bytesOrEmpty(s(QStringLiteral("f (1).jpg"))), photoF);
    for (const QString &name : {QStringLiteral("x.jpg"), QStringLiteral("y.jpg"), QStringLiteral("z.jpg"),
                                QStringLiteral("w.jpg"), QStringLiteral("v.jpg")})
        QVERIFY2(QFileInfo::exists(o(name)), qPrintable(name));
    QVERIFY(QFileInfo(d(QStringLiteral("link.jpg"))).isSymLink());
    QVERIFY(QFileInfo(d(QStringLiteral("folder.jpg"))).isDir());
    QVERIFY(!QFileInfo::exists(d(QStringLiteral("v.jpg"))));

    // Folders: the emptied chains went, deepest first; the rest stayed.
    QVERIFY(!QFileInfo::exists(d(QStringLiteral("2024/05"))));
    QVERIFY(!QFileInfo::exists(d(QStringLiteral("2024/09"))));
    QVERIFY(QFileInfo::exists(d(QStringLiteral("2024/07"))));
    QVERIFY(QFileInfo::exists(d(QStringLiteral("2024/10/.hidden"))));
    QVERIFY(QFileInfo(d(QStringLiteral("Albums"))).isDir());
    QVERIFY(QFileInfo(d(QStringLiteral("2024/06/keep"))).isDir());
    QVERIFY(QFileInfo(D).isDir());
}

void UndoTest::emptyManifest()
{
    QTemporaryDir dest;
    QVERIFY(QDir().mkpath(dest.filePath(QStringLiteral("empty/inside"))));
    UndoManifest manifest;
    manifest.destRoot = dest.path();
    OrganizerEngine engine;
    QSignalSpy statuses(&engine, &OrganizerEngine::statusTextChanged);
    const QString summary = undoToEnd(engine, manifest);
    QCOMPARE(summary, QStringLiteral("Undo complete — reversed: 0  skipped: 0  failed: 0"));
    QCOMPARE(statuses.size(), 2);
    QCOMPARE(statuses.at(0).at(0).toString(), QStringLiteral("Undoing 0 operations..."));
    QCOMPARE(engine.progress(), 1.0);
    QVERIFY(QFileInfo(dest.filePath(QStringLiteral("empty/inside"))).isDir());
}

// A tab or a line feed in a name is a name like any other: this account's
// own move run is undone from its manifest, and the lines write the
// characters out.
void UndoTest::ownRunOfNamesWithControlCharacters()
{
    QTemporaryDir base;
    const QString card = base.filePath(QStringLiteral("card"));
    const QString dest = base.filePath(QStringLiteral("dest"));
    const QStringList names{QStringLiteral("IMG_20240501_100000\tb.jpg"),
                            QStringLiteral("Line\nfeed/IMG_20240502_100000.jpg")};
    for (const QString &name : names)
        QVERIFY(writeFile(card + QLatin1Char('/') + name, name.toUtf8()));
    Options options = copyOptions();
    options.moveOriginalsWhenReliable = true;
    OrganizerEngine engine;
    LogCollector log(engine);
    QVERIFY(runToEnd(engine, {card}, dest, options));
    for (const QString &name : names)
        QVERIFY(!QFileInfo::exists(card + QLatin1Char('/') + name));
    const QList<UndoManifest> listed = loadUndoManifests(dest);
    QCOMPARE(listed.size(), 1);
    QVERIFY(!listed.first().origin.foreign);

    QCOMPARE(undoToEnd(engine, listed.first()), QStringLiteral("Undo complete — reversed: 2  skipped: 0  failed: 0"));
    for (const QString &name : names)
        QCOMPARE(bytesOrEmpty(card + QLatin1Char('/') + name), name.toUtf8());
    QCOMPARE(log.lines.filter(QStringLiteral("✓ Restored: ")).filter(QStringLiteral("IMG_20240501_100000\\x09b.jpg")).size(), 1);
    QVERIFY(!log.lines.filter(QStringLiteral("Line\\x0Afeed/IMG_20240502_100000.jpg")).isEmpty());
    QVERIFY(log.lines.filter(QStringLiteral("\t")).isEmpty());
}

void UndoTest::pruningFollowsOnlyTheGivenChains()
{
    QTemporaryDir base;
    const QString root = base.filePath(QStringLiteral("root"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/a/b/c")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/a/d")));
    QVERIFY(writeFile(root + QStringLiteral("/a/d/other.jpg"), "x"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/.cache/t")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/mine/empty")));
    QVERIFY(QDir().mkpath(base.filePath(QStringLiteral("outside/empty"))));

    pruneEmptyFolders(root, {root + QStringLiteral("/a/b/c/x.jpg"), root + QStringLiteral("/a/d/y.jpg"),
                             root + QStringLiteral("/.cache/t/z.jpg"), root + QStringLiteral("/top.jpg"),
                             base.filePath(QStringLiteral("outside/empty/w.jpg")),
                             root + QStringLiteral("/../outside/empty/v.jpg")});
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/a/b")));
    QVERIFY(QFileInfo::exists(root + QStringLiteral("/a/d/other.jpg")));
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/.cache/t")));
    QVERIFY(QFileInfo(root + QStringLiteral("/.cache")).isDir());
    QVERIFY(QFileInfo(root + QStringLiteral("/mine/empty")).isDir());
    QVERIFY(QFileInfo(base.filePath(QStringLiteral("outside/empty"))).isDir());

    // The root itself stays, even when it is left empty.
    QVERIFY(QDir(root + QStringLiteral("/a/d")).removeRecursively());
    QVERIFY(QDir(root + QStringLiteral("/.cache")).removeRecursively());
    QVERIFY(QDir(root + QStringLiteral("/mine")).removeRecursively());
    pruneEmptyFolders(root, {root + QStringLiteral("/a/x.jpg")});
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/a")));
    QVERIFY(QFileInfo(root).isDir());
}

void UndoTest::moveBackAcrossFileSystemsCopiesThenRemoves()
{
    QTemporaryDir base;
    const QString source = base.filePath(QStringLiteral("card/DCIM/IMG_0042.JPG"));
    const QString dest = base.filePath(QStringLiteral("library/2024/IMG_0042.JPG"));
    const QByteArray photo(300000, 'p');
    QVERIFY(writeFile(dest, photo));
    UndoManifest manifest;
    manifest.sourceRoot = base.path();
    manifest.destRoot = base.filePath(QStringLiteral("library"));
    manifest.entries = {undoEntry(moveOp, source, dest, sha256OfFile(dest))};

    OtherVolumeOperations operations;
    operations.crossing = dest;
    ScopedFileOperations installed(operations);
    OrganizerEngine engine;
    QCOMPARE(undoToEnd(engine, manifest), QStringLiteral("Undo complete — reversed: 1  skipped: 0  failed: 0"));
    QCOMPARE(operations.refused, 1);
    QCOMPARE(bytesOrEmpty(source), photo);
    QVERIFY(!QFileInfo::exists(dest));
    QVERIFY(!QFileInfo::exists(source + QStringLiteral(".__partial")));
    QVERIFY(!QFileInfo::exists(base.filePath(QStringLiteral("library/2024"))));
}

void UndoTest::failedRemovalIsCountedAndKept()
{
    QTemporaryDir base;
    const QString dest = base.filePath(QStringLiteral("library/2024/a.jpg"));
    QVERIFY(writeFile(dest, "copy"));
    QVERIFY(writeFile(base.filePath(QStringLiteral("a.jpg")), "copy"));
    UndoManifest manifest;
    manifest.sourceRoot = base.path();
    manifest.destRoot = base.filePath(QStringLiteral("library"));
    manifest.entries = {undoEntry(copyOp, base.filePath(QStringLiteral("a.jpg")), dest)};

    FailingRemoval operations;
    operations.path = dest;
    ScopedFileOperations installed(operations);
    OrganizerEngine engine;
    LogCollector log(engine);
    QCOMPARE(undoToEnd(engine, manifest), QStringLiteral("Undo finished with failures — reversed: 0  skipped: 0  failed: 1"));
    QTRY_COMPARE(log.lines, QStringList{QStringLiteral("✗ Failed: a.jpg — Permission denied")});
    QVERIFY(QFileInfo::exists(dest));
    QCOMPARE(engine.progress(), 1.0);
}

void UndoTest::copyIsKeptUnlessTheSourceStillHoldsIt_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QString>("line"); // "<copy>" stands for the copy's path
    QTest::newRow("source gone, hash recorded") << "source gone, hash" << false
                                                << "⚠ SKIP (source no longer exists, copy kept): <copy>";
    QTest::newRow("source gone, no hash") << "source gone" << false
                                          << "⚠ SKIP (source no longer exists, copy kept): <copy>";
    QTest::newRow("source is now a folder") << "source folder" << false
                                            << "⚠ SKIP (source no longer exists, copy kept): <copy>";
    QTest::newRow("no hash, bytes differ") << "differ" << false
                                           << "⚠ SKIP (copy differs from source, copy kept): <copy>";
    QTest::newRow("no hash, bytes equal") << "equal" << true << "✓ Removed copy: <copy>";
    QTest::newRow("hash recorded, source unchanged") << "same, hash" << true << "✓ Removed copy: <copy>";
    // A card used again: another photo now stands at the source's path, and
    // the copy is the only one left of the first.
    QTest::newRow("hash recorded, another photo at the source's path")
        << "edited, hash" << false << "⚠ SKIP (copy differs from source, copy kept): <copy>";
    QTest::newRow("source is a hard link of the copy") << "hard link" << false
                                                       << "⚠ SKIP (copy and source are one file, kept): <copy>";
    // "/" is no folder a run sorts into: the whole manifest is refused.
    QTest::newRow("destination root / with another file as source")
        << "root slash" << false
        << "✗ Undo refused: its destination / is not a folder a run sorts into (\"/\", the home folder or a folder "
           "above it)";
    QTest::newRow("destination root / naming the file as its own source")
        << "root slash, self" << false
        << "✗ Undo refused: its destination / is not a folder a run sorts into (\"/\", the home folder or a folder "
           "above it)";
}

// An imported or stale manifest must never cost the last copy of a photo.
void UndoTest::copyIsKeptUnlessTheSourceStillHoldsIt()
{
    QFETCH(QString, setup);
    QFETCH(bool, removed);
    QFETCH(QString, line);
    QTemporaryDir base;
    const QString source = base.filePath(QStringLiteral("card/IMG_0001.JPG"));
    QString copy = base.filePath(QStringLiteral("library/2024/IMG_0001.JPG"));
    const QByteArray photo("the photo's bytes");
    QVERIFY(writeFile(source, photo));
    QVERIFY(writeFile(copy, photo));

    UndoManifest manifest;
    manifest.sourceRoot = base.filePath(QStringLiteral("card"));
    manifest.destRoot = base.filePath(QStringLiteral("library"));
    UndoEntry undo = undoEntry(copyOp, source, copy);
    if (setup.endsWith(QLatin1String(", hash")))
        undo.sha256 = sha256OfFile(copy);
    if (setup.startsWith(QLatin1String("source gone"))) {
        QVERIFY(QFile::remove(source));
    } else if (setup == QLatin1String("source folder")) {
        QVERIFY(QFile::remove(source));
        QVERIFY(QDir().mkpath(source));
    } else if (setup == QLatin1String("differ")) {
        QVERIFY(writeFile(source, "other bytes"));
    } else if (setup == QLatin1String("edited, hash")) {
        QVERIFY(writeFile(source, "edited by the user"));
    } else if (setup == QLatin1String("hard link")) {
        QVERIFY(QFile::remove(source));
        QCOMPARE(::link(QFile::encodeName(copy).constData(), QFile::encodeName(source).constData()), 0);
    } else if (setup.startsWith(QLatin1String("root slash"))) {
        // A crafted manifest: every path lies below "/", the victim has no
        // other copy.
        manifest.destRoot = QStringLiteral("/");
        copy = base.filePath(QStringLiteral("victim/only.jpg"));
        QVERIFY(writeFile(copy, "the only copy"));
        undo.destination = copy;
        if (setup.endsWith(QLatin1String("self")))
            undo.source = copy;
    }
    manifest.entries = {undo};

    OrganizerEngine engine;
    LogCollector log(engine);
    const QString summary = undoToEnd(engine, manifest);
    const bool refused = line.startsWith(QStringLiteral("✗ Undo refused"));
    QCOMPARE(summary, refused ? line
                      : removed ? QStringLiteral("Undo complete — reversed: 1  skipped: 0  failed: 0")
                                : QStringLiteral("Nothing undone — reversed: 0  skipped: 1  failed: 0"));
    QTRY_COMPARE(log.lines, QStringList{line.replace(QStringLiteral("<copy>"), copy)});
    QCOMPARE(QFileInfo::exists(copy), !removed);
    if (!removed)
        QVERIFY(!bytesOrEmpty(copy).isEmpty());
}

void UndoTest::movedFileWhoseSourceStayedIsNotDoubled_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("hash");
    QTest::addColumn<QString>("line"); // "<moved>" and "<twin>" stand for the paths
    QTest::addColumn<QStringList>("sourceFolder");
    // The run could not remove the source (a read-only card): the photo is
    // in both places, and the undo leaves it once, at its source.
    QTest::newRow("source never removed, hash recorded")
        << "stayed" << true << "✓ Removed copy: <moved>" << QStringList{"IMG_0001.JPG"};
    QTest::newRow("source never removed, no hash")
        << "stayed" << false << "✓ Removed copy: <moved>" << QStringList{"IMG_0001.JPG"};
    // Anything else at the source's path keeps its place; the moved photo
    // comes back beside it.
    QTest::newRow("another photo at the source's path")
        << "other" << true << "✓ Restored: IMG_0001.JPG → <twin>" << QStringList{"IMG_0001 (1).JPG", "IMG_0001.JPG"};
    QTest::newRow("a link to the moved file at the source's path")
        << "link" << false << "✓ Restored: IMG_0001.JPG → <twin>" << QStringList{"IMG_0001 (1).JPG", "IMG_0001.JPG"};
    QTest::newRow("a hard link of the moved file at the source's path")
        << "hard link" << true << "✓ Restored: IMG_0001.JPG → <twin>"
        << QStringList{"IMG_0001 (1).JPG", "IMG_0001.JPG"};
}

void UndoTest::movedFileWhoseSourceStayedIsNotDoubled()
{
    QFETCH(QString, setup);
    QFETCH(bool, hash);
    QFETCH(QString, line);
    QFETCH(QStringList, sourceFolder);
    QTemporaryDir base;
    const QString card = base.filePath(QStringLiteral("card"));
    const QString source = card + QStringLiteral("/IMG_0001.JPG");
    const QString twin = card + QStringLiteral("/IMG_0001 (1).JPG");
    const QString moved = base.filePath(QStringLiteral("library/2024/IMG_0001.JPG"));
    const QByteArray photo("the photo's bytes");
    QVERIFY(writeFile(moved, photo));
    if (setup == QLatin1String("stayed")) {
        QVERIFY(writeFile(source, photo));
    } else if (setup == QLatin1String("other")) {
        QVERIFY(writeFile(source, "another photo"));
    } else if (setup == QLatin1String("link")) {
        QVERIFY(QDir().mkpath(card));
        QVERIFY(QFile::link(moved, source));
    } else {
        QVERIFY(QDir().mkpath(card));
        QCOMPARE(::link(QFile::encodeName(moved).constData(), QFile::encodeName(source).constData()), 0);
    }

    UndoManifest manifest;
    manifest.sourceRoot = card;
    manifest.destRoot = base.filePath(QStringLiteral("library"));
    manifest.entries = {undoEntry(moveOp, source, moved, hash ? sha256OfFile(moved) : std::nullopt)};
    OrganizerEngine engine;
    LogCollector log(engine);
    QCOMPARE(undoToEnd(engine, manifest), QStringLiteral("Undo complete — reversed: 1  skipped: 0  failed: 0"));
    QTRY_COMPARE(log.lines,
                 QStringList{line.replace(QStringLiteral("<moved>"), moved).replace(QStringLiteral("<twin>"), twin)});
    QVERIFY(!QFileInfo::exists(moved));
    QCOMPARE(QDir(card).entryList(QDir::Files | QDir::System, QDir::Name), sourceFolder);
    // The photo is at its source, or beside what took its place.
    QCOMPARE(bytesOrEmpty(setup == QLatin1String("stayed") ? source : twin), photo);
}

void UndoTest::undoAndRunNeverOverlap_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("undo while a run is active")
        << QStringLiteral("run") << QStringLiteral("undo") << QStringLiteral("⚠ Undo not started: a run is in progress");
    QTest::newRow("run while an undo is active")
        << QStringLiteral("undo") << QStringLiteral("run") << QStringLiteral("⚠ Run not started: an undo is in progress");
    QTest::newRow("undo while an undo is active") << QStringLiteral("undo") << QStringLiteral("undo")
                                                  << QStringLiteral("⚠ Undo not started: an undo is already in progress");
}

void UndoTest::undoAndRunNeverOverlap()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, refusal);
    QTemporaryDir base;
    const QString src = base.filePath(QStringLiteral("src"));
    const QString dest = base.filePath(QStringLiteral("dest"));
    QVERIFY(makeFiles(src, {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}));
    QVERIFY(writeFile(dest + QStringLiteral("/2024/c.jpg"), "copy"));
    QVERIFY(writeFile(src + QStringLiteral("/c.jpg"), "copy"));
    UndoManifest manifest;
    manifest.sourceRoot = src;
    manifest.destRoot = dest;
    manifest.entries = {undoEntry(copyOp, src + QStringLiteral("/c.jpg"), dest + QStringLiteral("/2024/c.jpg"))};
    Options options;
    options.dryRun = true;

    OrganizerEngine engine;
    LogCollector log(engine);
    QSignalSpy running(&engine, &OrganizerEngine::isRunningChanged);
    QFuture<QString> firstUndo;
    if (first == QLatin1String("run"))
        engine.startRun({src}, dest, options);
    else
        firstUndo = engine.undoRun(manifest);
    QVERIFY(engine.isRunning());

    // The second request comes while the first job is active.
    if (second == QLatin1String("run")) {
        engine.startRun({src}, dest, options);
    } else {
        QFuture<QString> refused = engine.undoRun(manifest);
        QVERIFY(refused.isFinished());
        QCOMPARE(refused.result(), QString());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!engine.isRunning() && !engine.hasActiveJob(), 30000);
    if (firstUndo.isValid()) {
        QTRY_VERIFY(firstUndo.isFinished());
        QCOMPARE(firstUndo.result(), QStringLiteral("Undo complete — reversed: 1  skipped: 0  failed: 0"));
    }
    // One job ran: the flag went up once and down once.
    QCOMPARE(running.size(), 2);
    QTRY_VERIFY(log.lines.contains(refusal));
    QCOMPARE(log.lines.count(refusal), 1);
    // The refused undo touched nothing; the undo that ran removed its copy.
    QCOMPARE(QFileInfo::exists(dest + QStringLiteral("/2024/c.jpg")), first == QLatin1String("run"));
}

// The undo takes the run as it was listed: a manifest file that holds the
// same run in another layout is undone; one whose entries or undone mark
// changed since (each noted as this account's own) is not.
void UndoTest::manifestFileChangedSinceListed_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("outcome");
    const QString complete = QStringLiteral("Undo complete — reversed: 2  skipped: 0  failed: 0");
    const QString changed = QStringLiteral("changed since it was listed");
    QTest::newRow("untouched") << QString() << complete;
    QTest::newRow("same run, compact") << QStringLiteral("compact") << complete;
    QTest::newRow("an entry's digest") << QStringLiteral("digest") << changed;
    QTest::newRow("an entry fewer") << QStringLiteral("fewer") << changed;
    QTest::newRow("undone since") << QStringLiteral("undone") << QStringLiteral("undone already");
}

void UndoTest::manifestFileChangedSinceListed()
{
    QFETCH(QString, change);
    QFETCH(QString, outcome);
    QTemporaryDir base;
    const QString card = base.filePath(QStringLiteral("card"));
    const QString dest = base.filePath(QStringLiteral("dest"));
    QVERIFY(writeFile(card + QStringLiteral("/IMG_20240501_100000.jpg"), "one"));
    QVERIFY(writeFile(card + QStringLiteral("/IMG_20240502_100000.jpg"), "two"));
    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {card}, dest, copyOptions()));
    const QList<UndoManifest> listed = loadUndoManifests(dest);
    QCOMPARE(listed.size(), 1);
    const UndoManifest &manifest = listed.first();
    QCOMPARE(manifest.entries.size(), 2);

    UndoManifest now = manifest;
    QJsonDocument::JsonFormat layout = QJsonDocument::Indented;
    if (change == QLatin1String("compact"))
        layout = QJsonDocument::Compact;
    else if (change == QLatin1String("digest"))
        now.entries[1].sha256 = QStringLiteral("0").repeated(64);
    else if (change == QLatin1String("fewer"))
        now.entries.removeFirst();
    else if (change == QLatin1String("undone"))
        now.undoneAt = QDateTime::currentDateTimeUtc();
    if (!change.isEmpty()) {
        const QByteArray bytes = now.toJsonBytes(layout);
        QFile file(manifest.origin.file);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();
        QVERIFY(RecordProvenance::noteManifest(manifest.origin.file, bytes, manifest.origin.runStarted));
    }
    QVERIFY2(undoToEnd(engine, manifest).contains(outcome), qPrintable(outcome));
    for (const UndoEntry &entry : manifest.entries)
        QCOMPARE(QFileInfo::exists(entry.destination), !outcome.startsWith(QLatin1String("Undo complete")));
}

void UndoTest::startTextCountsOperations_data()
{
    QTest::addColumn<qsizetype>("entries");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << qsizetype(0) << "Undoing 0 operations...";
    QTest::newRow("one") << qsizetype(1) << "Undoing 1 operation...";
    QTest::newRow("two") << qsizetype(2) << "Undoing 2 operations...";
}

void UndoTest::startTextCountsOperations()
{
    QFETCH(qsizetype, entries);
    QTEST(undoStartText(entries), "text");
}

void UndoTest::movedPhotoGoesBackAsItWas_data()
{
    QTest::addColumn<bool>("sharedLibrary"); // the library is shared through a group (setgid 2775)
    QTest::addColumn<int>("cardMode");
    QTest::addColumn<int>("links");          // 2: someone made a second name for it in the library
    for (const bool shared : {false, true}) {
        for (const int mode : {0644, 0664, 0600}) {
            for (const int links : {1, 2}) {
                QTest::addRow("%s library, %04o, %d link%s", shared ? "shared" : "own", mode, links,
                              links == 1 ? "" : "s")
                    << shared << mode << links;
            }
        }
    }
}

// A move into a library and its undo: the photo comes back with the mode it
// had and its own group (umask 002, photos of the account's own group), never
// the group a shared library gave it, so no member of that group may write
// in the user's photo afterwards. Only a file no one else reaches goes back
// itself; one with a second name someone made while it lay in the library
// comes back as a fresh copy of its bytes, and that other name keeps the
// file it names.
void UndoTest::movedPhotoGoesBackAsItWas()
{
    QFETCH(bool, sharedLibrary);
    QFETCH(int, cardMode);
    QFETCH(int, links);
    std::optional<gid_t> shared;
    if (sharedLibrary) {
        shared = otherGroupOfTheAccount();
        if (!shared)
            QSKIP(noOtherGroup);
    }
    const ScopedUmask mask(002);
    QTemporaryDir base;
    const QString card = base.filePath(QStringLiteral("card"));
    const QString library = base.filePath(QStringLiteral("library"));
    const QString photo = card + QStringLiteral("/DCIM/IMG_20240501_120000.jpg");
    const QByteArray bytes = distinctPhotoBytes(QStringLiteral("card photo"));
    QVERIFY(writeFile(photo, bytes));
    QVERIFY(setModeAndGroup(photo, mode_t(cardMode)));
    QVERIFY(QDir().mkpath(library));
    if (shared)
        QVERIFY(setModeAndGroup(library, 02775, shared));

    Options options = copyOptions();
    options.moveOriginalsWhenReliable = true;
    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {card}, library, options));
    QVERIFY(!QFileInfo::exists(photo));
    const QList<UndoManifest> listed = loadUndoManifests(library);
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.first().entries.size(), 1);
    const QString placed = listed.first().entries.first().destination;
    const struct stat inLibrary = statusOf(placed);
    QCOMPARE(inLibrary.st_gid, shared.value_or(::getegid())); // the library gave it its group
    const QString secondName = base.filePath(QStringLiteral("elsewhere/IMG.jpg"));
    if (links == 2) {
        QVERIFY(QDir().mkpath(parentPath(secondName)));
        QCOMPARE(::link(QFile::encodeName(placed).constData(), QFile::encodeName(secondName).constData()), 0);
    }

    QCOMPARE(undoToEnd(engine, listed.first()), QStringLiteral("Undo complete — reversed: 1  skipped: 0  failed: 0"));
    const struct stat back = statusOf(photo);
    QCOMPARE(bytesOrEmpty(photo), bytes);
    QCOMPARE(back.st_mode & 07777, mode_t(cardMode));
    QCOMPARE(back.st_gid, ::getegid());
    QVERIFY(!QFileInfo::exists(placed));
    if (links == 1) {
        QCOMPARE(back.st_ino, inLibrary.st_ino); // the very file went back
    } else {
        QVERIFY(back.st_ino != inLibrary.st_ino);
        QCOMPARE(back.st_nlink, nlink_t(1));
        QCOMPARE(statusOf(secondName).st_ino, inLibrary.st_ino);
        QCOMPARE(bytesOrEmpty(secondName), bytes);
    }
}

void UndoTest::photoWithoutARecordGoesBackAsANewFileWould_data()
{
    QTest::addColumn<int>("folderMode");     // of the folder the photo goes back into
    QTest::addColumn<bool>("folderShared");  // that folder's group is another group of the account's
    QTest::addColumn<int>("mask");           // the umask
    QTest::addColumn<int>("recordedMode");   // -1: the manifest records no mode and group (older versions)
    QTest::addColumn<bool>("groupRefused");  // the account left the recorded group
    QTest::addColumn<int>("expectedMode");
    QTest::addColumn<bool>("expectedShared"); // it gets the other group, not the account's own

    QTest::newRow("older manifest, private folder") << 0755 << false << 022 << -1 << false << 0644 << false;
    QTest::newRow("older manifest, private folder, umask 002") << 0755 << false << 002 << -1 << false << 0644 << false;
    QTest::newRow("older manifest, folder of the account's group") << 0775 << false << 002 << -1 << false << 0664 << false;
    QTest::newRow("older manifest, folder everyone writes in") << 0777 << false << 000 << -1 << false << 0666 << false;
    QTest::newRow("older manifest, setgid folder shared through a group")
        << 02775 << true << 002 << -1 << false << 0664 << true;
    QTest::newRow("older manifest, group-writable folder of another group")
        << 0775 << true << 002 << -1 << false << 0644 << false;
    QTest::newRow("recorded mode and group") << 0755 << false << 022 << 0640 << false << 0640 << false;
    QTest::newRow("recorded group the account left") << 0755 << false << 002 << 0664 << true << 0644 << false;
}

// A manifest that records nothing of a moved photo's permissions (older
// versions), or a group the account can no longer give: the photo comes
// back as a new file of the account's would be made in that folder (the
// folder's group where it passes it on, 0666 less the umask), and group
// and others may write in it only where they may write in the folder. The
// library's own permissions (here writable by everyone) never come along.
void UndoTest::photoWithoutARecordGoesBackAsANewFileWould()
{
    QFETCH(int, folderMode);
    QFETCH(bool, folderShared);
    QFETCH(int, mask);
    QFETCH(int, recordedMode);
    QFETCH(bool, groupRefused);
    QFETCH(int, expectedMode);
    QFETCH(bool, expectedShared);
    const std::optional<gid_t> other = otherGroupOfTheAccount();
    if ((folderShared || groupRefused) && !other)
        QSKIP(noOtherGroup);
    const ScopedUmask scopedUmask{mode_t(mask)};
    QTemporaryDir base;
    const QString card = base.filePath(QStringLiteral("card"));
    const QString library = base.filePath(QStringLiteral("library"));
    const QString source = card + QStringLiteral("/DCIM/IMG_0042.JPG");
    const QString placed = library + QStringLiteral("/2024/IMG_0042.JPG");
    const QByteArray bytes = distinctPhotoBytes(QStringLiteral("library photo"));
    QVERIFY(writeFile(placed, bytes));
    QVERIFY(setModeAndGroup(placed, 0666));
    QVERIFY(QDir().mkpath(parentPath(source)));
    QVERIFY(setModeAndGroup(parentPath(source), mode_t(folderMode), folderShared ? other : std::nullopt));
    UndoManifest manifest;
    manifest.runID = QStringLiteral("2024-05-01T10:00:00");
    manifest.sourceRoot = card;
    manifest.destRoot = library;
    manifest.entries = {undoEntry(moveOp, source, placed, sha256OfFile(placed))};
    if (recordedMode >= 0) {
        manifest.entries[0].sourceMode = std::uint16_t(recordedMode);
        manifest.entries[0].sourceGroup = std::uint32_t(groupRefused ? *other : ::getegid());
    }

    GroupsAndLeases operations;
    if (groupRefused)
        operations.refused = other;
    ScopedFileOperations installed(operations);
    OrganizerEngine engine;
    QCOMPARE(undoToEnd(engine, manifest), QStringLiteral("Undo complete — reversed: 1  skipped: 0  failed: 0"));
    const struct stat back = statusOf(source);
    QCOMPARE(bytesOrEmpty(source), bytes);
    QCOMPARE(back.st_mode & 07777, mode_t(expectedMode));
    QCOMPARE(back.st_gid, expectedShared ? *other : ::getegid());
}

void UndoTest::photoSomeoneMayBeWritingIsNotHandedBack_data()
{
    QTest::addColumn<bool>("openForWriting"); // a process holds the file in the library open for writing
    QTest::addColumn<bool>("noLeases");       // the volume cannot tell whether anyone writes it
    QTest::addColumn<QString>("summary");
    QTest::addColumn<bool>("sameFile");       // the very file went back
    QTest::newRow("nobody writes it") << false << false
                                      << QStringLiteral("Undo complete — reversed: 1  skipped: 0  failed: 0") << true;
    QTest::newRow("held open for writing") << true << false
                                           << QStringLiteral("Nothing undone — reversed: 0  skipped: 1  failed: 0")
                                           << false;
    QTest::newRow("a volume without leases") << false << true
                                             << QStringLiteral("Undo complete — reversed: 1  skipped: 0  failed: 0")
                                             << false;
}

// Whoever may still write in the photo in the library (it was writable by
// the library's group there) may keep a descriptor open: such a file never
// goes back into the user's folder. One held open for writing stays in the
// library with its line; one whose writers cannot be told goes back as a
// fresh copy of the bytes that were checked.
void UndoTest::photoSomeoneMayBeWritingIsNotHandedBack()
{
    QFETCH(bool, openForWriting);
    QFETCH(bool, noLeases);
    QFETCH(QString, summary);
    QFETCH(bool, sameFile);
    QTemporaryDir base;
    const QString source = base.filePath(QStringLiteral("card/DCIM/IMG_0042.JPG"));
    const QString placed = base.filePath(QStringLiteral("library/2024/IMG_0042.JPG"));
    const QByteArray bytes = distinctPhotoBytes(QStringLiteral("photo being written"));
    QVERIFY(writeFile(placed, bytes));
    QVERIFY(QDir().mkpath(parentPath(source)));
    const ino_t inLibrary = statusOf(placed).st_ino;
    UndoManifest manifest;
    manifest.runID = QStringLiteral("2024-05-01T10:00:00");
    manifest.sourceRoot = base.filePath(QStringLiteral("card"));
    manifest.destRoot = base.filePath(QStringLiteral("library"));
    manifest.entries = {undoEntry(moveOp, source, placed, sha256OfFile(placed))};
    QFile writer(placed);
    if (openForWriting)
        QVERIFY(writer.open(QIODevice::ReadWrite));

    GroupsAndLeases operations;
    operations.noLeases = noLeases;
    ScopedFileOperations installed(operations);
    OrganizerEngine engine;
    LogCollector log(engine);
    QCOMPARE(undoToEnd(engine, manifest), summary);
    if (openForWriting) {
        QVERIFY(!QFileInfo::exists(source));
        QCOMPARE(statusOf(placed).st_ino, inLibrary);
        QTRY_COMPARE(log.lines,
                     QStringList{QStringLiteral("⚠ SKIP (the file there is open for writing, left in the library): ")
                                 + placed});
        return;
    }
    QCOMPARE(bytesOrEmpty(source), bytes);
    QVERIFY(!QFileInfo::exists(placed));
    QCOMPARE(statusOf(source).st_ino == inLibrary, sameFile);
    // A fresh copy leaves no temporary copy and no journal of its own.
    QCOMPARE(QDir(parentPath(source)).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("IMG_0042.JPG")});
    QCOMPARE(QDir(base.filePath(QStringLiteral("library"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

QTEST_GUILESS_MAIN(UndoTest)
#include "tst_undo.moc"
