// Tick-to-seconds and seconds-to-tick conversions on a tempo map with many
// points, half of them ramps: each conversion is one binary search over the
// points' cached times and one closed-form step.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/model/TempoMap.h"

namespace {

struct BenchMap {
    kv::TempoMap map{};
    std::vector<double> ticks;
    std::vector<double> seconds;

    explicit BenchMap(int points) {
        std::mt19937_64 rng(1);
        map.init(nullptr, 120.0);
        int64_t tick = 0;
        for (int i = 0; i < points; ++i) {
            map.set(tick, 40.0 + double(rng() % 200), i % 2 == 0);
            tick += 960 + int64_t(rng() % 7680);
        }
        std::uniform_real_distribution<double> anyTick(0.0, double(tick));
        for (int i = 0; i < 4096; ++i) {
            ticks.push_back(anyTick(rng));
            seconds.push_back(map.secondsAt(anyTick(rng)));
        }
    }
    ~BenchMap() { map.free(); }
};

void secondsAtTick(benchmark::State& state) {
    BenchMap b(int(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.map.secondsAt(b.ticks[i]));
        i = (i + 1) & 4095;
    }
    state.SetItemsProcessed(state.iterations());
}

void tickAtSeconds(benchmark::State& state) {
    BenchMap b(int(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.map.tickAt(b.seconds[i]));
        i = (i + 1) & 4095;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(secondsAtTick)->Arg(10)->Arg(1000)->Arg(100000);
BENCHMARK(tickAtSeconds)->Arg(10)->Arg(1000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
