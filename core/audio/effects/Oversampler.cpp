#include "core/audio/effects/Oversampler.h"

#include <cmath>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace kv {
namespace {

double besselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 64; ++k) {
        const double f = (x / 2) / k;
        term *= f * f;  // ((x/2)^k / k!)^2
        sum += term;
        if (term < 1e-17 * sum) break;
    }
    return sum;
}

// Sum of a[j] * b[j] for n a multiple of 8, in eight running sums folded
// pairwise: eight short chains instead of one long one. The plain form adds
// in the same order, so both give the same bits.
inline float dot(const float* a, const float* b, int n) {
#if defined(__SSE__)
    __m128 s0 = _mm_setzero_ps(), s1 = _mm_setzero_ps();
    for (int j = 0; j < n; j += 8) {
        s0 = _mm_add_ps(s0, _mm_mul_ps(_mm_loadu_ps(a + j), _mm_loadu_ps(b + j)));
        s1 = _mm_add_ps(s1, _mm_mul_ps(_mm_loadu_ps(a + j + 4), _mm_loadu_ps(b + j + 4)));
    }
    float l[4];
    _mm_storeu_ps(l, _mm_add_ps(s0, s1));
#else
    float s[8] = {};
    for (int j = 0; j < n; j += 8)
        for (int q = 0; q < 8; ++q) s[q] += a[j + q] * b[j + q];
    float l[4];
    for (int q = 0; q < 4; ++q) l[q] = s[q] + s[q + 4];
#endif
    return (l[0] + l[1]) + (l[2] + l[3]);
}

}  // namespace

void Oversampler::init(Oversampler* o) {
    double h[128], total = 0;
    const double i0Beta = besselI0(9.0);
    for (int i = 0; i < 128; ++i) {
        const double b = i - 63.5;
        const double ideal = std::sin(0.6544984694978736 * b) / (M_PI * b);
        const double r = b / 63.5;
        const double w = besselI0(9.0 * std::sqrt(1 - r * r)) / i0Beta;
        h[i] = ideal * w;
        total += h[i];
    }
    for (int i = 0; i < 128; ++i) {
        h[i] /= total;
        o->taps[i] = float(h[i]);
    }
    for (int p = 0; p < 4; ++p)
        for (int j = 0; j < 32; ++j) o->phases[p][j] = float(4 * h[4 * j + p]);
    reset(o);
}

void Oversampler::reset(Oversampler* o) {
    std::memset(o->upHistory, 0, sizeof o->upHistory);
    std::memset(o->downHistory, 0, sizeof o->downHistory);
    o->upIndex = 0;
    o->downIndex = 0;
}

void Oversampler::up(Oversampler* o, float x, float out[4]) {
    o->upIndex = o->upIndex == 0 ? 31 : o->upIndex - 1;
    o->upHistory[o->upIndex] = x;
    o->upHistory[o->upIndex + 32] = x;
    const float* hist = o->upHistory + o->upIndex;
    for (int p = 0; p < 4; ++p) out[p] = dot(hist, o->phases[p], 32);
}

float Oversampler::down(Oversampler* o, const float in[4]) {
    for (int k = 0; k < 4; ++k) {
        o->downIndex = o->downIndex == 0 ? 127 : o->downIndex - 1;
        o->downHistory[o->downIndex] = in[k];
        o->downHistory[o->downIndex + 128] = in[k];
    }
    const float* hist = o->downHistory + o->downIndex;
    return dot(hist, o->taps, 128);
}

}  // namespace kv
