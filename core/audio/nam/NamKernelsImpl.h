#pragma GCC diagnostic ignored "-Wpsabi"
// Included once per instruction set by NamKernels*.cpp; everything here has
// internal linkage so the two builds never mix.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/audio/dsp/Lanes.h"
#include "core/audio/nam/NamConfig.h"
#include "core/audio/nam/NamKernels.h"

namespace kv {
namespace {

// Rows a multiple of 8: output columns kept in registers while the weight
// columns stream past, each scaled by one input value. Several frames at a
// time, so that the weights are loaded once for that many independent sums
// (eight sums in flight hide the latency of the multiply-adds).
template <uint32_t R>
void matmulLanes(float* __restrict out, const float* __restrict w, const float* __restrict in, uint32_t cols,
                 uint32_t frames) {
    constexpr uint32_t L = R / 8;
    constexpr uint32_t B = L == 1 ? 8 : 4;
    uint32_t f = 0;
    for (; f + B <= frames; f += B) {
        Lane acc[B][L];
        float* o = out + uint64_t(f) * R;
        for (uint32_t j = 0; j < B; ++j)
            for (uint32_t l = 0; l < L; ++l) acc[j][l] = loadLane(o + j * R + 8 * l);
        const float* x = in + uint64_t(f) * cols;
        for (uint32_t c = 0; c < cols; ++c) {
            const float* col = w + uint64_t(c) * R;
            Lane wl[L];
            for (uint32_t l = 0; l < L; ++l) wl[l] = loadLane(col + 8 * l);
            for (uint32_t j = 0; j < B; ++j) {
                const float v = x[uint64_t(j) * cols + c];
                const Lane b = {v, v, v, v, v, v, v, v};
                for (uint32_t l = 0; l < L; ++l) acc[j][l] += wl[l] * b;
            }
        }
        for (uint32_t j = 0; j < B; ++j)
            for (uint32_t l = 0; l < L; ++l) storeLane(o + j * R + 8 * l, acc[j][l]);
    }
    for (; f < frames; ++f) {
        Lane acc[L];
        float* o = out + uint64_t(f) * R;
        for (uint32_t l = 0; l < L; ++l) acc[l] = loadLane(o + 8 * l);
        const float* x = in + uint64_t(f) * cols;
        for (uint32_t c = 0; c < cols; ++c) {
            const float v = x[c];
            const Lane b = {v, v, v, v, v, v, v, v};
            const float* col = w + uint64_t(c) * R;
            for (uint32_t l = 0; l < L; ++l) acc[l] += loadLane(col + 8 * l) * b;
        }
        for (uint32_t l = 0; l < L; ++l) storeLane(o + 8 * l, acc[l]);
    }
}

void matmulAny(float* __restrict out, const float* __restrict w, const float* __restrict in, uint32_t rows,
               uint32_t cols, uint32_t frames) {
    for (uint32_t f = 0; f < frames; ++f) {
        float* o = out + uint64_t(f) * rows;
        const float* x = in + uint64_t(f) * cols;
        for (uint32_t c = 0; c < cols; ++c) {
            const float v = x[c];
            const float* col = w + uint64_t(c) * rows;
            for (uint32_t r = 0; r < rows; ++r) o[r] += col[r] * v;
        }
    }
}

void matmulAdd(float* out, const float* w, const float* in, uint32_t rows, uint32_t cols, uint32_t frames) {
    switch (rows) {
        case 8: matmulLanes<8>(out, w, in, cols, frames); return;
        case 16: matmulLanes<16>(out, w, in, cols, frames); return;
        case 24: matmulLanes<24>(out, w, in, cols, frames); return;
        case 32: matmulLanes<32>(out, w, in, cols, frames); return;
        default: matmulAny(out, w, in, rows, cols, frames); return;
    }
}

void addBias(float* __restrict out, const float* __restrict bias, uint32_t rows, uint32_t frames) {
    if (rows == 16) {
        const Lane b0 = loadLane(bias), b1 = loadLane(bias + 8);
        for (uint32_t f = 0; f < frames; ++f) {
            float* o = out + uint64_t(f) * 16;
            storeLane(o, loadLane(o) + b0);
            storeLane(o + 8, loadLane(o + 8) + b1);
        }
        return;
    }
    if (rows == 8) {
        const Lane b0 = loadLane(bias);
        for (uint32_t f = 0; f < frames; ++f) storeLane(out + uint64_t(f) * 8, loadLane(out + uint64_t(f) * 8) + b0);
        return;
    }
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t r = 0; r < rows; ++r) out[uint64_t(f) * rows + r] += bias[r];
}

// e^x for |x| <= 88 by 2^n x 2^f, with f in [-0.5, 0.5] and a degree-7 series
// (relative error near 1e-7).
inline float fastExp(float x) {
    // Written so that a NaN (from weights past float range) clamps too.
    x = x > -87.0f ? x : -87.0f;
    x = x < 87.0f ? x : 87.0f;
    const float y = x * 1.44269504088896341f;
    // Round to nearest by the float format's own rounding (|y| < 2^22).
    const float n = (y + 12582912.0f) - 12582912.0f;
    const float t = (y - n) * 0.693147180559945309f;
    float p = 1.0f / 5040.0f;
    p = p * t + 1.0f / 720.0f;
    p = p * t + 1.0f / 120.0f;
    p = p * t + 1.0f / 24.0f;
    p = p * t + 1.0f / 6.0f;
    p = p * t + 0.5f;
    p = p * t + 1.0f;
    p = p * t + 1.0f;
    const int32_t bits = (int32_t(n) + 127) << 23;
    float scale;
    std::memcpy(&scale, &bits, 4);
    return p * scale;
}

inline float fastSigmoid(float x) { return 1.0f / (1.0f + fastExp(-x)); }

// Odd by construction; 1 - 2 / (e^2x + 1) loses only absolute precision near 0.
inline float fastTanh(float x) {
    const float a = std::fabs(x);
    const float t = 1.0f - 2.0f / (fastExp(2.0f * a) + 1.0f);
    return std::copysign(t, x);
}

typedef int32_t IntLane __attribute__((vector_size(32)));

inline Lane splat(float v) { return Lane{v, v, v, v, v, v, v, v}; }

// Eight values of e^x at once, as fastExp.
inline Lane expLane(Lane x) {
    const Lane lo = splat(-87.0f), hi = splat(87.0f);
    x = x > lo ? x : lo;
    x = x < hi ? x : hi;
    const Lane y = x * 1.44269504088896341f;
    const Lane n = (y + 12582912.0f) - 12582912.0f;
    const Lane t = (y - n) * 0.693147180559945309f;
    Lane p = splat(1.0f / 5040.0f);
    p = p * t + 1.0f / 720.0f;
    p = p * t + 1.0f / 120.0f;
    p = p * t + 1.0f / 24.0f;
    p = p * t + 1.0f / 6.0f;
    p = p * t + 0.5f;
    p = p * t + 1.0f;
    p = p * t + 1.0f;
    const IntLane bits = (__builtin_convertvector(n, IntLane) + 127) << 23;
    Lane scale;
    std::memcpy(&scale, &bits, sizeof(scale));
    return p * scale;
}

inline Lane tanhLane(Lane x) {
    IntLane bits;
    std::memcpy(&bits, &x, sizeof(bits));
    const IntLane sign = bits & int32_t(0x80000000u);
    const IntLane absBits = bits & 0x7fffffff;
    Lane a;
    std::memcpy(&a, &absBits, sizeof(a));
    const Lane t = 1.0f - 2.0f / (expLane(a * 2.0f) + 1.0f);
    IntLane tb;
    std::memcpy(&tb, &t, sizeof(tb));
    tb |= sign;
    Lane r;
    std::memcpy(&r, &tb, sizeof(r));
    return r;
}

inline Lane sigmoidLane(Lane x) { return 1.0f / (1.0f + expLane(-x)); }

void activate(uint8_t type, float slope, float* __restrict d, uint64_t n) {
    switch (type) {
        case kNamActTanh: {
            uint64_t i = 0;
            for (; i + 8 <= n; i += 8) storeLane(d + i, tanhLane(loadLane(d + i)));
            for (; i < n; ++i) d[i] = fastTanh(d[i]);
            break;
        }
        case kNamActReLU:
            for (uint64_t i = 0; i < n; ++i) d[i] = d[i] > 0 ? d[i] : 0.0f;
            break;
        case kNamActSigmoid: {
            uint64_t i = 0;
            for (; i + 8 <= n; i += 8) storeLane(d + i, sigmoidLane(loadLane(d + i)));
            for (; i < n; ++i) d[i] = fastSigmoid(d[i]);
            break;
        }
        case kNamActLeakyReLU:
            for (uint64_t i = 0; i < n; ++i) d[i] = d[i] > 0 ? d[i] : d[i] * slope;
            break;
        case kNamActHardtanh:
            for (uint64_t i = 0; i < n; ++i) d[i] = d[i] < -1.0f ? -1.0f : (d[i] > 1.0f ? 1.0f : d[i]);
            break;
        case kNamActSiLU:
            for (uint64_t i = 0; i < n; ++i) d[i] = d[i] * fastSigmoid(d[i]);
            break;
        case kNamActSoftsign:
            for (uint64_t i = 0; i < n; ++i) d[i] = d[i] / (1.0f + std::fabs(d[i]));
            break;
        case kNamActHardswish:
            for (uint64_t i = 0; i < n; ++i) {
                const float r = d[i] + 3.0f;
                d[i] = d[i] * (r < 0 ? 0.0f : (r > 6.0f ? 6.0f : r)) * (1.0f / 6.0f);
            }
            break;
        default: break;
    }
}

void gate(float* __restrict a, const float* __restrict g, uint64_t n) {
    uint64_t i = 0;
    for (; i + 8 <= n; i += 8) storeLane(a + i, loadLane(a + i) * sigmoidLane(loadLane(g + i)));
    for (; i < n; ++i) a[i] *= fastSigmoid(g[i]);
}

void fillBias(float* __restrict out, const float* __restrict bias, uint32_t rows, uint32_t frames) {
    for (uint32_t f = 0; f < frames; ++f) std::memcpy(out + uint64_t(f) * rows, bias, sizeof(float) * rows);
}

void addTo(float* __restrict out, const float* __restrict in, uint64_t n) {
    uint64_t i = 0;
    for (; i + 8 <= n; i += 8) storeLane(out + i, loadLane(out + i) + loadLane(in + i));
    for (; i < n; ++i) out[i] += in[i];
}

constexpr NamKernels kKernels = {matmulAdd, addBias, fillBias, activate, gate, addTo};

}  // namespace
}  // namespace kv
