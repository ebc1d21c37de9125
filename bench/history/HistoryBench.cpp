#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/mman.h>

#include "core/edit/Editor.h"
#include "core/model/Document.h"

// One undo step that changes n notes (1,000 and 100,000), its undo and its
// redo; per_note is the time per changed note. The notes sit 100 to a clip, as in a song of many bars, so the
// Document's own cost per note stays the same and the History's shows.

namespace kv {
namespace {

constexpr uint32_t kNotesPerClip = 100;

// Memory straight from the system, keeping nothing: a block of 128 KiB or
// more is mapped for its request and unmapped when freed, so every page of
// it is fresh (a fault and a cleared page each), at every step size. (The C
// runtime would serve blocks up to 32 MiB from pages it kept, once it has
// seen one freed, so that only the big steps paid for fresh pages.) Smaller
// blocks come from the C runtime. Like the default allocator, it grows a
// block where it lies when it can (the system remaps its pages).
constexpr uint64_t kMapped = uint64_t(128) << 10;

void* freshAlloc(void*, uint64_t size, uint64_t alignment) {
    if (alignment < 16) alignment = 16;
    if (size < kMapped) return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    if (alignment > 4096) return nullptr;
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}
void freshFree(void*, void* p, uint64_t size) {
    if (size < kMapped)
        std::free(p);
    else if (p)
        munmap(p, size);
}
void* freshResize(void* user, void* p, uint64_t oldSize, uint64_t* asked, uint64_t alignment) {
    const uint64_t newSize = *asked;
    if (p && oldSize >= kMapped && newSize >= kMapped && alignment <= 4096) {
        void* q = mremap(p, oldSize, newSize, MREMAP_MAYMOVE);
        return q == MAP_FAILED ? nullptr : q;
    }
    void* q = freshAlloc(user, newSize, alignment);
    if (q && p) {
        std::memcpy(q, p, oldSize < newSize ? oldSize : newSize);
        freshFree(user, p, oldSize);
    }
    return q;
}
Allocator gFresh{freshAlloc, freshFree, nullptr, freshResize};

struct Song {
    Document d;
    Editor e;
    std::vector<uint64_t> notes;
    int32_t velocity = 60;

    explicit Song(uint32_t n, Allocator* allocator = nullptr) {
        d.init(allocator);
        e.init(&d);
        const uint32_t track = d.addStringTrack("Guitar", 0);
        const uint32_t voice = d.addVoice(track);
        uint32_t clip = 0;
        EntitySnapshot s;
        std::memset(&s, 0, sizeof s);
        s.mask = ComponentBit::kNoteCore | ComponentBit::kStringFret | ComponentBit::kNoteClip;
        s.noteCore.length = 120;
        s.noteCore.velocity = 100;
        for (uint32_t i = 0; i < n; ++i) {
            if (i % kNotesPerClip == 0) {
                clip = d.addClip(track, 3840 * 4);
                d.addPlacement(voice, clip, int64_t(i / kNotesPerClip) * 3840 * 4);
            }
            s.noteCore.start = int64_t(i % kNotesPerClip) * 120;
            s.stringFret.string = uint8_t(i % 6);
            s.stringFret.fret = int8_t(i % 12);
            s.noteClip.clip = int32_t(clip);
            uint64_t h = 0;
            d.newEntityId(&h);
            d.putEntity(h, &s, nullptr);
            notes.push_back(h);
        }
    }
    ~Song() {
        e.free();
        d.free();
    }

    // One step setting every note's velocity to a value it does not have.
    void step() {
        velocity = velocity == 60 ? 61 : 60;
        e.history.begin("Velocity");
        for (uint64_t h : notes) e.setVelocity(h, velocity);
        e.history.end();
    }
};

void perNote(benchmark::State& state) {
    state.counters["per_note"] = benchmark::Counter(double(state.range(0)),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

// A History that has recorded a step of this size before (its memory for
// changes is in use), as while dragging or repeating an edit.
void BM_StepChangingNotes(benchmark::State& state) {
    Song song(uint32_t(state.range(0)));
    song.step();
    song.e.history.clear();
    for (auto _ : state) {
        song.step();
        state.PauseTiming();
        song.e.history.clear();
        state.ResumeTiming();
    }
    perNote(state);
}

void firstSteps(benchmark::State& state, Allocator* allocator) {
    Song song(uint32_t(state.range(0)), allocator);
    for (auto _ : state) {
        state.PauseTiming();
        song.e.history.free();
        song.e.history.init(song.d.allocator);
        state.ResumeTiming();
        song.step();
    }
    perNote(state);
}

// The first step of a fresh History: its changes go to new arrays, made
// from blocks the default allocator kept when the last History was freed.
void BM_FirstStepChangingNotes(benchmark::State& state) { firstSteps(state, nullptr); }

// The same through an allocator that keeps nothing: every page of the
// changes is fresh from the system (a fault and a cleared page each).
void BM_FirstStepIntoFreshMemory(benchmark::State& state) { firstSteps(state, &gFresh); }

void BM_UndoOfThatStep(benchmark::State& state) {
    Song song(uint32_t(state.range(0)));
    song.step();
    for (auto _ : state) {
        benchmark::DoNotOptimize(song.e.history.undo(&song.d));
        state.PauseTiming();
        song.e.history.redo(&song.d);
        state.ResumeTiming();
    }
    perNote(state);
}

void BM_RedoOfThatStep(benchmark::State& state) {
    Song song(uint32_t(state.range(0)));
    song.step();
    for (auto _ : state) {
        state.PauseTiming();
        song.e.history.undo(&song.d);
        state.ResumeTiming();
        benchmark::DoNotOptimize(song.e.history.redo(&song.d));
    }
    perNote(state);
}

BENCHMARK(BM_StepChangingNotes)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstStepChangingNotes)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstStepIntoFreshMemory)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UndoOfThatStep)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RedoOfThatStep)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kv

BENCHMARK_MAIN();
