// Near-duplicate pairing of a library's picture hashes at the default
// threshold: bursts of similar shots (a few bits apart) among many unrelated
// pictures, as a photo library has them. BM_nearDuplicatePairs/100000 is the
// large-library figure that the side-by-side script reports.

#include "DuplicateDetection.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

QMap<std::uint64_t, QList<PlannedImage>> libraryHashes(int count)
{
    std::mt19937_64 random(1);
    QMap<std::uint64_t, QList<PlannedImage>> map;
    int made = 0;
    while (made < count) {
        const std::uint64_t scene = random();
        // One to six shots of a scene, each a few bits away from it.
        const int shots = 1 + int(random() % 6);
        for (int s = 0; s < shots && made < count; ++s, ++made) {
            std::uint64_t hash = scene;
            for (int f = int(random() % 4); f > 0; --f)
                hash ^= std::uint64_t(1) << (random() % 64);
            const QString name = QStringLiteral("IMG_%1.jpg").arg(made, 6, 10, QLatin1Char('0'));
            map[hash].append(PlannedImage{QStringLiteral("/src/") + name, QStringLiteral("/dest/") + name});
        }
    }
    return map;
}

void BM_nearDuplicatePairs(benchmark::State &state)
{
    const QMap<std::uint64_t, QList<PlannedImage>> map = libraryHashes(int(state.range(0)));
    qsizetype pairs = 0;
    DuplicateHooks hooks;
    hooks.log = [](const QString &line) { benchmark::DoNotOptimize(line.size()); };
    for (auto _ : state)
        pairs = reportNearDuplicates(map, 4, QStringLiteral("/nonexistent"), false, hooks).size();
    state.counters["pairs"] = double(pairs);
}
BENCHMARK(BM_nearDuplicatePairs)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
