#include "core/audio/dsp/Fft.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kv {

namespace {

template <class T>
T* allocTable(Allocator* a, uint32_t count) {
    return static_cast<T*>(a->alloc(a->user, uint64_t(count) * sizeof(T), 16));
}

template <class T>
void freeTable(Allocator* a, T*& table, uint32_t count) {
    if (table) a->free(a->user, table, uint64_t(count) * sizeof(T));
    table = nullptr;
}

uint32_t halfCount(uint32_t n) { return n / 2 ? n / 2 : 1; }

// sign +1 forward (e^-2pi i k/N), -1 inverse. Never allocates.
void transform(const Fft& f, float* data, float sign) {
    const uint32_t n = f.n;
    if (n == 0) return;
    for (uint32_t j = 0; j < n; ++j) {
        uint32_t r = f.bitReverse[j];
        if (j < r) {
            float re = data[2 * j], im = data[2 * j + 1];
            data[2 * j] = data[2 * r];
            data[2 * j + 1] = data[2 * r + 1];
            data[2 * r] = re;
            data[2 * r + 1] = im;
        }
    }
    if (n < 2) return;
    // Groups of 2 have the twiddle (1, 0): sums and differences only.
    for (uint32_t s = 0; s < n; s += 2) {
        float* x = data + 2 * s;
        float ar = x[0], ai = x[1], br = x[2], bi = x[3];
        x[0] = ar + br;
        x[1] = ai + bi;
        x[2] = ar - br;
        x[3] = ai - bi;
    }
    const float* cosines = f.cosines;
    const float* sines = f.sines;
#if defined(__SSE2__)
    // Two butterflies at once: c = w x y as wr * (yr, yi) + (-wi, wi) * (yi, yr).
    for (uint32_t g = 4; g <= n; g <<= 1) {
        const uint32_t half = g / 2;
        const uint32_t stride = n / g;
        for (uint32_t start = 0; start < n; start += g) {
            float* x = data + 2 * start;
            float* y = x + 2 * half;
            for (uint32_t k = 0; k < half; k += 2) {
                const uint32_t t0 = k * stride, t1 = t0 + stride;
                const float w0 = sign * sines[t0], w1 = sign * sines[t1];
                const __m128 wr = _mm_set_ps(cosines[t1], cosines[t1], cosines[t0], cosines[t0]);
                const __m128 wi = _mm_set_ps(w1, -w1, w0, -w0);
                const __m128 yv = _mm_loadu_ps(y + 2 * k);
                const __m128 swapped = _mm_shuffle_ps(yv, yv, _MM_SHUFFLE(2, 3, 0, 1));
                const __m128 c = _mm_add_ps(_mm_mul_ps(wr, yv), _mm_mul_ps(wi, swapped));
                const __m128 xv = _mm_loadu_ps(x + 2 * k);
                _mm_storeu_ps(x + 2 * k, _mm_add_ps(xv, c));
                _mm_storeu_ps(y + 2 * k, _mm_sub_ps(xv, c));
            }
        }
    }
#else
    for (uint32_t g = 4; g <= n; g <<= 1) {
        const uint32_t half = g / 2;
        const uint32_t stride = n / g;
        for (uint32_t start = 0; start < n; start += g) {
            float* x = data + 2 * start;
            float* y = x + 2 * half;
            for (uint32_t k = 0; k < half; ++k) {
                const float wr = cosines[k * stride];
                const float wi = sign * sines[k * stride];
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
#endif
}

}  // namespace

bool Fft::init(Allocator* a, uint32_t points) {
    allocator = allocatorOrDefault(a);
    n = points;
    cosines = nullptr;
    sines = nullptr;
    bitReverse = nullptr;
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
    return true;
}

void Fft::free() {
    if (!allocator) return;
    const uint32_t half = halfCount(n);
    freeTable(allocator, cosines, half);
    freeTable(allocator, sines, half);
    freeTable(allocator, bitReverse, n ? n : 1);
}

void Fft::forward(float* data) const { transform(*this, data, 1.0f); }
void Fft::inverse(float* data) const { transform(*this, data, -1.0f); }

}  // namespace kv
