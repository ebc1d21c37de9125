// A 2-second stereo impulse response at 48 kHz (two convolvers) processing
// 128-frame blocks (and 64 and 512). The counter "deadline_share" is the
// block's cost (processor time of this thread, so a busy machine does not
// count against it) as a share of its real-time deadline (frames / 48,000 s).
// The clock is read around a run of blocks, as reading it costs about as much
// as a block's head.
#include <benchmark/benchmark.h>

#include <time.h>
#include <cmath>
#include <random>
#include <vector>

#include "core/audio/dsp/Convolver.h"

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kResponse = 2 * kRate;

std::vector<float> room(uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> d(0, 0.3f);
    std::vector<float> h(kResponse);
    for (uint32_t i = 0; i < kResponse; ++i) h[i] = d(rng) * std::exp(-4.0f * float(i) / kResponse);
    return h;
}

double threadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void stereoResponse(benchmark::State& state) {
    const uint32_t block = uint32_t(state.range(0));
    kv::Convolver left{}, right{};
    std::vector<float> hl = room(1), hr = room(2);
    left.initWithImpulse(nullptr, hl.data(), kResponse);
    right.initWithImpulse(nullptr, hr.data(), kResponse);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    constexpr uint32_t kRun = 16;  // blocks a clock reading
    std::vector<float> inL(kRun * block), inR(kRun * block);
    double seconds = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < kRun * block; ++i) inL[i] = d(rng), inR[i] = d(rng);
        const double begin = threadSeconds();
        for (uint32_t b = 0; b < kRun; ++b) {
            left.process(inL.data() + b * block, block);
            right.process(inR.data() + b * block, block);
        }
        seconds += threadSeconds() - begin;
        benchmark::DoNotOptimize(inL.data());
        benchmark::DoNotOptimize(inR.data());
    }
    const double deadline = double(block) / kRate;
    state.counters["deadline_share"] = seconds / double(kRun * state.iterations()) / deadline;
    state.SetItemsProcessed(int64_t(kRun * state.iterations()));
    left.free();
    right.free();
}

}  // namespace

BENCHMARK(stereoResponse)->Name("Convolver/stereo_2s_48k")->Arg(128)->Arg(64)->Arg(512)->MinTime(2.0);

BENCHMARK_MAIN();
