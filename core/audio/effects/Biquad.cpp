#include "core/audio/effects/Biquad.h"

#include <algorithm>

namespace kv {
namespace {

void store(Biquad* q, double b0, double b1, double b2, double a0, double a1, double a2) {
    q->b0 = float(b0 / a0);
    q->b1 = float(b1 / a0);
    q->b2 = float(b2 / a0);
    q->a1 = float(a1 / a0);
    q->a2 = float(a2 / a0);
}

// Angular frequency of a design. A corner at or past Nyquist (a 20 kHz cut at
// a 22.05 kHz rate) would put a pole outside the unit circle, so it is held
// just below.
double angleOf(double hz, double rate) { return 2 * M_PI * std::min(hz, 0.49 * rate) / rate; }

}  // namespace

void setFlat(Biquad* q) {
    q->b0 = 1;
    q->b1 = q->b2 = q->a1 = q->a2 = 0;
}

void designLowPass(Biquad* q, double hz, double rate, double divisor) {
    const double w = angleOf(hz, rate), c = std::cos(w), alpha = std::sin(w) / divisor;
    store(q, (1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void designHighPass(Biquad* q, double hz, double rate, double divisor) {
    const double w = angleOf(hz, rate), c = std::cos(w), alpha = std::sin(w) / divisor;
    store(q, (1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void designPeak(Biquad* q, double hz, double rate, double gainDb, double quality) {
    const double w = angleOf(hz, rate), c = std::cos(w), alpha = std::sin(w) / (2 * quality);
    const double A = std::pow(10.0, gainDb / 40);
    store(q, 1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A);
}

void designLowShelf(Biquad* q, double hz, double rate, double gainDb) {
    const double w = angleOf(hz, rate), c = std::cos(w), alpha = std::sin(w) / 2 * std::sqrt(2.0);
    const double A = std::pow(10.0, gainDb / 40), r = 2 * std::sqrt(A) * alpha;
    store(q, A * ((A + 1) - (A - 1) * c + r), 2 * A * ((A - 1) - (A + 1) * c), A * ((A + 1) - (A - 1) * c - r),
          (A + 1) + (A - 1) * c + r, -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - r);
}

void designHighShelf(Biquad* q, double hz, double rate, double gainDb) {
    const double w = angleOf(hz, rate), c = std::cos(w), alpha = std::sin(w) / 2 * std::sqrt(2.0);
    const double A = std::pow(10.0, gainDb / 40), r = 2 * std::sqrt(A) * alpha;
    store(q, A * ((A + 1) + (A - 1) * c + r), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - r),
          (A + 1) - (A - 1) * c + r, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - r);
}

void flushTiny(Biquad* q, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (std::fabs(q[i].z1) < 1e-20f) q[i].z1 = 0;
        if (std::fabs(q[i].z2) < 1e-20f) q[i].z2 = 0;
    }
}

void clearState(Biquad* q, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) q[i].z1 = q[i].z2 = 0;
}

double biquadMagnitude(const Biquad& q, double w) {
    const double c1 = std::cos(w), c2 = std::cos(2 * w), s1 = std::sin(w), s2 = std::sin(2 * w);
    const double nr = q.b0 + q.b1 * c1 + q.b2 * c2, ni = q.b1 * s1 + q.b2 * s2;
    const double dr = 1 + q.a1 * c1 + q.a2 * c2, di = q.a1 * s1 + q.a2 * s2;
    return std::sqrt((nr * nr + ni * ni) / (dr * dr + di * di));
}

}  // namespace kv
