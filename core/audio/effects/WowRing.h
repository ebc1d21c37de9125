#pragma once

#include <cmath>
#include <cstdint>

namespace kv {

// The short rings of the tape and vinyl, read at a moving delay with
// Catmull-Rom interpolation for wow and flutter.
constexpr uint32_t kWowRingLength = 1024;
constexpr float kWowMaxDelay = 1020;

struct WowRings {
    float ring[2][kWowRingLength];
    uint32_t index;
};

// Writes x for the channel and answers it read d samples back (d limited to
// 1020; d = 0 answers x). The caller steps the index after all channels.
inline float wowRead(WowRings* w, uint32_t ch, float x, float d) {
    float* r = w->ring[ch];
    const uint32_t mask = kWowRingLength - 1;
    r[w->index] = x;
    if (!(d > 0)) return x;
    if (d > kWowMaxDelay) d = kWowMaxDelay;
    const uint32_t D = uint32_t(d);
    const float t = d - float(D);
    const uint32_t i = (w->index - D) & mask;
    const float p0 = r[i], p1 = D == 0 ? p0 : r[(i + 1) & mask];
    const float m1 = r[(i - 1) & mask], m2 = r[(i - 2) & mask];
    return ((((m2 - p1) * 0.5f + (p0 - m1) * 1.5f) * t + (-0.5f * m2 + 2 * m1 - 2.5f * p0 + p1)) * t +
            (m1 - p1) * 0.5f) * t + p0;
}

inline void wowStep(WowRings* w) { w->index = (w->index + 1) & (kWowRingLength - 1); }

// A value gliding to its target with a 20 ms one-pole.
struct Smoothed {
    float current, target;
};

inline void smoothStep(Smoothed* s, float a) {
    s->current += (s->target - s->current) * (1 - a);
    if (s->target == 0) {
        if (std::fabs(s->current) < 1e-5f) s->current = 0;
    } else if (std::fabs(s->current - s->target) < std::fabs(s->target) * 1e-6f) {
        s->current = s->target;
    }
}

// The rate these effects run at: 1000 Hz or less is taken as 48000.
inline double mediaRate(double rate) { return rate > 1000 ? rate : 48000; }

}  // namespace kv
