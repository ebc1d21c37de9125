#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "core/model/Document.h"

// Costs of Document::put, the lookups by key and by id, and deletes, at table
// sizes of 1,000 and 100,000 rows. "per_op" is the time of one operation.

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

BENCHMARK(BM_PutAppend)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PutReplace)->Arg(1000)->Arg(100000);
BENCHMARK(BM_PutMiddleThenDelete)->Arg(1000)->Arg(100000);
BENCHMARK(BM_FindByKey)->Arg(1000)->Arg(100000);
BENCHMARK(BM_ById)->Arg(1000)->Arg(100000);
BENCHMARK(BM_DeleteAll)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PutSortedMarkers)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PutNotesIntoAClip)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kv

BENCHMARK_MAIN();
