#pragma once

#include "core/audio/effects/Biquad.h"
#include "core/audio/effects/DelayLine.h"
#include "core/audio/effects/Processor.h"

namespace kv {

// Two-line echo with filtered feedback and a ping-pong mode; stops working
// after a minute of silent input. Latency 0.
struct Delay {
    Processor header;
    float params[7];  // time ms, feedback %, mix %, tone Hz, lowcut Hz, pingpong, dry
    float* lineBlock;
    uint32_t lineBlockCount;
    uint32_t silentFrames;
    DelayLine left, right;
    Biquad toneLeft, toneRight, lowcutLeft, lowcutRight;
    float currentDelay;  // samples, glides towards the target
    float targetDelay;

    static Processor* create(Allocator* allocator, double sampleRate, const float* params);
    static void process(void* self, float** buffers, uint32_t channels, uint32_t frames);
    static void setParam(void* self, uint32_t index, float value);
    static void reset(void* self);
    static void destroy(void* self);
    static void updateFilters(Delay* d);
};

// Two modulated delay lines swinging in opposite directions. Latency 0.
struct Chorus {
    Processor header;
    float params[4];  // rate Hz, depth ms, mix %, dry
    float* lineBlock;
    uint32_t lineBlockCount;
    DelayLine left, right;
    float phase;  // 0..1

    static Processor* create(Allocator* allocator, double sampleRate, const float* params);
    static void process(void* self, float** buffers, uint32_t channels, uint32_t frames);
    static void setParam(void* self, uint32_t index, float value);
    static void reset(void* self);
    static void destroy(void* self);
};

}  // namespace kv
