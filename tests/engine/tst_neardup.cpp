// Near-duplicate pairing: the hash index against comparing every pair, its
// cost on a large library, and the near-duplicate step's lines and report.

#include "TestFiles.h"
#include "DuplicateDetection.h"
#include "NearDuplicateIndex.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <bit>
#include <random>
#include <tuple>
#include <vector>

class NearDupTest : public QObject
{
    Q_OBJECT

private slots:
    void indexGivesExactlyTheNestedLoopPairs_data();
    void indexGivesExactlyTheNestedLoopPairs();
    void largeLibraryIsNotComparedPairByPair();
    void thresholdIsInclusive_data();
    void thresholdIsInclusive();
    void sameHashPairsWhateverTheThreshold_data();
    void sameHashPairsWhateverTheThreshold();
    void linesOrderAndReportOfADryRun();
    void realRunWritesNoReport();
    void singleImageHasNoPair();
};

namespace {

using Triple = std::tuple<qsizetype, qsizetype, int>;

// The reference result: every pair i < j whose Hamming distance (popcount of the XOR) is at most
// maxDistance, ordered by i and then j. A negative limit yields no pairs, since a distance is
// never below zero.
std::vector<Triple> nestedLoopPairs(const std::vector<std::uint64_t> &hashes, std::int64_t maxDistance)
{
    std::vector<Triple> pairs;
    for (std::size_t i = 0; i + 1 < hashes.size(); ++i) {
        for (std::size_t j = i + 1; j < hashes.size(); ++j) {
            const int d = std::popcount(hashes[i] ^ hashes[j]);
            if (d <= maxDistance)
                pairs.emplace_back(qsizetype(i), qsizetype(j), d);
        }
    }
    return pairs;
}

// Collects the index's pairs in the same i-then-neighbour order. The vector comparison is element
// by element, so neighboursAfter must list neighbours by ascending index with the same distances.
std::vector<Triple> indexPairs(NearDuplicateIndex &index)
{
    std::vector<Triple> pairs;
    for (qsizetype i = 0; i < index.size(); ++i) {
        for (const NearDuplicateIndex::Neighbour &n : index.neighboursAfter(i))
            pairs.emplace_back(i, n.index, n.distance);
    }
    return pairs;
}

// Hashes in tight clusters (a few bits flipped around random centres), some
// repeated, plus a sprinkling of all-zero and all-one hashes: many pairs at
// every small distance.
std::vector<std::uint64_t> clusteredHashes(std::size_t count, unsigned seed)
{
    // Forty random centres. Each hash flips 0 to 13 random bits of one centre, and a bit flipped
    // twice cancels, so a hash is at most 13 bits from its centre.
    std::mt19937_64 random(seed);
    std::vector<std::uint64_t> centres(40);
    for (std::uint64_t &centre : centres)
        centre = random();
    std::vector<std::uint64_t> hashes;
    for (std::size_t k = 0; k < count; ++k) {
        std::uint64_t hash = centres[random() % centres.size()];
        const int flips = int(random() % 14);
        for (int f = 0; f < flips; ++f)
            hash ^= std::uint64_t(1) << (random() % 64);
        // k = 0 matches both tests, and the later assignment wins, so hash 0 is all ones; k = 97
        // gives all zeros.
        if (k % 97 == 0)
            hash = 0;
        if (k % 89 == 0)
            hash = ~std::uint64_t(0);
        hashes.push_back(hash);
    }
    return hashes;
}

PlannedImage image(const QString &name)
{
    // The source is /src/name and the destination /dest/name. Report lines show the bare name, and
    // the CSV shows the source path.
    return PlannedImage{QStringLiteral("/src/") + name, QStringLiteral("/dest/") + name};
}

// The log hook captures this object, so a Captured must outlive any call that uses its hooks.
struct Captured {
    QStringList lines;
    DuplicateHooks hooks()
    {
        DuplicateHooks h;
        h.log = [this](const QString &line) { lines.append(line); };
        return h;
    }
};

} // namespace

void NearDupTest::indexGivesExactlyTheNestedLoopPairs_data()
{
    QTest::addColumn<qint64>("threshold");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("blocks"); // 0: the index chooses
    // Thresholds run from negative through zero to 64 and beyond. From 24 upwards the rows use 400
    // hashes, below that 1500; a blocks value of 0 lets the index choose its layout.
    for (const qint64 t : {-3, 0, 1, 2, 4, 7, 10, 16, 24, 40, 63, 64, 100})
        QTest::addRow("threshold %lld", static_cast<long long>(t)) << t << (t < 24 ? 1500 : 400) << 0;
    QTest::addRow("too few to index") << qint64(4) << 40 << 0;
    // Layouts that search each block within one or more bits, as large
    // libraries with wider thresholds get them.
    QTest::addRow("threshold 7, 4 blocks") << qint64(7) << 1500 << 4;
    QTest::addRow("threshold 10, 4 blocks") << qint64(10) << 1500 << 4;
    QTest::addRow("threshold 12, 3 blocks") << qint64(12) << 600 << 3;
    QTest::addRow("threshold 5, 2 blocks") << qint64(5) << 600 << 2;
    QTest::addRow("threshold 9, 5 uneven blocks") << qint64(9) << 1500 << 5;
}

void NearDupTest::indexGivesExactlyTheNestedLoopPairs()
{
    QFETCH(qint64, threshold);
    QFETCH(int, count);
    QFETCH(int, blocks);
    // The seed differs per row; for example, threshold -3 gives 7 + 7 = 14.
    const std::vector<std::uint64_t> hashes = clusteredHashes(std::size_t(count), 7u + unsigned(threshold + 10));
    const std::vector<Triple> expected = nestedLoopPairs(hashes, threshold);
    NearDuplicateIndex index(hashes, threshold, blocks);
    const std::vector<Triple> actual = indexPairs(index);
    QCOMPARE(actual.size(), expected.size());
    QVERIFY(actual == expected);
    // The thresholds in use must go through the index, not around it.
    if (threshold >= 0 && threshold <= 10 && count > 1000)
        QVERIFY(index.usesBlockIndex());
    // Requiring some expected pairs stops a row from passing without ever testing a match.
    if (threshold > 0 && threshold <= 16 && count > 100)
        QVERIFY(!expected.empty());
}

void NearDupTest::largeLibraryIsNotComparedPairByPair()
{
    // 100,000 hashes; a few planted near copies must still be found.
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> hashes(100000);
    for (std::uint64_t &hash : hashes)
        hash = random();
    // Flips three low bits.
    hashes[99990] = hashes[10] ^ 0b1011;         // distance 3
    // Flips the top four bits.
    hashes[99991] = hashes[20] ^ (0xFULL << 60); // distance 4
    // Flips five low bits, one more than the threshold of 4 allows.
    hashes[99992] = hashes[30] ^ 0x1FULL;        // distance 5: not a pair
    NearDuplicateIndex index(hashes, 4);
    QVERIFY(index.usesBlockIndex());
    QList<std::pair<qsizetype, qsizetype>> found;
    for (qsizetype i = 0; i < index.size(); ++i) {
        for (const NearDuplicateIndex::Neighbour &n : index.neighboursAfter(i))
            found.append({i, n.index});
    }
    QVERIFY(found.contains(std::make_pair(qsizetype(10), qsizetype(99990))));
    QVERIFY(found.contains(std::make_pair(qsizetype(20), qsizetype(99991))));
    QVERIFY(!found.contains(std::make_pair(qsizetype(30), qsizetype(99992))));
    // Every pair would be 5 * 10^9 comparisons; the index needs a tiny part.
    QVERIFY2(index.distanceChecks() < 50'000'000, qPrintable(QString::number(index.distanceChecks())));
}

void NearDupTest::thresholdIsInclusive_data()
{
    QTest::addColumn<qint64>("threshold");
    QTest::addColumn<int>("distance");
    QTest::addColumn<bool>("paired");
    for (const qint64 t : {1, 4, 10}) {
        QTest::addRow("threshold %lld, distance at it", static_cast<long long>(t)) << t << int(t) << true;
        QTest::addRow("threshold %lld, one bit more", static_cast<long long>(t)) << t << int(t) + 1 << false;
    }
}

void NearDupTest::thresholdIsInclusive()
{
    QFETCH(qint64, threshold);
    QFETCH(int, distance);
    QFETCH(bool, paired);
    const std::uint64_t base = 0xF0F0F0F0F0F0F0F0ULL;
    // XOR with the lowest `distance` bits set changes exactly that many bits; for example,
    // distance 4 XORs with 0xF.
    const std::uint64_t other = base ^ ((std::uint64_t(1) << distance) - 1);
    QMap<std::uint64_t, QList<PlannedImage>> map;
    map[base] = {image(QStringLiteral("a.jpg"))};
    map[other] = {image(QStringLiteral("b.jpg"))};
    Captured captured;
    const QList<NearDuplicatePair> pairs =
        reportNearDuplicates(map, threshold, QStringLiteral("/nonexistent"), false, captured.hooks());
    if (paired) {
        QCOMPARE(pairs.size(), 1);
        // The line names the image under the smaller hash first.
        const QString first = base < other ? QStringLiteral("a.jpg") : QStringLiteral("b.jpg");
        const QString second = base < other ? QStringLiteral("b.jpg") : QStringLiteral("a.jpg");
        QCOMPARE(captured.lines,
                 (QStringList{QStringLiteral("≈ Near-dup (dist=%1): %2 ↔ %3").arg(distance).arg(first, second),
                              QStringLiteral("Found 1 near-duplicate pair(s).")}));
    } else {
        QVERIFY(pairs.isEmpty());
        QCOMPARE(captured.lines, QStringList{QStringLiteral("No near-duplicates detected.")});
    }
}

void NearDupTest::sameHashPairsWhateverTheThreshold_data()
{
    QTest::addColumn<qint64>("threshold");
    QTest::newRow("zero") << qint64(0);
    QTest::newRow("negative") << qint64(-5);
    QTest::newRow("default") << qint64(4);
}

void NearDupTest::sameHashPairsWhateverTheThreshold()
{
    QFETCH(qint64, threshold);
    QMap<std::uint64_t, QList<PlannedImage>> map;
    // Three images with the same hash give three pairs at distance 0, even for a zero or negative
    // threshold. far.png is 16 bits away and pairs with none of them at these thresholds.
    map[0] = {image(QStringLiteral("flat1.png")), image(QStringLiteral("flat2.png")),
              image(QStringLiteral("flat3.png"))};
    map[0xFFFF] = {image(QStringLiteral("far.png"))};
    Captured captured;
    const QList<NearDuplicatePair> pairs =
        reportNearDuplicates(map, threshold, QStringLiteral("/nonexistent"), false, captured.hooks());
    QCOMPARE(pairs.size(), 3);
    QCOMPARE(captured.lines,
             (QStringList{QStringLiteral("≈ Near-dup (dist=0): flat1.png ↔ flat2.png"),
                          QStringLiteral("≈ Near-dup (dist=0): flat1.png ↔ flat3.png"),
                          QStringLiteral("≈ Near-dup (dist=0): flat2.png ↔ flat3.png"),
                          QStringLiteral("Found 3 near-duplicate pair(s).")}));
}

void NearDupTest::linesOrderAndReportOfADryRun()
{
    QTemporaryDir dest;
    QVERIFY(dest.isValid());
    // Cross-hash pairs first (ascending hash), then pairs under one hash.
    QMap<std::uint64_t, QList<PlannedImage>> map;
    map[0b0000] = {PlannedImage{QStringLiteral("/src/Trip, \"Day 1\"/x.jpg"), QStringLiteral("/dest/x.jpg")},
                   image(QStringLiteral("y.jpg"))};
    map[0b0011] = {image(QStringLiteral("z.jpg"))};
    Captured captured;
    // A dry run writes a CSV into the destination and logs its name after the count.
    const QList<NearDuplicatePair> pairs = reportNearDuplicates(map, 2, dest.path(), true, captured.hooks());
    QCOMPARE(pairs.size(), 3);
    QCOMPARE(captured.lines,
             (QStringList{QStringLiteral("≈ Near-dup (dist=2): x.jpg ↔ z.jpg"),
                          QStringLiteral("≈ Near-dup (dist=2): y.jpg ↔ z.jpg"),
                          QStringLiteral("≈ Near-dup (dist=0): x.jpg ↔ y.jpg"), QStringLiteral("Found 3 near-duplicate pair(s)."),
                          QStringLiteral("Near-duplicates report: _near_duplicates_report.csv")}));
    // A path with a comma or a quote is quoted, its quotes doubled; plain
    // paths stand as they are.
    QCOMPARE(readFile(dest.filePath(QStringLiteral("_near_duplicates_report.csv"))),
             QByteArray("file_a,file_b\n"
                        "\"/src/Trip, \"\"Day 1\"\"/x.jpg\",/src/z.jpg\n"
                        "/src/y.jpg,/src/z.jpg\n"
                        "\"/src/Trip, \"\"Day 1\"\"/x.jpg\",/src/y.jpg\n"));
}

void NearDupTest::realRunWritesNoReport()
{
    QTemporaryDir dest;
    QMap<std::uint64_t, QList<PlannedImage>> map;
    map[1] = {image(QStringLiteral("a.jpg"))};
    map[3] = {image(QStringLiteral("b.jpg"))};
    Captured captured;
    // Hashes 1 and 3 differ by one bit, so the pair is still returned, but a real run writes
    // nothing into the destination.
    QCOMPARE(reportNearDuplicates(map, 4, dest.path(), false, captured.hooks()).size(), 1);
    QCOMPARE(captured.lines.last(), QStringLiteral("Found 1 near-duplicate pair(s)."));
    QVERIFY(QDir(dest.path()).isEmpty());
}

void NearDupTest::singleImageHasNoPair()
{
    QTemporaryDir dest;
    QMap<std::uint64_t, QList<PlannedImage>> map;
    map[7] = {image(QStringLiteral("only.jpg"))};
    Captured captured;
    // Even the widest threshold gives one image no pair, and a dry run without pairs leaves the
    // destination empty.
    QVERIFY(reportNearDuplicates(map, 64, dest.path(), true, captured.hooks()).isEmpty());
    QCOMPARE(captured.lines, QStringList{QStringLiteral("No near-duplicates detected.")});
    QVERIFY(QDir(dest.path()).isEmpty());
}

QTEST_GUILESS_MAIN(NearDupTest)
#include "tst_neardup.moc"
