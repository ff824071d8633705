// The shared image loader: which decoder a file goes to, orientation, the
// size bound, and files that are no pictures.

#include "ImageLoader.h"

#include "tst_readers_fixtures.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace fixtures;

namespace {

// The three colours sit far apart, so near()'s tolerance of 40 per channel still tells them apart
// after lossy coding.
const QColor kRed(220, 20, 20);
const QColor kBlue(20, 20, 220);
const QColor kYellow(230, 220, 30);

// Left half red, right half blue. Red top-left with blue bottom-right means upright, and the swap
// means the right side ended up on top.
QRgb leftRedRightBlue(int x, int width)
{
    return x < width / 2 ? kRed.rgb() : kBlue.rgb();
}

} // namespace

// decodes checks the size and two corner colours that loadImage gives for each fixture. failures
// checks that unreadable files give a null image with and without a size bound.
class ImageLoaderTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // Makes the named fixture in the test folder; skips when a tool is missing.
    QString fixture(const QString &kind);

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void decodes_data();
    void decodes();
    void failures_data();
    void failures();
};

// Returns an empty path when a tool is missing or failed, or when the kind is unknown; the row
// then skips.
QString ImageLoaderTest::fixture(const QString &kind)
{
    const auto file = [this](const QString &name) { return m_dir.filePath(name); };
    const auto halves = [](int width, int height, const QString &path, const char *format = nullptr) {
        return writeImage(
            path, width, height, [width](int x, int) { return leftRedRightBlue(x, width); }, 95, format);
    };

    // These kinds are made by Qt alone and need no external tool.
    if (kind == QLatin1String("jpeg-640")) {
        halves(640, 480, file(QStringLiteral("big.jpg")));
        return file(QStringLiteral("big.jpg"));
    }
    if (kind == QLatin1String("png-640")) {
        halves(640, 480, file(QStringLiteral("big.png")));
        return file(QStringLiteral("big.png"));
    }
    if (kind == QLatin1String("jpeg-64")) {
        halves(64, 48, file(QStringLiteral("small.jpg")));
        return file(QStringLiteral("small.jpg"));
    }
    // JPEG bytes under a .heic name: the loader must choose its decoder by content.
    if (kind == QLatin1String("jpeg-as-heic")) {
        halves(64, 48, file(QStringLiteral("misnamed.heic")), "JPEG");
        return file(QStringLiteral("misnamed.heic"));
    }

    // Orientation 6 is written as a raw number. Turned upright, the picture is 48x64 with the red
    // left half on top.
    if (kind == QLatin1String("jpeg-rotated")) {
        if (!haveTool(QStringLiteral("exiftool")))
            return {};
        const QString path = file(QStringLiteral("rotated.jpg"));
        halves(64, 48, path);
        return exiftool(path, {QStringLiteral("-Orientation#=6")}) ? path : QString();
    }
    // Builds the plain HEIC first, then inserts an irot of one quarter turn anticlockwise, which
    // puts the blue right half on top.
    if (kind == QLatin1String("heic-rotated")) {
        const QString heic = fixture(QStringLiteral("heic"));
        const QString path = file(QStringLiteral("turned.heic"));
        return !heic.isEmpty() && addHeifRotation(heic, path, 1) ? path : QString();
    }
    // heic-as-jpg encodes the same picture but gives HEIC content a .jpg name.
    if (kind == QLatin1String("heic") || kind == QLatin1String("heic-as-jpg")) {
        if (!haveTool(QStringLiteral("heif-enc")))
            return {};
        const QString source = file(QStringLiteral("heic-source.png"));
        halves(64, 48, source);
        const QString path =
            file(kind == QLatin1String("heic") ? QStringLiteral("photo.heic") : QStringLiteral("heic-inside.jpg"));
        return heifEncode(source, path) ? path : QString();
    }
    if (kind == QLatin1String("raw") || kind == QLatin1String("jpeg-with-thumbnail")) {
        // A 64x48 picture carrying a yellow 32x24 preview and orientation 6.
        if (!haveTool(QStringLiteral("exiftool")))
            return {};
        const QString preview = file(QStringLiteral("preview.jpg"));
        writeFlat(preview, 32, 24, kYellow);
        const QString path = file(kind == QLatin1String("raw") ? QStringLiteral("camera.nef")
                                                               : QStringLiteral("with-thumbnail.jpg"));
        // Tags go into a .jpg staging file, which is then renamed. The old target is removed first
        // because QFile::rename does not overwrite an existing file.
        const QString staging = file(QStringLiteral("staging.jpg"));
        halves(64, 48, staging);
        // The "<=" form makes ExifTool take the thumbnail's bytes from the named preview file.
        if (!exiftool(staging, {QStringLiteral("-ThumbnailImage<=") + preview, QStringLiteral("-Orientation#=6")}))
            return {};
        QFile::remove(path);
        return QFile::rename(staging, path) ? path : QString();
    }
    return {};
}

void ImageLoaderTest::decodes_data()
{
    QTest::addColumn<QString>("kind");
    // 0 means no bound. Otherwise the longer side is held to this many pixels without enlarging:
    // 64x48 under 1000 stays 64x48.
    QTest::addColumn<int>("maxPixelSize");
    QTest::addColumn<bool>("applyOrientation");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QColor>("topLeft");     // colour near the top-left corner
    QTest::addColumn<QColor>("bottomRight"); // colour near the bottom-right corner

    QTest::newRow("JPEG at full size") << "jpeg-64" << 0 << true << QSize(64, 48) << kRed << kBlue;
    // 640x480 bounded at 100: the longer side becomes 100 and the shorter 480*100/640 = 75.
    QTest::newRow("JPEG bounded, aspect kept") << "jpeg-640" << 100 << true << QSize(100, 75) << kRed << kBlue;
    QTest::newRow("PNG bounded, aspect kept") << "png-640" << 100 << true << QSize(100, 75) << kRed << kBlue;
    QTest::newRow("small picture never enlarged") << "jpeg-64" << 1000 << true << QSize(64, 48) << kRed << kBlue;
    QTest::newRow("orientation 6 turned upright: left side on top")
        << "jpeg-rotated" << 0 << true << QSize(48, 64) << kRed << kBlue;
    QTest::newRow("orientation ignored on request") << "jpeg-rotated" << 0 << false << QSize(64, 48) << kRed << kBlue;
    QTest::newRow("HEIC through libheif") << "heic" << 0 << true << QSize(64, 48) << kRed << kBlue;
    QTest::newRow("HEIC rotation applied: right side on top")
        << "heic-rotated" << 0 << true << QSize(48, 64) << kBlue << kRed;
    QTest::newRow("HEIC rotation ignored on request")
        << "heic-rotated" << 0 << false << QSize(64, 48) << kRed << kBlue;
    QTest::newRow("HEIC bounded") << "heic" << 32 << true << QSize(32, 24) << kRed << kBlue;
    QTest::newRow("HEIC content under a .jpg name") << "heic-as-jpg" << 0 << true << QSize(64, 48) << kRed << kBlue;
    QTest::newRow("JPEG content under a .heic name") << "jpeg-as-heic" << 0 << true << QSize(64, 48) << kRed << kBlue;
    // Expects the 32x24 yellow preview, not the 64x48 picture, turned by orientation 6 to 24x32.
    QTest::newRow("RAW gives its embedded preview, turned upright")
        << "raw" << 0 << true << QSize(24, 32) << kYellow << kYellow;
    QTest::newRow("RAW preview as stored") << "raw" << 0 << false << QSize(32, 24) << kYellow << kYellow;
    // Same tags under a .jpg name: the main picture, turned to 48x64, is used instead of its
    // preview.
    QTest::newRow("ordinary JPEG decodes its picture, not its preview")
        << "jpeg-with-thumbnail" << 0 << true << QSize(48, 64) << kRed << kBlue;
}

void ImageLoaderTest::decodes()
{
    QFETCH(QString, kind);
    QFETCH(int, maxPixelSize);
    QFETCH(bool, applyOrientation);
    QFETCH(QSize, size);
    QFETCH(QColor, topLeft);
    QFETCH(QColor, bottomRight);
    const QString path = fixture(kind);
    if (path.isEmpty())
        QSKIP("fixture tool missing or failed");

    const QImage image = loadImage(path, ImageLoadOptions{maxPixelSize, applyOrientation});
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), size);
    // Samples are taken two pixels inside opposite corners, which fall in different halves in
    // every expected layout.
    QVERIFY(near(image.pixel(2, 2), topLeft));
    QVERIFY(near(image.pixel(image.width() - 3, image.height() - 3), bottomRight));
}

void ImageLoaderTest::failures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    QTest::newRow("text file") << "notes.jpg" << QByteArray("not a picture\n") << true;
    QTest::newRow("empty file") << "empty.png" << QByteArray() << true;
    // A RAW extension holding a few bytes and no preview to extract.
    QTest::newRow("RAW name, no preview inside") << "broken.cr2" << QByteArray("II*\0garbage", 11) << true;
    // An ftyp box with HEIF brands and nothing after it: the file looks like HEIF but holds no
    // image.
    QTest::newRow("HEIF brand, nothing after it")
        << "cut.heic" << QByteArray("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24) << true;
    QTest::newRow("missing file") << "gone.jpg" << QByteArray() << false;
}

void ImageLoaderTest::failures()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    const QString path = m_dir.filePath(name);
    if (exists)
        QVERIFY(writeBytes(path, content));
    // Both the default options and a 64-pixel bound with orientation must give a null image.
    QVERIFY(loadImage(path).isNull());
    QVERIFY(loadImage(path, ImageLoadOptions{64, true}).isNull());
}

QTEST_GUILESS_MAIN(ImageLoaderTest)
#include "tst_readers_imageloader.moc"
