// brindell-thumbscroll: the file plan list of thousands of large JPEGs,
// scrolled from top to bottom in a few seconds as a user flicks through it.
// Prints how long after the scroll stopped the rows in sight show their
// thumbnails, the peak resident memory, the longest stall of the GUI thread
// (the longest gap between two ticks of a 1 ms timer), and what the
// thumbnail cache did (decodes queued, dropped unstarted, run).
//
// Run it on the offscreen platform (QT_QPA_PLATFORM=offscreen) or on a
// display. The pictures are made once in the work folder: a few large
// pictures of noisy scenes, each written out as many files that differ in a
// JPEG comment, so every row is a distinct file that decodes like a photo.

#include "FilePlanList.h"
#include "FilePlanRow.h"
#include "PlanRowModel.h"
#include "Theme.h"
#include "ThreadCpuTime.h"
#include "ThumbnailCache.h"

#include <QApplication>
#include <QBuffer>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QUuid>

#include <cstdio>
#include <memory>

namespace {

// One stdout stream shared by every report line, created on first use. It buffers, so each writer
// flushes after its last line.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// A scene with sky, hills and fine noise, so that the file is as large and
// as slow to decode as a camera's.
QImage scene(int width, int height, int seed)
{
    // The seed is spread so each picture index gives a different but repeatable scene: seed 0
    // starts the generator at 17, seed 1 at 7936.
    QRandomGenerator random(quint32(seed) * 7919u + 17u);
    // RGB32 lets each scan line be read as one QRgb per pixel in the noise pass below.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor::fromHsv(int(random.bounded(360)), 120, 230));
    sky.setColorAt(1, QColor::fromHsv(int(random.bounded(360)), 160, 120));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromHsv(int(random.bounded(360)), int(random.bounded(256)),
                                         int(random.bounded(256)), 160));
        // The vertical radius is 2% to just under 22% of the height, and the width is 1.6 times
        // that; at height 3000 the radius is 60 to under 660 px.
        const qreal r = height * (0.02 + random.bounded(0.2));
        painter.drawEllipse(QPointF(random.bounded(width), random.bounded(height)), r * 1.6, r);
    }
    // Painting is ended before the pixels are edited directly, so every shape is already in the
    // image when the noise is added.
    painter.end();
    // Sensor-like noise on every pixel.
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // bounded(13) gives 0..12, so n is -6..+6. The same n goes onto all three channels,
            // clamped to 0..255; a red of 252 with n = +6 stays 255.
            const int n = int(random.bounded(13)) - 6;
            const QRgb p = line[x];
            line[x] = qRgb(qBound(0, qRed(p) + n, 255), qBound(0, qGreen(p) + n, 255), qBound(0, qBlue(p) + n, 255));
        }
    }
    return image;
}

// The JPEG with a comment segment right after its start marker.
QByteArray withComment(const QByteArray &jpeg, const QByteArray &comment)
{
    // The length is big-endian and counts its own two bytes plus the text, not the FF FE marker:
    // "row 7" gives 7.
    const quint16 length = quint16(comment.size() + 2);
    QByteArray segment("\xFF\xFE", 2);
    segment.append(char(length >> 8)).append(char(length & 0xFF)).append(comment);
    // The segment goes right after the two start-of-image bytes. Every copy of a picture therefore
    // decodes to the same pixels while its bytes, and so its file, differ.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

bool makePictures(const QString &folder, int rows, int width, int height, int pictures, int quality)
{
    // The marker's name carries every parameter, so a reused work folder with other settings makes
    // the files again. It is written only after all files, so an interrupted run is not taken as
    // done.
    const QString marker = QDir(folder).filePath(QStringLiteral(".complete-%1-%2x%3-%4-q%5")
                                                     .arg(rows)
                                                     .arg(width)
                                                     .arg(height)
                                                     .arg(pictures)
                                                     .arg(quality));
    if (QFile::exists(marker))
        return true;
    QElapsedTimer timer;
    timer.start();
    QList<QByteArray> encoded;
    for (int i = 0; i < pictures; ++i) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // Each distinct picture is encoded once in memory. Rows reuse them in turn (row %
        // pictures): with 16 pictures, rows 0, 16 and 32 share one.
        if (!scene(width, height, i).save(&buffer, "JPG", quality))
            return false;
        encoded.append(bytes);
    }
    qint64 total = 0;
    for (int row = 0; row < rows; ++row) {
        const QByteArray bytes =
            withComment(encoded.at(row % pictures), QByteArrayLiteral("row ") + QByteArray::number(row));
        // Five zero-padded digits (row 42 is IMG_00042.JPG). main builds the same names for the
        // plan rows, so the two must stay in step.
        QFile file(QDir(folder).filePath(QStringLiteral("IMG_%1.JPG").arg(row, 5, 10, QLatin1Char('0'))));
        // A failed open or a short write returns false, and main then reports the folder and exits
        // with 1.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return false;
        total += bytes.size();
    }
    QFile done(marker);
    done.open(QIODevice::WriteOnly);
    out() << QStringLiteral("made %1 files, %2 MB, in %3 s\n")
                 .arg(rows)
                 .arg(double(total) / 1e6, 0, 'f', 0)
                 .arg(double(timer.elapsed()) / 1000, 0, 'f', 1);
    out().flush();
    return true;
}

// The longest paint of a widget, and how many there were.
class PaintClock : public QObject
{
public:
    // Longest single paint in nanoseconds, and the number of paint events timed.
    qint64 longest = 0;
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only paint events are timed; every other event goes on to the widget untouched.
        if (event->type() != QEvent::Paint)
            return false;
        QElapsedTimer timer;
        timer.start();
        // Paint now, inside the measurement, and report the event handled.
        static_cast<QWidget *>(watched)->removeEventFilter(this);
        QCoreApplication::sendEvent(watched, event);
        watched->installEventFilter(this);
        longest = qMax(longest, timer.nsecsElapsed());
        ++paints;
        return true;
    }
};

// The GUI thread's heartbeat: the longest gap between two ticks, the CPU
// time the thread spent in it, and the most CPU time in any gap.
struct Heartbeat {
    // lastTick of 0 means no tick yet. Times are nanoseconds on main's clock, and CPU values come
    // from threadCpuNs.
    qint64 lastTick = 0;
    qint64 lastCpu = 0;
    qint64 longest = 0;
    qint64 longestCpu = 0;
    qint64 longestAt = 0;
    qint64 mostCpu = 0;

    void tick(qint64 now)
    {
        const qint64 cpu = threadCpuNs();
        // The first tick only sets the baseline. With ticks at 10 ms and 34 ms, longest becomes 24
        // ms and longestCpu the CPU of that same gap; mostCpu is the largest CPU of any gap, not
        // necessarily the longest one.
        if (lastTick) {
            if (now - lastTick > longest) {
                longest = now - lastTick;
                longestCpu = cpu - lastCpu;
                longestAt = now;
            }
            mostCpu = qMax(mostCpu, cpu - lastCpu);
        }
        lastTick = now;
        lastCpu = cpu;
    }
};

// Reads a kB field from /proc/self/status: "VmRSS:   123456 kB" gives 123456. A missing file or
// field gives -1, which then prints as a negative size.
qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("brindell-thumbscroll"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Scrolls the plan list through rows of large JPEGs."));
    parser.addHelpOption();
    const QCommandLineOption rowsOption(QStringLiteral("rows"), QStringLiteral("Rows (5000)."), QStringLiteral("N"),
                                        QStringLiteral("5000"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Scroll time (5)."),
                                           QStringLiteral("S"), QStringLiteral("5"));
    const QCommandLineOption inSightOption(QStringLiteral("in-sight"), QStringLiteral("Rows in sight (10)."),
                                           QStringLiteral("N"), QStringLiteral("10"));
    const QCommandLineOption widthOption(QStringLiteral("width"), QStringLiteral("Picture width (4000)."),
                                         QStringLiteral("PX"), QStringLiteral("4000"));
    const QCommandLineOption heightOption(QStringLiteral("height"), QStringLiteral("Picture height (3000)."),
                                          QStringLiteral("PX"), QStringLiteral("3000"));
    const QCommandLineOption picturesOption(QStringLiteral("pictures"),
                                            QStringLiteral("Distinct pictures behind the files (16)."),
                                            QStringLiteral("N"), QStringLiteral("16"));
    const QCommandLineOption qualityOption(QStringLiteral("quality"), QStringLiteral("JPEG quality (85)."),
                                           QStringLiteral("Q"), QStringLiteral("85"));
    const QCommandLineOption workOption(QStringLiteral("work"),
                                        QStringLiteral("Folder for the pictures, reused when given again "
                                                       "(default: a new temporary folder, removed afterwards)."),
                                        QStringLiteral("DIR"));
    parser.addOptions({rowsOption, secondsOption, inSightOption, widthOption, heightOption, picturesOption,
                       qualityOption, workOption});
    parser.process(app);
    // Non-numbers read as 0 and are clamped up, so at least one row and one row in sight. The 0.1
    // s floor keeps scrollNs, the divisor in the scroller, above zero.
    const int rows = qMax(1, parser.value(rowsOption).toInt());
    const double seconds = qMax(0.1, parser.value(secondsOption).toDouble());
    const int inSightRows = qMax(1, parser.value(inSightOption).toInt());

    // A temporary folder is removed when this pointer goes at the end of main. A folder given with
    // --work stays and is reused through the marker file.
    std::unique_ptr<QTemporaryDir> temporary;
    QString folder = parser.value(workOption);
    if (folder.isEmpty()) {
        temporary = std::make_unique<QTemporaryDir>();
        folder = temporary->path();
    }
    // If the folder or any picture cannot be made, the folder is named on stderr and the program
    // ends with 1.
    if (!QDir().mkpath(folder)
        || !makePictures(folder, rows, parser.value(widthOption).toInt(), parser.value(heightOption).toInt(),
                         qMax(1, parser.value(picturesOption).toInt()), parser.value(qualityOption).toInt())) {
        std::fprintf(stderr, "cannot make the pictures in %s\n", qPrintable(folder));
        return 1;
    }

    Theme::applyApplicationLook(app);
    Theme::ensureFonts();
    PlanRowModel model;
    QList<PlanRow> plan;
    plan.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        PlanRow entry;
        entry.id = QUuid::createUuid();
        // Rebuilds the IMG_%05d names that makePictures wrote, so every plan row points at an
        // existing file.
        entry.source = QDir(folder).filePath(QStringLiteral("IMG_%1.JPG").arg(row, 5, 10, QLatin1Char('0')));
        entry.destination = QStringLiteral("/srv/photos/2024/%1/IMG_%2.JPG")
                                .arg(1 + row % 12, 2, 10, QLatin1Char('0'))
                                .arg(row, 5, 10, QLatin1Char('0'));
        entry.action = QStringLiteral("COPY->") + entry.destination;
        entry.resolvedDate = QStringLiteral("2024-05-04 10:00:00");
        entry.cameraModel = QStringLiteral("Canon EOS R5");
        plan.append(entry);
    }
    model.setRows(plan);
    ThumbnailCache &cache = ThumbnailCache::shared();
    FilePlanList list;
    list.setModel(&model);
    // The list is exactly inSightRows rows tall, which sets how many rows are in sight when the
    // scroll stops.
    list.resize(1100, inSightRows * FilePlanRow::rowHeight());
    PaintClock paintClock;
    // The filter goes on the viewport, since that is the widget the list paints into.
    list.viewport()->installEventFilter(&paintClock);
    list.show();
    // Resident memory with the list shown but not yet scrolled, printed next to the peak.
    const qint64 baseKiB = statusKiB("VmRSS");

    QElapsedTimer clock;
    clock.start();
    Heartbeat beat;
    QTimer heartbeat;
    // The timer can only fire when the event loop runs. A gap well beyond 1 ms between ticks
    // therefore shows the GUI thread was busy or blocked.
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { beat.tick(clock.nsecsElapsed()); });

    QScrollBar *bar = list.verticalScrollBar();
    const qint64 scrollNs = qint64(seconds * 1e9);
    qint64 scrollStart = 0;
    qint64 scrollEnd = 0;
    qint64 shownAt = 0;
    QTimer scroller;
    scroller.setTimerType(Qt::PreciseTimer);
    scroller.setInterval(16);
    // Tests every row's rectangle against the viewport, going over all rows. It is called once,
    // after the scroll has stopped.
    const auto inSight = [&] {
        QStringList paths;
        for (int row = 0; row < model.rowCount(); ++row)
            if (list.visualRect(model.index(row)).intersects(list.viewport()->rect()))
                paths << plan.at(row).source;
        return paths;
    };
    QStringList last;
    QTimer watcher;
    watcher.setInterval(1);
    // Every millisecond, returns at the first in-sight path whose thumbnail at the row's size is
    // not ready. Only when all are ready is shownAt recorded and the end scheduled.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (const QString &path : std::as_const(last))
            if (cache.status(path, ThumbnailCache::pixelSizeFor(FilePlanRow::thumbnailSide))
                != ThumbnailCache::Status::ready)
                return;
        shownAt = clock.nsecsElapsed();
        watcher.stop();
        // Let the last thumbnails reach the screen, then end.
        QTimer::singleShot(200, &app, &QCoreApplication::quit);
    });
    QObject::connect(&scroller, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        // The bar position follows elapsed time, not frames, so slow frames skip rows instead of
        // stretching the flick; 2.5 s into a 5 s scroll puts the bar at half its maximum.
        const double done = qMin(1.0, double(now - scrollStart) / double(scrollNs));
        bar->setValue(int(done * bar->maximum()));
        if (done >= 1.0) {
            scroller.stop();
            scrollEnd = now;
            // The rows in sight are taken at the final position, before the watcher starts
            // checking them.
            last = inSight();
            watcher.start();
        }
    });
    // The first screenful has a second to load; the heartbeat meanwhile
    // shows how long the GUI thread stalls on this machine with the list at
    // rest, the noise floor of the figure. Then the flick starts.
    qint64 idleStall = 0;
    // Ticks begin at 1 s. At 2 s the longest idle gap is kept as the noise floor, and the
    // heartbeat is reset to zeros, so the first tick after the reset is only a baseline again.
    QTimer::singleShot(1000, [&] { heartbeat.start(); });
    QTimer::singleShot(2000, [&] {
        idleStall = beat.longest;
        beat = Heartbeat();
        scrollStart = clock.nsecsElapsed();
        scroller.start();
    });
    // Gives up two minutes after the nominal scroll time and exits with 2. main returns that code,
    // and shownAt stays 0, so settle prints as -1.
    QTimer::singleShot(qint64(seconds * 1000) + 120000, &app, [&] {
        std::fprintf(stderr, "the rows in sight got no thumbnails within two minutes\n");
        app.exit(2);
    });
    const int code = app.exec();

    // The settle time is -1 when the thumbnails never all showed.
    const double settle = shownAt ? double(shownAt - scrollEnd) / 1e9 : -1;
    out() << QStringLiteral("rows %1, in sight %2, scrolled in %3 s\n")
                 .arg(rows)
                 .arg(last.size())
                 .arg(double(scrollEnd - scrollStart) / 1e9, 0, 'f', 2);
    out() << QStringLiteral("rows in sight show thumbnails %1 s after the scroll stopped\n").arg(settle, 0, 'f', 3);
    out() << QStringLiteral("longest GUI-thread stall %1 ms (%2 s after the scroll began, %3 ms of it on the "
                            "CPU); at rest %4 ms\n")
                 .arg(double(beat.longest) / 1e6, 0, 'f', 1)
                 .arg(double(beat.longestAt - scrollStart) / 1e9, 0, 'f', 2)
                 .arg(double(beat.longestCpu) / 1e6, 0, 'f', 1)
                 .arg(double(idleStall) / 1e6, 0, 'f', 1);
    out() << QStringLiteral("longest stretch of GUI-thread work between two ticks %1 ms of CPU\n")
                 .arg(double(beat.mostCpu) / 1e6, 0, 'f', 1);
    out() << QStringLiteral("longest paint of the list %1 ms (%2 paints)\n")
                 .arg(double(paintClock.longest) / 1e6, 0, 'f', 1)
                 .arg(paintClock.paints);
    out() << QStringLiteral("peak resident memory %1 MB (%2 MB before the scroll)\n")
                 .arg(double(statusKiB("VmHWM")) / 1024, 0, 'f', 0)
                 .arg(double(baseKiB) / 1024, 0, 'f', 0);
    // Decodes run are those queued, less those dropped before starting and those still pending
    // when the loop ended.
    out() << QStringLiteral("decodes queued %1, dropped before they started %2, run %3\n")
                 .arg(cache.decodesStarted())
                 .arg(cache.decodesDropped())
                 .arg(cache.decodesStarted() - cache.decodesDropped() - int(cache.decodesPending()));
    out().flush();
    return code;
}
