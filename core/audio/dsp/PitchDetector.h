#pragma once

#include <cstdint>

namespace kv {

struct PitchResult {
    double frequency;   // Hz; 0 = no pitch
    double confidence;  // 0..1
    double rms;
};

// YIN over a short mono buffer with an RMS gate in front, so silence has no
// pitch. Holds its work arrays: one detector serves one thread at a time.
struct PitchDetector {
    static constexpr uint32_t kMaxLag = 2400;

    float minHz;
    float maxHz;
    float threshold;  // 0.15
    float rmsGate;    // 0.003
    float normalised[kMaxLag + 2];
    float difference[kMaxLag + 2];

    void init(float lowestHz, float highestHz);
    // Never allocates.
    PitchResult detect(const float* samples, uint32_t count, double sampleRate);
};

// 12 x log2(hz / a4) + 69 in single precision; 0 when hz is not positive.
float frequencyToNote(float hz, float a4);

}  // namespace kv
