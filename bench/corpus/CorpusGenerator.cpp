// brindell-corpus: writes a deterministic photo library for the benchmarks.
//
//   brindell-corpus OUT_DIR [--files N] [--seed S] [--scale F] [--quick] [--tiny] [--jobs J]
//
// The same seed, count and scale give the same tree, the same names, the same
// metadata and the same file times. The library holds, in nested folders:
//   - camera JPEGs (0.2 to 5 MB at scale 1) with EXIF dates and cameras, a few
//     with only the plain DateTime tag or a zeroed date;
//   - phone JPEGs named after their date ("IMG_20230614_210507.jpg");
//   - messenger images named after their day, without EXIF;
//   - screenshots (PNG) named with date and time;
//   - HEIC photos with EXIF and MP4 clips with a container date;
//   - undated JPEGs with meaningless names in folders without a year;
//   - exact duplicates (byte copies in a backup folder) and resized
//     near-duplicates (smaller re-encodes of the same picture).
// Pictures are a smooth, per-file random pattern (so every picture has its own
// difference hash) under fine noise (so the JPEG reaches its intended size).
// The JPEGs get their EXIF dates and cameras from ExifTool (one process kept
// open per worker thread), the rest of their EXIF block (picture size,
// exposure) in-process from exiv2. HEIC and MP4 come from a small pool of
// heif-enc and ffmpeg templates whose embedded dates are rewritten per file, so
// every file differs and large corpora stay quick to make.
//
// --quick scales every size by 0.1, --tiny makes every file a few kilobytes
// (for tests of how cost grows with the file count); --scale sets the factor.

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

// ---- Deterministic randomness -------------------------------------------------

std::uint64_t splitMix(std::uint64_t &state)
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next() { return splitMix(m_state); }
    // Uniform in [lo, hi].
    int range(int lo, int hi) { return lo + int(next() % std::uint64_t(hi - lo + 1)); }
    double unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    bool chance(double p) { return unit() < p; }
    template <typename T> const T &pick(const std::vector<T> &items) { return items[next() % items.size()]; }

private:
    std::uint64_t m_state;
};

// ---- What is written ----------------------------------------------------------------

enum class Kind {
    cameraJpeg,     // EXIF date and camera
    phoneJpeg,      // EXIF and a date in the name
    messengerJpeg,  // date in the name, no EXIF
    screenshotPng,  // date and time in the name
    heic,           // EXIF in the container
    mp4,            // container creation date
    undatedJpeg,    // nothing dated but the file times
    exactDuplicate, // byte copy of an earlier JPEG
    nearDuplicate,  // smaller re-encode of an earlier JPEG's picture
};

enum class ExifDates { full, plainDateTimeOnly, zeroed, none };

struct Camera {
    const char *make;
    const char *model;
    const char *prefix; // file name prefix of the camera
};

const std::vector<Camera> &cameras()
{
    static const std::vector<Camera> list{
        {"Canon", "Canon EOS 5D Mark III", "IMG_"},   {"Canon", "Canon EOS 80D", "IMG_"},
        {"NIKON CORPORATION", "NIKON D750", "DSC_"},  {"NIKON CORPORATION", "NIKON Z 6", "DSC_"},
        {"SONY", "ILCE-7M3", "DSC0"},                 {"FUJIFILM", "X-T3", "DSCF"},
        {"OLYMPUS CORPORATION", "E-M10MarkII", "P"},  {"Panasonic", "DMC-GH4", "P10"},
        {"Apple", "iPhone 12", "IMG_"},               {"samsung", "SM-G991B", "IMG_"},
        {"Google", "Pixel 6", "PXL_"},                {"GoPro", "HERO9 Black", "GOPR"},
    };
    return list;
}

struct FileTask {
    Kind kind = Kind::cameraJpeg;
    QString relPath;
    QDateTime shot;       // local wall-clock shoot time
    QDateTime fileTime;   // modification and access time set on the file
    int cameraIndex = 0;
    ExifDates exif = ExifDates::full;
    std::uint64_t pictureSeed = 0;
    qint64 targetBytes = 0;
    int sourceIndex = -1;  // duplicates: the task they copy
    int templateIndex = 0; // HEIC and MP4: the pool template
};

struct Settings {
    QString outDir;
    int files = 2000;
    std::uint64_t seed = 1;
    double scale = 1.0;
    bool tiny = false;
    int jobs = int(std::max(1u, std::thread::hardware_concurrency()));
};

// ---- Pictures ------------------------------------------------------------------------

// A smooth pattern from a 9 x 7 grid of random colours, bilinearly spread over
// the picture, plus per-pixel noise of the given amplitude. The same seed gives
// the same pattern at any size, so a smaller picture of the same seed is a
// resized near-duplicate.
QImage makePicture(std::uint64_t seed, int width, int height, int noise)
{
    constexpr int gw = 9, gh = 7;
    Random random(seed);
    int grid[gh][gw][3];
    for (auto &row : grid)
        for (auto &cell : row)
            for (int &channel : cell)
                channel = random.range(20, 235);
    QImage image(width, height, QImage::Format_RGB32);
    std::uint64_t noiseState = seed ^ 0xA5A5A5A5DEADBEEFULL;
    // Fixed point, 16 fraction bits. Per row, the grid is first interpolated
    // vertically; along the row the values then advance by a constant step
    // between two grid columns.
    const int span = 2 * noise + 1;
    std::vector<qint64> column(size_t(gw) * 3);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const qint64 gy = qint64(y) * (gh - 1) * 65536 / std::max(1, height - 1);
        const int y0 = std::min(int(gy >> 16), gh - 2);
        const qint64 fy = gy - (qint64(y0) << 16);
        for (int gx = 0; gx < gw; ++gx)
            for (int c = 0; c < 3; ++c)
                column[size_t(gx * 3 + c)] = qint64(grid[y0][gx][c]) * (65536 - fy) + qint64(grid[y0 + 1][gx][c]) * fy;
        std::uint64_t bits = 0;
        int bitsLeft = 0;
        for (int x = 0; x < width; ++x) {
            const qint64 gxFixed = qint64(x) * (gw - 1) * 65536 / std::max(1, width - 1);
            const int x0 = std::min(int(gxFixed >> 16), gw - 2);
            const qint64 fx = gxFixed - (qint64(x0) << 16);
            int rgb[3];
            for (int c = 0; c < 3; ++c) {
                const qint64 left = column[size_t(x0 * 3 + c)];
                const qint64 right = column[size_t((x0 + 1) * 3 + c)];
                int v = int((left * (65536 - fx) + right * fx) >> 32);
                if (noise > 0) {
                    if (bitsLeft < 8) {
                        bits = splitMix(noiseState);
                        bitsLeft = 64;
                    }
                    v += int(bits & 0xFF) * span / 256 - noise;
                    bits >>= 8;
                    bitsLeft -= 8;
                }
                rgb[c] = std::clamp(v, 0, 255);
            }
            line[x] = qRgb(rgb[0], rgb[1], rgb[2]);
        }
    }
    return image;
}

constexpr int jpegQuality = 90;
constexpr int photoNoise = 28;

QByteArray encode(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// Width and height of a 4:3 picture whose JPEG is about `bytes` long.
std::pair<int, int> photoSize(qint64 bytes, double bytesPerPixel, bool portrait)
{
    const double pixels = std::max(1200.0, double(bytes) / bytesPerPixel);
    int w = int(std::sqrt(pixels * 4.0 / 3.0));
    int h = int(double(w) * 3.0 / 4.0);
    w = std::max(40, w & ~1);
    h = std::max(30, h & ~1);
    return portrait ? std::pair{h, w} : std::pair{w, h};
}

// ---- EXIF ----------------------------------------------------------------------------

QString exifDateText(const QDateTime &date)
{
    return date.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"));
}

// The TIFF block of an EXIF segment: picture size and exposure, and, when
// `cameraAndDates` is set, the camera and the dates (the HEIC templates; the
// JPEGs of the corpus get those from ExifTool, see ExifToolSession).
Exiv2::Blob exifBlock(const Camera &camera, ExifDates dates, const QString &dateText, int width, int height,
                      bool cameraAndDates)
{
    Exiv2::ExifData data;
    if (cameraAndDates) {
        data["Exif.Image.Make"] = std::string(camera.make);
        data["Exif.Image.Model"] = std::string(camera.model);
    }
    data["Exif.Image.Orientation"] = std::uint16_t(1);
    data["Exif.Image.Software"] = std::string("Firmware 1.0");
    const std::string date = dateText.toStdString();
    switch (cameraAndDates ? dates : ExifDates::none) {
    case ExifDates::full:
        data["Exif.Image.DateTime"] = date;
        data["Exif.Photo.DateTimeOriginal"] = date;
        data["Exif.Photo.DateTimeDigitized"] = date;
        break;
    case ExifDates::plainDateTimeOnly:
        data["Exif.Image.DateTime"] = date;
        break;
    case ExifDates::zeroed:
        data["Exif.Image.DateTime"] = std::string("0000:00:00 00:00:00");
        data["Exif.Photo.DateTimeOriginal"] = std::string("0000:00:00 00:00:00");
        break;
    case ExifDates::none:
        break;
    }
    data["Exif.Photo.PixelXDimension"] = std::uint32_t(width);
    data["Exif.Photo.PixelYDimension"] = std::uint32_t(height);
    data["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 125);
    data["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
    data["Exif.Photo.ISOSpeedRatings"] = std::uint16_t(200);
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, data);
    return blob;
}

// One ExifTool process kept open for the thread that uses it, writing the
// camera and the dates of one JPEG per call, as a user's tools would.
class ExifToolSession
{
public:
    ~ExifToolSession()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("-stay_open\nFalse\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }

    // Writes the tags of `dates` ("yyyy:MM:dd HH:mm:ss" in `dateText`) and
    // the camera into the JPEG at `path`, in place.
    bool write(const QString &path, const Camera &camera, ExifDates dates, const QString &dateText)
    {
        if (m_process.state() == QProcess::NotRunning && !start())
            return false;
        // No -q: it would silence the "{ready}" that ends each command too.
        QStringList args{QStringLiteral("-overwrite_original"),
                         QStringLiteral("-Make=") + QString::fromLatin1(camera.make),
                         QStringLiteral("-Model=") + QString::fromLatin1(camera.model)};
        switch (dates) {
        case ExifDates::full:
            args << QStringLiteral("-ModifyDate=") + dateText << QStringLiteral("-DateTimeOriginal=") + dateText
                 << QStringLiteral("-CreateDate=") + dateText;
            break;
        case ExifDates::plainDateTimeOnly:
            args << QStringLiteral("-ModifyDate=") + dateText;
            break;
        case ExifDates::zeroed:
            // A camera without a set clock; the raw value passes ExifTool's
            // date check.
            args << QStringLiteral("-ModifyDate#=0000:00:00 00:00:00")
                 << QStringLiteral("-DateTimeOriginal#=0000:00:00 00:00:00");
            break;
        case ExifDates::none:
            break;
        }
        args << path << QStringLiteral("-execute");
        m_process.write((args.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        // ExifTool prints "{ready}" when the command is done.
        QByteArray output;
        while (!output.contains("{ready}")) {
            if (!m_process.waitForReadyRead(60000))
                return false;
            output += m_process.readAllStandardOutput();
        }
        return true;
    }

private:
    bool start()
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("exiftool"),
                        {QStringLiteral("-stay_open"), QStringLiteral("True"), QStringLiteral("-@"), QStringLiteral("-")});
        return m_process.waitForStarted(30000);
    }

    QProcess m_process;
};

// The session of the calling thread.
ExifToolSession &exifToolSession()
{
    thread_local ExifToolSession session;
    return session;
}

// Puts an APP1 "Exif" segment right after the JPEG's start marker.
QByteArray withExif(const QByteArray &jpeg, const Exiv2::Blob &tiff)
{
    if (tiff.empty() || jpeg.size() < 2)
        return jpeg;
    const qsizetype length = qsizetype(tiff.size()) + 6 + 2;
    QByteArray out;
    out.reserve(jpeg.size() + length + 2);
    out.append(jpeg.constData(), 2);
    out.append(char(0xFF));
    out.append(char(0xE1));
    out.append(char((length >> 8) & 0xFF));
    out.append(char(length & 0xFF));
    out.append("Exif\0\0", 6);
    out.append(reinterpret_cast<const char *>(tiff.data()), qsizetype(tiff.size()));
    out.append(jpeg.constData() + 2, jpeg.size() - 2);
    return out;
}

// ---- HEIC and MP4 templates -------------------------------------------------------------

// The date every template carries; each file gets its own in its place.
const QByteArray templateDateText("2000:01:01 00:00:00");

bool runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(30000))
        return false;
    process.waitForFinished(600000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAll().constData());
        return false;
    }
    return true;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

// Replaces every occurrence of the template date text (EXIF dates in a HEIC).
QByteArray withHeicDate(QByteArray bytes, const QDateTime &local)
{
    const QByteArray date = exifDateText(local).toLatin1();
    qsizetype at = 0;
    while ((at = bytes.indexOf(templateDateText, at)) >= 0) {
        std::memcpy(bytes.data() + at, date.constData(), size_t(date.size()));
        at += date.size();
    }
    return bytes;
}

quint32 readBig32(const QByteArray &b, qsizetype at)
{
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) | (quint32(quint8(b[at + 2])) << 8)
           | quint32(quint8(b[at + 3]));
}

void writeBig32(QByteArray &b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
}

void writeBig64(QByteArray &b, qsizetype at, quint64 v)
{
    for (int i = 0; i < 8; ++i)
        b[at + i] = char((v >> (56 - 8 * i)) & 0xFF);
}

// Sets the creation and modification times of the movie, track and media
// headers (seconds since 1904-01-01 UTC) by walking the box tree.
void patchMp4Boxes(QByteArray &bytes, qsizetype begin, qsizetype end, quint64 seconds1904)
{
    qsizetype at = begin;
    while (at + 8 <= end) {
        quint64 size = readBig32(bytes, at);
        const QByteArray type = bytes.mid(at + 4, 4);
        qsizetype header = 8;
        if (size == 1 && at + 16 <= end) {
            size = (quint64(readBig32(bytes, at + 8)) << 32) | readBig32(bytes, at + 12);
            header = 16;
        } else if (size == 0) {
            size = quint64(end - at);
        }
        if (size < quint64(header) || at + qsizetype(size) > end)
            return;
        if (type == "moov" || type == "trak" || type == "mdia") {
            patchMp4Boxes(bytes, at + header, at + qsizetype(size), seconds1904);
        } else if ((type == "mvhd" || type == "tkhd" || type == "mdhd") && size >= quint64(header) + 20) {
            const qsizetype body = at + header;
            if (bytes[body] == 0) {
                writeBig32(bytes, body + 4, quint32(seconds1904));
                writeBig32(bytes, body + 8, quint32(seconds1904));
            } else if (size >= quint64(header) + 28) {
                writeBig64(bytes, body + 4, seconds1904);
                writeBig64(bytes, body + 12, seconds1904);
            }
        }
        at += qsizetype(size);
    }
}

QByteArray withMp4Date(QByteArray bytes, const QDateTime &date)
{
    const qint64 since1904 = date.toSecsSinceEpoch() + 2082844800LL;
    patchMp4Boxes(bytes, 0, bytes.size(), quint64(since1904));
    return bytes;
}

// ---- Planning the tree ----------------------------------------------------------------

const std::vector<QString> &eventNames()
{
    static const std::vector<QString> names{
        "Lisbon",        "Summer Holiday", "Birthday Anna", "Christmas",  "Wedding Tom & Eva", "Hiking Alps",
        "Beach",         "Garden",         "New Year",      "Zoo Visit",  "Road Trip",         "Graduation",
        "Ski Week",      "Family Visit",   "Concert",       "Easter",     "Café Crème",        "Harbour Walk",
        "Autumn Forest", "First Steps",
    };
    return names;
}

const char *const monthWords[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};

class Planner {
public:
    explicit Planner(const Settings &settings) : m_settings(settings), m_random(settings.seed) {}

    std::vector<FileTask> plan()
    {
        // A fixed "now" for the tree keeps it independent of the day it is made.
        m_importBase = QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0));
        while (int(m_tasks.size()) < m_settings.files)
            addFolder();
        return m_tasks;
    }

private:
    QDateTime randomDate(int fromYear, int toYear)
    {
        const QDate day(m_random.range(fromYear, toYear), m_random.range(1, 12), m_random.range(1, 28));
        return QDateTime(day, QTime(m_random.range(7, 22), m_random.range(0, 59), m_random.range(0, 59)));
    }

    QDateTime dateInMonth(int year, int month)
    {
        return QDateTime(QDate(year, month, m_random.range(1, 28)),
                         QTime(m_random.range(7, 22), m_random.range(0, 59), m_random.range(0, 59)));
    }

    qint64 photoBytes()
    {
        if (m_settings.tiny)
            return 3000 + m_random.range(0, 5000);
        // Log-uniform between 0.2 and 5 MB.
        const double mb = 0.2 * std::pow(25.0, m_random.unit());
        return qint64(mb * 1024 * 1024 * m_settings.scale);
    }

    int remaining() const { return m_settings.files - int(m_tasks.size()); }

    int folderCount(int lo, int hi) { return std::min(remaining(), m_random.range(lo, hi)); }

    FileTask &add(Kind kind, const QString &folder, const QString &name, const QDateTime &shot)
    {
        FileTask task;
        task.kind = kind;
        task.relPath = folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
        task.shot = shot;
        task.pictureSeed = m_random.next();
        task.targetBytes = photoBytes();
        // Files land on the disk some time after they were shot (an import).
        const qint64 importOffset = qint64(m_folderIndex) * 3600 + m_random.range(0, 600);
        task.fileTime = m_importBase.addSecs(importOffset);
        task.cameraIndex = int(m_random.next() % cameras().size());
        m_tasks.push_back(task);
        if (kind == Kind::cameraJpeg || kind == Kind::phoneJpeg || kind == Kind::undatedJpeg)
            m_jpegs.push_back(int(m_tasks.size()) - 1);
        return m_tasks.back();
    }

    QString uniqueName(const QString &folder, const QString &name)
    {
        const QString key = folder + QLatin1Char('/') + name;
        int &n = m_names[key];
        ++n;
        if (n == 1)
            return name;
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        return name.left(dot) + QStringLiteral("_%1").arg(n) + name.mid(dot);
    }

    void cameraFolder(const QString &folder, int year, int month, int count)
    {
        const int cam = int(m_random.next() % cameras().size());
        const Camera &camera = cameras()[cam];
        int counter = m_random.range(1, 8000);
        const bool upper = m_random.chance(0.7);
        for (int i = 0; i < count; ++i) {
            const QDateTime shot = month > 0 ? dateInMonth(year, month) : randomDate(year, year);
            QString name = QString::fromLatin1(camera.prefix) + QString::number(counter++ % 10000).rightJustified(4, '0')
                           + (upper ? QStringLiteral(".JPG") : QStringLiteral(".jpg"));
            // A few photos of the folder are HEIC (phones) or clips.
            Kind kind = Kind::cameraJpeg;
            const double r = m_random.unit();
            if (r < 0.05) {
                kind = Kind::heic;
                name = name.left(name.lastIndexOf('.')) + QStringLiteral(".HEIC");
            } else if (r < 0.08) {
                kind = Kind::mp4;
                name = name.left(name.lastIndexOf('.')) + QStringLiteral(".MP4");
            }
            FileTask &task = add(kind, folder, uniqueName(folder, name), shot);
            task.cameraIndex = cam;
            const double e = m_random.unit();
            task.exif = e < 0.04 ? ExifDates::plainDateTimeOnly : (e < 0.06 ? ExifDates::zeroed : ExifDates::full);
            task.templateIndex = int(m_random.next() % 1000);
        }
    }

    void addFolder()
    {
        ++m_folderIndex;
        const int year = m_random.range(2004, 2023);
        const int month = m_random.range(1, 12);
        const QString event = m_random.pick(eventNames());
        const double kind = m_random.unit();
        const bool haveJpegs = m_jpegs.size() > 20;
        if (kind < 0.22) {
            // Photos/2019/2019-05 Lisbon[/Day 2]
            QString folder = QStringLiteral("Photos/%1/%1-%2 %3").arg(year).arg(month, 2, 10, QLatin1Char('0')).arg(event);
            if (m_random.chance(0.3))
                folder += QStringLiteral("/Day %1").arg(m_random.range(1, 5));
            cameraFolder(folder, year, month, folderCount(15, 120));
        } else if (kind < 0.34) {
            // Photos/2018/07
            const QString folder = QStringLiteral("Photos/%1/%2").arg(year).arg(month, 2, 10, QLatin1Char('0'));
            cameraFolder(folder, year, month, folderCount(15, 120));
        } else if (kind < 0.44) {
            // Card dumps: DCIM/123CANON with dates all over one year.
            const QString folder = QStringLiteral("Card Dumps/%1/DCIM/%2CAMERA").arg(year).arg(m_random.range(100, 999));
            cameraFolder(folder, year, 0, folderCount(20, 150));
        } else if (kind < 0.52) {
            // Trips/Ski Week 07 and month words: "Trips/March 2015 Rome".
            const QString folder = m_random.chance(0.5)
                                       ? QStringLiteral("Trips/%1 %2").arg(event).arg(year % 100, 2, 10, QLatin1Char('0'))
                                       : QStringLiteral("Trips/%1 %2 %3").arg(QLatin1String(monthWords[month - 1])).arg(year).arg(event);
            cameraFolder(folder, year, month, folderCount(10, 80));
        } else if (kind < 0.62) {
            // Phone camera roll: dated names, some HEIC and clips.
            const QString folder = QStringLiteral("Phone Backup/Camera");
            const int count = folderCount(30, 150);
            for (int i = 0; i < count; ++i) {
                const QDateTime shot = randomDate(2015, 2023);
                const double r = m_random.unit();
                const QString stamp = shot.toString(QStringLiteral("yyyyMMdd_HHmmss"));
                if (r < 0.15) {
                    FileTask &t = add(Kind::heic, folder, uniqueName(folder, QStringLiteral("IMG_%1.heic").arg(stamp)), shot);
                    t.templateIndex = int(m_random.next() % 1000);
                } else if (r < 0.22) {
                    FileTask &t = add(Kind::mp4, folder, uniqueName(folder, QStringLiteral("VID_%1.mp4").arg(stamp)), shot);
                    t.templateIndex = int(m_random.next() % 1000);
                } else {
                    FileTask &t = add(Kind::phoneJpeg, folder, uniqueName(folder, QStringLiteral("IMG_%1.jpg").arg(stamp)), shot);
                    t.cameraIndex = 8 + int(m_random.next() % 3);
                }
            }
        } else if (kind < 0.67) {
            const QString folder = QStringLiteral("Phone Backup/WhatsApp Images");
            const int count = folderCount(20, 100);
            for (int i = 0; i < count; ++i) {
                const QDateTime shot = randomDate(2016, 2023);
                const QString name = QStringLiteral("IMG-%1-WA%2.jpg")
                                         .arg(shot.toString(QStringLiteral("yyyyMMdd")))
                                         .arg(m_random.range(0, 9999), 4, 10, QLatin1Char('0'));
                add(Kind::messengerJpeg, folder, uniqueName(folder, name), shot).exif = ExifDates::none;
            }
        } else if (kind < 0.71) {
            const QString folder = QStringLiteral("Phone Backup/Screenshots");
            const int count = folderCount(10, 60);
            for (int i = 0; i < count; ++i) {
                const QDateTime shot = randomDate(2017, 2023);
                const int hour = shot.time().hour();
                const QString name = QStringLiteral("Screenshot %1 at %2.%3 %4.png")
                                         .arg(shot.toString(QStringLiteral("yyyy-MM-dd")))
                                         .arg(hour % 12 == 0 ? 12 : hour % 12)
                                         .arg(shot.toString(QStringLiteral("mm.ss")))
                                         .arg(hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
                add(Kind::screenshotPng, folder, uniqueName(folder, name), shot).exif = ExifDates::none;
            }
        } else if (kind < 0.79) {
            // Undated: scans and downloads with meaningless names.
            const QString folder = m_random.chance(0.5) ? QStringLiteral("Misc/Scans/Box %1").arg(m_random.range(1, 40))
                                                        : QStringLiteral("Downloads/unsorted");
            const int count = folderCount(10, 80);
            for (int i = 0; i < count; ++i) {
                const QString name = QStringLiteral("scan_%1.jpg").arg(QString::number(m_random.next() % 0xFFFFFF, 16));
                add(Kind::undatedJpeg, folder, uniqueName(folder, name), QDateTime()).exif = ExifDates::none;
            }
        } else if (kind < 0.89 && haveJpegs) {
            // Backup copies of earlier photos: exact duplicates.
            const QString folder = QStringLiteral("Backup/Old Laptop/Pictures %1").arg(m_random.range(1, 30));
            const int count = folderCount(10, 60);
            for (int i = 0; i < count; ++i) {
                const int source = m_jpegs[m_random.next() % m_jpegs.size()];
                const QString name = QFileInfo(m_tasks[size_t(source)].relPath).fileName();
                const QDateTime shot = m_tasks[size_t(source)].shot;
                FileTask &t = add(Kind::exactDuplicate, folder, uniqueName(folder, name), shot);
                t.sourceIndex = source;
            }
        } else if (haveJpegs) {
            // Smaller exports of earlier photos: near-duplicates.
            const QString folder = QStringLiteral("Exports/Web %1").arg(m_random.range(1, 30));
            const int count = folderCount(10, 60);
            for (int i = 0; i < count; ++i) {
                const int source = m_jpegs[m_random.next() % m_jpegs.size()];
                const FileTask &original = m_tasks[size_t(source)];
                const QString base = QFileInfo(original.relPath).completeBaseName();
                const QDateTime shot = original.shot;
                const ExifDates exif = m_random.chance(0.5) ? original.exif : ExifDates::none;
                const int cam = original.cameraIndex;
                FileTask &t = add(Kind::nearDuplicate, folder, uniqueName(folder, base + QStringLiteral("_web.jpg")), shot);
                t.sourceIndex = source;
                t.exif = exif;
                t.cameraIndex = cam;
            }
        } else {
            cameraFolder(QStringLiteral("Photos/%1/%2").arg(year).arg(month, 2, 10, QLatin1Char('0')), year, month,
                         folderCount(15, 60));
        }
    }

    const Settings &m_settings;
    Random m_random;
    std::vector<FileTask> m_tasks;
    std::vector<int> m_jpegs;
    std::map<QString, int> m_names;
    QDateTime m_importBase;
    int m_folderIndex = 0;
};

// ---- Writing ---------------------------------------------------------------------------

struct Templates {
    std::vector<QByteArray> heic;
    std::vector<QByteArray> mp4;
};

constexpr int heicTemplates = 8;
constexpr int mp4Templates = 6;

// Runs `work(i)` for i in [0, count) on `jobs` threads.
void parallelFor(int count, int jobs, const std::function<void(int)> &work)
{
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int j = 0; j < std::max(1, jobs); ++j)
        threads.emplace_back([&] {
            for (int i = next++; i < count; i = next++)
                work(i);
        });
    for (auto &t : threads)
        t.join();
}

std::optional<Templates> makeTemplates(const Settings &settings, double bytesPerPixel, bool needHeic, bool needMp4)
{
    QTemporaryDir temp;
    if (!temp.isValid())
        return std::nullopt;
    Templates templates;
    templates.heic.resize(needHeic ? heicTemplates : 0);
    templates.mp4.resize(needMp4 ? mp4Templates : 0);
    std::atomic<bool> ok{true};
    const int total = int(templates.heic.size() + templates.mp4.size());
    parallelFor(total, settings.jobs, [&](int i) {
        Random random(settings.seed * 7919 + std::uint64_t(i));
        if (i < int(templates.heic.size())) {
            // A phone photo of 2 to 4 megapixels at scale 1 (HEIC encoding of
            // noisy pictures is slow, so these carry little noise).
            const double pixels = settings.tiny ? 3000.0 : (2.0 + 2.0 * random.unit()) * 1e6 * settings.scale;
            const auto [w, h] = photoSize(qint64(pixels * bytesPerPixel), bytesPerPixel, false);
            const QImage picture = makePicture(random.next(), w, h, 6);
            const Exiv2::Blob tiff = exifBlock(cameras()[8], ExifDates::full, QString::fromLatin1(templateDateText), w, h, true);
            const QString jpeg = temp.filePath(QStringLiteral("h%1.jpg").arg(i));
            const QString heic = temp.filePath(QStringLiteral("h%1.heic").arg(i));
            if (!writeAll(jpeg, withExif(encode(picture, "JPG", 95), tiff))
                || !runTool(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("60"), QStringLiteral("-p"),
                                                          QStringLiteral("preset=ultrafast"), jpeg,
                                                          QStringLiteral("-o"), heic})) {
                ok = false;
                return;
            }
            templates.heic[size_t(i)] = readAll(heic);
        } else {
            const int m = i - int(templates.heic.size());
            // A short clip: about 2 to 8 MB at scale 1.
            const double seconds = settings.tiny ? 0.2 : 2.0 + 2.0 * random.unit();
            const int kbps = settings.tiny ? 50 : std::max(100, int(16000 * settings.scale));
            const QString size = settings.tiny ? QStringLiteral("64x48") : QStringLiteral("1280x720");
            const QString out = temp.filePath(QStringLiteral("m%1.mp4").arg(m));
            const QString source = QStringLiteral("testsrc2=s=%1:d=%2:r=25").arg(size).arg(seconds);
            const QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                   QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                   QStringLiteral("-i"), source,
                                   QStringLiteral("-vf"), QStringLiteral("noise=alls=%1:allf=t").arg(20 + m),
                                   QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                                   QStringLiteral("ultrafast"), QStringLiteral("-b:v"), QStringLiteral("%1k").arg(kbps),
                                   QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-threads"),
                                   QStringLiteral("1"), QStringLiteral("-metadata"),
                                   QStringLiteral("creation_time=2000-01-01T00:00:00Z"), out};
            if (!runTool(QStringLiteral("ffmpeg"), args)) {
                ok = false;
                return;
            }
            templates.mp4[size_t(m)] = readAll(out);
        }
    });
    if (!ok)
        return std::nullopt;
    return templates;
}

void setFileTime(const QString &path, const QDateTime &time)
{
    const QByteArray native = QFile::encodeName(path);
    struct utimbuf times;
    times.actime = time_t(time.toSecsSinceEpoch());
    times.modtime = time_t(time.toSecsSinceEpoch());
    utime(native.constData(), &times);
}

class Writer {
public:
    Writer(const Settings &settings, const std::vector<FileTask> &tasks, const Templates &templates, double bpp)
        : m_settings(settings), m_tasks(tasks), m_templates(templates), m_bytesPerPixel(bpp)
    {
    }

    bool writeTask(int index)
    {
        const FileTask &task = m_tasks[size_t(index)];
        const QString path = m_settings.outDir + QLatin1Char('/') + task.relPath;
        QByteArray bytes;
        switch (task.kind) {
        case Kind::cameraJpeg:
        case Kind::phoneJpeg:
        case Kind::messengerJpeg:
        case Kind::undatedJpeg: {
            const bool portrait = (task.pictureSeed & 7) == 0;
            const auto [w, h] = photoSize(task.targetBytes, m_bytesPerPixel, portrait);
            const QImage picture = makePicture(task.pictureSeed, w, h, photoNoise);
            bytes = encode(picture, "JPG", jpegQuality);
            if (task.exif != ExifDates::none)
                bytes = withExif(bytes, exifBlock(cameras()[size_t(task.cameraIndex)], task.exif,
                                                  exifDateText(task.shot), w, h, false));
            break;
        }
        case Kind::nearDuplicate: {
            const FileTask &original = m_tasks[size_t(task.sourceIndex)];
            const bool portrait = (original.pictureSeed & 7) == 0;
            // A web export: a quarter to a ninth of the pixels.
            auto [w, h] = photoSize(original.targetBytes, m_bytesPerPixel, portrait);
            const int divisor = 2 + int(task.pictureSeed % 2);
            w = std::max(24, w / divisor);
            h = std::max(18, h / divisor);
            const QImage picture = makePicture(original.pictureSeed, w, h, photoNoise / 2);
            bytes = encode(picture, "JPG", 80);
            if (task.exif != ExifDates::none)
                bytes = withExif(bytes, exifBlock(cameras()[size_t(task.cameraIndex)], task.exif,
                                                  exifDateText(task.shot), w, h, false));
            break;
        }
        case Kind::screenshotPng: {
            // Phone screen proportions; flat areas with a busy band, as
            // screenshots are.
            const double side = m_settings.tiny ? 60.0 : std::max(60.0, 1100.0 * std::sqrt(m_settings.scale));
            const int w = int(side), h = int(side * 2.16);
            QImage picture = makePicture(task.pictureSeed, w, h, 0);
            const QImage band = makePicture(task.pictureSeed ^ 1, w, h / 5, 60);
            for (int y = 0; y < band.height(); ++y)
                std::memcpy(picture.scanLine(h / 3 + y), band.constScanLine(y), size_t(w) * 4);
            bytes = encode(picture.convertToFormat(QImage::Format_RGB888), "PNG", 50);
            break;
        }
        case Kind::heic:
            bytes = withHeicDate(m_templates.heic[size_t(task.templateIndex) % m_templates.heic.size()], task.shot);
            break;
        case Kind::mp4:
            bytes = withMp4Date(m_templates.mp4[size_t(task.templateIndex) % m_templates.mp4.size()],
                                task.shot.toUTC());
            break;
        case Kind::exactDuplicate:
            bytes = readAll(m_settings.outDir + QLatin1Char('/') + m_tasks[size_t(task.sourceIndex)].relPath);
            break;
        }
        if (bytes.isEmpty() || !writeAll(path, bytes)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return false;
        }
        const bool jpegWithExif = task.exif != ExifDates::none
                                  && (task.kind == Kind::cameraJpeg || task.kind == Kind::phoneJpeg
                                      || task.kind == Kind::messengerJpeg || task.kind == Kind::undatedJpeg
                                      || task.kind == Kind::nearDuplicate);
        if (jpegWithExif
            && !exifToolSession().write(path, cameras()[size_t(task.cameraIndex)], task.exif,
                                        exifDateText(task.shot))) {
            std::fprintf(stderr, "exiftool could not write %s\n", qPrintable(path));
            return false;
        }
        setFileTime(path, task.fileTime);
        m_bytes += QFileInfo(path).size();
        return true;
    }

    qint64 bytesWritten() const { return m_bytes; }

private:
    const Settings &m_settings;
    const std::vector<FileTask> &m_tasks;
    const Templates &m_templates;
    double m_bytesPerPixel;
    std::atomic<qint64> m_bytes{0};
};

// JPEG bytes per pixel of the noisy pictures at the photo quality.
double measureBytesPerPixel()
{
    const QImage sample = makePicture(12345, 512, 384, photoNoise);
    const QByteArray jpeg = encode(sample, "JPG", jpegQuality);
    return double(jpeg.size()) / (512.0 * 384.0);
}

const char *kindName(Kind kind)
{
    switch (kind) {
    case Kind::cameraJpeg: return "camera JPEG";
    case Kind::phoneJpeg: return "phone JPEG (dated name)";
    case Kind::messengerJpeg: return "messenger JPEG (no EXIF)";
    case Kind::screenshotPng: return "screenshot PNG";
    case Kind::heic: return "HEIC";
    case Kind::mp4: return "MP4";
    case Kind::undatedJpeg: return "undated JPEG";
    case Kind::exactDuplicate: return "exact duplicate";
    case Kind::nearDuplicate: return "resized near-duplicate";
    }
    return "?";
}

int usage()
{
    std::fprintf(stderr,
                 "usage: brindell-corpus OUT_DIR [--files N] [--seed S] [--scale F] [--quick] [--tiny] [--jobs J]\n"
                 "  OUT_DIR must not exist or be empty.\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Exiv2::XmpParser::initialize();
    Settings settings;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        auto value = [&]() -> QString { return i + 1 < args.size() ? args[++i] : QString(); };
        bool ok = true;
        if (a == QLatin1String("--files"))
            settings.files = value().toInt(&ok);
        else if (a == QLatin1String("--seed"))
            settings.seed = value().toULongLong(&ok);
        else if (a == QLatin1String("--scale"))
            settings.scale = value().toDouble(&ok);
        else if (a == QLatin1String("--quick"))
            settings.scale = 0.1;
        else if (a == QLatin1String("--tiny"))
            settings.tiny = true;
        else if (a == QLatin1String("--jobs"))
            settings.jobs = value().toInt(&ok);
        else if (a.startsWith(QLatin1Char('-')) || !settings.outDir.isEmpty())
            return usage();
        else
            settings.outDir = a;
        if (!ok)
            return usage();
    }
    if (settings.outDir.isEmpty() || settings.files < 1 || settings.scale <= 0)
        return usage();
    settings.outDir = QDir(settings.outDir).absolutePath();
    QDir out(settings.outDir);
    if (out.exists() && !out.isEmpty()) {
        std::fprintf(stderr, "%s is not empty\n", qPrintable(settings.outDir));
        return 1;
    }

    const std::vector<FileTask> tasks = Planner(settings).plan();
    bool needHeic = false, needMp4 = false;
    std::map<Kind, int> counts;
    std::vector<int> originals, copies;
    std::map<QString, bool> folders;
    for (int i = 0; i < int(tasks.size()); ++i) {
        const FileTask &t = tasks[size_t(i)];
        needHeic |= t.kind == Kind::heic;
        needMp4 |= t.kind == Kind::mp4;
        ++counts[t.kind];
        (t.kind == Kind::exactDuplicate ? copies : originals).push_back(i);
        folders[QFileInfo(t.relPath).path()] = true;
    }
    for (const auto &[folder, unused] : folders)
        if (!QDir().mkpath(settings.outDir + QLatin1Char('/') + folder)) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
            return 1;
        }

    QElapsedTimer clock;
    clock.start();
    const double bpp = measureBytesPerPixel();
    const auto templates = makeTemplates(settings, bpp, needHeic, needMp4);
    if (!templates)
        return 1;

    const qint64 templateMs = clock.restart();
    Writer writer(settings, tasks, *templates, bpp);
    std::atomic<bool> ok{true};
    std::atomic<int> done{0};
    const bool progress = ::isatty(STDERR_FILENO) != 0;
    const auto step = [&](const std::vector<int> &order) {
        parallelFor(int(order.size()), settings.jobs, [&](int k) {
            if (!writer.writeTask(order[size_t(k)]))
                ok = false;
            const int n = ++done;
            if (progress && n % 1000 == 0)
                std::fprintf(stderr, "\r%d / %zu files", n, tasks.size());
        });
    };
    step(originals);
    step(copies); // after their sources stand
    if (progress)
        std::fprintf(stderr, "\r%30s\r", "");
    if (!ok)
        return 1;
    // Folders get the import time too, so the tree looks the same on every run.
    for (const auto &[folder, unused] : folders)
        setFileTime(settings.outDir + QLatin1Char('/') + folder, QDateTime(QDate(2024, 3, 1), QTime(9, 0, 0)));

    std::printf("%zu files in %zu folders, %.1f MB, seed %llu, scale %g%s\n", tasks.size(), folders.size(),
                double(writer.bytesWritten()) / (1024.0 * 1024.0), static_cast<unsigned long long>(settings.seed),
                settings.scale, settings.tiny ? " (tiny)" : "");
    std::printf("  made in %.1f s (HEIC and MP4 templates %.1f s)\n", double(templateMs + clock.elapsed()) / 1000.0,
                double(templateMs) / 1000.0);
    for (const auto &[kind, n] : counts)
        std::printf("  %-26s %d\n", kindName(kind), n);
    return 0;
}
