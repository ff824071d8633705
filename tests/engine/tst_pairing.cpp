// RAW+JPEG pairing and sidecars, network file-system types, and the
// ExifTool chunks read on several processes at once.

#include "NetworkVolume.h"
#include "ParallelExifBatches.h"
#include "RawJpegPairing.h"

#include <QJsonObject>
#include <QMutex>
#include <QSemaphore>
#include <QTest>

#include <atomic>

// Qt Test runs these slots in the order they are declared, and each slot ending in _data supplies
// the rows for the slot of the same name without it.
class PairingTest : public QObject
{
    Q_OBJECT

private slots:
    void pairing_data();
    void pairing();
    void pairingKeepsTheFileList();
    void twinsOfEachMember_data();
    void twinsOfEachMember();
    void networkTypes_data();
    void networkTypes();
    void localPathsAreNotNetwork();
    void parallelReadGivesTheSequentialMaps();
    void laterChunkWinsWhicheverFinishesFirst();
    void chunksRunOnSeveralProcessesAtOnce();
    void progressCountsUpToTheTotal();
    void cancelStopsFurtherChunks();
    void emptyListsRunNothing();
};

namespace {

// Every path gets the same second member, "/src", so only the paths tell the files apart.
QList<TaggedFile> tagged(const QStringList &paths)
{
    QList<TaggedFile> files;
    for (const QString &path : paths)
        files.append(TaggedFile{path, QStringLiteral("/src")});
    return files;
}

// A fake ExifTool: every path gets a date from its number and a camera when
// its name holds "cam"; the paths are the arguments after the tag list.
std::optional<QList<QJsonObject>> fakeAnswer(const QStringList &args)
{
    // Objects are made only for arguments that start with '/', so option arguments such as
    // "-MediaCreateDate#" produce no entry.
    QList<QJsonObject> objects;
    for (const QString &arg : args) {
        if (!arg.startsWith(QLatin1Char('/')))
            continue;
        QJsonObject object;
        object.insert(QStringLiteral("SourceFile"), arg);
        // The number is the text after the last '_' and before the first '.' that follows it, so
        // "/lib/cam_12.jpg" gives "12.jpg", then 12.
        const int number = arg.section(QLatin1Char('_'), -1).section(QLatin1Char('.'), 0, 0).toInt();
        // The day is number % 28 + 1, padded to two digits, so 12 gives "2020:01:13 10:00:00" and
        // 30 wraps round to "03".
        const QString date = QStringLiteral("2020:01:%1 10:00:00").arg(number % 28 + 1, 2, 10, QLatin1Char('0'));
        // Argument lists that carry "-MediaCreateDate#" are answered under MediaCreateDate and all
        // others under DateTimeOriginal, so a test can tell which list a file's date came from.
        object.insert(args.contains(QStringLiteral("-MediaCreateDate#")) ? QStringLiteral("MediaCreateDate")
                                                                         : QStringLiteral("DateTimeOriginal"),
                      date);
        // "cam" is searched for in the whole path, and "/lib/" never holds it, so only cam_ files
        // get a Model of "Cam N".
        if (arg.contains(QStringLiteral("cam")))
            object.insert(QStringLiteral("Model"), QStringLiteral("Cam ") + QString::number(number));
        objects.append(object);
    }
    return objects;
}

// Builds "/lib/stem_i.ext" for i from 0 to count - 1; a count of zero or less gives an empty list.
QStringList numbered(const QString &stem, const QString &extension, int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths.append(QStringLiteral("/lib/%1_%2.%3").arg(stem).arg(i).arg(extension));
    return paths;
}

} // namespace

void PairingTest::pairing_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<qint64>("pairs");
    QTest::addColumn<QStringList>("sidecarOwners");

    QTest::newRow("raw and jpeg") << QStringList{"/a/IMG_1.CR2", "/a/IMG_1.JPG"} << qint64(1) << QStringList{};
    QTest::newRow("base names compare lower-cased")
        << QStringList{"/a/IMG_1.CR2", "/a/img_1.jpg"} << qint64(1) << QStringList{};
    QTest::newRow("other folder does not pair")
        << QStringList{"/a/IMG_1.CR2", "/b/IMG_1.JPG"} << qint64(0) << QStringList{};
    QTest::newRow("folder case is kept") << QStringList{"/a/IMG_1.CR2", "/A/IMG_1.JPG"} << qint64(0) << QStringList{};
    // Each RAW that finds the JPEG counts as a pair of its own, so two RAWs sharing one JPEG give
    // a count of 2.
    QTest::newRow("two raws share one jpeg")
        << QStringList{"/a/IMG_1.CR2", "/a/IMG_1.DNG", "/a/IMG_1.JPG"} << qint64(2) << QStringList{};
    QTest::newRow("raw with sidecar, no jpeg")
        << QStringList{"/a/IMG_1.CR2", "/a/IMG_1.xmp"} << qint64(0) << QStringList{"/a/IMG_1.CR2"};
    // A sidecar named after the whole RAW file name, extension included, still belongs to that
    // RAW.
    QTest::newRow("full name sidecar goes with its raw")
        << QStringList{"/a/IMG_1.CR2", "/a/IMG_1.CR2.xmp"} << qint64(0) << QStringList{"/a/IMG_1.CR2"};
    // Only RAWs own sidecars: a JPEG with a sidecar, whether named by its base or its full name,
    // puts nothing in the map.
    QTest::newRow("full name sidecar of a jpeg maps nothing")
        << QStringList{"/a/IMG_1.JPG", "/a/IMG_1.JPG.xmp"} << qint64(0) << QStringList{};
    // When two RAWs share a base name, the first in list order takes the sidecar.
    QTest::newRow("two raws share a sidecar: the first has it")
        << QStringList{"/a/IMG_1.CR2", "/a/IMG_1.DNG", "/a/IMG_1.xmp"} << qint64(0) << QStringList{"/a/IMG_1.CR2"};
    QTest::newRow("jpeg alone with sidecar maps nothing")
        << QStringList{"/a/IMG_1.JPG", "/a/IMG_1.xmp"} << qint64(0) << QStringList{};
    QTest::newRow("single files") << QStringList{"/a/IMG_1.CR2", "/a/IMG_2.JPG"} << qint64(0) << QStringList{};
    // The base name is everything before the last dot, so "x.y" is shared by all three files, and
    // ".jpeg" counts as a JPEG. The NEF keeps the .pp3 sidecar even though it is also paired.
    QTest::newRow("last dot splits") << QStringList{"/a/x.y.NEF", "/a/x.y.jpeg", "/a/x.y.pp3"} << qint64(1)
                                     << QStringList{"/a/x.y.NEF"};
}

void PairingTest::pairing()
{
    QFETCH(QStringList, files);
    QFETCH(qint64, pairs);
    QFETCH(QStringList, sidecarOwners);
    const RawJpegPairing result = pairRawAndJpeg(tagged(files));
    QCOMPARE(result.pairCount, pairs);
    // The keys are sorted before the comparison, so the result does not depend on the order in
    // which the map hands them out.
    QStringList owners = result.sidecars.keys();
    owners.sort();
    QCOMPARE(owners, sidecarOwners);
}

void PairingTest::pairingKeepsTheFileList()
{
    // Sidecars keep file-list order; a group with several RAWs gives them
    // to the first, so each is copied once.
    const QList<TaggedFile> files = tagged({"/a/IMG_1.on1", "/a/IMG_1.ARW", "/a/IMG_1.xmp", "/a/IMG_1.orf",
                                            "/a/IMG_1.txt"});
    const QList<TaggedFile> before = files;
    const RawJpegPairing result = pairRawAndJpeg(files);
    // The group has RAWs but no JPEG, so no pair is counted.
    QCOMPARE(result.pairCount, 0);
    // Of the two RAWs, .ARW comes first in the list, so it gets both sidecars in list order; .txt
    // is neither a RAW nor a sidecar.
    QCOMPARE(result.sidecars.value("/a/IMG_1.ARW"), (QStringList{"/a/IMG_1.on1", "/a/IMG_1.xmp"}));
    QVERIFY(!result.sidecars.contains("/a/IMG_1.orf"));
    QCOMPARE(files.size(), before.size());
}

void PairingTest::twinsOfEachMember_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("twins"); // "member > twin, twin", sorted

    // Twins go both ways, and each key keeps the case of its own file name.
    QTest::newRow("raw and jpeg") << QStringList{"/a/IMG_1.CR2", "/a/img_1.jpg"}
                                  << QStringList{"/a/IMG_1.CR2 > /a/img_1.jpg", "/a/img_1.jpg > /a/IMG_1.CR2"};
    // The JPEG's twins follow the file list (CR2 before DNG); only the joined strings are sorted,
    // not the names inside each one.
    QTest::newRow("two raws share one jpeg")
        << QStringList{"/a/IMG_1.CR2", "/a/IMG_1.JPG", "/a/IMG_1.DNG"}
        << QStringList{"/a/IMG_1.CR2 > /a/IMG_1.JPG", "/a/IMG_1.DNG > /a/IMG_1.JPG",
                       "/a/IMG_1.JPG > /a/IMG_1.CR2, /a/IMG_1.DNG"};
    // .png and .xmp are neither RAW nor JPEG, so only the NEF and the .jpeg become twins.
    QTest::newRow("sidecars and other files are no twins")
        << QStringList{"/a/IMG_1.NEF", "/a/IMG_1.xmp", "/a/IMG_1.png", "/a/IMG_1.jpeg"}
        << QStringList{"/a/IMG_1.NEF > /a/IMG_1.jpeg", "/a/IMG_1.jpeg > /a/IMG_1.NEF"};
    QTest::newRow("raw without jpeg") << QStringList{"/a/IMG_1.CR2", "/a/IMG_1.xmp"} << QStringList{};
    QTest::newRow("jpeg without raw") << QStringList{"/a/IMG_1.JPG", "/a/IMG_1.jpeg"} << QStringList{};
    QTest::newRow("other folder") << QStringList{"/a/IMG_1.CR2", "/b/IMG_1.JPG"} << QStringList{};
}

void PairingTest::twinsOfEachMember()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, twins);
    const RawJpegPairing result = pairRawAndJpeg(tagged(files));
    QStringList found;
    for (auto it = result.twins.cbegin(); it != result.twins.cend(); ++it)
        found.append(it.key() + QStringLiteral(" > ") + it.value().join(QStringLiteral(", ")));
    found.sort();
    QCOMPARE(found, twins);
}

void PairingTest::networkTypes_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<bool>("network");
    // "NFS" in capitals is a network type, so the comparison does not depend on case.
    for (const char *type : {"nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "fuse.sshfs", "ceph", "NFS"})
        QTest::newRow(type) << QByteArray(type) << true;
    // A bare "fuse" or "fuseblk" is local; "fuse.sshfs" above is the only fuse type listed as
    // network. The empty type gets the row name "empty".
    for (const char *type : {"ext4", "btrfs", "xfs", "tmpfs", "vfat", "exfat", "overlay", "fuseblk", "fuse", ""})
        QTest::newRow(*type ? type : "empty") << QByteArray(type) << false;
}

void PairingTest::networkTypes()
{
    QFETCH(QByteArray, type);
    QFETCH(bool, network);
    QCOMPARE(isNetworkFileSystemType(type), network);
}

void PairingTest::localPathsAreNotNetwork()
{
    // An empty list, a path that does not exist, and this test's own binary all report local.
    QVERIFY(!isNetworkVolume({}));
    QVERIFY(!isNetworkVolume({QStringLiteral("/no/such/path/anywhere.jpg")}));
    QVERIFY(!isNetworkVolume({QCoreApplication::applicationFilePath()}));
}

void PairingTest::parallelReadGivesTheSequentialMaps()
{
    // 23 img files and 7 cam files make 30 images; with the 9 clips that gives 39 paths, as
    // checked below.
    const QStringList images = numbered(QStringLiteral("img"), QStringLiteral("jpg"), 23)
                               + numbered(QStringLiteral("cam"), QStringLiteral("jpg"), 7);
    const QStringList videos = numbered(QStringLiteral("clip"), QStringLiteral("mov"), 9);
    const ExifToolJSONRunner runner = [](const QStringList &args, double) { return fakeAnswer(args); };

    // The chunk size 4 and the 30 also go to the two sequential reads below, so both sides read
    // the same files with the same settings.
    ParallelExifRequest request{images, videos, 4, 30, 3};
    const BatchExifResult parallel = readExifBatchesInParallel(request, {}, {}, runner);

    const BatchExifResult sequentialImages = batchReadExifTool(images, false, 4, 30, {}, {}, runner);
    // The bool asks for the video form of the read, whose arguments carry "-MediaCreateDate#" in
    // fakeAnswer. The two merged hashes are what the parallel read has to match.
    const BatchExifResult sequentialVideos = batchReadExifTool(videos, true, 4, 30, {}, {}, runner);
    QHash<QString, DateCandidate> dates = sequentialImages.dates;
    dates.insert(sequentialVideos.dates);
    QHash<QString, QString> cameras = sequentialImages.cameras;
    cameras.insert(sequentialVideos.cameras);

    QCOMPARE(parallel.dates.size(), 39);
    QCOMPARE(parallel.dates.keys().size(), dates.size());
    for (auto it = dates.cbegin(); it != dates.cend(); ++it) {
        QVERIFY2(parallel.dates.contains(it.key()), qPrintable(it.key()));
        QCOMPARE(parallel.dates.value(it.key()).date, it.value().date);
        QCOMPARE(parallel.dates.value(it.key()).source, it.value().source);
        QCOMPARE(parallel.dates.value(it.key()).score, it.value().score);
    }
    QCOMPARE(parallel.cameras, cameras);
    // Only the 7 cam_ files have a Model, in either list.
    QCOMPARE(parallel.cameras.size(), 7);
    // A clip is read through the video argument list, so its date comes from MediaCreateDate.
    QCOMPARE(parallel.dates.value(QStringLiteral("/lib/clip_3.mov")).source,
             QStringLiteral("ExifTool MediaCreateDate"));
}

void PairingTest::laterChunkWinsWhicheverFinishesFirst()
{
    // The same file in both lists: the video chunk is read after the image
    // chunk in list order, so its answer wins, even when it finishes first.
    const QString path = QStringLiteral("/lib/clip_1.mov");
    // Each progress report releases one permit, so the image chunk can block until the video chunk
    // has reported.
    QSemaphore videoDone;
    const ExifToolJSONRunner runner = [&videoDone](const QStringList &args, double) {
        const bool video = args.contains(QStringLiteral("-MediaCreateDate#"));
        // The image chunk waits up to 5 seconds for that report, so with two processes the video
        // chunk finishes first.
        if (!video)
            videoDone.tryAcquire(1, 5000);
        std::optional<QList<QJsonObject>> answer = fakeAnswer(args);
        // Model overrides whatever fakeAnswer gave, so the kept camera shows whose answer won.
        answer->first().insert(QStringLiteral("Model"), video ? QStringLiteral("Late") : QStringLiteral("Early"));
        return answer;
    };
    // The same path is in both lists, in chunks of 1, on two processes.
    ParallelExifRequest request{{path}, {path}, 1, 30, 2};
    QList<qint64> reports;
    const BatchExifResult result = readExifBatchesInParallel(
        request, {},
        [&](qint64 done, qint64) {
            reports.append(done);
            videoDone.release();
        },
        runner);
    // The done counts are 1 and then 2, whichever chunk reports first.
    QCOMPARE(reports, (QList<qint64>{1, 2}));
    QCOMPARE(result.dates.value(path).source, QStringLiteral("ExifTool MediaCreateDate"));
    QCOMPARE(result.cameras.value(path), QStringLiteral("Late"));
}

void PairingTest::chunksRunOnSeveralProcessesAtOnce()
{
    // Two chunks meet inside the runner only when they run at the same time.
    QSemaphore arrived;
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::atomic<bool> met{false};
    const ExifToolJSONRunner runner = [&](const QStringList &args, double) {
        // The loop raises most to the highest number of runners seen inside at once.
        // compare_exchange_weak reloads seen when it fails, so the loop stops once most is at
        // least now.
        const int now = ++running;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // Each runner adds one permit and waits up to five seconds for two. When both chunks are
        // inside at once, the one that takes two sets met and puts both back, so the other runner
        // can take them too.
        arrived.release();
        if (arrived.tryAcquire(2, 5000)) {
            met = true;
            arrived.release(2);
        }
        --running;
        return fakeAnswer(args);
    };
    // Four images in chunks of 2 on two processes make two chunks, which may run side by side.
    ParallelExifRequest request{numbered(QStringLiteral("img"), QStringLiteral("jpg"), 4), {}, 2, 30, 2};
    const BatchExifResult result = readExifBatchesInParallel(request, {}, {}, runner);
    QVERIFY(met);
    QCOMPARE(most.load(), 2);
    QCOMPARE(result.dates.size(), 4);
}

void PairingTest::progressCountsUpToTheTotal()
{
    QList<QPair<qint64, qint64>> calls;
    // A chunk that fails (a time-out on one of its files) still counts; it is
    // read again in halves until only that file is left unread.
    const ExifToolJSONRunner runner = [](const QStringList &args, double) -> std::optional<QList<QJsonObject>> {
        if (args.contains(QStringLiteral("/lib/img_0.jpg")))
            return std::nullopt;
        return fakeAnswer(args);
    };
    // With chunks of 200, the 300 images split into 200 and 100 and the 100 videos form one chunk.
    // That makes three progress reports, all with a total of 400.
    ParallelExifRequest request{numbered(QStringLiteral("img"), QStringLiteral("jpg"), 300),
                                numbered(QStringLiteral("clip"), QStringLiteral("mov"), 100), 200, 30, 4};
    const BatchExifResult result = readExifBatchesInParallel(
        request, {}, [&calls](qint64 done, qint64 total) { calls.append({done, total}); }, runner);

    QCOMPARE(calls.size(), 3); // 200 + 100 images, 100 videos
    for (qsizetype i = 0; i < calls.size(); ++i) {
        QCOMPARE(calls.at(i).second, 400);
        // The done count rises strictly from one report to the next.
        if (i > 0)
            QVERIFY(calls.at(i).first > calls.at(i - 1).first);
    }
    QCOMPARE(calls.last().first, 400);
    QCOMPARE(result.dates.size(), 399); // all but the one file the reads fail on
    QCOMPARE(result.unreadFiles, 1);     // which is counted as unread
    QVERIFY(!result.dates.contains(QStringLiteral("/lib/img_0.jpg")));
}

void PairingTest::cancelStopsFurtherChunks()
{
    // One process: the cancel set during the second chunk stops the rest;
    // what was read is kept.
    std::atomic<int> chunks{0};
    std::atomic<bool> cancelled{false};
    const ExifToolJSONRunner runner = [&](const QStringList &args, double) {
        // The second runner call sets the cancel, and that chunk's answer is still returned and
        // kept.
        if (++chunks == 2)
            cancelled = true;
        return fakeAnswer(args);
    };
    qint64 lastDone = 0;
    // 10 images in chunks of 3 on one process: the chunks of 3 and 3 are read before the cancel is
    // seen, so 6 dates and a last done count of 6.
    ParallelExifRequest request{numbered(QStringLiteral("img"), QStringLiteral("jpg"), 10),
                                numbered(QStringLiteral("clip"), QStringLiteral("mov"), 10), 3, 30, 1};
    const BatchExifResult result = readExifBatchesInParallel(
        request, [&cancelled] { return cancelled.load(); }, [&lastDone](qint64 done, qint64) { lastDone = done; },
        runner);
    QCOMPARE(chunks.load(), 2);
    QCOMPARE(result.dates.size(), 6);
    QCOMPARE(lastDone, 6);

    // Several processes: no chunk starts once the cancel is seen.
    chunks = 0;
    request.maxProcesses = 4;
    // With the cancel set from the start, not one chunk starts, even on four processes.
    const BatchExifResult none = readExifBatchesInParallel(request, [] { return true; }, {}, runner);
    QCOMPARE(chunks.load(), 0);
    QVERIFY(none.dates.isEmpty());
}

void PairingTest::emptyListsRunNothing()
{
    int runs = 0;
    int progressCalls = 0;
    const ExifToolJSONRunner runner = [&runs](const QStringList &args, double) {
        ++runs;
        return fakeAnswer(args);
    };
    const BatchExifResult result = readExifBatchesInParallel(
        ParallelExifRequest{}, {}, [&progressCalls](qint64, qint64) { ++progressCalls; }, runner);
    QCOMPARE(runs, 0);
    QCOMPARE(progressCalls, 0);
    QVERIFY(result.dates.isEmpty());
}

QTEST_GUILESS_MAIN(PairingTest)
#include "tst_pairing.moc"
