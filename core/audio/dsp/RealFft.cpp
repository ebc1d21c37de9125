#include "core/audio/dsp/RealFft.h"

#include <cstring>

namespace kv {

namespace {

inline uint64_t reAt(uint32_t k, uint32_t stride) { return 16 * uint64_t(k / 8) * stride + k % 8; }

}  // namespace

// With z = even + i odd samples and Z its n/2-point transform, bin k is
// E + w^k O, E = (Z[k] + conj Z[m - k]) / 2, O = (Z[k] - conj Z[m - k]) / 2i,
// and bin m - k is conj(E - w^k O).
void realForward(const Fft& half, const Fft& full, const float* samples, float* work, float* bank, uint32_t stride) {
    const uint32_t m = half.n;
    std::memcpy(work, samples, 2 * uint64_t(m) * sizeof(float));
    half.forward(work);
    // Made in order after the points, then copied a block at a time into a bank.
    float* split = stride == 1 ? bank : work + 2 * m;
    for (uint32_t k = 0; k <= m / 2; ++k) {
        const uint32_t mirror = k ? m - k : 0;
        const float a = work[2 * k], b = work[2 * k + 1], c = work[2 * mirror], d = work[2 * mirror + 1];
        const float er = 0.5f * (a + c), ei = 0.5f * (b - d);
        const float orr = 0.5f * (b + d), oi = -0.5f * (a - c);
        const float wr = full.cosines[k], wi = full.sines[k];
        const float tr = wr * orr - wi * oi, ti = wr * oi + wi * orr;
        const uint64_t at = reAt(k, 1), back = reAt(m - k, 1);
        split[at] = er + tr;
        split[at + 8] = ei + ti;
        split[back] = er - tr;
        split[back + 8] = -(ei - ti);
    }
    // The padding of the last block stays zero.
    for (uint32_t k = m + 1; k % 8; ++k) {
        split[reAt(k, 1)] = 0.0f;
        split[reAt(k, 1) + 8] = 0.0f;
    }
    if (stride != 1)
        for (uint32_t b = 0; b <= m / 8; ++b) std::memcpy(bank + 16 * uint64_t(b) * stride, split + 16 * b, 16 * sizeof(float));
}

// The inverse of the above: Z'[k] = (X[k] + conj X[m - k]) + i w^-k (X[k] - conj X[m - k]) = 2 Z[k],
// whose unscaled n/2-point inverse is n times the samples.
void realInverse(const Fft& half, const Fft& full, const float* split, float* work) {
    const uint32_t m = half.n;
    for (uint32_t k = 0; k <= m / 2; ++k) {
        const uint64_t at = reAt(k, 1), back = reAt(m - k, 1);
        const float p = split[at], q = split[at + 8], r = split[back], s = split[back + 8];
        const float ar = p + r, ai = q - s, br = p - r, bi = q + s;
        const float wr = full.cosines[k], wi = full.sines[k];
        const float cr = wr * br + wi * bi, ci = wr * bi - wi * br;
        work[2 * k] = ar - ci;
        work[2 * k + 1] = ai + cr;
        if (k && 2 * k != m) {
            work[2 * (m - k)] = ar + ci;
            work[2 * (m - k) + 1] = cr - ai;
        }
    }
    half.inverse(work);
}

}  // namespace kv
