#pragma once

#include "core/audio/effects/Processor.h"

namespace kv {

// Sample-and-hold to a lower rate and quantising to fewer bits, after a
// clipping drive. Latency 0. process never allocates, locks or waits.
struct Crusher {
    Processor header;
    float params[4];  // bits, rate Hz, drive dB, mix %
    float held[2];
    float phase;  // starts at 1 so the first frame takes a sample

    static Processor* create(Allocator* allocator, double sampleRate, const float* params);
    static void process(void* self, float** buffers, uint32_t channels, uint32_t frames);
    static void setParam(void* self, uint32_t index, float value);
    static void reset(void* self);
    static void destroy(void* self);
};

}  // namespace kv
