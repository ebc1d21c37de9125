#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "core/edit/changes/ChangeSet.h"
#include "core/model/Document.h"
#include "core/net/SongImage.h"

// Document::diff of two versions of a song of n notes of which 1 % changed
// (velocity of some, start of others), at 1,000 and 100,000 notes side by
// side: "per_note" shows how the cost grows with the song.

namespace kv {
namespace {

struct Versions {
    Document before, after;
    uint32_t changed = 0;

    explicit Versions(uint32_t notes) {
        before.init(nullptr);
        const uint32_t track = before.addStringTrack("Guitar", 0);
        const uint32_t voice = before.addVoice(track);
        std::mt19937 rng(11);
        // Clips of one bar, 16 notes each, placed one after another.
        const uint32_t perClip = 16;
        for (uint32_t made = 0; made < notes;) {
            const uint32_t clip = before.addClip(track, 3840);
            before.addPlacement(voice, clip, int64_t(made / perClip) * 3840);
            for (uint32_t k = 0; k < perClip && made < notes; ++k, ++made) {
                EntitySnapshot s;
                s.clear();
                s.mask = ComponentBit::kNoteCore | ComponentBit::kStringFret | ComponentBit::kNoteClip;
                s.noteCore.start = int64_t(k) * 240;
                s.noteCore.length = 240;
                s.noteCore.velocity = uint8_t(60 + rng() % 60);
                s.stringFret.string = uint8_t(rng() % 6);
                s.stringFret.fret = int8_t(rng() % 13);
                s.noteClip.clip = int32_t(clip);
                uint64_t h = 0;
                before.newEntityId(&h);
                before.putEntity(h, &s, nullptr);
            }
        }
        SongImage::copySong(before, nullptr, &after);
        // Every hundredth note changes: most get a new velocity, some move.
        const HandlePool& pool = after.entities.pool;
        for (uint32_t i = 0; i < pool.slotCount(); i += 100) {
            if (!pool.alive[i]) continue;
            const uint64_t h = Handle{i, pool.generations[i]}.id();
            EntitySnapshot s;
            after.entities.get(h, &s);
            if (changed % 4 == 3)
                s.noteCore.start += 120;
            else
                s.noteCore.velocity = uint8_t(s.noteCore.velocity % 120 + 1);
            after.putEntity(h, &s, nullptr);
            ++changed;
        }
    }
    ~Versions() {
        before.free();
        after.free();
    }
};

void BM_Diff(benchmark::State& state) {
    const uint32_t notes = uint32_t(state.range(0));
    Versions v(notes);
    ChangeSet set;
    set.init(nullptr);
    for (auto _ : state) {
        Document::diff(v.before, v.after, nullptr, &set);
        benchmark::DoNotOptimize(set.changes.count);
    }
    state.counters["changes"] = double(set.changes.count);
    state.counters["per_note"] = benchmark::Counter(double(notes), benchmark::Counter::kIsIterationInvariantRate |
                                                                       benchmark::Counter::kInvert);
    set.free();
}
BENCHMARK(BM_Diff)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kv

BENCHMARK_MAIN();
