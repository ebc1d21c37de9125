#pragma once

#include "core/audio/effects/Biquad.h"
#include "core/audio/effects/DelayLine.h"
#include "core/audio/effects/Processor.h"

namespace kv {

// Mid/side width, with the side's bass kept mono by a high-pass and an
// optional Haas delay of the right channel. Latency 0. process never
// allocates, locks or waits.
struct Widener {
    Processor header;
    float params[3];  // width %, bassmono Hz, haas ms
    Biquad sideHighPass;
    float* lineBlock;
    DelayLine line;

    static Processor* create(Allocator* allocator, double sampleRate, const float* params);
    static void process(void* self, float** buffers, uint32_t channels, uint32_t frames);
    static void setParam(void* self, uint32_t index, float value);
    static void reset(void* self);
    static void destroy(void* self);
};

}  // namespace kv
