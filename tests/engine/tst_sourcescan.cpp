// The scan of the source folders: exclusions on local and network storage,
// the kind filters, the resume set, links, undecodable names and sources that
// cannot be read.

#include "EngineTestSupport.h"
#include "SourceScan.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace EngineTest;

class SourceScanTest : public QObject
{
    Q_OBJECT

private slots:
    void exclusions_data();
    void exclusions();
    void sizesIncludeFilesThatTheFiltersDrop();
    void progressEveryFiveHundredFiles();
    void linksAreNotFollowedIntoLoops();
    void undecodableNamesAreLoggedAndPassedOver();
    void unreadableSourceIsLoggedAndTheOthersScanned();
    void nestedSourcesListEachFileOnce_data();
    void nestedSourcesListEachFileOnce();
};

namespace {

struct Collected {
    ScanResult result;
    QStringList log;
};

Collected scan(const QStringList &sources, const Options &options, const QSet<QString> &resume = {})
{
    Collected collected;
    ScanHooks hooks;
    hooks.log = [&collected](const QString &line) { collected.log.append(line); };
    collected.result = scanSources(sources, options, resume, hooks);
    return collected;
}

QStringList relativePaths(const ScanResult &result, const QString &root)
{
    QStringList paths;
    for (const TaggedFile &file : result.files)
        paths.append(QDir(root).relativeFilePath(file.url));
    paths.sort();
    return paths;
}

} // namespace

void SourceScanTest::exclusions_data()
{
    QTest::addColumn<bool>("network");
    QTest::addColumn<bool>("includeOther");
    QTest::addColumn<QStringList>("files"); // a trailing "/" makes a folder
    QTest::addColumn<QStringList>("expected");

    const QStringList junk{QStringLiteral("Thumbs.db"), QStringLiteral(".DS_Store"), QStringLiteral("notes.ini"),
                           QStringLiteral("desktop.ini"), QStringLiteral("a.DB"), QStringLiteral("b.Lnk"),
                           QStringLiteral("c.URL"), QStringLiteral("d.tmp"), QStringLiteral("folder.jpg"),
                           QStringLiteral("keep.jpg"), QStringLiteral("clip.MP4")};
    QTest::newRow("local junk names and extensions")
        << false << true << junk << QStringList{QStringLiteral("clip.MP4"), QStringLiteral("keep.jpg")};
    QTest::newRow("network junk names and extensions")
        << true << true << junk << QStringList{QStringLiteral("clip.MP4"), QStringLiteral("keep.jpg")};

    const QStringList hidden{QStringLiteral(".hidden/a.jpg"), QStringLiteral("shown/.b.jpg"),
                             QStringLiteral("shown/c.jpg")};
    QTest::newRow("local hidden folder and file") << false << false << hidden
                                                  << QStringList{QStringLiteral("shown/c.jpg")};
    QTest::newRow("network hidden folder and file") << true << false << hidden
                                                    << QStringList{QStringLiteral("shown/c.jpg")};

    const QStringList readme{QStringLiteral("README"), QStringLiteral("a.jpg")};
    QTest::newRow("local other off drops README") << false << false << readme << QStringList{QStringLiteral("a.jpg")};
    QTest::newRow("local other on keeps README")
        << false << true << readme << QStringList{QStringLiteral("README"), QStringLiteral("a.jpg")};
    QTest::newRow("network drops a name without extension")
        << true << true << readme << QStringList{QStringLiteral("a.jpg")};

    const QStringList longExtensions{QStringLiteral("ten.abcdefghij"), QStringLiteral("eleven.abcdefghijk"),
                                     QStringLiteral("Library.photoslibrary")};
    QTest::newRow("network extension of 10 passes, 11 does not")
        << true << true << longExtensions << QStringList{QStringLiteral("ten.abcdefghij")};
    QTest::newRow("local has no extension length rule") << false << true << longExtensions
                                                        << QStringList{QStringLiteral("Library.photoslibrary"),
                                                                       QStringLiteral("eleven.abcdefghijk"),
                                                                       QStringLiteral("ten.abcdefghij")};

    const QStringList bundle{QStringLiteral("Album.pkg/"), QStringLiteral("Album.pkg/in.jpg")};
    QTest::newRow("network lists a folder with an extension and its contents")
        << true << true << bundle << QStringList{QStringLiteral("Album.pkg"), QStringLiteral("Album.pkg/in.jpg")};
    QTest::newRow("local lists only the folder's contents")
        << false << true << bundle << QStringList{QStringLiteral("Album.pkg/in.jpg")};

    const QStringList deep{QStringLiteral("a/b/c/d/e.jpg"), QStringLiteral("a/f.mov"), QStringLiteral("g.heic")};
    QTest::newRow("every depth") << false << false << deep
                                 << QStringList{QStringLiteral("a/b/c/d/e.jpg"), QStringLiteral("a/f.mov"),
                                                QStringLiteral("g.heic")};
}

void SourceScanTest::exclusions()
{
    QFETCH(bool, network);
    QFETCH(bool, includeOther);
    QFETCH(QStringList, files);
    QFETCH(QStringList, expected);

    QTemporaryDir root;
    QVERIFY(makeFiles(root.path(), files));
    Options options;
    options.storageIsNetwork = network;
    options.includeOther = includeOther;
    const Collected collected = scan({root.path()}, options);
    QCOMPARE(relativePaths(collected.result, root.path()), expected);
    for (const TaggedFile &file : collected.result.files)
        QCOMPARE(file.sourceRoot, root.path());
    QVERIFY(collected.log.isEmpty());
}

void SourceScanTest::sizesIncludeFilesThatTheFiltersDrop()
{
    QTemporaryDir root;
    QVERIFY(makeFile(root.path(), QStringLiteral("a.jpg"), 10));
    QVERIFY(makeFile(root.path(), QStringLiteral("b.txt"), 20));
    QVERIFY(makeFile(root.path(), QStringLiteral("c.mov"), 30));
    QVERIFY(makeFile(root.path(), QStringLiteral("done.jpg"), 40));
    QVERIFY(makeFile(root.path(), QStringLiteral("Thumbs.db"), 50));
    Options options;
    options.includeVideos = false;
    const QString done = root.filePath(QStringLiteral("done.jpg"));
    const Collected collected = scan({root.path()}, options, {done});

    QCOMPARE(relativePaths(collected.result, root.path()), QStringList{QStringLiteral("a.jpg")});
    const QHash<QString, qint64> &sizes = collected.result.sizes;
    QCOMPARE(sizes.size(), 4);
    QCOMPARE(sizes.value(root.filePath(QStringLiteral("b.txt"))), 20);
    QCOMPARE(sizes.value(root.filePath(QStringLiteral("c.mov"))), 30);
    QCOMPARE(sizes.value(done), 40);
    QCOMPARE(collected.result.counts.images, 1);
    QCOMPARE(collected.result.counts.videos, 0);
    QCOMPARE(collected.result.counts.other, 0);
}

void SourceScanTest::progressEveryFiveHundredFiles()
{
    QTemporaryDir root;
    for (int i = 0; i < 1000; ++i)
        QVERIFY(makeFile(root.path(), QStringLiteral("d%1/img%2.jpg").arg(i % 7).arg(i), 0));
    QList<qsizetype> reported;
    ScanHooks hooks;
    hooks.progress = [&reported](qsizetype count) { reported.append(count); };
    const ScanResult result = scanSources({root.path()}, Options{}, {}, hooks);
    QCOMPARE(result.files.size(), 1000);
    QCOMPARE(reported, (QList<qsizetype>{500, 1000}));
}

void SourceScanTest::linksAreNotFollowedIntoLoops()
{
    QTemporaryDir root;
    QVERIFY(makeFile(root.path(), QStringLiteral("album/a.jpg")));
    QVERIFY(QFile::link(root.path(), root.filePath(QStringLiteral("album/loop"))));
    QVERIFY(QFile::link(root.filePath(QStringLiteral("album")), root.filePath(QStringLiteral("album/self"))));
    QVERIFY(QFile::link(root.filePath(QStringLiteral("album/a.jpg")), root.filePath(QStringLiteral("linked.jpg"))));

    const Collected local = scan({root.path()}, Options{});
    QCOMPARE(relativePaths(local.result, root.path()), QStringList{QStringLiteral("album/a.jpg")});

    Options network;
    network.storageIsNetwork = true;
    const Collected remote = scan({root.path()}, network);
    // Network storage makes no regular-file test: the link is listed, once.
    QCOMPARE(relativePaths(remote.result, root.path()),
             (QStringList{QStringLiteral("album/a.jpg"), QStringLiteral("linked.jpg")}));
}

void SourceScanTest::undecodableNamesAreLoggedAndPassedOver()
{
    QTemporaryDir root;
    const QByteArray base = QFile::encodeName(root.path());
    const auto touch = [](const QByteArray &path) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    };
    QVERIFY(touch(base + "/IMG\xff" "1.jpg"));
    QVERIFY(::mkdir((base + "/sub\xfe").constData(), 0755) == 0);
    QVERIFY(touch(base + "/sub\xfe/inside.jpg"));
    const QString unicode = QStringLiteral("Ünïcödé 写真.jpg");
    QVERIFY(makeFile(root.path(), unicode));

    const Collected collected = scan({root.path()}, Options{});
    QCOMPARE(relativePaths(collected.result, root.path()), QStringList{unicode});
    QVERIFY(QFile::exists(collected.result.files.first().url));
    QStringList log = collected.log;
    log.sort();
    QCOMPARE(log, (QStringList{
                      QStringLiteral("⚠ Skipped (name is not valid UTF-8): ") + root.path() + QStringLiteral("/IMG\\xFF1.jpg"),
                      QStringLiteral("⚠ Skipped (name is not valid UTF-8): ") + root.path() + QStringLiteral("/sub\\xFE"),
                  }));
}

void SourceScanTest::unreadableSourceIsLoggedAndTheOthersScanned()
{
    QTemporaryDir root;
    QVERIFY(makeFile(root.path(), QStringLiteral("good/a.jpg")));
    QVERIFY(makeFile(root.path(), QStringLiteral("plain.jpg")));
    const QString good = root.filePath(QStringLiteral("good"));
    const QString missing = root.filePath(QStringLiteral("missing"));
    const QString file = root.filePath(QStringLiteral("plain.jpg"));

    const Collected collected = scan({missing, good, file}, Options{});
    QCOMPARE(collected.result.files.size(), 1);
    QCOMPARE(collected.result.files.first().url, good + QStringLiteral("/a.jpg"));
    QCOMPARE(collected.log, (QStringList{QStringLiteral("Failed to enumerate source: ") + missing,
                                         QStringLiteral("Failed to enumerate source: ") + file}));
}

void SourceScanTest::nestedSourcesListEachFileOnce_data()
{
    // Sources and the destination relative to the tree; "link" is a link to
    // "a/sub". Expected: each listed file with the source it was listed
    // under, and the lines of what was not scanned again.
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("lines");

    const QString x = QStringLiteral("a/x.jpg <- a");
    const QString w = QStringLiteral("a/Sorted/in/w.jpg <- a");
    const QStringList outerWalk{w, QStringLiteral("a/sub/y.jpg <- a"), x};
    QTest::newRow("inner after outer") << QStringList{"a", "a/sub"} << QString() << outerWalk
                                       << QStringList{"⏭ Already scanned with source a: a/sub"};
    QTest::newRow("inner before outer")
        << QStringList{"a/sub/", "a"} << QString() << QStringList{w, QStringLiteral("a/sub/y.jpg <- a/sub"), x}
        << QStringList{"⏭ Already scanned as a source: a/sub"};
    QTest::newRow("one folder twice") << QStringList{"a", "a/"} << QString() << outerWalk
                                      << QStringList{"⏭ Already scanned with source a: a"};
    QTest::newRow("inner through a link") << QStringList{"a", "link"} << QString() << outerWalk
                                          << QStringList{"⏭ Already scanned with source a: link"};
    QTest::newRow("one folder through a link") << QStringList{"link", "a/sub"} << QString()
                                               << QStringList{QStringLiteral("link/y.jpg <- link")}
                                               << QStringList{"⏭ Already scanned with source link: a/sub"};
    // Folders the outer walk never enters keep their own scan.
    QTest::newRow("inner below a hidden folder")
        << QStringList{"a", "a/.hidden/sub"} << QString()
        << (QStringList(outerWalk) << QStringLiteral("a/.hidden/sub/z.jpg <- a/.hidden/sub")) << QStringList{};
    QTest::newRow("inner in the destination")
        << QStringList{"a", "a/Sorted/in"} << QStringLiteral("a/Sorted")
        << QStringList{QStringLiteral("a/Sorted/in/w.jpg <- a/Sorted/in"), QStringLiteral("a/sub/y.jpg <- a"), x}
        << QStringList{"⏭ Not scanning the destination inside a source: a/Sorted"};
    QTest::newRow("side by side") << QStringList{"a/sub", "a/Sorted"} << QString()
                                  << QStringList{QStringLiteral("a/Sorted/in/w.jpg <- a/Sorted"),
                                                 QStringLiteral("a/sub/y.jpg <- a/sub")}
                                  << QStringList{};
}

void SourceScanTest::nestedSourcesListEachFileOnce()
{
    QFETCH(QStringList, sources);
    QFETCH(QString, destination);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, lines);

    QTemporaryDir root;
    QVERIFY(makeFiles(root.path(), {QStringLiteral("a/x.jpg"), QStringLiteral("a/sub/y.jpg"),
                                    QStringLiteral("a/.hidden/sub/z.jpg"), QStringLiteral("a/Sorted/in/w.jpg")}));
    QVERIFY(QFile::link(root.filePath(QStringLiteral("a/sub")), root.filePath(QStringLiteral("link"))));
    QStringList paths;
    for (const QString &source : sources)
        paths.append(root.filePath(source));

    QStringList log;
    ScanHooks hooks;
    hooks.log = [&log](const QString &line) { log.append(line); };
    if (!destination.isEmpty())
        hooks.excludedFolder = root.filePath(destination);
    const ScanResult result = scanSources(paths, Options{}, {}, hooks);

    QStringList listed;
    for (const TaggedFile &file : result.files)
        listed.append(QDir(root.path()).relativeFilePath(file.url) + QStringLiteral(" <- ")
                      + QDir(root.path()).relativeFilePath(file.sourceRoot));
    listed.sort();
    expected.sort();
    QCOMPARE(listed, expected);
    // Paths in the lines relative to the tree.
    QCOMPARE(log.replaceInStrings(root.path() + QLatin1Char('/'), QString()), lines);
}

QTEST_GUILESS_MAIN(SourceScanTest)
#include "tst_sourcescan.moc"
