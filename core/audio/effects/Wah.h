#pragma once

#include "core/audio/effects/Processor.h"

namespace kv {

// Resonant band-pass swept between heel and toe, by the pedal or by the
// signal's own envelope (auto mode). One filter and envelope per channel.
// Latency 0. process never allocates, locks or waits.
struct Wah {
    Processor header;
    float params[6];  // pedal %, mode, sensitivity %, resonance, low Hz, high Hz
    float ic[2][2];   // per channel, the filter's two integrators
    float envelope[2];
    float position;   // smoothed pedal position, 0..1

    static Processor* create(Allocator* allocator, double sampleRate, const float* params);
    static void process(void* self, float** buffers, uint32_t channels, uint32_t frames);
    static void setParam(void* self, uint32_t index, float value);
    static void reset(void* self);
    static void destroy(void* self);
};

}  // namespace kv
