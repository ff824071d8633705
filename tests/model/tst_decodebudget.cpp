// Pictures that state more pixels than the decoding budget: their size is
// read from the header, the primary picture is never decoded, a stored
// thumbnail stands in for it where there is one, and the HEIC conversion
// refuses them. The fixtures are tiny pictures whose header was rewritten to
// state a huge size, and a HEIC grid that repeats one small tile, as a
// crafted file does.

#include "FileHash.h"
#include "HeifLayout.h"
#include "HeicConversion.h"
#include "ImageLoader.h"

#include "tst_readers_fixtures.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <new>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace fixtures;

namespace {

const QColor kRed(220, 20, 20);
const QColor kBlue(20, 20, 220);
const QColor kYellow(230, 220, 30);

void putBigEndian32(QByteArray &bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (24 - 8 * i)) & 0xff);
}

quint32 bigEndian32(const QByteArray &bytes, qsizetype at)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}

// Rewrites the HEIF "ispe" (image size) property stating `from` to state
// `to`; the coded picture stays as it is. False when no such property is found.
bool restateHeifSize(const QString &path, QSize from, QSize to)
{
    QByteArray bytes = readBytes(path);
    bool found = false;
    for (qsizetype at = bytes.indexOf("ispe"); at >= 0; at = bytes.indexOf("ispe", at + 4)) {
        const qsizetype width = at + 8; // after the type and the version and flags
        if (width + 8 > bytes.size())
            break;
        if (bigEndian32(bytes, width) == quint32(from.width()) && bigEndian32(bytes, width + 4) == quint32(from.height())) {
            putBigEndian32(bytes, width, quint32(to.width()));
            putBigEndian32(bytes, width + 4, quint32(to.height()));
            found = true;
        }
    }
    return found && writeBytes(path, bytes);
}

// Rewrites the frame header (SOF0) of a baseline JPEG to state `to`.
bool restateJpegSize(const QString &path, QSize to)
{
    QByteArray bytes = readBytes(path);
    // The picture's own frame header: the last one (an EXIF thumbnail, itself
    // a JPEG, comes first in the file).
    const qsizetype at = bytes.lastIndexOf(QByteArray("\xff\xc0", 2));
    if (at < 0 || at + 9 > bytes.size())
        return false;
    bytes[at + 5] = char(to.height() >> 8);
    bytes[at + 6] = char(to.height() & 0xff);
    bytes[at + 7] = char(to.width() >> 8);
    bytes[at + 8] = char(to.width() & 0xff);
    return writeBytes(path, bytes);
}


// The largest single allocation through operator new since the last reset:
// libheif allocates its image planes this way.
std::atomic<std::size_t> g_largestAllocation{0};

void noteAllocation(std::size_t size)
{
    std::size_t seen = g_largestAllocation.load(std::memory_order_relaxed);
    while (size > seen && !g_largestAllocation.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}

QByteArray be16(quint32 value)
{
    QByteArray bytes(2, '\0');
    bytes[0] = char((value >> 8) & 0xff);
    bytes[1] = char(value & 0xff);
    return bytes;
}

QByteArray be32(quint32 value)
{
    return be16(value >> 16) + be16(value & 0xffff);
}

QByteArray box(const char *type, const QByteArray &payload)
{
    return be32(quint32(8 + payload.size())) + QByteArray(type, 4) + payload;
}

QByteArray fullBox(const char *type, int version, const QByteArray &payload)
{
    return box(type, QByteArray(1, char(version)) + QByteArray(3, '\0') + payload);
}

// The box of `type` at the top level or inside `bytes`, found by its name.
QByteArray findBox(const QByteArray &bytes, const char *type)
{
    const qsizetype at = bytes.indexOf(QByteArray(type, 4));
    if (at < 4)
        return {};
    return bytes.mid(at - 4, qsizetype(bigEndian32(bytes, at - 4)));
}

// How a grid made by heicGrid() is laid out; the defaults make an honest
// grid of two by two tiles.
struct GridShape {
    int rows = 2;
    int columns = 2;
    QSize output;               // the grid's own size, in its data; invalid: what its tiles cover
    QSize stated;               // its 'ispe'; invalid: its output
    bool wideFields = false;    // 32-bit sizes in its data
    int version = 0;            // of its data
    int dataBytes = -1;         // its data cut to this many bytes; -1: whole
    int references = -1;        // tiles it names; -1: rows times columns
    bool madeOfItself = false;  // names itself as its first tile
    QSize lastTileStated;       // the last tile, the same coded picture, states this size
    QSize alphaStated;          // an alpha picture, the same coded picture, states this size
    bool asThumbnail = false;   // the grid is the thumbnail of its tile, which is the primary picture
};

// A HEIC whose primary image is a grid whose tiles are all the one coded
// picture of `tileHeic` (a HEIC of one image, no thumbnail), `tileSide`
// pixels square: a few KB that can lay out rows x columns x tileSide^2
// pixels, and state what `shape` says. Empty when the tile cannot be found.
QByteArray heicGrid(const QByteArray &tileHeic, int tileSide, const GridShape &shape)
{
    const QByteArray hvcC = findBox(tileHeic, "hvcC");
    const QByteArray mdat = findBox(tileHeic, "mdat");
    if (hvcC.isEmpty() || mdat.size() <= 8 || (shape.lastTileStated.isValid() && shape.alphaStated.isValid()))
        return {};
    const QByteArray tile = mdat.mid(8);
    const QSize output = shape.output.isValid() ? shape.output
                                                : QSize(shape.columns * tileSide, shape.rows * tileSide);
    const QSize stated = shape.stated.isValid() ? shape.stated : output;
    QByteArray grid = QByteArray(1, char(shape.version)) + char(shape.wideFields ? 1 : 0) + char(shape.rows - 1)
                      + char(shape.columns - 1);
    if (shape.wideFields)
        grid += be32(quint32(output.width())) + be32(quint32(output.height()));
    else
        grid += be16(quint32(output.width())) + be16(quint32(output.height()));
    if (shape.dataBytes >= 0)
        grid.truncate(shape.dataBytes);
    const int references = shape.references >= 0 ? shape.references : shape.rows * shape.columns;

    const auto meta = [&](quint32 dataStart) {
        const QByteArray hdlr = fullBox("hdlr", 0, be32(0) + QByteArray("pict") + QByteArray(12, '\0') + QByteArray(1, '\0'));
        const QByteArray pitm = fullBox("pitm", 0, be16(shape.asThumbnail ? 2 : 1));
        // Item 3, the same coded picture as the tile, is the last tile or
        // the grid's alpha.
        const bool otherTile = shape.lastTileStated.isValid();
        const bool alpha = shape.alphaStated.isValid();
        const bool item3 = otherTile || alpha;
        const QSize item3Stated = otherTile ? shape.lastTileStated : shape.alphaStated;
        const quint32 items = item3 ? 3 : 2;
        const auto tileLocation = [&](quint32 id) {
            return be16(id) + be16(0) + be16(1) + be32(dataStart + quint32(grid.size())) + be32(quint32(tile.size()));
        };
        const auto tileInfo = [](quint32 id) {
            return fullBox("infe", 2, be16(id) + be16(0) + QByteArray("hvc1") + QByteArray(1, '\0'));
        };
        const QByteArray iloc = fullBox("iloc", 0,
                                        QByteArray("\x44\x00", 2) + be16(items)
                                            + be16(1) + be16(0) + be16(1) + be32(dataStart) + be32(quint32(grid.size()))
                                            + tileLocation(2) + (item3 ? tileLocation(3) : QByteArray()));
        const QByteArray iinf = fullBox("iinf", 0,
                                        be16(items) + fullBox("infe", 2, be16(1) + be16(0) + QByteArray("grid") + QByteArray(1, '\0'))
                                            + tileInfo(2) + (item3 ? tileInfo(3) : QByteArray()));
        QByteArray tiles = be16(1) + be16(quint32(references));
        for (int i = 0; i < references; ++i)
            tiles += be16(i == 0 && shape.madeOfItself ? 1 : otherTile && i == references - 1 ? 3 : 2);
        const QByteArray iref = fullBox("iref", 0, box("dimg", tiles)
                                                       + (alpha ? box("auxl", be16(3) + be16(1) + be16(1)) : QByteArray())
                                                       + (shape.asThumbnail ? box("thmb", be16(1) + be16(1) + be16(2))
                                                                            : QByteArray()));
        const QByteArray ipco = box("ipco", hvcC + fullBox("ispe", 0, be32(quint32(tileSide)) + be32(quint32(tileSide)))
                                                + fullBox("ispe", 0, be32(quint32(stated.width())) + be32(quint32(stated.height())))
                                                + (item3 ? fullBox("ispe", 0, be32(quint32(item3Stated.width()))
                                                                                  + be32(quint32(item3Stated.height())))
                                                         : QByteArray())
                                                + (alpha ? fullBox("auxC", 0, QByteArray("urn:mpeg:hevc:2015:auxid:1") + '\0')
                                                         : QByteArray()));
        // Grid: its size (3); tiles: the decoder set-up (1) and their size
        // (2, or 4 for item 3); the alpha also its kind (5).
        const QByteArray ipma = fullBox("ipma", 0,
                                        be32(items) + be16(1) + char(1) + char(3) + be16(2) + char(2) + char(0x81) + char(2)
                                            + (otherTile ? be16(3) + char(2) + char(0x81) + char(4) : QByteArray())
                                            + (alpha ? be16(3) + char(3) + char(0x81) + char(4) + char(0x85) : QByteArray()));
        return fullBox("meta", 0, hdlr + pitm + iloc + iinf + iref + box("iprp", ipco + ipma));
    };
    const QByteArray ftyp = box("ftyp", QByteArray("heic") + be32(0) + QByteArray("mif1heic"));
    const quint32 dataStart = quint32(ftyp.size() + meta(0).size() + 8);
    return ftyp + meta(dataStart) + box("mdat", grid + tile);
}

QByteArray heicGrid(const QByteArray &tileHeic, int tileSide, int rows, int columns)
{
    GridShape shape;
    shape.rows = rows;
    shape.columns = columns;
    return heicGrid(tileHeic, tileSide, shape);
}

// Runs `body` in a child process limited to 2 GB of address space and gives
// its exit code: `body`'s own code, kLargeAllocation when anything asked for
// more than 64 MB at once (a plane of any grid here is far larger; nothing a
// refusal needs comes close), or -1 when the child did not exit by itself.
//
// Built with AddressSanitizer, the process reserves terabytes of address
// space for its shadow memory, so no address-space limit can be set. The
// child then counts what the sanitizer's allocator hands out (every malloc,
// operator new and aligned allocation, from any library) instead: the
// largest block, and the bytes in use, which past 2 GB end the child at once
// with kLargeAllocation. A single request beyond 2 GB is refused by the
// sanitizer itself (see __asan_default_options below), which ends the child
// with its report.
constexpr int kLargeAllocation = 3;
constexpr std::size_t kLargestAllowed = std::size_t(64) << 20;
constexpr std::size_t kChildBudget = std::size_t(2048) << 20;

#if defined(__SANITIZE_ADDRESS__)
#define DECODE_BUDGET_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DECODE_BUDGET_ASAN 1
#endif
#endif

#ifdef DECODE_BUDGET_ASAN
} // namespace

extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void *, std::size_t),
                                              void (*freeHook)(const volatile void *));
std::size_t __sanitizer_get_current_allocated_bytes();

// One allocation beyond the child's whole budget is refused (and reported)
// by the sanitizer rather than mapped.
const char *__asan_default_options()
{
    return "max_allocation_size_mb=2048";
}
}

namespace {

void countSanitizerAllocation(const volatile void *, std::size_t size)
{
    noteAllocation(size);
    if (__sanitizer_get_current_allocated_bytes() > kChildBudget)
        ::_exit(kLargeAllocation);
}

void passFree(const volatile void *) {}

void limitChild()
{
    // Both hooks are needed for either to be installed.
    if (__sanitizer_install_malloc_and_free_hooks(countSanitizerAllocation, passFree) == 0)
        ::_exit(2);
}
#else
void limitChild()
{
    const rlimit limit{rlim_t(kChildBudget), rlim_t(kChildBudget)};
    if (::setrlimit(RLIMIT_AS, &limit) != 0)
        ::_exit(2);
}
#endif

template <typename Body>
int exitCodeInSmallChild(Body body)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -2;
    if (child == 0) {
        limitChild();
        g_largestAllocation = 0;
        const int code = body();
        ::_exit(g_largestAllocation.load() > kLargestAllowed ? kLargeAllocation : code);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

Q_DECLARE_METATYPE(GridShape)

// Every allocation of this test program is seen here.
void *operator new(std::size_t size)
{
    noteAllocation(size);
    if (void *memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void *operator new[](std::size_t size)
{
    return ::operator new(size);
}

void operator delete(void *memory) noexcept
{
    std::free(memory);
}

void operator delete[](void *memory) noexcept
{
    std::free(memory);
}

void operator delete(void *memory, std::size_t) noexcept
{
    std::free(memory);
}

void operator delete[](void *memory, std::size_t) noexcept
{
    std::free(memory);
}

class DecodeBudgetTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString fixture(const QString &kind, const QString &name);

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void budget_data();
    void budget();
    void statedSizeAboveTheBudgetIsNeverDecoded_data();
    void statedSizeAboveTheBudgetIsNeverDecoded();
    void heicConversionRefusesAPictureAboveTheBudget_data();
    void heicConversionRefusesAPictureAboveTheBudget();
    void gridBombIsNeverDecoded_data();
    void gridBombIsNeverDecoded();
    void gridIsDecodedByItsOwnLayout_data();
    void gridIsDecodedByItsOwnLayout();
    void gridLayoutOfACutFile();
    void gridWithinTheBudget_data();
    void gridWithinTheBudget();
    void encodedPicturesWithAlphaDecode_data();
    void encodedPicturesWithAlphaDecode();
    void thumbnailGridIsNeverDecoded();
};

// Makes a fixture: "heic" 64x48 (left red, right blue), "heic-thumb" the same
// with a 32x24 thumbnail stored in it, "jpeg-thumb" a 64x48 JPEG with a
// yellow 32x24 EXIF thumbnail. Empty when a tool is missing.
QString DecodeBudgetTest::fixture(const QString &kind, const QString &name)
{
    const QString path = m_dir.filePath(name);
    const QString source = m_dir.filePath(name + QStringLiteral(".source.png"));
    const auto halves = [](const QString &to) {
        return writeImage(to, 64, 48, [](int x, int) { return x < 32 ? kRed.rgb() : kBlue.rgb(); });
    };
    if (kind == QLatin1String("heic-tile")) {
        if (!haveTool(QStringLiteral("heif-enc"))
            || !writeImage(source, 256, 256, [](int x, int y) { return (x / 32 + y / 32) % 2 ? kRed.rgb() : kBlue.rgb(); }))
            return {};
        return run(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("50"), source, QStringLiteral("-o"), path})
            ? path
            : QString();
    }
    if (kind == QLatin1String("heic-alpha") || kind == QLatin1String("avif-alpha")) {
        // Left half opaque red, right half a translucent blue.
        QImage image(64, 48, QImage::Format_ARGB32);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                image.setPixel(x, y, x < 32 ? kRed.rgb() : qRgba(20, 20, 220, 60));
        if (!haveTool(QStringLiteral("heif-enc")) || !image.save(source, "PNG"))
            return {};
        QStringList args{QStringLiteral("-q"), QStringLiteral("90"), source, QStringLiteral("-o"), path};
        if (kind.startsWith(QLatin1String("avif")))
            args.prepend(QStringLiteral("-A"));
        return run(QStringLiteral("heif-enc"), args) ? path : QString();
    }
    if (kind.startsWith(QLatin1String("heic"))) {
        if (!haveTool(QStringLiteral("heif-enc")) || !halves(source))
            return {};
        QStringList args{QStringLiteral("-q"), QStringLiteral("90")};
        if (kind == QLatin1String("heic-thumb"))
            args << QStringLiteral("-t") << QStringLiteral("32");
        args << source << QStringLiteral("-o") << path;
        return run(QStringLiteral("heif-enc"), args) ? path : QString();
    }
    if (kind == QLatin1String("jpeg-thumb")) {
        if (!haveTool(QStringLiteral("exiftool")))
            return {};
        const QString preview = m_dir.filePath(name + QStringLiteral(".preview.jpg"));
        if (!writeFlat(preview, 32, 24, kYellow))
            return {};
        if (!writeImage(path, 64, 48, [](int x, int) { return x < 32 ? kRed.rgb() : kBlue.rgb(); }, 95, "JPEG"))
            return {};
        return exiftool(path, {QStringLiteral("-ThumbnailImage<=") + preview}) ? path : QString();
    }
    return {};
}

void DecodeBudgetTest::budget_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("exceeds");
    QTest::newRow("200-megapixel camera") << QSize(17320, 11547) << false;
    QTest::newRow("wide JPEG panorama of 150 megapixels") << QSize(30000, 5000) << false;
    QTest::newRow("just above the budget") << QSize(20001, 10000) << true;
    QTest::newRow("HEIC grid of 32256 by 32256") << QSize(32256, 32256) << true;
    QTest::newRow("product beyond 32 bits") << QSize(70000, 70000) << true;
    QTest::newRow("no size stated") << QSize() << false;
}

void DecodeBudgetTest::budget()
{
    QFETCH(QSize, size);
    QFETCH(bool, exceeds);
    QCOMPARE(exceedsDecodeBudget(size), exceeds);
}

void DecodeBudgetTest::statedSizeAboveTheBudgetIsNeverDecoded_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QSize>("stated");
    QTest::addColumn<QSize>("storedSize");    // what storedImageSize() reads; invalid: refused at opening
    QTest::addColumn<QSize>("thumbnailSize"); // loadImage() bounded to 64; invalid: nothing
    QTest::addColumn<QColor>("thumbnailColour");
    QTest::addColumn<bool>("hashed");

    // 19000 by 19000 is 361 megapixels, within libheif's side limit.
    QTest::newRow("HEIC with a stored thumbnail: the thumbnail stands in")
        << "heic-thumb" << QSize(19000, 19000) << QSize(19000, 19000) << QSize(32, 24) << kRed << true;
    QTest::newRow("HEIC without a thumbnail: nothing")
        << "heic" << QSize(19000, 19000) << QSize(19000, 19000) << QSize() << QColor() << false;
    QTest::newRow("HEIC stating the 32256 by 32256 grid: refused at opening")
        << "heic-thumb" << QSize(32256, 32256) << QSize() << QSize() << QColor() << false;
    QTest::newRow("JPEG with an EXIF thumbnail: the thumbnail stands in")
        << "jpeg-thumb" << QSize(20000, 20000) << QSize(20000, 20000) << QSize(32, 24) << kYellow << true;
}

void DecodeBudgetTest::statedSizeAboveTheBudgetIsNeverDecoded()
{
    QFETCH(QString, kind);
    QFETCH(QSize, stated);
    QFETCH(QSize, storedSize);
    QFETCH(QSize, thumbnailSize);
    QFETCH(QColor, thumbnailColour);
    QFETCH(bool, hashed);

    const QString name = QString::fromLatin1(QTest::currentDataTag()).left(12).replace(QLatin1Char(' '), QLatin1Char('_'))
                         + (kind.startsWith(QLatin1String("heic")) ? QStringLiteral(".heic") : QStringLiteral(".jpg"));
    const QString path = fixture(kind, name);
    if (path.isEmpty())
        QSKIP("fixture tool missing or failed");
    // The untouched fixture decodes: what follows is the budget at work.
    QVERIFY(!loadImage(path).isNull());
    const bool restated = kind.startsWith(QLatin1String("heic")) ? restateHeifSize(path, QSize(64, 48), stated)
                                                                  : restateJpegSize(path, stated);
    QVERIFY(restated);

    QCOMPARE(storedImageSize(path), storedSize);
    // At full size (the conversion, the inspector's full view) nothing is decoded.
    QVERIFY(loadImage(path).isNull());
    const QImage thumbnail = loadImage(path, ImageLoadOptions{64, false});
    QCOMPARE(thumbnail.isNull(), !thumbnailSize.isValid());
    if (!thumbnail.isNull()) {
        QCOMPARE(thumbnail.size(), thumbnailSize);
        QVERIFY(near(thumbnail.pixel(2, 2), thumbnailColour));
    }
    QCOMPARE(perceptualHash(path).has_value(), hashed);
}

void DecodeBudgetTest::heicConversionRefusesAPictureAboveTheBudget_data()
{
    QTest::addColumn<QSize>("stated");
    QTest::addColumn<QString>("description");
    QTest::newRow("361 megapixels")
        << QSize(19000, 19000)
        << QStringLiteral("\u201CIMG_0001.HEIC\u201D states 19000 \u00D7 19000 pixels, more than the 200 megapixels "
                          "this app decodes.");
    QTest::newRow("the 32256 by 32256 grid, refused by libheif at opening")
        << QSize(32256, 32256)
        << QStringLiteral("\u201CIMG_0001.HEIC\u201D states a picture over 20000 pixels wide or tall, more than this "
                          "app decodes.");
}

void DecodeBudgetTest::heicConversionRefusesAPictureAboveTheBudget()
{
    QFETCH(QSize, stated);
    QFETCH(QString, description);
    const QString folder = m_dir.filePath(QString::number(stated.width()));
    QVERIFY(QDir().mkpath(folder));
    const QString path = fixture(QStringLiteral("heic-thumb"), QString::number(stated.width()) + QStringLiteral("/IMG_0001.HEIC"));
    if (path.isEmpty())
        QSKIP("heif-enc is needed");
    QVERIFY(restateHeifSize(path, QSize(64, 48), stated));

    const HeicConversionResult result = convertHeicToJpeg(path);
    QVERIFY(!result.ok());
    QVERIFY(result.error->tooLarge);
    QCOMPARE(result.error->description, description);
    QVERIFY(!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("IMG_0001.jpg"))));
    QVERIFY(QFileInfo::exists(path));

    // A picture that cannot be read is no size refusal.
    const QString broken = QDir(folder).filePath(QStringLiteral("broken.heic"));
    QVERIFY(writeBytes(broken, QByteArray("not a picture")));
    const HeicConversionResult unreadable = convertHeicToJpeg(broken);
    QVERIFY(!unreadable.ok());
    QVERIFY(!unreadable.error->tooLarge);
}

void DecodeBudgetTest::gridBombIsNeverDecoded_data()
{
    QTest::addColumn<int>("tiles"); // per row and column, of 256 by 256 pixels
    QTest::addColumn<bool>("refusedAtOpening");
    // 19712 by 19712: 389 megapixels, within libheif's side limit.
    QTest::newRow("grid of 77 by 77 tiles") << 77 << false;
    // 32256 by 32256, about 10 GB once decoded.
    QTest::newRow("grid of 126 by 126 tiles") << 126 << true;
}

// A few KB of HEIC whose grid repeats one tile, read every way the
// application decodes pictures, in a child process whose address space is
// limited to 2 GB (so that a decode that trusted the grid would fail there
// rather than take the machine's memory): no allocation near the grid's
// size is ever asked for, and every way ends in a clean refusal.
void DecodeBudgetTest::gridBombIsNeverDecoded()
{
    QFETCH(int, tiles);
    QFETCH(bool, refusedAtOpening);
    const QString tileHeic = fixture(QStringLiteral("heic-tile"), QStringLiteral("tile%1.heic").arg(tiles));
    if (tileHeic.isEmpty())
        QSKIP("heif-enc is needed");
    const QByteArray tile = readBytes(tileHeic);

    // The builder makes a grid libheif decodes: two by two tiles.
    const QString small = m_dir.filePath(QStringLiteral("grid2-%1.heic").arg(tiles));
    QVERIFY(writeBytes(small, heicGrid(tile, 256, 2, 2)));
    QCOMPARE(loadImage(small).size(), QSize(512, 512));

    const QString bomb = m_dir.filePath(QStringLiteral("IMG_%1.HEIC").arg(tiles));
    const QByteArray bytes = heicGrid(tile, 256, tiles, tiles);
    QVERIFY(bytes.size() < 64 * 1024);
    QVERIFY(writeBytes(bomb, bytes));
    bool beyondSideLimit = false;
    const QSize stored = storedImageSize(bomb, &beyondSideLimit);
    QCOMPARE(beyondSideLimit, refusedAtOpening);
    QCOMPARE(stored.isValid(), !refusedAtOpening);
    if (stored.isValid())
        QCOMPARE(stored, QSize(tiles * 256, tiles * 256));

    // A plane of the grid is 389 megapixels at least.
    const int code = exitCodeInSmallChild([&] {
        const bool refused = loadImage(bomb).isNull() && loadImage(bomb, ImageLoadOptions{80, true}).isNull()
            && !perceptualHash(bomb).has_value() && !convertHeicToJpeg(bomb).ok();
        return refused ? 0 : 1;
    });
    QVERIFY2(code != -1, "the child died decoding the grid");
    QVERIFY2(code != kLargeAllocation, "an allocation of the grid's size was asked for");
    QCOMPARE(code, 0);
}

void DecodeBudgetTest::gridIsDecodedByItsOwnLayout_data()
{
    QTest::addColumn<GridShape>("shape");
    QTest::addColumn<QSize>("size");      // what storedImageSize() says
    QTest::addColumn<QString>("refusal"); // the conversion's line after the name; empty: the grid decodes

    const auto shape = [](int rows, int columns, QSize output = {}, QSize stated = {}) {
        GridShape made;
        made.rows = rows;
        made.columns = columns;
        made.output = output;
        made.stated = stated;
        return made;
    };
    const QString unreadable = QStringLiteral(" lays its picture out in a way that cannot be checked before decoding, "
                                              "so this app does not decode it.");

    QTest::newRow("honest grid of 2 by 2 tiles") << shape(2, 2) << QSize(512, 512) << QString();
    QTest::newRow("honest grid cutting its tiles to 500 by 300")
        << shape(2, 2, QSize(500, 300)) << QSize(500, 300) << QString();
    GridShape wide = shape(2, 2);
    wide.wideFields = true;
    QTest::newRow("honest grid with 32-bit sizes") << wide << QSize(512, 512) << QString();

    // A crafted grid states 512 by 512 and lays out far more: 19712 by 19712
    // is 389 megapixels, within libheif's side limit.
    QTest::newRow("77 by 77 tiles stating 512 by 512")
        << shape(77, 77, {}, QSize(512, 512)) << QSize(19712, 19712)
        << QStringLiteral(" states 19712 \u00D7 19712 pixels, more than the 200 megapixels this app decodes.");
    QTest::newRow("2 by 2 tiles laid out as 19712 by 19712")
        << shape(2, 2, QSize(19712, 19712), QSize(512, 512)) << QSize(19712, 19712)
        << QStringLiteral(" states 19712 \u00D7 19712 pixels, more than the 200 megapixels this app decodes.");
    QTest::newRow("126 by 126 tiles stating 512 by 512")
        << shape(126, 126, {}, QSize(512, 512)) << QSize(32256, 32256)
        << QStringLiteral(" states 32256 \u00D7 32256 pixels, more than the 200 megapixels this app decodes.");
    GridShape huge = shape(2, 2, QSize(100000, 100000), QSize(512, 512));
    huge.wideFields = true;
    QTest::newRow("32-bit sizes of 100000 by 100000") << huge << QSize(100000, 100000)
        << QStringLiteral(" states 100000 \u00D7 100000 pixels, more than the 200 megapixels this app decodes.");
    GridShape bigTile = shape(2, 2);
    bigTile.lastTileStated = QSize(16000, 16000);
    QTest::newRow("one of 2 by 2 tiles stating 16000 by 16000")
        << bigTile << QSize(512, 512)
        << QStringLiteral(" takes 256 megapixels to decode, more than the 200 megapixels this app decodes.");
    GridShape bigAlpha = shape(2, 2);
    bigAlpha.alphaStated = QSize(16000, 16000);
    QTest::newRow("alpha stating 16000 by 16000")
        << bigAlpha << QSize(512, 512)
        << QStringLiteral(" takes 256 megapixels to decode, more than the 200 megapixels this app decodes.");

    // A layout that cannot be read or does not add up is not decoded.
    GridShape cut = shape(2, 2, {}, QSize(512, 512));
    cut.dataBytes = 6;
    QTest::newRow("grid data cut short") << cut << QSize(512, 512) << unreadable;
    GridShape version = shape(2, 2, {}, QSize(512, 512));
    version.version = 1;
    QTest::newRow("grid data of an unknown version") << version << QSize(512, 512) << unreadable;
    GridShape fewer = shape(2, 2, {}, QSize(512, 512));
    fewer.references = 3;
    QTest::newRow("three tiles for 2 by 2") << fewer << QSize(512, 512) << unreadable;
    // 4096 tile decodes for a picture that two by two tiles cover.
    QTest::newRow("64 by 64 tiles cut to 512 by 512") << shape(64, 64, QSize(512, 512)) << QSize(512, 512) << unreadable;
    GridShape itself = shape(2, 2, {}, QSize(512, 512));
    itself.madeOfItself = true;
    QTest::newRow("grid made of itself") << itself << QSize(512, 512) << unreadable;
}

// A grid is decoded, or not, by the size its own layout gives and the tiles
// it is made of, whatever size it states: each crafted one is read every way
// the application decodes pictures, in a child process limited to 2 GB of
// address space, and refused without an allocation near its size.
void DecodeBudgetTest::gridIsDecodedByItsOwnLayout()
{
    QFETCH(GridShape, shape);
    QFETCH(QSize, size);
    QFETCH(QString, refusal);
    static QByteArray tile;
    if (tile.isEmpty()) {
        const QString tileHeic = fixture(QStringLiteral("heic-tile"), QStringLiteral("layout-tile.heic"));
        if (tileHeic.isEmpty())
            QSKIP("heif-enc is needed");
        tile = readBytes(tileHeic);
    }
    const QString folder = m_dir.filePath(QStringLiteral("layout-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(QStringLiteral("IMG_0001.HEIC"));
    const QByteArray bytes = heicGrid(tile, 256, shape);
    QVERIFY(!bytes.isEmpty() && bytes.size() < 64 * 1024);
    QVERIFY(writeBytes(path, bytes));

    if (refusal.isEmpty()) {
        QCOMPARE(storedImageSize(path), size);
        QCOMPARE(loadImage(path).size(), size);
        QVERIFY(!loadImage(path, ImageLoadOptions{64, true}).isNull());
        QVERIFY(perceptualHash(path).has_value());
        const HeicConversionResult converted = convertHeicToJpeg(path);
        QVERIFY(converted.ok());
        QCOMPARE(QImage(converted.jpegPath).size(), size);
        return;
    }

    const int code = exitCodeInSmallChild([&] {
        const bool refused = loadImage(path).isNull() && loadImage(path, ImageLoadOptions{80, true}).isNull()
            && !perceptualHash(path).has_value();
        const HeicConversionResult converted = convertHeicToJpeg(path);
        const bool said = !converted.ok() && converted.error->tooLarge
            && converted.error->description == QStringLiteral("\u201CIMG_0001.HEIC\u201D") + refusal;
        return !refused ? 1 : !said ? 4 : 0;
    });
    QVERIFY2(code != -1, "the child died decoding the grid");
    QVERIFY2(code != 1, "the grid was decoded");
    QVERIFY2(code != kLargeAllocation, "an allocation of the grid's size was asked for");
    QVERIFY2(code != 4, "the conversion did not say why it refused");
    QCOMPARE(code, 0);
    QVERIFY(!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("IMG_0001.jpg"))));
    QCOMPARE(storedImageSize(path), size);
}

// Every cut of a grid file is read by the layout reader without a read past
// its end: the grid's layout is known once the file holds its data, and
// refused before.
void DecodeBudgetTest::gridLayoutOfACutFile()
{
    const QString tileHeic = fixture(QStringLiteral("heic-tile"), QStringLiteral("cut-tile.heic"));
    if (tileHeic.isEmpty())
        QSKIP("heif-enc is needed");
    GridShape shape;
    shape.stated = QSize(512, 512);
    shape.output = QSize(32256, 32256);
    const QByteArray bytes = heicGrid(readBytes(tileHeic), 256, shape);
    QVERIFY(!bytes.isEmpty());
    // The grid's data opens the 'mdat' box; the tile follows it.
    const qsizetype dataEnd = bytes.indexOf("mdat") + 4 + 8;
    const std::optional<heiflayout::ItemDecode> whole = heiflayout::itemDecode(bytes, 1);
    QVERIFY(whole.has_value());
    QVERIFY(whole->derived);
    QCOMPARE(whole->size, QSize(32256, 32256));
    QCOMPARE(whole->pixels, qint64(32256) * 32256);
    for (qsizetype length = 0; length < bytes.size(); ++length) {
        const std::optional<heiflayout::ItemDecode> cut = heiflayout::itemDecode(bytes.left(length), 1);
        QVERIFY2(cut.has_value() == (length >= dataEnd), qPrintable(QString::number(length)));
    }
}

void DecodeBudgetTest::gridWithinTheBudget_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QSize>("output");
    QTest::addColumn<bool>("overBudget");
    // Tiles of 512 reach past the picture's edge, 205 megapixels in all.
    QTest::newRow("200-megapixel camera in tiles of 512") << 23 << 34 << QSize(17320, 11547) << false;
    QTest::newRow("just above the budget") << 20 << 40 << QSize(19999, 10001) << true;
}

// Whether a grid the size of a large camera's picture is decoded is read
// from its layout alone (nothing is decoded here): the tiles of its last row
// and column reaching past its edge do not count against it.
void DecodeBudgetTest::gridWithinTheBudget()
{
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(QSize, output);
    QFETCH(bool, overBudget);
    const QString tileHeic = fixture(QStringLiteral("heic-tile"), QStringLiteral("budget-tile.heic"));
    if (tileHeic.isEmpty())
        QSKIP("heif-enc is needed");
    GridShape shape;
    shape.rows = rows;
    shape.columns = columns;
    shape.output = output;
    // The one tile is coded at 256 by 256 and states 512 by 512: nothing is
    // decoded, only its layout is read.
    QByteArray tile = readBytes(tileHeic);
    const QString path = m_dir.filePath(QStringLiteral("budget-%1.heic").arg(output.width()));
    QVERIFY(writeBytes(path, heicGrid(tile, 512, shape)));
    const StoredPicture stored = storedPicture(path);
    QCOMPARE(stored.size, output);
    QVERIFY(!stored.layoutUnreadable);
    QCOMPARE(stored.overBudget(), overBudget);
}

void DecodeBudgetTest::encodedPicturesWithAlphaDecode_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("HEIC") << "heic-alpha";
    QTest::newRow("AVIF") << "avif-alpha";
}

// The layouts libheif's own encoder writes (a grid of one tile, an alpha
// picture beside it) are read, within the budget, and decode.
void DecodeBudgetTest::encodedPicturesWithAlphaDecode()
{
    QFETCH(QString, kind);
    const QString path = fixture(kind, kind + QStringLiteral(".") + kind.left(4));
    if (path.isEmpty())
        QSKIP("heif-enc with this encoder is needed");
    const StoredPicture stored = storedPicture(path);
    QVERIFY(!stored.layoutUnreadable);
    QVERIFY(!stored.overBudget());
    QCOMPARE(stored.size, QSize(64, 48));
    const QImage image = loadImage(path);
    QCOMPARE(image.size(), QSize(64, 48));
    QVERIFY(image.hasAlphaChannel());
    QCOMPARE(qAlpha(image.pixel(4, 4)), 255);
    QVERIFY(qAlpha(image.pixel(60, 4)) < 128);
}

// A picture of 256 by 256 whose stored thumbnail is a grid stating 128 by
// 128 and laying out 19712 by 19712: a thumbnail of 64 pixels is made from
// the picture itself, in a child limited to 2 GB of address space, and the
// grid is never decoded.
void DecodeBudgetTest::thumbnailGridIsNeverDecoded()
{
    const QString tileHeic = fixture(QStringLiteral("heic-tile"), QStringLiteral("thumbnail-tile.heic"));
    if (tileHeic.isEmpty())
        QSKIP("heif-enc is needed");
    GridShape shape;
    shape.rows = 77;
    shape.columns = 77;
    shape.stated = QSize(128, 128);
    shape.asThumbnail = true;
    const QString path = m_dir.filePath(QStringLiteral("thumbnail-grid.heic"));
    QVERIFY(writeBytes(path, heicGrid(readBytes(tileHeic), 256, shape)));
    QCOMPARE(storedImageSize(path), QSize(256, 256));

    const int code = exitCodeInSmallChild([&] {
        return loadImage(path, ImageLoadOptions{64, true}).size() == QSize(64, 64) ? 0 : 1;
    });
    QVERIFY2(code != -1, "the child died decoding the thumbnail");
    QVERIFY2(code != kLargeAllocation, "an allocation of the grid's size was asked for");
    QVERIFY2(code != 1, "no thumbnail of 64 pixels from the picture itself");
    QCOMPARE(code, 0);
}

QTEST_GUILESS_MAIN(DecodeBudgetTest)
#include "tst_decodebudget.moc"
