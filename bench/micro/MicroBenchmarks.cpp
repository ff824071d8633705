// brindell-micro: Google Benchmark timings of the per-file hot functions.
//
//   brindell-micro [--benchmark_filter=REGEX] [--benchmark_repetitions=N] ...
//
// Runs in a QCoreApplication with the time zone pinned to Europe/Berlin and
// its own settings scope, so the figures do not depend on the machine's zone
// and nothing of the user's settings is read.

#include "DateDecision.h"
#include "DateParsing.h"
#include "FileHash.h"
#include "Naming.h"
#include "Options.h"
#include "OwnWriters.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <exiv2/exiv2.hpp>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---- Fixtures -------------------------------------------------------------------------

// A small JPEG of the given size with a smooth, seed-dependent picture.
QByteArray jpegBytes(int width, int height, unsigned seed, int noise = 0)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 random(seed);
    const int r0 = int(random() % 200), g0 = int(random() % 200), b0 = int(random() % 200);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int n = noise ? int(random() % unsigned(2 * noise + 1)) - noise : 0;
            line[x] = qRgb(std::clamp(r0 + x * 50 / width + n, 0, 255), std::clamp(g0 + y * 50 / height + n, 0, 255),
                           std::clamp(b0 + (x + y) * 25 / (width + height) + n, 0, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Writes EXIF dates and a camera into an existing JPEG.
void writeExif(const QString &path, const std::string &date, const std::string &model)
{
    auto image = Exiv2::ImageFactory::open(path.toStdString());
    image->readMetadata();
    Exiv2::ExifData data;
    data["Exif.Image.Make"] = std::string("Canon");
    data["Exif.Image.Model"] = model;
    data["Exif.Image.DateTime"] = date;
    data["Exif.Photo.DateTimeOriginal"] = date;
    image->setExifData(data);
    image->writeMetadata();
}

// A source tree for the decision: camera photos with EXIF in a dated event
// folder, phone pictures dated only by their names, and undated scans (which
// take the neighbour-year path).
class DecisionTree {
public:
    DecisionTree()
    {
        root = m_dir.path() + QStringLiteral("/src");
        const QByteArray jpeg = jpegBytes(320, 240, 1);
        for (int i = 0; i < 40; ++i) {
            const QString path = root + QStringLiteral("/Photos/2019/2019-05 Lisbon/IMG_%1.JPG").arg(1000 + i);
            writeFile(path, jpegBytes(320, 240, unsigned(i)));
            writeExif(path, QStringLiteral("2019:05:%1 10:11:12").arg(1 + i % 28, 2, 10, QLatin1Char('0')).toStdString(),
                      "Canon EOS 80D");
            exifPhotos.append(path);
        }
        for (int i = 0; i < 40; ++i) {
            const QString path = root + QStringLiteral("/Phone Backup/WhatsApp Images/IMG-201806%1-WA%2.jpg")
                                            .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                            .arg(i, 4, 10, QLatin1Char('0'));
            writeFile(path, jpeg);
            namedPhotos.append(path);
        }
        for (int i = 0; i < 40; ++i) {
            const QString path = root + QStringLiteral("/Misc/Scans/scan_%1.jpg").arg(i);
            writeFile(path, jpeg);
            if (i % 4 == 0)
                writeExif(path, "2004:02:03 04:05:06", "Scanner");
            undatedPhotos.append(path);
        }
        destination = m_dir.path() + QStringLiteral("/dest");
    }

    QString root;
    QString destination;
    QStringList exifPhotos, namedPhotos, undatedPhotos;

private:
    QTemporaryDir m_dir;
};

DecisionTree &decisionTree()
{
    static DecisionTree tree;
    return tree;
}

// A file of `megabytes` MiB of random bytes for the hash and read benchmarks.
class BigFile {
public:
    explicit BigFile(int megabytes)
    {
        path = m_dir.path() + QStringLiteral("/big.bin");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        std::mt19937_64 random(42);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (int m = 0; m < megabytes; ++m) {
            auto *words = reinterpret_cast<std::uint64_t *>(block.data());
            for (qsizetype i = 0; i < block.size() / 8; ++i)
                words[i] = random();
            file.write(block);
        }
        file.close();
        size = qint64(megabytes) << 20;
        ::sync();
    }
    QString path;
    qint64 size = 0;

private:
    QTemporaryDir m_dir;
};

BigFile &bigFile()
{
    static BigFile file(256);
    return file;
}

// Drops the file's pages from the page cache, so the next read comes from the
// disk. Works for clean pages without special rights.
void evictFromCache(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// Reads the whole file with plain read() in 4 MiB blocks; the bytes read.
qint64 plainRead(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return -1;
    static thread_local std::vector<char> block(4 << 20);
    qint64 total = 0;
    for (;;) {
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got <= 0)
            break;
        total += got;
    }
    ::close(fd);
    return total;
}

// ---- Date parsers -------------------------------------------------------------------------

const std::vector<QString> &exifTexts()
{
    static const std::vector<QString> texts{
        QStringLiteral("2019:05:06 07:08:09"),        QStringLiteral("2019-05-06 07:08:09"),
        QStringLiteral("2019:05:06 07:08:09+02:00"),  QStringLiteral("2022-05-06T07:08:09.000000Z"),
        QStringLiteral("2021-01-02T04:04:05+0100"),   QStringLiteral("0000:00:00 00:00:00"),
        QStringLiteral("not a date at all"),          QStringLiteral("2019:02:31 10:00:00"),
    };
    return texts;
}

void BM_parseExifDate(benchmark::State &state)
{
    const QString text = exifTexts()[size_t(state.range(0))];
    state.SetLabel(text.toStdString());
    for (auto _ : state)
        benchmark::DoNotOptimize(parseExifDate(text));
}
BENCHMARK(BM_parseExifDate)->DenseRange(0, 7);

const std::vector<QString> &fileNames()
{
    static const std::vector<QString> names{
        QStringLiteral("1686776707123"),                        // Unix milliseconds
        QStringLiteral("Screenshot 2023-06-14 at 9.05.07 PM"),  // screenshot
        QStringLiteral("IMG-20230614-WA0007"),                  // messenger
        QStringLiteral("signal-2023-06-14-21-05-07"),           // Signal
        QStringLiteral("IMG_20230614_210507"),                  // compact camera date
        QStringLiteral("2023-06-14 21.05.07"),                  // separated date and time
        QStringLiteral("IMG_4711"),                             // no date (the common case)
        QStringLiteral("DSC_0042_holiday_edit_final_v2"),       // long, no date
    };
    return names;
}

void BM_filenameDateCandidate(benchmark::State &state)
{
    const QString name = fileNames()[size_t(state.range(0))];
    state.SetLabel(name.toStdString());
    for (auto _ : state)
        benchmark::DoNotOptimize(filenameDateCandidate(name));
}
BENCHMARK(BM_filenameDateCandidate)->DenseRange(0, 7);

const std::vector<QString> &folderPaths()
{
    static const std::vector<QString> paths{
        QStringLiteral("Photos/2019/2019-05 Lisbon"), QStringLiteral("2018/07"),
        QStringLiteral("Trips/March 2015 Rome"),      QStringLiteral("Trips/Ski Week 07"),
        QStringLiteral("Misc/Scans/Box 12"),          QStringLiteral("Phone Backup/WhatsApp Images"),
        QString(),
    };
    return paths;
}

void BM_folderDerivedDate(benchmark::State &state)
{
    const QString path = folderPaths()[size_t(state.range(0))];
    state.SetLabel(path.isEmpty() ? std::string("(root)") : path.toStdString());
    for (auto _ : state)
        benchmark::DoNotOptimize(folderDerivedDate(path, true));
}
BENCHMARK(BM_folderDerivedDate)->DenseRange(0, 6);

// ---- Naming -----------------------------------------------------------------------------

void BM_destinationURL(benchmark::State &state)
{
    Options options;
    options.namingStyle = allNamingStyles[size_t(state.range(0))];
    state.SetLabel(textValue(options.namingStyle).toStdString());
    const QDateTime date(QDate(2019, 5, 6), QTime(7, 8, 9));
    const std::optional<QString> event = QStringLiteral("Lisbon");
    const QString source = QStringLiteral("/media/card/DCIM/100CANON/IMG_4711.JPG");
    const QString root = QStringLiteral("/home/user/Pictures/Sorted");
    for (auto _ : state)
        benchmark::DoNotOptimize(destinationURL(root, date, event, options, source));
}
BENCHMARK(BM_destinationURL)->DenseRange(0, 4);

void BM_folderTail(benchmark::State &state)
{
    const QString path = QStringLiteral("Photos/2019/2019-05 Lisbon/Day 2");
    const QList<FolderRenameRule> rules;
    for (auto _ : state)
        benchmark::DoNotOptimize(folderTail(path, ignoreDirNames(), rules));
}
BENCHMARK(BM_folderTail);

void BM_mapEventName(benchmark::State &state)
{
    const QString name = QStringLiteral("2019-05 Lisbon");
    QList<FolderRenameRule> rules;
    for (int i = 0; i < state.range(0); ++i) {
        FolderRenameRule rule;
        rule.matchText = QStringLiteral("Trip %1").arg(i);
        rule.replacement = QStringLiteral("Journey %1").arg(i);
        rules.append(rule);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(mapEventName(name, rules));
}
BENCHMARK(BM_mapEventName)->Arg(0)->Arg(5);

// ---- The decision ----------------------------------------------------------------------

// decideFile over one kind of file of the temp tree, ExifTool off. Arg 1: the
// source's SHA-256 as well (the default options hash every file).
void decide(benchmark::State &state, const QStringList &files)
{
    DecisionTree &tree = decisionTree();
    Options options;
    options.useExifToolForImages = false;
    options.useExifToolForVideo = false;
    options.computeHashForDuplicates = state.range(0) != 0;
    DecisionContext context;
    context.destinationRoot = tree.destination;
    qsizetype i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(decideFile(files[i++ % files.size()], tree.root, options, context));
    state.SetItemsProcessed(state.iterations());
}

void BM_decideFile_exif(benchmark::State &state) { decide(state, decisionTree().exifPhotos); }
void BM_decideFile_nameDate(benchmark::State &state) { decide(state, decisionTree().namedPhotos); }
void BM_decideFile_undated(benchmark::State &state) { decide(state, decisionTree().undatedPhotos); }
BENCHMARK(BM_decideFile_exif)->Arg(0)->Arg(1)->ArgName("sha256");
BENCHMARK(BM_decideFile_nameDate)->Arg(0)->Arg(1)->ArgName("sha256");
BENCHMARK(BM_decideFile_undated)->Arg(0)->Arg(1)->ArgName("sha256");

// ---- Hashes against the disk ------------------------------------------------------------

// Reads the big file once per iteration with `readWhole`. Arg 0: page cache
// warm; 1: each pass reads from the disk.
template <typename Read>
void readBigFile(benchmark::State &state, Read readWhole)
{
    const BigFile &file = bigFile();
    const bool cold = state.range(0) != 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            evictFromCache(file.path);
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(readWhole(file.path));
    }
    state.SetBytesProcessed(state.iterations() * file.size);
}

void BM_sha256OfFile(benchmark::State &state) { readBigFile(state, sha256OfFile); }
BENCHMARK(BM_sha256OfFile)->Arg(0)->Arg(1)->ArgName("cold")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_plainRead(benchmark::State &state) { readBigFile(state, plainRead); }
BENCHMARK(BM_plainRead)->Arg(0)->Arg(1)->ArgName("cold")->Unit(benchmark::kMillisecond)->UseRealTime();

// Many small files: the fixed cost per file (open, buffers, digest set-up).
void BM_sha256OfSmallFile(benchmark::State &state)
{
    static QTemporaryDir dir;
    const qint64 size = state.range(0);
    const QString path = dir.path() + QStringLiteral("/s%1.bin").arg(size);
    if (!QFile::exists(path))
        writeFile(path, QByteArray(size, 'x'));
    for (auto _ : state)
        benchmark::DoNotOptimize(sha256OfFile(path));
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_sha256OfSmallFile)->Arg(6 << 10)->Arg(200 << 10);

// The difference hash of a phone-sized (12 MP) and a web-sized JPEG.
void BM_perceptualHash(benchmark::State &state)
{
    static QTemporaryDir dir;
    const int width = int(state.range(0));
    const QString path = dir.path() + QStringLiteral("/p%1.jpg").arg(width);
    if (!QFile::exists(path))
        writeFile(path, jpegBytes(width, width * 3 / 4, 7, 20));
    state.SetLabel(QStringLiteral("%1x%2").arg(width).arg(width * 3 / 4).toStdString());
    for (auto _ : state)
        benchmark::DoNotOptimize(perceptualHash(path));
}
BENCHMARK(BM_perceptualHash)->Arg(4000)->Arg(800)->Unit(benchmark::kMillisecond);

// The look for this account's own writers of one file among all the
// processes of the machine, as a move asks it for each file on a volume
// without leases (never where leases answer). Its cost grows with the
// processes of the account and the descriptors they hold open for writing;
// the label says how many processes the machine runs.
void BM_writersAmongOwnProcesses(benchmark::State &state)
{
    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/IMG_0001.jpg");
    if (!QFile::exists(path))
        writeFile(path, QByteArray(1000, 'x'));
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        state.SkipWithError("no file to look for");
        return;
    }
    const qsizetype processes =
        QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs).size();
    state.SetLabel(QStringLiteral("%1 processes").arg(processes).toStdString());
    for (auto _ : state)
        benchmark::DoNotOptimize(writersAmongOwnProcesses(status.st_dev, status.st_ino));
}
BENCHMARK(BM_writersAmongOwnProcesses)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    QCoreApplication app(argc, argv);
    // A settings scope of its own: the event-name rule reads a setting.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("BrindellBench"));
    QCoreApplication::setApplicationName(QStringLiteral("brindell-micro"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
