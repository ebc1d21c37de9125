// Cost of playing one second of audio through an amp capture on one core,
// with the real-time factor (seconds of audio per second of work).

#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "core/audio/nam/NamModel.h"
#include "core/audio/nam/NamRunner.h"

namespace {

const char* const kFiles[] = {"wavenet_a1_standard.nam", "A2.nam", "lstm.nam", "wavenet.nam"};

void namSecond(benchmark::State& state) {
    const char* file = kFiles[state.range(0)];
    const double rate = double(state.range(1));
    const uint32_t block = uint32_t(state.range(2));
    std::ifstream in(std::string(ZARN_BENCH_TESTDATA "/nam/") + file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    kv::NamModelError e;
    kv::NamModel* m = kv::readNamModel(nullptr, text.data(), text.size(), nullptr, &e);
    kv::NamRunner* r = m ? kv::namCreateRunner(m, rate, block, false, nullptr) : nullptr;
    if (!r) {
        state.SkipWithError("model did not load");
        return;
    }
    std::vector<float> signal(static_cast<size_t>(rate));
    for (size_t i = 0; i < signal.size(); ++i) signal[i] = float(0.3 * std::sin(2 * M_PI * 110 * double(i) / rate));
    std::vector<float> work(signal.size());
    for (auto _ : state) {
        work = signal;
        for (size_t at = 0; at + block <= work.size(); at += block) kv::namRunnerProcess(r, work.data() + at, block);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetLabel(std::string(file) + (rate == 48000 ? " 48k" : " 44.1k") + " block " + std::to_string(block));
    // One second of audio per iteration.
    state.counters["realtime_x"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    kv::namFreeRunner(r);
    kv::freeNamModel(m);
}

}  // namespace

BENCHMARK(namSecond)
    ->Args({0, 48000, 128})
    ->Args({0, 48000, 512})
    ->Args({0, 44100, 128})
    ->Args({1, 48000, 128})
    ->Args({2, 48000, 128})
    ->Args({3, 48000, 128})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
