#pragma once

#include <cstdint>

namespace kv {

// The convolver's inner loops, built twice (baseline, and AVX2 with fused
// multiply-adds) from one source; the two agree within rounding.
//
// Spectra are split: per block of eight bins, eight real parts then eight
// imaginary. A bank of spectra is stored block by block: block k of spectrum s
// at 16 (k x stride + s), so a sweep over the spectra for a few blocks of bins
// reads memory in order.
struct ConvolverKernels {
    // out[i] = sum over j < 128 of taps[j] x line[i + j] for i < count; out
    // has room for count rounded up to 8, line for that plus 127.
    void (*head)(const float* taps, const float* line, float* out, uint32_t count);
    // For blocks [from, to) of acc (one spectrum): acc (+)= sum over j < count
    // of a's spectrum j x b's spectrum (bStart + j) mod bSize; adds to acc when
    // `add`, else replaces it.
    void (*multiplySum)(float* acc, const float* a, uint32_t aStride, const float* b, uint32_t bStride,
                        uint32_t bStart, uint32_t bSize, uint32_t count, uint32_t from, uint32_t to, bool add);
    // Four sums at once sharing their factors: acc[i] (+)= sum over j < count
    // of a's spectrum j x b's spectrum (bStart + j + 3 - i) mod bSize, leaving
    // out the terms with j + 3 - i < zeroFirst (inputs still to come).
    void (*multiplySum4)(float* const* acc, const float* a, uint32_t aStride, const float* b, uint32_t bStride,
                         uint32_t bStart, uint32_t bSize, uint32_t count, uint32_t zeroFirst, uint32_t from,
                         uint32_t to, bool add);
    // The steps around the half-length transform of a real one (see RealFft.h)
    // for bins 8 .. m - 1, m being the half length, a multiple of 8; w^k =
    // (cosines[k], sines[k]) of the full length.
    void (*realAfter)(const float* z, uint32_t m, const float* cosines, const float* sines, float* split,
                      uint32_t stride);
    void (*realBefore)(const float* split, uint32_t m, const float* cosines, const float* sines, float* z);
};

const ConvolverKernels& convolverKernelsNarrow();
// The narrow kernels where the build or the processor has no AVX2 and FMA.
const ConvolverKernels& convolverKernelsWide();

// Bins of interleaved complex values into split blocks of eight (the last
// block padded with zeros), block k at 16 k x stride; and back from stride 1.
void splitSpectrum(const float* interleaved, float* split, uint32_t bins, uint32_t stride);
void joinSpectrum(const float* split, float* interleaved, uint32_t bins);

}  // namespace kv
