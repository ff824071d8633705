// Real runs with one failing file-system call injected through the engine's
// file operations: opening, reading, writing, syncing, closing, renaming,
// removing, creating a folder, and reads that hand back damaged bytes. The
// failure hits one photo of three. Each failure is logged against that photo,
// its source is kept, the other photos are sorted as usual, and nothing the
// run reports as done (a success line, an undo entry) is untrue.

#include "../engine/EngineTestSupport.h"
#include "DriverSupport.h"
#include "ReliabilityFixtures.h"

#include "FileName.h"
#include "FileOperations.h"
#include "OrganizerEngine.h"
#include "UndoManifestFiles.h"

#include <QMutex>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>

using namespace reliability;

namespace {

// Selects the single call that fails. Every other call passes straight through to the default
// FileOperations.
enum class Fault {
    openSource,
    readFirst,
    readAfterFirstBlock,
    readDamaged,
    openTarget,
    write,
    writeNothing,
    syncFile,
    closeFile,
    placeRename,
    replaceRename,
    makeFolder,
    syncFolder,
    removeSource,
    setTimesAndMode,
    // Undo only:
    removeCopy,          // removing a copy fails
    crossVolume,         // moving back crosses volumes (copy, check, remove)
    crossVolumeWrite,    // ... and writing the copy fails
    crossVolumeRemove,   // ... and removing the moved file afterwards fails
};

// What a fault does to the photo it hits.
enum class Outcome {
    fails,        // not placed; a failure line names it; source kept
    caught,       // damaged copy caught by verification; source kept
    bothPlaces,   // placed, but the source could not be removed (move mode)
    placed,       // the fault does not matter: placed as usual
};

// The default operations with one fault for paths that contain `victim`.
class FaultyOperations : public FileOperations
{
public:
    // The fault and victim substring are fixed for the object's life, and every hook compares
    // paths against m_victim.
    FaultyOperations(Fault fault, QString victim) : m_fault(fault), m_victim(std::move(victim)) {}

    // The fault returns EACCES before any real open, so fd is never set. Successful opens are
    // remembered so that later calls by fd know the path.
    int openForReading(const QString &path, int &fd) override
    {
        if (hits(Fault::openSource, path))
            return EACCES;
        const int error = FileOperations::openForReading(path, fd);
        remember(error, fd, path);
        return error;
    }
    // Both ways of creating a target fail with EROFS under openTarget, whichever one the engine
    // uses.
    int openForWriting(const QString &path, mode_t mode, int &fd) override
    {
        if (hits(Fault::openTarget, path))
            return EROFS;
        const int error = FileOperations::openForWriting(path, mode, fd);
        remember(error, fd, path);
        return error;
    }
    int createExclusive(const QString &path, mode_t mode, int &fd) override
    {
        if (hits(Fault::openTarget, path))
            return EROFS;
        const int error = FileOperations::createExclusive(path, mode, fd);
        remember(error, fd, path);
        return error;
    }
    // readFirst fails every read on the victim, not just the first. readAfterFirstBlock fails only
    // once a real read has been counted on that fd. readDamaged flips the middle byte of a real
    // read; for 4194304 bytes read, byte 2097152 is inverted.
    qint64 read(int fd, char *buffer, qint64 size, int &error) override
    {
        const QString path = pathOf(fd);
        if (hits(Fault::readFirst, path)) {
            error = EIO;
            return -1;
        }
        if (m_fault == Fault::readAfterFirstBlock && path.contains(m_victim) && readCount(fd) >= 1) {
            fired();
            error = EIO;
            return -1;
        }
        const qint64 got = FileOperations::read(fd, buffer, size, error);
        countRead(fd);
        // The size threshold skips the zero-byte end-of-file read and -1 errors, so only real data
        // blocks are damaged.
        if (got > 100 && hits(Fault::readDamaged, path))
            buffer[got / 2] = char(~buffer[got / 2]);
        return got;
    }
    // write and crossVolumeWrite report a full disk. writeNothing returns 0 with no error, which
    // is a write that stores nothing.
    qint64 write(int fd, const char *data, qint64 size, int &error) override
    {
        const QString path = pathOf(fd);
        if (hits(Fault::write, path) || hits(Fault::crossVolumeWrite, path)) {
            error = ENOSPC;
            return -1;
        }
        if (hits(Fault::writeNothing, path))
            return 0;
        return FileOperations::write(fd, data, size, error);
    }
    // The file-sync fault only hits temporary files ending in partialSuffix. The folder-sync fault
    // hits the first other sync after a victim rename armed it, then disarms, so exactly one
    // folder sync fails.
    int sync(int fd) override
    {
        const QString path = pathOf(fd);
        if (path.endsWith(partialSuffix) && hits(Fault::syncFile, path))
            return EIO;
        if (m_fault == Fault::syncFolder && m_folderSyncArmed && !path.endsWith(partialSuffix)) {
            m_folderSyncArmed = false;
            fired();
            return EIO;
        }
        return FileOperations::sync(fd);
    }
    // The real close happens first, so the fd is released even when EIO is reported afterwards.
    // The fd is forgotten before closing, so a reused number gets no stale path.
    int close(int fd) override
    {
        const QString path = pathOf(fd);
        forget(fd);
        const int error = FileOperations::close(fd);
        if (error == 0 && path.endsWith(partialSuffix) && hits(Fault::closeFile, path))
            return EIO; // the error a network file system reports late
        return error;
    }
    // Folder fds are recorded only so that sync can tell them from partial files by path.
    int openFolder(const QString &path, int &fd) override
    {
        const int error = FileOperations::openFolder(path, fd);
        remember(error, fd, path);
        return error;
    }
    // Times and mode both fail with EPERM on the victim's fd.
    int setFileTimes(int fd, const struct timespec times[2]) override
    {
        if (hits(Fault::setTimesAndMode, pathOf(fd)))
            return EPERM;
        return FileOperations::setFileTimes(fd, times);
    }
    int setFileMode(int fd, mode_t mode) override
    {
        if (hits(Fault::setTimesAndMode, pathOf(fd)))
            return EPERM;
        return FileOperations::setFileMode(fd, mode);
    }
    // placeRename is matched on the target name. The cross-volume faults return EXDEV only for
    // victim renames out of the destination root, pushing undo onto its copy, check and remove
    // path. A successful rename arms the folder-sync fault.
    int renameNoReplace(const QString &from, const QString &to) override
    {
        if (hits(Fault::placeRename, to))
            return EIO;
        const bool crossing = m_fault == Fault::crossVolume || m_fault == Fault::crossVolumeWrite
                              || m_fault == Fault::crossVolumeRemove;
        if (crossing && from.startsWith(m_destRoot) && from.contains(m_victim)) {
            fired();
            return EXDEV;
        }
        const int error = FileOperations::renameNoReplace(from, to);
        armFolderSync(error, to);
        return error;
    }
    // The replacing rename is used under the Overwrite policy, which is why that row sets it.
    int rename(const QString &from, const QString &to) override
    {
        if (hits(Fault::replaceRename, to))
            return EIO;
        const int error = FileOperations::rename(from, to);
        armFolderSync(error, to);
        return error;
    }
    // removeSource fails only outside the destination root, that is on the original. removeCopy
    // and crossVolumeRemove fail only inside it.
    int removeFile(const QString &path) override
    {
        if (m_fault == Fault::removeSource && path.contains(m_victim) && !path.startsWith(m_destRoot)) {
            fired();
            return EACCES;
        }
        if ((m_fault == Fault::removeCopy || m_fault == Fault::crossVolumeRemove) && path.contains(m_victim)
            && path.startsWith(m_destRoot)) {
            fired();
            return EACCES;
        }
        return FileOperations::removeFile(path);
    }
    // Matched on a folder prefix rather than the victim name, since folder paths do not contain
    // the photo's stem.
    int makeFolder(const QString &path, mode_t mode) override
    {
        if (m_fault == Fault::makeFolder && path.startsWith(m_victimFolder)) {
            fired();
            return EACCES;
        }
        return FileOperations::makeFolder(path, mode);
    }

    // Must be set before the operations are installed. Callers pass the root with a trailing
    // slash, so the prefix checks do not also match a sibling folder that shares its start.
    void setDestination(const QString &root, const QString &victimFolder)
    {
        m_destRoot = root;
        m_victimFolder = victimFolder;
    }
    // Lets the tests prove the fault fired; a zero count would make a pass meaningless.
    int firedCount() const
    {
        QMutexLocker lock(&m_mutex);
        return m_fired;
    }

private:
    // Every matching call counts as a firing, so repeated hits raise the count.
    bool hits(Fault fault, const QString &path)
    {
        if (m_fault != fault || !path.contains(m_victim))
            return false;
        fired();
        return true;
    }
    void fired()
    {
        QMutexLocker lock(&m_mutex);
        ++m_fired;
    }
    void armFolderSync(int error, const QString &to)
    {
        if (error == 0 && m_fault == Fault::syncFolder && to.contains(m_victim))
            m_folderSyncArmed = true;
    }
    // Failed opens record nothing. The read count is reset because fd numbers are reused after a
    // close.
    void remember(int error, int fd, const QString &path)
    {
        if (error != 0)
            return;
        QMutexLocker lock(&m_mutex);
        m_paths.insert(fd, path);
        m_reads.remove(fd);
    }
    void forget(int fd)
    {
        QMutexLocker lock(&m_mutex);
        m_paths.remove(fd);
        m_reads.remove(fd);
    }
    QString pathOf(int fd) const
    {
        QMutexLocker lock(&m_mutex);
        return m_paths.value(fd);
    }
    int readCount(int fd) const
    {
        QMutexLocker lock(&m_mutex);
        return m_reads.value(fd);
    }
    void countRead(int fd)
    {
        QMutexLocker lock(&m_mutex);
        ++m_reads[fd];
    }

    // m_paths maps open fds to paths and m_reads counts real reads per fd. m_mutex is mutable so
    // the const accessors can lock it.
    const Fault m_fault;
    const QString m_victim;
    QString m_destRoot;
    QString m_victimFolder;
    bool m_folderSyncArmed = false;
    mutable QMutex m_mutex;
    QHash<int, QString> m_paths;
    QHash<int, int> m_reads;
    int m_fired = 0;
};

// Seeded like the helper in the disk-full test, giving fixed bytes per seed.
QByteArray randomBytes(qint64 size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(random.generate() & 0xff);
    return bytes;
}

// The hooks match on the stem, so they also hit names built around it, such as
// 2023-06-11_120000_IMG_20230611_120000.jpg used below.
const QString victimName = QStringLiteral("IMG_20230611_120000.jpg");
const QString victimStem = QStringLiteral("IMG_20230611_120000");

// A line "… → <path>" at the end of a success line: the path.
QString pathAfterArrow(const QString &line)
{
    // The separator " → " is three QChars, so arrow + 3 starts the path. Without an arrow the
    // result is empty.
    const qsizetype arrow = line.lastIndexOf(QStringLiteral(" → "));
    return arrow < 0 ? QString() : line.mid(arrow + 3);
}

} // namespace

// These declarations let the enums be used as QTest data columns and read with QFETCH.
Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(Outcome)

class FaultInjectionTest : public QObject
{
    Q_OBJECT

private slots:
    void failingCallIsLoggedAndTheSourceKept_data();
    void failingCallIsLoggedAndTheSourceKept();
    void failingUndoCallKeepsTheFile_data();
    void failingUndoCallKeepsTheFile();
};

void FaultInjectionTest::failingCallIsLoggedAndTheSourceKept_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("move");
    QTest::addColumn<QString>("policy");
    QTest::addColumn<Outcome>("outcome");

    // One row gives the expected outcome for each mode. A row can therefore say a fault is
    // harmless when copying but leaves two copies when moving.
    struct Row {
        const char *name;
        Fault fault;
        const char *policy;
        Outcome copy;
        Outcome move;
    };
    const Row rows[] = {
        {"source cannot be opened", Fault::openSource, "Rename", Outcome::fails, Outcome::fails},
        {"first read fails", Fault::readFirst, "Rename", Outcome::fails, Outcome::fails},
        {"read fails after the first block", Fault::readAfterFirstBlock, "Rename", Outcome::fails, Outcome::fails},
        {"read hands back damaged bytes", Fault::readDamaged, "Rename", Outcome::caught, Outcome::caught},
        {"target cannot be created", Fault::openTarget, "Rename", Outcome::fails, Outcome::fails},
        {"write fails with a full disk", Fault::write, "Rename", Outcome::fails, Outcome::fails},
        {"write stores nothing", Fault::writeNothing, "Rename", Outcome::fails, Outcome::fails},
        {"file sync fails", Fault::syncFile, "Rename", Outcome::fails, Outcome::fails},
        {"close reports a late write error", Fault::closeFile, "Rename", Outcome::fails, Outcome::fails},
        {"rename onto the final name fails", Fault::placeRename, "Rename", Outcome::fails, Outcome::fails},
        {"replacing rename fails", Fault::replaceRename, "Overwrite", Outcome::fails, Outcome::fails},
        {"destination folder cannot be made", Fault::makeFolder, "Rename", Outcome::fails, Outcome::fails},
        {"folder sync after placing fails", Fault::syncFolder, "Rename", Outcome::placed, Outcome::bothPlaces},
        {"source cannot be removed", Fault::removeSource, "Rename", Outcome::placed, Outcome::bothPlaces},
        {"times and mode cannot be set", Fault::setTimesAndMode, "Rename", Outcome::placed, Outcome::placed},
    };
    for (const Row &row : rows) {
        // Copy mode never removes a source, so it never syncs a folder for
        // that: those faults are never reached there.
        if (row.fault != Fault::syncFolder && row.fault != Fault::removeSource)
            QTest::addRow("copy: %s", row.name) << row.fault << false << QString::fromLatin1(row.policy) << row.copy;
        // Every fault gets a move row.
        QTest::addRow("move: %s", row.name) << row.fault << true << QString::fromLatin1(row.policy) << row.move;
    }
}

void FaultInjectionTest::failingCallIsLoggedAndTheSourceKept()
{
    QFETCH(Fault, fault);
    QFETCH(bool, move);
    QFETCH(QString, policy);
    QFETCH(Outcome, outcome);

    QTemporaryDir work;
    // The engine's input is "in", so "trip" shows up in the destination path, as the dummy path
    // below shows.
    const QString source = work.filePath(QStringLiteral("in/trip"));
    const QString dest = work.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(source));
    QVERIFY(QDir().mkpath(dest));
    // The photo hit is larger than one copy block (4 MiB), so that a read can
    // fail part-way; the victim's day has a folder of its own.
    const QHash<QString, qint64> sizes{{QStringLiteral("IMG_20230510_120000.jpg"), 300000},
                                       {victimName, 5 * 1024 * 1024 + 1000},
                                       {QStringLiteral("IMG_20230712_120000.jpg"), 200000}};
    QHash<QString, QByteArray> digests;
    // Seeds 1 to 3 follow hash iteration order, so which photo gets which seed may vary, but all
    // three always differ.
    quint32 seed = 1;
    for (auto it = sizes.cbegin(); it != sizes.cend(); ++it) {
        const QByteArray bytes = randomBytes(it.value(), seed++);
        QVERIFY(fixtures::writeBytes(source + QLatin1Char('/') + it.key(), bytes));
        digests.insert(it.key(), sha256Hex(bytes));
    }
    // With "Overwrite" a file must already stand where the victim goes.
    if (fault == Fault::replaceRename) {
        // The dummy stands exactly where the victim would be placed, so Overwrite has to reach the
        // replacing rename.
        const QString dummy = QDir(dest).filePath(QStringLiteral("2023/06 - June/trip/2023-06-11_120000_") + victimName);
        QVERIFY(QDir().mkpath(parentPath(dummy)));
        QVERIFY(fixtures::writeBytes(dummy, QByteArray("an older file")));
    }

    Options options;
    options.dryRun = false;
    options.moveOriginalsWhenReliable = move;
    // Dereferenced without a check; only "Rename" and "Overwrite" come from the rows.
    options.conflictPolicy = *conflictPolicyFromText(policy);
    options.useExifToolForImages = false;
    options.useExifToolForVideo = false;
    // Verification is what catches the bytes flipped by readDamaged and yields the caught outcome.
    options.verifyAfterCopy = true;

    FaultyOperations operations(fault, victimStem);
    // The victim folder is the June 2023 month folder, so the makeFolder fault stops the victim's
    // day folder from being made.
    operations.setDestination(dest + QLatin1Char('/'), dest + QStringLiteral("/2023/06 - June"));
    QStringList log;
    {
        // The faulty operations are in force only within this block. The engine is declared later
        // and destroyed first, and its log is copied out before that.
        ScopedFileOperations installed(operations);
        OrganizerEngine engine;
        QVERIFY(EngineTest::runToEnd(engine, {work.filePath(QStringLiteral("in"))}, dest, options));
        log = engine.logLines();
        // A photo that could not be sorted, or whose copy was caught
        // damaged, is a failed file: the run never says a plain "Done".
        const bool failed = outcome == Outcome::fails || outcome == Outcome::caught;
        QCOMPARE(engine.statusText(), failed ? QStringLiteral("Done — 1 failed") : QStringLiteral("Done"));
        QCOMPARE(engine.failedCount(), failed ? 1 : 0);
    }
    const QString logText = log.join(QLatin1Char('\n'));
    QVERIFY2(operations.firedCount() >= 1, "the fault was never reached");

    const DestinationStock stock = destinationStock(dest);
    QVERIFY2(stock.partials.isEmpty(), qPrintable(stock.partials.join(QLatin1Char(','))));
    const QHash<QByteArray, int> inDest = digestCounts(stock.finals);
    const QHash<QString, QByteArray> inSource = digestTree(source);
    const QString victimSource = source + QLatin1Char('/') + victimName;
    const QString successPrefix = move ? QStringLiteral("✓ Moved: ") : QStringLiteral("✓ Copied: ");
    // Success lines for the victim, used by the checks of several outcomes below.
    const QStringList victimSuccess = EngineTest::linesStartingWith(log, successPrefix + victimName + QStringLiteral(" → "));

    // The two photos that were not hit are sorted as usual.
    for (auto it = digests.cbegin(); it != digests.cend(); ++it) {
        if (it.key() == victimName)
            continue;
        // Each untouched photo needs a success line, one copy in the destination, and a source
        // that is kept or removed according to the mode.
        QVERIFY2(!EngineTest::linesStartingWith(log, successPrefix + it.key()).isEmpty(), qPrintable(logText));
        QCOMPARE(inDest.value(it.value()), 1);
        QCOMPARE(inSource.contains(it.key()), !move);
    }

    // The photo that was hit.
    const QByteArray victimDigest = digests.value(victimName);
    switch (outcome) {
    case Outcome::fails: {
        QVERIFY2(victimSuccess.isEmpty(), qPrintable(logText));
        // A folder fault has its own message. Otherwise a move failure names the full source path
        // and a copy failure only the file name.
        const QString failure = fault == Fault::makeFolder ? QStringLiteral("✗ Cannot create dest dir [")
                                : move                     ? QStringLiteral("✗ Move failed [") + victimSource + QLatin1Char(']')
                                                           : QStringLiteral("✗ Copy failed [") + victimName + QLatin1Char(']');
        QVERIFY2(!EngineTest::linesStartingWith(log, failure).isEmpty(), qPrintable(logText));
        QCOMPARE(inSource.value(victimName), victimDigest);
        QCOMPARE(inDest.value(victimDigest), 0);
        break;
    }
    case Outcome::caught:
        QVERIFY2(!EngineTest::linesStartingWith(log, QStringLiteral("✗ VERIFY FAILED")).isEmpty(), qPrintable(logText));
        QCOMPARE(inSource.value(victimName), victimDigest);
        if (move)
            QVERIFY2(victimSuccess.isEmpty(), qPrintable(logText)); // the source stays; nothing was moved
        break;
    case Outcome::bothPlaces:
        QVERIFY2(!EngineTest::linesStartingWith(log, QStringLiteral("⚠ Could not delete source after move: ")).isEmpty(),
                 qPrintable(logText));
        QCOMPARE(inSource.value(victimName), victimDigest);
        QCOMPARE(inDest.value(victimDigest), 1);
        break;
    case Outcome::placed:
        QCOMPARE(victimSuccess.size(), 1);
        QCOMPARE(inDest.value(victimDigest), 1);
        QCOMPARE(inSource.contains(victimName), !move);
        break;
    }

    // Nothing reported as done is untrue: every success line and every undo
    // entry names a file that holds exactly its source's bytes.
    QHash<QString, QByteArray> digestBySourcePath;
    for (auto it = digests.cbegin(); it != digests.cend(); ++it)
        digestBySourcePath.insert(source + QLatin1Char('/') + it.key(), it.value());
    // The name is the text between the prefix and the first arrow, and the path is what follows
    // the last arrow; each placed file must match its source's digest.
    for (const QString &line : EngineTest::linesStartingWith(log, successPrefix)) {
        const QString placedPath = pathAfterArrow(line);
        const QString name = line.mid(successPrefix.size(), line.indexOf(QStringLiteral(" → ")) - successPrefix.size());
        if (outcome == Outcome::caught && name == victimName)
            continue; // a copy whose damage verification reported
        QCOMPARE(fileDigest(placedPath), digests.value(name));
    }
    const QList<UndoManifest> manifests = loadUndoManifests(dest);
    QCOMPARE(manifests.size(), 1);
    for (const UndoEntry &entry : manifests.first().entries) {
        // Every undo entry must come from one of the three sources.
        QVERIFY2(digestBySourcePath.contains(entry.source), qPrintable(entry.source));
        if (outcome == Outcome::caught && entry.source == victimSource)
            continue;
        QCOMPARE(fileDigest(entry.destination), digestBySourcePath.value(entry.source));
        // When an entry carries a digest, it must equal the source's, compared as hex text.
        if (entry.sha256)
            QCOMPARE(entry.sha256->toString().toLatin1(), digestBySourcePath.value(entry.source));
    }
    // The victim gets an undo entry only when it was actually placed.
    const bool victimRecorded = std::any_of(manifests.first().entries.cbegin(), manifests.first().entries.cend(),
                                            [&](const UndoEntry &entry) { return entry.source == victimSource; });
    // A damaged copy is caught before it is placed, in both modes.
    QCOMPARE(victimRecorded, outcome == Outcome::placed || outcome == Outcome::bothPlaces);
}

// The reversed column states whether undo still brings the victim back despite the fault.
void FaultInjectionTest::failingUndoCallKeepsTheFile_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("reversed"); // the photo hit is still reversed
    QTest::newRow("copy: removing the copy fails") << Fault::removeCopy << false << false;
    QTest::newRow("move: renaming back fails") << Fault::placeRename << true << false;
    QTest::newRow("move: source folder cannot be made again") << Fault::makeFolder << true << false;
    QTest::newRow("move: back across volumes") << Fault::crossVolume << true << true;
    QTest::newRow("move: across volumes, write fails") << Fault::crossVolumeWrite << true << false;
    QTest::newRow("move: across volumes, removal fails") << Fault::crossVolumeRemove << true << false;
}

void FaultInjectionTest::failingUndoCallKeepsTheFile()
{
    QFETCH(Fault, fault);
    QFETCH(bool, move);
    QFETCH(bool, reversed);

    QTemporaryDir work;
    const QString sources = work.filePath(QStringLiteral("in"));
    const QString source = sources + QStringLiteral("/trip");
    const QString dest = work.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(source));
    // Two photos of 200000 bytes each, from seeds 40 and 41.
    const QStringList names{QStringLiteral("IMG_20230510_120000.jpg"), victimName};
    QHash<QString, QByteArray> digests;
    quint32 seed = 40;
    // The other photo lives in a folder of its own.
    QVERIFY(QDir().mkpath(sources + QStringLiteral("/other")));
    for (const QString &name : names) {
        const QByteArray bytes = randomBytes(200000, seed++);
        // The other photo sits in its own folder, so the victim's folder "trip" holds only the
        // victim and can be removed without touching it.
        const QString folder = name == victimName ? source : sources + QStringLiteral("/other");
        QVERIFY(fixtures::writeBytes(folder + QLatin1Char('/') + name, bytes));
        digests.insert(name, sha256Hex(bytes));
    }
    Options options;
    options.dryRun = false;
    options.moveOriginalsWhenReliable = move;
    options.useExifToolForImages = false;
    options.useExifToolForVideo = false;
    OrganizerEngine engine;
    // The run itself uses the default operations; faults are installed for the undo only.
    QVERIFY(EngineTest::runToEnd(engine, {sources}, dest, options));
    const QList<UndoManifest> manifests = loadUndoManifests(dest);
    QCOMPARE(manifests.size(), 1);
    QCOMPARE(manifests.first().entries.size(), names.size());
    QString victimDest;
    // Finds where the victim was placed, from the manifest entry whose source ends in its name.
    for (const UndoEntry &entry : manifests.first().entries) {
        if (entry.source.toString().endsWith(victimName))
            victimDest = entry.destination;
    }
    QVERIFY(!victimDest.isEmpty());
    // Undo must now make the source folder again, which is where the makeFolder fault is aimed.
    if (fault == Fault::makeFolder)
        QVERIFY(QDir(source).removeRecursively()); // emptied by the move

    FaultyOperations operations(fault, victimStem);
    // Here the victim folder is the source folder, so makeFolder fails when undo recreates it.
    operations.setDestination(dest + QLatin1Char('/'), source);
    QString summary;
    {
        ScopedFileOperations installed(operations);
        // Undo runs asynchronously: wait up to 30 s for the result, then up to 10 s for the engine
        // to go idle.
        QFuture<QString> undo = engine.undoRun(manifests.first());
        QTRY_VERIFY_WITH_TIMEOUT(undo.isFinished(), 30000);
        summary = undo.result();
        QTRY_VERIFY_WITH_TIMEOUT(!engine.isRunning(), 10000);
    }
    // The log is flushed and then polled, since lines may arrive after undo returns.
    engine.flushLog();
    QTRY_VERIFY_WITH_TIMEOUT(!engine.logLines().isEmpty(), 5000);
    const QString logText = engine.logLines().join(QLatin1Char('\n'));
    QVERIFY2(operations.firedCount() >= 1, "the fault was never reached");

    // When not reversed this expects "Undo finished with failures — reversed: 1  skipped: 0
    // failed: 1". When reversed it expects "Undo complete" with 2 reversed and 0 failed.
    QCOMPARE(summary, QStringLiteral("%1 — reversed: %2  skipped: 0  failed: %3")
                          .arg(reversed ? QStringLiteral("Undo complete") : QStringLiteral("Undo finished with failures"))
                          .arg(reversed ? 2 : 1)
                          .arg(reversed ? 0 : 1));
    if (!reversed) {
        QVERIFY2(!EngineTest::linesStartingWith(engine.logLines(), QStringLiteral("✗ Failed: ") + lastPathComponent(victimDest))
                      .isEmpty(),
                 qPrintable(logText));
    }

    // The photo hit exists at least once in one piece, and nothing is left
    // half-written beside its source.
    const QHash<QString, QByteArray> inSource = digestTree(sources);
    const DestinationStock stock = destinationStock(dest);
    QVERIFY(stock.partials.isEmpty());
    // A partial file beside a source would be an interrupted copy back.
    for (const QString &path : inSource.keys())
        QVERIFY2(!path.endsWith(partialSuffix), qPrintable(path));
    const QHash<QByteArray, int> inDest = digestCounts(stock.finals);
    const QHash<QByteArray, int> home = digestCounts(inSource);
    const QByteArray victimDigest = digests.value(victimName);
    // The victim must exist whole in at least one place, at home or in the destination.
    QVERIFY2(home.value(victimDigest) + inDest.value(victimDigest) >= 1, qPrintable(logText));
    if (reversed) {
        QCOMPARE(home.value(victimDigest), 1);
        QCOMPARE(inDest.value(victimDigest), 0);
    } else {
        // An undo that failed must leave the placed file where it was, with its original bytes.
        QCOMPARE(fileDigest(victimDest), victimDigest); // left in place, unchanged
    }
    // The other photo is reversed as usual.
    const QByteArray otherDigest = digests.value(names.first());
    // The other photo is back at home and gone from the destination.
    QCOMPARE(inDest.value(otherDigest), 0);
    QCOMPARE(home.value(otherDigest), 1);
}

QTEST_GUILESS_MAIN(FaultInjectionTest)
#include "tst_faultinjection.moc"
