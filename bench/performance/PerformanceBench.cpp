// Compiling whole songs of 1,000 and 100,000 notes into a Performance. The
// build is linear in the notes apart from its sorts, so time per note should
// grow no faster than log n between the two sizes. With a smart part, the
// song's chords are guessed from all its notes on every build.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "core/audio/performance/Performance.h"
#include "core/model/Document.h"
#include "core/model/Patch.h"

namespace {

using namespace kv;

// Four tracks (a humanised, swung guitar with fret noise, keys, grooved
// drums, a bass) with bar-long clips of sixteenth notes and a few
// articulations, enough bars for `notes` notes.
struct BenchSong {
    Document d{};

    explicit BenchSong(int64_t notes, bool smart) {
        d.init(nullptr);
        const uint32_t guitar = d.addStringTrack("Guitar", 0);
        Track keys;
        d.makeKeysTrack(&keys, "Keys", 0, 21, 108);
        d.put(kRecordTrack, keys.id, &keys, nullptr, nullptr, UINT32_MAX);
        const uint32_t drums = d.addDrumTrack("Drums", 0);
        const uint32_t bass = d.addStringTrack("Bass", 3);
        source(guitar, {{65, 40.0f}, {66, 60.0f}, {64, 80.0f}, {59, 50.0f}});
        source(drums, {{68, 3.0f}});
        const uint32_t tracks[4] = {guitar, keys.id, drums, bass};
        uint32_t voices[4];
        for (int t = 0; t < 4; ++t) voices[t] = d.addVoice(tracks[t]);
        if (smart) {
            SmartPart part{};
            part.id = d.takeNextId();
            part.track = bass;
            part.end = 2 * 3840;
            part.intensity = 3;
            part.complexity = 2;
            part.seed = 7;
            d.put(kRecordSmartPart, part.id, &part, nullptr, nullptr, UINT32_MAX);
        }
        int64_t made = 0;
        for (int64_t bar = 0; made < notes; ++bar) {
            for (int t = 0; t < 4 && made < notes; ++t) {
                const uint32_t clip = d.addClip(tracks[t], 3840);
                d.addPlacement(voices[t], clip, bar * 3840);
                for (int i = 0; i < 16 && made < notes; ++i, ++made) note(clip, t, bar, i);
            }
        }
    }
    ~BenchSong() { d.free(); }

    void source(uint32_t track, std::initializer_list<std::pair<uint32_t, float>> values) {
        PatchNode n;
        initPatchNode(&n, kDeviceSource);
        n.id = d.takeNextId();
        n.owner = track;
        for (const auto& v : values) n.params[v.first] = v.second;
        d.put(kRecordPatchNode, n.id, &n, nullptr, nullptr, UINT32_MAX);
    }

    void note(uint32_t clip, int track, int64_t bar, int i) {
        EntitySnapshot s;
        s.clear();
        s.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip;
        s.noteCore.start = i * 240;
        s.noteCore.length = 240;
        s.noteCore.velocity = uint8_t(60 + (i * 7 + bar) % 60);
        s.noteClip.clip = int32_t(clip);
        if (track == 1) {
            s.noteCore.pitch = uint8_t(48 + (i * 5 + bar) % 24);
        } else {
            s.mask |= ComponentBit::kStringFret;
            s.stringFret.string = uint8_t(track == 2 ? i % 4 : i % (track == 3 ? 4 : 6));
            s.stringFret.fret = int8_t(track == 2 ? 0 : (i * 3 + bar) % 12);
        }
        if (track == 0 && i % 4 == 1) {
            s.mask |= ComponentBit::kArticulations;
            s.articulations.bits = i % 8 == 1 ? ArticulationBit::kHammerOn : ArticulationBit::kSlideToNext;
        }
        uint64_t h;
        d.newEntityId(&h);
        d.putEntity(h, &s, nullptr);
    }
};

BenchSong& song(int64_t notes, bool smart) {
    static std::map<std::pair<int64_t, bool>, std::unique_ptr<BenchSong>> songs;
    auto& s = songs[{notes, smart}];
    if (!s) s = std::make_unique<BenchSong>(notes, smart);
    return *s;
}

void build(benchmark::State& state, bool smart) {
    BenchSong& s = song(state.range(0), smart);
    uint64_t events = 0;
    for (auto _ : state) {
        Performance* p = buildPerformance(&s.d, nullptr, 1, nullptr);
        events = p->events.count;
        benchmark::DoNotOptimize(p->events.data);
        Performance::free(p);
    }
    state.SetComplexityN(state.range(0));
    state.counters["events"] = double(events);
    state.counters["ns_per_note"] = benchmark::Counter(double(state.range(0)),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
void BM_BuildPerformance(benchmark::State& state) { build(state, false); }
void BM_BuildPerformanceWithSmartPart(benchmark::State& state) { build(state, true); }
BENCHMARK(BM_BuildPerformance)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);
BENCHMARK(BM_BuildPerformanceWithSmartPart)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

}  // namespace

BENCHMARK_MAIN();
