// The main window kept responsive during a large dry run: the whole window
// (ContentView over a real engine, its settings in a temporary INI file) is
// shown while a dry run of SOURCE goes on, and a timer on the GUI thread
// records the longest stall (the gap between two ticks, less the period).
// The same dry run by the headless driver, with the same options, gives the
// run time to compare with; window and driver take turns.
//
//   brindell-guistall-bench SOURCE --driver PATH [--runs N] [--period MS] [--no-exiftool]
//
// --no-exiftool turns the ExifTool reads off in both (they take most of a run
// and are the same work in both), which leaves the per-file work alone and
// makes any cost of the window stand out.
// Runs offscreen or on a display. Prints one line per run and the medians.

#include "ContentView.h"
#include "OrganizerEngine.h"
#include "SettingsStore.h"
#include "SourceStore.h"
#include "ThreadCpuTime.h"
#include "WindowContext.h"
#include "RunController.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

// Watches the GUI thread: the longest gap between two ticks beyond the
// period, when it happened and how much of it the thread itself was on the
// processor.
class StallMeter : public QObject
{
public:
    explicit StallMeter(int periodMs)
        : m_period(periodMs)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(periodMs);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }

    void start(const QElapsedTimer *clock)
    {
        m_clock = clock;
        m_worstMs = 0;
        m_worstAtMs = 0;
        m_worstCpuMs = 0;
        m_ticks = 0;
        m_last = clock->nsecsElapsed();
        m_lastCpu = threadCpuNs();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }

    double worstMs() const { return m_worstMs; }
    double worstAtMs() const { return m_worstAtMs; }
    double worstCpuMs() const { return m_worstCpuMs; }
    qint64 ticks() const { return m_ticks; }

private:
    void tick()
    {
        const qint64 now = m_clock->nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        const double stall = double(now - m_last) / 1e6 - m_period;
        if (stall > m_worstMs) {
            m_worstMs = stall;
            m_worstAtMs = double(m_last) / 1e6;
            m_worstCpuMs = double(cpu - m_lastCpu) / 1e6;
        }
        m_last = now;
        m_lastCpu = cpu;
        ++m_ticks;
    }

    QTimer m_timer;
    int m_period;
    const QElapsedTimer *m_clock = nullptr;
    qint64 m_last = 0;
    qint64 m_lastCpu = 0;
    double m_worstMs = 0;
    double m_worstAtMs = 0;
    double m_worstCpuMs = 0;
    qint64 m_ticks = 0;
};

struct WindowRun {
    double seconds = 0;
    double stallMs = 0;
    double stallAtS = 0;
    double stallCpuMs = 0;
    double restStallMs = 0;
    qint64 rows = 0;
};

void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

WindowRun runInWindow(const QString &source, const QString &dest, const QString &iniPath, int periodMs,
                      bool exifTool, Options *optionsUsed)
{
    OrganizerEngine engine;
    auto *settings = new SettingsStore(iniPath);
    settings->setBool(Setting::hasCompletedWizard, true);
    settings->setBool(Setting::useExifImages, exifTool);
    settings->setBool(Setting::useExifVideo, exifTool);
    ContentView view(&engine, {}, nullptr, settings);
    view.sources()->setEntries({});
    view.sources()->addSource(source);
    view.sources()->chooseDestination(dest);
    view.resize(1400, 900);
    view.show();
    waitMs(500);
    *optionsUsed = settings->options();

    QElapsedTimer clock;
    clock.start();
    StallMeter meter(periodMs);
    WindowRun result;
    // The machine's own noise: the same timer with the window at rest.
    meter.start(&clock);
    waitMs(1000);
    meter.stop();
    result.restStallMs = meter.worstMs();

    QEventLoop loop;
    QObject::connect(&engine, &OrganizerEngine::isRunningChanged, &loop, [&loop](bool running) {
        if (!running)
            loop.quit();
    });
    clock.restart();
    meter.start(&clock);
    view.context().runs->startDryRun();
    if (engine.isRunning())
        loop.exec();
    result.seconds = double(clock.nsecsElapsed()) / 1e9;
    // What the window does right after the run (the final refresh of every
    // panel) counts too.
    waitMs(500);
    meter.stop();
    result.stallMs = meter.worstMs();
    result.stallAtS = meter.worstAtMs() / 1000;
    result.stallCpuMs = meter.worstCpuMs();
    result.rows = engine.totalFilesScanned();
    return result;
}

double runDriver(const QString &driver, const QString &source, const QString &dest, const Options &options)
{
    QStringList arguments{QStringLiteral("run"), QStringLiteral("--dest"), dest};
    for (const OptionField &field : optionFields()) {
        arguments << QStringLiteral("--set")
                  << QStringLiteral("%1=%2").arg(QString::fromLatin1(field.name), optionText(options, field));
    }
    arguments << source;
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(driver, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        std::fprintf(stderr, "the driver failed: %s\n", qPrintable(process.readAllStandardError()));
        return -1;
    }
    return double(clock.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("SOURCE"), QStringLiteral("the folder to dry-run"));
    parser.addOption({QStringLiteral("driver"), QStringLiteral("brindell-driver to compare with"), QStringLiteral("PATH")});
    parser.addOption({QStringLiteral("runs"), QStringLiteral("runs of each (default 3)"), QStringLiteral("N"), QStringLiteral("3")});
    parser.addOption({QStringLiteral("period"), QStringLiteral("timer period in ms (default 5)"), QStringLiteral("MS"), QStringLiteral("5")});
    parser.addOption({QStringLiteral("no-exiftool"), QStringLiteral("turn the ExifTool reads off in both")});
    parser.addHelpOption();
    parser.process(app);
    if (parser.positionalArguments().size() != 1) {
        parser.showHelp(2);
    }
    const QString source = parser.positionalArguments().constFirst();
    const QString driver = parser.value(QStringLiteral("driver"));
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());
    const int period = std::max(1, parser.value(QStringLiteral("period")).toInt());
    const bool exifTool = !parser.isSet(QStringLiteral("no-exiftool"));

    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    std::vector<double> windowTimes, driverTimes, stalls;
    for (int i = 0; i < runs; ++i) {
        Options options;
        const QString windowDest = work.filePath(QStringLiteral("window-%1").arg(i));
        const WindowRun run = runInWindow(source, windowDest, work.filePath(QStringLiteral("settings-%1.ini").arg(i)),
                                          period, exifTool, &options);
        windowTimes.push_back(run.seconds);
        stalls.push_back(run.stallMs);
        std::printf("run %d  window: %.2f s, %lld files, longest stall %.1f ms at %.1f s (GUI thread on the CPU "
                    "%.1f ms of it), at rest %.1f ms, load %s\n",
                    i + 1, run.seconds, static_cast<long long>(run.rows), run.stallMs, run.stallAtS, run.stallCpuMs,
                    run.restStallMs, qPrintable(loadAverage()));
        if (!driver.isEmpty()) {
            const double seconds =
                runDriver(driver, source, work.filePath(QStringLiteral("driver-%1").arg(i)), options);
            if (seconds < 0)
                return 1;
            driverTimes.push_back(seconds);
            std::printf("run %d  driver: %.2f s, load %s\n", i + 1, seconds, qPrintable(loadAverage()));
        }
        std::fflush(stdout);
        // The run's destination holds only its reports; drop it before the next.
        QDir(windowDest).removeRecursively();
        QDir(work.filePath(QStringLiteral("driver-%1").arg(i))).removeRecursively();
    }
    std::printf("median  window %.2f s", median(windowTimes));
    if (!driverTimes.empty())
        std::printf(", driver %.2f s, ratio %.3f", median(driverTimes), median(windowTimes) / median(driverTimes));
    std::printf("; longest stall %.1f ms (worst of %d runs)\n", *std::max_element(stalls.begin(), stalls.end()), runs);
    return 0;
}
