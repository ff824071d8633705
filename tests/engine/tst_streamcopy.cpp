// The block copier, the error lines and moveFile: complete copies of every
// size, kept times and modes, each injected failure with its error, and a
// move to another volume that never loses the original.

#include "TestFiles.h"
#include "FaultyFileOperations.h"
#include "FileOperations.h"
#include "StreamCopy.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bytes that differ from block to block, so a block out of order shows.
QByteArray patternBytes(qint64 size)
{
    // Uninitialized is enough because the loop below writes every one of the `size` bytes before
    // the array is returned.
    QByteArray bytes(size, Qt::Uninitialized);
    // Byte i is (7·i + i/4096) mod 256, so the 4 KiB block number shifts the pattern: byte 0 is 0
    // but byte 4096 is (28672 + 1) mod 256 = 1. A block copied to the wrong place therefore
    // changes the bytes and fails the comparison.
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 4096) & 0xff);
    return bytes;
}

// The file must already exist and be writable, because it is opened ReadWrite. The && stops early,
// so a failed open returns false without trying to set the time.
bool setModified(const QString &path, const QDateTime &when)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime);
}

} // namespace

// Most slots install a FaultyFileOperations through ScopedFileOperations for the scope of the
// slot. The copier's reads, writes, syncs, renames and removals then go through it, where they are
// recorded or made to fail on demand.
class StreamCopyTest : public QObject
{
    Q_OBJECT

private slots:
    void copiesEveryByteInBlocks_data();
    void copiesEveryByteInBlocks();
    void keepsModificationTimeAndMode();
    void flushesTheCopyBeforeReturning();
    void failuresGiveTheirErrors_data();
    void failuresGiveTheirErrors();
    void refusesAPipeWithoutWaiting_data();
    void refusesAPipeWithoutWaiting();
    void neverWritesThroughALink();
    void stopsWhenAsked();
    void errorLineShape_data();
    void errorLineShape();
    void makeFolderPathStopsAtAFile();
    void sameFileIsSeenThroughLinks();
    void moveWithinOneVolumeNeverReplaces();
    void moveToAnotherVolumeCopiesThenRemoves();
    void moveToAnotherVolumeKeepsTheOriginalOnAFailure_data();
    void moveToAnotherVolumeKeepsTheOriginalOnAFailure();
    void moveToAnotherVolumeTakesTheLongestNames_data();
    void moveToAnotherVolumeTakesTheLongestNames();
};

// `reads` is the exact list of sizes the copier's reads returned, ending with the 0 that marks end
// of file. The 10 MiB row (4 + 4 + 2 MiB) shows the largest block is 4 MiB.
void StreamCopyTest::copiesEveryByteInBlocks_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("grows"); // bytes appended before the first read
    QTest::addColumn<QList<qint64>>("reads");
    constexpr qint64 kib = 1024;
    constexpr qint64 mib = 1024 * kib;
    // An empty file takes a single read, which returns 0 and ends the copy.
    QTest::newRow("empty") << qint64(0) << qint64(0) << QList<qint64>{0};
    QTest::newRow("one byte") << qint64(1) << qint64(0) << QList<qint64>{1, 0};
    // 100 KiB + 3 = 102403 bytes come back in one read, because the buffer is sized to the file.
    QTest::newRow("a small file, read at once") << 100 * kib + 3 << qint64(0) << QList<qint64>{100 * kib + 3, 0};
    // A file of exactly one block needs no extra partial read: one 4 MiB read, then the end.
    QTest::newRow("exactly one block") << 4 * mib << qint64(0) << QList<qint64>{4 * mib, 0};
    QTest::newRow("10 MiB") << 10 * mib << qint64(0) << QList<qint64>{4 * mib, 4 * mib, 2 * mib, 0};
    // The buffer is sized to the file as it was opened; what was written to
    // it since is copied too.
    QTest::newRow("a small file that grows") << qint64(1000) << 100 * kib
                                             << QList<qint64>{64 * kib, 1000 + 100 * kib - 64 * kib, 0};
}

void StreamCopyTest::copiesEveryByteInBlocks()
{
    QFETCH(qint64, size);
    QFETCH(qint64, grows);
    QFETCH(QList<qint64>, reads);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("in.bin"));
    const QString target = dir.filePath(QStringLiteral("out.bin"));
    // `whole` is the file as the copier will finally see it; `bytes` is the part on disk before
    // the copy starts.
    const QByteArray whole = patternBytes(size + grows);
    const QByteArray bytes = whole.first(size);
    QVERIFY(writeFile(source, bytes));
    QVERIFY(writeFile(target, QByteArray(100, 'z'))); // truncated, not appended to

    FaultyFileOperations ops;
    ops.target = QStringLiteral("in.bin");
    ops.appendedBeforeFirstRead = whole.sliced(size);
    ScopedFileOperations installed(ops);
    const std::optional<FileError> error = streamCopy(source, target);
    QVERIFY2(!error, qPrintable(error ? error->description : QString()));
    // The block sizes are checked as well as the bytes, so a copier that read in other chunks
    // would fail here even with a correct result.
    QCOMPARE(ops.readSizes, reads);
    // The source now holds `whole`, because ops appended the grown tail to the real file.
    QCOMPARE(readFile(source), whole);
    const QByteArray copied = readFile(target);
    // Comparing the sizes first reports the two lengths on a failure, which the bare byte
    // comparison below would not show for a large array.
    QCOMPARE(copied.size(), whole.size());
    QVERIFY(copied == whole);
}

// 0640 differs from what a default umask gives a new file, so a copy that only kept default
// permissions fails. The & 0777 compares the permission bits alone and leaves out the file type.
void StreamCopyTest::keepsModificationTimeAndMode()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("photo.jpg"));
    const QString target = dir.filePath(QStringLiteral("copy.jpg"));
    QVERIFY(writeFile(source, "pixels"));
    const QDateTime taken(QDate(2019, 7, 14), QTime(9, 30, 15));
    QVERIFY(setModified(source, taken));
    QVERIFY(::chmod(QFile::encodeName(source).constData(), 0640) == 0);

    QVERIFY(!streamCopy(source, target));
    QCOMPARE(QFileInfo(target).lastModified(), taken);
    struct stat status = {};
    QVERIFY(::stat(QFile::encodeName(target).constData(), &status) == 0);
    QCOMPARE(status.st_mode & 0777, mode_t(0640));
    // Reading the source must leave its own modification time as it was.
    QCOMPARE(QFileInfo(source).lastModified(), taken);
}

// No fault is set, so ops only records. The event list must be exactly one sync of the target
// path.
void StreamCopyTest::flushesTheCopyBeforeReturning()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("a.jpg"));
    const QString target = dir.filePath(QStringLiteral("b.jpg"));
    QVERIFY(writeFile(source, "abc"));
    FaultyFileOperations ops;
    ScopedFileOperations installed(ops);
    QVERIFY(!streamCopy(source, target));
    QCOMPARE(ops.events, QStringList{QStringLiteral("sync ") + target});
}

// In the "Brindell" domain the copier's own codes are 1 for cannot open source, 2 for cannot open
// destination, 3 for read error and 4 for write error. In the "POSIX" domain the code is the errno
// and the description is its system message.
void StreamCopyTest::failuresGiveTheirErrors_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("description"); // "<source>" and "<target>" stand for the paths

    QTest::newRow("source missing") << "missing source" << "Brindell" << qint64(1)
                                    << "Cannot open source: <source>";
    QTest::newRow("source unopenable") << "open read" << "Brindell" << qint64(1) << "Cannot open source: <source>";
    QTest::newRow("source is a folder") << "folder source" << "Brindell" << qint64(1)
                                        << "Cannot open source: <source>";
    QTest::newRow("target folder missing") << "missing target folder" << "Brindell" << qint64(2)
                                           << "Cannot open destination: <target>";
    // A read that fails with an errno reports it as POSIX; the same failure with errno 0 (next
    // row) falls back to the copier's own code 3.
    QTest::newRow("read fails with errno") << "read EIO" << "POSIX" << qint64(EIO) << "Input/output error";
    QTest::newRow("read fails without errno") << "read unknown" << "Brindell" << qint64(3) << "Read error";
    QTest::newRow("write fails with errno") << "write ENOSPC" << "POSIX" << qint64(ENOSPC)
                                            << "No space left on device";
    QTest::newRow("write fails without errno") << "write unknown" << "Brindell" << qint64(4) << "Write error";
    // A write that returns zero bytes stored is reported exactly like a write that fails without
    // an errno: code 4.
    QTest::newRow("write stores nothing") << "write zero" << "Brindell" << qint64(4) << "Write error";
    QTest::newRow("flush fails") << "sync EIO" << "POSIX" << qint64(EIO) << "Input/output error";
}

// Each fault either changes the paths on disk (missing source, folder source, missing target
// folder) or sets one failure field on ops. Setting ops.target to in.jpg aims the read faults at
// the source file.
void StreamCopyTest::failuresGiveTheirErrors()
{
    QFETCH(QString, fault);
    QFETCH(QString, domain);
    QFETCH(qint64, code);
    QFETCH(QString, description);
    QTemporaryDir dir;
    QString source = dir.filePath(QStringLiteral("in.jpg"));
    QString target = dir.filePath(QStringLiteral("out.jpg"));
    // 1000 bytes ensure at least one real read and write, so the read, write and sync faults are
    // reached.
    QVERIFY(writeFile(source, patternBytes(1000)));

    FaultyFileOperations ops;
    if (fault == QLatin1String("missing source")) {
        source = dir.filePath(QStringLiteral("nothing.jpg"));
    } else if (fault == QLatin1String("folder source")) {
        source = dir.filePath(QStringLiteral("folder"));
        QVERIFY(QDir().mkpath(source));
    } else if (fault == QLatin1String("missing target folder")) {
        target = dir.filePath(QStringLiteral("no/such/out.jpg"));
    } else if (fault == QLatin1String("open read")) {
        ops.openReadFails = EACCES;
    } else if (fault == QLatin1String("read EIO")) {
        ops.target = QStringLiteral("in.jpg");
        ops.readFails = EIO;
    } else if (fault == QLatin1String("read unknown")) {
        ops.target = QStringLiteral("in.jpg");
        // 0 here makes the read fail with errno zero, the "without errno" case.
        ops.readFails = 0;
    } else if (fault == QLatin1String("write ENOSPC")) {
        ops.writeFails = ENOSPC;
    } else if (fault == QLatin1String("write unknown")) {
        ops.writeFails = 0;
    } else if (fault == QLatin1String("write zero")) {
        ops.writeStoresNothing = true;
    } else if (fault == QLatin1String("sync EIO")) {
        ops.syncFails = EIO;
    }
    ScopedFileOperations installed(ops);
    const std::optional<FileError> error = streamCopy(source, target);
    QVERIFY(error);
    QCOMPARE(error->domain, domain);
    QCOMPARE(error->code, code);
    // The placeholders are filled in only now, after the fault branches may have changed `source`
    // or `target`, so the expected text names the paths that were actually used.
    description.replace(QStringLiteral("<source>"), source).replace(QStringLiteral("<target>"), target);
    QCOMPARE(error->description, description);
}

void StreamCopyTest::refusesAPipeWithoutWaiting_data()
{
    QTest::addColumn<QString>("call");
    QTest::newRow("block copier") << "streamCopy";
    QTest::newRow("copy to local storage") << "copyFile local";
    QTest::newRow("copy to network storage") << "copyFile network";
}

// A named pipe under a photo's name (a scan of network storage does not look
// at the type) must be refused at once, never wait for a writer.
void StreamCopyTest::refusesAPipeWithoutWaiting()
{
    QFETCH(QString, call);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("IMG_20230610_120000.jpg"));
    const QString target = dir.filePath(QStringLiteral("out.jpg"));
    // Opening a fifo for reading blocks until some writer opens it, so a copier that opened it
    // normally would hang here.
    QCOMPARE(::mkfifo(QFile::encodeName(source).constData(), 0600), 0);

    // The copy runs on its own thread and reports through a promise, so the test can give up after
    // a timeout instead of hanging with it.
    std::promise<std::optional<FileError>> done;
    std::future<std::optional<FileError>> result = done.get_future();
    std::thread copier([&] {
        if (call == QLatin1String("streamCopy"))
            done.set_value(streamCopy(source, target));
        else
            done.set_value(copyFile(source, target, call.endsWith(QLatin1String("network"))));
    });
    const bool finished = result.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!finished) {
        // Release the waiting open so that the thread can end, then fail.
        const int writer = ::open(QFile::encodeName(source).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    // The thread is joined before any QVERIFY can return from the slot; destroying a std::thread
    // that is still joinable calls std::terminate.
    copier.join();
    QVERIFY2(finished, "the copy waited on the pipe");
    const std::optional<FileError> error = result.get();
    QVERIFY(error);
    QCOMPARE(error->domain, QStringLiteral("Brindell"));
    QCOMPARE(error->code, qint64(1));
    QCOMPARE(error->description, QStringLiteral("Cannot open source: ") + source);
    QVERIFY(!QFileInfo::exists(target));
}

// The target path is a symlink to another photo. The copy must fail to open it (code 2) and leave
// the linked photo's bytes unchanged.
void StreamCopyTest::neverWritesThroughALink()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("new.jpg"));
    const QString photo = dir.filePath(QStringLiteral("precious.jpg"));
    const QString link = dir.filePath(QStringLiteral("precious.jpg.__partial"));
    QVERIFY(writeFile(source, "new bytes"));
    QVERIFY(writeFile(photo, "precious bytes"));
    QVERIFY(QFile::link(photo, link));
    const std::optional<FileError> error = streamCopy(source, link);
    QVERIFY(error);
    QCOMPARE(error->code, qint64(2));
    QCOMPARE(readFile(photo), QByteArray("precious bytes"));
}

// The third argument is asked whether to stop. Answering true at once ends the copy with POSIX
// ECANCELED.
void StreamCopyTest::stopsWhenAsked()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("in.bin"));
    QVERIFY(writeFile(source, patternBytes(10)));
    const std::optional<FileError> error =
        streamCopy(source, dir.filePath(QStringLiteral("out.bin")), [] { return true; });
    QVERIFY(error);
    QCOMPARE(error->domain, QStringLiteral("POSIX"));
    QCOMPARE(error->code, qint64(ECANCELED));
}

void StreamCopyTest::errorLineShape_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    // The error line is the prefix, the path in brackets, ": ", the description, then the domain
    // and code in parentheses.
    QTest::newRow("copier error") << fileErrorLine(QStringLiteral("✗ Copy failed "), QStringLiteral("a.jpg"),
                                                   streamCopyError(StreamCopyError::readError))
                                  << "✗ Copy failed [a.jpg]: Read error (domain=Brindell code=3)";
    QTest::newRow("open error names the path")
        << fileErrorLine(QStringLiteral("✗ Copy failed "), QStringLiteral("a.jpg"),
                         streamCopyError(StreamCopyError::cannotOpenSource, QStringLiteral("/in/a.jpg")))
        << "✗ Copy failed [a.jpg]: Cannot open source: /in/a.jpg (domain=Brindell code=1)";
    // FileError::posix fills in the system message for the errno; EACCES is 13 on Linux.
    QTest::newRow("system error") << fileErrorLine(QStringLiteral("✗ Cannot create dest dir "),
                                                   QStringLiteral("/out/2024"), FileError::posix(EACCES))
                                  << "✗ Cannot create dest dir [/out/2024]: Permission denied (domain=POSIX code=13)";
}

void StreamCopyTest::errorLineShape()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QCOMPARE(line, expected);
}

// makeFolderPath returns no error both when it creates a/b/c and when a/b/c already exists. Asked
// to go below a regular file, it returns a POSIX error and leaves the file as it was.
void StreamCopyTest::makeFolderPathStopsAtAFile()
{
    QTemporaryDir dir;
    QVERIFY(!makeFolderPath(dir.filePath(QStringLiteral("a/b/c"))));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("a/b/c"))).isDir());
    QVERIFY(!makeFolderPath(dir.filePath(QStringLiteral("a/b/c")))); // already there
    QVERIFY(writeFile(dir.filePath(QStringLiteral("file")), "x"));
    const std::optional<FileError> error = makeFolderPath(dir.filePath(QStringLiteral("file/sub")));
    QVERIFY(error);
    QCOMPARE(error->domain, QStringLiteral("POSIX"));
    QCOMPARE(readFile(dir.filePath(QStringLiteral("file"))), QByteArray("x"));
}

void StreamCopyTest::sameFileIsSeenThroughLinks()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.jpg"));
    QVERIFY(writeFile(file, "x"));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("b.jpg")), "x"));
    QVERIFY(::link(QFile::encodeName(file).constData(),
                   QFile::encodeName(dir.filePath(QStringLiteral("hard.jpg"))).constData())
            == 0);
    QVERIFY(QFile::link(file, dir.filePath(QStringLiteral("soft.jpg"))));
    // "sub" does not exist, yet this path matches, so its "." and ".." parts are resolved as text
    // before the file is looked up. Hard and soft links also count as the same file; a missing
    // path never matches.
    QVERIFY(isSameFile(file, dir.path() + QStringLiteral("/./sub/../a.jpg")));
    QVERIFY(isSameFile(file, dir.filePath(QStringLiteral("hard.jpg"))));
    QVERIFY(isSameFile(file, dir.filePath(QStringLiteral("soft.jpg"))));
    QVERIFY(!isSameFile(file, dir.filePath(QStringLiteral("b.jpg"))));
    QVERIFY(!isSameFile(file, dir.filePath(QStringLiteral("missing.jpg"))));
}

// Moving within one volume never replaces: with `to` present the move fails with EEXIST and both
// files keep their bytes. After `to` is removed, the same move succeeds.
void StreamCopyTest::moveWithinOneVolumeNeverReplaces()
{
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("a.jpg"));
    const QString to = dir.filePath(QStringLiteral("b.jpg"));
    QVERIFY(writeFile(from, "moving"));
    QVERIFY(writeFile(to, "standing"));
    const std::optional<FileError> error = moveFile(from, to);
    QVERIFY(error);
    QCOMPARE(error->code, qint64(EEXIST));
    QCOMPARE(readFile(from), QByteArray("moving"));
    QCOMPARE(readFile(to), QByteArray("standing"));

    QVERIFY(QFile::remove(to));
    QVERIFY(!moveFile(from, to));
    QVERIFY(!QFileInfo::exists(from));
    QCOMPARE(readFile(to), QByteArray("moving"));
}

void StreamCopyTest::moveToAnotherVolumeCopiesThenRemoves()
{
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("src/a.jpg"));
    const QString to = dir.filePath(QStringLiteral("dst/a.jpg"));
    QVERIFY(writeFile(from, patternBytes(5000)));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("dst"))));
    const QDateTime taken(QDate(2015, 3, 2), QTime(11, 0));
    QVERIFY(setModified(from, taken));

    FaultyFileOperations ops;
    // The first rename reports a cross-device move, so moveFile has to copy and then remove
    // instead of renaming.
    ops.crossDeviceRenames = 1;
    ScopedFileOperations installed(ops);
    QVERIFY(!moveFile(from, to));
    QVERIFY(!QFileInfo::exists(from));
    // The listing includes hidden files, so any leftover temporary file would show up beside
    // a.jpg.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("dst"))).entryList(QDir::Files | QDir::Hidden), QStringList{"a.jpg"});
    QCOMPARE(readFile(to), patternBytes(5000));
    QCOMPARE(QFileInfo(to).lastModified(), taken);
    // The copy is flushed, put in place, the folder flushed, and only then
    // the original removed.
    const QStringList syncs = ops.eventsStartingWith(QStringLiteral("sync ") + to + QLatin1Char('.'));
    QCOMPARE(syncs.size(), 1);
    const QString temp = syncs.first().mid(5);
    QVERIFY(temp.endsWith(QLatin1String(".__partial")));
    const qsizetype synced = ops.indexOf(syncs.first());
    const qsizetype placed = ops.indexOf(QStringLiteral("rename ") + temp + QStringLiteral(" -> ") + to);
    const qsizetype folderSynced = ops.indexOf(QStringLiteral("syncdir ") + dir.filePath(QStringLiteral("dst")));
    const qsizetype removed = ops.indexOf(QStringLiteral("remove ") + from);
    // Each step must come strictly after the one before: sync the copy, rename it into place, sync
    // the folder, remove the original.
    QVERIFY(synced >= 0 && placed > synced && folderSynced > placed && removed > folderSynced);
}

void StreamCopyTest::moveToAnotherVolumeKeepsTheOriginalOnAFailure_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("damaged copy") << "corrupt";
    QTest::newRow("write fails") << "write";
    QTest::newRow("flush fails") << "sync";
    QTest::newRow("target taken meanwhile") << "taken";
    QTest::newRow("folder flush fails") << "syncdir";
}

void StreamCopyTest::moveToAnotherVolumeKeepsTheOriginalOnAFailure()
{
    QFETCH(QString, fault);
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("src/a.jpg"));
    const QString to = dir.filePath(QStringLiteral("dst/a.jpg"));
    QVERIFY(writeFile(from, patternBytes(5000)));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("dst"))));

    FaultyFileOperations ops;
    ops.crossDeviceRenames = 1;
    // Each row breaks one step of the cross-volume move. "taken" fails the final rename onto
    // dst/a.jpg with EEXIST, as if another file had appeared there.
    if (fault == QLatin1String("corrupt")) {
        ops.corruptWrites = true;
    } else if (fault == QLatin1String("write")) {
        ops.writeFails = ENOSPC;
    } else if (fault == QLatin1String("sync")) {
        ops.syncFails = EIO;
    } else if (fault == QLatin1String("taken")) {
        ops.target = QStringLiteral("dst/a.jpg");
        ops.renameFails = EEXIST;
    } else {
        ops.folderSyncFails = EIO;
    }
    ScopedFileOperations installed(ops);
    // For every fault moveFile returns an error. The original is never removed and no temporary
    // file is left behind.
    QVERIFY(moveFile(from, to));
    QCOMPARE(readFile(from), patternBytes(5000));
    QVERIFY(!QFileInfo::exists(to + QStringLiteral(".__partial")));
    QVERIFY(ops.eventsStartingWith(QStringLiteral("remove ") + from).isEmpty());
    // A failed folder sync happens after the rename has already put the copy in place, so the
    // photo exists at both paths.
    if (fault == QLatin1String("syncdir"))
        QCOMPARE(readFile(to), patternBytes(5000)); // in both places, never in neither
    else
        QVERIFY(!QFileInfo::exists(to));
}

void StreamCopyTest::moveToAnotherVolumeTakesTheLongestNames_data()
{
    QTest::addColumn<QString>("name");
    // 255 bytes each: no room is left beside them for a temporary suffix.
    QTest::newRow("plain letters") << QString(251, QLatin1Char('a')) + QStringLiteral(".jpg");
    // Each é is 2 bytes in UTF-8: 125 × 2 = 250, plus "x.jpg" = 255.
    QTest::newRow("two-byte letters") << QString(125, QChar(0x00e9)) + QStringLiteral("x.jpg");
    // 63 letters plus 47 emoji of 4 bytes each (188) make 251, plus ".jpg" = 255.
    QTest::newRow("four-byte emoji") << QString(63, QLatin1Char('b'))
            + QString::fromUcs4(U"\U0001F600", 1).repeated(47) + QStringLiteral(".jpg");
}

void StreamCopyTest::moveToAnotherVolumeTakesTheLongestNames()
{
    QFETCH(QString, name);
    // The check is on the encoded name, since the file system limit counts bytes, not characters.
    QCOMPARE(QFile::encodeName(name).size(), 255);
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("src"))));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("dst"))));
    const QString from = dir.filePath(QStringLiteral("src/a.jpg"));
    const QString to = dir.filePath(QStringLiteral("dst/") + name);
    QVERIFY(writeFile(from, patternBytes(5000)));

    // An undo puts a moved file back under its own name, which may be as
    // long as a file system takes.
    FaultyFileOperations ops;
    ops.crossDeviceRenames = 1;
    ScopedFileOperations installed(ops);
    const std::optional<FileError> failed = moveFile(from, to);
    QVERIFY2(!failed, failed ? qPrintable(failed->description) : "");
    QCOMPARE(readFile(to), patternBytes(5000));
    QVERIFY(!QFileInfo::exists(from));
    // Only the long name is in dst, so a temporary made for the copy was not left behind under
    // some other name.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("dst"))).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

QTEST_GUILESS_MAIN(StreamCopyTest)
#include "tst_streamcopy.moc"
