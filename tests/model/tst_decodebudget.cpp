// Pictures that state more pixels than the decoding budget: their size is
// read from the header, the primary picture is never decoded, a stored
// thumbnail stands in for it where there is one, and the HEIC conversion
// refuses them. The fixtures are tiny pictures whose header was rewritten to
// state a huge size, as a crafted file does.

#include "FileHash.h"
#include "HeicConversion.h"
#include "ImageLoader.h"

#include "tst_readers_fixtures.h"

#include <QTemporaryDir>
#include <QtTest>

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

} // namespace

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
    void heicConversionRefusesAPictureAboveTheBudget();
    void refusedWithinAMemoryLimit();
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
    QTest::newRow("wide panorama of 150 megapixels") << QSize(30000, 5000) << false;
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

void DecodeBudgetTest::heicConversionRefusesAPictureAboveTheBudget()
{
    const QString path = fixture(QStringLiteral("heic-thumb"), QStringLiteral("IMG_0001.HEIC"));
    if (path.isEmpty())
        QSKIP("heif-enc is needed");
    QVERIFY(restateHeifSize(path, QSize(64, 48), QSize(19000, 19000)));

    const HeicConversionResult result = convertHeicToJpeg(path);
    QVERIFY(!result.ok());
    QVERIFY(result.error->tooLarge);
    QCOMPARE(result.error->description,
             QStringLiteral("\u201CIMG_0001.HEIC\u201D states 19000 \u00D7 19000 pixels, more than the 200 megapixels "
                            "this app decodes."));
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("IMG_0001.jpg"))));
    QVERIFY(QFileInfo::exists(path));

    // A picture that cannot be read is no size refusal.
    const QString broken = m_dir.filePath(QStringLiteral("broken.heic"));
    QVERIFY(writeBytes(broken, QByteArray("not a picture")));
    const HeicConversionResult unreadable = convertHeicToJpeg(broken);
    QVERIFY(!unreadable.ok());
    QVERIFY(!unreadable.error->tooLarge);
}

// Every way of decoding a restated picture, in a child process whose address
// space is limited to 1.5 GB: a decode that trusted the stated size would be
// refused its memory or abort; the child answers through its exit status.
void DecodeBudgetTest::refusedWithinAMemoryLimit()
{
    const QString heic = fixture(QStringLiteral("heic"), QStringLiteral("limit.heic"));
    if (heic.isEmpty())
        QSKIP("heif-enc is needed");
    QVERIFY(restateHeifSize(heic, QSize(64, 48), QSize(19000, 19000)));

    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        const rlimit limit{rlim_t(1536) << 20, rlim_t(1536) << 20};
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(2);
        const bool refused = loadImage(heic).isNull() && loadImage(heic, ImageLoadOptions{512, false}).isNull()
            && !perceptualHash(heic).has_value() && !convertHeicToJpeg(heic).ok();
        ::_exit(refused ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status), "the child died instead of refusing the picture");
    QCOMPARE(WEXITSTATUS(status), 0);
}

QTEST_GUILESS_MAIN(DecodeBudgetTest)
#include "tst_decodebudget.moc"
