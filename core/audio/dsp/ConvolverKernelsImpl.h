#pragma GCC diagnostic ignored "-Wpsabi"
// Included once per instruction set by ConvolverKernels*.cpp; everything here
// has internal linkage so the two builds never mix.
#include <cstdint>
#include <cstring>

#include "core/audio/dsp/ConvolverKernels.h"
#include "core/audio/dsp/Lanes.h"

namespace kv {
namespace {

// Spectra stream from far away (the tail's do not fit the caches). A sum over
// a few spectra asks for each this many blocks of bins ahead of its use.
constexpr uint32_t kAhead = 2;

inline void prefetch(const float* p) { __builtin_prefetch(p, 0, 3); }

// A sweep over many spectra asks for the ones this many partitions on (past
// the end of a bank's block that is the next block, read soon after).
constexpr uint32_t kAlong = 12;

inline Lane broadcast(float x) { return Lane{x, x, x, x, x, x, x, x}; }

// Eight outputs a lane, V lanes at once, summed tap by tap.
template <uint32_t V>
inline void headLanes(const float* taps, const float* line, float* out) {
    Lane acc[V];
    for (uint32_t v = 0; v < V; ++v) acc[v] = Lane{};
    for (uint32_t j = 0; j < 128; ++j) {
        const Lane t = broadcast(taps[j]);
        for (uint32_t v = 0; v < V; ++v) acc[v] += t * loadLane(line + 8 * v + j);
    }
    for (uint32_t v = 0; v < V; ++v) storeLane(out + 8 * v, acc[v]);
}

void head(const float* taps, const float* line, float* out, uint32_t count) {
    uint32_t i = 0;
    for (; i + 64 <= count; i += 64) headLanes<8>(taps, line + i, out + i);
    for (; i < count; i += 8) headLanes<1>(taps, line + i, out + i);
}

// Rings keep older spectra at higher slots, so sweeps towards older inputs read memory upwards.
inline uint32_t older(uint32_t slot, uint32_t size) { return slot + 1 == size ? 0 : slot + 1; }

void multiplySum(float* acc, const float* a, uint32_t aStride, const float* b, uint32_t bStride, uint32_t bStart,
                 uint32_t bSize, uint32_t count, uint32_t from, uint32_t to, bool add) {
    for (uint32_t k = from; k < to; ++k) {
        const float* ak = a + 16 * uint64_t(k) * aStride;
        const float* bk = b + 16 * uint64_t(k) * bStride;
        const bool ahead = k + kAhead < to;
        Lane re{}, im{};
        if (add) {
            re = loadLane(acc + 16 * k);
            im = loadLane(acc + 16 * k + 8);
        }
        uint32_t slot = bStart;
        for (uint32_t j = 0; j < count; ++j, slot = older(slot, bSize)) {
            const float* x = ak + 16 * j;
            const float* y = bk + 16 * slot;
            if (ahead) {
                prefetch(x + 16 * kAhead * uint64_t(aStride));
                prefetch(y + 16 * kAhead * uint64_t(bStride));
            }
            const Lane ar = loadLane(x), ai = loadLane(x + 8), br = loadLane(y), bi = loadLane(y + 8);
            re += ar * br - ai * bi;
            im += ar * bi + ai * br;
        }
        storeLane(acc + 16 * k, re);
        storeLane(acc + 16 * k + 8, im);
    }
}

// One partition's products for the four sums, then the slots move on by one.
template <bool Check>
inline void term4(const float* x, const float* bk, uint32_t* s, uint32_t bSize, uint32_t j, uint32_t zeroFirst, Lane* re,
                  Lane* im) {
    prefetch(x + 16 * kAlong);
    prefetch(bk + 16 * (s[3] + kAlong));
    const Lane ar = loadLane(x), ai = loadLane(x + 8);
    for (uint32_t i = 0; i < 4; ++i) {
        if (Check && j + 3 - i < zeroFirst) continue;
        const float* y = bk + 16 * s[3 - i];
        const Lane br = loadLane(y), bi = loadLane(y + 8);
        re[i] += ar * br - ai * bi;
        im[i] += ar * bi + ai * br;
    }
    s[0] = s[1];
    s[1] = s[2];
    s[2] = s[3];
    s[3] = older(s[3], bSize);
}

void multiplySum4(float* const* acc, const float* a, uint32_t aStride, const float* b, uint32_t bStride,
                  uint32_t bStart, uint32_t bSize, uint32_t count, uint32_t zeroFirst, uint32_t from, uint32_t to,
                  bool add) {
    for (uint32_t k = from; k < to; ++k) {
        const float* ak = a + 16 * uint64_t(k) * aStride;
        const float* bk = b + 16 * uint64_t(k) * bStride;
        Lane re[4] = {}, im[4] = {};
        if (add)
            for (uint32_t i = 0; i < 4; ++i) {
                re[i] = loadLane(acc[i] + 16 * k);
                im[i] = loadLane(acc[i] + 16 * k + 8);
            }
        // The slots of b's spectra j .. j + 3.
        uint32_t s[4];
        s[0] = bStart;
        for (uint32_t m = 1; m < 4; ++m) s[m] = older(s[m - 1], bSize);
        // Terms can be left out only while j < zeroFirst; the rest run unchecked.
        const uint32_t checked = zeroFirst < count ? zeroFirst : count;
        uint32_t j = 0;
        for (; j < checked; ++j) term4<true>(ak + 16 * j, bk, s, bSize, j, zeroFirst, re, im);
        for (; j < count; ++j) term4<false>(ak + 16 * j, bk, s, bSize, j, zeroFirst, re, im);
        for (uint32_t i = 0; i < 4; ++i) {
            storeLane(acc[i] + 16 * k, re[i]);
            storeLane(acc[i] + 16 * k + 8, im[i]);
        }
    }
}

// Eight complex points (16 floats, interleaved) into real and imaginary lanes, and back.
inline void deinterleave(const float* p, Lane& re, Lane& im) {
    const Lane lo = loadLane(p), hi = loadLane(p + 8);
    re = __builtin_shufflevector(lo, hi, 0, 2, 4, 6, 8, 10, 12, 14);
    im = __builtin_shufflevector(lo, hi, 1, 3, 5, 7, 9, 11, 13, 15);
}

inline void interleave(float* p, Lane re, Lane im) {
    storeLane(p, __builtin_shufflevector(re, im, 0, 8, 1, 9, 2, 10, 3, 11));
    storeLane(p + 8, __builtin_shufflevector(re, im, 4, 12, 5, 13, 6, 14, 7, 15));
}

inline Lane reversed(Lane v) { return __builtin_shufflevector(v, v, 7, 6, 5, 4, 3, 2, 1, 0); }

// Bins 8 .. m - 1 of a real transform from Z, the m-point transform of its
// samples as complex pairs: bin k = E + w^k O, E = (Z[k] + conj Z[m - k]) / 2,
// O = (Z[k] - conj Z[m - k]) / 2i. The first block and bin m are left to the caller.
void realAfter(const float* z, uint32_t m, const float* cosines, const float* sines, float* split, uint32_t stride) {
    const Lane half = broadcast(0.5f);
    for (uint32_t b = 1; b < m / 8; ++b) {
        Lane zr, zi, cr, ci;
        deinterleave(z + 16 * b, zr, zi);
        deinterleave(z + 2 * (m - 8 * b - 7), cr, ci);
        cr = reversed(cr);
        ci = reversed(ci);
        const Lane er = half * (zr + cr), ei = half * (zi - ci);
        const Lane orr = half * (zi + ci), oi = half * (cr - zr);
        const Lane wr = loadLane(cosines + 8 * b), wi = loadLane(sines + 8 * b);
        float* out = split + 16 * uint64_t(b) * stride;
        storeLane(out, er + (wr * orr - wi * oi));
        storeLane(out + 8, ei + (wr * oi + wi * orr));
    }
}

// The inverse's first step for bins 8 .. m - 1: Z'[k] = (X[k] + conj X[m - k])
// + i w^-k (X[k] - conj X[m - k]), interleaved into z; the first block is left to the caller.
void realBefore(const float* split, uint32_t m, const float* cosines, const float* sines, float* z) {
    for (uint32_t b = 1; b < m / 8; ++b) {
        const float* x = split + 16 * b;
        // Bins m - 8b - 7 .. m - 8b: lanes 1..7 of one block and lane 0 of the next.
        const float* lower = split + 16 * (m / 8 - b - 1);
        const Lane p = loadLane(x), q = loadLane(x + 8);
        const Lane r = reversed(__builtin_shufflevector(loadLane(lower), loadLane(lower + 16), 1, 2, 3, 4, 5, 6, 7, 8));
        const Lane s =
            reversed(__builtin_shufflevector(loadLane(lower + 8), loadLane(lower + 24), 1, 2, 3, 4, 5, 6, 7, 8));
        const Lane ar = p + r, ai = q - s, br = p - r, bi = q + s;
        const Lane wr = loadLane(cosines + 8 * b), wi = loadLane(sines + 8 * b);
        const Lane cr = wr * br + wi * bi, ci = wr * bi - wi * br;
        interleave(z + 16 * b, ar - ci, ai + cr);
    }
}

const ConvolverKernels kKernels = {head, multiplySum, multiplySum4, realAfter, realBefore};

}  // namespace
}  // namespace kv
