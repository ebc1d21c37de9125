// Whole-job cost of stretching a 10 s stereo file at 1.0, 0.5 and 2 x: ours
// in process (read the WAV, stretch, write the WAV) beside the rubberband
// command line as a subprocess on the same file, its default and its R3
// engine. Wall time; items are seconds of input audio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "core/audio/stretch/TimeStretcher.h"
#include "tests/support/StretchRun.h"

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kSeconds = 10;

// A chord with a little noise, fixed for every run.
kv::StereoBuffer music() {
    const uint32_t n = kRate * kSeconds;
    kv::StereoBuffer b{std::vector<float>(n), std::vector<float>(n)};
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> noise(-0.01f, 0.01f);
    const double notes[] = {196.0, 246.94, 293.66, 392.0};
    for (uint32_t i = 0; i < n; ++i) {
        double x = 0;
        for (double hz : notes) x += 0.12 * std::sin(2 * M_PI * hz * i / kRate);
        b.left[i] = float(x) + noise(rng);
        b.right[i] = float(0.9 * x) + noise(rng);
    }
    return b;
}

struct Files {
    kv::TempFolder folder{"zarn-stretch-bench"};
    std::string in = folder.at("in.wav");
    Files() { kv::writeStereoWav(in, music(), kRate); }
};

Files& files() {
    static Files f;
    return f;
}

double ratioOf(const benchmark::State& state) { return double(state.range(0)) / 100; }

void zarn(benchmark::State& state) {
    const double ratio = ratioOf(state);
    const std::string out = files().folder.at("zarn.wav");
    for (auto _ : state) {
        kv::StereoBuffer in;
        kv::readStereoWav(files().in, &in);
        kv::TimeStretcher* s = kv::createTimeStretcher(kRate);
        const kv::StereoBuffer stretched =
            kv::stretchWhole(s, in, ratio, 0, uint32_t(std::lround(in.left.size() * ratio)));
        kv::destroyTimeStretcher(s);
        kv::writeStereoWav(out, stretched, kRate);
    }
    state.SetItemsProcessed(state.iterations() * kSeconds);
}

void rubberband(benchmark::State& state, const char* engine) {
    if (!kv::haveRubberband()) {
        state.SkipWithError("rubberband is not installed");
        return;
    }
    const std::string out = files().folder.at("peer.wav");
    char command[1024];
    std::snprintf(command, sizeof command, "rubberband -q %s -t %.4f '%s' '%s' > /dev/null 2>&1", engine,
                  ratioOf(state), files().in.c_str(), out.c_str());
    for (auto _ : state) {
        if (std::system(command) != 0) state.SkipWithError("rubberband failed");
    }
    state.SetItemsProcessed(state.iterations() * kSeconds);
}

void rubberbandDefault(benchmark::State& state) { rubberband(state, ""); }
void rubberbandFine(benchmark::State& state) { rubberband(state, "-3"); }

}  // namespace

// Arguments are the ratio in hundredths: 100 = 1.0 x, 50 = 0.5 x, 200 = 2 x.
BENCHMARK(zarn)->Name("Stretch/zarn")->Arg(100)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(rubberbandDefault)->Name("Stretch/rubberband")->Arg(100)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(rubberbandFine)->Name("Stretch/rubberband_r3")->Arg(100)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
