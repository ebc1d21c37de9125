#pragma once

#include <cstdint>

#include "core/audio/stretch/StockhamFft.h"
#include "core/base/Allocator.h"

namespace kv {

enum class FftStageKind : uint32_t { Whole, Reorder, Row, Twiddle, Butterfly3, Butterfly5, DirectDft };

struct FftStage {
    FftStageKind kind;
    uint64_t offset;  // first element of a row stage (r x P), else 0
};

// Real transform of N points onto N/2 bins centred half a bin above the
// multiples of the bin spacing: X[k] = sum x[n] e^(-2 pi i n (k + 1/2) / N).
// Runs one complex FFT of M = N/2 = P x u points (P a power of two, u odd):
// u rows through the power-of-two kernel, then a radix-3, radix-5 or direct
// DFT combine. Unscaled: inverse after forward multiplies by N.
// Split arrays are n real parts then n imaginary parts; the caller's
// spectrum is interleaved (bin k at floats 2k, 2k + 1).
struct HalfBinFft {
    Allocator* allocator;
    StockhamFft kernel;
    uint64_t points;       // N
    uint64_t bins;         // M
    uint64_t pow2;         // P
    uint64_t odd;          // u
    float* work;           // split, M
    float* twiddleCos;     // P x (u - 1)
    float* twiddleSin;
    float* roots;          // u pairs, only for the direct DFT
    float* dftScratch;     // split, u
    FftStage* stages;      // S of them, in the order they run
    uint32_t stageCount;   // S
    float* bufferA;        // split, M
    float* bufferB;        // split, M
    float* postTwiddles;   // (N >> 2) + 1 pairs
    float* preTwiddles;    // M pairs

    // Plans for n real points, n even (0 empties the plan). Replaces every
    // table. Out of memory is fatal.
    void plan(Allocator* a, uint64_t n);
    void free();

    // A transform is steps 0 to S + 1 run in order with the same arrays.
    // Never allocate, lock or wait; the input is not changed.
    uint64_t stepCount() const { return uint64_t(stageCount) + 2; }
    void forwardStep(uint64_t step, const float* frame, float* spectrum);
    void inverseStep(uint64_t step, const float* spectrum, float* frame);
    void forward(const float* frame, float* spectrum);
    void inverse(const float* spectrum, float* frame);

    void planComplex(uint64_t m);
    void runStage(const FftStage& stage, const float* src, float* dst);
    void runInverseStage(const FftStage& stage, const float* src, float* dst);
    void radix5(float* dst);
    void inverseRadix5(float* dst);
    void directDft(float* dst);
    void inverseDirectDft(float* dst);
};

}  // namespace kv
