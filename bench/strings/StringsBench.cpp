// Plucked-string synth: how many voices one core renders in real time.
// voicesRealtime = voices x seconds of audio rendered / seconds of wall time.

#include <benchmark/benchmark.h>

#include <vector>

#include "core/audio/instruments/strings/StringSynth.h"

namespace {

constexpr double kRate = 48000;
constexpr uint32_t kBlock = 256;

void startVoices(kv::InstrumentDevice* d, int voices, uint8_t style) {
    for (int i = 0; i < voices; i++) {
        kv::NoteEvent e{};
        e.channel = uint8_t(i % 4);
        e.pitch = uint8_t(36 + (i * 7) % 48);
        e.velocity = 100;
        e.track = uint8_t(i / 6);
        e.string = uint8_t(i % 6 + 1);
        e.style = style;
        d->noteOn(d->self, &e);
    }
}

void renderVoices(benchmark::State& state, uint8_t style) {
    int voices = int(state.range(0));
    kv::InstrumentDevice* d = kv::createStringSynth(nullptr, kRate, kBlock);
    std::vector<float> out(2 * kBlock);
    // Long programs so every voice is still sounding through the run.
    for (uint8_t c = 0; c < 4; c++) d->programChange(d->self, c, 35);
    startVoices(d, voices, style);
    uint64_t frames = 0;
    for (auto _ : state) {
        d->render(d->self, out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
        frames += kBlock;
        if (frames % (uint64_t(kRate) / 2) < kBlock) {  // re-pluck twice a second
            state.PauseTiming();
            startVoices(d, voices, style);
            state.ResumeTiming();
        }
    }
    state.counters["voicesRealtime"] =
        benchmark::Counter(double(voices) * double(frames) / kRate, benchmark::Counter::kIsRate);
    state.counters["audioSeconds"] = double(frames) / kRate;
    d->destroy(d->self);
}

void BM_StringsPluck(benchmark::State& state) { renderVoices(state, 0); }
void BM_StringsSlap(benchmark::State& state) { renderVoices(state, 1); }

BENCHMARK(BM_StringsPluck)->Arg(1)->Arg(16)->Arg(64);
BENCHMARK(BM_StringsSlap)->Arg(16);

}  // namespace

BENCHMARK_MAIN();
