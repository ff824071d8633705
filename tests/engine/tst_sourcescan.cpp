// The scan of the source folders: exclusions on local and network storage,
// the kind filters, the resume set, links and special files, undecodable
// names, the order of the list and sources that cannot be read.

#include "EngineTestSupport.h"
#include "SourceScan.h"
#include "TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <utility>

using namespace EngineTest;

// Qt Test cases for scanSources and leftOutLines. Each slot builds a small tree in a temporary
// folder, scans it, and checks the files listed, the counts, the sizes and the log lines that come
// back.
class SourceScanTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a slot once for each row that its "_data" slot of the same name adds, and the
    // slot reads that row's columns with QFETCH.
    void exclusions_data();
    void exclusions();
    void sizesIncludeFilesThatTheFiltersDrop();
    void progressEveryFiveHundredFiles();
    void linksAreNotFollowedIntoLoops();
    void linksAndSpecialFilesAreNeverSorted_data();
    void linksAndSpecialFilesAreNeverSorted();
    void undecodableNamesAreLoggedAndCountedAsNotSorted();
    void kindsThatAreOffAreCountedAsLeftOut();
    void leftOutLinesOnePerKind_data();
    void leftOutLinesOnePerKind();
    void eachFolderIsListedInNameOrder_data();
    void eachFolderIsListedInNameOrder();
    void unreadableSourceIsLoggedAndTheOthersScanned();
    void nestedSourcesListEachFileOnce_data();
    void nestedSourcesListEachFileOnce();
};

namespace {

// Holds the scan result together with every line the scan logged, in the order logged, so a test
// can check both.
struct Collected {
    ScanResult result;
    QStringList log;
};

// Sets only the log hook, so progress and excludedFolder keep their defaults. The resume set is
// empty by default, so no file counts as done by an earlier run.
Collected scan(const QStringList &sources, const Options &options, const QSet<QString> &resume = {})
{
    Collected collected;
    ScanHooks hooks;
    // The lambda holds collected by reference. That is fine because scanSources returns before
    // collected is returned by value.
    hooks.log = [&collected](const QString &line) { collected.log.append(line); };
    collected.result = scanSources(sources, options, resume, hooks);
    return collected;
}

// Turns each listed url into a path relative to root and sorts the result, so these comparisons
// ignore the order of listing. eachFolderIsListedInNameOrder checks the order itself instead.
QStringList relativePaths(const ScanResult &result, const QString &root)
{
    QStringList paths;
    for (const TaggedFile &file : result.files)
        paths.append(QDir(root).relativeFilePath(file.url));
    // The default sort is case-sensitive, so capitals come first. That is why
    // "Library.photoslibrary" comes before "eleven.abcdefghijk" and "clip.MP4" before "keep.jpg"
    // in the expected lists.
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

    // In both rows below only clip.MP4 and keep.jpg survive. Extensions in upper or mixed case
    // (.DB, .Lnk, .URL) are dropped like lower-case ones, and folder.jpg is dropped even though it
    // has an image extension.
    const QStringList junk{QStringLiteral("Thumbs.db"), QStringLiteral(".DS_Store"), QStringLiteral("notes.ini"),
                           QStringLiteral("desktop.ini"), QStringLiteral("a.DB"), QStringLiteral("b.Lnk"),
                           QStringLiteral("c.URL"), QStringLiteral("d.tmp"), QStringLiteral("folder.jpg"),
                           QStringLiteral("keep.jpg"), QStringLiteral("clip.MP4")};
    QTest::newRow("local junk names and extensions")
        << false << true << junk << QStringList{QStringLiteral("clip.MP4"), QStringLiteral("keep.jpg")};
    QTest::newRow("network junk names and extensions")
        << true << true << junk << QStringList{QStringLiteral("clip.MP4"), QStringLiteral("keep.jpg")};

    // A folder whose name starts with "." drops everything inside it, and a dotted file drops only
    // itself. This holds on both kinds of storage; includeOther plays no part because every name
    // here is a .jpg.
    const QStringList hidden{QStringLiteral(".hidden/a.jpg"), QStringLiteral("shown/.b.jpg"),
                             QStringLiteral("shown/c.jpg")};
    QTest::newRow("local hidden folder and file") << false << false << hidden
                                                  << QStringList{QStringLiteral("shown/c.jpg")};
    QTest::newRow("network hidden folder and file") << true << false << hidden
                                                    << QStringList{QStringLiteral("shown/c.jpg")};

    // README is kept locally only when includeOther is on. On network storage it is dropped even
    // with includeOther on, because a name without an extension is refused there.
    const QStringList readme{QStringLiteral("README"), QStringLiteral("a.jpg")};
    QTest::newRow("local other off drops README") << false << false << readme << QStringList{QStringLiteral("a.jpg")};
    QTest::newRow("local other on keeps README")
        << false << true << readme << QStringList{QStringLiteral("README"), QStringLiteral("a.jpg")};
    QTest::newRow("network drops a name without extension")
        << true << true << readme << QStringList{QStringLiteral("a.jpg")};

    // On network storage the limit falls between ten and eleven letters of extension, so
    // "photoslibrary" (13 letters) is dropped too. Locally all three names pass.
    const QStringList longExtensions{QStringLiteral("ten.abcdefghij"), QStringLiteral("eleven.abcdefghijk"),
                                     QStringLiteral("Library.photoslibrary")};
    QTest::newRow("network extension of 10 passes, 11 does not")
        << true << true << longExtensions << QStringList{QStringLiteral("ten.abcdefghij")};
    QTest::newRow("local has no extension length rule") << false << true << longExtensions
                                                        << QStringList{QStringLiteral("Library.photoslibrary"),
                                                                       QStringLiteral("eleven.abcdefghijk"),
                                                                       QStringLiteral("ten.abcdefghij")};

    // On network storage the folder Album.pkg is listed as an entry of its own, like a file, as
    // well as its contents; locally only its contents are listed.
    const QStringList bundle{QStringLiteral("Album.pkg/"), QStringLiteral("Album.pkg/in.jpg")};
    QTest::newRow("network lists a folder with an extension and its contents")
        << true << true << bundle << QStringList{QStringLiteral("Album.pkg"), QStringLiteral("Album.pkg/in.jpg")};
    QTest::newRow("local lists only the folder's contents")
        << false << true << bundle << QStringList{QStringLiteral("Album.pkg/in.jpg")};

    // With includeOther off, .jpg, .mov and .heic files are still listed at every depth, from the
    // root down to a/b/c/d.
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
    // Every listed file carries the root it was found under as its sourceRoot.
    for (const TaggedFile &file : collected.result.files)
        QCOMPARE(file.sourceRoot, root.path());
    // Dropping a file by name, by kind or for being hidden logs nothing in any of these rows.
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
    // The resume set takes absolute paths; done.jpg is left out of the listed files but keeps its
    // size.
    const Collected collected = scan({root.path()}, options, {done});

    QCOMPARE(relativePaths(collected.result, root.path()), QStringList{QStringLiteral("a.jpg")});
    const QHash<QString, qint64> &sizes = collected.result.sizes;
    // Four entries: a.jpg, b.txt, c.mov and done.jpg. Thumbs.db is junk and gets no size.
    QCOMPARE(sizes.size(), 4);
    QCOMPARE(sizes.value(root.filePath(QStringLiteral("b.txt"))), 20);
    QCOMPARE(sizes.value(root.filePath(QStringLiteral("c.mov"))), 30);
    QCOMPARE(sizes.value(done), 40);
    // The counts cover only listed files, so b.txt and c.mov add nothing even though they have
    // sizes.
    QCOMPARE(collected.result.counts.images, 1);
    QCOMPARE(collected.result.counts.videos, 0);
    QCOMPARE(collected.result.counts.other, 0);
}

void SourceScanTest::progressEveryFiveHundredFiles()
{
    QTemporaryDir root;
    // 1000 empty files spread over seven folders d0 to d6, so the running count carries across
    // folders.
    for (int i = 0; i < 1000; ++i)
        QVERIFY(makeFile(root.path(), QStringLiteral("d%1/img%2.jpg").arg(i % 7).arg(i), 0));
    QList<qsizetype> reported;
    ScanHooks hooks;
    hooks.progress = [&reported](qsizetype count) { reported.append(count); };
    const ScanResult result = scanSources({root.path()}, Options{}, {}, hooks);
    QCOMPARE(result.files.size(), 1000);
    // The hook gets the running count at each multiple of 500; for 1000 files that gives exactly
    // 500 and 1000.
    QCOMPARE(reported, (QList<qsizetype>{500, 1000}));
}

void SourceScanTest::linksAreNotFollowedIntoLoops()
{
    QTemporaryDir root;
    QVERIFY(makeFile(root.path(), QStringLiteral("album/a.jpg")));
    // album/loop points back to the root and album/self points to album, so following either would
    // make the walk endless; linked.jpg points to a file inside the tree.
    QVERIFY(QFile::link(root.path(), root.filePath(QStringLiteral("album/loop"))));
    QVERIFY(QFile::link(root.filePath(QStringLiteral("album")), root.filePath(QStringLiteral("album/self"))));
    QVERIFY(QFile::link(root.filePath(QStringLiteral("album/a.jpg")), root.filePath(QStringLiteral("linked.jpg"))));

    const Collected local = scan({root.path()}, Options{});
    // None of the three links is listed, so a.jpg appears once and the walk ends.
    QCOMPARE(relativePaths(local.result, root.path()), QStringList{QStringLiteral("album/a.jpg")});

    // Network storage lists no link either.
    Options network;
    network.storageIsNetwork = true;
    const Collected remote = scan({root.path()}, network);
    QCOMPARE(relativePaths(remote.result, root.path()), QStringList{QStringLiteral("album/a.jpg")});
}

void SourceScanTest::linksAndSpecialFilesAreNeverSorted_data()
{
    QTest::addColumn<bool>("network");
    QTest::newRow("local storage") << false;
    QTest::newRow("network storage") << true;
}

void SourceScanTest::linksAndSpecialFilesAreNeverSorted()
{
    QFETCH(bool, network);
    QTemporaryDir root;
    QTemporaryDir outside;
    QVERIFY(makeFile(root.path(), QStringLiteral("good.jpg")));
    QVERIFY(makeFile(outside.path(), QStringLiteral("secret.txt")));
    QVERIFY(makeFile(outside.path(), QStringLiteral("album/b.jpg")));
    // A link to a file outside every source, named as a photo; a link to a
    // folder outside; a named pipe and a socket named as photos.
    QVERIFY(QFile::link(outside.filePath(QStringLiteral("secret.txt")), root.filePath(QStringLiteral("passwd.jpg"))));
    // Named .jpg, this link to a folder would be listed as a photo if links were followed.
    QVERIFY(QFile::link(outside.filePath(QStringLiteral("album")), root.filePath(QStringLiteral("album.jpg"))));
    QVERIFY(QDir(root.path()).mkdir(QStringLiteral("sub")));
    // The pipe goes in a subfolder so its log line shows the relative path sub/fifo.jpg.
    QVERIFY(::mkfifo(QFile::encodeName(root.filePath(QStringLiteral("sub/fifo.jpg"))).constData(), 0644) == 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(sock >= 0);
    // A socket file exists only after bind. The zeroed address supplies the ending zero of
    // sun_path, which is why the path must be shorter than the array.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray sockPath = QFile::encodeName(root.filePath(QStringLiteral("sock.jpg")));
    QVERIFY(sockPath.size() < qsizetype(sizeof(address.sun_path)));
    std::memcpy(address.sun_path, sockPath.constData(), size_t(sockPath.size()));
    // Closing the descriptor leaves the socket file in place for the scan to meet.
    QVERIFY(::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0);
    ::close(sock);
    // Links and special files that are junk or hidden stay unsaid.
    QVERIFY(QFile::link(outside.filePath(QStringLiteral("secret.txt")), root.filePath(QStringLiteral("Thumbs.db"))));
    QVERIFY(QFile::link(outside.filePath(QStringLiteral("secret.txt")), root.filePath(QStringLiteral(".hidden.jpg"))));

    Options options;
    options.storageIsNetwork = network;
    const Collected collected = scan({root.path()}, options);
    QCOMPARE(relativePaths(collected.result, root.path()), QStringList{QStringLiteral("good.jpg")});
    // Four, not six: the links named Thumbs.db and .hidden.jpg are dropped silently and not
    // counted.
    QCOMPARE(collected.result.notSorted, 4);
    QCOMPARE(collected.result.counts.images, 1);
    QStringList log = collected.log;
    // The log is sorted before comparing because the scan's order of these lines is not checked
    // here. After sorting, "named pipe" comes before "socket" and "socket" before "symbolic link".
    log.sort();
    QCOMPARE(log.replaceInStrings(root.path() + QLatin1Char('/'), QString()),
             (QStringList{QStringLiteral("⏭ Not sorted (named pipe): sub/fifo.jpg"),
                          QStringLiteral("⏭ Not sorted (socket): sock.jpg"),
                          QStringLiteral("⏭ Not sorted (symbolic link): album.jpg"),
                          QStringLiteral("⏭ Not sorted (symbolic link): passwd.jpg")}));
}

void SourceScanTest::undecodableNamesAreLoggedAndCountedAsNotSorted()
{
    RawNamesTemporaryDir root;
    const QByteArray base = QFile::encodeName(root.path());
    // Raw byte names are made with POSIX calls because a QString cannot carry bytes that are not
    // valid UTF-8.
    const auto touch = [](const QByteArray &path) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    };
    // The literal is split so that the "1" is not read as part of the hex escape \xff.
    QVERIFY(touch(base + "/IMG\xff" "1.jpg"));
    QVERIFY(::mkdir((base + "/sub\xfe").constData(), 0755) == 0);
    QVERIFY(touch(base + "/sub\xfe/inside.jpg"));
    // Every file below the folder stays behind with it and counts.
    QVERIFY(::mkdir((base + "/sub\xfe/deeper").constData(), 0755) == 0);
    // The files below sub\xfe that count are inside.jpg and deeper/b\xe9.jpg, so the folder's line
    // says 2 files; .hidden.jpg is not counted.
    QVERIFY(touch(base + "/sub\xfe/deeper/b\xe9.jpg"));
    QVERIFY(touch(base + "/sub\xfe/.hidden.jpg"));
    const QString unicode = QStringLiteral("Ünïcödé 写真.jpg");
    QVERIFY(makeFile(root.path(), unicode));

    const Collected collected = scan({root.path()}, Options{});
    QCOMPARE(relativePaths(collected.result, root.path()), QStringList{unicode});
    // The valid Unicode name is listed, and its url names a file that exists, so decoding the name
    // and turning it back into a path gives the same file.
    QVERIFY(QFile::exists(collected.result.files.first().url));
    // Three: the file IMG\xff1.jpg plus the two counted files below sub\xfe. The log writes each
    // bad byte as an upper-case \x escape.
    QCOMPARE(collected.result.notSorted, 3);
    QStringList log = collected.log;
    log.sort();
    QCOMPARE(log, (QStringList{
                      QStringLiteral("⏭ Not sorted (folder name is not valid UTF-8): ") + root.path()
                          + QStringLiteral("/sub\\xFE (2 files)"),
                      QStringLiteral("⏭ Not sorted (name is not valid UTF-8): ") + root.path() + QStringLiteral("/IMG\\xFF1.jpg"),
                  }));
}

void SourceScanTest::kindsThatAreOffAreCountedAsLeftOut()
{
    QTemporaryDir root;
    QVERIFY(makeFiles(root.path(), {QStringLiteral("a.jpg"), QStringLiteral("b.mov"), QStringLiteral("c.mp4"),
                                    QStringLiteral("d/e.mts"), QStringLiteral("notes.txt"), QStringLiteral("Thumbs.db"),
                                    QStringLiteral("done.mov")}));
    Options options;
    options.includeVideos = false;
    options.includeOther = false;
    // A file done by an earlier run is not left out by kind.
    const Collected collected = scan({root.path()}, options, {root.filePath(QStringLiteral("done.mov"))});
    QCOMPARE(relativePaths(collected.result, root.path()), QStringList{QStringLiteral("a.jpg")});
    QCOMPARE(collected.result.leftOut.images, 0);
    QCOMPARE(collected.result.leftOut.videos, 3);
    QCOMPARE(collected.result.leftOut.other, 1);
    // Left out by kind is counted apart from not sorted, which stays at zero.
    QCOMPARE(collected.result.notSorted, 0);
}

void SourceScanTest::leftOutLinesOnePerKind_data()
{
    QTest::addColumn<qint64>("images");
    QTest::addColumn<qint64>("videos");
    QTest::addColumn<qint64>("other");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("nothing left out") << qint64(0) << qint64(0) << qint64(0) << QStringList{};
    QTest::newRow("videos") << qint64(0) << qint64(11) << qint64(0)
                            << QStringList{QStringLiteral("⏭ 11 files not sorted: videos are off")};
    QTest::newRow("one of each")
        << qint64(1) << qint64(1) << qint64(1)
        << QStringList{QStringLiteral("⏭ 1 file not sorted: images are off"),
                       QStringLiteral("⏭ 1 file not sorted: videos are off"),
                       QStringLiteral("⏭ 1 file not sorted: other files are off")};
}

void SourceScanTest::leftOutLinesOnePerKind()
{
    QFETCH(qint64, images);
    QFETCH(qint64, videos);
    QFETCH(qint64, other);
    QFETCH(QStringList, lines);
    // One line per kind that is not zero, in the order images, videos, other, with "file" for one
    // and "files" otherwise.
    QCOMPARE(leftOutLines(MediaBreakdown{images, videos, other}), lines);
}

void SourceScanTest::eachFolderIsListedInNameOrder_data()
{
    QTest::addColumn<bool>("network");
    QTest::newRow("local storage") << false;
    QTest::newRow("network storage") << true;
}

void SourceScanTest::eachFolderIsListedInNameOrder()
{
    // Each folder's entries are compared by name bytes, and a subfolder's files come in its place.
    // In the root, "a" is a prefix of "a.jpg", so it sorts first and a's files come before a.jpg,
    // even though as whole paths "a." sorts before "a/". In the same way, inside a the folder "z"
    // comes before "zz.jpg". The order is bytewise, not numeric, so IMG_10 follows IMG_02.
    QFETCH(bool, network);
    // Byte order of the names: capitals before small letters, "é" after
    // both; a folder's files right after the folder, before the names that
    // sort after it.
    const QStringList ordered{QStringLiteral("B.jpg"),      QStringLiteral("IMG_01.jpg"), QStringLiteral("IMG_02.jpg"),
                              QStringLiteral("IMG_10.jpg"), QStringLiteral("a/IMG_03.jpg"),
                              QStringLiteral("a/z/c.jpg"),  QStringLiteral("a/zz.jpg"),   QStringLiteral("a.jpg"),
                              QStringLiteral("b.jpg"),      QStringLiteral("img_04.jpg"), QStringLiteral("é.jpg")};
    // Made in a scrambled order, so that neither the order of making nor
    // its reverse is the order wanted.
    QStringList made = ordered;
    std::swap(made[0], made[5]);
    std::swap(made[2], made[9]);
    std::swap(made[3], made[7]);
    QTemporaryDir root;
    QVERIFY(makeFiles(root.path(), made));
    Options options;
    options.storageIsNetwork = network;
    // Three scans in a row check that the order is the same each time and does not depend on a
    // single read of the folder.
    for (int i = 0; i < 3; ++i) {
        const ScanResult result = scanSources({root.path()}, options, {});
        QStringList listed;
        for (const TaggedFile &file : result.files)
            listed.append(QDir(root.path()).relativeFilePath(file.url));
        QCOMPARE(listed, ordered);
    }
}

void SourceScanTest::unreadableSourceIsLoggedAndTheOthersScanned()
{
    QTemporaryDir root;
    QVERIFY(makeFile(root.path(), QStringLiteral("good/a.jpg")));
    QVERIFY(makeFile(root.path(), QStringLiteral("plain.jpg")));
    const QString good = root.filePath(QStringLiteral("good"));
    const QString missing = root.filePath(QStringLiteral("missing"));
    const QString file = root.filePath(QStringLiteral("plain.jpg"));

    // A missing path and a plain file given as sources each log a failure, in the order given, and
    // the good folder between them is still scanned.
    const Collected collected = scan({missing, good, file}, Options{});
    // A file given directly as a source is not listed, so only good/a.jpg comes back.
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
    // Every file a's walk lists. z.jpg is never among them because the walk does not enter
    // .hidden.
    const QStringList outerWalk{w, QStringLiteral("a/sub/y.jpg <- a"), x};
    QTest::newRow("inner after outer") << QStringList{"a", "a/sub"} << QString() << outerWalk
                                       << QStringList{"⏭ Already scanned with source a: a/sub"};
    // The source scanned first claims each file: a/sub lists y.jpg under itself, and a then skips
    // a/sub with a different line. The trailing "/" in "a/sub/" does not appear in the line.
    QTest::newRow("inner before outer")
        << QStringList{"a/sub/", "a"} << QString() << QStringList{w, QStringLiteral("a/sub/y.jpg <- a/sub"), x}
        << QStringList{"⏭ Already scanned as a source: a/sub"};
    QTest::newRow("one folder twice") << QStringList{"a", "a/"} << QString() << outerWalk
                                      << QStringList{"⏭ Already scanned with source a: a"};
    // The link is resolved to a/sub, which is recognized as inside a.
    QTest::newRow("inner through a link") << QStringList{"a", "link"} << QString() << outerWalk
                                          << QStringList{"⏭ Already scanned with source a: link"};
    // Files are listed under the link's own path, and the real folder is then skipped.
    QTest::newRow("one folder through a link") << QStringList{"link", "a/sub"} << QString()
                                               << QStringList{QStringLiteral("link/y.jpg <- link")}
                                               << QStringList{"⏭ Already scanned with source link: a/sub"};
    // Folders the outer walk never enters keep their own scan.
    QTest::newRow("inner below a hidden folder")
        << QStringList{"a", "a/.hidden/sub"} << QString()
        << (QStringList(outerWalk) << QStringLiteral("a/.hidden/sub/z.jpg <- a/.hidden/sub")) << QStringList{};
    // The destination is skipped by a's walk and logged, yet a source inside it is still scanned
    // on its own and claims w.jpg.
    QTest::newRow("inner in the destination")
        << QStringList{"a", "a/Sorted/in"} << QStringLiteral("a/Sorted")
        << QStringList{QStringLiteral("a/Sorted/in/w.jpg <- a/Sorted/in"), QStringLiteral("a/sub/y.jpg <- a"), x}
        << QStringList{"⏭ Not scanning the destination inside a source: a/Sorted"};
    // Sources that do not overlap each scan their own files and log nothing.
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
    // An empty destination column means the row sets no excluded folder.
    if (!destination.isEmpty())
        hooks.excludedFolder = root.filePath(destination);
    const ScanResult result = scanSources(paths, Options{}, {}, hooks);

    QStringList listed;
    for (const TaggedFile &file : result.files)
        listed.append(QDir(root.path()).relativeFilePath(file.url) + QStringLiteral(" <- ")
                      + QDir(root.path()).relativeFilePath(file.sourceRoot));
    // Both lists are sorted because this test checks which source claimed each file, not the order
    // of listing.
    listed.sort();
    expected.sort();
    QCOMPARE(listed, expected);
    // Paths in the lines relative to the tree.
    QCOMPARE(log.replaceInStrings(root.path() + QLatin1Char('/'), QString()), lines);
}

// Gives the test a main function with a QCoreApplication. The moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(SourceScanTest)
#include "tst_sourcescan.moc"
