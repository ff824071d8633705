// The media readers (exiv2 for dates and RAW previews, libheif, Qt's image
// readers, the perceptual hash, the HEIC conversion) open only a regular file
// that is not a link: a link under a photo's name, even to a good photo, and
// a named pipe, which would wait for a writer for ever, reach none of them.

#include "FileHash.h"
#include "HeicConversion.h"
#include "ImageLoader.h"
#include "MetadataReaders.h"
#include "tst_readers_fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace fixtures;

namespace {

// Whether a reader got anything out of the file at a path.
using Reader = std::function<bool(const QString &path)>;

bool exifDate(const QString &path) { return readImageExifDate(path).has_value(); }
bool image(const QString &path) { return !loadImage(path).isNull(); }
bool smallImage(const QString &path) { return !loadImage(path, ImageLoadOptions{256, true}).isNull(); }
bool phash(const QString &path) { return perceptualHash(path).has_value(); }
bool heicToJpeg(const QString &path) { return convertHeicToJpeg(path).ok(); }

// Opens the far end of a pipe for a moment, so that a reader that waits on
// it (the fault this test looks for) can end.
void releasePipe(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
        ::close(fd);
}

} // namespace

Q_DECLARE_METATYPE(Reader)

class TestCheckedOpen : public QObject
{
    Q_OBJECT

private slots:
    void linksAndPipesReachNoReader_data()
    {
        QTest::addColumn<Reader>("reader");
        QTest::addColumn<QString>("photo"); // the good photo a link points to
        QTest::addColumn<QString>("kind");  // "link" or "pipe"
        for (const char *kind : {"link", "pipe"}) {
            const QString k = QLatin1String(kind);
            QTest::addRow("EXIF date, %s", kind) << Reader(exifDate) << QStringLiteral("dated.jpg") << k;
            QTest::addRow("JPEG image, %s", kind) << Reader(image) << QStringLiteral("dated.jpg") << k;
            QTest::addRow("HEIC image, %s", kind) << Reader(smallImage) << QStringLiteral("photo.heic") << k;
            QTest::addRow("perceptual hash, %s", kind) << Reader(phash) << QStringLiteral("dated.jpg") << k;
            QTest::addRow("HEIC conversion, %s", kind) << Reader(heicToJpeg) << QStringLiteral("photo.heic") << k;
        }
    }

    void linksAndPipesReachNoReader()
    {
        QFETCH(Reader, reader);
        QFETCH(QString, photo);
        QFETCH(QString, kind);
        REQUIRE_TOOL("exiftool");
        REQUIRE_TOOL("heif-enc");
        QTemporaryDir dir;
        const QString good = dir.filePath(QStringLiteral("good/") + photo);
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("good"))));
        const QString jpeg = dir.filePath(QStringLiteral("good/dated.jpg"));
        QVERIFY(writeFlat(jpeg, 64, 48, QColor(200, 120, 40)));
        QVERIFY(exiftool(jpeg, {QStringLiteral("-DateTimeOriginal=2021:03:04 05:06:07")}));
        if (photo.endsWith(QLatin1String(".heic")))
            QVERIFY(heifEncode(jpeg, good));
        // The good photo itself is read: the rows test the name, not the reader.
        QVERIFY(reader(good));

        const QString named = dir.filePath(QStringLiteral("IMG_0001.") + QFileInfo(photo).suffix());
        if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(good, named));
        else
            QCOMPARE(::mkfifo(QFile::encodeName(named).constData(), 0600), 0);

        std::future<bool> read = std::async(std::launch::async, [reader, named] { return reader(named); });
        const bool finished = read.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        while (read.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
            releasePipe(named);
        QVERIFY2(finished, "the reader waited on the pipe");
        QVERIFY(!read.get());
    }
};

QTEST_GUILESS_MAIN(TestCheckedOpen)
#include "tst_checkedopen.moc"
