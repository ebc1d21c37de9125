#pragma once

#include <cstdint>

#include "core/base/Allocator.h"

namespace kv {

// In-place iterative transform of n interleaved complex f32 points (real
// first): radix 2 up to 64 points, beyond that bit reversal fused with the
// first four stages, then radix-4 passes. No scaling: forward then inverse multiplies by n. The tables
// are read-only during a transform, so one plan may serve several threads.
struct Fft {
    Allocator* allocator;
    uint32_t n;            // a power of two
    float* cosines;        // n / 2: cos(-2 pi i / n)
    float* sines;          // n / 2: sin(-2 pi i / n)
    uint32_t* bitReverse;  // n: each index with its low log2(n) bits reversed
    float* twiddles;       // from 128 points: the later passes' factors in vector layout

    // False when an allocation failed; tables made so far stay for free().
    bool init(Allocator* a, uint32_t points);
    void free();
    // Never allocate, lock or wait.
    void forward(float* data) const;
    void inverse(float* data) const;
};

}  // namespace kv
