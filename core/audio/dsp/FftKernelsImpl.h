#pragma GCC diagnostic ignored "-Wpsabi"
// Included once per instruction set by FftKernels*.cpp; everything here has
// internal linkage so the two builds never mix. Only element-wise products
// and sums and exact moves, so both builds give the same bits.
#include <cstdint>
#include <cstring>

#include "core/audio/dsp/FftKernels.h"
#include "core/audio/dsp/Lanes.h"

namespace kv {
namespace {

// A Lane is four complex points; Points sees the same bytes as four pairs.
typedef double Points __attribute__((vector_size(32)));

inline Lane swapPairs(Lane v) { return __builtin_shufflevector(v, v, 1, 0, 3, 2, 5, 4, 7, 6); }

// w x y with w as r = (wr, wr) and i = (-wi, wi) pairs; its conjugate for the inverse.
template <bool Inverse>
inline Lane times(Lane y, Lane r, Lane i) {
    return Inverse ? r * y - i * swapPairs(y) : r * y + i * swapPairs(y);
}

// y x -i forward, y x i inverse: exact.
template <bool Inverse>
inline Lane quarterTurn(Lane y) {
    const Lane forward = {1, -1, 1, -1, 1, -1, 1, -1}, inverse = {-1, 1, -1, 1, -1, 1, -1, 1};
    return swapPairs(y) * (Inverse ? inverse : forward);
}

// Four-point transforms in place, natural order in and out, lane by lane.
template <bool Inverse>
inline void dft4(Lane& x0, Lane& x1, Lane& x2, Lane& x3) {
    const Lane t0 = x0 + x2, t1 = x0 - x2, t2 = x1 + x3, t3 = quarterTurn<Inverse>(x1 - x3);
    x0 = t0 + t2;
    x2 = t0 - t2;
    x1 = t1 + t3;
    x3 = t1 - t3;
}

// Rows a..d of four points each become columns.
inline void transpose(Lane& a, Lane& b, Lane& c, Lane& d) {
    const Points pa = (Points)a, pb = (Points)b, pc = (Points)c, pd = (Points)d;
    const Points t0 = __builtin_shufflevector(pa, pb, 0, 4, 2, 6);
    const Points t1 = __builtin_shufflevector(pa, pb, 1, 5, 3, 7);
    const Points t2 = __builtin_shufflevector(pc, pd, 0, 4, 2, 6);
    const Points t3 = __builtin_shufflevector(pc, pd, 1, 5, 3, 7);
    a = (Lane)__builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    b = (Lane)__builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    c = (Lane)__builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    d = (Lane)__builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

constexpr uint8_t kReverse4[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
constexpr uint8_t kReverse3[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The factors e^(-2 pi i j / 16), j = 0..9, as r and i lanes.
struct Sixteenths {
    Lane r[10], i[10];
};

Sixteenths sixteenths(const Fft& f) {
    Sixteenths s;
    const uint32_t step = f.n / 16;
    for (uint32_t j = 0; j < 10; ++j) {
        const float sign = j < 8 ? 1.0f : -1.0f;  // e^(-2 pi i 9 / 16) = -e^(-2 pi i / 16)
        const float c = sign * f.cosines[(j & 7) * step], si = sign * f.sines[(j & 7) * step];
        s.r[j] = Lane{c, c, c, c, c, c, c, c};
        s.i[j] = Lane{-si, si, -si, si, -si, si, -si, si};
    }
    return s;
}

// Sixteen-point transforms over v[0..15] (point a in v[a]), lane by lane, as
// four by four: output f1 + 4 f2 lands in v[4 f1 + f2].
template <bool Inverse>
inline void dft16(Lane* v, const Sixteenths& s) {
    for (uint32_t a2 = 0; a2 < 4; ++a2) dft4<Inverse>(v[a2], v[4 + a2], v[8 + a2], v[12 + a2]);
    for (uint32_t f1 = 1; f1 < 4; ++f1)
        for (uint32_t a2 = 1; a2 < 4; ++a2) {
            const uint32_t j = a2 * f1;
            Lane& y = v[4 * f1 + a2];
            y = j == 4 ? quarterTurn<Inverse>(y) : times<Inverse>(y, s.r[j], s.i[j]);
        }
    for (uint32_t f1 = 0; f1 < 4; ++f1) dft4<Inverse>(v[4 * f1], v[4 * f1 + 1], v[4 * f1 + 2], v[4 * f1 + 3]);
}

// The 16 rows of `columns` points of one tile (rows `inStride` points apart)
// reordered into blocks of 16 with the first four stages done: column c of
// the tile, transformed, becomes the block at row reverse[c] of `out` (rows
// `rowStride` points apart).
template <bool Inverse>
inline void tileStages(const float* in, uint64_t inStride, uint32_t columns, const uint8_t* reverse, float* out,
                       uint64_t rowStride, const Sixteenths& s) {
    for (uint32_t c0 = 0; c0 < columns; c0 += 4) {
        Lane v[16];
        for (uint32_t a = 0; a < 16; ++a) v[a] = loadLane(in + 2 * (a * inStride + c0));
        dft16<Inverse>(v, s);
        for (uint32_t t = 0; t < 4; ++t) {
            // Outputs 4t .. 4t + 3 of the four columns.
            Lane a = v[t], b = v[4 + t], c = v[8 + t], d = v[12 + t];
            transpose(a, b, c, d);
            storeLane(out + 2 * (reverse[c0] * rowStride + 4 * t), a);
            storeLane(out + 2 * (reverse[c0 + 1] * rowStride + 4 * t), b);
            storeLane(out + 2 * (reverse[c0 + 2] * rowStride + 4 * t), c);
            storeLane(out + 2 * (reverse[c0 + 3] * rowStride + 4 * t), d);
        }
    }
}

// Bit reversal fused with the stages of groups 2 to 16. Point j = (a, b, c)
// (four high bits, the middle, four low bits) goes to (rev c, rev b, rev a);
// tiles b and rev b exchange places through one copy on the stack.
template <bool Inverse>
void reorderFirstStages(const Fft& f, float* data, const Sixteenths& s) {
    alignas(32) float copy[16 * 32];
    if (f.n == 128) {
        // One tile of 16 rows of 8: point (a, c) goes to (rev c, rev a).
        std::memcpy(copy, data, 256 * sizeof(float));
        tileStages<Inverse>(copy, 8, 8, kReverse3, data, 16, s);
        return;
    }
    const uint32_t rowStride = f.n / 16, middle = f.n / 256;
    for (uint32_t b = 0; b < middle; ++b) {
        const uint32_t mirror = f.bitReverse[16 * b] / 16;
        if (mirror < b) continue;
        float* own = data + 2 * 16 * uint64_t(b);
        float* other = data + 2 * 16 * uint64_t(mirror);
        for (uint32_t a = 0; a < 16; ++a) std::memcpy(copy + 32 * a, own + 2 * uint64_t(a) * rowStride, 32 * sizeof(float));
        if (mirror != b) tileStages<Inverse>(other, rowStride, 16, kReverse4, own, rowStride, s);
        tileStages<Inverse>(copy, 16, 16, kReverse4, other, rowStride, s);
    }
}

// One radix-2 stage from blocks of q points to 2q.
template <bool Inverse>
void radix2Pass(uint32_t n, float* data, uint32_t q, const float* w) {
    for (uint32_t start = 0; start < n; start += 2 * q) {
        float* x0 = data + 2 * uint64_t(start);
        float* x1 = x0 + 2 * q;
        for (uint32_t k = 0; k < q; k += 4) {
            const float* t = w + 4 * k;
            const Lane a = loadLane(x0 + 2 * k), c = times<Inverse>(loadLane(x1 + 2 * k), loadLane(t), loadLane(t + 8));
            storeLane(x0 + 2 * k, a + c);
            storeLane(x1 + 2 * k, a - c);
        }
    }
}

// One radix-4 pass from blocks of q points to 4q. The four blocks of a group
// hold the transforms of the points at 0, 2, 1 and 3 modulo 4 (bit-reversed order).
constexpr uint32_t kSpan = 128;  // k a step over all groups, so their twiddles stay near

template <bool Inverse>
void radix4Pass(uint32_t n, float* data, uint32_t q, const float* w) {
    const uint32_t span = q < kSpan ? q : kSpan;
    for (uint32_t k0 = 0; k0 < q; k0 += span)
        for (uint32_t start = 0; start < n; start += 4 * q) {
            float* x0 = data + 2 * (uint64_t(start) + k0);
            float* x1 = x0 + 2 * q;
            float* x2 = x1 + 2 * q;
            float* x3 = x2 + 2 * q;
            const float* t = w + 12 * uint64_t(k0);
            for (uint32_t k = 0; k < span; k += 4, t += 48) {
                const uint32_t at = 2 * k;
                const Lane a = loadLane(x0 + at);
                const Lane c = times<Inverse>(loadLane(x1 + at), loadLane(t + 16), loadLane(t + 24));  // w^2k
                const Lane b = times<Inverse>(loadLane(x2 + at), loadLane(t), loadLane(t + 8));        // w^k
                const Lane d = times<Inverse>(loadLane(x3 + at), loadLane(t + 32), loadLane(t + 40));  // w^3k
                const Lane t0 = a + c, t1 = a - c, t2 = b + d, t3 = quarterTurn<Inverse>(b - d);
                storeLane(x0 + at, t0 + t2);
                storeLane(x2 + at, t0 - t2);
                storeLane(x1 + at, t1 + t3);
                storeLane(x3 + at, t1 - t3);
            }
        }
}

template <bool Inverse>
void transformKernel(const Fft& f, float* data) {
    const Sixteenths s = sixteenths(f);
    reorderFirstStages<Inverse>(f, data, s);
    uint32_t stages = 0;
    while ((uint32_t(1) << stages) < f.n) ++stages;
    const float* w = f.twiddles;
    uint32_t q = 16;
    if ((stages - 4) % 2) {
        radix2Pass<Inverse>(f.n, data, q, w);
        w += 4 * q;
        q *= 2;
    }
    for (; 4 * q <= f.n; q *= 4) {
        radix4Pass<Inverse>(f.n, data, q, w);
        w += 12 * uint64_t(q);
    }
}

void forwardKernel(const Fft& f, float* data) { transformKernel<false>(f, data); }
void inverseKernel(const Fft& f, float* data) { transformKernel<true>(f, data); }

const FftKernels kKernels = {forwardKernel, inverseKernel};

}  // namespace
}  // namespace kv
