// The pre-run integrity check: the report and its log lines, free space and
// read-only volumes.

#include "EngineTestSupport.h"
#include "IntegrityCheck.h"
#include "TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>
#include <unistd.h>

using namespace EngineTest;

namespace {

// A small tmpfs at `mountPoint` for the life of the object; `mounted` is false
// where this process may not mount file systems.
struct TmpfsMount {
    // Stores only the pointer to `options`, so the string it points to must outlive the object;
    // the callers here pass literals. The same options are reused by the read-only remount.
    TmpfsMount(const QString &mountPoint, const char *options)
        : target(QFile::encodeName(mountPoint))
        , options(options)
    {
        // Short-circuit order matters: the folder is made first, then the effective uid is
        // checked, so mount is attempted only as root; any failure leaves `mounted` false and the
        // tests skip.
        mounted = QDir().mkpath(mountPoint) && ::geteuid() == 0
                  && ::mount("none", target.constData(), "tmpfs", 0, options) == 0;
    }
    // Unmounts only what this object mounted, so a failed mount never takes down a file system
    // already at that path.
    ~TmpfsMount()
    {
        if (mounted)
            ::umount(target.constData());
    }
    // Remounts in place with MS_REMOUNT | MS_RDONLY, passing the same options so the size limit
    // stays; returns false if the kernel refuses. It does not look at `mounted`, so callers call
    // it only after checking that.
    bool makeReadOnly() const
    {
        return ::mount("none", target.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, options) == 0;
    }

    // The encoded path is kept for the life of the mount because the destructor's umount needs it
    // again.
    QByteArray target;
    const char *options;
    bool mounted = false;
};

} // namespace

class IntegrityTest : public QObject
{
    Q_OBJECT

private slots:
    void onlyTheFirstTwentyFilesAreSampled();
    void logLines_data();
    void logLines();
    void spaceComparesAllSizedFiles_data();
    void spaceComparesAllSizedFiles();
    void cancelledCheckReportsOnlyTheCount();
    void freeBytesOfAFolder();
    void readOnlySourceMattersOnlyInMoveMode();
    void destinationOnASmallOrReadOnlyVolume_data();
    void destinationOnASmallOrReadOnlyVolume();
};

// Twenty-five files, with img3 and img21 empty; index 9 (img10) and index 22 (img23) are swapped
// for names never made. Only indices 0–19 are read, so img3 is flagged and gone.jpg is unreadable,
// while img21 and gone-late.jpg fall outside the sample and go unreported.
void IntegrityTest::onlyTheFirstTwentyFilesAreSampled()
{
    QTemporaryDir root;
    QStringList files;
    QHash<QString, qint64> sizes;
    for (int i = 1; i <= 25; ++i) {
        const QString name = QStringLiteral("img%1.jpg").arg(i);
        const qint64 size = (i == 3 || i == 21) ? 0 : 5;
        QVERIFY(makeFile(root.path(), name, size));
        files.append(root.filePath(name));
        sizes.insert(root.filePath(name), size);
    }
    // Gone since the scan (no size known): unreadable when sampled.
    files[9] = root.filePath(QStringLiteral("gone.jpg"));
    files[22] = root.filePath(QStringLiteral("gone-late.jpg"));

    // The cancel callback always answers false, so the check runs to its end.
    const IntegrityReport report =
        checkIntegrity(files, sizes, root.path(), Options{}, [] { return false; });
    // Suspected-corrupt entries are bare file names, while unreadable entries below keep the full
    // path.
    QCOMPARE(report.suspectedCorrupt, QStringList{QStringLiteral("img3.jpg")});
    QCOMPARE(report.unreadableFiles, QStringList{root.filePath(QStringLiteral("gone.jpg"))});
    QVERIFY(report.noDateSignal.isEmpty());
    QCOMPARE(report.readOnlySource, false);
    QCOMPARE(report.insufficientSpace, false);
    // The count covers every file handed in, not just the twenty sampled.
    QCOMPARE(report.totalScanned, 25);
}

void IntegrityTest::logLines_data()
{
    QTest::addColumn<IntegrityReport>("report");
    QTest::addColumn<QStringList>("lines");

    // A clean check says how many files it read: only the first 20.
    IntegrityReport clean;
    // The sample size shown is the smaller of 20 and the total: 1234 gives "first 20 of 1234", and
    // 7 below gives "first 7 of 7".
    clean.totalScanned = 1234;
    QTest::newRow("clean") << clean
                           << QStringList{QStringLiteral("✓ Integrity check passed — the first 20 of 1234 files were read")};
    IntegrityReport few;
    few.totalScanned = 7;
    QTest::newRow("clean, fewer files than the sample")
        << few << QStringList{QStringLiteral("✓ Integrity check passed — the first 7 of 7 files were read")};

    // Seven unreadable files give five named lines, then a count of the remaining 2.
    IntegrityReport seven;
    seven.totalScanned = 40;
    for (int i = 1; i <= 7; ++i)
        seven.unreadableFiles.append(QStringLiteral("/p/u%1.jpg").arg(i));
    QTest::newRow("seven unreadable") << seven
                                      << QStringList{QStringLiteral("⚠ Integrity issues found:"),
                                                     QStringLiteral("  ✗ Unreadable: /p/u1.jpg"),
                                                     QStringLiteral("  ✗ Unreadable: /p/u2.jpg"),
                                                     QStringLiteral("  ✗ Unreadable: /p/u3.jpg"),
                                                     QStringLiteral("  ✗ Unreadable: /p/u4.jpg"),
                                                     QStringLiteral("  ✗ Unreadable: /p/u5.jpg"),
                                                     QStringLiteral("  … and 2 more unreadable files")};

    // Expected order of the lines: read-only source, unwritable destination, space, then corrupt
    // and unreadable files, each under one heading.
    IntegrityReport all;
    all.readOnlySource = true;
    all.insufficientSpace = true;
    all.suspectedCorrupt = QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg")};
    all.unreadableFiles = QStringList{QStringLiteral("/p/c.jpg")};
    all.unwritableDestination = QStringLiteral("/media/card is on a read-only file system");
    QTest::newRow("every kind of issue")
        << all
        << QStringList{QStringLiteral("⚠ Integrity issues found:"),
                       QStringLiteral("  ✗ Source volume is read-only (safe for copy, not move)"),
                       QStringLiteral("  ✗ Destination cannot be written: /media/card is on a read-only file system"),
                       QStringLiteral("  ✗ Insufficient space on destination"),
                       QStringLiteral("  ✗ Suspected corrupt: a.jpg"), QStringLiteral("  ✗ Suspected corrupt: b.jpg"),
                       QStringLiteral("  ✗ Unreadable: /p/c.jpg")};
}

void IntegrityTest::logLines()
{
    QFETCH(IntegrityReport, report);
    QFETCH(QStringList, lines);
    // The rows above must match exactly, including order and each leading space.
    QCOMPARE(integrityLogLines(report), lines);
}

void IntegrityTest::spaceComparesAllSizedFiles_data()
{
    QTest::addColumn<int>("percentOfFree"); // the sizes' sum against the free bytes
    QTest::addColumn<bool>("insufficient");
    QTest::newRow("half the free space") << 50 << false;
    QTest::newRow("twice the free space") << 200 << true;
}

void IntegrityTest::spaceComparesAllSizedFiles()
{
    QFETCH(int, percentOfFree);
    QFETCH(bool, insufficient);

    QTemporaryDir dest;
    const std::optional<qint64> free = freeBytes(dest.path());
    QVERIFY(free.has_value());
    // Only one file is in the run; the rest of the sum comes from files the
    // kind filters dropped, which still count.
    const QString included = QStringLiteral("/src/in.jpg");
    // Dividing before multiplying keeps this within range for any free figure. The three sizes sum
    // to exactly `total`: for example, with total 1000 they are 1 + 500 + 499.
    const qint64 total = *free / 100 * percentOfFree;
    QHash<QString, qint64> sizes{{included, 1},
                                 {QStringLiteral("/src/dropped-a.mov"), total / 2},
                                 {QStringLiteral("/src/dropped-b.mov"), total - total / 2 - 1}};
    // With no files to sample, only the space comparison has anything to do, and the sizes of
    // dropped files still make up most of the sum.
    const IntegrityReport report = checkIntegrity({}, sizes, dest.path(), Options{});
    QCOMPARE(report.insufficientSpace, insufficient);

    // Sums beyond the 64-bit range do not wrap around to "fits".
    sizes.insert(QStringLiteral("/src/huge1"), std::numeric_limits<qint64>::max());
    // Two maximum values overflow qint64 when added, yet the result must still read as too large.
    sizes.insert(QStringLiteral("/src/huge2"), std::numeric_limits<qint64>::max());
    QCOMPARE(checkIntegrity({}, sizes, dest.path(), Options{}).insufficientSpace, true);

    // A destination not made yet is checked on the volume of its nearest
    // existing folder.
    QCOMPARE(checkIntegrity({}, sizes, dest.filePath(QStringLiteral("missing/dir")), Options{})
                 .insufficientSpace,
             true);
    // Without a free-space figure the space is never insufficient.
    QCOMPARE(checkIntegrity({}, sizes, QString(), Options{}).insufficientSpace, false);
}

// The callback answers true, so the check stops early. The files count as scanned, yet missing
// files are not listed and an impossible size is not flagged.
void IntegrityTest::cancelledCheckReportsOnlyTheCount()
{
    QTemporaryDir root;
    const QStringList files{root.filePath(QStringLiteral("gone1.jpg")), root.filePath(QStringLiteral("gone2.jpg"))};
    const QHash<QString, qint64> sizes{{QStringLiteral("/x"), std::numeric_limits<qint64>::max()}};
    const IntegrityReport report =
        checkIntegrity(files, sizes, root.path(), Options{}, [] { return true; });
    QCOMPARE(report.totalScanned, 2);
    QVERIFY(report.unreadableFiles.isEmpty());
    QCOMPARE(report.insufficientSpace, false);
}

// freeBytes returns no value only for an empty path here; a missing folder still gets the figure
// of a folder above it.
void IntegrityTest::freeBytesOfAFolder()
{
    QTemporaryDir root;
    const std::optional<qint64> free = freeBytes(root.path());
    QVERIFY(free.has_value());
    QVERIFY(*free > 0);
    // A folder not made yet: the figure of the volume it will be made on.
    QVERIFY(freeBytes(root.filePath(QStringLiteral("no/such/folder"))).has_value());
    QVERIFY(!freeBytes(QString()).has_value());
}

// Needs root to mount a tmpfs; the file is made before the remount because nothing can be written
// afterwards.
void IntegrityTest::readOnlySourceMattersOnlyInMoveMode()
{
    QTemporaryDir root;
    const QString mountPoint = root.filePath(QStringLiteral("ro"));
    TmpfsMount volume(mountPoint, "size=64k");
    if (!volume.mounted)
        QSKIP("cannot mount a file system here");
    QVERIFY(makeFile(mountPoint, QStringLiteral("a.jpg")));
    QVERIFY(volume.makeReadOnly());

    const QStringList files{mountPoint + QStringLiteral("/a.jpg")};
    QVERIFY(volumeIsReadOnly(mountPoint));
    QVERIFY(!volumeIsReadOnly(root.path()));

    Options copy;
    copy.moveOriginalsWhenReliable = false;
    // Sizes are empty and the destination is the writable temporary root, so only the source
    // volume's state can differ between the two option sets.
    QCOMPARE(checkIntegrity(files, {}, root.path(), copy).readOnlySource, false);
    Options move;
    move.moveOriginalsWhenReliable = true;
    const IntegrityReport report = checkIntegrity(files, {}, root.path(), move);
    QCOMPARE(report.readOnlySource, true);
    QVERIFY(integrityLogLines(report).contains(
        QStringLiteral("  ✗ Source volume is read-only (safe for copy, not move)")));
}

void IntegrityTest::destinationOnASmallOrReadOnlyVolume_data()
{
    // Rows cover a missing destination on a full volume, the mount point itself made read-only,
    // and a missing destination on a read-only volume.
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("destBelowMount"); // the destination, relative to the mount point
    QTest::newRow("new library's folder on a full volume") << false << "library/Sorted";
    QTest::newRow("read-only destination") << true << "";
    QTest::newRow("new library's folder on a read-only volume") << true << "library/Sorted";
}

void IntegrityTest::destinationOnASmallOrReadOnlyVolume()
{
    QFETCH(bool, readOnly);
    QFETCH(QString, destBelowMount);

    QTemporaryDir root;
    const QString mountPoint = root.filePath(QStringLiteral("vol"));
    TmpfsMount volume(mountPoint, "size=256k");
    if (!volume.mounted)
        QSKIP("cannot mount a file system here");
    // The folder a new library's folder goes in holds something (a run
    // makes none in an empty one: a drive's bare mount point).
    QVERIFY(writeFile(mountPoint + QStringLiteral("/library/notes.txt"), "notes"));
    // The remount comes after writing notes.txt, because no write succeeds once the volume is
    // read-only.
    if (readOnly)
        QVERIFY(volume.makeReadOnly());
    const QString dest = destBelowMount.isEmpty() ? mountPoint : mountPoint + QLatin1Char('/') + destBelowMount;

    // 1 MB of photos against 256 KB.
    const QString source = root.filePath(QStringLiteral("src"));
    // The source lives outside the mount, so 1,000,000 bytes must fit in the 256 KB volume.
    QVERIFY(makeFile(source, QStringLiteral("a.jpg"), 1'000'000));
    const QStringList files{source + QStringLiteral("/a.jpg")};
    const QHash<QString, qint64> sizes{{files.first(), 1'000'000}};
    const IntegrityReport report = checkIntegrity(files, sizes, dest, Options{});

    const QStringList lines = integrityLogLines(report);
    QCOMPARE(lines.first(), QStringLiteral("⚠ Integrity issues found:"));
    if (readOnly) {
        // The folder looked at: the destination, or the nearest one above it that stands.
        const QString standing = destBelowMount.isEmpty() ? mountPoint : mountPoint + QStringLiteral("/library");
        QCOMPARE(report.unwritableDestination, standing + QStringLiteral(" is on a read-only file system"));
        QVERIFY(lines.contains(QStringLiteral("  ✗ Destination cannot be written: ") + standing
                               + QStringLiteral(" is on a read-only file system")));
    } else {
        QVERIFY(report.unwritableDestination.isEmpty());
        QCOMPARE(report.insufficientSpace, true);
        QVERIFY(lines.contains(QStringLiteral("  ✗ Insufficient space on destination")));
    }

    // A real run tells it before its first file; one that cannot make its
    // new library's folder says why and stops there.
    OrganizerEngine engine;
    Options options;
    options.dryRun = false;
    options.useExifToolForImages = false;
    options.computeHashForDuplicates = false;
    // A real run, not a dry run, so the engine must try to make the destination folder.
    QVERIFY(runToEnd(engine, {source}, dest, options));
    const QStringList log = engine.logLines();
    // Only a missing destination on a read-only volume stops the run before sorting, leaving the
    // folder unmade.
    if (readOnly && !destBelowMount.isEmpty()) {
        QVERIFY2(log.contains(QStringLiteral("✗ The destination folder ") + dest
                              + QStringLiteral(" could not be made (Read-only file system) — nothing was sorted")),
                 qPrintable(log.join(QLatin1Char('\n'))));
        QCOMPARE(engine.statusText(), QStringLiteral("Not started — the destination folder could not be made"));
        QVERIFY(!QFileInfo::exists(dest));
        return;
    }
    const qsizetype issues = log.indexOf(QStringLiteral("⚠ Integrity issues found:"));
    QVERIFY2(issues >= 0, qPrintable(log.join(QLatin1Char('\n'))));
    // If "Total files: 1" were absent, indexOf would give -1 and this comparison would fail, so
    // the line must exist and come after the issues heading.
    QVERIFY(issues < log.indexOf(QStringLiteral("Total files: 1")));
}

QTEST_GUILESS_MAIN(IntegrityTest)
#include "tst_integrity.moc"
