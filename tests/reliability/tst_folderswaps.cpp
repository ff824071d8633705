// A run while someone who can write in its source and destination swaps a
// folder on the run's way for a link to a private folder, over and over, on
// another thread: the private folder holds files under the same names. Not
// one file there may be removed, changed or created, and not one photo may be
// lost, however the swaps fall between the run's checks and its acts.

#include "TestFiles.h"
#include "../engine/EngineTestSupport.h"

#include "FileName.h"
#include "FileOperations.h"
#include "OrganizerEngine.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <fcntl.h>

class FolderSwapTest : public QObject
{
    Q_OBJECT

private slots:
    void runWhileFoldersAreSwappedForLinks_data();
    void runWhileFoldersAreSwappedForLinks();
};

namespace {

constexpr int photoCount = 1000;

QString photoName(int index)
{
    return QStringLiteral("IMG_20200115_10%1%2.jpg")
        .arg(index / 60, 2, 10, QLatin1Char('0'))
        .arg(index % 60, 2, 10, QLatin1Char('0'));
}

// Relative path -> SHA-256 of every file below `folder` (links not followed,
// hidden files included).
QMap<QString, QByteArray> digestListing(const QString &folder)
{
    QMap<QString, QByteArray> listing;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileInfo().isSymLink())
            continue;
        listing.insert(path.mid(folder.size() + 1),
                       QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256));
    }
    return listing;
}

// Starts the swaps when the run creates its first file, its journal (the
// scan has listed the files through real folders by then), or, with
// `scanFolder` set, when the scan opens that folder; holds that step back
// until the folders were swapped at least once.
class StartSwaps : public FileOperations
{
public:
    std::atomic<bool> go{false};
    std::atomic<int> *swaps = nullptr;
    QString scanFolder;

    int createExclusive(const QString &path, mode_t mode, int &fd) override
    {
        if (scanFolder.isEmpty())
            start();
        return FileOperations::createExclusive(path, mode, fd);
    }
    int openFolder(const QString &path, int &fd) override
    {
        if (!scanFolder.isEmpty() && path == scanFolder)
            start();
        return FileOperations::openFolder(path, fd);
    }

private:
    void start()
    {
        if (go.exchange(true))
            return;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (swaps->load() < 1 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

} // namespace

void FolderSwapTest::runWhileFoldersAreSwappedForLinks_data()
{
    QTest::addColumn<bool>("move");
    // The swaps begin as the scan starts, and the destination folder itself
    // is swapped too: the scan lists, and the journal is created in, only
    // the folders the run opened.
    QTest::addColumn<bool>("fromScan");
    QTest::newRow("move") << true << false;
    QTest::newRow("copy") << false << false;
    QTest::newRow("move, from the scan on, the destination too") << true << true;
    QTest::newRow("copy, from the scan on, the destination too") << false << true;
}

void FolderSwapTest::runWhileFoldersAreSwappedForLinks()
{
    QFETCH(bool, move);
    QFETCH(bool, fromScan);
    QTemporaryDir base;
    const QString in = base.filePath(QStringLiteral("inbox"));
    const QString dest = base.filePath(QStringLiteral("library"));
    const QString outside = base.filePath(QStringLiteral("private"));
    // The folders that get swapped: the photos' source folder and the
    // destination folder they are sorted into (and the destination).
    QStringList swapped{in + QStringLiteral("/sub"), dest + QStringLiteral("/2020/01/sub")};
    QSet<QByteArray> photos;
    for (int i = 0; i < photoCount; ++i) {
        const QByteArray bytes = distinctPhotoBytes(QStringLiteral("shared %1").arg(i), 600);
        QVERIFY(writeFile(swapped.first() + QLatin1Char('/') + photoName(i), bytes));
        QVERIFY(writeFile(outside + QLatin1Char('/') + photoName(i),
                          distinctPhotoBytes(QStringLiteral("private %1").arg(i), 600)));
        photos.insert(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
    }
    QVERIFY(QDir().mkpath(swapped.last()));
    if (fromScan)
        swapped.append(dest);
    for (const QString &folder : swapped)
        QVERIFY(QFile::link(outside, folder + QStringLiteral("-link")));
    const QMap<QString, QByteArray> outsideBefore = digestListing(outside);

    Options options = EngineTest::copyOptions();
    options.moveOriginalsWhenReliable = move;
    options.namingStyle = NamingStyle::original;
    options.computeHashForDuplicates = false;

    std::atomic<int> swaps{0};
    std::atomic<bool> stop{false};
    StartSwaps operations;
    operations.swaps = &swaps;
    if (fromScan)
        operations.scanFolder = in;
    std::thread swapper([&] {
        while (!operations.go.load() && !stop.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        while (!stop.load()) {
            for (const QString &folder : swapped) {
                if (::renameat2(AT_FDCWD, QFile::encodeName(folder).constData(), AT_FDCWD,
                                QFile::encodeName(folder + QStringLiteral("-link")).constData(), RENAME_EXCHANGE)
                    == 0)
                    ++swaps;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    OrganizerEngine engine;
    bool ended = false;
    {
        ScopedFileOperations installed(operations);
        ended = EngineTest::runToEnd(engine, {in}, dest, options, 120000);
    }
    stop.store(true);
    swapper.join();
    QVERIFY(ended);
    QVERIFY(swaps.load() > 0);

    // Nothing outside the source and the destination was removed, changed
    // or created.
    QCOMPARE(digestListing(outside), outsideBefore);
    // Every photo is still there, in its source folder (under whichever name
    // the swaps left it) or sorted into the destination, and no temporary
    // copy was left behind.
    const QMap<QString, QByteArray> inside = digestListing(in);
    // The destination lives on under the link's old name when the swaps
    // left it there.
    const QString library = QFileInfo(dest).isSymLink() ? dest + QStringLiteral("-link") : dest;
    const QMap<QString, QByteArray> sorted = digestListing(library);
    QSet<QByteArray> found;
    for (const QMap<QString, QByteArray> *listing : {&inside, &sorted}) {
        for (auto it = listing->cbegin(); it != listing->cend(); ++it) {
            QVERIFY2(!it.key().endsWith(partialSuffix), qPrintable(it.key()));
            found.insert(it.value());
        }
    }
    QVERIFY(found.contains(photos));
    if (!move) {
        // A copy leaves every source as it was.
        QSet<QByteArray> sources;
        for (const QByteArray &digest : std::as_const(inside))
            sources.insert(digest);
        QVERIFY(sources.contains(photos));
    }
    // Whatever was passed over was said: the run does not end on a clean
    // "Done" (with the swaps this fast, some files always are), or it
    // stopped, its destination's path leading elsewhere.
    engine.flushLog();
    const QStringList log = engine.logLines();
    QVERIFY2(!log.filter(QStringLiteral(": the folder changed during the run, not sorted")).isEmpty()
                 || (fromScan && !log.filter(QStringLiteral("✗ The destination is gone: ")).isEmpty()),
             qPrintable(log.join(QLatin1Char('\n'))));
    QVERIFY2(engine.statusText().startsWith(QStringLiteral("Done — ")), qPrintable(engine.statusText()));
}

QTEST_GUILESS_MAIN(FolderSwapTest)
#include "tst_folderswaps.moc"
