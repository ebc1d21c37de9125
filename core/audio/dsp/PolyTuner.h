#pragma once

#include <cstdint>

#include "core/audio/dsp/Fft.h"

namespace kv {

// Decides, for each note a player is expected to sound at once, whether it is
// heard in the latest input window, looking for each note's slightly
// stretched partials in one 8,192-point spectrum.
struct PolyTuner {
    static constexpr uint32_t kPoints = 8192;
    static constexpr uint32_t kBins = 4096;
    static constexpr uint32_t kPartials = 10;

    Fft fft;
    float spectrum[2 * kPoints];
    float magnitude[kBins];
    double sampleRate;  // of the last analysis; 48,000 after initFft
    uint8_t ready;
    float tuningCents;  // deviation from A = 440 Hz used by the last analysis

    bool initFft(Allocator* allocator);
    void free();
    // Partials 1..10 of f0 in the current magnitudes: expected frequencies into
    // hz, measured amplitudes (0 when not found) into amplitude. Answers how
    // many were examined (they stop at 0.45 of the rate).
    uint32_t measurePartials(double f0, float* amplitude, double* hz) const;
    // heard and strength get one value per note. With estimate the tuning is
    // measured from the input and cents is the fallback. Never allocates.
    void analyse(const float* samples, uint32_t count, double rate, const uint8_t* notes, uint32_t noteCount,
                 bool* heard, float* strength, float cents, bool estimate);
};

}  // namespace kv
