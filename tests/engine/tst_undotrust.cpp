// Undo against manifests from someone else: an imported or planted manifest
// never moves, removes or creates anything outside the undo's destination
// and the run's own source folders; a copy goes only when its source holds
// the bytes recorded for it; a renamed destination is still undone; a source
// folder that goes away stops the undo; two undos of one run never run at
// once; an undone run is marked and not undone again; a file another
// account put at a sorted photo's name never goes back into the user's
// folders; what a killed undo or
// a killed run left is cleared; emptied folders go only when the undone run
// made them and no run is putting a file there.

#include "TestFiles.h"
#include "EngineTestSupport.h"

#include "Clock.h"
#include "DestinationLock.h"
#include "FileName.h"
#include "FileHash.h"
#include "FileOperations.h"
#include "RecordProvenance.h"
#include "RunJournal.h"
#include "UndoFileLoads.h"
#include "UndoRun.h"
#include "UndoManifestFiles.h"
#include "UndoScope.h"

#include <QDirIterator>
#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace EngineTest;

class UndoTrustTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void hostileManifestTouchesNothingOutside_data();
    void hostileManifestTouchesNothingOutside();
    void copyWhoseBytesAStepChangedIsUndone_data();
    void copyWhoseBytesAStepChangedIsUndone();
    void renamedDestination();
    void sourceFolderGoneOrReplaced_data();
    void sourceFolderGoneOrReplaced();
    void secondUndoOfOneRunIsRefused();
    void fileOfAnotherAccountIsNotPutBack_data();
    void fileOfAnotherAccountIsNotPutBack();
    void undoneRunIsMarkedAndNotUndoneAgain();
    void markOfAnUndoneRunGoesOnlyIntoTheFolderItUndid_data();
    void markOfAnUndoneRunGoesOnlyIntoTheFolderItUndid();
    void killedUndoAndKilledRunLeaveNoTemporaries_data();
    void killedUndoAndKilledRunLeaveNoTemporaries();
    void emptiedFoldersGoOnlyWhenTheRunMadeThemAndNoRunHoldsThem();

private:
    QByteArray m_home;
};

namespace {

const auto copyOp = UndoEntry::OpType::copy;
const auto moveOp = UndoEntry::OpType::move;

UndoEntry entry(UndoEntry::OpType op, const QString &source, const QString &destination,
                const std::optional<QString> &sha256 = std::nullopt)
{
    UndoEntry e;
    e.op = op;
    e.source = source;
    e.destination = destination;
    e.sha256 = sha256;
    e.timestamp = QDateTime::currentDateTimeUtc();
    return e;
}

// Someone else's run confirmed by the user goes by the plan the
// confirmation showed.
// The same with the digest and size of the file at its destination, as a
// run records them.
UndoEntry recorded(UndoEntry e)
{
    e.sha256 = sha256OfFile(e.destination);
    e.size = QFileInfo(e.destination).size();
    return e;
}

// Every file and folder below `folder` with the bytes of the files: what
// must not change.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        found.insert(path, info.isSymLink() ? "link:" + info.symLinkTarget().toUtf8()
                           : info.isDir()   ? QByteArray("folder")
                                            : readFile(path));
    }
    return found;
}

// The manifest as the undo sheet's import reads the file it is in, with
// the manifest's destination chosen in the window and its undo confirmed
// (no run of this account wrote the file).
UndoManifest imported(const UndoManifest &manifest, const QString &file)
{
    if (!writeFile(file, manifest.toJsonBytes()))
        return {};
    UndoManifest read = UndoFileLoads::readImport(file, manifest.destRoot).manifest.value_or(UndoManifest());
    read.origin.foreignConfirmed = true;
    return read;
}

// The manifest as the listing of the folder it was written to finds it.
UndoManifest found(const UndoManifest &manifest, const QString &folder)
{
    if (!writeUndoManifest(manifest, folder))
        return {};
    const QList<UndoManifest> listed = loadUndoManifests(folder);
    return listed.isEmpty() ? UndoManifest() : listed.first();
}

} // namespace

void UndoTrustTest::init()
{
    m_home = qgetenv("HOME");
}

void UndoTrustTest::cleanup()
{
    qputenv("HOME", m_home);
}

void UndoTrustTest::hostileManifestTouchesNothingOutside_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("line"); // the first line the undo logs, paths as <base>
    QTest::newRow("imported, destination \"/\", moving a key away")
        << "root move" << "✗ Undo refused: its destination / is not a folder a run sorts into (\"/\", the home folder or a folder above it)";
    QTest::newRow("imported, destination \"/\", removing a file with a twin")
        << "root copy" << "✗ Undo refused: its destination / is not a folder a run sorts into (\"/\", the home folder or a folder above it)";
    QTest::newRow("imported, destination the home folder")
        << "home" << "✗ Undo refused: its destination <base>/home is not a folder a run sorts into (\"/\", the home folder or a folder above it)";
    QTest::newRow("imported, destination above the home folder")
        << "above home" << "✗ Undo refused: its destination <base> is not a folder a run sorts into (\"/\", the home folder or a folder above it)";
    QTest::newRow("found in a destination, naming another folder")
        << "other folder" << "✗ Undo refused: the manifest names another destination (<base>/home) than the folder it lies in (<base>/dest)";
    QTest::newRow("a path with a NUL character")
        << "nul" << "✗ Undo refused: the manifest holds a path with a NUL character, which no file can have";
    QTest::newRow("honest destination, source outside the source folders")
        << "source outside" << "⚠ SKIP (source outside the run's source folders): <base>/home/.config/autostart/holiday.desktop";
    QTest::newRow("the home folder as a source folder")
        << "home source" << "⚠ SKIP (source outside the run's source folders): <base>/home/.config/autostart/holiday.desktop";
    QTest::newRow("a source path climbing out of its folder")
        << "climbing" << "⚠ SKIP (source outside the run's source folders): <base>/card/../elsewhere/deep/IMG.jpg";
    QTest::newRow("an entry naming the manifest itself")
        << "manifest itself" << "⚠ SKIP (not a file inside the destination folder): <manifest>";
    QTest::newRow("a link in the source folder on the way back")
        << "link on the way" << "✗ Failed: IMG.jpg — Not a directory";
}

void UndoTrustTest::hostileManifestTouchesNothingOutside()
{
    QFETCH(QString, kind);
    QFETCH(QString, line);
    QTemporaryDir temporary;
    const QString base = temporary.path();
    const QString home = base + QStringLiteral("/home");
    const QString dest = base + QStringLiteral("/dest");
    const QString card = base + QStringLiteral("/card");
    qputenv("HOME", QFile::encodeName(home));
    QVERIFY(writeFile(home + QStringLiteral("/.ssh/id_rsa"), "the key"));
    QVERIFY(writeFile(home + QStringLiteral("/.bashrc"), "shell setup"));
    QVERIFY(writeFile(base + QStringLiteral("/skel/.bashrc"), "shell setup"));
    QVERIFY(QDir().mkpath(home + QStringLiteral("/.config/autostart")));
    QVERIFY(QDir().mkpath(base + QStringLiteral("/attacker")));
    QVERIFY(writeFile(dest + QStringLiteral("/2024/IMG.jpg"), "a downloaded photo"));
    QVERIFY(QDir().mkpath(card));

    UndoManifest manifest;
    manifest.runID = QStringLiteral("2024-05-01T10:00:00");
    manifest.sourceRoot = card;
    manifest.destRoot = dest;
    const QString photo = dest + QStringLiteral("/2024/IMG.jpg");
    const QString autostart = home + QStringLiteral("/.config/autostart/holiday.desktop");
    bool inDestination = false;
    if (kind == QLatin1String("root move")) {
        manifest.destRoot = QStringLiteral("/");
        manifest.sourceRoot = base + QStringLiteral("/attacker");
        manifest.entries = {entry(moveOp, base + QStringLiteral("/attacker/id_rsa"), home + QStringLiteral("/.ssh/id_rsa"))};
    } else if (kind == QLatin1String("root copy")) {
        manifest.destRoot = QStringLiteral("/");
        manifest.sourceRoot = base + QStringLiteral("/skel");
        manifest.entries = {entry(copyOp, base + QStringLiteral("/skel/.bashrc"), home + QStringLiteral("/.bashrc"))};
    } else if (kind == QLatin1String("home") || kind == QLatin1String("above home")) {
        manifest.destRoot = kind == QLatin1String("home") ? home : base;
        manifest.sourceRoot = card;
        manifest.entries = {entry(moveOp, card + QStringLiteral("/id_rsa"), home + QStringLiteral("/.ssh/id_rsa"))};
    } else if (kind == QLatin1String("other folder")) {
        inDestination = true;
        manifest.destRoot = home;
        manifest.entries = {entry(moveOp, card + QStringLiteral("/id_rsa"), home + QStringLiteral("/.ssh/id_rsa"))};
    } else if (kind == QLatin1String("nul")) {
        manifest.entries = {entry(moveOp, card + QStringLiteral("/IMG.jpg"), photo),
                            entry(moveOp, card + QStringLiteral("/a") + QChar(u'\0') + QStringLiteral(".jpg"), photo)};
    } else if (kind == QLatin1String("source outside") || kind == QLatin1String("home source")) {
        if (kind == QLatin1String("home source"))
            manifest.sourceRoot = home;
        manifest.entries = {entry(moveOp, autostart, photo)};
    } else if (kind == QLatin1String("climbing")) {
        manifest.entries = {entry(moveOp, card + QStringLiteral("/../elsewhere/deep/IMG.jpg"), photo)};
    } else if (kind == QLatin1String("manifest itself")) {
        inDestination = true;
        manifest.entries = {entry(moveOp, card + QStringLiteral("/m.json"), QString())};
    } else if (kind == QLatin1String("link on the way")) {
        QVERIFY(QFile::link(base + QStringLiteral("/attacker"), card + QStringLiteral("/sub")));
        manifest.entries = {recorded(entry(moveOp, card + QStringLiteral("/sub/deeper/IMG.jpg"), photo))};
    }

    UndoManifest undone;
    QString manifestPath;
    if (inDestination) {
        if (kind == QLatin1String("manifest itself")) {
            // The name it will be written under, as the entry names it.
            Clock::setNowOverride(QDateTime::currentDateTime());
            manifest.entries[0].destination = dest + QLatin1Char('/') + undoManifestFileName(Clock::now());
        }
        undone = found(manifest, dest);
        Clock::setNowOverride(QDateTime());
        manifestPath = undone.origin.file;
    } else {
        manifestPath = base + QStringLiteral("/imports/m.json");
        undone = imported(manifest, manifestPath);
    }
    QVERIFY(!undone.runID.isEmpty());
    const QMap<QString, QByteArray> before = snapshot(base);

    OrganizerEngine engine;
    LogCollector log(engine);
    undoRunToEnd(engine, undone);
    QTRY_VERIFY(!log.lines.isEmpty());
    QCOMPARE(log.lines.first(),
             line.replace(QStringLiteral("<manifest>"), manifestPath).replace(QStringLiteral("<base>"), base));
    // Nothing moved, removed or made anywhere (the manifest itself may only
    // gain its mark).
    QMap<QString, QByteArray> after = snapshot(base);
    after.insert(manifestPath, before.value(manifestPath));
    QCOMPARE(after, before);
}

void UndoTrustTest::copyWhoseBytesAStepChangedIsUndone_data()
{
    QTest::addColumn<bool>("sourceChanged");
    QTest::addColumn<bool>("removed");
    QTest::newRow("source as it was copied") << false << true;
    QTest::newRow("source edited since") << true << false;
}

// A strip or a conversion changed the copy's bytes: the entry records the
// copy's digest and the source's beside it, and each is compared with its
// own file.
void UndoTrustTest::copyWhoseBytesAStepChangedIsUndone()
{
    QFETCH(bool, sourceChanged);
    QFETCH(bool, removed);
    QTemporaryDir base;
    const QString source = base.filePath(QStringLiteral("card/IMG_0001.JPG"));
    const QString copy = base.filePath(QStringLiteral("library/2024/IMG_0001.JPG"));
    QVERIFY(writeFile(source, "photo with GPS"));
    QVERIFY(writeFile(copy, "photo"));
    UndoManifest manifest;
    manifest.runID = QStringLiteral("2024-05-01T10:00:00");
    manifest.sourceRoot = base.filePath(QStringLiteral("card"));
    manifest.destRoot = base.filePath(QStringLiteral("library"));
    UndoEntry stripped = entry(copyOp, source, copy, sha256OfFile(copy));
    stripped.sourceSha256 = sha256OfFile(source);
    manifest.entries = {stripped};
    if (sourceChanged)
        QVERIFY(writeFile(source, "photo with GPS, edited"));

    OrganizerEngine engine;
    QCOMPARE(undoRunToEnd(engine, manifest), removed ? QStringLiteral("Undo complete — reversed: 1  skipped: 0  failed: 0")
                                                  : QStringLiteral("Nothing undone — reversed: 0  skipped: 1  failed: 0"));
    QCOMPARE(QFileInfo::exists(copy), !removed);
    QVERIFY(QFileInfo::exists(source));
}

// The library was renamed after the run; later a new library took the old
// name. Undo from the renamed folder's manifest works relative to it; the
// new library's photos, which merely have the same names, stay.
void UndoTrustTest::renamedDestination()
{
    QTemporaryDir base;
    const QString card = base.filePath(QStringLiteral("card"));
    const QString library = base.filePath(QStringLiteral("library"));
    const QString renamed = base.filePath(QStringLiteral("library-2024"));
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        names.append(QStringLiteral("IMG_20200115_12000%1.jpg").arg(i));
        QVERIFY(writeFile(card + QLatin1Char('/') + names.last(), QByteArray("first card ") + QByteArray::number(i)));
    }
    Options options = copyOptions();
    options.moveOriginalsWhenReliable = true;
    options.verifyAfterCopy = false;
    options.computeHashForDuplicates = false;
    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {card}, library, options));
    QVERIFY(QDir().rename(library, renamed));
    const UndoManifest fromRenamed = loadUndoManifests(renamed).value(0);
    QCOMPARE(fromRenamed.entries.size(), 3);

    // A second card sorted into a new library under the old name: the
    // same names in the same places, other photos.
    const QString secondCard = base.filePath(QStringLiteral("card2"));
    for (int i = 0; i < 3; ++i) {
        QVERIFY(writeFile(secondCard + QLatin1Char('/') + names.at(i), QByteArray("second card, other photo ") + QByteArray::number(i)));
        QFile(secondCard + QLatin1Char('/') + names.at(i)).setFileTime(QDateTime(QDate(2021, 2, 3), QTime(4, 5)), QFileDevice::FileModificationTime);
    }
    // The user makes the new library folder (a run never makes a gone
    // destination of its own again).
    QVERIFY(QDir().mkpath(library));
    QVERIFY(runToEnd(engine, {secondCard}, library, options));
    const QMap<QString, QByteArray> newLibrary = snapshot(library);

    // Imported from elsewhere, the old manifest names the new library, which
    // is not the folder its run sorted into: someone else's file there.
    const QString copied = base.filePath(QStringLiteral("elsewhere/old.json"));
    QVERIFY(writeFile(copied, readFile(fromRenamed.origin.file)));
    const UndoManifest importedOld = UndoFileLoads::readImport(copied).manifest.value();
    QVERIFY(importedOld.origin.foreign);
    QCOMPARE(undoRunToEnd(engine, importedOld), unconfirmedForeignLine(importedOld));
    QCOMPARE(snapshot(library), newLibrary);
    QVERIFY(QDir(card).entryList(QDir::Files).isEmpty());

    // Found in the renamed folder, it names a folder that is another one
    // now: refused.
    QVERIFY(undoRunToEnd(engine, fromRenamed).startsWith(QStringLiteral("✗ Undo refused: the manifest names another destination")));
    QCOMPARE(snapshot(library), newLibrary);

    // Once the old name is free again, the renamed folder's entries are
    // read relative to it: every photo goes back to the first card.
    QVERIFY(QDir().rename(library, base.filePath(QStringLiteral("library-new"))));
    QCOMPARE(undoRunToEnd(engine, loadUndoManifests(renamed).value(0)),
             QStringLiteral("Undo complete — reversed: 3  skipped: 0  failed: 0"));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(readFile(card + QLatin1Char('/') + names.at(i)), QByteArray("first card ") + QByteArray::number(i));
}

namespace {

// Swaps the source folder for an empty one of the same name once the first
// file has gone back (another card mounted where the first one was).
class SwappingOperations : public FileOperations
{
public:
    QString folder;
    bool swapped = false;
    int renameNoReplace(const QString &from, const QString &to) override
    {
        const int result = FileOperations::renameNoReplace(from, to);
        if (result == 0 && !swapped && to.startsWith(folder + QLatin1Char('/'))) {
            swapped = QDir().rename(folder, folder + QStringLiteral(".old")) && QDir().mkpath(folder);
        }
        return result;
    }
};

} // namespace

void UndoTrustTest::sourceFolderGoneOrReplaced_data()
{
    QTest::addColumn<bool>("goneAtStart");
    QTest::newRow("gone before the undo") << true;
    QTest::newRow("replaced during the undo") << false;
}

void UndoTrustTest::sourceFolderGoneOrReplaced()
{
    QFETCH(bool, goneAtStart);
    QTemporaryDir base;
    const QString card = base.filePath(QStringLiteral("card"));
    const QString dest = base.filePath(QStringLiteral("library"));
    UndoManifest manifest;
    manifest.runID = QStringLiteral("2024-05-01T10:00:00");
    manifest.sourceRoot = card;
    manifest.destRoot = dest;
    for (const QString &name : {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}) {
        const QString placed = dest + QStringLiteral("/2024/") + name;
        QVERIFY(writeFile(placed, name.toUtf8()));
        manifest.entries.append(entry(moveOp, card + QStringLiteral("/DCIM/") + name, placed, sha256OfFile(placed)));
    }
    QVERIFY(QDir().mkpath(card));
    if (goneAtStart)
        QVERIFY(QDir(card).removeRecursively());

    SwappingOperations operations;
    operations.folder = card;
    ScopedFileOperations installed(operations);
    OrganizerEngine engine;
    LogCollector log(engine);
    const QString summary = undoRunToEnd(engine, manifest);
    if (goneAtStart) {
        QCOMPARE(summary, QStringLiteral("Nothing undone — reversed: 0  skipped: 2  failed: 0"));
        QVERIFY(!QFileInfo::exists(card)); // nothing made in its place
        QVERIFY(QFileInfo::exists(dest + QStringLiteral("/2024/a.jpg")));
    } else {
        QCOMPARE(summary, QStringLiteral("Undo stopped — reversed: 1  skipped: 0  failed: 0"));
        QTRY_VERIFY(log.lines.contains(QStringLiteral("✗ The source folder is gone or was replaced: ") + card
                                       + QStringLiteral(" — undo stopped")));
        QCOMPARE(readFile(card + QStringLiteral(".old/DCIM/b.jpg")), QByteArray("b.jpg"));
        QCOMPARE(snapshot(card), (QMap<QString, QByteArray>()));
        QCOMPARE(readFile(dest + QStringLiteral("/2024/a.jpg")), QByteArray("a.jpg"));
    }
}

// Another undo of the same run (in another window or process) holds the
// manifest: this one refuses and touches nothing; once it is free, the run
// is undone.
void UndoTrustTest::secondUndoOfOneRunIsRefused()
{
    QTemporaryDir base;
    const QString card = base.filePath(QStringLiteral("card"));
    const QString dest = base.filePath(QStringLiteral("library"));
    QVERIFY(writeFile(card + QStringLiteral("/a.jpg"), "photo"));
    QVERIFY(writeFile(dest + QStringLiteral("/2024/a.jpg"), "photo"));
    UndoManifest manifest;
    manifest.runID = QStringLiteral("2024-05-01T10:00:00");
    manifest.sourceRoot = card;
    manifest.destRoot = dest;
    manifest.entries = {entry(copyOp, card + QStringLiteral("/a.jpg"), dest + QStringLiteral("/2024/a.jpg"),
                              sha256OfFile(card + QStringLiteral("/a.jpg")))};
    const UndoManifest listed = found(manifest, dest);

    const int held = ::open(QFile::encodeName(listed.origin.file).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
    OrganizerEngine engine;
    QCOMPARE(undoRunToEnd(engine, listed), QStringLiteral("⚠ Undo not started: another undo of this run is in progress"));
    QCOMPARE(engine.statusText(), QStringLiteral("⚠ Undo not started: another undo of this run is in progress"));
    QVERIFY(QFileInfo::exists(dest + QStringLiteral("/2024/a.jpg")));
    ::close(held);
    QCOMPARE(undoRunToEnd(engine, listed), QStringLiteral("Undo complete — reversed: 1  skipped: 0  failed: 0"));
}

void UndoTrustTest::fileOfAnotherAccountIsNotPutBack_data()
{
    QTest::addColumn<bool>("replaced"); // another account replaced the sorted photo by its own file, same bytes
    QTest::newRow("this account's photo goes back") << false;
    QTest::newRow("another account's file with the photo's bytes stays in the library") << true;
}

// In a library shared with a group, a member replaces a sorted photo by its
// own file with the same bytes and keeps it open: the undo of this
// account's run leaves that file where it is and says so, and the end does
// not claim the undo complete.
void UndoTrustTest::fileOfAnotherAccountIsNotPutBack()
{
    QFETCH(bool, replaced);
    QTemporaryDir base;
    const QString card = base.filePath(QStringLiteral("card"));
    const QString dest = base.filePath(QStringLiteral("library"));
    const QString sorted = dest + QStringLiteral("/2024/IMG_0001.jpg");
    QVERIFY(writeFile(sorted, "a photo from the card"));
    QVERIFY(QDir().mkpath(card));
    UndoManifest manifest;
    manifest.runID = QStringLiteral("2024-05-01T10:00:00");
    manifest.sourceRoot = card;
    manifest.destRoot = dest;
    manifest.entries = {recorded(entry(moveOp, card + QStringLiteral("/IMG_0001.jpg"), sorted))};
    const UndoManifest listed = found(manifest, dest);
    QVERIFY(!listed.origin.foreign);
    const QString hidden = dest + QStringLiteral("/2024/.hidden.jpg");
    if (replaced) {
        // The user's photo hidden in the library, another account's file
        // at its name.
        QVERIFY(QFile::rename(sorted, hidden));
        const int fd = ::open(QFile::encodeName(sorted).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        const QByteArray bytes("a photo from the card");
        const bool written = ::write(fd, bytes.constData(), std::size_t(bytes.size())) == bytes.size();
        const bool given = ::fchown(fd, 65534, 65534) == 0;
        ::close(fd);
        QVERIFY(written);
        if (!given)
            QSKIP("only root can give a file to another account");
    }
    OrganizerEngine engine;
    LogCollector log(engine);
    const QString summary = undoRunToEnd(engine, listed);
    if (!replaced) {
        QCOMPARE(summary, QStringLiteral("Undo complete — reversed: 1  skipped: 0  failed: 0"));
        QCOMPARE(readFile(card + QStringLiteral("/IMG_0001.jpg")), QByteArray("a photo from the card"));
        return;
    }
    QCOMPARE(summary, QStringLiteral("Nothing undone — reversed: 0  skipped: 1  failed: 0"));
    QTRY_VERIFY(log.lines.contains(
        QStringLiteral("⚠ SKIP (the file there belongs to another account, left in the library): ") + sorted));
    QCOMPARE(QDir(card).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    struct stat status {};
    QCOMPARE(::lstat(QFile::encodeName(sorted).constData(), &status), 0);
    QCOMPARE(status.st_uid, uid_t(65534));
    QCOMPARE(readFile(hidden), QByteArray("a photo from the card"));
    QVERIFY(!loadUndoManifests(dest).value(0).undoneAt.has_value());
}

void UndoTrustTest::undoneRunIsMarkedAndNotUndoneAgain()
{
    QTemporaryDir base;
    const QString card = base.filePath(QStringLiteral("card"));
    const QString dest = base.filePath(QStringLiteral("library"));
    QVERIFY(writeFile(card + QStringLiteral("/IMG_20200115_120000.jpg"), "one"));
    QVERIFY(writeFile(card + QStringLiteral("/IMG_20200116_120000.jpg"), "two"));
    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {card}, dest, copyOptions()));
    const UndoManifest run = loadUndoManifests(dest).value(0);
    QVERIFY(!run.undoneAt);
    QCOMPARE(undoRunToEnd(engine, run), QStringLiteral("Undo complete — reversed: 2  skipped: 0  failed: 0"));

    const QList<UndoManifest> after = loadUndoManifests(dest);
    QCOMPARE(after.size(), 1);
    QVERIFY(after.first().undoneAt.has_value());
    LogCollector log(engine);
    for (const UndoManifest &again : {run, after.first()}) {
        const QString refused = undoRunToEnd(engine, again);
        QVERIFY2(refused.startsWith(QStringLiteral("⚠ Undo not started: this run was undone already")), qPrintable(refused));
        QCOMPARE(engine.statusText(), refused);
    }
    QTRY_COMPARE(log.lines.size(), 2);
    QCOMPARE(readFile(card + QStringLiteral("/IMG_20200115_120000.jpg")), QByteArray("one"));
}

namespace {

// Swaps the destination for a link to another folder once the undo has
// removed its last copy there, right before the run is marked undone.
class DestinationSwap : public FileOperations
{
public:
    QString destination;
    QString elsewhere;
    bool swapped = false;
    int removeFile(const QString &path) override
    {
        const int result = FileOperations::removeFile(path);
        if (result == 0 && !swapped && path.startsWith(destination + QLatin1Char('/')))
            swapped = QDir().rename(destination, destination + QStringLiteral(".old"))
                && QFile::link(elsewhere, destination);
        return result;
    }
};

} // namespace

void UndoTrustTest::markOfAnUndoneRunGoesOnlyIntoTheFolderItUndid_data()
{
    QTest::addColumn<bool>("nameTakenThere");
    QTest::newRow("nothing of the manifest's name there") << false;
    QTest::newRow("a file of the manifest's name there") << true;
}

// The mark is written through the destination the undo opened: a link put
// in its place meanwhile never gets a manifest planted or replaced behind it.
void UndoTrustTest::markOfAnUndoneRunGoesOnlyIntoTheFolderItUndid()
{
    QFETCH(bool, nameTakenThere);
    QTemporaryDir base;
    const QString card = base.filePath(QStringLiteral("card"));
    const QString dest = base.filePath(QStringLiteral("library"));
    const QString elsewhere = base.filePath(QStringLiteral("private"));
    QVERIFY(writeFile(card + QStringLiteral("/a.jpg"), "photo"));
    QVERIFY(writeFile(dest + QStringLiteral("/2024/a.jpg"), "photo"));
    QVERIFY(QDir().mkpath(elsewhere));
    UndoManifest manifest;
    manifest.runID = QStringLiteral("2024-05-01T10:00:00");
    manifest.sourceRoot = card;
    manifest.destRoot = dest;
    manifest.entries = {entry(copyOp, card + QStringLiteral("/a.jpg"), dest + QStringLiteral("/2024/a.jpg"),
                              sha256OfFile(card + QStringLiteral("/a.jpg")))};
    const UndoManifest listed = found(manifest, dest);
    QVERIFY(!listed.origin.foreign);
    const QString name = lastPathComponent(listed.origin.file);
    if (nameTakenThere)
        QVERIFY(writeFile(elsewhere + QLatin1Char('/') + name, "kept"));
    const QMap<QString, QByteArray> before = snapshot(elsewhere);

    DestinationSwap swap;
    swap.destination = dest;
    swap.elsewhere = elsewhere;
    {
        ScopedFileOperations installed(swap);
        OrganizerEngine engine;
        QCOMPARE(undoRunToEnd(engine, listed), QStringLiteral("Undo complete — reversed: 1  skipped: 0  failed: 0"));
    }
    QVERIFY(swap.swapped);
    QCOMPARE(snapshot(elsewhere), before);
    // The folder it undid holds the mark.
    const QList<UndoManifest> undone = loadUndoManifests(dest + QStringLiteral(".old"));
    QCOMPARE(undone.size(), 1);
    QVERIFY(undone.first().undoneAt.has_value());
}

// A killed undo leaves the temporary copy it was making on the card, named
// in its journal; a killed run leaves its own temporaries in its journal.
// The next undo clears both, and nothing that merely has such a name.
void UndoTrustTest::killedUndoAndKilledRunLeaveNoTemporaries_data()
{
    QTest::addColumn<bool>("ownUndoJournal");
    QTest::addColumn<int>("undoJournalLines"); // -1: all; 0: an empty file; 1: the header alone
    QTest::newRow("the journal of this account's killed undo") << true << -1;
    QTest::newRow("an undo journal someone planted") << false << -1;
    // An undo killed as its journal began: it names nothing, and goes.
    QTest::newRow("an undo journal holding its header alone, not noted") << false << 1;
    QTest::newRow("an empty undo journal") << false << 0;
}

void UndoTrustTest::killedUndoAndKilledRunLeaveNoTemporaries()
{
    QFETCH(bool, ownUndoJournal);
    QFETCH(int, undoJournalLines);
    const bool planted = !ownUndoJournal && undoJournalLines < 0;
    QTemporaryDir base;
    const QString card = base.filePath(QStringLiteral("card"));
    const QString dest = base.filePath(QStringLiteral("library"));
    // A planted journal names the user's own file as its temporary copy.
    const QString undoSource = ownUndoJournal ? card : base.filePath(QStringLiteral("home/Documents"));
    const QString undoTemporary = ownUndoJournal ? card + QStringLiteral("/DCIM/IMG_1.JPG.4242-1.__partial")
                                                 : undoSource + QStringLiteral("/thesis.__partial");
    const QString outsideTemporary = base.filePath(QStringLiteral("other/IMG_2.JPG.4242-2.__partial"));
    QVERIFY(writeFile(undoTemporary, "half a photo"));
    QVERIFY(writeFile(outsideTemporary, "someone else's"));
    QVERIFY(QDir().mkpath(dest));
    const QString undoJournal = dest + QStringLiteral("/_brindell_undo_journal_2024-05-01_100000Z_4242.jsonl");
    {
        QFile journal(undoJournal);
        QVERIFY(journal.open(QIODevice::WriteOnly));
        const QJsonObject header{{QStringLiteral("destRoot"), dest},
                                 {QStringLiteral("sourceRoots"), QJsonArray{undoSource}}};
        const QByteArray headerLine = QJsonDocument(QJsonObject{{QStringLiteral("undo"), header}}).toJson(QJsonDocument::Compact);
        if (undoJournalLines != 0)
            journal.write(headerLine + '\n');
        for (const QString &listed : {undoTemporary, outsideTemporary}) {
            if (undoJournalLines < 0)
                journal.write(QJsonDocument(QJsonObject{{QStringLiteral("temporary"), listed}}).toJson(QJsonDocument::Compact) + '\n');
        }
        journal.close();
        if (ownUndoJournal)
            QVERIFY(RecordProvenance::noteJournal(undoJournal, headerLine, {}));
    }

    // The journal of a run killed half-way, with a temporary copy of its own.
    UndoManifest header;
    header.runID = QStringLiteral("2024-05-01T10:00:00");
    header.sourceRoot = card;
    header.destRoot = dest;
    const QString runTemporary = dest + QStringLiteral("/2024/IMG_3.JPG.77-1.__partial");
    QVERIFY(writeFile(card + QStringLiteral("/DCIM/IMG_3.JPG"), "three"));
    QVERIFY(writeFile(dest + QStringLiteral("/2024/IMG_3.JPG"), "three"));
    QVERIFY(writeFile(runTemporary, "thr"));
    {
        std::unique_ptr<RunJournal> journal = RunJournal::create(dest, header);
        QVERIFY(journal);
        journal->addEntry(entry(copyOp, card + QStringLiteral("/DCIM/IMG_3.JPG"), dest + QStringLiteral("/2024/IMG_3.JPG")));
        journal->noteTemporary(runTemporary);
        journal->flush();
    } // killed: the journal stays
    const QList<UndoManifest> listed = loadUndoManifests(dest);
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.first().origin.kind, UndoManifestOrigin::Kind::journal);

    OrganizerEngine engine;
    LogCollector log(engine);
    QCOMPARE(undoRunToEnd(engine, listed.first()), QStringLiteral("Undo complete — reversed: 1  skipped: 0  failed: 0"));
    QCOMPARE(QFileInfo::exists(undoTemporary), !ownUndoJournal);
    QVERIFY(!QFileInfo::exists(runTemporary));
    QCOMPARE(readFile(outsideTemporary), QByteArray("someone else's"));
    if (ownUndoJournal) {
        QTRY_VERIFY(log.lines.contains(QStringLiteral("✓ Removed the temporary copy of an interrupted undo: ") + undoTemporary));
    } else {
        // The journals are swept before the first entry is undone.
        QTRY_VERIFY(!log.lines.filter(QStringLiteral("✓ Removed copy: ")).isEmpty());
        QCOMPARE(log.lines.contains(QStringLiteral("⚠ Undo journal not written by this account's undos, left as it is: ")
                                    + lastPathComponent(undoJournal)),
                 planted);
        QVERIFY(log.lines.filter(QStringLiteral("✓ Removed the temporary copy")).isEmpty());
    }
    // Neither journal of this account is left; the run stands as undone.
    QVERIFY(journalNames(dest).isEmpty());
    QCOMPARE(QDir(dest).entryList({QStringLiteral("_brindell_undo_journal_*")}, QDir::Files),
             planted ? QStringList{lastPathComponent(undoJournal)} : QStringList());
    const QList<UndoManifest> after = loadUndoManifests(dest);
    QCOMPARE(after.size(), 1);
    QVERIFY(after.first().undoneAt.has_value());
}

void UndoTrustTest::emptiedFoldersGoOnlyWhenTheRunMadeThemAndNoRunHoldsThem()
{
    QTemporaryDir base;
    const QString card = base.filePath(QStringLiteral("card"));
    const QString dest = base.filePath(QStringLiteral("library"));
    const auto copied = [&](const QString &relative) {
        const QString placed = dest + QLatin1Char('/') + relative;
        const QString source = card + QLatin1Char('/') + lastPathComponent(relative);
        return writeFile(placed, relative.toUtf8()) && writeFile(source, relative.toUtf8())
            ? entry(copyOp, source, placed, sha256OfFile(source))
            : UndoEntry();
    };
    UndoManifest manifest;
    manifest.runID = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    manifest.sourceRoot = card;
    manifest.destRoot = dest;
    manifest.entries = {copied(QStringLiteral("2024/05/a.jpg"))};

    // A run into the same destination has found 2024/05 for its next file
    // and holds the destination until its temporary copy stands there.
    DestinationLock run = DestinationLock::take(dest, DestinationLock::Mode::shared, 0);
    QVERIFY(run.isHeld());
    OrganizerEngine engine;
    QCOMPARE(undoRunToEnd(engine, manifest), QStringLiteral("Undo complete — reversed: 1  skipped: 0  failed: 0"));
    QVERIFY(!QFileInfo::exists(dest + QStringLiteral("/2024/05/a.jpg")));
    QVERIFY(QFileInfo(dest + QStringLiteral("/2024/05")).isDir());
    run.release();

    // Folders that were there before the undone run began are not its own.
    struct statx status {};
    if (::statx(AT_FDCWD, QFile::encodeName(dest).constData(), 0, STATX_BTIME, &status) != 0
        || !(status.stx_mask & STATX_BTIME))
        QSKIP("this file system does not tell when a folder was made");
    manifest.runID = QDateTime::currentDateTime().addSecs(3600).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    manifest.entries = {copied(QStringLiteral("2024/05/b.jpg"))};
    QCOMPARE(undoRunToEnd(engine, manifest), QStringLiteral("Undo complete — reversed: 1  skipped: 0  failed: 0"));
    QVERIFY(QFileInfo(dest + QStringLiteral("/2024/05")).isDir());
}

QTEST_GUILESS_MAIN(UndoTrustTest)
#include "tst_undotrust.moc"
