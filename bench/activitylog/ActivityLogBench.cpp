// Times the GUI thread's work for each batch of log lines that the activity
// log receives while it is shown: a worker thread writes lines as a run
// does (the engine publishes them in batches of at most 200), first 5,000
// lines into an empty log, then 5,000 more into the full log, whose oldest
// lines then make room. For each batch it measures the handling of the batch
// on the GUI thread (the model's rows inserted and removed, then the list's
// layout and the scroll to the newest line, which the panel does once per
// turn of the event loop) and the paints of the list that
// follow; and, over the whole feed, the longest gap between two ticks of a
// 1 ms timer on the GUI thread.
//
//   QT_QPA_PLATFORM=offscreen brindell-activitylog-bench [LINES]

#include "ActivityLogPanel.h"
#include "OrganizerEngine.h"
#include "ThreadCpuTime.h"
#include "WindowContext.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Lines like a run's: short status lines, file lines with long paths that
// wrap, sub-steps, warnings and errors.
QString runLine(int i)
{
    const QString name = QStringLiteral("IMG_%1.JPG").arg(i, 5, 10, QLatin1Char('0'));
    switch (i % 8) {
    case 0: return QStringLiteral("✓ ") + name + QStringLiteral(" → 2024/2024-05 Lisbon/2024-05-14_101112_") + name;
    case 1: return QStringLiteral("  ↳ verified SHA-256");
    case 2: return QStringLiteral("[DRY] ") + name + QStringLiteral(" → /home/me/Pictures/Sorted/2024/2024-05 Lisbon/Day 2/") + name;
    case 3: return QStringLiteral("⚠ Skipped (exists): /home/me/Pictures/Sorted/2024/2024-05 Lisbon/Day 2/") + name;
    case 4: return QStringLiteral("chosen=EXIF DateTimeOriginal (95); candidates=[EXIF DateTimeOriginal 95 2024-05-14 "
                                  "10:11:12, FS CreationDate 10 2024-06-01 08:00:00]");
    case 5: return QStringLiteral("✗ Copy failed [/media/card/DCIM/100CANON/") + name
                   + QStringLiteral("]: No space left on device (domain=Brindell code=4)");
    case 6: return QStringLiteral("♻ Dup moved to _Duplicates: ") + name;
    default: return QStringLiteral("Copied ") + name;
    }
}

// Counts the GUI thread's time in each batch the engine publishes and in
// each paint of the list.
class TimingApp : public QApplication
{
public:
    using QApplication::QApplication;

    QObject *engine = nullptr;
    QObject *viewport = nullptr;
    // The panel lays the list out and scrolls to the newest line once per
    // turn of the event loop, after the batches of that turn: its time
    // counts with the last batch before it.
    QObject *panel = nullptr;
    std::vector<double> batchWallMs, batchCpuMs, paintWallMs, paintCpuMs;
    bool published = false;

    bool notify(QObject *receiver, QEvent *event) override
    {
        const bool batch = receiver == engine && event->type() == QEvent::MetaCall;
        const bool paint = receiver == viewport && event->type() == QEvent::Paint;
        const bool settle = receiver == panel && event->type() == QEvent::MetaCall && !batchWallMs.empty();
        if (!batch && !paint && !settle)
            return QApplication::notify(receiver, event);
        published = false;
        QElapsedTimer wall;
        wall.start();
        const qint64 cpu = threadCpuNs();
        const bool handled = QApplication::notify(receiver, event);
        const double wallMs = wall.nsecsElapsed() / 1e6;
        const double cpuMs = (threadCpuNs() - cpu) / 1e6;
        if (paint) {
            paintWallMs.push_back(wallMs);
            paintCpuMs.push_back(cpuMs);
        } else if (settle) {
            batchWallMs.back() += wallMs;
            batchCpuMs.back() += cpuMs;
        } else if (published) {
            batchWallMs.push_back(wallMs);
            batchCpuMs.push_back(cpuMs);
        }
        return handled;
    }

    void clear()
    {
        batchWallMs.clear();
        batchCpuMs.clear();
        paintWallMs.clear();
        paintCpuMs.clear();
    }
};

void report(const char *what, std::vector<double> ms)
{
    if (ms.empty()) {
        std::printf("%-28s none\n", what);
        return;
    }
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (const double t : ms)
        sum += t;
    std::printf("%-28s %4zu times  mean %6.2f ms  median %6.2f ms  max %6.2f ms\n", what, ms.size(), sum / ms.size(),
                ms[ms.size() / 2], ms.back());
}

// Writes `count` lines from a worker thread, in bursts with short pauses as
// a run's file loop does, and waits on the GUI thread until all are
// published. Returns the longest gap between two ticks of a 1 ms timer.
double feed(OrganizerEngine &engine, int first, int count, qint64 expected)
{
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer heartbeat;
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastTick)
            longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });
    heartbeat.start();

    std::atomic<bool> done = false;
    std::thread writer([&] {
        for (int i = first; i < first + count; ++i) {
            engine.appendLog(runLine(i));
            if (i % 50 == 49)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        engine.flushLog();
        done = true;
    });
    while (!done || engine.logLines().size() != expected || engine.logLines().constLast() != runLine(first + count - 1))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    writer.join();
    // Let the last paint happen.
    const qint64 settle = clock.nsecsElapsed() + 100'000'000;
    while (clock.nsecsElapsed() < settle)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return longestGap / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    TimingApp app(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 5000;
    if (lines <= 0) {
        std::fprintf(stderr, "usage: brindell-activitylog-bench [LINES]   (LINES > 0, 5000 by default)\n");
        return 2;
    }

    OrganizerEngine engine;
    WindowContext context;
    context.engine = &engine;
    ActivityLogPanel panel(context);
    panel.resize(760, 240);
    panel.show();
    QCoreApplication::processEvents();
    app.engine = &engine;
    app.viewport = panel.list()->viewport();
    app.panel = &panel;
    QObject::connect(&engine, &OrganizerEngine::logLinesChanged, [&] { app.published = true; });

    std::printf("%d lines into an empty log\n", lines);
    double gap = feed(engine, 0, lines, std::min<qint64>(lines, OrganizerEngine::maxLogLines));
    report("batch, wall clock", app.batchWallMs);
    report("batch, GUI-thread CPU", app.batchCpuMs);
    report("paint, wall clock", app.paintWallMs);
    report("paint, GUI-thread CPU", app.paintCpuMs);
    std::printf("%-28s %.2f ms\n", "longest GUI-thread gap", gap);

    app.clear();
    std::printf("\n%d more lines into the full log (oldest lines removed)\n", lines);
    gap = feed(engine, lines, lines, OrganizerEngine::maxLogLines);
    report("batch, wall clock", app.batchWallMs);
    report("batch, GUI-thread CPU", app.batchCpuMs);
    report("paint, wall clock", app.paintWallMs);
    report("paint, GUI-thread CPU", app.paintCpuMs);
    std::printf("%-28s %.2f ms\n", "longest GUI-thread gap", gap);
    return 0;
}
