// Whole runs through the headless driver over a generated tree: a copy run,
// a move run, and runs asked to sort a folder into itself (refused). Whatever the
// run does, every byte sequence the sources held beforehand is still on disk
// afterwards (in the sources or the destination), every recorded copy holds
// the digest it was recorded with, and no temporary file is left.

#include "TestFiles.h"
#include "FileHash.h"
#include "Records.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Bytes unique to `seed`, `size` long.
QByteArray bytesFor(int seed, qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = quint32(seed) * 2654435761u + 1u;
    for (qint64 i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

// A source tree with dated and undated names, the same name in several
// folders, identical contents under different names, an empty file and one
// larger than a copy block. Returns path -> digest of every file.
QHash<QString, QString> makeTree(const QString &root)
{
    struct Item {
        const char *path;
        int seed;
        qint64 size;
    };
    const Item items[] = {
        {"Trip/IMG_20210506_070809.jpg", 1, 2000},
        {"Trip/IMG_20210506_070810.jpg", 2, 3000},
        {"Other/IMG_20210506_070809.jpg", 3, 2500},       // same name, same date, other bytes
        {"Other/Copy of PXL_20210506_070809.jpg", 1, 2000}, // same bytes as the first
        {"Party 2019/PXL_20190102_030405.jpg", 4, 1500},
        {"Party 2019/PXL_20190102_030406.jpg", 5, 0},
        {"2020/05/VID_20200501_101010.mp4", 6, 5 * 1024 * 1024 + 17},
        {"Scans/holiday.jpg", 7, 1200},                    // no date in the name: weak
        {"Scans/holiday copy.jpg", 7, 1200},
        {"IMG_20180808_080808.jpg", 8, 900},
        {"Deep/er/and/deeper/IMG_20170707_070707.JPG", 9, 800},
    };
    QHash<QString, QString> digests;
    for (const Item &item : items) {
        const QString path = root + QLatin1Char('/') + QString::fromUtf8(item.path);
        const QByteArray bytes = bytesFor(item.seed, item.size);
        if (!writeFile(path, bytes))
            return {};
        digests.insert(path, *sha256OfFile(path));
    }
    return digests;
}

// Digest -> paths of every regular file below the folders.
QHash<QString, QStringList> digestsBelow(const QStringList &folders)
{
    QHash<QString, QStringList> found;
    QSet<QString> seen;
    for (const QString &folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (seen.contains(path))
                continue;
            seen.insert(path);
            if (const std::optional<QString> digest = sha256OfFile(path))
                found[*digest].append(path);
        }
    }
    return found;
}

QStringList partialFiles(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QLatin1String(".__partial")))
            found.append(path);
    }
    return found;
}

struct DriverResult {
    bool finished = false;
    QStringList lines;
};

DriverResult runDriver(const QString &dest, const QString &source, const QStringList &settings)
{
    QStringList arguments{QStringLiteral("run"), QStringLiteral("--dest"), dest};
    for (const QString &setting : settings)
        arguments << QStringLiteral("--set") << setting;
    arguments << source;
    QProcess process;
    process.start(driverPath(), arguments);
    DriverResult result;
    result.finished = process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit
                      && process.exitCode() == 0;
    result.lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!result.finished)
        qWarning().noquote() << process.readAllStandardError();
    return result;
}

} // namespace

class DriverCopyMoveTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void runKeepsEveryPhoto_data();
    void runKeepsEveryPhoto();
};

void DriverCopyMoveTest::initTestCase()
{
    if (!QFileInfo(driverPath()).isExecutable())
        QSKIP("the headless driver is not built (BRINDELL_BUILD_BENCH off)");
}

void DriverCopyMoveTest::runKeepsEveryPhoto_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("intoItself"); // the destination is the source folder
    QTest::addColumn<QString>("policy");
    QTest::newRow("copy") << false << false << "Rename";
    QTest::newRow("copy, overwrite") << false << false << "Overwrite";
    QTest::newRow("move") << true << false << "Rename";
    QTest::newRow("move, overwrite") << true << false << "Overwrite";
    QTest::newRow("copy into itself") << false << true << "Rename";
    QTest::newRow("move into itself") << true << true << "Rename";
    QTest::newRow("move into itself, overwrite") << true << true << "Overwrite";
}

void DriverCopyMoveTest::runKeepsEveryPhoto()
{
    QFETCH(bool, move);
    QFETCH(bool, intoItself);
    QFETCH(QString, policy);
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    const QString dst = intoItself ? src : dir.filePath(QStringLiteral("dst"));
    const QHash<QString, QString> before = makeTree(src);
    QVERIFY(!before.isEmpty());
    QDir().mkpath(dst);

    const QStringList settings{QStringLiteral("dryRun=false"),
                               QStringLiteral("moveOriginalsWhenReliable=%1").arg(move ? "true" : "false"),
                               QStringLiteral("conflictPolicy=") + policy,
                               QStringLiteral("verifyAfterCopy=true"),
                               QStringLiteral("useExifToolForImages=false"),
                               QStringLiteral("useExifToolForVideo=false")};
    // Twice: the second run meets every name the first one placed.
    for (int round = 1; round <= 2; ++round) {
        const DriverResult result = runDriver(dst, src, settings);
        QVERIFY2(result.finished, qPrintable(QStringLiteral("round %1").arg(round)));
        // A folder is never sorted into itself: such a run is refused.
        const QString status = intoItself ? QStringLiteral("Status: Done — stopped: the destination is a source folder")
                                          : QStringLiteral("Status: Done");
        QVERIFY2(result.lines.contains(status), qPrintable(result.lines.join('\n')));
        QCOMPARE(result.lines.filter(QStringLiteral("VERIFY FAILED")), QStringList());
        QStringList errors;
        for (const QString &line : result.lines) {
            if (line.startsWith(QStringLiteral("✗"))
                && !(intoItself && line.startsWith(QStringLiteral("✗ Not sorting: the destination is the source folder "))))
                errors.append(line);
        }
        QCOMPARE(errors, QStringList());
        const QStringList placedLines = result.lines.filter(move ? QStringLiteral("✓ Moved: ") : QStringLiteral("✓ Copied: "));
        if (round == 1 && !intoItself)
            QVERIFY2(placedLines.size() >= (move ? 9 : 11), qPrintable(result.lines.join('\n')));

        // Every photo is still somewhere, with its bytes.
        const QHash<QString, QStringList> after = digestsBelow({src, dst});
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QVERIFY2(after.contains(it.value()), qPrintable(QStringLiteral("lost: ") + it.key()));
        QCOMPARE(partialFiles(dir.path()), QStringList());

        // Every recorded copy holds its recorded digest, which is a source's.
        const QSet<QString> sourceDigests(before.cbegin(), before.cend());
        const std::optional<UndoManifest> manifest = [&] {
            std::optional<UndoManifest> newest;
            for (const QFileInfo &info : QDir(dst).entryInfoList({QStringLiteral("_brindell_undo_*.json")}, QDir::Files,
                                                                  QDir::Name)) {
                QFile file(info.filePath());
                if (file.open(QIODevice::ReadOnly))
                    newest = UndoManifest::fromJsonBytes(file.readAll());
            }
            return newest;
        }();
        if (placedLines.isEmpty())
            continue;
        QVERIFY(manifest);
        QCOMPARE(manifest->entries.size(), placedLines.size());
        for (const UndoEntry &entry : manifest->entries) {
            QVERIFY(entry.sha256);
            QCOMPARE(sha256OfFile(entry.destination), entry.sha256);
            QVERIFY(sourceDigests.contains(*entry.sha256));
            QCOMPARE(entry.op, move ? UndoEntry::OpType::move : UndoEntry::OpType::copy);
            if (move && !intoItself)
                QVERIFY(!QFileInfo::exists(entry.source));
        }
    }
    if (!move) {
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QCOMPARE(sha256OfFile(it.key()), std::optional<QString>(it.value())); // sources untouched
    }
}

QTEST_GUILESS_MAIN(DriverCopyMoveTest)
#include "tst_driver_copymove.moc"
