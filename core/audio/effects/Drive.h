#pragma once

#include "core/audio/effects/Biquad.h"
#include "core/audio/effects/Processor.h"

namespace kv {

// Overdrive: a level-normalised tanh shaper, then a low cut, a high cut and,
// while the shaper works, a gentler smoothing high cut. Latency 0.
struct Drive {
    Processor header;
    float gain;      // linear pre-gain into the shaper, 0 turns it off
    float highpass;  // Hz
    float lowpass;   // Hz
    Biquad filters[2][3];  // per channel: low cut, high cut, smoothing

    // params: gain, highpass, lowpass, stored as given.
    static Processor* create(Allocator* allocator, double sampleRate, const float* params);
    static void process(void* self, float** buffers, uint32_t channels, uint32_t frames);
    static void setParam(void* self, uint32_t index, float value);
    static void reset(void* self);
    static void destroy(void* self);
};

}  // namespace kv
