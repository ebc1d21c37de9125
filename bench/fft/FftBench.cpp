// Complex single-precision transforms of 256 to 65,536 points, ours beside
// FFTW's estimate-mode plan on the same data. Items are transforms.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <random>
#include <vector>

#include "core/audio/dsp/Fft.h"

namespace {

std::vector<float> noise(uint32_t n) {
    std::mt19937 rng(n);
    std::uniform_real_distribution<float> d(-1, 1);
    std::vector<float> v(2 * n);
    for (float& x : v) x = d(rng);
    return v;
}

void ours(benchmark::State& state) {
    const uint32_t n = uint32_t(state.range(0));
    kv::Fft fft{};
    fft.init(nullptr, n);
    std::vector<float> data = noise(n);
    for (auto _ : state) {
        fft.forward(data.data());
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    fft.free();
}

void fftwEstimate(benchmark::State& state) {
    const int n = int(state.range(0));
    auto* data = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n));
    fftwf_plan plan = fftwf_plan_dft_1d(n, data, data, FFTW_FORWARD, FFTW_ESTIMATE);
    std::vector<float> v = noise(uint32_t(n));
    std::copy(v.begin(), v.end(), reinterpret_cast<float*>(data));
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    fftwf_destroy_plan(plan);
    fftwf_free(data);
}

}  // namespace

BENCHMARK(ours)->Name("Fft/zarn")->RangeMultiplier(2)->Range(256, 65536);
BENCHMARK(fftwEstimate)->Name("Fft/fftw_estimate")->RangeMultiplier(2)->Range(256, 65536);

BENCHMARK_MAIN();
