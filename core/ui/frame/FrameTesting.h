#pragma once

// A song of many tracks with clips full of notes, for frame tests and the
// frame benchmark.

#include <cstdio>

#include "core/base/Allocator.h"

#include "core/model/Document.h"
#include "core/model/DocumentTesting.h"

namespace kv {

struct BusySong {
    uint32_t tracks[64];
    uint32_t clips[64][4];
    uint32_t placements[64][4];
};

// Each track gets four clips of two bars, each placed once, with 16 notes.
inline void makeBusySong(Document* d, uint32_t trackCount, BusySong* out) {
    for (uint32_t t = 0; t < trackCount && t < 64; ++t) {
        char name[32];
        std::snprintf(name, sizeof name, "Guitar %u", t + 1);
        out->tracks[t] = d->addStringTrack(name, 0);
        const uint32_t voice = d->addVoice(out->tracks[t]);
        for (uint32_t c = 0; c < 4; ++c) {
            out->clips[t][c] = d->addClip(out->tracks[t], 7680);
            out->placements[t][c] = d->addPlacement(voice, out->clips[t][c], int64_t(c) * 7680);
            for (uint32_t n = 0; n < 16; ++n)
                putFrettedNote(d, out->clips[t][c], int64_t(n) * 480, uint8_t(n % 6), int8_t((n * 7 + t) % 15));
        }
    }
}

// Counts allocations, so a test can show that warm frames make none.
struct AllocationCounter {
    Allocator a;
    uint64_t allocs = 0;
    static void* alloc(void* u, uint64_t size, uint64_t align) {
        ++static_cast<AllocationCounter*>(u)->allocs;
        return defaultAlloc(nullptr, size, align);
    }
    static void release(void*, void* p, uint64_t size) { defaultFree(nullptr, p, size); }
    AllocationCounter() { a = {alloc, release, this}; }
};

}  // namespace kv
