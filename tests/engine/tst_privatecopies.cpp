// A run that strips GPS or all metadata from its copies, into a library
// that other accounts may read (made under the usual umask 022). Another
// account, played by a thread, watches every folder of the library and
// reads each file the moment its name appears or its mode or bytes change,
// temporaries included: no file it may read (one whose mode lets the group
// or others read it) ever holds a GPS position, photos, HEIC copies turned
// into JPEGs and XMP sidecars alike. A run cancelled half-way places nothing
// that still holds one, ends cancelled, and the next run strips the rest.

#include "EngineTestSupport.h"
#include "ExternalTools.h"
#include "TestFiles.h"

#include "FileName.h"
#include "FileOperations.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSet>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QStringList gpsTags{QStringLiteral("-GPSLatitude=48.1372"), QStringLiteral("-GPSLatitudeRef=N"),
                          QStringLiteral("-GPSLongitude=11.5756"), QStringLiteral("-GPSLongitudeRef=E"),
                          QStringLiteral("-XMP-exif:GPSLatitude=48.1372 N"),
                          QStringLiteral("-XMP-exif:GPSLongitude=11.5756 E")};

// The files below `folder` that hold a GPS position: those in which
// ExifTool finds one (any group, the composite position included), and any
// file ExifTool does not list whose bytes name a GPS tag (XMP is text).
// Nothing when ExifTool did not answer.
std::optional<QStringList> filesWithPosition(const QString &folder)
{
    QProcess tool;
    tool.start(QStringLiteral("exiftool"), {QStringLiteral("-j"), QStringLiteral("-q"), QStringLiteral("-q"),
                                            QStringLiteral("-r"), QStringLiteral("-a"), QStringLiteral("-G1"),
                                            QStringLiteral("-GPS*"), folder});
    if (!tool.waitForFinished(120000) || tool.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    QSet<QString> listed;
    QStringList positioned;
    for (const QJsonValue &value : QJsonDocument::fromJson(tool.readAllStandardOutput()).array()) {
        const QJsonObject tags = value.toObject();
        const QString file = QFileInfo(tags.value(QStringLiteral("SourceFile")).toString()).absoluteFilePath();
        listed.insert(file);
        for (auto it = tags.begin(); it != tags.end(); ++it) {
            if (it.key().contains(QLatin1String("GPSLatitude")) || it.key().contains(QLatin1String("GPSLongitude"))
                || it.key().contains(QLatin1String("GPSPosition"))) {
                positioned.append(file);
                break;
            }
        }
    }
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QFileInfo(it.next()).absoluteFilePath();
        const QByteArray bytes = readFile(path);
        if (!listed.contains(path) && (bytes.contains("GPSLatitude") || bytes.contains("GPSLongitude")))
            positioned.append(path);
    }
    return positioned;
}

// Another account that may read the library. It watches `root` and every
// folder made below it, and reads each regular file the moment its name
// appears (created or renamed into place) and again whenever its mode or its
// bytes change. What it read of a file the group or others may read is kept
// (once per distinct content, with the file's name); a file only the run's
// account may read is not, as another account could not open it.
class LibraryReader
{
public:
    explicit LibraryReader(const QString &root) : m_root(root) {}
    ~LibraryReader() { stop(); }

    bool start()
    {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd < 0 || !watch(m_root))
            return false;
        m_thread = std::thread([this] { loop(); });
        return true;
    }
    void stop()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    // Names that appeared below the root, not temporaries or the run's own
    // records: the photos, JPEGs and sidecars placed.
    int placedSeen() const { return m_placed.load(); }
    int filesRead() const { return m_reads.load(); }

    // Writes what it kept into `folder`, one file per content, each named
    // with the extension of the name it was read under.
    QHash<QString, QString> keepIn(const QString &folder) const
    {
        QMutexLocker lock(&m_mutex);
        QHash<QString, QString> written; // snapshot -> where it was read
        int n = 0;
        for (auto it = m_kept.cbegin(); it != m_kept.cend(); ++it) {
            const QString snapshot =
                folder + QStringLiteral("/read-%1.%2").arg(++n).arg(extensionOf(it.value().name));
            QFile file(snapshot);
            if (file.open(QIODevice::WriteOnly) && file.write(it.value().bytes) == it.value().bytes.size())
                written.insert(snapshot, it.value().name);
        }
        return written;
    }

private:
    struct Read {
        QString name;
        QByteArray bytes;
    };

    // The extension a file will have under its final name: a temporary's
    // ("IMG_1.jpg.5f0c1e9a2b7d4c38.__partial") is that of the name before it.
    static QString extensionOf(const QString &path)
    {
        QString name = lastPathComponent(path);
        if (name.endsWith(partialSuffix)) {
            name.chop(partialSuffix.size());
            name = name.left(name.lastIndexOf(QLatin1Char('.')));
        }
        const QString extension = pathExtensionLower(name);
        return extension.isEmpty() ? QStringLiteral("bin") : extension;
    }

    bool watch(const QString &folder)
    {
        const int wd = ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(),
                                           IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_MODIFY | IN_CLOSE_WRITE
                                               | IN_ONLYDIR);
        if (wd < 0)
            return false;
        m_folders.insert(wd, folder);
        // What came before the watch stood.
        for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                                | QDir::NoDotAndDotDot)) {
            if (info.isDir() && !info.isSymLink())
                watch(info.filePath());
            else
                read(info.filePath(), true);
        }
        return true;
    }

    void read(const QString &path, bool appeared)
    {
        const QString name = lastPathComponent(path);
        if (appeared && !name.endsWith(partialSuffix) && !name.startsWith(QLatin1Char('_')))
            ++m_placed;
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat status = {};
        QByteArray bytes;
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & (S_IRGRP | S_IROTH)) != 0) {
            char buffer[65536];
            ssize_t got;
            while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
                bytes.append(buffer, qsizetype(got));
            ++m_reads;
        }
        ::close(fd);
        if (bytes.isEmpty())
            return;
        const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
        QMutexLocker lock(&m_mutex);
        if (!m_kept.contains(digest))
            m_kept.insert(digest, Read{path, bytes});
    }

    void loop()
    {
        alignas(struct inotify_event) char buffer[64 * 1024];
        while (!m_stop.load()) {
            struct pollfd ready = {m_fd, POLLIN, 0};
            if (::poll(&ready, 1, 20) <= 0)
                continue;
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            for (ssize_t at = 0; got > 0 && at < got;) {
                const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
                at += ssize_t(sizeof(struct inotify_event) + event->len);
                const QString folder = m_folders.value(event->wd);
                if (folder.isEmpty() || event->len == 0)
                    continue;
                const QString path = folder + QLatin1Char('/') + QFile::decodeName(event->name);
                if (event->mask & IN_ISDIR) {
                    if (event->mask & (IN_CREATE | IN_MOVED_TO))
                        watch(path);
                    continue;
                }
                read(path, (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0);
            }
        }
    }

    const QString m_root;
    int m_fd = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_placed{0};
    std::atomic<int> m_reads{0};
    QHash<int, QString> m_folders; // the reader thread's own, once started
    mutable QMutex m_mutex;
    QHash<QByteArray, Read> m_kept; // protected by m_mutex
};

// Restores the process's umask when it goes.
class Umask
{
public:
    explicit Umask(mode_t mask) : m_previous(::umask(mask)) {}
    ~Umask() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

} // namespace

class PrivateCopiesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noReaderEverSeesAPosition_data();
    void noReaderEverSeesAPosition();
    void temporaryNamesTakenAheadStopNothing();

private:
    // Lays out the card at `folder`: JPEGs (and, when asked, HEICs) with a
    // GPS position, an XMP sidecar with the same position beside some of
    // them, and an Apple edit sidecar beside one. Returns the photo count.
    int layOutCard(const QString &folder, bool heic);

    QTemporaryDir m_fixtures;
    QString m_jpeg; // a JPEG with a position
    QString m_heic; // a HEIC with a position, when heif-enc is there
    QString m_xmp;  // an XMP sidecar with a position
};

void PrivateCopiesTest::initTestCase()
{
    if (!haveTool(QStringLiteral("exiftool")))
        QSKIP("exiftool is not installed: no strips to watch");
    QVERIFY(m_fixtures.isValid());
    m_jpeg = m_fixtures.filePath(QStringLiteral("photo.jpg"));
    QImage image(96, 64, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 2, y * 3, (x * y) & 0xff));
    }
    QVERIFY(image.save(m_jpeg, "JPEG", 90));
    QVERIFY(runTool(QStringLiteral("exiftool"),
                    QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                QStringLiteral("-Make=Brand")}
                        + gpsTags + QStringList{m_jpeg}));
    m_xmp = m_fixtures.filePath(QStringLiteral("sidecar.xmp"));
    QVERIFY(runTool(QStringLiteral("exiftool"), QStringList{QStringLiteral("-q"), QStringLiteral("-o"), m_xmp,
                                                            QStringLiteral("-XMP-dc:Subject=beach")}
                                                    + gpsTags.mid(4)));
    if (haveTool(QStringLiteral("heif-enc"))) {
        const QString png = m_fixtures.filePath(QStringLiteral("photo.png"));
        QVERIFY(image.save(png));
        m_heic = m_fixtures.filePath(QStringLiteral("photo.heic"));
        QVERIFY(runTool(QStringLiteral("heif-enc"), {png, QStringLiteral("-o"), m_heic}));
        QVERIFY(runTool(QStringLiteral("exiftool"), QStringList{QStringLiteral("-q"),
                                                                QStringLiteral("-overwrite_original")}
                                                        + gpsTags + QStringList{m_heic}));
    }
    const std::optional<QStringList> positioned = filesWithPosition(m_fixtures.path());
    QVERIFY(positioned);
    QCOMPARE(positioned->size(), m_heic.isEmpty() ? 2 : 3);
}

int PrivateCopiesTest::layOutCard(const QString &folder, bool heic)
{
    int photos = 0;
    const auto place = [&](const QString &fixture, const QString &name, bool sidecar) {
        const QString path = folder + QLatin1Char('/') + name;
        if (!QFile::copy(fixture, path))
            return false;
        // Photos differ in their bytes, as a card's do.
        QFile file(path);
        if (!file.open(QIODevice::Append) || file.write(QByteArray("shot ") + name.toUtf8()) <= 0)
            return false;
        file.close();
        if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                             | QFileDevice::ReadOther))
            return false;
        ++photos;
        if (!sidecar)
            return true;
        const QString xmp = folder + QLatin1Char('/') + splitFileName(name).baseName + QStringLiteral(".xmp");
        return QFile::copy(m_xmp, xmp)
            && QFile::setPermissions(xmp, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                              | QFileDevice::ReadOther);
    };
    if (!QDir().mkpath(folder))
        return -1;
    for (int i = 0; i < 10; ++i) {
        if (!place(m_jpeg, QStringLiteral("IMG_202307%1_0930%2.jpg").arg(10 + i).arg(10 + i), i % 3 == 0))
            return -1;
    }
    if (heic) {
        for (int i = 0; i < 2; ++i) {
            if (!place(m_heic, QStringLiteral("IMG_202308%1_1015%2.heic").arg(10 + i).arg(10 + i), i == 0))
                return -1;
        }
    }
    // An Apple edit sidecar: ExifTool cannot rewrite it.
    if (!writeFile(folder + QStringLiteral("/IMG_20230711_093011.aae"), "<plist><dict/></plist>"))
        return -1;
    return photos;
}

void PrivateCopiesTest::noReaderEverSeesAPosition_data()
{
    QTest::addColumn<bool>("stripAll"); // else Strip GPS
    QTest::addColumn<bool>("heic");     // HEIC photos too, with HEIC to JPEG on
    QTest::addColumn<bool>("cancel");   // the run is cancelled once its first copy is placed, then run again
    QTest::addColumn<int>("sidecarsCarried");
    QTest::addColumn<QString>("heldBack"); // the line of the sidecars not carried
    QTest::newRow("Strip GPS, XMP sidecars")
        << false << false << false << 4
        << "⏭ 1 sidecar not carried: Strip GPS is on and only an XMP sidecar's GPS can be removed";
    QTest::newRow("Strip all, no sidecar carried")
        << true << false << false << 0 << "⏭ 5 sidecars not carried: Strip all metadata is on";
    QTest::newRow("HEIC to JPEG and Strip GPS")
        << false << true << false << 5
        << "⏭ 1 sidecar not carried: Strip GPS is on and only an XMP sidecar's GPS can be removed";
    QTest::newRow("Strip GPS, cancelled half-way, then run again")
        << false << false << true << 4
        << "⏭ 1 sidecar not carried: Strip GPS is on and only an XMP sidecar's GPS can be removed";
}

void PrivateCopiesTest::noReaderEverSeesAPosition()
{
    QFETCH(bool, stripAll);
    QFETCH(bool, heic);
    QFETCH(bool, cancel);
    QFETCH(int, sidecarsCarried);
    QFETCH(QString, heldBack);
    if (heic && m_heic.isEmpty())
        QSKIP("heif-enc is not installed: no HEIC to convert");
    const Umask umask(022);
    QTemporaryDir dir;
    const QString card = dir.filePath(QStringLiteral("card"));
    const QString library = dir.filePath(QStringLiteral("library"));
    const int photos = layOutCard(card, heic);
    QVERIFY(photos > 0);
    QVERIFY(QDir().mkpath(library));

    Options options = EngineTest::copyOptions();
    options.stripAllMetadata = stripAll;
    options.stripGPS = !stripAll;
    options.convertHEICToJPEG = heic;
    options.moveSidecars = true;
    options.computeHashForDuplicates = true;
    LibraryReader reader(library);
    QVERIFY(reader.start());
    OrganizerEngine engine;
    engine.startRun({card}, library, options);
    QVERIFY(engine.isRunning());
    if (cancel) {
        QVERIFY(QTest::qWaitFor([&] { return reader.placedSeen() > 0 || !engine.isRunning(); }, 600000));
        engine.cancelRun();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!engine.isRunning() && !engine.hasActiveJob(), 600000);
    const QStringList lines = engine.logLines();
    const QString said = lines.join(QLatin1Char('\n'));
    if (cancel) {
        QVERIFY2(engine.statusText().startsWith(QLatin1String("Cancelled")), qPrintable(engine.statusText()));
        QVERIFY2(EngineTest::linesStartingWith(lines, QStringLiteral("✓ Copied: ")).size() < photos, qPrintable(said));
        QVERIFY2(EngineTest::linesStartingWith(lines, QStringLiteral("✗ GPS not stripped")).isEmpty(), qPrintable(said));
        // What the cancel reached is removed: no temporary is left.
        QDirIterator partials(library, {QStringLiteral("*.__partial")}, QDir::Files | QDir::Hidden,
                              QDirIterator::Subdirectories);
        QVERIFY(!partials.hasNext());
        // The next run strips what is left.
        QVERIFY(EngineTest::runToEnd(engine, {card}, library, options, 600000));
    }
    reader.stop();

    // Nothing another account could read ever held a position.
    QVERIFY(reader.filesRead() > 0);
    QTemporaryDir snapshots;
    const QHash<QString, QString> read = reader.keepIn(snapshots.path());
    QVERIFY(!read.isEmpty());
    const std::optional<QStringList> seen = filesWithPosition(snapshots.path());
    QVERIFY(seen);
    QStringList where;
    for (const QString &snapshot : *seen)
        where.append(read.value(QFileInfo(snapshot).absoluteFilePath(), snapshot));
    QVERIFY2(where.isEmpty(), qPrintable(QStringLiteral("read with a position: ") + where.join(QStringLiteral(", "))));

    // Afterwards: every photo is there, as a JPEG where it was a HEIC, and
    // the sidecars the run could strip beside them; none keeps a position.
    int placedPhotos = 0;
    int placedSidecars = 0;
    QDirIterator it(library, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName().startsWith(QLatin1Char('_')))
            continue;
        const QString extension = pathExtensionLower(path);
        QVERIFY2(extension == QLatin1String("jpg") || extension == QLatin1String("xmp"), qPrintable(path));
        ++(extension == QLatin1String("xmp") ? placedSidecars : placedPhotos);
    }
    QCOMPARE(placedPhotos, photos);
    QCOMPARE(placedSidecars, sidecarsCarried);
    const std::optional<QStringList> kept = filesWithPosition(library);
    QVERIFY(kept);
    QVERIFY2(kept->isEmpty(), qPrintable(kept->join(QStringLiteral(", "))));
    // The card keeps its positions.
    const std::optional<QStringList> onCard = filesWithPosition(card);
    QVERIFY(onCard);
    QCOMPARE(onCard->size(), photos + (heic ? 5 : 4));
    // The sidecars the run did not carry are said once, and counted.
    const QStringList finalLines = engine.logLines();
    QVERIFY2(finalLines.contains(heldBack), qPrintable(finalLines.join(QLatin1Char('\n'))));
    QCOMPARE(engine.statusText(), QStringLiteral("Done — %1 left out").arg(stripAll ? 5 : 1));
}

// Another account that can write in a group-shared library makes, ahead of
// the run, files under every name a temporary of this process could be
// given by a count (the process's id and the numbers after it). The run's
// temporaries take names nobody can tell in advance: every photo is copied
// and stripped, and the other account's files stay as they were.
void PrivateCopiesTest::temporaryNamesTakenAheadStopNothing()
{
    QTemporaryDir dir;
    const QString card = dir.filePath(QStringLiteral("card"));
    const QString library = dir.filePath(QStringLiteral("library"));
    QVERIFY(QDir().mkpath(card));
    QVERIFY(QDir().mkpath(library));
    for (int i = 0; i < 3; ++i) {
        const QString photo = card + QStringLiteral("/IMG_2023071%1_093010.jpg").arg(i);
        QVERIFY(QFile::copy(m_jpeg, photo));
        QFile file(photo);
        QVERIFY(file.open(QIODevice::Append) && file.write(QByteArray("shot ") + QByteArray::number(i)) > 0);
    }
    Options options = EngineTest::copyOptions();
    options.stripGPS = true;
    OrganizerEngine engine;
    options.dryRun = true;
    QVERIFY(EngineTest::runToEnd(engine, {card}, library, options, 600000));
    const QList<PlanRow> rows = engine.previewRows();
    QCOMPARE(rows.size(), 3);
    QStringList taken;
    const qint64 pid = QCoreApplication::applicationPid();
    for (const PlanRow &row : rows) {
        QVERIFY(QDir().mkpath(parentPath(row.destination)));
        for (int n = 1; n <= 400; ++n) {
            const QString name = row.destination + QStringLiteral(".%1-%2").arg(pid).arg(n) + partialSuffix;
            QVERIFY(writeFile(name, "another account's file"));
            taken.append(name);
        }
    }

    options.dryRun = false;
    QVERIFY(EngineTest::runToEnd(engine, {card}, library, options, 600000));
    const QStringList lines = engine.logLines();
    QCOMPARE(engine.statusText(), QStringLiteral("Done"));
    QCOMPARE(EngineTest::linesStartingWith(lines, QStringLiteral("✓ Copied: ")).size(), 3);
    for (const PlanRow &row : rows)
        QVERIFY2(QFileInfo::exists(row.destination), qPrintable(lines.join(QLatin1Char('\n'))));
    for (const QString &name : std::as_const(taken))
        QCOMPARE(readFile(name), QByteArray("another account's file"));
    const std::optional<QStringList> kept = filesWithPosition(library);
    QVERIFY(kept);
    QVERIFY2(kept->isEmpty(), qPrintable(kept->join(QStringLiteral(", "))));
}

QTEST_GUILESS_MAIN(PrivateCopiesTest)
#include "tst_privatecopies.moc"
