#pragma once

// Test support: synthetic instrument signals with known pitch.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace kv {

inline double noteHz(double midiNote) { return 440.0 * std::pow(2.0, (midiNote - 69) / 12); }

inline std::vector<float> sineTone(double hz, double rate, uint32_t count, double amplitude) {
    std::vector<float> v(count);
    for (uint32_t i = 0; i < count; ++i) v[i] = float(amplitude * std::sin(2 * M_PI * hz * i / rate));
    return v;
}

// Like a plucked string: a burst of noise at the start, then harmonics that
// fall off with their number and die away, the upper ones faster.
inline std::vector<float> pluckedString(double hz, double rate, uint32_t count, double amplitude, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> phase(0, 2 * M_PI), noise(-1, 1);
    std::vector<float> v(count, 0.0f);
    const uint32_t harmonics = std::max(1u, std::min(20u, uint32_t(0.45 * rate / hz)));
    for (uint32_t k = 1; k <= harmonics; ++k) {
        const double p = phase(rng), a = amplitude / k, decay = 1.5 + 0.6 * k;
        for (uint32_t i = 0; i < count; ++i) {
            const double t = i / rate;
            v[i] += float(a * std::exp(-decay * t) * std::sin(2 * M_PI * hz * k * t + p));
        }
    }
    const uint32_t attack = uint32_t(0.004 * rate);
    for (uint32_t i = 0; i < attack && i < count; ++i) v[i] += float(0.3 * amplitude * noise(rng) * (1.0 - double(i) / attack));
    return v;
}

inline std::vector<float> whiteNoise(uint32_t count, double amplitude, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-amplitude, amplitude);
    std::vector<float> v(count);
    for (float& x : v) x = float(d(rng));
    return v;
}

inline double centsBetween(double hz, double reference) { return 1200 * std::log2(hz / reference); }

}  // namespace kv
