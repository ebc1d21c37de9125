#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "core/model/Document.h"

// Costs of Document::put, the lookups by key and by id, and deletes, at table
// sizes of 1,000 and 100,000 rows. "per_op" is the time of one operation.
//
// Tables and lists are contiguous arrays in their order, so one put in the
// middle moves the rest of the array: the one-at-a-time benchmarks in a
// random order (DeleteAll, PutSortedMarkers, PutNotesIntoAClip) grow with
// the square of the rows. The orders the editor and importers use
// (FromTheEnd, InTickOrder, InTimeOrder) and the batches (AtOnce) do not.

namespace kv {
namespace {

void perOp(benchmark::State& state, int64_t opsPerIteration) {
    state.SetItemsProcessed(int64_t(state.iterations()) * opsPerIteration);
    state.counters["per_op"] = benchmark::Counter(double(opsPerIteration),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

Placement placement(uint32_t id) { return Placement{id, 1, 2, 0, int64_t(id) * 960, 0}; }

// A Document holding n placements with ids 1..n, in that order.
struct Filled {
    Document d;
    std::vector<uint32_t> keys;

    explicit Filled(uint32_t n) {
        d.init(nullptr);
        for (uint32_t i = 0; i < n; ++i) {
            Placement p = placement(d.takeNextId());
            d.put(kRecordPlacement, p.id, &p, nullptr, nullptr, UINT32_MAX);
            keys.push_back(p.id);
        }
        std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
    }
    ~Filled() { d.free(); }
};

void BM_PutAppend(benchmark::State& state) {
    uint32_t n = uint32_t(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Document d;
        d.init(nullptr);
        state.ResumeTiming();
        for (uint32_t i = 0; i < n; ++i) {
            Placement p = placement(d.takeNextId());
            d.put(kRecordPlacement, p.id, &p, nullptr, nullptr, UINT32_MAX);
        }
        state.PauseTiming();
        d.free();
        state.ResumeTiming();
    }
    perOp(state, n);
}

void BM_PutReplace(benchmark::State& state) {
    Filled f(uint32_t(state.range(0)));
    size_t k = 0;
    for (auto _ : state) {
        Placement p = placement(f.keys[k++ % f.keys.size()]);
        p.flags = 1;
        benchmark::DoNotOptimize(f.d.put(kRecordPlacement, p.id, &p, nullptr, nullptr, UINT32_MAX));
    }
    perOp(state, 1);
}

// Insert a row in the middle of the table and delete it again: both move
// the later rows and shift their places in the key index.
void BM_PutMiddleThenDelete(benchmark::State& state) {
    Filled f(uint32_t(state.range(0)));
    for (auto _ : state) {
        Placement p = placement(f.d.takeNextId());
        f.d.put(kRecordPlacement, p.id, &p, nullptr, nullptr, f.d.placements.count / 2);
        f.d.put(kRecordPlacement, p.id, nullptr, nullptr, nullptr, 0);
    }
    perOp(state, 1);
}

void BM_FindByKey(benchmark::State& state) {
    Filled f(uint32_t(state.range(0)));
    size_t k = 0;
    for (auto _ : state) benchmark::DoNotOptimize(f.d.find(kRecordPlacement, f.keys[k++ % f.keys.size()], nullptr));
    perOp(state, 1);
}

void BM_ById(benchmark::State& state) {
    Filled f(uint32_t(state.range(0)));
    size_t k = 0;
    for (auto _ : state) benchmark::DoNotOptimize(f.d.placementById(f.keys[k++ % f.keys.size()]));
    perOp(state, 1);
}

// Deleting every row in random order, the table shrinking from n to 0.
void BM_DeleteAll(benchmark::State& state) {
    uint32_t n = uint32_t(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Filled* f = new Filled(n);
        state.ResumeTiming();
        for (uint32_t key : f->keys) f->d.put(kRecordPlacement, key, nullptr, nullptr, nullptr, 0);
        state.PauseTiming();
        delete f;
        state.ResumeTiming();
    }
    perOp(state, n);
}

// Markers are kept sorted by (tick, id): each put finds its place by binary search.
void BM_PutSortedMarkers(benchmark::State& state) {
    uint32_t n = uint32_t(state.range(0));
    std::mt19937 rng(3);
    std::vector<int64_t> ticks(n);
    for (int64_t& t : ticks) t = int64_t(rng() % 10000000);
    for (auto _ : state) {
        state.PauseTiming();
        Document d;
        d.init(nullptr);
        state.ResumeTiming();
        for (int64_t tick : ticks) {
            Marker m{};
            m.id = d.takeNextId();
            m.tick = tick;
            d.put(kRecordMarker, m.id, &m, nullptr, nullptr, UINT32_MAX);
        }
        state.PauseTiming();
        d.free();
        state.ResumeTiming();
    }
    perOp(state, n);
}

// Notes put into one clip at random starts: each goes into the clip's sorted list.
void BM_PutNotesIntoAClip(benchmark::State& state) {
    uint32_t n = uint32_t(state.range(0));
    std::mt19937 rng(5);
    std::vector<int64_t> starts(n);
    for (int64_t& s : starts) s = int64_t(rng() % 100000000);
    for (auto _ : state) {
        state.PauseTiming();
        Document d;
        d.init(nullptr);
        uint32_t track = d.addStringTrack("Gtr", 0);
        uint32_t clip = d.addClip(track, int64_t(1) << 40);
        EntitySnapshot s;
        s.clear();
        s.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip | ComponentBit::kStringFret;
        s.noteCore.length = 240;
        s.noteCore.velocity = 100;
        s.noteClip.clip = int32_t(clip);
        state.ResumeTiming();
        for (uint32_t i = 0; i < n; ++i) {
            s.noteCore.start = starts[i];
            s.stringFret.string = uint8_t(i % 6);
            uint64_t h;
            d.newEntityId(&h);
            d.putEntity(h, &s, nullptr);
        }
        state.PauseTiming();
        d.free();
        state.ResumeTiming();
    }
    perOp(state, n);
}

// The orders the editor and the importers make these in, one put at a time:
// rows deleted from the last to the first, markers and notes coming in
// time order.
void BM_DeleteAllFromTheEnd(benchmark::State& state) {
    uint32_t n = uint32_t(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Filled* f = new Filled(n);
        state.ResumeTiming();
        for (uint32_t i = f->d.placements.count; i-- > 0;)
            f->d.put(kRecordPlacement, f->d.placements[i].id, nullptr, nullptr, nullptr, 0);
        state.PauseTiming();
        delete f;
        state.ResumeTiming();
    }
    perOp(state, n);
}

void BM_PutMarkersInTickOrder(benchmark::State& state) {
    uint32_t n = uint32_t(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Document d;
        d.init(nullptr);
        state.ResumeTiming();
        for (uint32_t i = 0; i < n; ++i) {
            Marker m{};
            m.id = d.takeNextId();
            m.tick = int64_t(i) * 960;
            d.put(kRecordMarker, m.id, &m, nullptr, nullptr, UINT32_MAX);
        }
        state.PauseTiming();
        d.free();
        state.ResumeTiming();
    }
    perOp(state, n);
}

void BM_PutNotesInTimeOrder(benchmark::State& state) {
    uint32_t n = uint32_t(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Document d;
        d.init(nullptr);
        uint32_t track = d.addStringTrack("Gtr", 0);
        uint32_t clip = d.addClip(track, int64_t(1) << 40);
        EntitySnapshot s;
        s.clear();
        s.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip | ComponentBit::kStringFret;
        s.noteCore.length = 240;
        s.noteCore.velocity = 100;
        s.noteClip.clip = int32_t(clip);
        state.ResumeTiming();
        for (uint32_t i = 0; i < n; ++i) {
            s.noteCore.start = int64_t(i / 3) * 240;
            s.stringFret.string = uint8_t(i % 6);
            uint64_t h;
            d.newEntityId(&h);
            d.putEntity(h, &s, nullptr);
        }
        state.PauseTiming();
        d.free();
        state.ResumeTiming();
    }
    perOp(state, n);
}

// The same three jobs as batches (Document::deleteRows, putRows,
// putEntities): one pass over the table or list for the whole batch.
void BM_DeleteAllAtOnce(benchmark::State& state) {
    uint32_t n = uint32_t(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        Filled* f = new Filled(n);
        state.ResumeTiming();
        f->d.deleteRows(kRecordPlacement, f->keys.data(), n, nullptr, nullptr);
        state.PauseTiming();
        delete f;
        state.ResumeTiming();
    }
    perOp(state, n);
}

void BM_PutSortedMarkersAtOnce(benchmark::State& state) {
    uint32_t n = uint32_t(state.range(0));
    std::mt19937 rng(3);
    std::vector<Marker> markers(n);
    for (auto _ : state) {
        state.PauseTiming();
        Document d;
        d.init(nullptr);
        for (Marker& m : markers) {
            m = Marker{};
            m.id = d.takeNextId();
            m.tick = int64_t(rng() % 10000000);
        }
        state.ResumeTiming();
        d.putRows(kRecordMarker, markers.data(), n, nullptr, nullptr);
        state.PauseTiming();
        d.free();
        state.ResumeTiming();
    }
    perOp(state, n);
}

void BM_PutNotesIntoAClipAtOnce(benchmark::State& state) {
    uint32_t n = uint32_t(state.range(0));
    std::mt19937 rng(5);
    std::vector<EntitySnapshot> notes(n);
    std::vector<uint64_t> ids(n);
    for (auto _ : state) {
        state.PauseTiming();
        Document d;
        d.init(nullptr);
        uint32_t track = d.addStringTrack("Gtr", 0);
        uint32_t clip = d.addClip(track, int64_t(1) << 40);
        for (uint32_t i = 0; i < n; ++i) {
            EntitySnapshot& s = notes[i];
            s.clear();
            s.mask = ComponentBit::kNoteCore | ComponentBit::kNoteClip | ComponentBit::kStringFret;
            s.noteCore.start = int64_t(rng() % 100000000);
            s.noteCore.length = 240;
            s.noteCore.velocity = 100;
            s.noteClip.clip = int32_t(clip);
            s.stringFret.string = uint8_t(i % 6);
        }
        state.ResumeTiming();
        d.newEntityIds(ids.data(), n);
        d.putEntities(ids.data(), notes.data(), n, nullptr, nullptr);
        state.PauseTiming();
        d.free();
        state.ResumeTiming();
    }
    perOp(state, n);
}

BENCHMARK(BM_PutAppend)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PutReplace)->Arg(1000)->Arg(100000);
BENCHMARK(BM_PutMiddleThenDelete)->Arg(1000)->Arg(100000);
BENCHMARK(BM_FindByKey)->Arg(1000)->Arg(100000);
BENCHMARK(BM_ById)->Arg(1000)->Arg(100000);
BENCHMARK(BM_DeleteAll)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PutSortedMarkers)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PutNotesIntoAClip)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteAllFromTheEnd)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PutMarkersInTickOrder)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PutNotesInTimeOrder)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteAllAtOnce)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PutSortedMarkersAtOnce)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PutNotesIntoAClipAtOnce)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kv

BENCHMARK_MAIN();
