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

// Starts the swaps when the run makes its first copy (the scan has listed
// the files through real folders by then), and holds that first copy back
// until the folders were swapped at least once.
class StartSwapsAtFirstCopy : public FileOperations
{
public:
    std::atomic<bool> go{false};
    std::atomic<int> *swaps = nullptr;

    int createExclusive(const QString &path, mode_t mode, int &fd) override
    {
        if (!go.exchange(true)) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (swaps->load() < 1 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return FileOperations::createExclusive(path, mode, fd);
    }
};

} // namespace

void FolderSwapTest::runWhileFoldersAreSwappedForLinks_data()
{
    QTest::addColumn<bool>("move");
    QTest::newRow("move") << true;
    QTest::newRow("copy") << false;
}

void FolderSwapTest::runWhileFoldersAreSwappedForLinks()
{
    QFETCH(bool, move);
    QTemporaryDir base;
    const QString in = base.filePath(QStringLiteral("inbox"));
    const QString dest = base.filePath(QStringLiteral("library"));
    const QString outside = base.filePath(QStringLiteral("private"));
    // The folders that get swapped: the photos' source folder and the
    // destination folder they are sorted into.
    const QStringList swapped{in + QStringLiteral("/sub"), dest + QStringLiteral("/2020/01/sub")};
    QSet<QByteArray> photos;
    for (int i = 0; i < photoCount; ++i) {
        const QByteArray bytes = distinctPhotoBytes(QStringLiteral("shared %1").arg(i), 600);
        QVERIFY(writeFile(swapped.first() + QLatin1Char('/') + photoName(i), bytes));
        QVERIFY(writeFile(outside + QLatin1Char('/') + photoName(i),
                          distinctPhotoBytes(QStringLiteral("private %1").arg(i), 600)));
        photos.insert(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
    }
    QVERIFY(QDir().mkpath(swapped.last()));
    for (const QString &folder : swapped)
        QVERIFY(QFile::link(outside, folder + QStringLiteral("-link")));
    const QMap<QString, QByteArray> outsideBefore = digestListing(outside);

    Options options = EngineTest::copyOptions();
    options.moveOriginalsWhenReliable = move;
    options.namingStyle = NamingStyle::original;
    options.computeHashForDuplicates = false;

    std::atomic<int> swaps{0};
    std::atomic<bool> stop{false};
    StartSwapsAtFirstCopy operations;
    operations.swaps = &swaps;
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
    const QMap<QString, QByteArray> sorted = digestListing(dest);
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
    // "Done" (with the swaps this fast, some files always are).
    engine.flushLog();
    const QStringList log = engine.logLines();
    QVERIFY(!log.filter(QStringLiteral(": the folder changed during the run, not sorted")).isEmpty());
    QVERIFY(engine.statusText().startsWith(QStringLiteral("Done — ")));
}

QTEST_GUILESS_MAIN(FolderSwapTest)
#include "tst_folderswaps.moc"
