// HEIC to JPEG conversion: a readable JPEG of the right size beside the HEIC,
// never over a file that already stands under the JPEG's name, carrying the
// HEIC's EXIF and XMP with the orientation reset.

#include "HeicConversion.h"

#include "tst_readers_fixtures.h"

#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/inotify.h>
#include <unistd.h>

using namespace fixtures;

class HeicTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_heic; // 64 by 48, left half red, right half blue

private slots:
    void initTestCase();
    void init();

    void convertsBesideTheHeic_data();
    void convertsBesideTheHeic();
    void appliesRotation();
    void carriesTheHeicMetadata();
    void unreadableInput_data();
    void unreadableInput();
    void unwritableFolder();
};

void HeicTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void HeicTest::init()
{
    // Every case starts in an empty folder of its own with a fresh HEIC.
    REQUIRE_TOOL("heif-enc");
    const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + QLatin1Char('-')
                                          + QString::number(qHash(QString::fromLatin1(QTest::currentDataTag()))));
    QVERIFY(QDir().mkpath(folder));
    const QString source = QDir(folder).filePath(QStringLiteral("source.png"));
    QVERIFY(writeImage(source, 64, 48, [](int x, int) { return x < 32 ? qRgb(220, 20, 20) : qRgb(20, 20, 220); }));
    m_heic = QDir(folder).filePath(QStringLiteral("IMG_0042.HEIC"));
    QVERIFY(heifEncode(source, m_heic));
    QVERIFY(QFile::remove(source));
}

void HeicTest::convertsBesideTheHeic_data()
{
    QTest::addColumn<QStringList>("taken"); // names already in the folder
    QTest::addColumn<QString>("expected");  // name of the JPEG written

    QTest::newRow("free name") << QStringList() << "IMG_0042.jpg";
    QTest::newRow("name taken by another photo") << QStringList{QStringLiteral("IMG_0042.jpg")} << "IMG_0042 (1).jpg";
    QTest::newRow("first free name after two taken")
        << QStringList{QStringLiteral("IMG_0042.jpg"), QStringLiteral("IMG_0042 (1).jpg")} << "IMG_0042 (2).jpg";
}

void HeicTest::convertsBesideTheHeic()
{
    QFETCH(QStringList, taken);
    QFETCH(QString, expected);
    const QDir folder = QFileInfo(m_heic).dir();
    for (const QString &name : taken)
        QVERIFY(writeBytes(folder.filePath(name), "an earlier photo: " + name.toUtf8()));
    const QByteArray heicBytes = readBytes(m_heic);

    const HeicConversionResult result = convertHeicToJpeg(m_heic);
    QVERIFY(result.ok());
    QCOMPARE(result.jpegPath, folder.filePath(expected));

    QImageReader reader(result.jpegPath);
    reader.setDecideFormatFromContent(true);
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    const QImage jpeg = reader.read();
    QCOMPARE(jpeg.size(), QSize(64, 48));
    QVERIFY(near(jpeg.pixel(8, 24), QColor(220, 20, 20)));
    QVERIFY(near(jpeg.pixel(56, 24), QColor(20, 20, 220)));

    // Nothing else was touched.
    QCOMPARE(readBytes(m_heic), heicBytes);
    for (const QString &name : taken)
        QCOMPARE(readBytes(folder.filePath(name)), "an earlier photo: " + name.toUtf8());
    QCOMPARE(folder.entryList(QDir::Files).size(), taken.size() + 2);
}

void HeicTest::appliesRotation()
{
    const QString rotated = QFileInfo(m_heic).dir().filePath(QStringLiteral("turned.heic"));
    QVERIFY(addHeifRotation(m_heic, rotated, 1)); // a quarter turn anticlockwise
    const HeicConversionResult result = convertHeicToJpeg(rotated);
    QVERIFY(result.ok());
    const QImage jpeg(result.jpegPath);
    QCOMPARE(jpeg.size(), QSize(48, 64));
    // The right (blue) half now stands on top.
    QVERIFY(near(jpeg.pixel(24, 8), QColor(20, 20, 220)));
    QVERIFY(near(jpeg.pixel(24, 56), QColor(220, 20, 20)));
}

namespace {

// The tags ExifTool reads from `path`, as numbers where they have them.
QJsonObject tagsOf(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("exiftool"), {QStringLiteral("-j"), QStringLiteral("-n"),
                                               QStringLiteral("-DateTimeOriginal"), QStringLiteral("-Make"),
                                               QStringLiteral("-Orientation"), QStringLiteral("-XMP-dc:Title"), path});
    if (!process.waitForFinished(60000))
        return {};
    return QJsonDocument::fromJson(process.readAllStandardOutput()).array().first().toObject();
}

// The openings of each file in a folder, as inotify tells them, from the
// moment it is made until the last event queued by then is read.
class FolderOpenings
{
public:
    explicit FolderOpenings(const QString &folder)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          m_watch(m_fd < 0 ? -1 : inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN))
    {
    }
    ~FolderOpenings()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isValid() const { return m_watch >= 0; }
    // File name -> times it was opened (reading or writing, created or not).
    QHash<QString, int> read()
    {
        QHash<QString, int> counts;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got <= 0)
                return counts;
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len > 0)
                    ++counts[QFile::decodeName(event->name)];
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int m_fd;
    int m_watch;
};

} // namespace

void HeicTest::carriesTheHeicMetadata()
{
    REQUIRE_TOOL("exiftool");
    QVERIFY(exiftool(m_heic, {QStringLiteral("-DateTimeOriginal=2019:07:04 10:11:12"), QStringLiteral("-Make=Brand"),
                              QStringLiteral("-Orientation#=6"), QStringLiteral("-XMP-dc:Title=Harbour")}));
    const QJsonObject heicTags = tagsOf(m_heic);
    QCOMPARE(heicTags.value(QStringLiteral("DateTimeOriginal")).toString(), QStringLiteral("2019:07:04 10:11:12"));

    FolderOpenings openings(QFileInfo(m_heic).absolutePath());
    QVERIFY(openings.isValid());
    const HeicConversionResult result = convertHeicToJpeg(m_heic);
    QVERIFY(result.ok());
    // The JPEG was opened once, when it was created: its metadata went in
    // before its bytes were written, never through its name opened again
    // (which someone could have turned into a link meanwhile).
    QCOMPARE(openings.read().value(QFileInfo(result.jpegPath).fileName()), 1);
    const QJsonObject tags = tagsOf(result.jpegPath);
    QCOMPARE(tags.value(QStringLiteral("DateTimeOriginal")).toString(), QStringLiteral("2019:07:04 10:11:12"));
    QCOMPARE(tags.value(QStringLiteral("Make")).toString(), QStringLiteral("Brand"));
    // The pixels stand as libheif turned them; no viewer may turn them again.
    QCOMPARE(tags.value(QStringLiteral("Orientation")).toInt(), 1);
    if (heicTags.contains(QStringLiteral("Title")))
        QCOMPARE(tags.value(QStringLiteral("Title")).toString(), QStringLiteral("Harbour"));
    QCOMPARE(QImage(result.jpegPath).size(), QSize(64, 48));
}

void HeicTest::unreadableInput_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    QTest::newRow("not a picture") << QByteArray("plain text with a .heic name\n") << true;
    QTest::newRow("HEIC cut short") << QByteArray() << true; // filled from the fresh HEIC below
    QTest::newRow("missing file") << QByteArray() << false;
}

void HeicTest::unreadableInput()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    const QDir folder = QFileInfo(m_heic).dir();
    const QString input = folder.filePath(QStringLiteral("broken.heic"));
    if (exists)
        QVERIFY(writeBytes(input, content.isEmpty() ? readBytes(m_heic).left(120) : content));

    const HeicConversionResult result = convertHeicToJpeg(input);
    QVERIFY(!result.ok());
    QCOMPARE(result.jpegPath, QString());
    QCOMPARE(result.error->domain, QStringLiteral("Brindell"));
    QCOMPARE(result.error->code, 256);
    QVERIFY(result.error->description.contains(QStringLiteral("broken.heic")));
    QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("broken.jpg"))));
}

void HeicTest::unwritableFolder()
{
    if (geteuid() == 0)
        QSKIP("root writes into read-only folders");
    const QString folder = QFileInfo(m_heic).absolutePath();
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const HeicConversionResult result = convertHeicToJpeg(m_heic);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(!result.ok());
    QCOMPARE(result.error->code, 512);
    QVERIFY(!QFile::exists(QDir(folder).filePath(QStringLiteral("IMG_0042.jpg"))));
}

QTEST_GUILESS_MAIN(HeicTest)
#include "tst_heic.moc"
