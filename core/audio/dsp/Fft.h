#pragma once

#include <cstdint>

#include "core/base/Allocator.h"

namespace kv {

// In-place iterative radix-2 transform of n interleaved complex f32 points
// (real first). No scaling: forward then inverse multiplies by n. The tables
// are read-only during a transform, so one plan may serve several threads.
struct Fft {
    Allocator* allocator;
    uint32_t n;            // a power of two
    float* cosines;        // n / 2: cos(-2 pi i / n)
    float* sines;          // n / 2: sin(-2 pi i / n)
    uint32_t* bitReverse;  // n: each index with its low log2(n) bits reversed

    // False when an allocation failed; tables made so far stay for free().
    bool init(Allocator* a, uint32_t points);
    void free();
    // Never allocate, lock or wait.
    void forward(float* data) const;
    void inverse(float* data) const;
};

}  // namespace kv
