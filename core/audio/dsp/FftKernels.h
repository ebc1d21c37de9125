#pragma once

#include <cstdint>

#include "core/audio/dsp/Fft.h"

namespace kv {

// The transforms of 128 points and more, built twice (baseline and AVX) from
// one source with the same products and sums, so both give the same bits.
struct FftKernels {
    void (*forward)(const Fft& f, float* data);
    void (*inverse)(const Fft& f, float* data);
};

const FftKernels& fftKernelsNarrow();
// The narrow kernels where the build has no AVX version.
const FftKernels& fftKernelsWide();

// From this length on the transforms use the kernels and the pass twiddles.
constexpr uint32_t kFftKernelMin = 128;

// Floats of the pass twiddles of an n-point plan (0 below kFftKernelMin).
uint64_t fftPassTwiddleCount(uint32_t n);
// Fills them: per pass, per four k, the factors w as (wr, wr) and (-wi, wi) pairs.
void fftFillPassTwiddles(uint32_t n, float* twiddles);

}  // namespace kv
