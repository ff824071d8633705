// The pre-run estimate: the counting walk, the per-file costs and the text
// form of a duration.

#include "EngineTestSupport.h"
#include "RunEstimation.h"

#include <QFutureWatcher>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using namespace EngineTest;

// Checks the pre-run estimate. estimatedSeconds turns a file count, a byte total and the run's
// options into seconds, and computeEstimate walks the sources to count files and bytes.
// OrganizerEngine::estimateRun produces the same RunEstimate off the calling thread and hands it
// back as a future. Each *_data table feeds its slot row by row: walkCounts builds a folder tree
// and a link for each row, and formatEstimate checks the short text shown for an estimate.
class RunEstimateTest : public QObject
{
    Q_OBJECT

private slots:
    void estimatedSeconds_data();
    void estimatedSeconds();
    void walkCounts_data();
    void walkCounts();
    void estimateRunsOffTheCallingThread();
    void formatEstimate_data();
    void formatEstimate();
};

namespace {

// One flag sets both ExifTool options, so estimatedSeconds_data turns on video alone by hand.
Options withCosts(bool exifTool, bool nameDates, bool monthWords, bool hashing, bool dryRun)
{
    Options options;
    options.useExifToolForImages = exifTool;
    options.useExifToolForVideo = exifTool;
    options.parseNameDates = nameDates;
    options.parseMonthWords = monthWords;
    options.computeHashForDuplicates = hashing;
    options.dryRun = dryRun;
    return options;
}

} // namespace

void RunEstimateTest::estimatedSeconds_data()
{
    QTest::addColumn<qint64>("files");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<Options>("options");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");

    // Per file 0.5 ms, 2.5 ms more with ExifTool and 0.65 ms more for a
    // copy; per byte 600 MB/s copied, or 2 GB/s hashed in a dry run.
    QTest::newRow("all costs, real run") << qint64(1000) << qint64(3'000'000'000)
                                         << withCosts(true, true, true, true, false) << 8.65 << "8s";
    // The dry run drops the copy cost: 1000 × 3 ms = 3 s, plus 3 GB hashed at 2 GB/s = 1.5 s.
    QTest::newRow("all costs, dry run") << qint64(1000) << qint64(3'000'000'000)
                                        << withCosts(true, true, true, true, true) << 4.5 << "4s";
    // Without hashing the bytes cost nothing, and name and month parsing add nothing, so 1000 × 3
    // ms = 3 s.
    QTest::newRow("dry run without hashing")
        << qint64(1000) << qint64(3'000'000'000) << withCosts(true, true, true, false, true) << 3.0 << "3s";
    // 100 000 × 0.5 ms = 50 s.
    QTest::newRow("no extra costs, dry run") << qint64(100'000) << qint64(0) << withCosts(false, false, false, false, true)
                                             << 50.0 << "50s";
    Options videoOnly = withCosts(false, false, false, false, true);
    videoOnly.useExifToolForVideo = true;
    // ExifTool for either kind adds the 2.5 ms per file.
    QTest::newRow("ExifTool for video alone") << qint64(1000) << qint64(0) << videoOnly << 3.0 << "3s";
    QTest::newRow("nothing counted, real run") << qint64(0) << qint64(0) << withCosts(true, true, true, true, false)
                                               << 0.0 << "0s";
}

void RunEstimateTest::estimatedSeconds()
{
    QFETCH(qint64, files);
    QFETCH(qint64, bytes);
    QFETCH(Options, options);
    QFETCH(double, seconds);
    QFETCH(QString, text);
    const double estimate = ::estimatedSeconds(files, bytes, options);
    // QCOMPARE compares doubles fuzzily.
    QCOMPARE(estimate, seconds);
    QCOMPARE(::formatEstimate(estimate), text);
}

void RunEstimateTest::walkCounts_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("moreSources"); // below the root, after it
    QTest::addColumn<QStringList>("linkedSources"); // below the root, given through a link outside it
    QTest::addColumn<qint64>("count");

    // Of the six files only a.jpg and sub/b.JPG count: the extension's case does not matter, and
    // the contents of hidden folders are skipped.
    QTest::newRow("junk and hidden items are not counted")
        << QStringList{QStringLiteral("Thumbs.db"), QStringLiteral("desktop.ini"), QStringLiteral(".hidden"),
                       QStringLiteral(".cache/x.jpg"), QStringLiteral("a.jpg"), QStringLiteral("sub/b.JPG")}
        << QStringList() << QStringList() << qint64(2);
    QStringList mixed;
    for (int i = 0; i < 10; ++i) {
        mixed.append(QStringLiteral("v%1.mp4").arg(i));
        mixed.append(QStringLiteral("notes/t%1.txt").arg(i));
    }
    // Only the kinds the run takes count: "other" is off.
    QTest::newRow("kinds that are off are not counted") << mixed << QStringList() << QStringList() << qint64(10);
    // sub, sub/deep/ and the root again with a trailing slash all lie inside the root.
    QTest::newRow("a source inside another, or given twice, counts once")
        << QStringList{QStringLiteral("a.jpg"), QStringLiteral("sub/b.jpg"), QStringLiteral("sub/deep/c.jpg")}
        << QStringList{QStringLiteral("sub"), QStringLiteral("sub/deep/"), QString()} << QStringList() << qint64(3);
    QTest::newRow("a source given through a link counts once")
        << QStringList{QStringLiteral("a.jpg"), QStringLiteral("sub/b.jpg"), QStringLiteral("sub/deep/c.jpg")}
        << QStringList() << QStringList{QStringLiteral("sub"), QString()} << qint64(3);
}

void RunEstimateTest::walkCounts()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, moreSources);
    QFETCH(QStringList, linkedSources);
    QFETCH(qint64, count);
    QTemporaryDir root;
    QTemporaryDir links;
    QVERIFY(makeFiles(root.path(), files));
    // A link to the last file sits in the root, and the counts show it is not counted as another
    // file.
    QVERIFY(QFile::link(root.filePath(files.last()), root.filePath(QStringLiteral("link.jpg"))));
    Options options;
    options.includeOther = false;
    // Every row also passes a missing source, which adds nothing.
    QStringList sources{root.path(), root.filePath(QStringLiteral("missing"))};
    for (const QString &source : moreSources)
        sources.append(root.path() + QLatin1Char('/') + source);
    for (const QString &source : linkedSources) {
        // The links live in a second temporary folder, outside the root.
        const QString link = links.filePath(QStringLiteral("link%1").arg(sources.size()));
        QVERIFY(QFile::link(root.path() + QLatin1Char('/') + source, link));
        sources.append(link);
    }
    const OrganizerEngine::RunEstimate estimate = computeEstimate(sources, options);
    QCOMPARE(estimate.fileCount, count);
    QCOMPARE(estimate.totalBytes, count); // one byte each
}

void RunEstimateTest::estimateRunsOffTheCallingThread()
{
    QTemporaryDir first;
    QTemporaryDir second;
    for (int i = 0; i < 10; ++i)
        QVERIFY(makeFile(first.path(), QStringLiteral("a%1.jpg").arg(i), 3'000'000));
    QVERIFY(makeFile(second.path(), QStringLiteral("deep/b.mov"), 6'000'000));

    OrganizerEngine engine;
    Options options = withCosts(true, true, true, true, false);
    QFutureWatcher<OrganizerEngine::RunEstimate> watcher;
    QSignalSpy finished(&watcher, &QFutureWatcherBase::finished);
    watcher.setFuture(engine.estimateRun({first.path(), second.path()}, options));
    QVERIFY(finished.wait(10000));
    const OrganizerEngine::RunEstimate estimate = watcher.result();
    // Ten 3 MB files and one 6 MB file in a subfolder make 36 MB.
    QCOMPARE(estimate.fileCount, 11);
    QCOMPARE(estimate.totalBytes, 36'000'000);
    // With all costs in a real run: 11 × 3.65 ms, plus 36 MB / 600 MB/s = 0.06 s.
    QCOMPARE(estimate.estimatedSeconds, 0.00365 * 11 + 0.06);
}

void RunEstimateTest::formatEstimate_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0.0 << "0s";
    QTest::newRow("5") << 5.0 << "5s";
    QTest::newRow("59.9 is cut") << 59.9 << "59s";
    QTest::newRow("60") << 60.0 << "1m 00s";
    QTest::newRow("185") << 185.0 << "3m 05s";
    QTest::newRow("3599") << 3599.0 << "59m 59s";
    // From an hour on, seconds are dropped, so 3600 gives 1h 00m, unlike formatElapsed's 1h 00m
    // 00s.
    QTest::newRow("3600") << 3600.0 << "1h 00m";
    QTest::newRow("3700") << 3700.0 << "1h 01m";
    // 7259 s is 2 h 0 min 59 s, and the 59 seconds are cut, not rounded up into a minute.
    QTest::newRow("7259 drops seconds") << 7259.0 << "2h 00m";
    QTest::newRow("negative keeps its sign") << -5.7 << "-5s";
    // A value with no finite size reads as a dash.
    QTest::newRow("not a number") << std::nan("") << "—";
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "—";
    QTest::newRow("beyond 64 bits is held at 9.2e18") << 1e30 << "2555555555555555h 33m";
}

void RunEstimateTest::formatEstimate()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(::formatEstimate(seconds), text);
}

QTEST_GUILESS_MAIN(RunEstimateTest)
#include "tst_runestimate.moc"
