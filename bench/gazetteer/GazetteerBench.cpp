// Times the place list: loading (unpacking, parsing, building the grid) and
// nearest-place look-ups of random positions, uniform over the globe and
// near real places (where the grid cells are full).
//
//   brindell-gazetteer-bench [PLACE_LIST] [LOOKUPS]

#include "Gazetteer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

namespace {

// One look-up pass, times in microseconds; found counts the look-ups that returned a place.
struct Figures {
    double meanUs = 0;
    double p99Us = 0;
    double p999Us = 0;
    double maxUs = 0;
    int found = 0;
};

// The next position is drawn before the timer starts, so only nearest() is timed. Percentiles
// index into the sorted times: with count 10000, p99 is times[9900] and p99.9 is times[9990].
template<typename Next> Figures timeLookups(const Gazetteer &gazetteer, int count, Next next)
{
    std::vector<double> times;
    times.reserve(count);
    Figures figures;
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        const auto [lat, lon] = next();
        timer.start();
        const auto place = gazetteer.nearest(lat, lon);
        // Nanoseconds over 1000 give microseconds.
        times.push_back(timer.nsecsElapsed() / 1000.0);
        figures.found += place ? 1 : 0;
    }
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (const double t : times)
        sum += t;
    figures.meanUs = sum / count;
    figures.p99Us = times[std::size_t(count * 0.99)];
    figures.p999Us = times[std::size_t(count * 0.999)];
    figures.maxUs = times.back();
    return figures;
}

void print(const char *what, const Figures &f, int count)
{
    std::printf("%-24s %6d look-ups  mean %6.2f us  p99 %6.2f us  p99.9 %7.2f us  max %8.2f us  answered %d\n",
                what, count, f.meanUs, f.p99Us, f.p999Us, f.maxUs, f.found);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString path = args.size() > 1 ? args.at(1) : QStringLiteral(BRINDELL_DEFAULT_GAZETTEER);
    const int count = args.size() > 2 ? args.at(2).toInt() : 10000;

    QElapsedTimer timer;
    timer.start();
    const std::unique_ptr<Gazetteer> gazetteer = Gazetteer::load(path);
    // The load time covers the whole of Gazetteer::load, including unpacking, parsing and building
    // the grid.
    const double loadMs = timer.nsecsElapsed() / 1e6;
    if (!gazetteer) {
        std::fprintf(stderr, "cannot load %s\n", qPrintable(path));
        return 1;
    }
    std::printf("load: %zu places in %.1f ms\n", gazetteer->size(), loadMs);

    // A fixed seed draws the same positions on every run, so figures from different runs compare.
    std::mt19937_64 random(20240614);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Uniform over the sphere's surface.
    print("uniform over the globe", timeLookups(*gazetteer, count, [&] {
              // The asin of a uniform value in [-1, 1] gives latitudes weighted by cos(latitude),
              // which is equal area. For example, a draw of 0.5 gives 0°, and a draw of 1 gives
              // 90°.
              const double lat = std::asin(2 * unit(random) - 1) * 180 / std::numbers::pi;
              return std::pair{lat, unit(random) * 360 - 180};
          }),
          count);
    // Dense Europe: within a box around the Alps and the Low Countries.
    print("central Europe", timeLookups(*gazetteer, count, [&] {
              // Latitudes 44° to 54° and longitudes 2° to 16°.
              return std::pair{44 + unit(random) * 10, 2 + unit(random) * 14};
          }),
          count);
    return 0;
}
