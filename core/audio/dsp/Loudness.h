#pragma once

#include <cstdint>

#include "core/base/Allocator.h"

namespace kv {

// Loudness of a stereo mix by ITU-R BS.1770 with EBU R 128 gating.
struct Loudness {
    double integrated;         // LUFS; -infinity when not measurable (under 400 ms, silence)
    double shortTermMaximum;   // LUFS; -infinity under 3 s
    double truePeak;           // dBFS, 4 times oversampled
    double samplePeak;         // dBFS
    uint64_t clippedSamples;   // samples of either channel at or above 1.0 in magnitude
};

constexpr uint32_t kOctaveBands = 10;

// Levels in dB (10 log10 of the mean square) of the octave bands centred at
// 31.5 Hz to 16 kHz; -infinity for a band not measured.
struct BandLevels {
    double levels[kOctaveBands];
};

// The allocator (null = default) holds one f64 per 100 ms during the call.
void measureLoudness(const float* stereo, uint64_t frames, double sampleRate, Loudness* out, Allocator* allocator);
void octaveBandLevels(const float* stereo, uint64_t frames, double sampleRate, BandLevels* out);

// Mean squares of the K-weighted signal (both channels summed) in complete
// 100 ms blocks from firstFrame to endFrame; answers how many were stored.
uint64_t kWeightedBlocks(const float* stereo, uint64_t frames, double sampleRate, uint64_t firstFrame,
                         uint64_t endFrame, double* blocks, uint64_t room);

}  // namespace kv
