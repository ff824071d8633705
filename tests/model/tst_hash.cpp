// SHA-256 of files and the 9 by 8 difference hash of images.

#include "FileHash.h"

#include "tst_readers_fixtures.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <thread>

#include <unistd.h>
#include <sys/stat.h>

using namespace fixtures;

namespace {

constexpr qint64 MiB = 1024 * 1024;

// Bytes that differ from block to block, so a block read twice or skipped
// changes the digest.
QByteArray patterned(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 2463534242u;
    for (qint64 i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = char(state & 0xff);
    }
    return bytes;
}

constexpr char kExitChild[] = "BRINDELL_TEST_HASH_AT_EXIT";

// Before main(), when started as that child: one thread hashes, and ends only
// when exit() runs the handlers.
[[maybe_unused]] const bool g_exitChildRan = [] {
    if (!std::getenv(kExitChild))
        return false;
    static std::atomic<bool> hashed{false};
    static std::atomic<bool> right{false};
    static std::atomic<bool> released{false};
    static std::thread *thread = nullptr;
    std::atexit([] {
        released = true;
        thread->join();
    });
    thread = new std::thread([] {
        right = sha256OfBytes("abc") == QLatin1String("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        hashed = true;
        while (!released)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!hashed)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::exit(right ? 0 : 1);
}();

} // namespace

class HashTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void hashingThreadEndingAtExit();

    void sha256KnownInputs_data();
    void sha256KnownInputs();
    void sha256AcrossBlocks_data();
    void sha256AcrossBlocks();
    void sha256Unreadable_data();
    void sha256Unreadable();
    void digestHexIsLowerCase();

    void perceptualHashBits_data();
    void perceptualHashBits();
    void perceptualHashOfNonImages_data();
    void perceptualHashOfNonImages();
};

// A thread of a pool that is never destroyed can hash until the process ends
// and end only in exit()'s own handlers. This program started again with
// kExitChild set does only that, in a process that has hashed nothing yet.
// Built with the sanitizers, the leak check at its end fails it (with the
// sanitizer's exit code) when such a thread's OpenSSL state was left behind;
// the digest must be right either way.
void HashTest::hashingThreadEndingAtExit()
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kExitChild), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(600000));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             child.readAllStandardError().constData());
}

void HashTest::sha256KnownInputs_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("digest");

    QTest::newRow("empty file") << QByteArray()
                                << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    QTest::newRow("abc") << QByteArray("abc") << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    QTest::newRow("one million a") << QByteArray(1000000, 'a')
                                   << "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";
}

void HashTest::sha256KnownInputs()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, digest);
    const QString file = m_dir.filePath(QStringLiteral("known.bin"));
    QVERIFY(writeBytes(file, content));
    QCOMPARE(sha256OfFile(file), std::optional<QString>(digest));
}

void HashTest::sha256AcrossBlocks_data()
{
    QTest::addColumn<qint64>("size");
    // A file smaller than a block is read with a buffer of its size (at
    // least 64 KiB).
    QTest::newRow("exactly the least buffer") << 64 * qint64(1024);
    QTest::newRow("the least buffer and a byte") << 64 * qint64(1024) + 1;
    QTest::newRow("one byte short of a block") << 4 * MiB - 1;
    QTest::newRow("exactly one block") << 4 * MiB;
    QTest::newRow("one block and a byte") << 4 * MiB + 1;
    QTest::newRow("several blocks and a tail") << 9 * MiB + 7;
}

void HashTest::sha256AcrossBlocks()
{
    QFETCH(qint64, size);
    const QByteArray content = patterned(size);
    const QString file = m_dir.filePath(QStringLiteral("blocks.bin"));
    QVERIFY(writeBytes(file, content));
    const QString expected = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    QCOMPARE(sha256OfFile(file), std::optional<QString>(expected));
}

void HashTest::sha256Unreadable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing file") << "missing";
    QTest::newRow("folder") << "folder";
    QTest::newRow("read fails after opening") << "read-error";
    QTest::newRow("no read permission") << "no-permission";
    // A link or a pipe put where a photo was: never the link's target, and
    // no wait for a writer.
    QTest::newRow("link to a file") << "link";
    QTest::newRow("named pipe") << "fifo";
}

void HashTest::sha256Unreadable()
{
    QFETCH(QString, kind);
    QString file;
    if (kind == QLatin1String("missing")) {
        file = m_dir.filePath(QStringLiteral("nothing-here"));
    } else if (kind == QLatin1String("folder")) {
        file = m_dir.path();
    } else if (kind == QLatin1String("read-error")) {
        // Opens fine, but reading at offset 0 fails with an I/O error.
        file = QStringLiteral("/proc/self/mem");
        if (!QFile::exists(file))
            QSKIP("no /proc on this system");
    } else if (kind == QLatin1String("link")) {
        QVERIFY(writeBytes(m_dir.filePath(QStringLiteral("target.bin")), "photo"));
        file = m_dir.filePath(QStringLiteral("link.jpg"));
        QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("target.bin")), file));
    } else if (kind == QLatin1String("fifo")) {
        file = m_dir.filePath(QStringLiteral("pipe.jpg"));
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    } else {
        if (geteuid() == 0)
            QSKIP("root reads files regardless of their permissions");
        file = m_dir.filePath(QStringLiteral("locked.bin"));
        QVERIFY(writeBytes(file, "secret"));
        QVERIFY(QFile::setPermissions(file, QFileDevice::WriteOwner));
    }
    QCOMPARE(sha256OfFile(file), std::nullopt);
}

void HashTest::digestHexIsLowerCase()
{
    QCOMPARE(digestHex(QByteArray::fromHex("00ff10AB")), QStringLiteral("00ff10ab"));
}

namespace {

// A picture of 9 by 8 cells, each `cellWidth` by `cellHeight` pixels:
// row 0 darkens from left to right; rows 1 to 6 are white in columns 0 to 3
// and black from column 4; row 7 is the reverse (black, then white).
QRgb designedCell(int c, int r)
{
    if (r == 0)
        return qRgb(250 - 25 * c, 250 - 25 * c, 250 - 25 * c);
    const bool white = (r == 7) ? c >= 4 : c < 4;
    return white ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
}

quint64 designedHash()
{
    quint64 hash = 0xff; // row 0: every cell brighter than its right neighbour
    for (int r = 1; r <= 6; ++r)
        hash |= quint64(1) << (r * 8 + 3); // white meets black
    return hash;                           // row 7: darker on the left, no bits
}

} // namespace

void HashTest::perceptualHashBits_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("cellWidth"); // 0: one flat grey picture of 640 by 480
    QTest::addColumn<int>("cellHeight");
    QTest::addColumn<QStringList>("tags"); // ExifTool assignments
    QTest::addColumn<quint64>("hash");

    QTest::newRow("flat grey PNG is 0") << "flat.png" << 0 << 0 << QStringList() << quint64(0);
    QTest::newRow("flat grey JPEG is 0") << "flat.jpg" << 0 << 0 << QStringList() << quint64(0);
    QTest::newRow("designed picture") << "designed.png" << 10 << 10 << QStringList() << designedHash();
    QTest::newRow("designed picture, other aspect ratio")
        << "stretched.png" << 30 << 5 << QStringList() << designedHash();
    QTest::newRow("stored pixels, orientation tag not applied")
        << "designed-rotated.tif" << 10 << 10 << QStringList{QStringLiteral("-Orientation#=6")} << designedHash();
}

void HashTest::perceptualHashBits()
{
    QFETCH(QString, name);
    QFETCH(int, cellWidth);
    QFETCH(int, cellHeight);
    QFETCH(QStringList, tags);
    QFETCH(quint64, hash);
    const QString file = m_dir.filePath(name);
    if (cellWidth == 0) {
        QVERIFY(writeFlat(file, 640, 480, QColor(128, 128, 128)));
    } else {
        QVERIFY(writeImage(file, 9 * cellWidth, 8 * cellHeight,
                           [&](int x, int y) { return designedCell(x / cellWidth, y / cellHeight); }));
    }
    if (!tags.isEmpty()) {
        REQUIRE_TOOL("exiftool");
        QVERIFY(exiftool(file, tags));
    }
    const std::optional<std::uint64_t> result = perceptualHash(file);
    QVERIFY(result);
    QCOMPARE(quint64(*result), hash);
}

void HashTest::perceptualHashOfNonImages_data()
{
    QTest::addColumn<QByteArray>("content"); // empty name: no file at all
    QTest::addColumn<bool>("exists");
    QTest::newRow("text file") << QByteArray("hello, not a picture\n") << true;
    QTest::newRow("empty file") << QByteArray() << true;
    QTest::newRow("truncated PNG header") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << true;
    QTest::newRow("missing file") << QByteArray() << false;
}

void HashTest::perceptualHashOfNonImages()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    const QString file = m_dir.filePath(QStringLiteral("not-a-picture.png"));
    QFile::remove(file);
    if (exists)
        QVERIFY(writeBytes(file, content));
    QCOMPARE(perceptualHash(file), std::nullopt);
}

QTEST_GUILESS_MAIN(HashTest)
#include "tst_hash.moc"
