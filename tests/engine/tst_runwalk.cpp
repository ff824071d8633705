// A run as someone who can write in a source or the destination sees it (a
// shared inbox, a group folder): a folder on the run's way is swapped for a
// link to a private folder that holds files under the same names, at the
// moment between the run's checks and its act. The run reads, places and
// removes files only in the folders it opened; a folder that changed is said
// and the file is not sorted.

#include "TestFiles.h"
#include "TestPhotos.h"
#include "EngineTestSupport.h"

#include "ExifTool.h"
#include "FileName.h"
#include "FileOperations.h"
#include "OrganizerEngine.h"
#include "RunJournal.h"
#include "UndoManifestFiles.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>
#include <mutex>

#include <fcntl.h>

using namespace EngineTest;

class RunWalkTest : public QObject
{
    Q_OBJECT

private slots:
    void folderSwappedBetweenCheckAndActReachesNothingOutside_data();
    void folderSwappedBetweenCheckAndActReachesNothingOutside();
    void duplicateActionsStayInTheFoldersTheyChecked_data();
    void duplicateActionsStayInTheFoldersTheyChecked();
    void runFilesGoIntoTheOpenedDestination_data();
    void runFilesGoIntoTheOpenedDestination();
    void sourcesAreReadOnlyInTheOpenedFolders_data();
    void sourcesAreReadOnlyInTheOpenedFolders();
    void leftTemporaryIsRemovedFromItsOwnFolder();
    void exifToolReadsOnlyTheOpenedSources();
};

namespace {

// Exchanges `folder` with a new link beside it that leads to `outside`: the
// folder's path now leads there, and the folder itself lives on under the
// link's old name.
bool swapForLink(const QString &folder, const QString &outside)
{
    const QString link = folder + QStringLiteral("-link");
    if (!QFile::link(outside, link))
        return false;
    return ::renameat2(AT_FDCWD, QFile::encodeName(folder).constData(), AT_FDCWD, QFile::encodeName(link).constData(),
                       RENAME_EXCHANGE)
        == 0;
}

// Calls `swap` once with the path of the first call of the chosen kind that
// `matches`, just before that call acts: the moment between the run's last
// check and its act (openedFolder: just after a folder was opened).
class SwapBeforeCall : public FileOperations
{
public:
    enum class Call { createExclusive, renameNoReplace, removeFile, openFolder, openedFolder };
    Call call = Call::removeFile;
    std::function<bool(const QString &)> matches;
    std::function<void(const QString &)> swap;
    bool fired = false;

    int createExclusive(const QString &path, mode_t mode, int &fd) override
    {
        fire(Call::createExclusive, path);
        return FileOperations::createExclusive(path, mode, fd);
    }
    int renameNoReplace(const QString &from, const QString &to) override
    {
        fire(Call::renameNoReplace, to);
        return FileOperations::renameNoReplace(from, to);
    }
    int rename(const QString &from, const QString &to) override
    {
        fire(Call::renameNoReplace, to);
        return FileOperations::rename(from, to);
    }
    int removeFile(const QString &path) override
    {
        fire(Call::removeFile, path);
        return FileOperations::removeFile(path);
    }
    int openFolder(const QString &path, int &fd) override
    {
        fire(Call::openFolder, path);
        const int error = FileOperations::openFolder(path, fd);
        fire(Call::openedFolder, path);
        return error;
    }

private:
    void fire(Call kind, const QString &path)
    {
        const std::lock_guard<std::mutex> held(m_mutex);
        if (fired || kind != call || !matches(path))
            return;
        fired = true;
        swap(path);
    }
    std::mutex m_mutex;
};

// Numbers the calls that name a path, and either notes how many came before
// the first one that names a file whose name starts with `stem` (counting),
// or calls `swap` once right after call `swapAfter` returned: the moment
// after the run's last look before it writes that file.
class SwapAfterCall : public FileOperations
{
public:
    QString stem;
    int swapAfter = 0; // 0: counting
    int callsBefore = -1;
    std::function<void()> swap;
    bool fired = false;

    int openForReading(const QString &path, int &fd) override
    {
        const int call = enter({path});
        return leave(call, FileOperations::openForReading(path, fd));
    }
    int openForWriting(const QString &path, mode_t mode, int &fd) override
    {
        const int call = enter({path});
        return leave(call, FileOperations::openForWriting(path, mode, fd));
    }
    int createExclusive(const QString &path, mode_t mode, int &fd) override
    {
        const int call = enter({path});
        return leave(call, FileOperations::createExclusive(path, mode, fd));
    }
    int openFolder(const QString &path, int &fd) override
    {
        const int call = enter({path});
        return leave(call, FileOperations::openFolder(path, fd));
    }
    int status(const QString &path, struct stat &status, bool followLinks) override
    {
        const int call = enter({path});
        return leave(call, FileOperations::status(path, status, followLinks));
    }
    int setTimes(const QString &path, const struct timespec times[2]) override
    {
        const int call = enter({path});
        return leave(call, FileOperations::setTimes(path, times));
    }
    int renameNoReplace(const QString &from, const QString &to) override
    {
        const int call = enter({from, to});
        return leave(call, FileOperations::renameNoReplace(from, to));
    }
    int link(const QString &from, const QString &to) override
    {
        const int call = enter({from, to});
        return leave(call, FileOperations::link(from, to));
    }
    int rename(const QString &from, const QString &to) override
    {
        const int call = enter({from, to});
        return leave(call, FileOperations::rename(from, to));
    }
    int removeFile(const QString &path) override
    {
        const int call = enter({path});
        return leave(call, FileOperations::removeFile(path));
    }
    int makeFolder(const QString &path, mode_t mode) override
    {
        const int call = enter({path});
        return leave(call, FileOperations::makeFolder(path, mode));
    }
    int removeFolder(const QString &path) override
    {
        const int call = enter({path});
        return leave(call, FileOperations::removeFolder(path));
    }

private:
    int enter(const QStringList &paths)
    {
        const std::lock_guard<std::mutex> held(m_mutex);
        const int call = ++m_calls;
        if (swapAfter == 0 && callsBefore < 0) {
            for (const QString &path : paths) {
                if (lastPathComponent(path).startsWith(stem))
                    callsBefore = call - 1;
            }
        }
        return call;
    }
    int leave(int call, int result)
    {
        const std::lock_guard<std::mutex> held(m_mutex);
        if (swapAfter > 0 && call == swapAfter && !fired) {
            fired = true;
            swap();
        }
        return result;
    }
    std::mutex m_mutex;
    int m_calls = 0;
};

// Every file below `folder` (links not followed) with its bytes, and every
// folder (ending in "/").
QMap<QString, QByteArray> contentsBelow(const QString &folder)
{
    QMap<QString, QByteArray> found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileInfo().isDir())
            found.insert(path.mid(folder.size() + 1) + QLatin1Char('/'), QByteArray());
        else
            found.insert(path.mid(folder.size() + 1), readFile(path));
    }
    return found;
}

QStringList logOf(OrganizerEngine &engine)
{
    engine.flushLog();
    return engine.logLines();
}

} // namespace

void RunWalkTest::folderSwappedBetweenCheckAndActReachesNothingOutside_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<QString>("swapped"); // "source" or "destination"
    QTest::addColumn<int>("call");        // SwapBeforeCall::Call at which the folder is swapped
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<bool>("sidecars");
    QTest::addColumn<bool>("sorted"); // the photo still ends up sorted (the act was through the folder it checked)
    QTest::addColumn<bool>("above");  // the folder above the destination folder is swapped
    const int create = int(SwapBeforeCall::Call::createExclusive);
    const int rename = int(SwapBeforeCall::Call::renameNoReplace);
    const int remove = int(SwapBeforeCall::Call::removeFile);
    // A move removed its source by path after checking it by path.
    QTest::newRow("move: source folder swapped as the source is removed")
        << true << "source" << remove << false << false << true << false;
    QTest::newRow("move: source folder swapped as the copy is placed")
        << true << "source" << rename << false << false << false << false;
    // Copies were made and placed through the destination folder's path.
    QTest::newRow("copy: destination folder swapped as the copy is made")
        << false << "destination" << create << false << false << false << false;
    // The folders made for a file that was then not placed are removed again,
    // never an empty folder of the same name behind the swapped one.
    QTest::newRow("copy: folder above the destination folder swapped as the copy is made")
        << false << "destination" << create << false << false << false << true;
    QTest::newRow("move: destination folder swapped as the copy is made")
        << true << "destination" << create << false << false << false << false;
    QTest::newRow("copy, overwrite: destination folder swapped as the copy is made")
        << false << "destination" << create << true << false << false << false;
    // Sidecars were read by path from the source folder.
    QTest::newRow("copy with sidecars: source folder swapped as the photo is placed")
        << false << "source" << rename << false << true << true << false;
}

void RunWalkTest::folderSwappedBetweenCheckAndActReachesNothingOutside()
{
    QFETCH(bool, move);
    QFETCH(QString, swapped);
    QFETCH(int, call);
    QFETCH(bool, overwrite);
    QFETCH(bool, sidecars);
    QFETCH(bool, sorted);
    QFETCH(bool, above);
    QTemporaryDir base;
    const QString in = base.filePath(QStringLiteral("inbox"));
    const QString dest = base.filePath(QStringLiteral("library"));
    const QString outside = base.filePath(QStringLiteral("private"));
    const QString name = sidecars ? QStringLiteral("IMG_20200115_120000.CR2") : QStringLiteral("IMG_20200115_120000.jpg");
    const QString xmp = QStringLiteral("IMG_20200115_120000.xmp");
    const QString source = in + QStringLiteral("/sub/") + name;
    const QByteArray photo = distinctPhotoBytes(QStringLiteral("shared"));
    QVERIFY(writeFile(source, photo));
    if (sidecars)
        QVERIFY(writeFile(in + QStringLiteral("/sub/") + xmp, "<x:xmpmeta>shared</x:xmpmeta>"));
    // The private folder holds other files under the same names.
    QVERIFY(writeFile(outside + QLatin1Char('/') + name, distinctPhotoBytes(QStringLiteral("private"))));
    QVERIFY(writeFile(outside + QLatin1Char('/') + xmp, "<x:xmpmeta>private</x:xmpmeta>"));
    QVERIFY(QDir().mkpath(outside + QStringLiteral("/sub")));
    const QMap<QString, QByteArray> outsideBefore = contentsBelow(outside);

    Options options = copyOptions();
    options.moveOriginalsWhenReliable = move;
    options.namingStyle = NamingStyle::original;
    options.conflictPolicy = overwrite ? ConflictPolicy::overwrite : ConflictPolicy::rename;
    options.moveSidecars = sidecars;
    options.includeOther = sidecars; // the scan lists the sidecar beside its RAW file

    SwapBeforeCall operations;
    operations.call = SwapBeforeCall::Call(call);
    const bool sourceSwap = swapped == QLatin1String("source");
    QString swappedFolder;
    operations.matches = [&](const QString &path) {
        if (sourceSwap)
            return call == int(SwapBeforeCall::Call::removeFile)
                ? path == source
                : path.startsWith(dest + QLatin1Char('/')) && lastPathComponent(path) == name;
        return path.startsWith(dest + QLatin1Char('/')) && path.endsWith(partialSuffix);
    };
    operations.swap = [&](const QString &path) {
        swappedFolder = sourceSwap ? parentPath(source) : parentPath(path);
        if (above)
            swappedFolder = parentPath(swappedFolder);
        QVERIFY(swapForLink(swappedFolder, outside));
    };
    OrganizerEngine engine;
    {
        ScopedFileOperations installed(operations);
        QVERIFY(runToEnd(engine, {in}, dest, options));
    }
    QVERIFY(operations.fired);
    const QStringList log = logOf(engine);
    const QString logText = log.join(QLatin1Char('\n'));

    // Nothing outside was removed, changed or made.
    QCOMPARE(contentsBelow(outside), outsideBefore);
    // The folder that was swapped lives on under the link's old name.
    const QString moved = swappedFolder + QStringLiteral("-link");
    if (sorted) {
        QVERIFY2(!linesStartingWith(log, move ? QStringLiteral("✓ Moved: ") : QStringLiteral("✓ Copied: ")).isEmpty(),
                 qPrintable(logText));
        if (move) {
            QVERIFY(!QFileInfo::exists(moved + QLatin1Char('/') + name));
        }
        if (sidecars) {
            QStringList copiedSidecars;
            QDirIterator it(dest, {xmp}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                copiedSidecars.append(it.next());
            QVERIFY2(copiedSidecars.size() == 1, qPrintable(logText));
            QCOMPARE(readFile(copiedSidecars.first()), QByteArray("<x:xmpmeta>shared</x:xmpmeta>"));
        }
        return;
    }
    // Not sorted: said, counted, and the photo is still in its source folder.
    QVERIFY2(log.filter(QStringLiteral(": the folder changed during the run, not sorted")).size() == 1,
             qPrintable(logText));
    QVERIFY2(linesStartingWith(log, QStringLiteral("✓ Copied: ")).isEmpty(), qPrintable(logText));
    QVERIFY2(linesStartingWith(log, QStringLiteral("✓ Moved: ")).isEmpty(), qPrintable(logText));
    QCOMPARE(engine.statusText(), QStringLiteral("Done — 1 not sorted"));
    const QString sourceNow = sourceSwap ? moved + QLatin1Char('/') + name : source;
    QCOMPARE(readFile(sourceNow), photo);
    if (!sourceSwap) {
        // No temporary copy is left in the destination folder either.
        QDirIterator it(dest, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QVERIFY2(!path.endsWith(partialSuffix), qPrintable(path));
            QVERIFY2(lastPathComponent(path) != name, qPrintable(path));
        }
    }
}

void RunWalkTest::duplicateActionsStayInTheFoldersTheyChecked_data()
{
    QTest::addColumn<int>("action"); // DuplicateAction
    QTest::addColumn<int>("call");   // SwapBeforeCall::Call at which the duplicate's folder is swapped
    QTest::newRow("duplicate removed") << int(DuplicateAction::skip) << int(SwapBeforeCall::Call::removeFile);
    QTest::newRow("duplicate moved to _Duplicates")
        << int(DuplicateAction::moveToBin) << int(SwapBeforeCall::Call::renameNoReplace);
}

// The duplicate a run placed is removed or moved away through the folder it
// was checked in: a private file under its name behind a swapped folder is
// neither removed nor moved into the destination.
void RunWalkTest::duplicateActionsStayInTheFoldersTheyChecked()
{
    QFETCH(int, action);
    QFETCH(int, call);
    QTemporaryDir base;
    const QString in = base.filePath(QStringLiteral("inbox"));
    const QString dest = base.filePath(QStringLiteral("library"));
    const QString outside = base.filePath(QStringLiteral("private"));
    const QString keeper = QStringLiteral("IMG_20200115_120000.jpg");
    const QString duplicate = QStringLiteral("IMG_20200115_120000_2.jpg");
    const QByteArray photo = distinctPhotoBytes(QStringLiteral("shared"));
    QVERIFY(writeFile(in + QLatin1Char('/') + keeper, photo));
    QVERIFY(writeFile(in + QLatin1Char('/') + duplicate, photo));
    QVERIFY(writeFile(outside + QLatin1Char('/') + duplicate, distinctPhotoBytes(QStringLiteral("private"))));
    const QMap<QString, QByteArray> outsideBefore = contentsBelow(outside);

    Options options = copyOptions();
    options.namingStyle = NamingStyle::original;
    options.computeHashForDuplicates = true;
    options.duplicateAction = DuplicateAction(action);

    SwapBeforeCall operations;
    operations.call = SwapBeforeCall::Call(call);
    QString swappedFolder;
    operations.matches = [&](const QString &path) {
        // The removal of the placed duplicate, or its move into _Duplicates.
        return path.startsWith(dest + QLatin1Char('/')) && lastPathComponent(path) == duplicate
            && (call == int(SwapBeforeCall::Call::removeFile) || path.contains(QStringLiteral("/_Duplicates/")));
    };
    operations.swap = [&](const QString &) {
        QDirIterator it(dest, {duplicate}, QDir::Files, QDirIterator::Subdirectories);
        QVERIFY(it.hasNext());
        swappedFolder = parentPath(it.next());
        QVERIFY(swapForLink(swappedFolder, outside));
    };
    OrganizerEngine engine;
    {
        ScopedFileOperations installed(operations);
        QVERIFY(runToEnd(engine, {in}, dest, options));
    }
    QVERIFY(operations.fired);
    const QString logText = logOf(engine).join(QLatin1Char('\n'));
    QCOMPARE(contentsBelow(outside), outsideBefore);
    // The run's own duplicate is what went: the keeper stays, no second copy
    // of the photo is left where the duplicate was placed.
    const QString moved = swappedFolder + QStringLiteral("-link");
    QCOMPARE(readFile(moved + QLatin1Char('/') + keeper), photo);
    QVERIFY2(!QFileInfo::exists(moved + QLatin1Char('/') + duplicate), qPrintable(logText));
    if (action == int(DuplicateAction::moveToBin))
        QCOMPARE(readFile(dest + QStringLiteral("/_Duplicates/") + duplicate), photo);
}

void RunWalkTest::runFilesGoIntoTheOpenedDestination_data()
{
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<bool>("duplicates");  // two files with the same bytes, digests on
    QTest::addColumn<bool>("leftJournal"); // a killed run left its journal in the destination
    QTest::addColumn<QString>("stem");     // the name of the file written after the swap
    QTest::addColumn<int>("kept");         // files of that name in the opened destination at the end
    QTest::addColumn<QString>("said");     // a line the run logs; empty: none asked for
    QTest::newRow("real run: the undo manifest") << false << false << false << "_brindell_undo_" << 1 << "";
    QTest::newRow("dry run: the plan") << true << false << false << "_preview_plan" << 1 << "";
    QTest::newRow("dry run: the duplicates report") << true << true << false << "_duplicates_report" << 1 << "";
    // Created in the opened folder (and removed from it again: the run stops
    // at its first file, the destination's path leading elsewhere, and placed
    // nothing).
    QTest::newRow("real run: the journal")
        << false << false << false << "_brindell_journal_" << 0 << "✗ The destination is gone: ";
    // Written before the scan from the journal an earlier run left.
    QTest::newRow("real run: the manifest of a journal a killed run left")
        << false << false << true << "_brindell_undo_" << 1 << "Undo manifest of an interrupted run saved: ";
}

// The files a run writes into its destination (its journal, the manifest of
// a journal an earlier run left, and at its end the undo manifest, the plan,
// the reports) go into the destination folder the run opened: the
// destination swapped for a link to a private folder after the run's last
// look at it gets nothing in the private folder.
void RunWalkTest::runFilesGoIntoTheOpenedDestination()
{
    QFETCH(bool, dryRun);
    QFETCH(bool, duplicates);
    QFETCH(bool, leftJournal);
    QFETCH(QString, stem);
    QFETCH(int, kept);
    QFETCH(QString, said);
    QStringList log;
    const auto run = [&](SwapAfterCall &operations, const QString &base) {
        const QString in = base + QStringLiteral("/inbox");
        const QString dest = base + QStringLiteral("/library");
        const QByteArray photo = distinctPhotoBytes(QStringLiteral("shared"));
        if (!writeFile(in + QStringLiteral("/IMG_20200115_120000.jpg"), photo) || !QDir().mkpath(dest)
            || (duplicates && !writeFile(in + QStringLiteral("/IMG_20200115_120000_2.jpg"), photo)))
            return false;
        if (leftJournal) {
            // A copy the killed run had placed, the temporary copy it was
            // making when it was killed, and its journal.
            const QString placed = dest + QStringLiteral("/2019/IMG_20190101_120000.jpg");
            const QString temporary = dest + QStringLiteral("/2019/IMG_20190102_120000.jpg") + partialSuffix;
            if (!writeFile(placed, distinctPhotoBytes(QStringLiteral("earlier"))) || !writeFile(temporary, "half"))
                return false;
            UndoManifest header;
            header.runID = QStringLiteral("2019-06-01T10:00:00");
            header.sourceRoot = in;
            header.destRoot = dest;
            std::unique_ptr<RunJournal> journal = RunJournal::create(dest, header);
            UndoEntry entry;
            entry.op = UndoEntry::OpType::copy;
            entry.source = in + QStringLiteral("/IMG_20190101_120000.jpg");
            entry.destination = placed;
            entry.timestamp = QDateTime(QDate(2019, 6, 1), QTime(10, 0));
            if (!journal || !journal->addEntry(entry) || !journal->noteTemporary(temporary))
                return false;
        }
        Options options = copyOptions();
        options.dryRun = dryRun;
        options.namingStyle = NamingStyle::original;
        options.computeHashForDuplicates = duplicates;
        options.duplicateAction = DuplicateAction::skip;
        OrganizerEngine engine;
        const ScopedFileOperations installed(operations);
        const bool ended = runToEnd(engine, {in}, dest, options);
        log = logOf(engine);
        return ended;
    };
    // The same run once without a swap tells which call comes last before
    // the file is written.
    int callsBefore = -1;
    {
        QTemporaryDir base;
        SwapAfterCall counting;
        counting.stem = stem;
        QVERIFY(run(counting, base.path()));
        callsBefore = counting.callsBefore;
        QVERIFY2(callsBefore > 0, qPrintable(stem));
    }
    QTemporaryDir base;
    const QString dest = base.filePath(QStringLiteral("library"));
    const QString outside = base.filePath(QStringLiteral("private"));
    QVERIFY(writeFile(outside + QStringLiteral("/notes.txt"), "private"));
    const QMap<QString, QByteArray> outsideBefore = contentsBelow(outside);
    SwapAfterCall operations;
    operations.swapAfter = callsBefore;
    operations.swap = [&] { QVERIFY(swapForLink(dest, outside)); };
    QVERIFY(run(operations, base.path()));
    QVERIFY(operations.fired);
    // Nothing was made in the private folder; the file went into the
    // destination the run opened, which lives on under the link's old name.
    QCOMPARE(contentsBelow(outside), outsideBefore);
    QStringList written;
    QDirIterator it(dest + QStringLiteral("-link"), QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        const QString name = lastPathComponent(it.next());
        if (name.startsWith(stem))
            written.append(name);
    }
    QVERIFY2(written.size() == kept, qPrintable(log.join(QLatin1Char('\n'))));
    for (const QString &name : std::as_const(written))
        QVERIFY2(!name.endsWith(QLatin1String(".tmp")), qPrintable(name));
    if (!said.isEmpty())
        QVERIFY2(!log.filter(said).isEmpty(), qPrintable(log.join(QLatin1Char('\n'))));
}

void RunWalkTest::sourcesAreReadOnlyInTheOpenedFolders_data()
{
    QTest::addColumn<QString>("read");    // what the run reads of the source
    QTest::addColumn<QString>("trusted"); // what the run writes when it takes the private file for the source
    QTest::addColumn<int>("changed");     // the lines that say a folder changed
    QTest::newRow("digest read ahead") << "digest" << "Duplicate group sha=" << 1;
    QTest::newRow("already-sorted check") << "sorted" << "⏭ Already in the destination: " << 1;
    // A RAW file decided before its JPEG twin takes the twin's date.
    QTest::newRow("a RAW+JPEG twin's own date") << "twin" << "chosen=RAW twin" << 2;
    // Swapped as the scan is about to list the folder: nothing of the private
    // folder is listed, and the folder is said instead.
    QTest::newRow("the scan's listing") << "scan" << "IMG_20110501_100000.jpg" << 1;
    // Swapped once the scan listed the folder: the private folder has no file
    // of the source's name, so a look through the link finds it unreadable.
    QTest::newRow("the integrity check") << "integrity" << "  ✗ Unreadable: " << 1;
    // An undated file takes the year of the photos beside it; the private
    // folder holds one from 2011.
    QTest::newRow("the year of nearby photos") << "neighbours" << "Sibling-derived" << 1;
}

// A source folder swapped for a link to a private folder during the scan or
// after it listed its files: the run reads no bytes of the private files
// under the sources' names, so it neither lists them, nor finds such a file
// in the destination (the source "already sorted"), nor files it among the
// duplicates, nor dates a photo by it or by its neighbours there, nor judges
// the source unreadable by it.
void RunWalkTest::sourcesAreReadOnlyInTheOpenedFolders()
{
    QFETCH(QString, read);
    QFETCH(QString, trusted);
    QFETCH(int, changed);
    QTemporaryDir base;
    const QString in = base.filePath(QStringLiteral("inbox"));
    const QString dest = base.filePath(QStringLiteral("library"));
    const QString outside = base.filePath(QStringLiteral("private"));
    const bool twin = read == QLatin1String("twin");
    const bool neighbours = read == QLatin1String("neighbours");
    const QString name = twin ? QStringLiteral("IMG_0001.JPG")
        : neighbours          ? QStringLiteral("clip.mp4")
                              : QStringLiteral("IMG_20200115_120000.jpg");
    const QString source = in + QStringLiteral("/sub/") + name;
    const QByteArray privateBytes = distinctPhotoBytes(QStringLiteral("private"));
    QVERIFY(writeFile(source, distinctPhotoBytes(QStringLiteral("shared"))));
    if (read == QLatin1String("scan"))
        QVERIFY(writeFile(outside + QStringLiteral("/IMG_20110501_100000.jpg"), privateBytes));
    else if (neighbours)
        QVERIFY(TestPhotos::writePhoto(outside + QStringLiteral("/IMG_0002.jpg"), 40, {}, {}, "2011:05:01 10:00:00"));
    else if (read != QLatin1String("integrity"))
        QVERIFY(writeFile(outside + QLatin1Char('/') + name, privateBytes));
    QVERIFY(QDir().mkpath(outside));
    if (read == QLatin1String("digest")) // another source file holds the private bytes
        QVERIFY(writeFile(in + QStringLiteral("/IMG_20200116_120000.jpg"), privateBytes));
    else if (read == QLatin1String("sorted")) // the destination holds them under the source's name
        QVERIFY(writeFile(dest + QStringLiteral("/2020/01/sub/") + name, privateBytes));
    else if (twin) // the private photo's sidecar dates it
        QVERIFY(writeFile(outside + QLatin1Char('/') + name + QStringLiteral(".xmp"),
                          "<x:xmpmeta xmp:CreateDate=\"2011-05-01T10:00:00\"/>"));
    if (twin)
        QVERIFY(writeFile(in + QStringLiteral("/sub/IMG_0001.CR2"), distinctPhotoBytes(QStringLiteral("raw"))));
    const QMap<QString, QByteArray> outsideBefore = contentsBelow(outside);

    Options options = copyOptions();
    options.namingStyle = NamingStyle::original;
    options.conflictPolicy = ConflictPolicy::skip;
    options.computeHashForDuplicates = read == QLatin1String("digest");
    options.duplicateAction = DuplicateAction::log;
    options.keepRawJpegPairs = twin;
    SwapBeforeCall operations;
    const QString folder = parentPath(source);
    if (read == QLatin1String("scan")) {
        operations.call = SwapBeforeCall::Call::openFolder;
        operations.matches = [&](const QString &path) { return path == folder; };
    } else if (read == QLatin1String("integrity")) {
        operations.call = SwapBeforeCall::Call::openedFolder;
        operations.matches = [&](const QString &path) { return path == folder; };
    } else {
        // Swapped once the scan is done, before the first file is read: at
        // the first file the run creates in the destination.
        operations.call = SwapBeforeCall::Call::createExclusive;
        operations.matches = [&](const QString &path) { return path.startsWith(dest + QLatin1Char('/')); };
    }
    operations.swap = [&](const QString &) { QVERIFY(swapForLink(folder, outside)); };
    OrganizerEngine engine;
    {
        ScopedFileOperations installed(operations);
        QVERIFY(runToEnd(engine, {in}, dest, options));
    }
    QVERIFY(operations.fired);
    const QStringList log = logOf(engine);
    const QString logText = log.join(QLatin1Char('\n'));
    QCOMPARE(contentsBelow(outside), outsideBefore);
    QVERIFY2(log.filter(trusted).isEmpty(), qPrintable(logText));
    QVERIFY2(log.filter(QStringLiteral(": the folder changed during the run, not sorted")).size() == changed,
             qPrintable(logText));
    if (read == QLatin1String("scan")) {
        // Nothing of the private folder was sorted.
        QDirIterator it(dest, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QVERIFY2(readFile(path) != privateBytes, qPrintable(path));
        }
    }
    QVERIFY2(engine.statusText().startsWith(QStringLiteral("Done — ")), qPrintable(engine.statusText()));
}

// The temporary copy a killed run left, which the next run removes before
// its scan: its folder swapped for a link to a private folder that holds a
// file of the same name, between the look at the file and its removal. The
// run's own temporary goes; the private file stays.
void RunWalkTest::leftTemporaryIsRemovedFromItsOwnFolder()
{
    QTemporaryDir base;
    const QString dest = base.filePath(QStringLiteral("library"));
    const QString outside = base.filePath(QStringLiteral("private"));
    const QString folder = dest + QStringLiteral("/2019");
    const QString name = QStringLiteral("IMG_20190102_120000.jpg") + partialSuffix;
    QVERIFY(writeFile(folder + QLatin1Char('/') + name, "half"));
    QVERIFY(writeFile(outside + QLatin1Char('/') + name, "private"));
    const QMap<QString, QByteArray> outsideBefore = contentsBelow(outside);
    UndoManifest header;
    header.runID = QStringLiteral("2019-06-01T10:00:00");
    header.sourceRoot = base.filePath(QStringLiteral("inbox"));
    header.destRoot = dest;
    {
        std::unique_ptr<RunJournal> journal = RunJournal::create(dest, header);
        QVERIFY(journal);
        QVERIFY(journal->noteTemporary(folder + QLatin1Char('/') + name));
    } // the run was killed

    SwapBeforeCall operations;
    operations.call = SwapBeforeCall::Call::removeFile;
    operations.matches = [&](const QString &path) { return lastPathComponent(path) == name; };
    operations.swap = [&](const QString &) { QVERIFY(swapForLink(folder, outside)); };
    {
        ScopedFileOperations installed(operations);
        recoverJournals(dest, {});
    }
    QVERIFY(operations.fired);
    QCOMPARE(contentsBelow(outside), outsideBefore);
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("-link/") + name));
}

// ExifTool reads a run's sources: a source folder swapped for a link to a
// private folder holding a photo of the same name while the tool runs (and
// put back when it ends). The tool reads the photo the run opened in its
// source folder, so the private photo dates nothing: the card's photo is
// filed by the card's date.
void RunWalkTest::exifToolReadsOnlyTheOpenedSources()
{
    if (!QFileInfo(QStringLiteral("/usr/bin/perl")).isExecutable())
        QSKIP("perl is needed for the ExifTool stand-in");
    QTemporaryDir base;
    const QString in = base.filePath(QStringLiteral("inbox"));
    const QString folder = in + QStringLiteral("/sub");
    const QString dest = base.filePath(QStringLiteral("library"));
    const QString outside = base.filePath(QStringLiteral("private"));
    QVERIFY(TestPhotos::writePhoto(folder + QStringLiteral("/photo.jpg"), 20));
    QVERIFY(writeFile(outside + QStringLiteral("/photo.jpg"), readFile(folder + QStringLiteral("/photo.jpg")) + "PRIVATE"));
    const QMap<QString, QByteArray> outsideBefore = contentsBelow(outside);
    // A stand-in ExifTool that dates every file it opens by its bytes: 2011
    // for the private photo, 2020 for any other.
    overrideExifToolCommand(ExifToolCommand{
        QStringLiteral("/usr/bin/perl"),
        {QStringLiteral("-e"),
         QStringLiteral("my ($folder, $outside) = (q{%1}, q{%2});"
                        "rename $folder, qq{$folder-held} or die; symlink $outside, $folder or die; my @o;"
                        "for my $f (grep { m{^/} } @ARGV) { open my $h, '<', $f or next; local $/; my $c = <$h>;"
                        "  my $d = $c =~ /PRIVATE/ ? '2011:05:01 10:00:00' : '2020:01:15 12:00:00';"
                        "  push @o, qq{{\"SourceFile\":\"$f\",\"DateTimeOriginal\":\"$d\"}}; }"
                        "unlink $folder; rename qq{$folder-held}, $folder or die; print '[', join(',', @o), ']';")
             .arg(folder, outside),
         QStringLiteral("--")}});
    const auto restore = qScopeGuard([] { clearExifToolCommandOverride(); });

    Options options = copyOptions();
    options.useExifToolForImages = true;
    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {in}, dest, options));
    const QStringList log = logOf(engine);
    const QString logText = log.join(QLatin1Char('\n'));
    QCOMPARE(contentsBelow(outside), outsideBefore);
    QVERIFY2(log.filter(QStringLiteral("2011")).isEmpty(), qPrintable(logText));
    QVERIFY2(log.filter(QStringLiteral("✓ Copied: photo.jpg → ") + dest + QStringLiteral("/2020/")).size() == 1,
             qPrintable(logText));
}

QTEST_GUILESS_MAIN(RunWalkTest)
#include "tst_runwalk.moc"
