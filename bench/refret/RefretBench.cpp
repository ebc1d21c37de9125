// Fingering whole passages: a melodic run, a legato run whose notes ring into
// the next, and strummed chords of four to six notes, each 10,000 notes long.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/edit/Refret.h"

namespace {

kv::FretContext guitar() {
    kv::FretContext c;
    std::memset(&c, 0, sizeof c);
    const uint8_t standard[6] = {64, 59, 55, 50, 45, 40};
    c.stringCount = 6;
    std::memcpy(c.tuning, standard, 6);
    c.maxFret = 24;
    return c;
}

// A random walk over the guitar's range, one note every 240 ticks.
std::vector<kv::FretNote> run(int count, int64_t length) {
    std::mt19937 rng(3);
    std::vector<kv::FretNote> notes;
    int pitch = 60;
    for (int i = 0; i < count; ++i) {
        pitch += int(rng() % 9) - 4;
        if (pitch < 40) pitch = 40 + (40 - pitch);
        if (pitch > 84) pitch = 84 - (pitch - 84);
        notes.push_back({int64_t(i) * 240, uint8_t(pitch), length});
    }
    return notes;
}

// Chords made from real hand shapes: distinct strings, frets within four.
std::vector<kv::FretNote> chords(int count) {
    std::mt19937 rng(5);
    kv::FretContext c = guitar();
    std::vector<kv::FretNote> notes;
    for (int64_t start = 0; int(notes.size()) < count; start += 960) {
        int size = 4 + int(rng() % 3);
        if (int(notes.size()) + size > count) size = count - int(notes.size());
        int base = int(rng() % 13);
        int first = int(rng() % (7 - size));
        for (int s = first; s < first + size; ++s)
            notes.push_back({start, uint8_t(c.tuning[s] + base + int(rng() % 4)), 900});
    }
    return notes;
}

void place(benchmark::State& state, const std::vector<kv::FretNote>& notes) {
    kv::FretContext c = guitar();
    std::vector<uint8_t> out(notes.size() * 2);
    for (auto _ : state) {
        bool ok = kv::assignFrets(c, notes.data(), uint32_t(notes.size()), out.data(), nullptr);
        if (!ok) state.SkipWithError("not placed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(notes.size()));
}

void melodicRun(benchmark::State& state) { place(state, run(int(state.range(0)), 200)); }
void legatoRun(benchmark::State& state) { place(state, run(int(state.range(0)), 480)); }
void strummedChords(benchmark::State& state) { place(state, chords(int(state.range(0)))); }

void importChords(benchmark::State& state) {
    std::vector<kv::FretNote> given = chords(int(state.range(0)));
    kv::FretContext c = guitar();
    std::vector<uint8_t> out(given.size() * 2), keep(given.size());
    for (auto _ : state) {
        std::vector<kv::FretNote> notes = given;
        uint32_t moved = 0;
        bool ok = kv::chooseImportFrets(c, notes.data(), uint32_t(notes.size()), out.data(),
                                        keep.data(), &moved, nullptr);
        if (!ok) state.SkipWithError("not placed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(given.size()));
}

BENCHMARK(melodicRun)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(legatoRun)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(strummedChords)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(importChords)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
