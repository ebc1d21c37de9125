#include <benchmark/benchmark.h>

#include <cstdint>

#include "core/smart/SmartEngine.h"
#include "core/smart/SmartStyles.h"
#include "core/smart/SmartTesting.h"

// Generating every Smart part of a 200-bar song with four Smart tracks
// (drums, bass, guitar, keys), one chord a bar and a section every 8 bars.
// "per_song" is the time of one pass over the four parts; the arg is the style.

namespace kv {
namespace {

struct BigSong : BandSong {
    explicit BigSong(uint32_t style)
        : BandSong({"C", "Am", "F", "G7", "Em", "A7", "Dm7", "G"}, 200, false) {
        uint32_t id = 0;
        const char* names[4] = {"Verse", "Chorus", "Bridge", "Pre-Chorus"};
        for (uint32_t b = 0; b < 200; b += 8) e.addMarker(int64_t(b) * 3840, names[(b / 8) % 4], 0, &id);
        const uint32_t tracks[4] = {drums, bass, guitar, keys};
        for (uint32_t t : tracks) {
            const uint32_t s = (t == drums && style >= kFirstMelodicStyle) ? kStyleRock : style;
            e.setSmartTrack(t, s);
        }
    }
};

void generateAll(benchmark::State& state) {
    BigSong song(uint32_t(state.range(0)));
    SmartChordArray spans;
    spans.init(nullptr);
    Array<SmartNote> notes;
    notes.init(nullptr);
    uint64_t total = 0;
    for (auto _ : state) {
        chordsFromAllTracks(song.d, &spans);
        total = 0;
        for (const SmartPart& p : song.d.smartParts) {
            generateSmartPart(song.d, p, spans, &notes);
            total += notes.count;
        }
        benchmark::DoNotOptimize(notes.data);
    }
    state.counters["notes"] = double(total);
    state.counters["per_song"] =
        benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    notes.free();
    spans.free();
}

BENCHMARK(generateAll)
    ->Arg(kStyleRock)
    ->Arg(kStyleJazzSwing)
    ->Arg(kStyleFunk)
    ->Arg(kStylePhonk)
    ->Arg(kStyleFingerpicking)
    ->Arg(kStyleStringSection)
    ->Arg(kStyleAmbient)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kv

BENCHMARK_MAIN();
