#include "core/audio/dsp/Fft.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "core/audio/dsp/Vectors.h"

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

// Butterflies of one stage (groups of g) in plain arithmetic.
void stageScalar(const Fft& f, float* data, uint32_t g, float sign) {
    const uint32_t n = f.n, half = g / 2, stride = n / g;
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

#if defined(__SSE2__)
// Twiddles of a stage are laid out once per chunk of k, duplicated for two
// butterflies a vector, so the inner loop over the groups only loads them.
constexpr uint32_t kChunk = 512;

// Lays out the twiddles of k0 .. k0 + chunk - 1 as (wr, wr) and (-wi, wi) pairs.
void prepareTwiddles(const Fft& f, uint32_t stride, uint32_t k0, uint32_t chunk, float sign, float* wr, float* wi) {
    for (uint32_t k = 0; k < chunk; ++k) {
        const uint32_t t = (k0 + k) * stride;
        const float s = sign * f.sines[t];
        wr[2 * k] = f.cosines[t];
        wr[2 * k + 1] = f.cosines[t];
        wi[2 * k] = -s;
        wi[2 * k + 1] = s;
    }
}

#if defined(__GNUC__) && defined(__x86_64__)
#define KV_FFT_AVX 1
// Where the processor has AVX: four butterflies a step, with the same products
// and sums as the two-wide path, so both give the same bits.

// The last two stages read their twiddles straight from the tables (every
// one, or every second one) and duplicate them in registers.
__attribute__((target("avx"))) void lastStagesAvx(const Fft& f, float* data, uint32_t g, float sign) {
    const uint32_t n = f.n, half = g / 2, stride = n / g;
    const __m256 flip = _mm256_set_ps(0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f);
    const __m128 signs = _mm_set1_ps(sign);
    for (uint32_t start = 0; start < n; start += g) {
        float* x = data + 2 * start;
        float* y = x + 2 * half;
        for (uint32_t k = 0; k < half; k += 4) {
            __m128 c4, s4;
            if (stride == 1) {
                c4 = _mm_loadu_ps(f.cosines + k);
                s4 = _mm_loadu_ps(f.sines + k);
            } else {
                const float* c = f.cosines + 2 * k;
                const float* s = f.sines + 2 * k;
                c4 = _mm_shuffle_ps(_mm_loadu_ps(c), _mm_loadu_ps(c + 4), _MM_SHUFFLE(2, 0, 2, 0));
                s4 = _mm_shuffle_ps(_mm_loadu_ps(s), _mm_loadu_ps(s + 4), _MM_SHUFFLE(2, 0, 2, 0));
            }
            s4 = _mm_mul_ps(s4, signs);
            const __m256 wr = _mm256_set_m128(_mm_unpackhi_ps(c4, c4), _mm_unpacklo_ps(c4, c4));
            const __m256 wi = _mm256_xor_ps(_mm256_set_m128(_mm_unpackhi_ps(s4, s4), _mm_unpacklo_ps(s4, s4)), flip);
            const __m256 yv = _mm256_loadu_ps(y + 2 * k);
            const __m256 swapped = _mm256_permute_ps(yv, _MM_SHUFFLE(2, 3, 0, 1));
            const __m256 cv = _mm256_add_ps(_mm256_mul_ps(wr, yv), _mm256_mul_ps(wi, swapped));
            const __m256 xv = _mm256_loadu_ps(x + 2 * k);
            _mm256_storeu_ps(x + 2 * k, _mm256_add_ps(xv, cv));
            _mm256_storeu_ps(y + 2 * k, _mm256_sub_ps(xv, cv));
        }
    }
}

__attribute__((target("avx"))) inline __m256 timesTwiddle(const float* wr, const float* wi, __m256 y) {
    const __m256 swapped = _mm256_permute_ps(y, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm256_add_ps(_mm256_mul_ps(_mm256_load_ps(wr), y), _mm256_mul_ps(_mm256_load_ps(wi), swapped));
}

// Stages g and 2g in one pass over groups of 2g points, with the same
// products and sums as two passes, so the points stay in registers between them.
constexpr uint32_t kFused = 256;

__attribute__((target("avx"))) void twoStagesAvx(const Fft& f, float* data, uint32_t g, float sign) {
    const uint32_t n = f.n, q = g / 2;
    alignas(32) float ar[2 * kFused], ai[2 * kFused], br[2 * kFused], bi[2 * kFused], cr[2 * kFused], ci[2 * kFused];
    for (uint32_t k0 = 0; k0 < q; k0 += kFused) {
        const uint32_t chunk = q - k0 < kFused ? q - k0 : kFused;
        prepareTwiddles(f, n / g, k0, chunk, sign, ar, ai);            // stage g at k
        prepareTwiddles(f, n / (2 * g), k0, chunk, sign, br, bi);      // stage 2g at k
        prepareTwiddles(f, n / (2 * g), k0 + q, chunk, sign, cr, ci);  // stage 2g at k + g / 2
        for (uint32_t start = 0; start < n; start += 2 * g) {
            float* x0 = data + 2 * (start + k0);
            float* x1 = x0 + 2 * q;
            float* x2 = x0 + 2 * g;
            float* x3 = x2 + 2 * q;
            for (uint32_t k = 0; k < chunk; k += 4) {
                const uint32_t at = 2 * k;
                const __m256 v0 = _mm256_loadu_ps(x0 + at), v1 = _mm256_loadu_ps(x1 + at);
                const __m256 v2 = _mm256_loadu_ps(x2 + at), v3 = _mm256_loadu_ps(x3 + at);
                const __m256 c01 = timesTwiddle(ar + at, ai + at, v1);
                const __m256 c23 = timesTwiddle(ar + at, ai + at, v3);
                const __m256 u0 = _mm256_add_ps(v0, c01), u1 = _mm256_sub_ps(v0, c01);
                const __m256 u2 = _mm256_add_ps(v2, c23), u3 = _mm256_sub_ps(v2, c23);
                const __m256 c02 = timesTwiddle(br + at, bi + at, u2);
                const __m256 c13 = timesTwiddle(cr + at, ci + at, u3);
                _mm256_storeu_ps(x0 + at, _mm256_add_ps(u0, c02));
                _mm256_storeu_ps(x2 + at, _mm256_sub_ps(u0, c02));
                _mm256_storeu_ps(x1 + at, _mm256_add_ps(u1, c13));
                _mm256_storeu_ps(x3 + at, _mm256_sub_ps(u1, c13));
            }
        }
    }
}

__attribute__((target("avx"))) void stageAvx(const Fft& f, float* data, uint32_t g, float sign) {
    const uint32_t n = f.n, half = g / 2, stride = n / g;
    if (stride <= 2) {
        lastStagesAvx(f, data, g, sign);
        return;
    }
    alignas(32) float wr[2 * kChunk];
    alignas(32) float wi[2 * kChunk];
    for (uint32_t k0 = 0; k0 < half; k0 += kChunk) {
        const uint32_t chunk = half - k0 < kChunk ? half - k0 : kChunk;
        prepareTwiddles(f, stride, k0, chunk, sign, wr, wi);
        for (uint32_t start = 0; start < n; start += g) {
            float* x = data + 2 * (start + k0);
            float* y = x + 2 * half;
            for (uint32_t k = 0; k < chunk; k += 4) {
                const __m256 yv = _mm256_loadu_ps(y + 2 * k);
                const __m256 swapped = _mm256_permute_ps(yv, _MM_SHUFFLE(2, 3, 0, 1));
                const __m256 c = _mm256_add_ps(_mm256_mul_ps(_mm256_load_ps(wr + 2 * k), yv),
                                               _mm256_mul_ps(_mm256_load_ps(wi + 2 * k), swapped));
                const __m256 xv = _mm256_loadu_ps(x + 2 * k);
                _mm256_storeu_ps(x + 2 * k, _mm256_add_ps(xv, c));
                _mm256_storeu_ps(y + 2 * k, _mm256_sub_ps(xv, c));
            }
        }
    }
}

#endif

void stageVector(const Fft& f, float* data, uint32_t g, float sign) {
    const uint32_t n = f.n, half = g / 2, stride = n / g;
    alignas(16) float wr[2 * kChunk];
    alignas(16) float wi[2 * kChunk];
    for (uint32_t k0 = 0; k0 < half; k0 += kChunk) {
        const uint32_t chunk = half - k0 < kChunk ? half - k0 : kChunk;
        prepareTwiddles(f, stride, k0, chunk, sign, wr, wi);
        for (uint32_t start = 0; start < n; start += g) {
            float* x = data + 2 * (start + k0);
            float* y = x + 2 * half;
            // c = w x y = wr * (yr, yi) + (-wi, wi) * (yi, yr); two butterflies a step.
            for (uint32_t k = 0; k < chunk; k += 2) {
                const __m128 yv = _mm_loadu_ps(y + 2 * k);
                const __m128 swapped = _mm_shuffle_ps(yv, yv, _MM_SHUFFLE(2, 3, 0, 1));
                const __m128 c = _mm_add_ps(_mm_mul_ps(_mm_load_ps(wr + 2 * k), yv), _mm_mul_ps(_mm_load_ps(wi + 2 * k), swapped));
                const __m128 xv = _mm_loadu_ps(x + 2 * k);
                _mm_storeu_ps(x + 2 * k, _mm_add_ps(xv, c));
                _mm_storeu_ps(y + 2 * k, _mm_sub_ps(xv, c));
            }
        }
    }
}
#endif

// The first two stages over four points (groups of 2 and 4, whose twiddles
// are 1 and -i sign): sums and differences only. out may be p0.
inline void radix4(const float* p0, const float* p1, const float* p2, const float* p3, float* out, float sign) {
#if defined(__SSE2__)
    const __m128 rotate = _mm_set_ps(-sign, sign, 1.0f, 1.0f);
    __m128 first = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p0));
    first = _mm_loadh_pi(first, reinterpret_cast<const __m64*>(p1));
    __m128 second = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p2));
    second = _mm_loadh_pi(second, reinterpret_cast<const __m64*>(p3));
    const __m128 even = _mm_movelh_ps(first, second), odd = _mm_movehl_ps(second, first);  // (p0 p2), (p1 p3)
    const __m128 sums = _mm_add_ps(even, odd), diffs = _mm_sub_ps(even, odd);              // (a0 b0), (a1 b1)
    const __m128 u = _mm_movelh_ps(sums, diffs), v = _mm_movehl_ps(diffs, sums);           // (a0 a1), (b0 b1)
    const __m128 t = _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 1, 0)), rotate);    // (b0, b1 x -i sign)
    _mm_storeu_ps(out, _mm_add_ps(u, t));
    _mm_storeu_ps(out + 4, _mm_sub_ps(u, t));
#else
    const float a0r = p0[0] + p1[0], a0i = p0[1] + p1[1];
    const float a1r = p0[0] - p1[0], a1i = p0[1] - p1[1];
    const float b0r = p2[0] + p3[0], b0i = p2[1] + p3[1];
    const float b1r = p2[0] - p3[0], b1i = p2[1] - p3[1];
    // (b1r, b1i) x (0, -sign) = (sign b1i, -sign b1r)
    const float cr = sign * b1i, ci = -sign * b1r;
    out[0] = a0r + b0r;
    out[1] = a0i + b0i;
    out[4] = a0r - b0r;
    out[5] = a0i - b0i;
    out[2] = a1r + cr;
    out[3] = a1i + ci;
    out[6] = a1r - cr;
    out[7] = a1i - ci;
#endif
}

// Up to this many points the reordering reads straight into the first two
// stages, through a buffer on the stack (16 KB).
constexpr uint32_t kGatherMax = 2048;

// sign +1 forward (e^-2pi i k/N), -1 inverse. Never allocates.
void transform(const Fft& f, float* data, float sign) {
    const uint32_t n = f.n;
    if (n < 2) return;  // one point is its own transform
    if (n == 2) {
        stageScalar(f, data, 2, sign);
        return;
    }
    const uint32_t* reverse = f.bitReverse;
    if (n <= kGatherMax) {
        alignas(16) float gathered[2 * kGatherMax];
        for (uint32_t s = 0; s < n; s += 4)
            radix4(data + 2 * reverse[s], data + 2 * reverse[s + 1], data + 2 * reverse[s + 2],
                   data + 2 * reverse[s + 3], gathered + 2 * s, sign);
        std::memcpy(data, gathered, uint64_t(n) * 2 * sizeof(float));
    } else {
        // Each pair is exchanged once (j < its mirror); the others exchange a
        // point with itself, which keeps the loop free of unpredictable branches.
        for (uint32_t j = 0; j < n; ++j) {
            const uint32_t mirror = reverse[j];
            const uint32_t r = j < mirror ? mirror : j;
            uint64_t a, b;  // one complex point as 8 bytes
            std::memcpy(&a, data + 2 * j, 8);
            std::memcpy(&b, data + 2 * r, 8);
            std::memcpy(data + 2 * r, &a, 8);
            std::memcpy(data + 2 * j, &b, 8);
        }
        for (uint32_t s = 0; s < n; s += 4) {
            float* x = data + 2 * s;
            radix4(x, x + 2, x + 4, x + 6, x, sign);
        }
    }
#if defined(KV_FFT_AVX)
    if (wideVectors()) {
        uint32_t g = 8;
        for (; 2 * g <= n; g <<= 2) twoStagesAvx(f, data, g, sign);
        if (g <= n) stageAvx(f, data, g, sign);
        return;
    }
#endif
    for (uint32_t g = 8; g <= n; g <<= 1) {
#if defined(__SSE2__)
        stageVector(f, data, g, sign);
#else
        stageScalar(f, data, g, sign);
#endif
    }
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
