#pragma once

#include "core/audio/effects/Biquad.h"
#include "core/audio/effects/Processor.h"

namespace kv {

// A ring read one full length back (or at a given offset for the predelay).
struct ReverbLine {
    float* items;
    uint32_t length;
    uint32_t position;
};

// Small room: mono sum, low cut, predelay, four all-pass diffusers and an
// eight-line network joined by a Householder matrix; even lines feed the
// left output, odd lines the right. Rests after 10 s of silent input.
// Latency 0. process never allocates, locks or waits.
struct RoomReverb {
    Processor header;
    float params[6];  // mix %, decay s, damping 0..10, predelay ms, lowcut Hz, dry
    float wet;
    float loopGains[8];
    float dampingCoefficient;
    uint32_t predelaySamples;
    float* block;
    uint32_t blockCount;
    ReverbLine network[8];
    ReverbLine allpass[4];
    ReverbLine predelay;
    float damping[8];
    Biquad lowCut;
    uint32_t silentFrames;

    static Processor* create(Allocator* allocator, double sampleRate, const float* params);
    static void process(void* self, float** buffers, uint32_t channels, uint32_t frames);
    static void setParam(void* self, uint32_t index, float value);
    static void reset(void* self);
    static void destroy(void* self);
};

}  // namespace kv
