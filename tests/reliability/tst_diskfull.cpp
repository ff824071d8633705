// Runs whose destination is a small tmpfs that fills up part-way. Every file
// that no longer fits is logged as a failure, every source is kept, no
// incomplete file stands under a final name, and the undo still reverses what
// was copied or moved. Needs the right to mount (CI runs as root); skips with
// a message otherwise.

#include "DriverSupport.h"
#include "ReliabilityFixtures.h"

#include "OrganizerEngine.h"
#include "Records.h"
#include "UndoManifestFiles.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>

using namespace reliability;

namespace {

// A tmpfs of a given size mounted on a fresh folder for the object's life.
class SmallDisk
{
public:
    // Mounts only when the temporary folder exists. A failed mount stores the strerror text in
    // m_error and leaves mounted() false, which REQUIRE_SMALL_DISK turns into a skip.
    explicit SmallDisk(qint64 bytes)
    {
        // When the folder could not be made, m_error stays empty, so the skip message shows empty
        // parentheses.
        if (!m_folder.isValid())
            return;
        // For 2 MiB this yields "size=2097152,mode=0755". The size option caps the tmpfs at that
        // many bytes, which is what makes writes fail with a full disk.
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        if (::mount("tmpfs", QFile::encodeName(m_folder.path()).constData(), "tmpfs", 0, options.constData()) == 0)
            m_mounted = true;
        else
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    // The body runs before the m_folder member is destroyed, so the mount is detached before
    // QTemporaryDir removes the folder. MNT_DETACH lets the unmount go through even if something
    // still uses the mount.
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder.path()).constData(), MNT_DETACH);
    }
    // Copies are deleted because two objects would unmount the same folder twice.
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }
    QString path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    bool m_mounted = false;
    QString m_error;
};

// QSKIP returns from the calling test function, so this may only be used in a test body. The
// do/while makes it act as one statement after an if.
#define REQUIRE_SMALL_DISK(disk)                                                                                       \
    do {                                                                                                               \
        if (!(disk).mounted())                                                                                         \
            QSKIP(qPrintable(QStringLiteral("cannot mount a small tmpfs here (") + (disk).error()                     \
                             + QStringLiteral("); run as root to test a full destination")));                          \
    } while (false)

// Seeded generation makes each file's bytes fixed across runs and distinct per seed. Only the low
// byte of each 32-bit value is kept.
QByteArray randomBytes(qint64 size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(random.generate() & 0xff);
    return bytes;
}

// Builds key=value settings for the driver with the external EXIF tools off, so dates come from
// the file names alone.
QStringList settings(bool move)
{
    return {QStringLiteral("dryRun=false"),
            QStringLiteral("moveOriginalsWhenReliable=") + (move ? QStringLiteral("true") : QStringLiteral("false")),
            QStringLiteral("useExifToolForImages=false"), QStringLiteral("useExifToolForVideo=false")};
}

// Returns false on an empty list.
bool anyLineStartsWith(const QStringList &lines, const QString &prefix)
{
    for (const QString &line : lines) {
        if (line.startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace

class DiskFullTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fullDestinationFailsFilesOneByOne_data();
    void fullDestinationFailsFilesOneByOne();
    void manifestThatDoesNotFitIsNeverClaimed_data();
    void manifestThatDoesNotFitIsNeverClaimed();
};

// Runs once before any test function, so a missing driver skips the whole case.
void DiskFullTest::initTestCase()
{
    REQUIRE_DRIVER();
}

// Each test runs twice, once copying and once moving.
void DiskFullTest::fullDestinationFailsFilesOneByOne_data()
{
    QTest::addColumn<bool>("move");
    QTest::newRow("copy") << false;
    QTest::newRow("move") << true;
}

void DiskFullTest::fullDestinationFailsFilesOneByOne()
{
    QFETCH(bool, move);
    // The two megabyte limit is 2097152 bytes. Only "at least one placed and one failed" is
    // asserted later, not an exact split, so the test does not depend on how much room the file
    // system itself takes.
    SmallDisk disk(2 * 1024 * 1024);
    REQUIRE_SMALL_DISK(disk);
    QTemporaryDir sourceDir;
    const QString source = sourceDir.filePath(QStringLiteral("trip"));
    QVERIFY(QDir().mkpath(source));
    // Eight photos of 600,000 bytes: three fit into 2 MiB, the rest do not.
    QHash<QString, QByteArray> digests; // name -> digest
    for (int i = 0; i < 8; ++i) {
        // i runs 0..7, giving IMG_20230610_120000.jpg through IMG_20230617_120000.jpg, one day
        // each.
        const QString name = QStringLiteral("IMG_202306%1_120000.jpg").arg(10 + i);
        const QByteArray bytes = randomBytes(600000, quint32(100 + i));
        QVERIFY(fixtures::writeBytes(source + QLatin1Char('/') + name, bytes));
        digests.insert(name, sha256Hex(bytes));
    }
    const QString dest = disk.path();

    // The tmpfs root itself is the destination, so every placed file and the manifest compete for
    // the same bytes.
    const DriverResult result = runDriver(runArguments(dest, settings(move), {source}));
    // The run must still end with "Done": a full disk may fail single files but must not stop the
    // run.
    QVERIFY2(result.endedWith(QStringLiteral("Done")), qPrintable(result.output + result.errors));
    const QStringList lines = result.lines();

    const DestinationStock stock = destinationStock(dest);
    // Partial files left behind would mean a copy was cut off without being cleaned up.
    QVERIFY2(stock.partials.isEmpty(), qPrintable(stock.partials.join(QLatin1Char(','))));
    const QHash<QByteArray, int> inDest = digestCounts(stock.finals);
    const QHash<QString, QByteArray> inSource = digestTree(source);
    // A truncated final file would carry a digest that matches none of the eight sources.
    for (auto it = stock.finals.cbegin(); it != stock.finals.cend(); ++it)
        QVERIFY2(digests.values().contains(it.value()), qPrintable(QStringLiteral("incomplete: ") + it.key()));

    int succeeded = 0;
    int failed = 0;
    for (auto it = digests.cbegin(); it != digests.cend(); ++it) {
        const QString &name = it.key();
        const QString path = source + QLatin1Char('/') + name;
        // A success line is matched by file name, while a move failure names the full source path
        // and a copy failure only the name.
        const bool okLine = anyLineStartsWith(lines, (move ? QStringLiteral("✓ Moved: ") : QStringLiteral("✓ Copied: "))
                                                         + name + QStringLiteral(" → "));
        const bool failLine = anyLineStartsWith(
            lines, move ? QStringLiteral("✗ Move failed [") + path + QLatin1Char(']')
                        : QStringLiteral("✗ Copy failed [") + name + QLatin1Char(']'));
        // Exactly one of the two lines must exist per photo. Both or neither fails here and prints
        // the pair, for example "10" or "00".
        QVERIFY2(okLine != failLine, qPrintable(name + QStringLiteral(": success and failure lines ")
                                                + QString::number(okLine) + QString::number(failLine)));
        if (okLine) {
            ++succeeded;
            QCOMPARE(inDest.value(it.value()), 1);
            // Moving removes a placed source; copying keeps it.
            QCOMPARE(inSource.contains(name), !move);
        } else {
            ++failed;
            QCOMPARE(inDest.value(it.value()), 0);
            QCOMPARE(inSource.value(name), it.value()); // kept, unchanged
        }
        // In copy mode every source stays byte for byte, whether placed or not.
        if (!move)
            QCOMPARE(inSource.value(name), it.value());
    }
    QVERIFY2(succeeded >= 1 && failed >= 1, qPrintable(QStringLiteral("%1 placed, %2 failed").arg(succeeded).arg(failed)));

    // The manifest lists exactly what was placed, and the undo reverses it.
    const QList<UndoManifest> manifests = loadUndoManifests(dest);
    // One manifest for the run, whose entries match the success lines one for one.
    QCOMPARE(manifests.size(), 1);
    QCOMPARE(manifests.first().entries.size(), succeeded);
    const DriverResult undo = runDriver({QStringLiteral("undo"), QStringLiteral("--dest"), dest});
    // The driver's error text decides whether undo exists at all.
    if (undo.errors.contains(QStringLiteral("not available")))
        QSKIP("the driver has no undo");
    QVERIFY2(undo.finished && undo.exitCode == 0, qPrintable(undo.output + undo.errors));
    // After undo the destination holds no final files, and all eight sources are back with their
    // original bytes.
    QVERIFY(destinationStock(dest).finals.isEmpty());
    const QHash<QString, QByteArray> restored = digestTree(source);
    QCOMPARE(restored.size(), digests.size());
    for (auto it = digests.cbegin(); it != digests.cend(); ++it)
        QCOMPARE(restored.value(it.key()), it.value());
}

void DiskFullTest::manifestThatDoesNotFitIsNeverClaimed_data()
{
    QTest::addColumn<bool>("move");
    QTest::newRow("copy") << false;
    QTest::newRow("move") << true;
}

void DiskFullTest::manifestThatDoesNotFitIsNeverClaimed()
{
    QFETCH(bool, move);
    // 256 pages of 4 KiB: a filler takes 156, the one photo the other 100,
    // leaving no room for the undo manifest.
    constexpr qint64 page = 4096;
    // 256 × 4096 = 1048576 bytes in all.
    SmallDisk disk(256 * page);
    REQUIRE_SMALL_DISK(disk);
    const QString dest = disk.path();
    QVERIFY(QDir().mkpath(dest + QStringLiteral("/kept")));
    // The filler takes 156 × 4096 = 638976 bytes.
    QVERIFY(fixtures::writeBytes(dest + QStringLiteral("/kept/filler.bin"), QByteArray(156 * page, 'f')));
    QTemporaryDir sourceDir;
    const QString source = sourceDir.filePath(QStringLiteral("trip"));
    QVERIFY(QDir().mkpath(source));
    const QString name = QStringLiteral("IMG_20230610_120000.jpg");
    // 100 × 4096 = 409600 bytes, which together with the filler is exactly 1048576.
    const QByteArray bytes = randomBytes(100 * page, 7);
    QVERIFY(fixtures::writeBytes(source + QLatin1Char('/') + name, bytes));

    const DriverResult result = runDriver(runArguments(dest, settings(move), {source}));
    QVERIFY2(result.endedWith(QStringLiteral("Done")), qPrintable(result.output + result.errors));
    const QStringList lines = result.lines();
    const bool placed = anyLineStartsWith(lines, move ? QStringLiteral("✓ Moved: ") : QStringLiteral("✓ Copied: "));
    // If file system overhead kept even the photo out, the manifest was never attempted, so there
    // is nothing to check.
    if (!placed)
        QSKIP("the photo itself did not fit; the manifest case was not reached");

    // Either a complete manifest stands in the root, or none does and the log
    // does not claim one: an empty or cut-off file must never pass for it.
    const bool saved = anyLineStartsWith(lines, QStringLiteral("Undo manifest saved: "));
    const QList<UndoManifest> manifests = loadUndoManifests(dest);
    // The pattern includes hidden files. If the count of matching files differs from the manifests
    // that loaded, a file exists that cannot be read as a manifest.
    const QStringList files = QDir(dest).entryList({QStringLiteral("_brindell_undo_*")}, QDir::Files | QDir::Hidden);
    // The "saved" log line appears exactly when a manifest loads, and the failure line appears
    // exactly when it does not.
    QCOMPARE(saved, !manifests.isEmpty());
    QCOMPARE(anyLineStartsWith(lines, QStringLiteral("✗ Could not save undo manifest in ")), !saved);
    QCOMPARE(files.size(), manifests.size());
    if (saved)
        QCOMPARE(manifests.first().entries.size(), 1);
    // The photo is in one piece wherever it is.
    const QHash<QByteArray, int> inDest = digestCounts(destinationStock(dest).finals);
    // Wherever the photo ended up, its full digest is found exactly once.
    QCOMPARE(inDest.value(sha256Hex(bytes)), 1);
}

QTEST_GUILESS_MAIN(DiskFullTest)
#include "tst_diskfull.moc"
