#include "core/audio/dsp/RealFft.h"

#include <cstring>

#include "core/audio/dsp/ConvolverKernels.h"
#include "core/audio/dsp/Vectors.h"

namespace kv {

namespace {

const ConvolverKernels& kernels() { return wideVectors() ? convolverKernelsWide() : convolverKernelsNarrow(); }

inline uint32_t reAt(uint32_t k) { return 16 * (k / 8) + k % 8; }

}  // namespace

// With z = even + i odd samples and Z its n/2-point transform, bin k is
// E + w^k O, E = (Z[k] + conj Z[m - k]) / 2, O = (Z[k] - conj Z[m - k]) / 2i
// (indices modulo m), and bin m is E - O at k = 0.
void realForward(const Fft& half, const Fft& full, const float* samples, float* work, float* bank, uint32_t stride) {
    const uint32_t m = half.n;
    std::memcpy(work, samples, 2 * uint64_t(m) * sizeof(float));
    half.forward(work);
    float* last = bank + 16 * uint64_t(m / 8) * stride;
    for (uint32_t k = 0; k < 8; ++k) {
        const uint32_t mirror = k ? m - k : 0;
        const float a = work[2 * k], b = work[2 * k + 1], c = work[2 * mirror], d = work[2 * mirror + 1];
        const float er = 0.5f * (a + c), ei = 0.5f * (b - d);
        const float orr = 0.5f * (b + d), oi = 0.5f * (c - a);
        const float wr = full.cosines[k], wi = full.sines[k];
        bank[k] = er + (wr * orr - wi * oi);
        bank[8 + k] = ei + (wr * oi + wi * orr);
        if (k == 0) {
            last[0] = er - orr;
            last[8] = ei - oi;
        } else {
            last[k] = 0.0f;  // padding
            last[8 + k] = 0.0f;
        }
    }
    kernels().realAfter(work, m, full.cosines, full.sines, bank, stride);
}

// The inverse of the above: Z'[k] = (X[k] + conj X[m - k]) + i w^-k (X[k] - conj X[m - k]) = 2 Z[k],
// whose unscaled m-point inverse is n times the samples.
void realInverse(const Fft& half, const Fft& full, const float* split, float* work) {
    const uint32_t m = half.n;
    for (uint32_t k = 0; k < 8; ++k) {
        const uint32_t at = reAt(k), back = reAt(m - k);
        const float p = split[at], q = split[at + 8], r = split[back], s = split[back + 8];
        const float ar = p + r, ai = q - s, br = p - r, bi = q + s;
        const float wr = full.cosines[k], wi = full.sines[k];
        const float cr = wr * br + wi * bi, ci = wr * bi - wi * br;
        work[2 * k] = ar - ci;
        work[2 * k + 1] = ai + cr;
    }
    kernels().realBefore(split, m, full.cosines, full.sines, work);
    half.inverse(work);
}

}  // namespace kv
