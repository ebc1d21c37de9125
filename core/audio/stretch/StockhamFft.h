#pragma once

#include <cstdint>

#include "core/base/Allocator.h"

namespace kv {

// Self-sorting radix-4 complex FFT of a power-of-two size P over split arrays
// (real parts, imaginary parts), with one radix-2 level when log2 P is odd.
// Natural order in and out, no bit reversal. Out of place; the inverse is
// unscaled, so forward then inverse multiplies by P.
struct StockhamFft {
    Allocator* allocator;
    float* twiddles;     // (3P) / 4 pairs (cos, sin) of -2 pi t / P
    uint64_t twiddleCount;
    float* scratch;      // P real parts, then P imaginary parts
    uint64_t size;       // P, the length of scratch

    // Replaces the tables for p points (0 empties them). Out of memory is fatal.
    void init(Allocator* a, uint64_t p);
    void free();

    // One level of sub-length n and stride s; the top call is
    // forward(P, 1, in, out, scratch). Needs P >= 2; in is only read.
    // Never allocate, lock or wait.
    void forward(uint64_t n, uint64_t stride, const float* inRe, const float* inIm, float* outRe, float* outIm,
                 float* tmpRe, float* tmpIm) const;
    void inverse(uint64_t n, uint64_t stride, const float* inRe, const float* inIm, float* outRe, float* outIm,
                 float* tmpRe, float* tmpIm) const;
    void forwardPass(uint64_t n, uint64_t stride, const float* srcRe, const float* srcIm, float* dstRe,
                     float* dstIm) const;
    void inversePass(uint64_t n, uint64_t stride, const float* srcRe, const float* srcIm, float* dstRe,
                     float* dstIm) const;

    // The whole transform of P points with the kernel's own scratch.
    void forwardAll(const float* inRe, const float* inIm, float* outRe, float* outIm);
    void inverseAll(const float* inRe, const float* inIm, float* outRe, float* outIm);
};

}  // namespace kv
