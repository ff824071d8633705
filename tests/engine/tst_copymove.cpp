// The copy and move step of a real run, one file at a time: every mode,
// conflict policy and state of the destination; stale temporary files; a
// file that is its own destination; damaged copies; failures half way; and
// the order of flushes, renames and removals that keeps a photo on disk
// through a power cut.

#include "TestFiles.h"
#include "FaultyFileOperations.h"

#include "EngineTestAccess.h"
#include "FileActions.h"
#include "FileHash.h"
#include "OrganizerEngine.h"
#include "RunContext.h"
#include "RunLoopState.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

namespace {

// Every file below `root` whose name ends with the temporary suffix.
QStringList partialFiles(const QString &root)
{
    // Walks the tree by recursion rather than by QDirIterator and lists hidden entries too, so a
    // temporary copy whose name starts with a dot is still found.
    QStringList found;
    QDir dir(root);
    for (const QFileInfo &info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        // Only real folders are entered; a symbolic link to a folder is checked by name only, so a
        // link pointing back up the tree cannot make the recursion endless.
        if (info.isDir() && !info.isSymLink())
            found += partialFiles(info.filePath());
        // The suffix test runs on every entry, folders included, so a folder named like a
        // temporary copy is reported as well.
        if (info.fileName().endsWith(QLatin1String(".__partial")))
            found.append(info.filePath());
    }
    return found;
}

// One run's context and loop state around a source and a destination folder.
class Step
{
public:
    // `destIsSource`: the run sorts its source folder into itself.
    explicit Step(Options options = {}, bool destIsSource = false)
        : src(m_dir.filePath(QStringLiteral("src"))),
          dst(destIsSource ? src : m_dir.filePath(QStringLiteral("dst")))
    {
        // When `destIsSource` is set both paths are the same, and the second mkpath simply finds
        // the folder already made.
        QDir().mkpath(src);
        QDir().mkpath(dst);
        // Forced off whatever the caller passed, so every perform touches the disk and can be
        // checked on it.
        options.dryRun = false;
        m_options = options;
        // The context is given one source root, `src`, and no folder rename rules; the lines it
        // logs reach `engine`, which is why lines() reads them from the engine.
        m_run = std::make_unique<RunContext>(EngineTestAccess::link(engine), QStringList{src}, dst, m_options,
                                             QList<FolderRenameRule>{});
    }

    // The source file IMG_1.jpg with `bytes`, and its decision onto
    // dst/2021/IMG_1.jpg.
    DecisionResult decisionFor(const QString &source, const QString &dest, ConflictPolicy policy, bool strong = true)
    {
        // Only the fields the file action reads are filled; the rest keep their defaults.
        DecisionResult decision;
        decision.finalDest = dest;
        decision.isStrongDate = strong;
        decision.conflictPolicy = policy;
        // A fixed date, so a test can compare a copy's modification time with `dateUsed` (e.g.
        // 2021-05-06 07:08:09 in the post-copy test).
        decision.dateUsed = QDateTime(QDate(2021, 5, 6), QTime(7, 8, 9));
        // With hashing off, `sha256` stays empty and the action must read the source again to
        // check its copy; the damaged-copy rows test both ways.
        if (m_options.computeHashForDuplicates)
            decision.sha256 = sha256OfFile(source);
        return decision;
    }

    void perform(const QString &source, const DecisionResult &decision)
    {
        // Each call updates `state`: the undo manifest, the placed files and the verify failure
        // count all grow here.
        performFileAction(*m_run, state, TaggedFile{source, src}, decision);
    }

    QStringList lines()
    {
        // Buffered lines are flushed and pending events processed before the engine's lines are
        // read, so everything logged by the last perform is included.
        m_run->flushLog();
        QCoreApplication::processEvents();
        return engine.logLines();
    }

private:
    QTemporaryDir m_dir; // first: the paths below are made from it

public:
    // Public so tests can read the engine's counters and the loop state right after perform.
    OrganizerEngine engine;
    RunLoopState state;
    const QString src;
    const QString dst;

private:
    Options m_options;
    std::unique_ptr<RunContext> m_run;
};

// Opens `source` for writing, as a program saving it would, the first time a
// folder is opened (the destination's flush, between placing the copy and
// removing the source).
class WriterArrives : public FileOperations
{
public:
    // Nothing is opened yet; the writer appears only when the first folder is opened.
    explicit WriterArrives(const QString &source) : m_writer(source) {}

    // The first folder opened is the destination's flush after the copy is placed, so the source
    // gains a writer exactly between placing and removing.
    int openFolder(const QString &path, int &fd) override
    {
        // Opened once only; the file stays open until this object is destroyed, i.e. for the rest
        // of the perform call.
        if (!m_writer.isOpen())
            m_writer.open(QIODevice::WriteOnly | QIODevice::Append);
        return FileOperations::openFolder(path, fd);
    }

private:
    QFile m_writer;
};

// Two distinct contents of different lengths, so a test can tell which file ended up at which
// path.
const QByteArray newBytes = QByteArrayLiteral("new photo bytes");
const QByteArray oldBytes = QByteArrayLiteral("bytes already at the destination");

} // namespace

// Each test with a `_data` partner runs once per row that the partner adds.
class CopyMoveTest : public QObject
{
    Q_OBJECT

private slots:
    void placesUnderEveryPolicy_data();
    void placesUnderEveryPolicy();
    void staleTemporaryFileIsNeverPlaced_data();
    void staleTemporaryFileIsNeverPlaced();
    void fileThatIsItsOwnDestinationIsLeftAlone_data();
    void fileThatIsItsOwnDestinationIsLeftAlone();
    void damagedCopyIsCaught_data();
    void damagedCopyIsCaught();
    void damagedCopyNeverTakesAPlace_data();
    void damagedCopyNeverTakesAPlace();
    void flushesBeforeRenamingAndRenamesBeforeRemoving_data();
    void flushesBeforeRenamingAndRenamesBeforeRemoving();
    void failuresHalfWayKeepTheSource_data();
    void failuresHalfWayKeepTheSource();
    void overwriteNeverReplacesAFolder_data();
    void overwriteNeverReplacesAFolder();
    void overwriteNeverReplacesAFileInASourceFolder();
    void sourceThatCannotBeDeletedStaysAndIsRecorded();
    void unflushedFolderKeepsTheSource();
    void weakDateStaysInMoveMode();
    void sourceStillBeingWrittenStays_data();
    void sourceStillBeingWrittenStays();
    void missingSourceIsReported_data();
    void missingSourceIsReported();
    void destinationFolderThatCannotBeMade();
    void postCopyStepsRunInCopyModeOnly_data();
    void postCopyStepsRunInCopyModeOnly();
    void heicCopyIsRecordedUnderItsJpeg();
};

// Builds one row for each of copy and move, each conflict policy and a free or taken destination,
// named like "move, rename, taken".
void CopyMoveTest::placesUnderEveryPolicy_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<ConflictPolicy>("policy");
    QTest::addColumn<bool>("taken");
    for (const bool move : {false, true}) {
        for (const ConflictPolicy policy : allConflictPolicies) {
            for (const bool taken : {false, true}) {
                const QString name = QStringLiteral("%1, %2, %3")
                                         .arg(move ? QStringLiteral("move") : QStringLiteral("copy"),
                                              textValue(policy),
                                              taken ? QStringLiteral("taken") : QStringLiteral("free"));
                QTest::newRow(qPrintable(name)) << move << policy << taken;
            }
        }
    }
}

// Worked case "move, rename, taken": the source is gone, IMG_1 (1).jpg holds the new bytes,
// IMG_1.jpg keeps the old ones, and one move entry points at the numbered name.
void CopyMoveTest::placesUnderEveryPolicy()
{
    QFETCH(bool, move);
    QFETCH(ConflictPolicy, policy);
    QFETCH(bool, taken);
    Options options;
    options.moveOriginalsWhenReliable = move;
    Step step(options);
    const QString source = step.src + QStringLiteral("/IMG_1.jpg");
    const QString dest = step.dst + QStringLiteral("/2021/IMG_1.jpg");
    const QString numbered = step.dst + QStringLiteral("/2021/IMG_1 (1).jpg");
    QVERIFY(writeFile(source, newBytes));
    if (taken)
        QVERIFY(writeFile(dest, oldBytes));

    step.perform(source, step.decisionFor(source, dest, policy));

    // Only skip on a taken name leaves things as they were; overwrite on a taken name writes the
    // new bytes over the bare name.
    const bool skipped = taken && policy == ConflictPolicy::skip;
    // A numbered name is expected only when the name was taken under the rename policy.
    const QString finalPath = taken && policy == ConflictPolicy::rename ? numbered : dest;
    const QString verb = move ? QStringLiteral("✓ Moved: ") : QStringLiteral("✓ Copied: ");
    const QStringList expectedLines = skipped ? QStringList{QStringLiteral("⚠ Skipped (conflict): IMG_1.jpg")}
                                              : QStringList{verb + QStringLiteral("IMG_1.jpg → ") + finalPath};
    QCOMPARE(step.lines(), expectedLines);

    // Files.
    QCOMPARE(QFileInfo::exists(source), !move || skipped);
    // The source is read only when it should still exist, i.e. in copy mode or after a skip.
    if (QFileInfo::exists(source))
        QCOMPARE(readFile(source), newBytes);
    if (skipped) {
        QCOMPARE(readFile(dest), oldBytes);
    } else {
        QCOMPARE(readFile(finalPath), newBytes);
        if (taken && policy == ConflictPolicy::rename)
            QCOMPARE(readFile(dest), oldBytes);
    }
    // No numbered copy may appear where the name was free or another policy applied.
    if (!(taken && policy == ConflictPolicy::rename))
        QVERIFY(!QFileInfo::exists(numbered));
    // Every branch must leave no temporary copy behind.
    QCOMPARE(partialFiles(step.dst), QStringList());

    // Undo entries and placed files.
    if (skipped) {
        // A skip records nothing for undo and places nothing.
        QVERIFY(step.state.manifest.entries.isEmpty());
        QVERIFY(step.state.placedFiles.isEmpty());
    } else {
        QCOMPARE(step.state.manifest.entries.size(), 1);
        const UndoEntry &entry = step.state.manifest.entries.first();
        QCOMPARE(entry.op, move ? UndoEntry::OpType::move : UndoEntry::OpType::copy);
        QCOMPARE(entry.source, source);
        QCOMPARE(entry.destination, finalPath);
        // The recorded digest must match the bytes now at the final path, not only the source.
        QCOMPARE(entry.sha256, sha256OfFile(finalPath));
        QVERIFY(entry.timestamp.isValid());
        QCOMPARE(step.state.placedFiles.size(), 1);
        // The placed file is known by both its path and its digest.
        QVERIFY(step.state.placedFiles.placedWith(finalPath, *sha256OfFile(finalPath)));
    }
    // No row damages a copy, so the verify count stays zero.
    QCOMPARE(step.state.verifyFailures, qint64(0));
}

void CopyMoveTest::staleTemporaryFileIsNeverPlaced_data()
{
    QTest::addColumn<bool>("move");
    QTest::newRow("copy") << false;
    QTest::newRow("move") << true;
}

void CopyMoveTest::staleTemporaryFileIsNeverPlaced()
{
    QFETCH(bool, move);
    Options options;
    options.moveOriginalsWhenReliable = move;
    Step step(options);
    const QString source = step.src + QStringLiteral("/IMG_1.jpg");
    const QString dest = step.dst + QStringLiteral("/2021/IMG_1.jpg");
    QVERIFY(writeFile(source, newBytes));
    // A file under the name an older version gave its temporary copies:
    // longer than the new copy, so a copy that wrote over it without
    // truncating would show its tail. It may be anyone's file: it is neither
    // placed nor opened nor removed.
    const QString stale = dest + QStringLiteral(".__partial");
    // 4096 bytes of 'S', far longer than the 15 new bytes, so any tail left over would show in the
    // copy.
    QVERIFY(writeFile(stale, QByteArray(4096, 'S')));

    // The destination itself is free; only the suffixed name beside it is occupied.
    step.perform(source, step.decisionFor(source, dest, ConflictPolicy::rename));
    QCOMPARE(readFile(dest), newBytes);
    // The stale file is still the only one with the temporary suffix, and its bytes are unchanged.
    QCOMPARE(partialFiles(step.dst), QStringList{stale});
    QCOMPARE(readFile(stale), QByteArray(4096, 'S'));
    QCOMPARE(step.state.manifest.entries.size(), 1);
    // The undo entry names the real destination, never the suffixed one.
    QCOMPARE(step.state.manifest.entries.first().destination, dest);
}

// Every mode and policy on the same path, plus four other ways of reaching the same file under the
// policies named in each row.
void CopyMoveTest::fileThatIsItsOwnDestinationIsLeftAlone_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<ConflictPolicy>("policy");
    QTest::addColumn<QString>("how"); // "path", "spelling", "hard link", "temporary name"
    for (const bool move : {false, true}) {
        for (const ConflictPolicy policy : allConflictPolicies) {
            const QString name = QStringLiteral("%1, %2, same path")
                                     .arg(move ? QStringLiteral("move") : QStringLiteral("copy"), textValue(policy));
            QTest::newRow(qPrintable(name)) << move << policy << "path";
        }
    }
    QTest::newRow("move, overwrite, other spelling") << true << ConflictPolicy::overwrite << "spelling";
    QTest::newRow("move, overwrite, hard link") << true << ConflictPolicy::overwrite << "hard link";
    QTest::newRow("copy, overwrite, hard link") << false << ConflictPolicy::overwrite << "hard link";
    // The source already carries the temporary suffix and the destination is its bare name.
    QTest::newRow("move, rename, source is the temporary name") << true << ConflictPolicy::rename << "temporary name";
}

void CopyMoveTest::fileThatIsItsOwnDestinationIsLeftAlone()
{
    QFETCH(bool, move);
    QFETCH(ConflictPolicy, policy);
    QFETCH(QString, how);
    Options options;
    options.moveOriginalsWhenReliable = move;
    Step step(options);
    // A destination sorted again: the file already stands where it belongs.
    const QString file = step.dst + QStringLiteral("/2021/IMG_1.jpg");
    QVERIFY(writeFile(file, newBytes));
    // Both start as the same path; the branches below change one of them.
    QString source = file;
    QString dest = file;
    if (how == QLatin1String("spelling")) {
        // The same file spelled through ".." and ".", so a plain string comparison of the paths
        // would not find the match.
        dest = step.dst + QStringLiteral("/2021/../2021/./IMG_1.jpg");
    } else if (how == QLatin1String("hard link")) {
        dest = step.dst + QStringLiteral("/2021/linked.jpg");
        // A second name for the same file on disk: two paths, one file.
        QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(dest).constData()) == 0);
    } else if (how == QLatin1String("temporary name")) {
        // After this rename the bare name no longer exists and only the suffixed source remains,
        // yet the step is still expected to be skipped as the same file.
        source = file + QStringLiteral(".__partial");
        QVERIFY(QFile::rename(file, source));
    }
    // Taken before perform so any change to the bytes shows.
    const QByteArray before = readFile(source);

    step.perform(source, step.decisionFor(source, dest, policy));
    // The skip line names the source's own file name, the suffixed one in the temporary-name row.
    QCOMPARE(step.lines(), QStringList{QStringLiteral("⚠ Skipped (source and destination are the same file): ")
                                       + QFileInfo(source).fileName()});
    QCOMPARE(readFile(source), before);
    QVERIFY(step.state.manifest.entries.isEmpty());
    QVERIFY(step.state.placedFiles.isEmpty());
    // Nothing is added or removed: one file, or two when the hard link's second name stands beside
    // it.
    QCOMPARE(QDir(step.dst + QStringLiteral("/2021")).entryList(QDir::Files).size(),
             how == QLatin1String("hard link") ? 2 : 1);
}

void CopyMoveTest::damagedCopyIsCaught_data()
{
    QTest::addColumn<bool>("move");
    // Whether the digest to check against comes with the decision or from reading the source
    // again.
    QTest::addColumn<bool>("decisionDigest");
    QTest::newRow("copy, digest from the decision") << false << true;
    QTest::newRow("copy, source read again") << false << false;
    QTest::newRow("move, digest from the decision") << true << true;
    QTest::newRow("move, source read again") << true << false;
}

void CopyMoveTest::damagedCopyIsCaught()
{
    QFETCH(bool, move);
    QFETCH(bool, decisionDigest);
    Options options;
    options.moveOriginalsWhenReliable = move;
    options.verifyAfterCopy = true;
    // Controls whether decisionFor fills the decision's digest.
    options.computeHashForDuplicates = decisionDigest;
    Step step(options);
    const QString source = step.src + QStringLiteral("/IMG_1.jpg");
    const QString dest = step.dst + QStringLiteral("/2021/IMG_1.jpg");
    QVERIFY(writeFile(source, newBytes));
    // Taken before any fault is installed, from the bytes on disk.
    const QString sourceDigest = *sha256OfFile(source);
    const DecisionResult decision = step.decisionFor(source, dest, ConflictPolicy::rename);

    FaultyFileOperations ops;
    // Faults only paths with the temporary suffix, so the source is read intact and only the copy
    // is damaged.
    ops.target = QStringLiteral(".__partial");
    // Flipping the first byte of every write makes the copy's digest differ from the source's.
    ops.corruptWrites = true;
    {
        // The block ends the scoped object's life right after perform, before lines() reads the
        // log.
        ScopedFileOperations installed(ops);
        step.perform(source, decision);
    }
    const QStringList lines = step.lines();
    QVERIFY(lines.size() >= 2);
    QCOMPARE(lines.at(0), QStringLiteral("✗ VERIFY FAILED — copy may be corrupted: IMG_1.jpg"));
    // The second line shows the first 16 characters of the source digest, then an ellipsis and the
    // copy's digest.
    QVERIFY2(lines.at(1).startsWith(QStringLiteral("  src=") + sourceDigest.left(16) + QStringLiteral("… dst=")),
             qPrintable(lines.at(1)));
    QCOMPARE(step.state.verifyFailures, qint64(1));
    // The failure is counted both in the loop state and on the engine.
    QCOMPARE(step.engine.verifyFailures(), qint64(1));
    QCOMPARE(readFile(source), newBytes);
    QCOMPARE(partialFiles(step.dst), QStringList());
    // Both modes end the same way: two lines only, no destination, no undo entry and nothing
    // placed.
    if (move) {
        // The source stays and the bad copy is gone: nothing was moved.
        QCOMPARE(lines.size(), 2);
        QVERIFY(!QFileInfo::exists(dest));
        QVERIFY(step.state.manifest.entries.isEmpty());
        QVERIFY(step.state.placedFiles.isEmpty());
    } else {
        // Copy mode checks the copy before placing it: nothing is placed,
        // nothing recorded, no success line; the source is untouched.
        QCOMPARE(lines.size(), 2);
        QVERIFY(!QFileInfo::exists(dest));
        QVERIFY(step.state.manifest.entries.isEmpty());
        QVERIFY(step.state.placedFiles.isEmpty());
    }
}

void CopyMoveTest::damagedCopyNeverTakesAPlace_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<ConflictPolicy>("policy");
    for (const bool move : {false, true}) {
        for (const ConflictPolicy policy : allConflictPolicies)
            QTest::addRow("%s, %s", move ? "move" : "copy", qPrintable(textValue(policy))) << move << policy;
    }
}

// A copy damaged on its way neither replaces the good file already at its
// destination nor joins it under a numbered name.
void CopyMoveTest::damagedCopyNeverTakesAPlace()
{
    QFETCH(bool, move);
    QFETCH(ConflictPolicy, policy);
    Options options;
    options.moveOriginalsWhenReliable = move;
    options.verifyAfterCopy = true;
    Step step(options);
    const QString source = step.src + QStringLiteral("/IMG_1.jpg");
    const QString dest = step.dst + QStringLiteral("/2021/IMG_1.jpg");
    const QByteArray good("the good photo already sorted");
    QVERIFY(writeFile(source, newBytes));
    // The destination name is already held by a good file, so every policy meets a clash.
    QVERIFY(writeFile(dest, good));
    FaultyFileOperations ops;
    // Only the temporary copy's writes are damaged, never the good file or the source.
    ops.target = QStringLiteral(".__partial");
    ops.corruptWrites = true;
    {
        ScopedFileOperations installed(ops);
        step.perform(source, step.decisionFor(source, dest, policy));
    }
    QCOMPARE(readFile(dest), good);
    QCOMPARE(readFile(source), newBytes);
    // Hidden entries are listed too, so neither a numbered copy nor a leftover temporary file can
    // hide here.
    QCOMPARE(QDir(step.dst + QStringLiteral("/2021")).entryList(QDir::Files | QDir::Hidden), QStringList{"IMG_1.jpg"});
    QCOMPARE(step.state.verifyFailures, qint64(1));
    QVERIFY(step.state.manifest.entries.isEmpty());
    // No success line of any kind.
    QCOMPARE(step.lines().filter(QStringLiteral("✓")), QStringList());
}

void CopyMoveTest::flushesBeforeRenamingAndRenamesBeforeRemoving_data()
{
    QTest::addColumn<bool>("move");
    QTest::newRow("copy") << false;
    QTest::newRow("move") << true;
}

void CopyMoveTest::flushesBeforeRenamingAndRenamesBeforeRemoving()
{
    QFETCH(bool, move);
    Options options;
    options.moveOriginalsWhenReliable = move;
    Step step(options);
    const QString source = step.src + QStringLiteral("/IMG_1.jpg");
    const QString dest = step.dst + QStringLiteral("/2021/IMG_1.jpg");
    QVERIFY(writeFile(source, newBytes));
    FaultyFileOperations ops;
    {
        ScopedFileOperations installed(ops);
        step.perform(source, step.decisionFor(source, dest, ConflictPolicy::rename));
    }
    // The temporary copy's name is the destination's with a suffix of its own.
    QString temp;
    // The temporary name is found from the flush events: a path starting with the destination and
    // a dot, ending with the temporary suffix; mid(5) drops "sync ".
    for (const QString &event : ops.eventsStartingWith(QStringLiteral("sync ") + dest + QLatin1Char('.'))) {
        if (event.endsWith(QLatin1String(".__partial")))
            temp = event.mid(5);
    }
    // The temporary copy must be flushed before it is renamed onto the destination, or a power cut
    // could leave a named but empty photo.
    const qsizetype synced = ops.indexOf(QStringLiteral("sync ") + temp);
    const qsizetype renamed = ops.indexOf(QStringLiteral("rename ") + temp + QStringLiteral(" -> ") + dest);
    QVERIFY(synced >= 0);
    QVERIFY(renamed > synced);
    // The flush of the destination's folder, which makes the new name itself durable.
    const qsizetype folderSynced = ops.indexOf(QStringLiteral("syncdir ") + step.dst + QStringLiteral("/2021"));
    const qsizetype removed = ops.indexOf(QStringLiteral("remove ") + source);
    // In move mode the order is rename, folder flush, then removal, so the source disappears only
    // once its copy survives a power cut.
    if (move) {
        QVERIFY(folderSynced > renamed);
        QVERIFY(removed > folderSynced);
    } else {
        // Copy mode never removes the source at all.
        QCOMPARE(removed, qsizetype(-1));
    }
}

void CopyMoveTest::failuresHalfWayKeepTheSource_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<QString>("fault");
    // Copy failures end with the error domain and code; move failures show both full paths
    // instead.
    QTest::addColumn<QString>("expected"); // first line; <s> and <d> stand for the paths
    for (const bool move : {false, true}) {
        const QString mode = move ? QStringLiteral("move, ") : QStringLiteral("copy, ");
        // Builds the first expected line for either mode from the error text and its errno.
        const auto line = [move](const QString &description, int code) {
            return move ? QStringLiteral("✗ Move failed [<s>] → [<d>]: ") + description
                        : QStringLiteral("✗ Copy failed [IMG_1.jpg]: %1 (domain=POSIX code=%2)").arg(description).arg(code);
        };
        // Writes to the temporary copy fail with ENOSPC.
        QTest::newRow(qPrintable(mode + QStringLiteral("disk full"))) << move << "write" << line(QStringLiteral("No space left on device"), ENOSPC);
        QTest::newRow(qPrintable(mode + QStringLiteral("read error"))) << move << "read" << line(QStringLiteral("Input/output error"), EIO);
        QTest::newRow(qPrintable(mode + QStringLiteral("flush fails"))) << move << "sync" << line(QStringLiteral("Input/output error"), EIO);
        QTest::newRow(qPrintable(mode + QStringLiteral("rename fails"))) << move << "rename" << line(QStringLiteral("Permission denied"), EACCES);
    }
    // An unreadable source is reported with a domain and code of its own rather than POSIX.
    QTest::newRow("copy, source unreadable") << false << "open"
                                             << "✗ Copy failed [IMG_1.jpg]: Cannot open source: <s> (domain=Brindell code=1)";
    QTest::newRow("move, source unreadable") << true << "open" << "✗ Move failed [<s>] → [<d>]: Cannot open source: <s>";
}

void CopyMoveTest::failuresHalfWayKeepTheSource()
{
    QFETCH(bool, move);
    QFETCH(QString, fault);
    QFETCH(QString, expected);
    Options options;
    options.moveOriginalsWhenReliable = move;
    Step step(options);
    const QString source = step.src + QStringLiteral("/IMG_1.jpg");
    const QString dest = step.dst + QStringLiteral("/2021/IMG_1.jpg");
    QVERIFY(writeFile(source, newBytes));
    const DecisionResult decision = step.decisionFor(source, dest, ConflictPolicy::overwrite);

    FaultyFileOperations ops;
    // Each fault hits a different stage of the copy: writing the copy, reading the source,
    // flushing the copy, renaming it into place, or opening the source.
    if (fault == QLatin1String("write")) {
        ops.target = QStringLiteral(".__partial");
        ops.writeFails = ENOSPC;
    } else if (fault == QLatin1String("read")) {
        // Reads of the source itself fail; its open still succeeds.
        ops.target = source;
        ops.readFails = EIO;
    } else if (fault == QLatin1String("sync")) {
        ops.target = QStringLiteral(".__partial");
        ops.syncFails = EIO;
    } else if (fault == QLatin1String("rename")) {
        // Both kinds of rename onto the destination fail.
        ops.target = dest;
        ops.renameFails = EACCES;
    } else {
        // The remaining case, "open": the source cannot be opened for reading.
        ops.target = source;
        ops.openReadFails = EACCES;
    }
    {
        ScopedFileOperations installed(ops);
        step.perform(source, decision);
    }
    // Fills in the real paths for the placeholders in the expected line.
    expected.replace(QStringLiteral("<s>"), source).replace(QStringLiteral("<d>"), dest);
    QStringList expectedLines{expected};
    // Copy mode adds a diagnostic line about the source and the destination's folder.
    if (!move)
        expectedLines.append(QStringLiteral("  exists=true readable=true destParentWritable=true"));
    QCOMPARE(step.lines(), expectedLines);
    QCOMPARE(readFile(source), newBytes);
    // Every failure leaves no destination, no temporary copy and no undo entry, and the source
    // unchanged.
    QVERIFY(!QFileInfo::exists(dest));
    QCOMPARE(partialFiles(step.dst), QStringList());
    QVERIFY(step.state.manifest.entries.isEmpty());
}

void CopyMoveTest::overwriteNeverReplacesAFolder_data()
{
    QTest::addColumn<bool>("move");
    QTest::newRow("copy") << false;
    QTest::newRow("move") << true;
}

void CopyMoveTest::overwriteNeverReplacesAFolder()
{
    QFETCH(bool, move);
    Options options;
    options.moveOriginalsWhenReliable = move;
    Step step(options);
    const QString source = step.src + QStringLiteral("/IMG_1.jpg");
    const QString dest = step.dst + QStringLiteral("/2021/IMG_1.jpg");
    QVERIFY(writeFile(source, newBytes));
    // The destination name is a folder with a file inside it.
    QVERIFY(writeFile(dest + QStringLiteral("/inside.jpg"), oldBytes)); // a folder named like the file
    // An empty folder under a file's name, so no contents could make the replacement fail.
    QVERIFY(QDir().mkpath(step.dst + QStringLiteral("/2021/empty.jpg")));

    step.perform(source, step.decisionFor(source, dest, ConflictPolicy::overwrite));
    const QString emptyDest = step.dst + QStringLiteral("/2021/empty.jpg");
    // The same source is used again, as the first attempt left it in place.
    step.perform(source, step.decisionFor(source, emptyDest, ConflictPolicy::overwrite));

    const QStringList lines = step.lines();
    const QString failure = move ? QStringLiteral("✗ Move failed [") : QStringLiteral("✗ Copy failed [");
    // Both attempts fail with the mode's failure line.
    QCOMPARE(lines.filter(failure).size(), 2);
    // Both report the "Is a directory" error text.
    QVERIFY(lines.filter(QStringLiteral("Is a directory")).size() == 2);
    QCOMPARE(readFile(dest + QStringLiteral("/inside.jpg")), oldBytes);
    QVERIFY(QFileInfo(emptyDest).isDir());
    QCOMPARE(readFile(source), newBytes);
    QCOMPARE(partialFiles(step.dst), QStringList());
    QVERIFY(step.state.manifest.entries.isEmpty());
}

void CopyMoveTest::overwriteNeverReplacesAFileInASourceFolder()
{
    Options options;
    // Source and destination are one folder.
    Step step(options, true);
    // A library sorted into itself: the file at the destination is another
    // source of the same run.
    const QString source = step.src + QStringLiteral("/inbox/IMG_1.jpg");
    const QString other = step.src + QStringLiteral("/2021/IMG_1.jpg");
    QVERIFY(writeFile(source, newBytes));
    QVERIFY(writeFile(other, oldBytes));

    // Overwrite aimed at another source of the same run falls back to a numbered name instead.
    step.perform(source, step.decisionFor(source, other, ConflictPolicy::overwrite));
    const QString numbered = step.src + QStringLiteral("/2021/IMG_1 (1).jpg");
    // Options default to copy mode here, so the line after the warning is a copy onto IMG_1
    // (1).jpg.
    QCOMPARE(step.lines(), (QStringList{QStringLiteral("⚠ Not overwriting a file in a source folder: IMG_1.jpg"),
                                        QStringLiteral("✓ Copied: IMG_1.jpg → ") + numbered}));
    QCOMPARE(readFile(other), oldBytes);
    QCOMPARE(readFile(numbered), newBytes);
}

void CopyMoveTest::sourceThatCannotBeDeletedStaysAndIsRecorded()
{
    Options options;
    options.moveOriginalsWhenReliable = true;
    Step step(options);
    const QString source = step.src + QStringLiteral("/IMG_1.jpg");
    const QString dest = step.dst + QStringLiteral("/2021/IMG_1.jpg");
    QVERIFY(writeFile(source, newBytes));
    FaultyFileOperations ops;
    ops.target = source;
    // Only removal of the source fails, with EROFS; the copy itself succeeds.
    ops.removeFails = EROFS;
    {
        ScopedFileOperations installed(ops);
        step.perform(source, step.decisionFor(source, dest, ConflictPolicy::rename));
    }
    // The warning comes before the success line, and the move is still recorded as a move even
    // though the source stays.
    QCOMPARE(step.lines(), (QStringList{QStringLiteral("⚠ Could not delete source after move: Read-only file system"),
                                       QStringLiteral("✓ Moved: IMG_1.jpg → ") + dest}));
    QCOMPARE(readFile(source), newBytes);
    QCOMPARE(readFile(dest), newBytes);
    QCOMPARE(step.state.manifest.entries.size(), 1);
    QCOMPARE(step.state.manifest.entries.first().op, UndoEntry::OpType::move);
}

void CopyMoveTest::unflushedFolderKeepsTheSource()
{
    Options options;
    options.moveOriginalsWhenReliable = true;
    Step step(options);
    const QString source = step.src + QStringLiteral("/IMG_1.jpg");
    const QString dest = step.dst + QStringLiteral("/2021/IMG_1.jpg");
    QVERIFY(writeFile(source, newBytes));
    FaultyFileOperations ops;
    // An empty target makes every folder flush fail.
    ops.folderSyncFails = EIO;
    {
        ScopedFileOperations installed(ops);
        step.perform(source, step.decisionFor(source, dest, ConflictPolicy::rename));
    }
    // The failed folder flush is reported as not deleting the source.
    QCOMPARE(step.lines().first(), QStringLiteral("⚠ Could not delete source after move: Input/output error"));
    QCOMPARE(readFile(source), newBytes);
    QCOMPARE(readFile(dest), newBytes);
    // The source is never even offered for removal.
    QVERIFY(ops.eventsStartingWith(QStringLiteral("remove ") + source).isEmpty());
}

void CopyMoveTest::weakDateStaysInMoveMode()
{
    Options options;
    options.moveOriginalsWhenReliable = true;
    Step step(options);
    const QString source = step.src + QStringLiteral("/IMG_1.jpg");
    const QString dest = step.dst + QStringLiteral("/2021/IMG_1.jpg");
    QVERIFY(writeFile(source, newBytes));
    // The last argument marks the date as weak, which keeps the file where it is in move mode.
    step.perform(source, step.decisionFor(source, dest, ConflictPolicy::rename, false));
    QCOMPARE(step.lines(), QStringList{QStringLiteral("⚠ Skipped move (weak date score): IMG_1.jpg")});
    QCOMPARE(readFile(source), newBytes);
    // No folder is made for a photo that stays where it is.
    QVERIFY(!QFileInfo::exists(step.dst + QStringLiteral("/2021")));
    QVERIFY(!QFileInfo::exists(dest));
    QVERIFY(step.state.manifest.entries.isEmpty());
}

void CopyMoveTest::sourceStillBeingWrittenStays_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("arrivesDuringTheMove");
    QTest::addColumn<QString>("expected");
    QTest::newRow("copy") << false << false << "✗ Still being written by another program, not sorted: <s>";
    QTest::newRow("move") << true << false << "✗ Still being written by another program, not sorted: <s>";
    QTest::newRow("move, writer arrives")
        << true << true << "⚠ Source opened for writing during the move, left in place: <s>";
}

// A photo that another program still writes is never copied half-way, and
// in move mode never removed: the rest of it would go to a file that is gone.
void CopyMoveTest::sourceStillBeingWrittenStays()
{
    QFETCH(bool, move);
    QFETCH(bool, arrivesDuringTheMove);
    QFETCH(QString, expected);
    Options options;
    options.moveOriginalsWhenReliable = move;
    Step step(options);
    const QString source = step.src + QStringLiteral("/IMG_1.jpg");
    const QString dest = step.dst + QStringLiteral("/2021/IMG_1.jpg");
    QVERIFY(writeFile(source, newBytes));
    const DecisionResult decision = step.decisionFor(source, dest, ConflictPolicy::rename);
    // The writer appears only at the destination folder's flush, after the copy is in place and
    // before the source's removal.
    if (arrivesDuringTheMove) {
        WriterArrives ops(source);
        ScopedFileOperations installed(ops);
        step.perform(source, decision);
    } else {
        // Here the source is already open for writing during the whole of perform.
        QFile writer(source);
        QVERIFY(writer.open(QIODevice::WriteOnly | QIODevice::Append));
        step.perform(source, decision);
    }
    // The expected line's placeholder is filled in before the lookup, as contains() compares whole
    // lines.
    QVERIFY(step.lines().contains(expected.replace(QStringLiteral("<s>"), source)));
    QCOMPARE(readFile(source), newBytes);
    QVERIFY(partialFiles(step.dst).isEmpty());
    if (arrivesDuringTheMove) {
        // The copy made before the writer came stays, recorded as a copy.
        QCOMPARE(readFile(dest), newBytes);
        QCOMPARE(step.state.manifest.entries.size(), 1);
        // Recorded as a copy because the source was kept, so undo removes only the copy.
        QCOMPARE(step.state.manifest.entries.first().op, UndoEntry::OpType::copy);
    } else {
        QVERIFY(!QFileInfo::exists(dest));
        QVERIFY(step.state.manifest.entries.isEmpty());
    }
}

void CopyMoveTest::missingSourceIsReported_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<QString>("expected");
    QTest::newRow("copy") << false << "✗ Source missing: exists=false readable=false path=<s>";
    QTest::newRow("move") << true << "✗ Source missing, skipping: <s>";
}

void CopyMoveTest::missingSourceIsReported()
{
    QFETCH(bool, move);
    QFETCH(QString, expected);
    Options options;
    options.moveOriginalsWhenReliable = move;
    // Hashing is off so decisionFor does not try to read a file that does not exist.
    options.computeHashForDuplicates = false;
    Step step(options);
    const QString source = step.src + QStringLiteral("/gone.jpg");
    const QString dest = step.dst + QStringLiteral("/2021/gone.jpg");
    step.perform(source, step.decisionFor(source, dest, ConflictPolicy::rename));
    QCOMPARE(step.lines(), QStringList{expected.replace(QStringLiteral("<s>"), source)});
    QVERIFY(!QFileInfo::exists(dest));
    QVERIFY(step.state.manifest.entries.isEmpty());
}

void CopyMoveTest::destinationFolderThatCannotBeMade()
{
    Step step;
    const QString source = step.src + QStringLiteral("/IMG_1.jpg");
    QVERIFY(writeFile(source, newBytes));
    // A file stands where the year folder must go, so making the month folder fails with ENOTDIR.
    QVERIFY(writeFile(step.dst + QStringLiteral("/2021"), oldBytes)); // a file where the folder goes
    step.perform(source, step.decisionFor(source, step.dst + QStringLiteral("/2021/05/IMG_1.jpg"), ConflictPolicy::rename));
    QCOMPARE(step.lines(),
             (QStringList{QStringLiteral("✗ Cannot create dest dir [") + step.dst
                              + QStringLiteral("/2021/05]: Not a directory (domain=POSIX code=20)"),
                          QStringLiteral("  destExists=false destWritable=true")}));
    // The blocking file and the source are both left as they were.
    QCOMPARE(readFile(step.dst + QStringLiteral("/2021")), oldBytes);
    QCOMPARE(readFile(source), newBytes);
}

void CopyMoveTest::postCopyStepsRunInCopyModeOnly_data()
{
    QTest::addColumn<bool>("move");
    QTest::newRow("copy") << false;
    QTest::newRow("move") << true;
}

void CopyMoveTest::postCopyStepsRunInCopyModeOnly()
{
    QFETCH(bool, move);
    Options options;
    options.moveOriginalsWhenReliable = move;
    // With this set, copy mode gives the copy the decision's date as its modification time.
    options.syncFSDates = true;
    Step step(options);
    const QString source = step.src + QStringLiteral("/DSC_1.NEF");
    const QString sidecar = step.src + QStringLiteral("/DSC_1.xmp");
    // The photo is renamed with a date prefix; the sidecar is expected under the same new base
    // name.
    const QString dest = step.dst + QStringLiteral("/2021/2021-05-06_DSC_1.NEF");
    QVERIFY(writeFile(source, newBytes));
    QVERIFY(writeFile(sidecar, "<xmp/>"));
    // A distinct old date, so a kept time and a synced time cannot be confused.
    const QDateTime sourceTime(QDate(2000, 1, 2), QTime(3, 4, 5));
    {
        QFile file(source);
        QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(sourceTime, QFileDevice::FileModificationTime));
    }
    // Declares the sidecar as travelling with this photo, as the run loop would before perform.
    step.state.travellingSidecars.insert(source, {sidecar});
    const DecisionResult decision = step.decisionFor(source, dest, ConflictPolicy::rename);
    step.perform(source, decision);

    // The sidecar goes with the photo in both modes, under its new name.
    const QString sidecarCopy = step.dst + QStringLiteral("/2021/2021-05-06_DSC_1.xmp");
    const QString sidecarLine = QStringLiteral("  ↳ Sidecar: DSC_1.xmp → ") + sidecarCopy;
    QCOMPARE(readFile(sidecarCopy), QByteArray("<xmp/>"));
    QCOMPARE(QFileInfo::exists(sidecar), !move);
    if (move) {
        QCOMPARE(step.lines(), (QStringList{QStringLiteral("✓ Moved: DSC_1.NEF → ") + dest, sidecarLine}));
        // Move mode keeps the moved file's own time instead of syncing it.
        QCOMPARE(QFileInfo(dest).lastModified(), sourceTime); // kept, not synced
    } else {
        QCOMPARE(step.lines(), (QStringList{QStringLiteral("✓ Copied: DSC_1.NEF → ") + dest, sidecarLine}));
        // Copy mode sets the copy's time to the decision's date and leaves the source's time
        // alone.
        QCOMPARE(QFileInfo(dest).lastModified(), decision.dateUsed);
        QCOMPARE(QFileInfo(source).lastModified(), sourceTime);
    }
    // Recorded for undo and resume, after its photo.
    QCOMPARE(step.state.manifest.entries.size(), 2);
    QCOMPARE(step.state.manifest.entries.last().source, sidecar);
    QCOMPARE(step.state.manifest.entries.last().destination, sidecarCopy);
}

void CopyMoveTest::heicCopyIsRecordedUnderItsJpeg()
{
    // The test needs a real HEIC file, which only this encoder makes here.
    if (QStandardPaths::findExecutable(QStringLiteral("heif-enc")).isEmpty())
        QSKIP("heif-enc is not installed");
    Options options;
    options.convertHEICToJPEG = true;
    Step step(options);
    // A separate folder for the PNG, so only the HEIC lies in the source folder.
    QTemporaryDir work;
    const QString png = work.filePath(QStringLiteral("in.png"));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QVERIFY(image.save(png));
    const QString source = step.src + QStringLiteral("/IMG_9.heic");
    QProcess encoder;
    encoder.start(QStringLiteral("heif-enc"), {png, QStringLiteral("-o"), source});
    QVERIFY(encoder.waitForFinished(60000) && encoder.exitCode() == 0);
    const QString dest = step.dst + QStringLiteral("/2021/IMG_9.heic");
    const QString jpeg = step.dst + QStringLiteral("/2021/IMG_9.jpg");

    step.perform(source, step.decisionFor(source, dest, ConflictPolicy::rename));
    // The conversion line comes first, then a copy line naming the JPEG as the destination.
    QCOMPARE(step.lines(), (QStringList{QStringLiteral("  ↳ HEIC→JPEG: IMG_9.jpg"),
                                        QStringLiteral("✓ Copied: IMG_9.heic → ") + jpeg}));
    // No HEIC copy is placed beside the JPEG.
    QVERIFY(!QFileInfo::exists(dest));
    QCOMPARE(step.state.manifest.entries.size(), 1);
    // Undo and placed files both refer to the JPEG and its own digest, not the HEIC's.
    QCOMPARE(step.state.manifest.entries.first().destination, jpeg);
    QCOMPARE(step.state.manifest.entries.first().sha256, sha256OfFile(jpeg));
    QCOMPARE(step.state.placedFiles.size(), 1);
    QVERIFY(step.state.placedFiles.placedWith(jpeg, *sha256OfFile(jpeg)));
    // Options default to copy mode, so the HEIC source stays.
    QVERIFY(QFileInfo::exists(source));
}

// A test main with no GUI; the moc include supplies the slots' meta-object code.
QTEST_GUILESS_MAIN(CopyMoveTest)
#include "tst_copymove.moc"
