#pragma once

#include <cmath>
#include <cstdint>

namespace kv {

// One second-order section in transposed direct form II, coefficients over a0.
struct Biquad {
    float b0, b1, b2, a1, a2;
    float z1, z2;
};

inline float runBiquad(Biquad* q, float x) {
    const float y = q->b0 * x + q->z1;
    q->z1 = q->b1 * x - q->a1 * y + q->z2;
    q->z2 = q->b2 * x - q->a2 * y;
    return y;
}

// Coefficient designs (Audio EQ Cookbook); the state words stay as they are.
void setFlat(Biquad* q);
// alpha = sin w / divisor
void designLowPass(Biquad* q, double hz, double rate, double divisor);
void designHighPass(Biquad* q, double hz, double rate, double divisor);
void designPeak(Biquad* q, double hz, double rate, double gainDb, double quality);
// Shelves of slope 1.
void designLowShelf(Biquad* q, double hz, double rate, double gainDb);
void designHighShelf(Biquad* q, double hz, double rate, double gainDb);

// Copies the coefficients, keeping the destination's state.
inline void copyCoefficients(Biquad* to, const Biquad& from) {
    to->b0 = from.b0;
    to->b1 = from.b1;
    to->b2 = from.b2;
    to->a1 = from.a1;
    to->a2 = from.a2;
}

// Clears state words below 1e-20 in magnitude, so decaying tails stop
// before they reach denormals.
void flushTiny(Biquad* q, uint32_t count);
void clearState(Biquad* q, uint32_t count);

// |H| at the angular frequency w (radians per sample).
double biquadMagnitude(const Biquad& q, double w);

}  // namespace kv
