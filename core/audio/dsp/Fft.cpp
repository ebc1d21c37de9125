#include "core/audio/dsp/Fft.h"

#include <cmath>
#include <cstring>

#include "core/audio/dsp/FftKernels.h"
#include "core/audio/dsp/Vectors.h"

namespace kv {

namespace {

template <class T>
T* allocTable(Allocator* a, uint64_t count) {
    return static_cast<T*>(a->alloc(a->user, count * sizeof(T), 32));
}

template <class T>
void freeTable(Allocator* a, T*& table, uint64_t count) {
    if (table) a->free(a->user, table, count * sizeof(T));
    table = nullptr;
}

uint32_t halfCount(uint32_t n) { return n / 2 ? n / 2 : 1; }

// Short transforms: reordering, then one stage after another in plain arithmetic.
void transformShort(const Fft& f, float* data, float sign) {
    const uint32_t n = f.n;
    for (uint32_t j = 0; j < n; ++j) {
        const uint32_t r = f.bitReverse[j];
        if (j < r) {
            uint64_t a, b;  // one complex point as 8 bytes
            std::memcpy(&a, data + 2 * j, 8);
            std::memcpy(&b, data + 2 * r, 8);
            std::memcpy(data + 2 * r, &a, 8);
            std::memcpy(data + 2 * j, &b, 8);
        }
    }
    for (uint32_t g = 2; g <= n; g <<= 1) {
        const uint32_t half = g / 2, stride = n / g;
        for (uint32_t start = 0; start < n; start += g) {
            float* x = data + 2 * start;
            float* y = x + 2 * half;
            for (uint32_t k = 0; k < half; ++k) {
                const float wr = f.cosines[k * stride];
                const float wi = sign * f.sines[k * stride];
                const float yr = y[2 * k], yi = y[2 * k + 1];
                const float cr = wr * yr - wi * yi;
                const float ci = wr * yi + wi * yr;
                const float xr = x[2 * k], xi = x[2 * k + 1];
                x[2 * k] = xr + cr;
                x[2 * k + 1] = xi + ci;
                y[2 * k] = xr - cr;
                y[2 * k + 1] = xi - ci;
            }
        }
    }
}

const FftKernels& kernels() { return wideVectors() ? fftKernelsWide() : fftKernelsNarrow(); }

}  // namespace

uint64_t fftPassTwiddleCount(uint32_t n) {
    if (n < kFftKernelMin) return 0;
    uint32_t stages = 0;
    while ((uint32_t(1) << stages) < n) ++stages;
    uint64_t count = 0;
    uint32_t q = 16;
    if ((stages - 4) % 2) {
        count += 4 * q;
        q *= 2;
    }
    for (; 4 * q <= n; q *= 4) count += 12 * uint64_t(q);
    return count;
}

namespace {

// e^(-2 pi i j / g) as (wr, wr) and (-wi, wi) for k .. k + 3 at one place of a block of four k.
void putFactors(float* out, uint32_t k, uint32_t multiple, uint32_t g) {
    for (uint32_t l = 0; l < 4; ++l) {
        const double angle = -2.0 * M_PI * double(uint64_t(multiple) * (k + l)) / double(g);
        const float c = float(std::cos(angle)), s = float(std::sin(angle));
        out[2 * l] = c;
        out[2 * l + 1] = c;
        out[8 + 2 * l] = -s;
        out[8 + 2 * l + 1] = s;
    }
}

}  // namespace

void fftFillPassTwiddles(uint32_t n, float* w) {
    uint32_t stages = 0;
    while ((uint32_t(1) << stages) < n) ++stages;
    uint32_t q = 16;
    if ((stages - 4) % 2) {
        for (uint32_t k = 0; k < q; k += 4, w += 16) putFactors(w, k, 1, 2 * q);
        q *= 2;
    }
    for (; 4 * q <= n; q *= 4)
        for (uint32_t k = 0; k < q; k += 4, w += 48) {
            putFactors(w, k, 1, 4 * q);
            putFactors(w + 16, k, 2, 4 * q);
            putFactors(w + 32, k, 3, 4 * q);
        }
}

bool Fft::init(Allocator* a, uint32_t points) {
    allocator = allocatorOrDefault(a);
    n = points;
    cosines = nullptr;
    sines = nullptr;
    bitReverse = nullptr;
    twiddles = nullptr;
    const uint32_t half = halfCount(points);
    cosines = allocTable<float>(allocator, half);
    if (!cosines) return false;
    sines = allocTable<float>(allocator, half);
    if (!sines) return false;
    bitReverse = allocTable<uint32_t>(allocator, points ? points : 1);
    if (!bitReverse) return false;
    for (uint32_t i = 0; i < half; ++i) {
        double angle = -2.0 * M_PI * double(i) / double(points ? points : 1);
        cosines[i] = float(std::cos(angle));
        sines[i] = float(std::sin(angle));
    }
    uint32_t bits = 0;
    while ((uint64_t(1) << bits) < points) ++bits;
    for (uint32_t j = 0; j < points; ++j) {
        uint32_t r = 0;
        for (uint32_t b = 0; b < bits; ++b) r |= ((j >> b) & 1u) << (bits - 1 - b);
        bitReverse[j] = r;
    }
    if (const uint64_t count = fftPassTwiddleCount(points)) {
        twiddles = allocTable<float>(allocator, count);
        if (!twiddles) return false;
        fftFillPassTwiddles(points, twiddles);
    }
    return true;
}

void Fft::free() {
    if (!allocator) return;
    const uint32_t half = halfCount(n);
    freeTable(allocator, cosines, half);
    freeTable(allocator, sines, half);
    freeTable(allocator, bitReverse, n ? n : 1);
    freeTable(allocator, twiddles, fftPassTwiddleCount(n));
}

void Fft::forward(float* data) const {
    if (n >= kFftKernelMin)
        kernels().forward(*this, data);
    else
        transformShort(*this, data, 1.0f);
}

void Fft::inverse(float* data) const {
    if (n >= kFftKernelMin)
        kernels().inverse(*this, data);
    else
        transformShort(*this, data, -1.0f);
}

}  // namespace kv
