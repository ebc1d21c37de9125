#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/model/EntityStore.h"

namespace kv {
namespace {

constexpr uint32_t kEntities = 1000000;

// Time per entity operation, in seconds (shown with an SI prefix).
void reportPerOp(benchmark::State& state) {
    state.SetItemsProcessed(int64_t(state.iterations()) * kEntities);
    state.counters["per_op"] =
        benchmark::Counter(kEntities, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

EntitySnapshot noteSnapshot(uint32_t i) {
    EntitySnapshot s{};
    s.mask = ComponentBit::kNoteCore | ComponentBit::kStringFret | ComponentBit::kArticulations | ComponentBit::kNoteClip;
    s.noteCore = {int64_t(i) * 240, 240, 100, 64, 0, {}};
    s.stringFret = {uint8_t(i % 6), int8_t(i % 12), {}};
    s.articulations.bits = ArticulationBit::kPalmMute;
    s.noteClip.clip = 3;
    return s;
}

EntitySnapshot fullSnapshot() {
    EntitySnapshot s;
    std::memset(&s, 0x11, sizeof s);
    s.mask = ComponentBit::kAll;
    s.reserved0 = s.reserved1 = s.reserved2 = 0;
    return s;
}

// A store of one million entities, each put once with the note or the full snapshot.
struct Filled {
    EntityStore store;
    std::vector<uint64_t> ids;

    explicit Filled(bool full) : ids(kEntities) {
        store.init(nullptr);
        EntitySnapshot all = fullSnapshot();
        for (uint32_t i = 0; i < kEntities; ++i) {
            ids[i] = store.create();
            store.put(ids[i], full ? all : noteSnapshot(i));
        }
    }
    ~Filled() { store.free(); }
};

void BM_CreateFresh(benchmark::State& state) {
    for (auto _ : state) {
        EntityStore store;
        store.init(nullptr);
        for (uint32_t i = 0; i < kEntities; ++i) benchmark::DoNotOptimize(store.create());
        state.PauseTiming();
        store.free();
        state.ResumeTiming();
    }
    reportPerOp(state);
}

void BM_CreateReusingSlots(benchmark::State& state) {
    Filled f(false);
    for (auto _ : state) {
        state.PauseTiming();
        for (uint64_t id : f.ids) f.store.destroy(id);
        state.ResumeTiming();
        for (uint32_t i = 0; i < kEntities; ++i) f.ids[i] = f.store.create();
    }
    reportPerOp(state);
}

void BM_Put(benchmark::State& state, bool full) {
    Filled f(full);
    EntitySnapshot s = full ? fullSnapshot() : noteSnapshot(7);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kEntities; ++i) {
            s.noteCore.start = i;
            f.store.put(f.ids[i], s);
        }
        benchmark::ClobberMemory();
    }
    reportPerOp(state);
}

void BM_Get(benchmark::State& state, bool full) {
    Filled f(full);
    EntitySnapshot out;
    for (auto _ : state) {
        for (uint32_t i = 0; i < kEntities; ++i) {
            f.store.get(f.ids[i], &out);
            benchmark::DoNotOptimize(out);
        }
    }
    reportPerOp(state);
}

void BM_Destroy(benchmark::State& state) {
    Filled f(false);
    for (auto _ : state) {
        state.PauseTiming();
        for (uint32_t i = 0; i < kEntities; ++i) f.ids[i] = f.store.create();
        state.ResumeTiming();
        for (uint64_t id : f.ids) f.store.destroy(id);
    }
    reportPerOp(state);
}

BENCHMARK(BM_CreateFresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateReusingSlots)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Put, note, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Put, allComponents, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Get, note, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Get, allComponents, true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Destroy)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kv

BENCHMARK_MAIN();
